#pragma once
// Small helpers for the free-form JSON values that every MCP answer, tool
// table and tool result is built from. Objects are held in key order, so
// every text written from them has its keys sorted at every depth.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::mcp {

// An object from members in any order (of repeated keys the later one).
json::Value obj(std::vector<json::Member> members);
// Parses a JSON text written in the program; a broken text is a broken
// invariant.
json::Value lit(std::string_view text);

// Argument readers: a missing key, a value of another JSON type, and
// arguments that are not an object all count as not given.
const json::Value *arg(const json::Value &args, std::string_view key);
std::optional<std::string> arg_string(const json::Value &args, std::string_view key);
std::optional<double> arg_number(const json::Value &args, std::string_view key);
// A JSON integer of zero or more.
std::optional<std::uint64_t> arg_uint(const json::Value &args, std::string_view key);
std::optional<bool> arg_bool(const json::Value &args, std::string_view key);
// The value, or null when not given.
json::Value arg_copy(const json::Value &args, std::string_view key);
// The string elements of an array argument, in order; others skipped.
std::vector<std::string> arg_strings(const json::Value &args, std::string_view key);

// `key` of an object value, copied; null when missing or not an object.
json::Value member_or_null(const json::Value &v, std::string_view key);

// Compact text with sorted keys (answer lines), and the indented text of a
// tool result (two blanks per level).
std::string compact(const json::Value &v);
std::string pretty(const json::Value &v);

} // namespace cv::mcp
