// The parser's and writer's shortcuts (number digits read in one pass,
// strings scanned sixteen bytes at a time, the one-pass tree writer) against
// the slow routes they stand in for, and the tree value's own copies and
// moves.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace {

using cv::json::Array;
using cv::json::parse;
using cv::json::Value;

// strtod is the reference, so the list holds texts and no expected numbers. A case such as
// 9007199254740993.0 is 2^53 + 1, which lies halfway between two doubles; the tie goes to the even
// one, 9007199254740992, and a reader that rounds twice or cuts digits off would show here.
TEST(FastPaths, DecimalsReadAsTheNearestDouble) {
    // Around the bounds of the exact shortcut: 19 digits, 2^53, 10^±22.
    const char *texts[] = {
        "0.1",
        "-0.0",
        "0.0",
        "1.5",
        "-188.3",
        "12.5e3",
        "1E+2",
        "1e22",
        "1e23",
        "1e-22",
        "1.5e-22",
        "4.35e-21",
        "9007199254740992.0",
        "9007199254740993.0",
        "9007199254740995.0",
        "0.1234567890123456789",
        "123456789012345678.9",
        "1234567890123456789e-3",
        "0.30000000000000004",
        "2.2250738585072014e-308",
        "4.9e-324",
        "1.7976931348623157e308",
        "0.000000000000000000000000000001",
        "100000000000000000000000.0",
        "1e-400",
        // Digit runs read eight at a time, at and across the block borders.
        "12345678.87654321",
        "1234567.12345678",
        "123456789.123456789",
        "0.12345678",
        "98765432.1e-8",
        "3.1415926535897932384626",
    };
    for (const char *t : texts) {
        auto v = parse(t);
        ASSERT_TRUE(v.ok()) << t;
        ASSERT_EQ(v->kind(), cv::json::Kind::Double) << t;
        double want = std::strtod(t, nullptr);
        EXPECT_EQ(v->as_double(), want) << t;
        // -0.0 == 0.0 holds for doubles, so the comparison above would pass a reader that drops
        // the sign of "-0.0". The sign bit is compared on its own for that reason.
        EXPECT_EQ(std::signbit(v->as_double()), std::signbit(want)) << t;
    }
}

// UInt reaches past the signed range: 9999999999999999999 has 19 digits and exceeds 2^63, yet fits
// in 64 unsigned bits. The same digits with a minus sign fit neither integer kind and fall back to
// Double.
TEST(FastPaths, IntegersAtTheEdgesOfTheirKinds) {
    struct Case {
        const char *text;
        cv::json::Kind kind;
        double value;
    } cases[] = {
        {"9999999999999999999", cv::json::Kind::UInt, 9999999999999999999.0},
        {"10000000000000000000", cv::json::Kind::UInt, 1e19},
        {"-9223372036854775807", cv::json::Kind::NegInt, -9223372036854775807.0},
        {"-9999999999999999999", cv::json::Kind::Double, -9999999999999999999.0},
        {"123456789012345678901234", cv::json::Kind::Double, 123456789012345678901234.0},
    };
    for (auto &c : cases) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.ok()) << c.text;
        EXPECT_EQ(v->kind(), c.kind) << c.text;
        // to_double works for the three kinds in the table, so one column of doubles serves them
        // all. It is a coarse check, since -9223372036854775807 rounds to -2^63 on both sides; the
        // exact integers are compared separately below.
        EXPECT_EQ(v->to_double(), c.value) << c.text;
    }
    EXPECT_EQ(parse("9999999999999999999")->as_uint(), 9999999999999999999u);
    // Eight-digit blocks stop at the bytes beside the digits ('/' and ':'
    // share the digits' high nibble or lie next to them).
    auto list = parse("[12345678,87654321 ,1234567890123456,\"12345678:\",90817263]");
    // The elements cover a block ended by a comma, one ended by a space, two blocks in a row (16
    // digits), and eight digits inside a string, where the colon after them is plain text.
    ASSERT_TRUE(list.ok());
    const Value &l = *list;
    EXPECT_EQ(l.as_array()[0].as_uint(), 12345678u);
    EXPECT_EQ(l.as_array()[1].as_uint(), 87654321u);
    EXPECT_EQ(l.as_array()[2].as_uint(), 1234567890123456u);
    EXPECT_EQ(l.as_array()[3].as_string(), "12345678:");
    EXPECT_EQ(l.as_array()[4].as_uint(), 90817263u);
    EXPECT_FALSE(parse("12345678/").ok());
    // Here the colon is the eighth byte, so it falls inside the first block. Its code is one above
    // '9'; taken for a digit worth 10 it would give 1234567 * 10 + 10 = 12345680 in place of an
    // error.
    EXPECT_FALSE(parse("1234567:").ok());
    EXPECT_EQ(parse("-9223372036854775807")->as_negint(), -9223372036854775807);
}

