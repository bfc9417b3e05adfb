/*
 * Runs the real tool code against a scripted server inside the test. A call goes through the tool
 * dispatcher and the client to the server, whose handler picks the answer by the type of the line;
 * the server's record of received lines is then read back to see what was sent. Tests fill the
 * answer table and the edit function before a call and may change them between calls. Lines of
 * other types, such as History, get no answer, so a tool waiting for one runs into its time limit.
 */
#pragma once
// A scripted editor for the tool tests: queries are answered from a table,
// edits by a function, and every line received is kept.

#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "editing.hpp"
#include "json_util.hpp"
#include "scripted_server.hpp"
#include "sim.hpp"
#include "tools.hpp"

namespace cv::mcp::test {

class FakeEditor {
public:
    // Query name → answer text (JSON); a name not in it gets no answer.
    std::map<std::string, std::string> answers;
    // The result of an edit with its command; none: ok false "refused".
    std::function<std::optional<json::Value>(const json::Value &)> on_edit = [](const json::Value &) {
        return std::optional<json::Value>(obj({{"new_ends", json::Value(json::Array{})}}));
    };

    // Members are built in the order they are declared, not as listed here: the server comes
    // before the client that needs its address, and the client and edit state before the context
    // that refers to them. Keep that order when adding members.
    explicit FakeEditor(bool propose = false)
        : server_([this](int, const std::string &line) { return reply(line); }),
          sim(server_.address(), fast_limits()),
          edit(std::move(*EditState::make(tracklib::Library::global(), std::nullopt, propose))),
          ctx{sim, *edit, nullptr, {}, nullptr, {}} {}

    Outcome call(std::string_view tool, const std::string &args = "{}") {
        auto a = json::parse(args);
        // Arguments that do not parse reach the tool as null instead of failing here.
        return call_sim_tool(ctx, tool, a.ok() ? *a : json::Value());
    }
    // The lines of one type the client sent, read back.
    std::vector<json::Value> sent(std::string_view type) {
        std::vector<json::Value> out;
        for (const auto &[conn, line] : server_.received()) {
            auto v = json::parse(line);
            if (v.ok() && member_or_null(*v, "type") == json::Value(type))
                out.push_back(*v);
        }
        return out;
    }
    std::vector<std::string> sent_lines(std::string_view type) {
        std::vector<std::string> out;
        // This matches the raw text, so it relies on the client writing no space after the colon.
        for (const auto &[conn, line] : server_.received())
            if (line.find(fmt::format("\"type\":\"{}\"", type)) != std::string::npos)
                out.push_back(line);
        return out;
    }
    std::vector<json::Value> edits() {
        std::vector<json::Value> out;
        for (auto &e : sent("Edit"))
            out.push_back(*e.find("command"));
        return out;
    }

    // Short limits keep the tests that wait for a missing answer quick.
    static Limits fast_limits() {
        Limits l;
        l.query = std::chrono::milliseconds(300);
        l.edit = std::chrono::milliseconds(300);
        l.history = std::chrono::milliseconds(300);
        l.control = std::chrono::milliseconds(50);
        return l;
    }

private:
    Reply reply(const std::string &line) {
        auto v = json::parse(line);
        if (!v.ok())
            return {};
        std::string type = member_or_null(*v, "type").is_string() ? v->find("type")->as_string() : "";
        if (type == "Query") {
            std::string what = v->find("what")->as_string();
            std::lock_guard lock(mutex_);
            auto it = answers.find(what);
            if (it == answers.end())
                return {};
            auto data = json::parse(it->second);
            // Table text that is not valid JSON is put into the line as it stands.
            return Reply{{fmt::format(R"({{"type":"QueryResult","what":"{}","data":{}}})", what,
                                      data.ok() ? compact(*data) : it->second)}};
        }
        if (type == "Edit") {
            // The id is echoed in both answers so that the result can be matched to its request.
            auto id = v->find("request_id")->as_uint();
            auto r = on_edit(*v->find("command"));
            if (!r)
                return Reply{{fmt::format(R"({{"type":"EditResult","request_id":{},"ok":false,"message":"refused"}})", id)}};
            return Reply{{fmt::format(R"({{"type":"EditResult","request_id":{},"ok":true,"result":{}}})", id, compact(*r))}};
        }
        return {};
    }

    std::mutex mutex_;
    ScriptedServer server_;

public:
    SimClient sim;
    std::unique_ptr<EditState> edit;
    ToolContext ctx;
};

} // namespace cv::mcp::test
