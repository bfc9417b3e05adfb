#pragma once
// Parsing JSON text into the document tree.
//
// Only space, tab, line feed and carriage return are white space; at most 127
// arrays and objects may be open at once; nothing but white space may follow
// the value. Errors carry their place: "<message> at line <l> column <c>".

#include <cstddef>
#include <cstdint>
#include <span>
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

// The tree of `text` up to its first syntax fault, as `parse` with repeated
// keys kept would give it: at the fault, the arrays and objects still open
// are closed with the items read so far, and a member whose value the fault
// cut off keeps its key, with the part of a container read or else null.
// The whole tree when the text parses. It tells what a reader going
// through the text meets before the fault.
[[nodiscard]] Value parse_head(std::string_view text);

// Where the parse stands in a streamed list when an element is handed
// over: `count` elements so far, this one included, held in `list_bytes` of
// text, with `bytes_left` of text after it.
struct ListProgress {
    std::size_t count = 0;
    std::size_t list_bytes = 0;
    std::size_t bytes_left = 0;

    // How many more elements the rest of the text would hold at the list's
    // average element size so far: more than follow where anything else
    // follows the list, for storage sized ahead.
    std::size_t room() const {
        if (list_bytes == 0)
            return 0;
        return static_cast<std::size_t>(static_cast<double>(bytes_left) *
                                        static_cast<double>(count) /
                                        static_cast<double>(list_bytes));
    }
};

// The long lists of a large document, read an element at a time.
struct StreamedLists {
    // Members of the root object whose array values are streamed (at most 64).
    std::span<const std::string_view> keys;
    // Takes one element of the list under keys[which]: a tree that lives
    // until the elements parsed with it (a few at a time) are all taken.
    // False stops the parse.
    bool (*element)(void *self, std::size_t which, const Value &element, const ListProgress &at);
    void *self;
};

// Parses `text` as `parse` does, except that each member of the root object
// under one of `lists.keys` whose value is an array keeps an empty array:
// its elements go to `lists.element` one by one, a few at a time as they
// are parsed, into the same small scratch memory, so that reading them
// finds them in the cache. Bit i of `streamed` tells that keys[i] was such a member.
// Fails where `parse` fails (with its message), and also where the root is
// not an object, where one of the keys appears twice, or where `element`
// stops the parse; a caller that needs the error of such a text reads it
// with `parse`.
[[nodiscard]] Result<Value> parse_streamed(std::string_view text, const StreamedLists &lists,
                                           std::uint64_t &streamed);

// " at line <l> column <c>" for the byte at `offset` of `text` (lines and
// columns from 1). An offset at or past the end names the end of the text.
std::string position_suffix(std::string_view text, std::uint32_t offset);

} // namespace cv::json
