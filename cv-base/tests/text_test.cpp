#include "cv/base/text.hpp"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(Text, TrimsUnicodeWhiteSpace) {
    struct Case {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"\u00A0 \t{}\r\n\u2028", "{}"},
        {"\u3000Bahnhof S\u00FCd\u2003\u0085", "Bahnhof S\u00FCd"},
        {"x \u202F y", "x \u202F y"}, // inside stays
        {" \r ", ""},
        {"", ""},
        {"\u20AC", "\u20AC"},                   // the euro sign is no space
        {"\u200B x \u180E", "\u200B x \u180E"}, // zero width and Mongolian vowel separator neither
        // Overlong forms of white space are not UTF-8, so not white space.
        {"\xC0\xA0{}", "\xC0\xA0{}"},
        {"{}\xE0\x80\xA0", "{}\xE0\x80\xA0"},
        {"\xF0\x80\x80\xA0 x", "\xF0\x80\x80\xA0 x"},
        {" \xFF a\xC2", "\xFF a\xC2"}, // a broken byte stops the trim
    };
    for (const Case &c : cases)
        EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(Text, ShownTextIsCutWholeCharactersAndMadeText) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"Bahnhof", 7, "Bahnhof"},
        {"Bahnhof", 3, "Bah\u2026"},
        {"S\u00FCd\u00FCd", 2, "S\u00FC\u2026"}, // a character is not cut in two
        {"a\xFF\xFEz", 3, "a\uFFFD\uFFFD\u2026"},
        {"\xC3", 5, "\uFFFD"}, // a character cut short by the end
        {"", 0, ""},
        {"x", 0, "\u2026"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown_text(c.in, c.max), c.out) << c.in;
    const std::string huge(8 << 20, 'n');
    EXPECT_EQ(shown_text(huge), std::string(kShownChars, 'n') + "\u2026");
}

TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
    const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                               0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                               0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : spaces)
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    const char32_t others[] = {0x00, 0x08,   0x0E,   0x1F,   'a',    0x7F,
                               0x84, 0x200B, 0x2060, 0xFEFF, 0x180E, 0x10FFFF};
    for (char32_t c : others)
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(Text, TrimsAsciiWhiteSpace) {
    EXPECT_EQ(trim_ascii(" \t\n\r\f\vG 12\v "), "G 12");
    EXPECT_EQ(trim_ascii("\u00A0x"), "\u00A0x");
}

} // namespace
} // namespace cv
