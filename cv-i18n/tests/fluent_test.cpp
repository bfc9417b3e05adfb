// The catalogue parser and formatter on small catalogues. The corner cases of
// Fluent's indentation rules are also checked against the reference
// implementation (tests/data/subset.ftl, by the fluent-reference test).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bundle.hpp"
#include "fluent_format.hpp"

namespace cv::i18n {
namespace {

// A parse failure is reported with the parser's own message but doesn't stop the test: an empty
// bundle goes back, so value() is never taken from a failed result and later checks see every key
// as missing.
MessageBundle bundle_of(std::string_view text) {
    Result<MessageBundle> b = build_bundle("en", text);
    EXPECT_TRUE(b.ok()) << b.error();
    return b.ok() ? std::move(b).value() : MessageBundle{};
}

// Finds the message and formats it with the bundle's own plural rules. An unknown key gives a
// marker text instead of a null dereference, so a failed comparison shows which key was absent.
std::string format(const MessageBundle &b, std::string_view key,
                   std::vector<MessageArg> args = {}) {
    const Pattern *p = b.find(key);
    if (!p)
        return "<missing " + std::string(key) + ">";
    std::string out;
    format_pattern(*p, args, b.plural, out);
    return out;
}

TEST(FluentParse, MultiLineValuesFollowFluentIndentation) {
    // Line ends are mixed on purpose: CRLF for most of the text and a plain LF for the last two
    // entries. Both must parse alike, and no carriage return may reach a formatted value.
    MessageBundle b = bundle_of("# comment\r\n"
                                "\r\n"
                                "## group\r\n"
                                "plain = Hello  \r\n"
                                "paras = First.\r\n"
                                "\r\n"
                                "    Second,\r\n"
                                "      indented more.\r\n"
                                "    \r\n"
                                "    Third.\r\n"
                                "\r\n"
                                "below =\r\n"
                                "        Starts on the next line\r\n"
                                "        and goes on.\r\n"
                                "tight=no spaces\n"
                                "braces = {$a} and { $b }\n");
    EXPECT_EQ(format(b, "plain"), "Hello");
    // The indent shared by the continuation lines is removed and the rest kept: the lines have 4,
    // 6 and 4 spaces, so 4 go and "indented more." keeps 2. The line holding only spaces counts as
    // blank and doesn't lower the shared indent.
    EXPECT_EQ(format(b, "paras"), "First.\n\nSecond,\n  indented more.\n\nThird.");
    // With nothing after the '=', the value begins at the first indented line. No line break is
    // put in front, and the shared 8 spaces go.
    EXPECT_EQ(format(b, "below"), "Starts on the next line\nand goes on.");
    EXPECT_EQ(format(b, "tight"), "no spaces");
    EXPECT_EQ(format(b, "braces", {{"a", "1"}, {"b", 2}}), "1 and 2");
    // Fatal on failure, because the next line indexes into the vector.
    ASSERT_EQ(b.messages.size(), 5u);
    EXPECT_EQ(b.messages[1].line, 5u);
}

TEST(FluentFormat, ArgumentsAndSelectors) {
    // The {" "} and {""} literals carry spaces or emptiness that plain text can't: spaces at the
    // edges of a value are trimmed, and a variant must have some value. That is why "flag" formats
    // to "on (yes)" with its space for true, and to a bare "on" otherwise.
    MessageBundle b = bundle_of("count = { $n ->\n"
                                "    [0] none\n"
                                "    [one] one item\n"
                                "   *[other] { $n } items\n"
                                "} here\n"
                                "flag = on{ $on ->\n"
                                "    [true] {\" \"}(yes)\n"
                                "   *[other] {\"\"}\n"
                                "}\n"
                                "lit = {\" \"}lead and trail{\" \"}\n"
                                "multi = { $x } { $x } { $y }\n");
    struct Case {
        const char *key;
        std::vector<MessageArg> args;
        const char *text;
    };
    // An exact number is matched before the plural category. In English 0 belongs to "other", so
    // only the [0] variant can give "none"; -1 has no literal variant and falls into "one" by its
    // absolute value. Without the argument the default variant is taken and the placeable prints
    // as {$n}. Large numbers are written out in full, so 1e21 shows no exponent.
    const std::vector<Case> cases = {
        {"count", {{"n", 0}}, "none here"},
        {"count", {{"n", 1}}, "one item here"},
        {"count", {{"n", -1}}, "one item here"},
        {"count", {{"n", 1.5}}, "1.5 items here"},
        {"count", {{"n", 2}}, "2 items here"},
        {"count", {{"n", "1"}}, "1 items here"},     // a text never matches a number or category
        {"count", {{"n", "one"}}, "one items here"}, // nor a plural category by its name
        {"count", {}, "{$n} items here"},
        {"count", {{"n", 2}, {"n", 0}}, "none here"}, // the last of one name counts
        {"flag", {{"on", "true"}}, "on (yes)"},
        {"flag", {{"on", "false"}}, "on"},
        {"flag", {{"on", 1}}, "on"},
        {"lit", {}, " lead and trail "},
        {"multi",
         {{"x", 1e21}, {"y", -0.001}},
         "1000000000000000000000 1000000000000000000000 -0.001"},
        {"multi", {{"unused", 1}}, "{$x} {$x} {$y}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(b, c.key, c.args), c.text) << c.key;
}

TEST(FluentParse, RefusesWhatTheCataloguesDoNotUse) {
    struct Case {
        const char *text;
        const char *error; // after "en.ftl: "
    };
    const Case cases[] = {
        {"-term = x\n", "line 1, column 1: terms are not supported"},
        {"a = x\n    .attr = y\n", "line 2, column 5: attributes are not supported"},
        {"a = { other }\n", "line 1, column 7: references to other messages are not supported"},
        {"a = { -brand }\n", "line 1, column 7: terms are not supported"},
        {"a = { NUMBER($n) }\n", "line 1, column 7: functions are not supported"},
        {"a = { 5 }\n", "line 1, column 7: number literals are not supported"},
        {"a = { \"q\\\"\" }\n", "line 1, column 9: escape sequences are not supported"},
        {"a = { { $n } }\n", "line 1, column 7: nested placeables are not supported"},
        {"### resource\n", "line 1, column 1: only comments with one or two '#' are supported"},
        {"#no space\n", "line 1, column 2: expected a space after '#'"},
        {"a =\n", "line 1, column 1: message a has no value"},
        {"a = x }\n", "line 1, column 7: a '}' without its '{'"},
        {"a = { $n\n", "line 2, column 1: expected '}' after the variable"},
        {"a = { $n -> [one] x\n *[other] y\n}\n",
         "line 1, column 13: the variants of a select expression start on the next line"},
        {"a = { $n ->\n    [one] x\n}\n",
         "line 1, column 5: the select expression on $n has no default variant (*[...])"},
        {"a = { $n ->\n   *[one] x\n   *[other] y\n}\n",
         "line 3, column 4: a second default variant"},
        {"a = { $n ->\n   *[other]\n}\n",
         "line 2, column 5: a variant without a value (write {\"\"} for an empty one)"},
        {"a = { $n ->\n   *[other] { $m ->\n       *[x] y\n    }\n}\n",
         "line 2, column 18: a select expression inside a variant is not supported"},
        {"a = { \"x\" ->\n   *[other] y\n}\n",
         "line 1, column 11: a select expression on a text literal is not supported"},
        {"a = x\rb = y\n", "line 1, column 6: a carriage return without a line feed"},
        {"  a = x\n", "line 1, column 3: an entry must start at the beginning of a line"},
        {"\xEF\xBB\xBF"
         "a = x\n",
         "line 1, column 1: the file starts with a byte-order mark"},
        {"a = \xC3\x28\n", "line 1, column 5: the text is not UTF-8"},
        {"a = x\nb = y\na = z\n", "line 3, column 1: a is defined twice (first on line 1)"},
        // Every problem is listed; parsing resumes at the next entry.
        {"a = { x }\nb = ok\n-c = y\n",
         "line 1, column 7: references to other messages are not supported; "
         "line 3, column 1: terms are not supported"},
    };
    for (const Case &c : cases) {
        Result<MessageBundle> b = build_bundle("en", c.text);
        // Fatal on failure, so that error() is read only from a result that failed.
        ASSERT_FALSE(b.ok()) << c.text;
        // The whole error text is compared, so a second, unexpected complaint about the same input
        // fails the case as well.
        EXPECT_EQ(b.error(), std::string("en.ftl: ") + c.error) << c.text;
    }
}

// Plural rules go by the primary language, so "de-AT" builds with the German ones. The other two
// ids fail for different reasons: "fr" is well formed but has no rules here, while "e" isn't an
// identifier at all.
TEST(FluentParse, LanguageIdNeedsPluralRules) {
    EXPECT_TRUE(build_bundle("de-AT", "a = b\n").ok());
    Result<MessageBundle> fr = build_bundle("fr", "a = b\n");
    ASSERT_FALSE(fr.ok());
    EXPECT_EQ(fr.error(), "language id \"fr\": no plural rules for this language");
    Result<MessageBundle> bad = build_bundle("e", "a = b\n");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "language id \"e\": not a language identifier");
}

} // namespace
} // namespace cv::i18n
