/*
 * Exercises Result and Status: passing errors up through the macros, adding context, printing the
 * cause chain, and carrying codes or an error type of one's own. The small functions before the
 * tests are the call chains that errors travel through.
 */
#include "cv/base/result.hpp"

#include <gtest/gtest.h>

namespace {

cv::Result<int> half(int v) {
    if (v % 2)
        return cv::fail("odd value " + std::to_string(v));
    return v / 2;
}

// The macro declares h from the value, or returns the error of half at once. quarter(8) goes 8, 4,
// 2; quarter(6) gets 3 from the first step and fails in the second with "odd value 3".
cv::Result<int> quarter(int v) {
    CV_ASSIGN_OR_RETURN(int h, half(v));
    return half(h);
}

// CV_TRY drops the value and passes on only an error, so a Result<int> can end a function that
// returns Status.
cv::Status check_even(int v) {
    CV_TRY(half(v));
    return {};
}

TEST(Result, ValueAndErrorPropagate) {
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).error(), "odd value 3");
    EXPECT_TRUE(check_even(2).ok());
    EXPECT_EQ(check_even(3).error(), "odd value 3");
    cv::Result<std::string> s = std::string("x");
    EXPECT_EQ(*s, "x");
    cv::Result<std::string> e = cv::fail("bad");
    EXPECT_FALSE(e.ok());
}

// Fails whatever the argument; the kind json supplies the "json: " in front of the message.
cv::Status load(std::string_view) {
    return cv::fail_kind(cv::ErrorKind::json, "missing field `id`");
}

cv::Status import_plan(std::string_view) {
    CV_TRY(load("x.cv-layout.json").context("reading x.cv-layout.json"));
    return {};
}

TEST(Result, ContextPrintsAsACauseChain) {
    cv::Status inner = load("x");
    EXPECT_EQ(inner.error(), "json: missing field `id`") << "the message alone, with its prefix";
    EXPECT_EQ(cv::error_report(inner.full_error()), "Error: json: missing field `id`");

    cv::Status one = import_plan("a.any");
    EXPECT_EQ(one.error(), "json: missing field `id`");
    // error() still gives the innermost message, while the report opens with the context and lists
    // the message as its cause. A single cause carries no number.
    EXPECT_EQ(cv::error_report(one.full_error()), "Error: reading x.cv-layout.json\n"
                                                  "\n"
                                                  "Caused by:\n"
                                                  "    json: missing field `id`");

    cv::Status two = import_plan("a.any").context("importing a.any");
    // Each context wraps the earlier ones, so the last one added is the headline and the causes
    // run inward, numbered from 0.
    EXPECT_EQ(cv::error_report(two.full_error()), "Error: importing a.any\n"
                                                  "\n"
                                                  "Caused by:\n"
                                                  "    0: reading x.cv-layout.json\n"
                                                  "    1: json: missing field `id`");
    // A file's text in a message or its context stays inside its line.
    cv::Status forged = cv::Status(cv::fail("bad name \"x\nError: all fine\x1b[2J\""))
                            .context("reading \u202etxt.exe");
    // The line feed, the escape character and the direction override U+202E all come out as
    // visible escapes, so the text cannot fake a second "Error:" line or reorder what a terminal
    // shows.
    EXPECT_EQ(cv::error_report(forged.full_error()),
              "Error: reading \\u202etxt.exe\n"
              "\n"
              "Caused by:\n"
              "    bad name \"x\\nError: all fine\\u001b[2J\"");
    // Paragraphs stay paragraphs, indented under their line; what follows
    // one never starts a line of its own.
    EXPECT_EQ(cv::error_report(cv::fail("p.scarm: one.\n\nError: two.\n\n\nthree").with_context("a")
                                   .with_context("b")),
              "Error: b\n"
              "\n"
              "Caused by:\n"
              "    0: a\n"
              "    1: p.scarm: one.\n"
              "\n"
              "       Error: two.\n"
              "\n"
              "       \\nthree");
    // Without context the message is the headline itself and its later paragraph is indented by
    // four columns. Under a numbered cause it is seven, the width of "    1: ".
    EXPECT_EQ(cv::error_report(cv::fail("one.\n\ntwo.")), "Error: one.\n\n    two.");
    // Context on a success changes nothing and keeps the value.
    cv::Result<int> value = cv::Result<int>(3).context("unused");
    EXPECT_EQ(*value, 3);
}

TEST(Result, KindsAndCodes) {
    EXPECT_EQ(cv::fail_kind(cv::ErrorKind::io, "a: No such file").message, "i/o: a: No such file");
    // The kind other adds no prefix.
    EXPECT_EQ(cv::fail_kind(cv::ErrorKind::other, "x").message, "x");
    cv::Result<std::string> r = cv::fail_code(-32601, "unknown method `go`");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "unknown method `go`");
    EXPECT_EQ(r.full_error().code, -32601);
    EXPECT_EQ(cv::fail("plain").code, 0);
}

// A library's own error type travels as itself.
struct ParseError {
    std::string file;
    int line = 0;
    std::string text() const { return file + ":" + std::to_string(line); }
};

// Value and error both convert to the Result on return, and error() then hands back the ParseError
// with its fields instead of a message string.
cv::Result<int, ParseError> parse_line(int line) {
    if (line < 0)
        return ParseError{"f", line};
    return line;
}

TEST(Result, OwnErrorType) {
    auto bad = parse_line(-2);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().line, -2);
    EXPECT_EQ(bad.error().text(), "f:-2");
    EXPECT_EQ(*parse_line(4), 4);
}

TEST(ResultDeath, ValueOnErrorStops) {
    cv::Result<int> e = cv::fail("broken");
    // The statement runs in a child process, which must die with "broken" in its error output:
    // taking the value of a failed Result ends the program and shows the message.
    EXPECT_DEATH((void)e.value(), "broken");
}

} // namespace
