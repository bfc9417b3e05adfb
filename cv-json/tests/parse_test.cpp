/*
 * Runs short texts through the reader and compares kinds, trees and exact error messages with
 * expected ones. Plain parse is the yardstick for its two relatives: parse_head must agree with it
 * on a whole text when duplicates are kept, and parse_streamed must leave the same tree with the
 * streamed lists emptied. Errors are compared as full strings, so a change in wording or in how
 * columns are counted fails here. The last test sends a tree through the writer and back.
 */
#include "cv/json/parse.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/json/write.hpp"

namespace {

using cv::json::Kind;
using cv::json::parse;

// A whole number without a minus sign is UInt up to 2^64 - 1, and a negative one is NegInt down to
// -2^63. One step past either bound gives Double. "-0" is Double as well, since an integer zero
// could not hold the sign.
TEST(Parse, NumberKinds) {
    struct Case {
        const char *text;
        Kind kind;
    } cases[] = {
        {"0", Kind::UInt},          {"18446744073709551615", Kind::UInt},
        {"-1", Kind::NegInt},       {"-9223372036854775808", Kind::NegInt},
        {"-0", Kind::Double},       {"1.0", Kind::Double},
        {"1e3", Kind::Double},      {"18446744073709551616", Kind::Double},
        {"-9223372036854775809", Kind::Double},
    };
    for (auto &c : cases) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.ok()) << c.text;
        EXPECT_EQ(v->kind(), c.kind) << c.text;
    }
    EXPECT_EQ(parse("-9223372036854775808")->as_negint(), INT64_MIN);
    EXPECT_TRUE(std::signbit(parse("-0")->as_double()));
    // A number too small for a double becomes zero without an error, while one too large, such as
    // 1e999 in the error table, is refused.
    EXPECT_EQ(parse("1e-400")->as_double(), 0.0);
    EXPECT_EQ(parse("0.1")->as_double(), 0.1);
}

TEST(Parse, ObjectsAreKeyOrderedAndLaterKeyWins) {
    auto v = parse(R"({"b": 1, "a": 2, "b": 3})");
    ASSERT_TRUE(v.ok());
    auto &o = v->as_object();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].key, "a");
    EXPECT_EQ(o[1].key, "b");
    EXPECT_EQ(o[1].value.as_uint(), 3u);

    // Keeping duplicates also leaves the members unsorted: b stays first, as in the text.
    auto kept = parse(R"({"b": 1, "a": 2, "b": 3})", {.keep_duplicates = true});
    ASSERT_EQ(kept->as_object().size(), 3u);
    EXPECT_EQ(kept->as_object()[0].key, "b");
}

// What a text holds before its first fault, for readers that go through it.
TEST(Parse, HeadOfACutText) {
    // A member whose key was read in full stays, with null if its value was cut or faulty. A key
    // that was itself cut is dropped, and so is a faulty array element. So {"b": tru leaves b as
    // null, while [1, 2. leaves only the 1.
    struct Case {
        std::string text;
        std::string head;
    } cases[] = {
        {R"({"a": [1, {"b": tru)", R"({"a":[1,{"b":null}]})"},
        {R"([1, 2, {"c": 3, "c")", R"([1,2,{"c":3,"c":null}])"},
        {R"({"a": 1, "b)", R"({"a":1})"},
        {R"([1, 2.)", "[1]"},
        {R"({"a": 1, "a": 2} x)", R"({"a":1,"a":2})"},
        {"\"abc", "null"},
        {R"({"a": [)", R"({"a":[]})"},
        {R"([{"a)", "[{}]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cv::json::to_string(cv::json::parse_head(c.text), false), c.head) << c.text;
    const std::string whole = R"({"b": 1, "b": [2]})";
    EXPECT_EQ(cv::json::parse_head(whole), *parse(whole, {.keep_duplicates = true}));
}

