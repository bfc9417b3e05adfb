/*
 * Carries requests as JSON lines over one TCP connection to the simulator and matches the answers
 * to them. A public call builds a ClientMsg and hands it to request(), which connects when needed,
 * sends the line and waits on the Inbox that a detached reader thread fills. mutex_ lets one
 * request use the connection at a time and is taken before the inbox mutex; the reader takes just
 * the inbox mutex, so the two cannot deadlock. An edit or history step answered by a waiting
 * proposal goes on to await_decision(). When that wait ends undecided the proposal is noted in
 * watched_, keep_if_watched() sets later answers aside there, and proposal_news() hands them out.
 */
#include "sim.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "cv/protocol/server_msg.hpp"

namespace cv::mcp {

namespace {

// Ids start at 1. query() and control() pass 0 to request(), which does not match their answers by
// id.
std::atomic<std::uint64_t> g_next_id{1};

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// What the reader thread hands to the requests.
struct Inbox {
    // Guards the three members below. It must not be held during a blocking send, or the reader
    // could not deliver meanwhile.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<protocol::ServerMsg> queue;
    bool closed = false; // the reader thread ended
    // Set by the reader without a wake-up, since request() looks at it just when a deadline has
    // passed.
    bool welcomed = false; // the server answered the Hello

    void push(protocol::ServerMsg m) {
        {
            std::lock_guard lock(mutex);
            // Messages may arrive while no request is draining the queue, so its length is
            // bounded: at kMaxQueued entries the oldest makes room for the new one.
            if (queue.size() >= kMaxQueued)
                queue.pop_front();
            queue.push_back(std::move(m));
        }
        // Notified after the lock is released, so that the woken request does not at once block on
        // the mutex.
        ready.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        ready.notify_all();
    }
};

// The "state" query that request() sends after a deadline to tell a server that still answers from
// one that does not. It is built once, on first use.
const std::string &probe_line() {
    static const std::string line =
        protocol::ClientMsg{protocol::Control{protocol::ctl::Query{"state", std::nullopt, std::nullopt, json::Value()}}}
            .to_line();
    return line;
}

// Builds {"warnings": [text]}, a success value for an edit that was carried out but whose real
// reply could not be delivered.
json::Value obj_with_warning(std::string text) {
    return json::Value(json::make_object({{"warnings", json::Value(json::Array{json::Value(std::move(text))})}}));
}

// The kinds that a request or a watched proposal can consume. A kind missing here never reaches
// the queue, so a new sort of answer has to be added here as well as in request().
bool kept(const protocol::ServerMsg &m) {
    return std::holds_alternative<protocol::msg::QueryResult>(m.kind) ||
           std::holds_alternative<protocol::msg::EditResult>(m.kind) ||
           std::holds_alternative<protocol::msg::Error>(m.kind);
}

// Reads lines until the stream ends or fails. A line longer than
// kMaxLineBytes is dropped up to its line feed; lines that do not decode
// and messages no request waits for are let go at once.
void reader_loop(int fd, std::shared_ptr<Inbox> inbox) {
    // Holds the part of a line received so far, as a line may be spread over several reads. With
    // "a" held and a chunk of "b\nc", "ab" is decoded and "c" stays for the next read. A last line
    // without its line feed is not decoded.
    std::string line;
    bool overlong = false;
    char buf[8192];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            std::size_t nl = chunk.find('\n');
            std::string_view part = chunk.substr(0, nl);
            if (!overlong) {
                // Checked before appending, so the buffer never grows past kMaxLineBytes, whatever
                // the peer sends.
                if (line.size() + part.size() > kMaxLineBytes) {
                    overlong = true;
                    line.clear();
                    // clear() alone keeps the capacity; this asks for the memory of the dropped
                    // line to be given back.
                    line.shrink_to_fit();
                } else {
                    line.append(part);
                }
            }
            if (nl == std::string_view::npos)
                break;
            chunk.remove_prefix(nl + 1);
            if (!overlong) {
                std::string_view l = line;
                if (!l.empty() && l.back() == '\r')
                    l.remove_suffix(1);
                // Frames come ten times a second while the simulation runs:
                // the server writes the tag first, and that is enough to let
                // them go. A frame in another form is decoded and let go.
                if (!l.starts_with(R"({"type":"Frame",)")) {
                    auto m = protocol::ServerMsg::from_line(l);
                    if (m.ok() && kept(*m)) {
                        inbox->push(std::move(*m));
                    } else if (m.ok() && std::holds_alternative<protocol::msg::Welcome>(m->kind)) {
                        // A Welcome is recorded as a flag and not queued. request() uses it to
                        // decide whether silence after a deadline is worth a probe.
                        std::lock_guard lock(inbox->mutex);
                        inbox->welcomed = true;
                    }
                }
            }
            // Reached at a line feed, which ends a dropped line too, so reading picks up again
            // with the next line.
            overlong = false;
            line.clear();
        }
    }
    ::close(fd);
    // Wakes a waiting request, which takes what is still queued before it acts on the closed flag.
    inbox->close();
}

} // namespace

