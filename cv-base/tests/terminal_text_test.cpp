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
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminal_text(c.in), c.out) << c.in;
}

} // namespace
} // namespace cv
