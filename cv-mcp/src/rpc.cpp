#include "rpc.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "editing.hpp"
#include "json_util.hpp"
#include "sim.hpp"
#include "tools.hpp"

namespace cv::mcp {

namespace {

constexpr std::string_view kDefaultProtocol = "2025-06-18";

// Answer lines: one writer at a time, each line flushed. A failed write is
// let go: the answer is lost and the loop goes on.
class Output {
public:
    explicit Output(std::FILE *out) : out_(out) {}
    void line(std::string s) {
        s.push_back('\n');
        std::lock_guard lock(mutex_);
        (void)std::fwrite(s.data(), 1, s.size(), out_);
        (void)std::fflush(out_);
    }

private:
    std::mutex mutex_;
    std::FILE *out_;
};

// The text a value sent by the client is echoed as. A number keeps the very
// characters the client wrote: the tree holds it as a u64, an i64 or a
// double, which would turn 2^64 or 1e3 into another text. A parsed value
// ends at its offset, and a number's characters reach back to the colon,
// bracket, comma or blank before it. Other values are written compactly.
std::string echo_text(const json::Value &v, std::string_view line) {
    if (!v.is_number())
        return compact(v);
    const std::size_t end = std::size_t{v.offset()} + 1;
    CV_CHECK(end <= line.size(), "a parsed number lies inside its line");
    std::size_t begin = end;
    while (begin > 0 && std::string_view("0123456789+-.eE").find(line[begin - 1]) != std::string_view::npos)
        --begin;
    return std::string(line.substr(begin, end - begin));
}

// A request's id as its answer carries it. JSON-RPC allows a string, a
// number or null; a request with any other id is answered as invalid, with
// a null id.
struct Id {
    std::string text;
    bool valid = true;
};

std::optional<Id> id_of(const json::Value &msg, std::string_view line) {
    const json::Value *id = msg.is_object() ? msg.find("id") : nullptr;
    if (!id)
        return std::nullopt;
    if (!id->is_null() && !id->is_string() && !id->is_number())
        return Id{"null", false};
    return Id{echo_text(*id, line), true};
}

// Answer lines from the id's text and the compact text of the result or
// error, with the keys in sorted order: error, id, jsonrpc, result.
std::string answer(std::string_view id, const json::Value &result) {
    return fmt::format(R"({{"id":{},"jsonrpc":"2.0","result":{}}})", id, compact(result));
}

std::string error_answer(std::string_view id, int code, std::string_view message) {
    return fmt::format(R"({{"error":{},"id":{},"jsonrpc":"2.0"}})",
                       compact(obj({{"code", static_cast<std::int64_t>(code)}, {"message", message}})), id);
}

json::Value text_item(std::string text) { return obj({{"type", "text"}, {"text", std::move(text)}}); }

} // namespace

json::Value tool_result(const Outcome &r, const std::vector<Note> &notes) {
    std::string beside;
    for (const Note &n : notes)
        beside += (beside.empty() ? "" : "\n") + n.text;
    if (!r.ok())
        return obj({{"content", json::Value(json::Array{text_item(notes.empty() ? r.error() : r.error() + "\n" + beside)})},
                    {"isError", true}});
    json::Array content;
    if (const json::Value *png = r->is_object() ? r->find("png_base64") : nullptr) {
        content.push_back(obj({{"type", "image"}, {"data", *png}, {"mimeType", "image/png"}}));
    } else if (r->is_object()) {
        json::Value v = *r;
        for (const Note &n : notes) {
            json::Value list = member_or_null(v, n.member);
            if (!list.is_array())
                list = json::Value(json::Array{});
            list.as_array().push_back(json::Value(n.text));
            json::set_member(v.as_object(), n.member, std::move(list));
        }
        return obj({{"content", json::Value(json::Array{text_item(pretty(v))})}});
    } else {
        content.push_back(text_item(pretty(*r)));
    }
    if (!beside.empty())
        content.push_back(text_item(std::move(beside)));
    return obj({{"content", json::Value(std::move(content))}});
}

namespace {

// One input line for the worker: the message parsed from it, or the parse
// error to answer (with a null id) when it did not parse or was too long.
struct Incoming {
    std::string line;
    std::optional<json::Value> msg;
    std::string parse_error;
    // Answered by the worker without running a tool: no ping after it may
    // be answered ahead of it.
    bool quick = false;
    std::uint64_t seq = 0; // of a quick line, in the order of the input
};

// What the worker and the input reader share.
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Incoming> lines;
    bool input_ended = false;
    // The ids (as echoed) of the tools/calls read but not started, and of
    // the one that runs; a cancelled call that has not started yet is
    // skipped.
    std::vector<std::string> queued_calls;
    std::optional<std::string> running;
    std::vector<std::string> cancelled;
    std::atomic<bool> cancel{false};
    // The bytes of the lines in `lines`, which wait for the worker.
    std::size_t queued_bytes = 0;
    // The quick lines read and not yet answered (waiting or in the worker)
    // and the pings that came behind a running call but after one of them,
    // each by its place in the input: a held ping is answered once every
    // quick line before it is.
    std::uint64_t next_seq = 0;
    std::deque<std::uint64_t> quick_seqs;
    std::deque<std::pair<std::uint64_t, std::string>> held_pings;
    // An overview gave the guide (the worker's alone).
    bool guide_given = false;