std::uint64_t next_request_id() { return g_next_id.fetch_add(1); }

// True just for an object whose "proposed" is the boolean true; a missing member or another type
// counts as an answer that is not waiting.
bool is_waiting_proposal(const json::Value &result) {
    const json::Value *p = result.is_object() ? result.find("proposed") : nullptr;
    return p && p->is_bool() && p->as_bool();
}

namespace {

// Gives an empty string when the value is no object, the member is missing or it is not a string.
// Callers therefore treat an empty "stale" like an absent one.
std::string text_member(const json::Value &v, std::string_view key) {
    const json::Value *m = v.is_object() ? v.find(key) : nullptr;
    return m && m->is_string() ? std::string(m->as_string()) : std::string();
}

// The failure of a proposal the user cannot accept on the plan as it is.
std::string stale_text(std::string_view name, std::string_view why) {
    return fmt::format("the proposal \"{}\" can no longer be accepted: the plan has changed since it was "
                       "proposed ({}); it stays on the user's screen until they reject it",
                       name, why);
}

// One sentence on a proposal's answer that came after its call ended.
std::string news_text(std::string_view name, const protocol::msg::EditResult &r) {
    // The order of the cases matters: a refusal comes first, then a proposal still waiting (stale
    // or not), and what remains is an accepted one.
    if (!r.ok)
        return fmt::format("your proposal \"{}\" was not applied: {}", name, r.message);
    const json::Value &v = r.result.value;
    if (is_waiting_proposal(v)) {
        if (std::string why = text_member(v, "stale"); !why.empty())
            return "your " + stale_text(name, why);
        return fmt::format("your proposal \"{}\" waits for the user to accept or reject it", name);
    }
    return fmt::format("the user accepted your proposal \"{}\": it is in the plan now", name);
}

constexpr std::string_view kLostProposal =
    "the connection to the editor was lost: what became of your proposal \"{}\" is not known; look at "
    "the plan before proposing it again";

} // namespace

bool says_busy(std::string_view error) {
    // The busy texts are format templates, so a finished message equals its template just up to
    // the first brace. Comparing that prefix recognizes the message whatever number was filled in;
    // rewording a template before its brace needs no change here.
    auto start = [](std::string_view text) { return text.substr(0, text.find('{')); };
    return error.starts_with(start(kBusyWithRequest)) || error.starts_with(start(kBusyHeld));
}

