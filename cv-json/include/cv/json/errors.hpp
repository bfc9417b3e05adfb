#pragma once
// The texts of read errors, shared by every record reader of files and
// messages: "missing field `k`", "invalid type: integer `5`, expected a
// string", "unknown variant `x`, expected `a` or `b`" and the others.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cv/json/value.hpp"

namespace cv::json {

// How a found value is named: "null", "boolean `true`", "integer `-3`",
// "floating point `3.0`", "string \"x\"", "sequence", "map".
std::string describe(const Value &v);
std::string describe_float(double d);
std::string describe_string(std::string_view s);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string variant_list(std::span<const std::string_view> names);
// "struct <Name> with <n> elements" ("1 element" in the singular).
std::string struct_with(std::string_view name, std::size_t n);

// The words for clients' messages, beside the texts above that the
// formats fix: a value as found, "a string", "null", "true", "a list";
// a number is "a number", or itself ("-5", "2.5") where `show_number`.
std::string found_words(const Value &v, bool show_number);
// Names as a value must be one of them: "\"A\"", "one of \"A\", \"B\"".
std::string names_words(std::span<const std::string_view> names);

} // namespace cv::json
