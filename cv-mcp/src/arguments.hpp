#pragma once
// A tool's arguments read by its input schema, once for every tool: an
// argument the tool does not take, or one of another JSON type than its
// schema names, is set aside, so the tool sees it as not given (its default
// applies), and the answer names each one and why; a number beyond the
// schema's `minimum` or `maximum` is taken at the bound and named. A
// required argument left out or of another type, and a string outside the
// schema's `enum`, are refused with the argument and what it takes.
// Inside an object or a list whose schema names its members or elements,
// the same at every level by their paths ("points[0].z"), except that a
// member of another type refuses the call and one the schema does not
// name is passed on (for the command's reader to leave) and named.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::mcp {

struct NotRead {
    std::string key; // the argument, or the path of a member inside one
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
