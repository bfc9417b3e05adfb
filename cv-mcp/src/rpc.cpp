#include "rpc.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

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
    void line(const json::Value &v) {
        std::string s = compact(v);
        s.push_back('\n');
        std::lock_guard lock(mutex_);
        (void)std::fwrite(s.data(), 1, s.size(), out_);
        (void)std::fflush(out_);
    }

private:
    std::mutex mutex_;
    std::FILE *out_;
};

json::Value answer(const json::Value &id, json::Value result) {
    return obj({{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}});
}

json::Value error_answer(const json::Value &id, int code, std::string message) {
    return obj({{"id", id},
                {"jsonrpc", "2.0"},
                {"error", obj({{"code", static_cast<std::int64_t>(code)}, {"message", std::move(message)}})}});
}

json::Value text_item(std::string text) { return obj({{"type", "text"}, {"text", std::move(text)}}); }

json::Value tool_result(const Outcome &r) {
    if (!r.ok())
        return obj({{"content", json::Value(json::Array{text_item(r.error())})}, {"isError", true}});
    if (const json::Value *png = r->is_object() ? r->find("png_base64") : nullptr)
        return obj({{"content", json::Value(json::Array{obj({{"type", "image"}, {"data", *png}, {"mimeType", "image/png"}})})}});
    return obj({{"content", json::Value(json::Array{text_item(pretty(*r))})}});
}

// What the worker and the input reader share.
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> lines;
    bool input_ended = false;
    // The ids of the tools/calls read but not started, and of the one that
    // runs; a cancelled call that has not started yet is skipped.
    std::vector<json::Value> queued_calls;
    std::optional<json::Value> running;
    std::vector<json::Value> cancelled;
    std::atomic<bool> cancel{false};

    bool busy() const { return running || !queued_calls.empty(); }
};

std::string method_of(const json::Value &v) {
    const json::Value *m = v.find("method");
    return m && m->is_string() ? m->as_string() : std::string();
}

// Reads lines until the input ends, fails or holds a line that is not
// UTF-8. Answers ping itself while a tool call runs or waits, and marks a
// call cancelled when asked; everything else goes to the worker in order.
void read_input(int fd, Shared &sh, Output &out) {
    std::string pending;
    char buf[65536];
    auto take = [&](std::string line) -> bool {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!json::is_utf8(line))
            return false;
        if (line.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
            return true;
        auto v = json::parse(line);
        if (v.ok() && v->is_object()) {
            const json::Value &msg = *v;
            std::string method = method_of(msg);
            const json::Value *id = msg.find("id");
            std::unique_lock lock(sh.mutex);
            if (sh.busy() && id && method == "ping") {
                json::Value copy = *id;
                lock.unlock();
                out.line(answer(copy, json::Value(json::Object{})));
                return true;
            }
            if (!id && method == "notifications/cancelled") {
                const json::Value *params = msg.find("params");
                const json::Value *req = params && params->is_object() ? params->find("requestId") : nullptr;
                if (req && sh.running && *req == *sh.running)
                    sh.cancel = true;
                else if (req && std::find(sh.queued_calls.begin(), sh.queued_calls.end(), *req) != sh.queued_calls.end())
                    sh.cancelled.push_back(*req);
                return true;
            }
            if (id && method == "tools/call")
                sh.queued_calls.push_back(*id);
        }
        {
            std::lock_guard lock(sh.mutex);
            sh.lines.push_back(std::move(line));
        }
        sh.ready.notify_one();
        return true;
    };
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
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0, nl;
        while ((nl = pending.find('\n', start)) != std::string::npos) {
            if (!take(pending.substr(start, nl - start))) {
                go_on = false;
                break;
            }
            start = nl + 1;
        }
        pending.erase(0, start);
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

json::Value call_tool(Shared &sh, Output &out, SimClient &sim, EditState &edit, const json::Value &id,
                      const json::Value &params) {
    std::string name;
    json::Value arguments = json::Value(json::Object{});
    std::optional<json::Value> progress_token;
    if (params.is_object()) {
        if (const json::Value *n = params.find("name"); n && n->is_string())
            name = n->as_string();
        if (const json::Value *a = params.find("arguments"))
            arguments = *a;
        if (const json::Value *meta = params.find("_meta"); meta && meta->is_object())
            if (const json::Value *t = meta->find("progressToken"); t && (t->is_string() || t->is_integer()))
                progress_token = *t;
    }
    ToolContext ctx{sim, edit, &sh.cancel, {}};
    if (progress_token)
        ctx.progress = [&out, token = *progress_token](double done, double total) {
            out.line(obj({{"jsonrpc", "2.0"},
                          {"method", "notifications/progress"},
                          {"params", obj({{"progressToken", token}, {"progress", done}, {"total", total}})}}));
        };
    sim.set_cancel_flag(&sh.cancel);
    Outcome r = guarded_call(name, [&] { return call_sim_tool(ctx, name, arguments); });
    sim.set_cancel_flag(nullptr);
    (void)id;
    return tool_result(r);
}

// The answer to one request line; none for messages without "id".
std::optional<json::Value> handle(Shared &sh, Output &out, SimClient &sim, EditState &edit, const std::string &line) {
    auto v = json::parse(line);
    if (!v.ok())
        return error_answer(json::Value(), -32700, "parse error");
    if (!v->is_object())
        return std::nullopt;
    const json::Value &msg = *v;
    const json::Value *idp = msg.find("id");
    if (!idp)
        return std::nullopt;
    json::Value id = *idp;
    std::string method = method_of(msg);
    json::Value params = member_or_null(msg, "params");
    if (method == "initialize")
        return answer(id, initialize_result(params));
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
        json::Value result = call_tool(sh, out, sim, edit, id, params);
        bool cancelled;
        {
            std::lock_guard lock(sh.mutex);
            sh.running.reset();
            cancelled = sh.cancel.exchange(false);
        }
        if (cancelled)
            return std::nullopt;
        return answer(id, std::move(result));
    }
    return error_answer(id, -32601, fmt::format("method not found: {}", method));
}

} // namespace

json::Value initialize_result(const json::Value &params) {
    json::Value version = kDefaultProtocol;
    // Any string is echoed; another JSON type there is answered with the
    // version this server speaks.
    if (const json::Value *p = params.is_object() ? params.find("protocolVersion") : nullptr; p && p->is_string())
        version = *p;
    std::string instructions = std::string(kIntro) + std::string(kGuide);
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
        std::string line;
        {
            std::unique_lock lock(sh.mutex);
            sh.ready.wait(lock, [&] { return !sh.lines.empty() || sh.input_ended; });
            if (sh.lines.empty())
                break;
            line = std::move(sh.lines.front());
            sh.lines.pop_front();
        }
        if (auto a = handle(sh, out, sim, edit, line))
            out.line(*a);
    }
    reader.join();
}

} // namespace cv::mcp
