// The TCP side of the server: binding and the accept thread, and the two
// threads of each connection. Nothing here touches the server's state.

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "cv/json/write.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/server/peer_account.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "transport.hpp"

namespace cv::server {

namespace {

// Pairs the system's text with the number: on Linux, EADDRINUSE gives "Address already in use (os
// error 98)".
std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// A longer name would be refused outright rather than shortened, leaving the thread unnamed. With
// the cut, "cv-read-12345678" shows as "cv-read-1234567", so long ids lose their last digits.
void name_thread(const std::string &name) {
    // Linux keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Every family but AF_INET6 is read as IPv4. The address bytes stay in network order; only the
// port is turned to host order.
PeerAddr from_sockaddr(const sockaddr_storage &ss) {
    PeerAddr p;
    if (ss.ss_family == AF_INET6) {
        const auto &a = reinterpret_cast<const sockaddr_in6 &>(ss);
        p.v6 = true;
        std::memcpy(p.bytes.data(), &a.sin6_addr, 16);
        p.port = ntohs(a.sin6_port);
    } else {
        const auto &a = reinterpret_cast<const sockaddr_in &>(ss);
        std::memcpy(p.bytes.data(), &a.sin_addr, 4);
        p.port = ntohs(a.sin_port);
    }
    return p;
}

// The reverse of from_sockaddr. Returns the length that connect needs for the family, which is
// less than the size of the storage. The clearing leaves the IPv6 flow label and scope id at zero.
socklen_t to_sockaddr(const PeerAddr &p, sockaddr_storage &ss) {
    std::memset(&ss, 0, sizeof ss);
    if (p.v6) {
        auto &a = reinterpret_cast<sockaddr_in6 &>(ss);
        a.sin6_family = AF_INET6;
        std::memcpy(&a.sin6_addr, p.bytes.data(), 16);
        a.sin6_port = htons(p.port);
        return sizeof a;
    }
    auto &a = reinterpret_cast<sockaddr_in &>(ss);
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr, p.bytes.data(), 4);
    a.sin_port = htons(p.port);
    return sizeof a;
}

// Connects with a time-out; the socket, or -1.
int connect_within(const PeerAddr &to, int timeout_ms) {
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(to, ss);
    // Non-blocking, so that connect returns at once with EINPROGRESS and the poll below sets the
    // limit on the wait. The socket is handed back still in that mode.
    int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&ss), len) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t elen = sizeof err;
    // poll gives 0 on a time-out, but 1 for a refused connection as well as for a made one;
    // SO_ERROR tells these two apart.
    if (::poll(&p, 1, timeout_ms) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs until the stop flag is seen or the listener is no longer usable. It doesn't close
// listen_fd: that belongs to the AcceptThread, which joins this thread first.
void accept_loop(int listen_fd, std::shared_ptr<std::atomic<bool>> stop,
                 std::shared_ptr<std::atomic<u64>> counter, EventSender events,
                 bool open_to_other_accounts) {
    name_thread("cv-accept");
    for (;;) {
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Tested before the result of accept, since the connection that wakes the thread may be
        // the one made by AcceptThread::stop. That one is closed without taking an id or reaching
        // the server.
        if (stop->load()) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (fd < 0) {
            // These errors concern the listener itself and would come back on every call; EINVAL
            // is also what accept gives once the listener is shut down.
            if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK)
                return;
            // With no descriptors or memory left, the connection stays in the queue and accept
            // would fail again at once; the pause keeps this from being a busy loop.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The counter is shared with the server, so ids go on rising when a new listener replaces
        // this one. An id is used up even if its thread can't be started.
        u64 id = counter->fetch_add(1);
        (void)spawn_connection(id, fd, events, open_to_other_accounts);
    }
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a broken connection into
// an error instead of a SIGPIPE that would end the process. On failure errno is left as send set
// it, for write_loop to read.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// ---- framing -----------------------------------------------------------------------

void LineFramer::feed(std::string_view bytes) {
    // The buffer has three stretches: up to start_ are lines already taken, from there to scanned_
    // bytes known to hold no newline, and after that bytes not yet searched. Whatever erases the
    // front must move both marks.
    const std::size_t need = buf_.size() + bytes.size();
    if (need > buf_.capacity()) {
        // Grown by hand: doubling would reserve up to twice the line limit
        // for one long line. The lines already taken go first.
        if (start_ > 0) {
            buf_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        // Counted again, as dropping the taken lines may have made enough room. If not, the
        // capacity doubles up to the limit, but never to less than is needed: from 1000 with 1200
        // in use it goes to 2000, if the limit is above that.
        const std::size_t used = buf_.size() + bytes.size();
        if (used > buf_.capacity())
            buf_.reserve(std::max(used, std::min(2 * buf_.capacity(), kMaxLineBytes + kReadBuffer)));
    }
    buf_.append(bytes);
}

// Searching starts at scanned_, so a long line that comes in many small pieces isn't searched from
// its beginning each time. For "abc\ndef" the first call gives "abc" and sets both marks to 4; the
// second finds no newline and asks for more.
LineFramer::Next LineFramer::next(std::string &out) {
    std::size_t nl = buf_.find('\n', scanned_);
    if (nl == std::string::npos) {
        scanned_ = buf_.size();
        // The limit counts the newline, so an unfinished line of this size is already too long
        // whatever follows. This also bounds what a peer can make the framer hold.
        if (buf_.size() - start_ >= kMaxLineBytes)
            return Next::too_long;
        // With everything taken, the buffer is emptied at no cost. Otherwise the front is cut only
        // once more than 65536 bytes are taken, since each cut moves the bytes that remain.
        if (start_ > 0 && start_ == buf_.size()) {
            buf_.clear();
            start_ = scanned_ = 0;
        } else if (start_ > (1u << 16)) {
            buf_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        return Next::more;
    }
    if (nl + 1 - start_ > kMaxLineBytes)
        return Next::too_long;
    out.assign(buf_, start_, nl - start_);
    start_ = scanned_ = nl + 1;
    return Next::line;
}

// For the end of the stream: hands out the bytes after the last newline, once, and leaves the
// framer empty.
std::optional<std::string> LineFramer::rest() {
    if (start_ >= buf_.size())
        return std::nullopt;
    std::string out = buf_.substr(start_);
    buf_.clear();
    start_ = scanned_ = 0;
    return out;
}

// Gives no event for a blank line. A line that can't be parsed still becomes an event and carries
// its credit like a good one, so a flood of bad lines is held back too. MemoryClient passes no
// credit.
std::optional<NetEvent> line_event(u64 id, std::string_view line, std::shared_ptr<Credit> credit) {
    if (protocol::trim_unicode(line).empty())
        return std::nullopt;
    auto msg = protocol::ClientMsg::parse(line);
    if (!msg.ok())
        return net::ParseError{id, "cannot parse message: " + msg.error(), std::move(credit)};
    return net::Message{id, std::move(*msg), std::move(credit)};
}

// ---- connection threads ------------------------------------------------------------

namespace {

// The two failures differ for read_loop: with the writer gone the server must still be told of the
// disconnect, with the server gone there is nobody to tell.
enum class Delivered { yes, server_gone, writer_gone };

// Takes a credit for one more unhandled message, waiting while the server
// holds kMaxUnhandled of this connection's.
Delivered take_credit(const EventSender &events, const std::shared_ptr<Credits> &credits,
                      const LineState &writer) {
    // Waits in slices of 100 ms, so that a server or writer that ends in the meantime is noticed.
    while (!credits->try_acquire_for(std::chrono::milliseconds(100))) {
        if (!events.connected())
            return Delivered::server_gone;
        if (writer.ended.load())
            return Delivered::writer_gone;
    }
    return Delivered::yes;
}

// Blank lines are dropped first, so they cost no credit and never wait.
Delivered deliver(const EventSender &events, u64 id, std::string_view line,
                  const std::shared_ptr<Credits> &credits, const LineState &writer) {
    if (protocol::trim_unicode(line).empty())
        return Delivered::yes;
    // Nobody would read the answers of a connection whose writer is gone.
    if (writer.ended.load())
        return Delivered::writer_gone;
    if (Delivered d = take_credit(events, credits, writer); d != Delivered::yes)
        return d;
    auto ev = line_event(id, line, std::make_shared<Credit>(credits));
    return !ev || events.send(std::move(*ev)) ? Delivered::yes : Delivered::server_gone;
}

} // namespace

// Owns fd and closes it on every way out. Lines already buffered are delivered before more is
// received; while deliver waits for a credit nothing is read, so the socket's buffers fill and TCP
// slows the sender down.
void read_loop(EventSender events, u64 id, int fd, std::shared_ptr<Credits> credits,
               std::shared_ptr<const LineState> writer) {
    LineFramer framer;
    std::string line;
    char buf[kReadBuffer];
    bool server_gone = false;
    for (bool open = true; open && !server_gone;) {
        auto next = framer.next(line);
        if (next == LineFramer::Next::line) {
            // Text that isn't UTF-8 ends the connection rather than being reported as a parse
            // error.
            if (!json::is_utf8(line))
                break;
            Delivered d = deliver(events, id, line, credits, *writer);
            server_gone = d == Delivered::server_gone;
            if (d == Delivered::writer_gone)
                break;
            continue;
        }
        if (next == LineFramer::Next::too_long)
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            open = false;
            // Only an orderly end of the stream lets a last line without a newline count; after a
            // receive error it is dropped.
            if (n == 0)
                if (auto last = framer.rest(); last && json::is_utf8(*last) && last->size() < kMaxLineBytes)
                    server_gone = deliver(events, id, *last, credits, *writer) == Delivered::server_gone;
            break;
        }
        framer.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    if (!server_gone)
        (void)events.send(net::Disconnected{id});
    ::close(fd);
}

// Owns its own descriptor, and runs until the channel gives no more lines or a send fails.
void write_loop(LineReceiver lines, int fd) {
    bool timed_out = false;
    while (auto line = lines.lines.recv()) {
        bool ok = send_all(fd, *line);
        // Read before any other call can change errno. EAGAIN on this blocking socket means that
        // the send time-out set in serve_connection ran out.
        timed_out = !ok && (errno == EAGAIN || errno == EWOULDBLOCK);
        // Reported for a failed line too, so its bytes don't stay counted as waiting.
        lines.written(line->size());
        if (!ok)
            break;
    }
    // The shutdown that follows acts on the socket itself, which the reader's descriptor shares,
    // and so wakes a reader blocked in recv; closing this descriptor alone would not.
    lines.close(timed_out);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

namespace {

// The whole life of one accepted socket, on the connection's own thread
// (`cv-read-<id>`): who holds it, Connected, the writer, then the reader.
// Finding the peer's owner takes a kernel query, or reading the kernel's
// whole socket table: here it holds up this connection alone, never the
// accept thread and the connections behind it.
void serve_connection(u64 id, int fd, EventSender events, bool open_to_other_accounts) {
    // A peer that has already left fails here, before Connected is sent, so the server never hears
    // of it.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0) {
        ::close(fd);
        return;
    }
    PeerAddr peer = from_sockaddr(ss);
#ifdef __linux__
    // Looked up while the peer's socket is connected to this one: its entry
    // in the kernel's tables names the account that holds it.
    if (peer.loopback() && !open_to_other_accounts) {
        sockaddr_storage own{};
        socklen_t own_len = sizeof own;
        std::optional<std::uint32_t> owner;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &own_len) == 0)
            owner = loopback_peer_owner(peer, from_sockaddr(own));
        peer.other_account = of_another_account(owner, ::geteuid());
        peer.owner = owner;
    }
#else
    (void)open_to_other_accounts;
#endif
    // Sends short lines at once instead of holding them back to be joined with later ones.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A second descriptor for the same socket lets each thread close its own. With one shared
    // number, a close by either could let it be reused for another file while the other thread
    // still used it.
    int wfd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (wfd < 0) {
        ::close(fd);
        return;
    }
    // Limits each blocked send to 5 seconds, so a peer that stops reading can't hold the writer
    // forever.
    timeval tv{5, 0};
    ::setsockopt(wfd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    auto [tx, rx] = make_line_channel();
    // Kept before rx moves into the writer's thread. Connected is sent before the reader starts,
    // so it comes ahead of every message of this connection.
    std::shared_ptr<const LineState> writer = rx.state;
    (void)events.send(net::Connected{id, peer, std::move(tx)});
    auto credits = std::make_shared<Credits>(kMaxUnhandled);
    try {
        std::thread([rx = std::move(rx), wfd, id]() mutable {
            name_thread("cv-write-" + std::to_string(id));
            write_loop(std::move(rx), wfd);
        }).detach();
    } catch (const std::system_error &) {
        // The channel's end is dropped with it: the server closes the slot.
        ::close(wfd);
        ::close(fd);
        return;
    }
    read_loop(std::move(events), id, fd, std::move(credits), std::move(writer));
}

} // namespace

// Takes over fd whether it succeeds or not: the new thread closes it, or the failure path here
// does. The caller must not use it afterwards.
Status spawn_connection(u64 id, int fd, const EventSender &events, bool open_to_other_accounts) {
    try {
        std::thread([id, fd, events, open_to_other_accounts] {
            name_thread("cv-read-" + std::to_string(id));
            serve_connection(id, fd, events, open_to_other_accounts);
        }).detach();
    } catch (const std::system_error &e) {
        ::close(fd);
        return fail(e.what());
    }
    return {};
}

// ---- the listener -------------------------------------------------------------------

AcceptThread::~AcceptThread() {
    // The thread is joined before the listener is closed, so accept never runs on a number that
    // has been given to another file.
    stop();
    if (fd_ >= 0)
        ::close(fd_);
}

// Wakes the blocked accept by connecting to the listener. Does nothing once the thread has been
// joined, so calling it again is harmless.
void AcceptThread::stop() {
    if (!thread.joinable())
        return;
    // Set before the wake-up; otherwise the loop could take the waking connection for a client and
    // block in accept again.
    stop_->store(true);
    // The loopback of the listener's family when it listens on every
    // address; its own address otherwise.
    PeerAddr wake = local_;
    if (wake.unspecified()) {
        if (wake.v6)
            wake.bytes[15] = 1;
        else
            wake = PeerAddr::v4_addr(127, 0, 0, 1, local_.port);
    }
    int fd = connect_within(wake, 500);
    if (fd >= 0)
        ::close(fd);
    else
        ::shutdown(fd_, SHUT_RDWR); // a listener shut down wakes its accept
    thread.join();
}

Result<PeerAddr> SimServer::listen(std::string_view address) {
    // The last colon separates the port, as an IPv6 host has colons of its own: "[::1]:7000" gives
    // "[::1]" and "7000", and the brackets then come off.
    std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos)
        return fail("invalid socket address");
    std::string host(address.substr(0, colon)), port(address.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With AI_PASSIVE an empty host, as in ":7000", means every local address. AI_NUMERICSERV
    // refuses service names such as "http" as the port.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return fail("could not resolve to any addresses");
    int fd = -1;
    std::string last_error = "could not resolve to any addresses";
    // The first address that can be bound and listened on wins. If none can, the error of the last
    // one tried is reported.
    for (addrinfo *ai = found; ai; ai = ai->ai_next) {
        int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) {
            last_error = os_error(errno);
            continue;
        }
        int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(s, 128) == 0) {
            fd = s;
            break;
        }
        last_error = os_error(errno);
        ::close(s);
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return fail(last_error);
    // Asks for the bound address instead of trusting the request: for port 0 the system picks the
    // port, and this is where it becomes known.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0) {
        // Saved first, as close may change errno.
        int err = errno;
        ::close(fd);
        return fail(os_error(err));
    }
    PeerAddr local = from_sockaddr(ss);
    listen_addr = local;

    // The announcement is optional: a failure is logged and listening goes on.
    if (auto info = announcement_for(local, sim->layout().name, host_name())) {
        auto responder = MdnsResponder::start(*info);
        if (responder.ok()) {
            announcement = std::make_unique<Announcement>(std::move(*responder));
            log(LogEntry{.text = "announced on the network as \"" + info->instance + "\"",
                         .key = "log-announced",
                         .args = {{"name", info->instance}}});
        } else {
            log(LogEntry{.text = "not announced on the network: " + responder.error(),
                         .key = "log-not-announced",
                         .args = {{"error", responder.error()}}});
        }
    }

    // Owns the listening socket from here on, so the early return below closes it through the
    // destructor.
    auto at = std::make_unique<AcceptThread>(fd, local);
    try {
        at->thread = std::thread(accept_loop, fd, at->stop_flag(), next_client_id, inbox_sender,
                                 allow_other_accounts);
    } catch (const std::system_error &e) {
        return fail(e.what());
    }
    // An earlier listener is stopped only once the new thread runs; the assignment then destroys
    // it and closes its socket.
    if (accept_thread)
        accept_thread->stop();
    accept_thread = std::move(at);
    return local;
}

// Ends only the accepting. Connections already made have detached threads of their own and carry
// on. The listening socket is closed when the moved-out pointer goes out of scope.
void SimServer::stop_listening() {
    if (auto at = std::move(accept_thread))
        at->stop();
    listen_addr.reset();
    withdraw_announcement();
}

// Moving the pointer out makes a second call do nothing.
void SimServer::withdraw_announcement() {
    if (auto a = std::move(announcement))
        if (a->responder)
            a->responder->withdraw();
}

// ---- host name ------------------------------------------------------------------------

std::string host_name() {
    if (const char *c = std::getenv("COMPUTERNAME"); c && *c && json::is_utf8(c))
        return c;
    // Zeroed and filled to one byte less than its size, so the name ends in a null even if it was
    // cut.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) == 0) {
        std::string h(buf);
        // Keeps the part before the first dot: "desk.local" becomes "desk". A name without a dot
        // stays whole.
        h = h.substr(0, h.find('.'));
        if (!h.empty() && json::is_utf8(h))
            return h;
    }
    return "this computer";
}

// ---- in-memory connection ---------------------------------------------------------------

MemoryClient::MemoryClient(EventSender inbox, u64 id, const PeerAddr &peer)
    : inbox_(std::move(inbox)), id_(id), credits_(std::make_shared<Credits>(kMaxUnhandled)) {
    auto [tx, rx] = make_line_channel();
    lines_ = std::move(rx);
    (void)inbox_.send(net::Connected{id, peer, std::move(tx)});
}

MemoryClient::~MemoryClient() { close(); }

// Does on the caller's thread what read_loop does for a socket, with the same framing and checks,
// but without credits, so it never waits for the server to catch up.
void MemoryClient::send(std::string_view bytes) {
    if (!open_)
        return;
    framer_.feed(bytes);
    std::string line;
    for (;;) {
        auto next = framer_.next(line);
        if (next == LineFramer::Next::more)
            return;
        if (next == LineFramer::Next::too_long || !json::is_utf8(line)) {
            // Cleared first, so that a later close, also from the destructor, doesn't send a
            // second Disconnected.
            open_ = false;
            (void)inbox_.send(net::Disconnected{id_});
            return;
        }
        if (auto ev = line_event(id_, line, nullptr))
            (void)inbox_.send(std::move(*ev));
    }
}

void MemoryClient::close() {
    if (!open_)
        return;
    open_ = false;
    // As at the end of a socket's stream, a last line without its newline still counts, and goes
    // out before Disconnected.
    if (auto last = framer_.rest(); last && json::is_utf8(*last))
        if (auto ev = line_event(id_, *last, nullptr))
            (void)inbox_.send(std::move(*ev));
    (void)inbox_.send(net::Disconnected{id_});
}

// Stands in for the writer thread and returns at once when no line is waiting.
std::optional<std::string> MemoryClient::next_line() {
    auto line = lines_.lines.try_recv();
    if (!line)
        return std::nullopt;
    // Counted before the newline is removed, so the size matches the line as queued, as in
    // write_loop.
    lines_.written(line->size());
    if (!line->empty() && line->back() == '\n')
        line->pop_back();
    return line;
}

} // namespace cv::server
