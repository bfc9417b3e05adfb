#pragma once
// tools/call lines and their answers, for the tests that drive cv-mcp.

#include <string>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "json_util.hpp"
#include "cv/testing/mcp_process.hpp"

namespace cv::mcp::test {

inline std::string call_line(int id, const std::string &tool, const std::string &args = "{}") {
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
                       id, tool, args);
}

// A tool's answer: its text (the result as indented JSON, or the error
// message) and whether it is an error.
struct ToolAnswer {
    bool is_error = false;
    std::string text;
    json::Value value; // the text read back as JSON, when it is one
};

inline ToolAnswer tool_answer(const std::string &line) {
    ToolAnswer a;
    auto v = json::parse(line);
    if (!v.ok() || !v->find("result"))
        return {true, "no tool answer: " + line, {}};
    const json::Value &r = *v->find("result");
    const json::Value *err = r.find("isError");
    a.is_error = err && err->as_bool();
    const json::Value &item = r.find("content")->as_array().at(0);
    if (const json::Value *t = item.find("text"))
        a.text = t->as_string();
    if (!a.is_error)
        if (auto body = json::parse(a.text); body.ok())
            a.value = std::move(*body);
    return a;
}

inline ToolAnswer call(McpProcess &p, int id, const std::string &tool, const std::string &args = "{}") {
    p.send(call_line(id, tool, args));
    auto l = p.line();
    if (!l)
        return {true, "no answer to " + tool, {}};
    return tool_answer(*l);
}

} // namespace cv::mcp::test