    bool busy() const { return running || !queued_calls.empty(); }
};

// What a waiting line counts against the bound: its text, and a little for
// the entry itself, so that a flood of empty ones is bounded too.
std::size_t queued_size(const Incoming &in) { return in.line.size() + 64; }

std::string method_of(const json::Value &v) {
    const json::Value *m = v.find("method");
    return m && m->is_string() ? m->as_string() : std::string();
}

// Reads lines until the input ends or fails. Answers ping itself while a tool call runs or waits, and marks a
// call cancelled when asked; everything else goes to the worker in order.
// A line longer than kMaxRequestLineBytes is not kept: the worker answers
// it with a parse error, and the bytes up to its line feed are dropped as
// they come; a line that is not UTF-8 is answered with a parse error too,
// and the lines after it are read on.
void read_input(int fd, Shared &sh, Output &out) {
    // Lines that are no request (parse errors, values that are not
    // objects) are dropped past the bound: there is no id to refuse.
    auto queue = [&](Incoming in, bool bounded = true) {
        {
            std::lock_guard lock(sh.mutex);
            if (bounded && sh.busy() && sh.queued_bytes + queued_size(in) > kMaxQueuedInputBytes)
                return;
            sh.queued_bytes += queued_size(in);
            if (in.quick) {
                in.seq = sh.next_seq++;
                sh.quick_seqs.push_back(in.seq);
            }
            sh.lines.push_back(std::move(in));
        }
        sh.ready.notify_one();
    };
    const std::string too_long = fmt::format("parse error: line over the limit of {} bytes", kMaxRequestLineBytes);
    const std::string not_utf8 = "parse error: the line is not UTF-8";
    // One line without its line feed; false ends the input.
    auto take = [&](std::string line) -> bool {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxRequestLineBytes) {
            queue({{}, std::nullopt, too_long, true});
            return true;
        }
        if (!json::is_utf8(line)) {
            queue({{}, std::nullopt, not_utf8, true});
            return true;
        }
        if (line.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
            return true;
        Incoming in{std::move(line), std::nullopt, {}, true};
        auto v = json::parse(in.line);
        if (!v.ok()) {
            in.parse_error = "parse error";
            queue(std::move(in));
            return true;
        }
        if (v->is_object()) {
            const json::Value &msg = *v;
            std::string method = method_of(msg);
            std::optional<Id> id = id_of(msg, in.line);
            const bool valid_id = id && id->valid;
            // A notification has no answer; a call's answer may come after
            // the pings behind it.
            in.quick = id && !(valid_id && method == "tools/call");
            std::unique_lock lock(sh.mutex);
            if (sh.busy() && valid_id && method == "ping") {
                if (!sh.quick_seqs.empty()) {
                    sh.held_pings.emplace_back(sh.next_seq++, id->text);
                    return true;
                }
                lock.unlock();
                out.line(answer(id->text, json::Value(json::Object{})));
                return true;
            }
            if (!id && method == "notifications/cancelled") {
                const json::Value *params = msg.find("params");
                const json::Value *req = params && params->is_object() ? params->find("requestId") : nullptr;
                if (req) {
                    std::string text = echo_text(*req, in.line);
                    if (sh.running && text == *sh.running)
                        sh.cancel = true;
                    else if (std::find(sh.queued_calls.begin(), sh.queued_calls.end(), text) != sh.queued_calls.end())
                        sh.cancelled.push_back(std::move(text));
                }
                return true;
            }
            // Behind a running call the input waits in memory: past the
            // bound a request is refused at once, a notification dropped.
            if (sh.busy() && sh.queued_bytes + queued_size(in) > kMaxQueuedInputBytes) {
                lock.unlock();
                if (valid_id)
                    out.line(error_answer(id->text, -32000, "busy"));
                return true;
            }
            if (valid_id && method == "tools/call")
                sh.queued_calls.push_back(id->text);
        }
        // An object was measured against the bound above, before its call
        // was counted.
        const bool object = v->is_object();
        in.msg = std::move(*v);
        queue(std::move(in), !object);
        return true;
    };
    // The start of a line whose line feed has not come yet; each byte read
    // is looked at once for a line feed.
    std::string pending;
    // In a line over the limit, until its line feed.
    bool skipping = false;
    char buf[65536];
    bool go_on = true;
    while (go_on) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!pending.empty())
                take(std::move(pending));
            break;
        }
        const char *p = buf;
        const char *const end = buf + n;
        while (go_on && p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (skipping) {
                if (!nl)
                    break;
                skipping = false;
            } else if (!nl) {
                pending.append(p, end);
                // One byte more than the limit may be the carriage return
                // before the line feed.
                if (pending.size() > kMaxRequestLineBytes + 1) {
                    queue({{}, std::nullopt, too_long, true});
                    pending = std::string();
                    skipping = true;
                }
                break;
            } else if (pending.empty()) {
                go_on = take(std::string(p, nl));
            } else {
                pending.append(p, nl);
                go_on = take(std::move(pending));
                pending = std::string();
            }
            p = nl + 1;
        }
    }
    {
        std::lock_guard lock(sh.mutex);
        sh.input_ended = true;
    }
    sh.ready.notify_all();
}

} // namespace

