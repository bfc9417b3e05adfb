/*
 * Pins the exact text that the JSON writer produces, byte for byte, so a change in number form,
 * escaping or line layout shows up as a failed comparison. The tests drive either the free append
 * functions, which add to a string, or a Writer, whose calls must nest as the JSON does, with a
 * key before each member's value. Some results are parsed again to show that the text still yields
 * the same values. The last test covers the wording used to describe a parsed value, which follows
 * its own spelling rules.
 */
#include "cv/json/write.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/json/codec.hpp"
#include "cv/json/errors.hpp"
#include "cv/json/parse.hpp"

namespace {

std::string num(double d) {
    std::string s;
    cv::json::append_number(s, d);
    return s;
}

// The cases sit on both sides of the switch to exponents: 0.00001 and 1e15 stay decimal, 1e-6 and
// 1e16 do not. Whole values keep ".0", so they read back as floating point.
TEST(Write, NumberForms) {
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {100.0, "100.0"},   {0.1, "0.1"},       {-0.0, "-0.0"},       {0.0, "0.0"},
        {0.00001, "0.00001"}, {0.000001, "1e-6"}, {1e16, "1e+16"},   {1e15, "1000000000000000.0"},
        {2.5e20, "2.5e+20"}, {12.5, "12.5"},     {-188.3, "-188.3"},   {1.5e-7, "1.5e-7"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {0.30000000000000004, "0.30000000000000004"},
        {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (auto &c : cases)
        EXPECT_EQ(num(c.value), c.text) << c.text;
    // Equality treats -0.0 and 0.0 as the same, so only the text comparison above guards the sign
    // of zero.
    for (auto &c : cases)
        EXPECT_EQ(cv::json::parse(num(c.value))->to_double(), c.value) << c.text;
    // A float needs its own shortest digits: widened to double first, 0.1f would print as
    // 0.10000000149011612.
    std::string f;
    cv::json::append_number(f, 0.1f);
    EXPECT_EQ(f, "0.1");
}

TEST(Write, NonFiniteIsNullAndCanBeRefused) {
    cv::json::Writer w;
    // Refusing does not stop the output: null is still written, and the place is kept for
    // non_finite_at to report.
    w.set_refuse_non_finite(true);
    w.begin_object();
    w.set_context("Edge", "slope_a");
    w.key("slope_a");
    w.number(std::numeric_limits<double>::quiet_NaN());
    w.end_object();
    EXPECT_EQ(w.buffer(), "{\n  \"slope_a\": null\n}");
    EXPECT_EQ(w.non_finite_at(), "Edge key `slope_a`");
}

TEST(Write, StringEscaping) {
    std::string s;
    cv::json::append_string(s, "a\tb\"c\\d\x01\x1f/\x7f\xc3\xa9\n\b\f\r");
    EXPECT_EQ(s, "\"a\\tb\\\"c\\\\d\\u0001\\u001f/\x7f\xc3\xa9\\n\\b\\f\\r\"");
}

TEST(Write, PrettyLayout) {
    cv::json::Writer w;
    w.begin_object();
    w.key("empty");
    w.begin_array();
    w.end_array();
    w.key("list");
    w.begin_array();
    w.begin_object();
    w.key("id");
    w.string("n1");
    w.end_object();
    w.uint(7);
    w.end_array();
    w.key("o");
    w.begin_object();
    w.end_object();
    w.end_object();
    EXPECT_EQ(w.buffer(), "{\n"
                          "  \"empty\": [],\n"
                          "  \"list\": [\n"
                          "    {\n"
                          "      \"id\": \"n1\"\n"
                          "    },\n"
                          "    7\n"
                          "  ],\n"
                          "  \"o\": {}\n"
                          "}");
}

// Long lists of numbers go many to a line, short ones and lists of
// records one item a line; the compact form is the same either way.
TEST(Write, LongNumberListsArePacked) {
    auto text = [](const auto &value, bool pretty) {
        cv::json::Writer w(pretty);
        w.begin_object();
        w.key("v");
        cv::json::write(w, value);
        w.end_object();
        return w.take();
    };
    // The values run from -1 to 31, one more than a packed row of 32 holds, so 31 falls alone on
    // the second row.
    std::vector<int> heights(33);
    for (int i = 0; i < 33; ++i)
        heights[static_cast<std::size_t>(i)] = i - 1;
    std::string row1, row2 = "31";
    for (int i = 0; i < 32; ++i)
        row1 += std::to_string(i - 1) + ",";
    EXPECT_EQ(text(heights, true), "{\n  \"v\": [\n    " + row1 + "\n    " + row2 + "\n  ]\n}");
    EXPECT_EQ(text(heights, false), "{\"v\":[" + row1 + row2 + "]}");
    EXPECT_EQ(text(std::vector<double>{0.5, 2}, true), "{\n  \"v\": [\n    0.5,\n    2.0\n  ]\n}");
    // A list of exactly kPackedListFrom items still goes one to a line; packing starts above that
    // count.
    EXPECT_EQ(text(std::vector<int>(cv::json::kPackedListFrom, 1), true).find("1,1"), std::string::npos);
    const std::vector<double> many(100, -0.25);
    auto back = cv::json::parse(text(many, true));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->find("v")->as_array().size(), 100u);
}

TEST(Write, FoundValueDescriptions) {
    struct Case {
        const char *json;
        const char *found;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"5", "integer `5`"},
        {"-3", "integer `-3`"},
        {"7.0", "floating point `7.0`"},
        {"1e16", "floating point `1e16`"},
        {"1e20", "floating point `1e20`"},
        {"1.5e-7", "floating point `1.5e-7`"},
        {"0.00001", "floating point `0.00001`"},
        {R"("a\"b\\c\td\u0001")", R"(string "a\"b\\c\td\u{1}")"},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (auto &c : cases)
        EXPECT_EQ(cv::json::describe(*cv::json::parse(c.json)), c.found) << c.json;
}

} // namespace