// The expected texts are short forms that still read back as the same number at the width of the
// argument. Whole values keep ".0", without which they would read back as integers. Small numbers
// change form between 1.25e-5, written as 0.0000125, and 9.5e-6, written with an exponent.
TEST(FastPaths, NumberFormsOfBothWidths) {
    struct Case {
        double value;
        const char *text;
    } doubles[] = {
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9007199254740994.0"},
        {123.456, "123.456"},
        {-1e-5, "-0.00001"},
        {1.25e-5, "0.0000125"},
        {9.5e-6, "9.5e-6"},
        {999999999999999.9, "999999999999999.9"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1e100, "1e+100"},
    };
    for (auto &c : doubles) {
        // append_number adds to the end of the string, so each case starts with an empty one.
        std::string s;
        cv::json::append_number(s, c.value);
        EXPECT_EQ(s, c.text) << c.text;
    }
    // The field has to be a float, because its type picks the float form of append_number. Widened
    // to double, 0.3f would need the digits 0.30000001192092896 instead of 0.3.
    struct FloatCase {
        float value;
        const char *text;
    } floats[] = {
        {16777216.0f, "16777216.0"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"},
        {-2.5f, "-2.5"},
        {0.3f, "0.3"},
        {1.17549435e-38f, "1.1754944e-38"},
    };
    for (auto &c : floats) {
        std::string s;
        cv::json::append_number(s, c.value);
        EXPECT_EQ(s, c.text) << c.text;
    }
}

// Strings long enough for the wide scan, with the byte that ends the plain
// run at every place within and across the sixteen-byte blocks.
TEST(FastPaths, StringScanStopsAtEveryPlace) {
    // Counted from the byte after the opening quote, 40 positions cover two blocks of sixteen and
    // half of a third. The tail of 20 bytes is longer than a block, so the scan also has to pick
    // up again after the stop.
    for (std::size_t at = 0; at < 40; ++at) {
        const std::string plain(at, 'a');
        const std::string tail(20, 'z');
        // A case with an empty error must parse to value; one with an error must fail with that
        // text, and its value is not looked at. In the error cases the quote is column 1 and the
        // plain run fills columns 2 to at + 1, so the bad byte stands at at + 2, for example
        // column 18 when at is 16.
        struct Case {
            std::string inner;
            std::string value; // empty: an error is expected
            std::string error;
        } cases[] = {
            {plain + "\\n" + tail, plain + "\n" + tail, ""},
            {plain + "\xc3\xa9" + tail, plain + "\xc3\xa9" + tail, ""},
            {plain + "\\u00e9" + tail, plain + "\xc3\xa9" + tail, ""},
            {plain + "\x01" + tail, "",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                 std::to_string(at + 2)},
            {plain + "\xff" + tail, "",
             "invalid unicode code point at line 1 column " + std::to_string(at + 2)},
        };
        for (auto &c : cases) {
            auto v = parse("\"" + c.inner + "\"");
            if (c.error.empty()) {
                ASSERT_TRUE(v.ok()) << at << ": " << v.error();
                EXPECT_EQ(v->as_string(), c.value) << at;
            } else {
                ASSERT_FALSE(v.ok()) << at;
                EXPECT_EQ(v.error(), c.error) << at;
            }
        }
        // With no closing quote the column is the number of bytes read: one quote, the plain run
        // and 20 tail bytes, which makes at + 21.
        auto unterminated = parse("\"" + plain + tail);
        ASSERT_FALSE(unterminated.ok());
        EXPECT_EQ(unterminated.error(),
                  "EOF while parsing a string at line 1 column " + std::to_string(at + 21));
    }
}

// Blanks skipped in blocks must still count towards the column. The run of 21 is one block of
// sixteen and five more, which puts the x at 1 + 21 + 1 = 23.
TEST(FastPaths, ErrorPlacesAfterRunsOfSpaces) {
    EXPECT_EQ(parse("[" + std::string(21, ' ') + "x]").error(),
              "expected value at line 1 column 23");
    // The newline starts the column count again. After 17 blanks the key begins at column 18, the
    // 1 stands at 23 and the x at 25.
    EXPECT_EQ(parse("{\n" + std::string(17, ' ') + "\"a\": 1 x}").error(),
              "expected `,` or `}` at line 2 column 25");
    EXPECT_EQ(parse(std::string(33, ' ')).error(), "EOF while parsing a value at line 1 column 33");
}

// The one-pass tree writer against the item-by-item writer calls.
TEST(FastPaths, TreeTextEqualsItemByItemText) {
    // parse turns the escapes into the bytes themselves, a tab and 0x01, and sorts members by key.
    // The item calls below must therefore name the keys in sorted order and pass the unescaped
    // bytes.
    auto tree = parse(R"({"a": [1, -2, 2.5, true, null, "x\ty", [], {}, [[{"k": "\u0001"}]]],
                          "b": {"c": {"d": [0.1]}}, "long": "a string with more than forty-two plain bytes, then \"."})");
    ASSERT_TRUE(tree.ok());
    for (bool pretty : {true, false}) {
        cv::json::Writer w(pretty);
        // The tree is written twice inside an array, with a number between. That tests it as the
        // first item and after another item, at a depth where the indentation does not start from
        // zero.
        w.begin_array();
        w.value(*tree);
        w.uint(3);
        w.value(*tree);
        w.end_array();

        cv::json::Writer items(pretty);
        items.begin_array();
        // The second pass begins with the number, which gives the same sequence of tree, 3, tree
        // as the calls on w.
        for (int twice = 0; twice < 2; ++twice) {
            if (twice)
                items.uint(3);
            items.begin_object();
            items.key("a");
            items.begin_array();
            items.uint(1);
            items.sint(-2);
            items.number(2.5);
            items.boolean(true);
            items.null();
            items.string("x\ty");
            items.begin_array();
            items.end_array();
            items.begin_object();
            items.end_object();
            items.begin_array();
            items.begin_array();
            items.begin_object();
            items.key("k");
            items.string("\x01");
            items.end_object();
            items.end_array();
            items.end_array();
            items.end_array();
            items.key("b");
            items.begin_object();
            items.key("c");
            items.begin_object();
            items.key("d");
            items.begin_array();
            items.number(0.1);
            items.end_array();
            items.end_object();
            items.end_object();
            items.key("long");
            // 52 plain bytes stand before the quote that needs escaping, so the fault of losing or
            // repeating a long run would show in the text around it.
            items.string("a string with more than forty-two plain bytes, then \".");
            items.end_object();
        }
        items.end_array();
        EXPECT_EQ(w.buffer(), items.buffer()) << pretty;
    }
}