// Owns the requests' handle on the socket and a share of the Inbox. The reader has its own
// duplicate handle and its own share, so it can finish after this object is destroyed.
class Connection {
public:
    Connection(int fd, std::shared_ptr<Inbox> inbox) : fd_(fd), inbox_(std::move(inbox)) {}
    ~Connection() {
        // The reader's own handle ends its recv once both are shut.
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
    int fd() const { return fd_; }
    Inbox &inbox() { return *inbox_; }
    // The peer has closed or the reader ended: the connection is of no use.
    bool gone() {
        {
            std::lock_guard lock(inbox_->mutex);
            if (inbox_->closed)
                return true;
        }
        // A zero timeout makes this a look, not a wait. It can notice the peer's close before the
        // reader has marked the inbox closed.
        pollfd p{fd_, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    bool write_all(std::string_view s) {
        while (!s.empty()) {
            // send() may take part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error return instead of a SIGPIPE, which by default ends
            // the process.
            ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
    std::shared_ptr<Inbox> inbox_;
};

// Stores the settings without connecting; the first request opens the connection.
SimClient::SimClient(std::string address, Limits limits) : address_(std::move(address)), limits_(limits) {}
// Defaulted here, where Connection is a complete type, because destroying the pointer in conn_
// needs its definition.
SimClient::~SimClient() = default;

// Opens a connection, says Hello and starts the reader. conn_ and conn_serial_ change only after
// all steps have succeeded; on an earlier failure the local Connection closes the socket. Called
// by request() with mutex_ held.
Status SimClient::connect() {
    std::string host = address_, port;
    // Split at the last colon, as an IPv6 host has colons of its own: "[x:y]:80" gives the host
    // "[x:y]" and the port "80", and the brackets are taken off below. Without a colon the port
    // stays empty and the call fails.
    if (auto colon = address_.rfind(':'); colon != std::string::npos) {
        host = address_.substr(0, colon);
        port = address_.substr(colon + 1);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    auto unreachable = [&](const std::string &why) {
        return fail(fmt::format("cannot reach the simulator at {}: {}", address_, why));
    };
    if (port.empty())
        return unreachable("invalid socket address");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // For EAI_SYSTEM the reason is in errno; the other codes have their text from gai_strerror.
    if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return unreachable(rc == EAI_SYSTEM ? os_error(errno) : ::gai_strerror(rc));
    int fd = -1;
    // Reported if the loop below leaves no other error; otherwise the last address tried gives the
    // reason.
    int last_err = ECONNREFUSED;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last_err = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        last_err = errno;
        ::close(fd);
        // Back to -1, so that after the last address a failure is told from a connected socket.
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return unreachable(os_error(last_err));
    // Requests are short lines that wait for an answer; without TCP_NODELAY the kernel might hold
    // a small one back to join it with later data.
    int one = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto inbox = std::make_shared<Inbox>();
    auto conn = std::make_unique<Connection>(fd, inbox);
    protocol::ClientMsg hello{protocol::Control{
        protocol::ctl::Hello{"cv-mcp", 1, protocol::Role::Editor, std::nullopt}}};
    // Sent before conn_ is set, so the Hello is the first line on the connection.
    if (!conn->write_all(hello.to_line()))
        return fail(os_error(errno));
    // The reader closes its own duplicate. Sharing one descriptor would let one side close a
    // number that the other still uses and that the system may have given out again.
    int rfd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (rfd < 0)
        return fail(os_error(errno));
    // Detached, so nobody joins it: it ends when the Connection's shutdown or the peer's close
    // ends its recv.
    std::thread(reader_loop, rfd, inbox).detach();
    conn_ = std::move(conn);
    // Counts connections. A watched proposal keeps the number of the one it was made on, so a
    // reconnect shows that its answer can no longer come.
    ++conn_serial_;
    return {};
}

// Words a timeout. A non-empty `busy` is a template that gets the limit in seconds (1500 ms is
// passed as 1.5); an empty one selects the plain text for a query or for the editor. For an edit a
// warning follows that it may still be applied.
std::string SimClient::timed_out(Kind kind, std::string_view busy, std::chrono::milliseconds limit) {
    const std::string may_apply = kind == Kind::Edit ? std::string(kEditMayApply) : std::string();
    if (!busy.empty())
        return fmt::format(fmt::runtime(busy), std::chrono::duration<double>(limit).count()) + may_apply;
    return std::string(kind == Kind::Query ? kQueryTimeout : kEditorTimeout) + may_apply;
}

// Sends one message and waits for its answer. A query is matched by `what`, an edit or history
// step by `id`; a control has no answer of its own, so the limit passing without an error is its
// success. Past the limit, other kinds may probe the server before they report a timeout.
Result<json::Value> SimClient::request(const protocol::ClientMsg &msg, Kind kind, std::string_view what,
                                       std::uint64_t id, std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    const std::string line = msg.to_line();
    // Only a query is sent again after a lost link: an edit, a history step
    // or a simulator action may already have been carried out.
    const bool resend = kind == Kind::Query;
    const std::string_view lost = resend ? kLost : kLostMaybeDone;
    for (int attempt = 0;; ++attempt) {
        // At most two sends: a query that loses its link on attempts 0 and 1 fails here on 2.
        if (attempt == 2)
            return fail(std::string(lost));
        if (conn_ && conn_->gone())
            conn_.reset();
        if (!conn_)
            CV_TRY(connect());
        {
            // Leftovers of earlier requests go before the new line is sent, so that an old result
            // with the same `what` is not taken for the new answer. Answers to watched proposals
            // are set aside first.
            std::lock_guard ilock(conn_->inbox().mutex);
            for (protocol::ServerMsg &m : conn_->inbox().queue)
                keep_if_watched(m);
            conn_->inbox().queue.clear();
        }
        if (!conn_->write_all(line)) {
            // Part of the line may have left already, so an edit is reported as perhaps done and
            // is not repeated.
            conn_.reset();
            if (resend)
                continue;
            return fail(std::string(lost));
        }
        // Counted from after the send and anew on a second attempt; time spent connecting is not
        // part of it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Set once the "state" query went out after the deadline.
        std::optional<std::chrono::steady_clock::time_point> probe_deadline;
        Inbox &in = conn_->inbox();
        std::unique_lock ilock(in.mutex);
        bool closed = false;
        for (;;) {
            // The queue is emptied before the closed flag is looked at, so an answer that arrived
            // just before the link ended still counts.
            while (!in.queue.empty()) {
                protocol::ServerMsg m = std::move(in.queue.front());
                in.queue.pop_front();
                if (keep_if_watched(m))
                    continue;
                // The probe's answer came while the request's did not: the server is alive but
                // busy with the request. No "state" request gets here, as it never sends a probe.
                if (auto *q = std::get_if<protocol::msg::QueryResult>(&m.kind);
                    probe_deadline && q && q->what == "state")
                    return fail(timed_out(kind, kBusyWithRequest, limit));
                // A query takes a QueryResult of its own name and passes over everything else,
                // Error messages included.
                if (kind == Kind::Query) {
                    if (auto *q = std::get_if<protocol::msg::QueryResult>(&m.kind); q && q->what == what)
                        return std::move(q->data.value);
                    continue;
                }
                if (auto *e = std::get_if<protocol::msg::Error>(&m.kind)) {
                    // A server sends this in place of a reply too large for
                    // any client, and an edit's reply is large only when it
                    // reports an edit done: told "failed", the assistant
                    // would do it twice.
                    if ((kind == Kind::Edit || kind == Kind::History) && e->message.starts_with(kReplyTooLarge))
                        return obj_with_warning(fmt::format(fmt::runtime(kCarriedOutUntold), e->message));
                    return fail(e->message);
                }
                // Edit results mean nothing to a control; an Error, handled above, is what can
                // fail it.
                if (kind == Kind::Control)
                    continue;
                // A result with another id belongs to an earlier request that stopped waiting, and
                // is let go.
                if (auto *r = std::get_if<protocol::msg::EditResult>(&m.kind);
                    r && r->request_id && *r->request_id == id) {
                    if (r->ok)
                        return std::move(r->result.value);
                    return fail(r->message);
                }
            }
            if (in.closed) {
                closed = true;
                break;
            }
            // Looked at on each turn of the loop, about every 50 ms at the latest. It ends the
            // wait here and sends nothing to the server.
            if (cancel_ && cancel_->load())
                return fail_code(kCancelled, "cancelled");
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline && kind == Kind::Control)
                return json::Value();
            if (now >= deadline && !probe_deadline) {
                // A server that never greeted us tells nothing by silence;
                // one that did and leaves "state" unanswered is held.
                if (!in.welcomed)
                    return fail(timed_out(kind, {}, limit));
                // A probe would repeat the very query that went unanswered, so its silence already
                // says what a probe could.
                if (kind == Kind::Query && what == "state")
                    return fail(timed_out(kind, kBusyHeld, limit));
                // The send can block. Were the inbox mutex held, the reader could not push
                // meanwhile; the `continue` below then looks at whatever arrived in between.
                ilock.unlock();
                const bool sent = conn_->write_all(probe_line());
                ilock.lock();
                if (!sent)
                    return fail(timed_out(kind, kBusyHeld, limit));
                probe_deadline = now + limits_.probe;
                continue;
            }
            if (probe_deadline && now >= *probe_deadline)
                return fail(timed_out(kind, kBusyHeld, limit));
            // Later than `now`, because the checks above have dealt with a passed deadline, so the
            // wait is never negative.
            const auto until = probe_deadline ? *probe_deadline : deadline;
            // Slices keep a cancellation from waiting for the deadline.
            in.ready.wait_for(ilock, std::min<std::chrono::steady_clock::duration>(
                                         until - now, std::chrono::milliseconds(50)));
        }
        // Released before conn_.reset(): the reader may have dropped its share already, and the
        // reset would then destroy a mutex that is still locked.
        ilock.unlock();
        if (closed) {
            conn_.reset();
            if (!resend)
                return fail(std::string(lost));
        }
    }
}

Result<json::Value> SimClient::query(std::string_view what, std::optional<std::uint64_t> since,
                                     std::optional<std::uint64_t> limit, const json::Value &args) {
    protocol::ClientMsg msg{protocol::Control{protocol::ctl::Query{std::string(what), since, limit, args}}};
    // Passes id 0, since the answer is recognized by `what`. "longest_train" gets a limit of its
    // own.
    return request(msg, Kind::Query, what, 0, what == "longest_train" ? limits_.long_query : limits_.query);
}

Result<json::Value> SimClient::edit(const json::Value &command, bool propose) {
    // The id goes both into the message and to request(), which finds the reply by it;
    // await_decision() then looks for later answers under the same id.
    std::uint64_t id = next_request_id();
    protocol::ClientMsg msg{protocol::Control{protocol::ctl::Edit{command, propose, id}}};
    auto r = request(msg, Kind::Edit, {}, id, limits_.edit);
    if (!propose || !r.ok() || !is_waiting_proposal(*r))
        return r;
    return await_decision(id, *r);
}

// Moves an answer to a watched proposal into its entry and returns true; `m` must not be used
// after that. A newer answer replaces one not yet told, so just the latest state is reported. The
// caller holds mutex_, which guards watched_.
bool SimClient::keep_if_watched(protocol::ServerMsg &m) {
    auto *r = std::get_if<protocol::msg::EditResult>(&m.kind);
    if (!r || !r->request_id)
        return false;
    auto it = watched_.find(*r->request_id);
    if (it == watched_.end())
        return false;
    it->second.latest = std::move(*r);
    return true;
}

// Waits for the user's decision on proposal `id`, whose first answer is `ack`. Ends that leave the
// proposal open (stale, cancelled, timed out) put it on the watch list; a decision or a lost
// connection is reported here and needs no entry. mutex_ is held throughout, so other requests
// wait as well.
Result<json::Value> SimClient::await_decision(std::uint64_t id, const json::Value &ack) {
    std::lock_guard lock(mutex_);
    const std::string name = text_member(ack, "name");
    auto watch = [&] { watched_[id] = Watched{name, std::nullopt, conn_serial_}; };
    if (std::string why = text_member(ack, "stale"); !why.empty()) {
        watch();
        return fail(stale_text(name, why));
    }
    if (!conn_)
        return fail(fmt::format(fmt::runtime(kLostProposal), name));
    const auto deadline = std::chrono::steady_clock::now() + limits_.decision;
    Inbox &in = conn_->inbox();
    std::unique_lock ilock(in.mutex);
    for (;;) {
        while (!in.queue.empty()) {
            protocol::ServerMsg m = std::move(in.queue.front());
            in.queue.pop_front();
            auto *r = std::get_if<protocol::msg::EditResult>(&m.kind);
            // Not about this proposal: kept if it concerns a watched one, otherwise dropped.
            if (!r || r->request_id != std::optional<std::uint64_t>(id)) {
                keep_if_watched(m);
                continue;
            }
            if (r->ok && is_waiting_proposal(r->result.value)) {
                if (std::string why = text_member(r->result.value, "stale"); !why.empty()) {
                    watch();
                    return fail(stale_text(name, why));
                }
                // Still waiting and not stale, so this answer brings nothing new.
                continue;
            }
            if (r->ok)
                return std::move(r->result.value);
            return fail(r->message);
        }
        if (in.closed)
            return fail(fmt::format(fmt::runtime(kLostProposal), name));
        if (cancel_ && cancel_->load()) {
            watch();
            return fail_code(kCancelled, "cancelled");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            watch();
            // Running out of time is a success, not an error: the acknowledgement is returned with
            // a note added. as_object() fits because the callers have checked that it is a
            // proposal object.
            json::Value waiting = ack;
            json::set_member(waiting.as_object(), "note",
                             json::Value(fmt::format(
                                 "The user has not decided within {} s; the proposal stays on their screen. "
                                 "What becomes of it comes with your next call: do not propose it again.",
                                 std::chrono::duration<double>(limits_.decision).count())));
            return waiting;
        }
        in.ready.wait_for(ilock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                 std::chrono::milliseconds(50)));
    }
}

// Returns one sentence for each new answer to a watched proposal, and one for each proposal whose
// connection is lost. Decided and lost entries are removed, while waiting ones stay for a later
// call.
std::vector<std::string> SimClient::proposal_news() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (watched_.empty())
        return out;
    bool lost = !conn_;
    if (conn_) {
        {
            std::lock_guard ilock(conn_->inbox().mutex);
            // Messages that concern no watched proposal go back in their old order.
            std::deque<protocol::ServerMsg> rest;
            for (protocol::ServerMsg &m : conn_->inbox().queue)
                if (!keep_if_watched(m))
                    rest.push_back(std::move(m));
            conn_->inbox().queue.swap(rest);
        }
        // Outside the block above, as gone() locks the same inbox mutex, which is not recursive.
        // Coming after the drain, it leaves answers already received to be told before a loss.
        lost = conn_->gone();
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        Watched &w = it->second;
        if (w.latest) {
            out.push_back(news_text(w.name, *w.latest));
            // Worked out before the reset, which discards the answer so that the next call does
            // not tell it again.
            const bool decided = !w.latest->ok || !is_waiting_proposal(w.latest->result.value);
            w.latest.reset();
            if (decided) {
                it = watched_.erase(it);
                continue;
            }
        }
        // Answers to a connection gone reach nobody.
        if (lost || w.connection != conn_serial_) {
            // A proposal made on connection 1 is lost once conn_serial_ is 2, even though the
            // present link works.
            out.push_back(fmt::format(fmt::runtime(kLostProposal), w.name));
            it = watched_.erase(it);
            continue;
        }
        ++it;
    }
    return out;
}

// Works like edit(): with `propose`, a waiting answer leads to await_decision(); an answer of
// another kind or a failure is returned as it is.
Result<json::Value> SimClient::history(std::string_view action, bool propose) {
    std::uint64_t id = next_request_id();
    protocol::ClientMsg msg{protocol::Control{protocol::ctl::History{std::string(action), id, propose}}};
    auto r = request(msg, Kind::History, {}, id, limits_.history);
    if (!propose || !r.ok() || !is_waiting_proposal(*r))
        return r;
    return await_decision(id, *r);
}

// Travels as a history action whose name says whether to draw. It has its own time limit and
// returns the first answer without waiting for a decision.
Result<json::Value> SimClient::send_to_dispatcher(bool draw) {
    std::uint64_t id = next_request_id();
    protocol::ClientMsg msg{protocol::Control{
        protocol::ctl::History{draw ? "send_to_dispatcher:draw" : "send_to_dispatcher", id}}};
    return request(msg, Kind::History, {}, id, limits_.dispatcher);
}

// An Error from the server within limits_.control is the failure. Success is that time passing
// without one, so a successful call lasts the whole limit.
Status SimClient::control(const protocol::SimAction &action) {
    protocol::ClientMsg msg{protocol::Control{protocol::ctl::SimControl{action}}};
    auto r = request(msg, Kind::Control, {}, 0, limits_.control);
    if (!r.ok())
        return r.take_error();
    return {};
}

} // namespace cv::mcp