TEST(Parse, MembersKnowWhereTheirKeyEnds) {
    // Offsets count bytes from 0 and point at the key's closing quote. In {"ab" the brace is byte
    // 0 and the quotes are bytes 1 and 4, hence the 4 in the list below.
    auto v = parse(R"({"ab": 1, "c": [2], "d": {}})");
    ASSERT_TRUE(v.ok());
    std::vector<std::uint32_t> ends;
    for (const auto &m : v->as_object())
        ends.push_back(m.value.key_offset());
    EXPECT_EQ(ends, (std::vector<std::uint32_t>{4, 12, 22}));
    // The root has no key and reports 0.
    EXPECT_EQ(v->key_offset(), 0u);
}

TEST(Parse, Strings) {
    EXPECT_EQ(parse(R"("a\"\\\/\b\f\n\r\tz")")->as_string(), "a\"\\/\b\f\n\r\tz");
    // The two escapes form one surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which
    // takes four bytes in UTF-8. Converting each half by itself would give invalid text.
    EXPECT_EQ(parse(R"("\u00e9\ud83d\ude00")")->as_string(), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(parse("\"\xc3\xa9\"")->as_string(), "\xc3\xa9");
}

TEST(Parse, Errors) {
    // Columns start at 1 and mostly name the byte that broke the rule. At the end of input they
    // give the number of bytes read, so the empty text reports 0. A number out of range is
    // reported at its start, and a lone trailing surrogate at its last hex digit.
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"1 x", "trailing characters at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"x", "expected value at line 1 column 1"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"1e999", "number out of range at line 1 column 1"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
    };
    for (auto &c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v.ok()) << c.text;
        EXPECT_EQ(v.error(), c.error) << c.text;
    }
}

TEST(Parse, DepthLimit) {
    auto nested = [](int n, char open, char close) {
        return std::string(static_cast<size_t>(n), open) + std::string(static_cast<size_t>(n), close);
    };
    EXPECT_TRUE(parse(nested(127, '[', ']')).ok());
    // The limit counts open containers: 127 pass, and the 128th bracket is refused where it
    // stands.
    auto deep = parse(nested(128, '[', ']'));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
    // Objects count towards the same limit. These are never closed, so the message also shows that
    // the depth is checked before the end of the text is reached.
    std::string objects;
    for (int i = 0; i < 200; ++i)
        objects += "{\"a\":";
    EXPECT_NE(parse(objects).error().find("recursion limit exceeded"), std::string::npos);
    // Far deeper input never reaches the stack's end.
    EXPECT_FALSE(parse(std::string(1000000, '[')).ok());
}