TEST(FastPaths, TreeTextDeeperThanTheIndentRun) {
    Value v = Array{};
    // Wrapping the empty array 199 times gives 200 arrays. The tree is built in code because parse
    // refuses nesting this deep.
    for (int i = 0; i < 199; ++i)
        v = Array{std::move(v)};
    auto indent = [](int depth) {
        return "\n" + std::string(2 * static_cast<std::size_t>(depth), ' ');
    };
    // The outermost bracket has no line break before it. Brackets at depths 1 to 198 get a line
    // each, the innermost empty array stays on one line as [] with 398 spaces before it, and the
    // closing brackets run back from depth 198 to 0.
    std::string want = "[";
    for (int i = 1; i < 199; ++i)
        want += indent(i) + "[";
    want += indent(199) + "[]";
    for (int i = 198; i >= 0; --i)
        want += indent(i) + "]";
    EXPECT_EQ(cv::json::to_string(v), want);
}

TEST(FastPaths, TreeTextReportsWhatNoReaderTakesBack) {
    cv::json::Writer w;
    // Both settings record a fault without stopping the output: the buffer is complete, with null
    // for the infinity and the bad byte copied as it is. A caller has to ask non_finite_at and
    // invalid_text_at to learn of it.
    w.set_refuse_non_finite(true);
    w.set_check_text(true);
    w.begin_object();
    // The place that is reported comes from this context and not from the position inside the
    // array, so the two faulty elements yield the same text.
    w.set_context("Plan", "extra");
    w.key("extra");
    w.value(Array{Value(std::numeric_limits<double>::infinity()), Value(std::string("\xff"))});
    w.end_object();
    EXPECT_EQ(w.buffer(), "{\n  \"extra\": [\n    null,\n    \"\xff\"\n  ]\n}");
    EXPECT_EQ(w.non_finite_at(), "Plan key `extra`");
    EXPECT_EQ(w.invalid_text_at(), "Plan key `extra`");
}

