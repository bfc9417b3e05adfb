#include "cv/base/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesOnlyWellFormedSequences) {
    struct Case {
        const char *bytes;
        char32_t code_point;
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
    EXPECT_FALSE(cv::utf8::valid("twelve bytes\xC0\x80"));
    std::string out;
    for (char32_t cp : {U'a', U'ß', U'€', U'\U0001F682'})
        cv::utf8::append(out, cp);
    EXPECT_EQ(out, "aß€\U0001F682");
    EXPECT_EQ(cv::utf8::replace_invalid("a\xC0\x80z"), "a\uFFFD\uFFFDz");
    EXPECT_EQ(cv::utf8::replace_invalid("\xE2\x82"), "\uFFFD\uFFFD");
    EXPECT_EQ(cv::utf8::replace_invalid("Süd"), "Süd");
}

} // namespace
