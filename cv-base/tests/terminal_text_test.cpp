#include "cv/base/terminal_text.hpp"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(TerminalText, ControlCharactersBecomeEscapes) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"S1", "S1"},
        {"Gleis 1 \xC3\xBC", "Gleis 1 \xC3\xBC"},
        {"\x1b[2J\x1b]0;owned\x07", "\\u001b[2J\\u001b]0;owned\\u0007"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string_view("nul\0", 4), "nul\\u0000"},
        {"\x7f\xC2\x9B", "\\u007f\\u009b"}, // DEL and the C1 control sequence introducer
        {"\xff\xfe", "\xff\xfe"},           // not UTF-8: left as it is
        // A name that shows its end reversed, isolates, separators and
        // the invisible ones; the neighbours of each range pass.
        {"S\u202eexe.txt", "S\\u202eexe.txt"},
        {"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
        {"\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"},
        {"a\u2028b\u2029c\u200bd\ufeffe", "a\\u2028b\\u2029c\\u200bd\\ufeffe"},
        {"\u2029\u202f\u2065\u206a\u200c", "\\u2029\u202f\u2065\u206a\u200c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminal_text(c.in), c.out) << c.in;
}

} // namespace
} // namespace cv
