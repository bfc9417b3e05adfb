/*
 * Runs the UTF-8 helpers over well-formed and malformed byte strings, decoding forward and
 * backward, validating, appending, repairing and finding character starts. Malformed input shows
 * in the returned values: the decoders give length 0 with code point 0, and the search gives the
 * offset of the first bad byte.
 */
#include "cv/base/utf8.hpp"

#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesOnlyWellFormedSequences) {
    struct Case {
        const char *bytes;
        char32_t code_point;
        // Bytes used by the character; 0 means the sequence was refused.
        std::size_t length;
    } cases[] = {
        {"a", U'a', 1},
        {"\xC3\xA4", U'ä', 2},
        {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x9F\x9A\x82", U'\U0001F682', 4},
        {"\xC0\x80", 0, 0},         // overlong NUL
        {"\xC1\xBF", 0, 0},         // overlong
        {"\xE0\x80\xAF", 0, 0},     // overlong "/"
        {"\xF0\x8F\xBF\xBF", 0, 0}, // overlong
        {"\xED\xA0\x80", 0, 0},     // surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // past U+10FFFF
        {"\xE2\x82", 0, 0},         // cut short
        {"\xC3\x28", 0, 0},         // no continuation
        {"\x80", 0, 0},             // a lone continuation
    };
    for (const Case &c : cases) {
        auto d = cv::utf8::decode(c.bytes, 0);
        EXPECT_EQ(d.length, c.length) << c.bytes;
        EXPECT_EQ(d.code_point, c.code_point) << c.bytes;
    }
}

TEST(Utf8, ValidAppendAndReplace) {
    EXPECT_TRUE(cv::utf8::valid("plain ascii text, longer than eight"));
    EXPECT_TRUE(cv::utf8::valid("Bahnhof Süd"));
    // The bad pair follows twelve good bytes, so a check that stops after the first eight would
    // miss it.
    EXPECT_FALSE(cv::utf8::valid("twelve bytes\xC0\x80"));
    std::string out;
    for (char32_t cp : {U'a', U'ß', U'€', U'\U0001F682'})
        cv::utf8::append(out, cp);
    EXPECT_EQ(out, "aß€\U0001F682");
    // Each bad byte gets its own U+FFFD, so the pair C0 80 becomes two.
    EXPECT_EQ(cv::utf8::replace_invalid("a\xC0\x80z"), "a\uFFFD\uFFFDz");
    EXPECT_EQ(cv::utf8::replace_invalid("\xE2\x82"), "\uFFFD\uFFFD");
    EXPECT_EQ(cv::utf8::replace_invalid("Süd"), "Süd");
}

TEST(Utf8, FirstInvalidByte) {
    struct Case {
        std::string_view text;
        std::size_t at;
    } cases[] = {
        {"", std::string_view::npos},
        {"Bahnhof S\xC3\xBC" "d, Gleis 3", std::string_view::npos},
        {"ascii ascii ascii\xC0\x80", 17}, // past the eight-byte steps
        {"\xC3\xBC\xED\xA0\x80", 2},    // a surrogate after a good character
        {"ab\xF4\x90\x80\x80", 2},
        {"\x80", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cv::utf8::first_invalid(c.text), c.at) << c.text;
        // Both functions must agree: a text is valid exactly when no bad byte is found.
        EXPECT_EQ(cv::utf8::valid(c.text), c.at == std::string_view::npos) << c.text;
    }
}

TEST(Utf8, BacksUpToACharacterStart) {
    const std::string_view s = "a\xC3\xBC\xE2\x82\xAC"; // "aü€": starts at 0, 1, 3
    // Indexed by byte offset: 3, 4 and 5 lie in the euro sign and give 3; 6 is the text's size,
    // and 7, past the end, is brought back to 6.
    const std::size_t starts[] = {0, 1, 1, 3, 3, 3, 6, 6};
    for (std::size_t i = 0; i < std::size(starts); ++i)
        EXPECT_EQ(cv::utf8::char_start(s, i), starts[i]) << i;
    // With no lead byte to stop at, the search ends at offset 0.
    EXPECT_EQ(cv::utf8::char_start("\x80\x80", 1), 0u); // stray continuation bytes

    struct Case {
        std::string_view text;
        char32_t code_point;
        std::size_t length;
    } before_end[] = {
        {"a\xE2\x82\xAC", U'\u20AC', 3},
        {"\xC3\xBC", U'\u00FC', 2},
        {"x", U'x', 1},
        {"\xE2\x82", 0, 0},         // cut short
        {"\xC3\xBC\xBC", 0, 0},     // one continuation byte too many
        {"\xE0\x80\xA0", 0, 0},     // overlong space
        {"\xED\xB0\x80", 0, 0},     // surrogate
    };
    for (const Case &c : before_end) {
        // The character must end exactly at the given offset: C3 BC BC is refused although C3 BC
        // alone is whole.
        auto d = cv::utf8::decode_before(c.text, c.text.size());
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.code_point, c.code_point) << c.text;
    }
}

} // namespace