Result<json::Value> guarded_call(std::string_view name, const std::function<Result<json::Value>()> &call) {
    try {
        return call();
    } catch (const std::exception &e) {
        std::string what = e.what();
        return fail(what.empty() ? std::string("internal error") : fmt::format("{} failed: {}", name, what));
    } catch (...) {
        return fail("internal error");
    }
}

namespace {

json::Value call_tool(Shared &sh, Output &out, SimClient &sim, EditState &edit, const Incoming &in,
                      const json::Value &params) {
    std::string name;
    json::Value arguments = json::Value(json::Object{});
    // The progress token as echoed: a string, or an integer of any size.
    std::optional<std::string> progress_token;
    if (params.is_object()) {
        if (const json::Value *n = params.find("name"); n && n->is_string())
            name = n->as_string();
        if (const json::Value *a = params.find("arguments"))
            arguments = *a;
        if (const json::Value *meta = params.find("_meta"); meta && meta->is_object())
            if (const json::Value *t = meta->find("progressToken"); t && (t->is_string() || t->is_number())) {
                std::string text = echo_text(*t, in.line);
                if (t->is_string() || text.find_first_of(".eE") == std::string::npos)
                    progress_token = std::move(text);
            }
    }
    ToolContext ctx{sim, edit, &sh.cancel, {}, nullptr, {}, &sh.guide_given};
    if (progress_token)
        ctx.progress = [&out, token = *progress_token](double done, double total) {
            out.line(fmt::format(R"({{"jsonrpc":"2.0","method":"notifications/progress",)"
                                 R"("params":{{"progress":{},"progressToken":{},"total":{}}}}})",
                                 compact(json::Value(done)), token, compact(json::Value(total))));
        };
    sim.set_cancel_flag(&sh.cancel);
    Outcome r = guarded_call(name, [&] { return call_sim_tool(ctx, name, arguments); });
    sim.set_cancel_flag(nullptr);
    // What became of proposals the user decided on after their calls.
    for (std::string &t : sim.proposal_news())
        ctx.notes.push_back({"earlier_proposals", std::move(t)});
    return tool_result(r, ctx.notes);
}

// The answer line to one input line; none for messages without "id".
std::optional<std::string> handle(Shared &sh, Output &out, SimClient &sim, EditState &edit, const Incoming &in) {
    if (!in.msg)
        return error_answer("null", -32700, in.parse_error);
    const json::Value &msg = *in.msg;
    // A batch, an empty one too, and a value that is not an object are no
    // request this server takes; each is answered once.
    if (msg.is_array())
        return error_answer("null", -32600, "invalid request: batches are not supported");
    if (!msg.is_object())
        return error_answer("null", -32600, "invalid request: not an object");
    std::optional<Id> idp = id_of(msg, in.line);
    if (!idp)
        return std::nullopt;
    if (!idp->valid)
        return error_answer("null", -32600, "invalid request: id must be a string, a number or null");
    const std::string &id = idp->text;
    std::string method = method_of(msg);
    json::Value params = member_or_null(msg, "params");
    if (method == "initialize")
        return answer(id, initialize_result(params, edit.start_warning.value_or("")));
    if (method == "ping")
        return answer(id, json::Value(json::Object{}));
    if (method == "tools/list") {
        json::Value tools = sim_tools();
        json::Value editing = editing_tools();
        for (json::Value &t : editing.as_array())
            tools.as_array().push_back(std::move(t));
        return answer(id, obj({{"tools", std::move(tools)}}));
    }
    if (method == "tools/call") {
        {
            std::lock_guard lock(sh.mutex);
            if (auto it = std::find(sh.queued_calls.begin(), sh.queued_calls.end(), id); it != sh.queued_calls.end())
                sh.queued_calls.erase(it);
            if (auto it = std::find(sh.cancelled.begin(), sh.cancelled.end(), id); it != sh.cancelled.end()) {
                sh.cancelled.erase(it);
                return std::nullopt;
            }
            sh.running = id;
            sh.cancel = false;
        }
        json::Value result = call_tool(sh, out, sim, edit, in, params);
        bool cancelled;
        {
            std::lock_guard lock(sh.mutex);
            sh.running.reset();
            cancelled = sh.cancel.exchange(false);
        }
        if (cancelled)
            return std::nullopt;
        return answer(id, result);
    }
    return error_answer(id, -32601, fmt::format("method not found: {}", method));
}

} // namespace