TEST(FastPaths, ValueCopiesMovesAndAssignments) {
    Value tree =
        *parse(R"({"list": [1, "two", {"three": [3.0]}], "name": "a name longer than sixteen"})");
    Value copy = tree;
    EXPECT_EQ(copy, tree);
    Value moved = std::move(copy);
    EXPECT_EQ(moved, tree);

    // Assigning a value its own part: the part must outlive the old payload.
    Value a = tree;
    // The source is a reference into the tree that a itself owns. Releasing the old payload before
    // copying would leave the reference pointing at freed memory.
    a = a.find("list")->as_array()[2];
    EXPECT_EQ(cv::json::to_string(a, false), R"({"three":[3.0]})");
    Value b = tree;
    b = std::move(b.find("list")->as_array()[1]);
    EXPECT_EQ(b, Value("two"));
    Value &self = b;
    b = self;
    EXPECT_EQ(b, Value("two"));

    // Kinds and contents count, offsets do not; -0.0 equals 0.0 as numbers do.
    Value placed = 5;
    placed.set_offset(9);
    EXPECT_EQ(placed, Value(5));
    // Equality compares the kind before the number: 5 is an integer and 5.0 a Double, so they
    // differ although their numeric values agree.
    EXPECT_NE(Value(5), Value(5.0));
    EXPECT_NE(Value(-1), Value(1u));
    EXPECT_EQ(Value(-0.0), Value(0.0));
    EXPECT_NE(Value(Array{}), Value(cv::json::Object{}));
    EXPECT_NE(Value("x"), Value(nullptr));
}

} // namespace

namespace {

// Ordering while parsing against ordering the members afterwards, for short
// objects (sorted in place) and long ones, with keys repeated up to 3 times.
TEST(FastPaths, ParsedObjectsOrderAsBuiltOnes) {
    for (int n : {2, 5, 24, 25, 60}) {
        std::string text = "{";
        // For n = 5 the modulus is 5 - 1 = 4 and the keys come out as k0, k3, k2, k1, k0. The
        // values are the positions, so the comparison shows which of the repeats stayed: k0 must
        // hold 4, not 0.
        for (int i = 0; i < n; ++i) {
            int k = (i * 7919) % (n - n / 3); // a permutation with repeats
            text += (i ? ", \"k" : "\"k") + std::to_string(k) + "\": " + std::to_string(i);
        }
        text += "}";
        // With keep_duplicates the members keep the order and the repeats of the text, which is
        // the raw input that make_object needs to do the ordering itself.
        auto kept = parse(text, {.keep_duplicates = true});
        auto ordered = parse(text);
        ASSERT_TRUE(kept.ok() && ordered.ok()) << text;
        EXPECT_EQ(ordered->as_object(), cv::json::make_object(kept->as_object())) << text;
    }
}

// Members in order, out of order and repeated: one member per key in key
// order, a repeated key with the last value written, at the first's place.
TEST(FastPaths, BuiltObjectsKeepTheLastOfRepeatedKeys) {
    using cv::json::Member;
    struct Case {
        std::vector<Member> in;
        std::string want;
    };
    // In the longest case c, a, c, b, a carry 1 to 5. Sorting alone would leave five members;
    // keeping the last of each key leaves a = 5, b = 4 and c = 3.
    const Case cases[] = {
        {{}, "{}"},
        {{{"a", Value(1)}}, R"({"a":1})"},
        {{{"a", Value(1)}, {"b", Value(2)}, {"c", Value(3)}}, R"({"a":1,"b":2,"c":3})"},
        {{{"a", Value(1)}, {"a", Value(2)}, {"b", Value(3)}}, R"({"a":2,"b":3})"},
        {{{"c", Value(1)}, {"a", Value(2)}, {"c", Value(3)}, {"b", Value(4)}, {"a", Value(5)}},
         R"({"a":5,"b":4,"c":3})"},
        {{{"b", Value(1)}, {"b", Value(2)}, {"b", Value(3)}}, R"({"b":3})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cv::json::to_string(Value(cv::json::make_object(c.in)), false), c.want) << c.want;
}

} // namespace
