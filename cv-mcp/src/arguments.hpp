#pragma once
// A tool's arguments read by its input schema, once for every tool: an
// argument the tool does not take, or one of another JSON type than its
// schema names, is set aside, so the tool sees it as not given (its default
// applies), and the answer names each one and why. A required argument of
// another type, and a string outside the schema's `enum`, are refused with
// the argument, the value's type and what it takes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::mcp {

struct NotRead {
    std::string key;
    // "count was a string, not a whole number"; "deg is not an argument of move"
    std::string reason;
    // "the default 1 was used"; "ignored"
    std::string consequence;
};

struct ReadArguments {
    json::Value args; // an object: what the tool reads
    std::vector<NotRead> not_read;
    std::optional<std::string> refusal;
};

// `schema` is the tool's inputSchema; arguments that are not an object
// count as none given.
ReadArguments read_arguments(std::string_view tool, const json::Value &schema, const json::Value &args);

// "count was a string, not a whole number: the default 1 was used", one per
// argument not read.
std::vector<std::string> not_read_texts(const std::vector<NotRead> &not_read);
// A refusal with the reasons of the arguments not read after it, in
// parentheses: "give at = {edge, end} or x, y (x was a string, not a number)".
std::string with_reasons(std::string message, const std::vector<NotRead> &not_read);

} // namespace cv::mcp