json::Value initialize_result(const json::Value &params, std::string_view note) {
    json::Value version = kDefaultProtocol;
    // Any string is echoed; another JSON type there is answered with the
    // version this server speaks.
    if (const json::Value *p = params.is_object() ? params.find("protocolVersion") : nullptr; p && p->is_string())
        version = *p;
    // What the session must know before its first edit comes first.
    std::string instructions =
        (note.empty() ? std::string() : "Warning: " + std::string(note) + ".\n\n") +
        std::string(kIntro) + std::string(kGuide);
    return obj({{"protocolVersion", std::move(version)},
                {"capabilities", obj({{"tools", json::Value(json::Object{})}})},
                {"serverInfo", obj({{"name", "corvane"}, {"version", "0.2.0"}})},
                {"instructions", std::move(instructions)}});
}

void serve_stdio(int in_fd, std::FILE *out_file, SimClient &sim, EditState &edit) {
    Shared sh;
    Output out(out_file);
    std::thread reader(read_input, in_fd, std::ref(sh), std::ref(out));
    for (;;) {
        Incoming in;
        {
            std::unique_lock lock(sh.mutex);
            sh.ready.wait(lock, [&] { return !sh.lines.empty() || sh.input_ended; });
            if (sh.lines.empty())
                break;
            in = std::move(sh.lines.front());
            sh.lines.pop_front();
            sh.queued_bytes -= queued_size(in);
        }
        if (auto a = handle(sh, out, sim, edit, in))
            out.line(std::move(*a));
        if (in.quick) {
            // Written under the lock, so that a ping read meanwhile cannot
            // be answered ahead of the held ones.
            std::lock_guard lock(sh.mutex);
            CV_CHECK(!sh.quick_seqs.empty() && sh.quick_seqs.front() == in.seq, "quick lines are answered in order");
            sh.quick_seqs.pop_front();
            while (!sh.held_pings.empty() &&
                   (sh.quick_seqs.empty() || sh.held_pings.front().first < sh.quick_seqs.front())) {
                out.line(answer(sh.held_pings.front().second, json::Value(json::Object{})));
                sh.held_pings.pop_front();
            }
        }
    }
    reader.join();
}

} // namespace cv::mcp