// The root's lists handed over an element at a time: what stays is the tree
// `parse` gives with those lists empty, and what `parse` refuses is refused
// with its message.
TEST(Parse, StreamedLists) {
    // The callback's which is an index into this array, and the same index is the bit set in
    // streamed. An element of "d" therefore arrives with 1.
    const std::string_view keys[] = {"b", "d"};
    // State that the callback reaches through its void pointer. A stop_after of 0 means no stop;
    // otherwise the callback returns false once that many elements have arrived.
    struct Seen {
        std::vector<std::string> got;
        std::vector<cv::json::ListProgress> at;
        std::size_t stop_after = 0;
    };
    auto run = [&](std::string_view text, Seen &seen, std::uint64_t &streamed) {
        cv::json::StreamedLists lists{
            keys,
            +[](void *self, std::size_t which, const cv::json::Value &e,
                const cv::json::ListProgress &at) {
                auto *s = static_cast<Seen *>(self);
                s->got.push_back(std::to_string(which) + ":" + cv::json::to_string(e, false));
                s->at.push_back(at);
                return s->stop_after == 0 || s->got.size() < s->stop_after;
            },
            &seen};
        return cv::json::parse_streamed(text, lists, streamed);
    };
    Seen seen;
    std::uint64_t streamed = 0;
    const std::string_view text =
        R"({"d": [{"k": "v", "a": [1]}, "s\u00e9"], "a": [1], "b": [], "c": {"b": [2]}})";
    auto root = run(text, seen, streamed);
    ASSERT_TRUE(root.ok()) << root.error();
    // Lists under the chosen keys stay in the root as empty arrays. The "b" inside "c" keeps its
    // element, because the keys apply to the root's own members.
    EXPECT_EQ(cv::json::to_string(*root, false), R"({"a":[1],"b":[],"c":{"b":[2]},"d":[]})");
    EXPECT_EQ(seen.got, (std::vector<std::string>{R"(1:{"a":[1],"k":"v"})", "1:\"s\u00e9\""}));
    // Bit 0 is set although "b" had no elements: a list counts as streamed even if the callback
    // never ran for it.
    EXPECT_EQ(streamed, 0b11u);
    // Each element's place in the list and the text, for storage sized ahead.
    const std::size_t start = text.find('[') + 1, ends[] = {text.find(']') + 2, text.find(']') + 13};
    ASSERT_EQ(seen.at.size(), 2u);
    // The list's content starts at byte 7 and its elements end at bytes 27 and 38, so list_bytes
    // is 20 and then 31. The escape in the second element counts as its six bytes of text.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen.at[i].count, i + 1);
        EXPECT_EQ(seen.at[i].list_bytes, ends[i] - start);
        EXPECT_EQ(seen.at[i].bytes_left, text.size() - ends[i]);
    }
    // Two elements took 30 bytes, or 15 each, so 61 remaining bytes have room for 4. With nothing
    // counted yet the answer is 0, not a division by zero.
    EXPECT_EQ((cv::json::ListProgress{2, 30, 61}.room()), 4u);
    EXPECT_EQ((cv::json::ListProgress{}.room()), 0u);

    // A value that is no list stays in the tree under its key and sets no bit.
    seen = {};
    root = run(R"({"b": 5})", seen, streamed);
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(cv::json::to_string(*root, false), R"({"b":5})");
    EXPECT_EQ(streamed, 0u);

    for (std::string_view text : {R"({"d": [1, 2,]})", R"({"d": [1 2]})", R"({"d": [1], "x": })",
                                  R"({"d": [1]} x)", R"({"d": [[[)"}) {
        seen = {};
        auto r = run(text, seen, streamed);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error(), parse(text).error()) << text;
    }
    // Refused although `parse` reads them.
    for (std::string_view text : {R"({"d": [1], "d": [2]})", R"({"d": 1, "d": [2]})", "[1]", "7"}) {
        // A streamed key may not come twice, since elements already handed over cannot be taken
        // back, and the root has to be an object.
        seen = {};
        EXPECT_TRUE(parse(text).ok()) << text;
        EXPECT_FALSE(run(text, seen, streamed).ok()) << text;
    }
    seen = {};
    // A callback that returns false makes the whole read fail, and the second element is not
    // delivered.
    seen.stop_after = 1;
    EXPECT_FALSE(run(R"({"d": [1, 2]})", seen, streamed).ok());
    EXPECT_EQ(seen.got.size(), 1u);
}

TEST(Parse, RoundTripThroughWriter) {
    const char *text = R"({"z": [1, -2, 3.25, true, false, null, "s"], "a": {"k": {}}, "e": []})";
    auto v = parse(text);
    ASSERT_TRUE(v.ok());
    for (bool pretty : {true, false}) {
        auto again = parse(cv::json::to_string(*v, pretty));
        ASSERT_TRUE(again.ok());
        // Equality includes the number kinds, so a 3.25 or -2 that came back as another kind would
        // fail even where the values match.
        EXPECT_EQ(*again, *v);
    }
    EXPECT_EQ(cv::json::to_string(*v, false),
              R"({"a":{"k":{}},"e":[],"z":[1,-2,3.25,true,false,null,"s"]})");
}

} // namespace
