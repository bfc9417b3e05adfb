#pragma once
// Parsing JSON text into the document tree.
//
// Only space, tab, line feed and carriage return are white space; at most 127
// arrays and objects may be open at once; nothing but white space may follow
// the value. Errors carry their place: "<message> at line <l> column <c>".

#include <cstdint>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"

namespace cv::json {

// Arrays and objects that may be open at once.
inline constexpr int kMaxDepth = 127;

struct ParseOptions {
    // Keep every object member in file order, repeated keys included (the
    // library files' text route, whose readers refuse a repeated field).
    // Otherwise objects hold one member per key in ascending key order.
    bool keep_duplicates = false;
};

[[nodiscard]] Result<Value> parse(std::string_view text, ParseOptions options = {});

// " at line <l> column <c>" for the byte at `offset` of `text` (lines and
// columns from 1). An offset at or past the end names the end of the text.
std::string position_suffix(std::string_view text, std::uint32_t offset);

} // namespace cv::json
