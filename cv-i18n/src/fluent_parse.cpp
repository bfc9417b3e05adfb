/*
 * Parses a catalogue in a restricted form of Fluent into messages, or into one error text that
 * lists the problems found. The text is checked as UTF-8 first; then a cursor moves through it
 * entry by entry, and a problem inside an entry is thrown, recorded, and followed by a jump to the
 * next line that can begin one. Values are first collected as raw pieces with their indentation,
 * then dedented, trimmed and joined. Line numbers and duplicate keys are worked out after the
 * parse, and a single failure of either stage means that no messages are returned.
 */
#include "fluent_parse.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "cv/base/utf8.hpp"

namespace cv::i18n {
namespace {

// A problem at a byte offset; thrown inside one entry and caught where the
// parser resumes at the next entry. It never leaves this file.
struct Failure {
    // A byte offset into the text, turned into a line and column only when the error is written.
    std::size_t at;
    std::string what;
};

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ident_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '_' || c == '-';
}

// Before dedenting, a pattern is text, placeables, and the line breaks with
// the indentation that precede each continuation line.
struct Indent {
    // Line ends passed before this line, empty lines included; 0 for the first line of a value
    // that starts below its key.
    std::size_t newlines = 0;
    std::size_t spaces = 0;
};
using RawElement = std::variant<std::string, Indent, PatternElement>;

// A recursive descent over one text with a single cursor, `pos_`. The text is only viewed, so it
// must outlive the parser. `messages` and `starts` run in parallel, one entry each per message.
class Parser {
public:
    explicit Parser(std::string_view src) : s_(src) {}

    std::vector<Message> messages;
    std::vector<std::size_t> starts; // byte offset of each message's key
    std::vector<Failure> failures;

    void parse() {
        if (s_.starts_with("\xEF\xBB\xBF")) {
            // Recorded rather than thrown, so that the rest of the file is still parsed and its
            // problems are reported too.
            failures.push_back({0, "the file starts with a byte-order mark"});
            pos_ = 3;
        }
        // This ends because `entry` either moves the cursor or throws, and the skip after a throw
        // goes past at least one line feed or to the end.
        while (pos_ < s_.size()) {
            try {
                entry();
            } catch (Failure &f) {
                failures.push_back(std::move(f));
                skip_to_next_entry();
            }
        }
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;

    char peek(std::size_t ahead = 0) const {
        // Past the end this gives '\0', so callers can compare without a bounds check. A NUL byte
        // in the text looks the same, which is why loops that run over free text ask `at_end()` as
        // well.
        return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
    }
    bool at_end() const { return pos_ >= s_.size(); }
    // A line ends in LF or CR LF; a CR on its own is refused where it stands.
    std::size_t line_end_at(std::size_t p) const {
        if (p < s_.size() && s_[p] == '\n')
            return 1;
        if (p + 1 < s_.size() && s_[p] == '\r' && s_[p + 1] == '\n')
            return 2;
        return 0;
    }
    bool at_line_end() const { return line_end_at(pos_) != 0; }
    [[noreturn]] void fail(std::string what) const { throw Failure{pos_, std::move(what)}; }
    [[noreturn]] void fail_at(std::size_t at, std::string what) const {
        throw Failure{at, std::move(what)};
    }

    std::size_t skip_spaces() {
        std::size_t n = 0;
        while (peek() == ' ') {
            ++pos_;
            ++n;
        }
        return n;
    }
    // Spaces and line ends, as Fluent allows inside braces.
    void skip_blank() {
        for (;;) {
            if (peek() == ' ')
                ++pos_;
            else if (std::size_t n = line_end_at(pos_))
                pos_ += n;
            else
                return;
        }
    }
    // Empty lines ahead of `p` (each optional spaces and a line end): the
    // number of line ends and where the first non-empty line starts.
    std::pair<std::size_t, std::size_t> blank_block(std::size_t p) const {
        // The position returned is the start of the line, ahead of its spaces, so that callers can
        // measure its indentation. If `p` stands at the end of a line, that line end counts as the
        // first. For "\n  \n  x" from 0, the line ends at 0 and 3 are counted and the result is
        // {2, 4}.
        std::size_t lines = 0;
        for (;;) {
            std::size_t q = p;
            while (q < s_.size() && s_[q] == ' ')
                ++q;
            std::size_t n = line_end_at(q);
            if (n == 0)
                return {lines, p};
            ++lines;
            p = q + n;
        }
    }
    void expect(char c, std::string_view what) {
        if (peek() != c)
            fail(fmt::format("expected {}", what));
        ++pos_;
    }
    void expect_line_end() {
        // The end of the file counts as a line end, so the last line needs no line feed.
        if (at_end())
            return;
        if (std::size_t n = line_end_at(pos_)) {
            pos_ += n;
            return;
        }
        if (peek() == '\r')
            fail("a carriage return without a line feed");
        fail("expected the end of the line");
    }

    void skip_to_next_entry() {
        // Junk ends where a line starts with something that can begin an entry.
        while (!at_end()) {
            std::size_t nl = s_.find('\n', pos_);
            if (nl == std::string_view::npos) {
                pos_ = s_.size();
                return;
            }
            pos_ = nl + 1;
            char c = peek();
            // Indented lines and those starting with '}' or '[' are passed over, so the remains of
            // a broken message do not bring further errors. A '-' does stop the skip, and `entry`
            // then reports the term.
            if (is_alpha(c) || c == '#' || c == '-')
                return;
        }
    }

    void entry() {
        char c = peek();
        // This must come before the test for '\r' below: CR LF is an empty line here, and only a
        // CR on its own reaches the error.
        if (std::size_t n = line_end_at(pos_)) {
            pos_ += n;
        } else if (c == ' ') {
            skip_spaces();
            // The line end is left in place; the next call of `entry` takes it as an empty line.
            if (at_end() || at_line_end())
                return;
            if (peek() == '.')
                fail("attributes are not supported");
            fail("an entry must start at the beginning of a line");
        } else if (c == '#') {
            comment();
        } else if (is_alpha(c)) {
            message();
        } else if (c == '-') {
            fail("terms are not supported");
        } else if (c == '\r') {
            fail("a carriage return without a line feed");
        } else {
            fail("expected a message, a comment or an empty line");
        }
    }

    void comment() {
        std::size_t start = pos_;
        std::size_t level = 0;
        while (peek() == '#') {
            ++pos_;
            ++level;
        }
        // Reported at the first '#', not where the cursor stands after counting them.
        if (level > 2)
            fail_at(start, "only comments with one or two '#' are supported");
        if (!at_end() && !at_line_end()) {
            if (peek() != ' ')
                fail("expected a space after '#'");
            while (!at_end() && !at_line_end()) {
                if (peek() == '\r')
                    fail("a carriage return without a line feed");
                ++pos_;
            }
        }
        expect_line_end();
    }

    // Takes the longest run, and '-' belongs to it. "{$n->" would therefore read the name "n-", so
    // a selector needs a blank or line end before its arrow: "{$n ->".
    std::string identifier() {
        std::size_t start = pos_;
        if (!is_alpha(peek()))
            fail("expected an identifier (a letter, then letters, digits, '_' or '-')");
        while (is_ident_char(peek()))
            ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    void message() {
        std::size_t start = pos_;
        Message m;
        m.key = identifier();
        skip_spaces();
        expect('=', fmt::format("'=' after the key {}", m.key));
        std::optional<Pattern> value = maybe_pattern(false);
        if (!value)
            fail_at(start, fmt::format("message {} has no value", m.key));
        m.value = std::move(*value);
        // What follows the value: an attribute line, or the next entry.
        std::size_t next = blank_block(pos_).second;
        std::size_t q = next;
        while (q < s_.size() && s_[q] == ' ')
            ++q;
        if (q > next && q < s_.size() && s_[q] == '.')
            fail_at(q, "attributes are not supported");
        expect_line_end();
        // Both lists grow only once the whole message has been read, so a message that throws
        // leaves no trace in either and the indexes keep matching.
        starts.push_back(start);
        messages.push_back(std::move(m));
    }

    // Whether the line at `p` (after its indentation of `indent` spaces)
    // continues the pattern.
    bool continues(std::size_t p, std::size_t indent) const {
        if (p >= s_.size())
            return false;
        // A line opening with '{' continues the value even in the first column, while text needs
        // at least one space. The four characters below end the value even when indented, since
        // they close a select, start an attribute or start a variant. Text that must begin a line
        // with one of them can use a literal, as in {"["}.
        char c = s_[p];
        if (c == '{')
            return true;
        if (indent == 0)
            return false;
        return c != '}' && c != '.' && c != '[' && c != '*';
    }

    // A value after '=' or after a variant key: on the same line, or
    // starting on an indented line below. None when there is none.
    std::optional<Pattern> maybe_pattern(bool in_variant) {
        skip_spaces();
        if (!at_end() && !at_line_end())
            return pattern(false, in_variant);
        // Nothing follows on this line. The cursor is not moved unless a continuing line is found,
        // so on none the caller still stands at the line end or at the end of the file.
        auto [lines, next] = blank_block(pos_);
        if (lines == 0)
            return std::nullopt;
        std::size_t q = next;
        while (q < s_.size() && s_[q] == ' ')
            ++q;
        if (!continues(q, q - next))
            return std::nullopt;
        // Set ahead of the indentation, because `pattern` measures the first line's spaces itself.
        pos_ = next;
        return pattern(true, in_variant);
    }

    // Collects a value up to the first line that does not continue it. With `block` the value
    // starts on a line of its own, whose indentation then counts towards the common one; text
    // beside the '=' or the variant key has none to count. For lines indented by 4 and 6 below the
    // key, `common` ends as 4 and `finish` keeps 2 spaces before the second.
    Pattern pattern(bool block, bool in_variant) {
        std::vector<RawElement> raw;
        std::size_t common = std::numeric_limits<std::size_t>::max();
        if (block) {
            std::size_t n = skip_spaces();
            raw.push_back(Indent{0, n});
            common = n;
        }
        for (;;) {
            if (at_end())
                break;
            char c = peek();
            if (at_line_end()) {
                auto [lines, next] = blank_block(pos_);
                std::size_t q = next;
                while (q < s_.size() && s_[q] == ' ')
                    ++q;
                // On a line that does not continue the value, the cursor stays at the line end
                // before it, where `message` and `select` expect it.
                if (!continues(q, q - next))
                    break;
                raw.push_back(Indent{lines, q - next});
                common = std::min(common, q - next);
                pos_ = q;
                continue;
            }
            if (c == '{') {
                // A text literal goes in as a PatternElement, not as a plain string, which is how
                // `finish` tells it from source text.
                raw.push_back(placeable(in_variant));
                continue;
            }
            // This holds inside a variant too, so the '}' that closes a select has to stand on a
            // line after the last variant's value.
            if (c == '}')
                fail("a '}' without its '{'");
            std::size_t start = pos_;
            // Stops ahead of LF and of CR LF, so a line end never becomes part of the text; it
            // comes back as a '\n' from the Indent pushed for the next line.
            while (!at_end() && peek() != '{' && peek() != '}' && peek() != '\n') {
                if (peek() == '\r') {
                    if (peek(1) == '\n')
                        break;
                    fail("a carriage return without a line feed");
                }
                ++pos_;
            }
            raw.push_back(std::string(s_.substr(start, pos_ - start)));
        }
        return finish(std::move(raw), common);
    }

    // Removes the common indentation of the continuation lines, joins the
    // text, and trims the trailing white space of the value.
    static Pattern finish(std::vector<RawElement> raw, std::size_t common) {
        Pattern p;
        std::string text;
        auto flush = [&] {
            if (!text.empty())
                p.elements.emplace_back(std::move(text));
            // A moved-from string has an unspecified value, so it is cleared before more text is
            // added.
            text.clear();
        };
        for (RawElement &e : raw) {
            if (auto *t = std::get_if<std::string>(&e)) {
                text += *t;
            } else if (auto *in = std::get_if<Indent>(&e)) {
                // Source line ends become plain '\n' here, even where the file has CR LF.
                text.append(in->newlines, '\n');
                text.append(in->spaces - std::min(in->spaces, common), ' ');
            } else {
                auto &el = std::get<PatternElement>(e);
                if (auto *lit = std::get_if<std::string>(&el)) {
                    // A text literal joins the text around it, so that the
                    // trailing trim below leaves it alone.
                    flush();
                    p.elements.emplace_back(std::move(*lit));
                    continue;
                }
                flush();
                p.elements.push_back(std::move(el));
            }
        }
        // Only text that came from the source is trimmed: a literal " " at
        // the end stays.
        std::size_t end = text.find_last_not_of(" \n");
        // `text` now holds only what followed the last placeable, so spaces before a placeable
        // survive: "a {$x}  " keeps "a " and loses the two at the end. If nothing but white space
        // is left, the string becomes empty and `flush` adds nothing.
        text.erase(end == std::string::npos ? 0 : end + 1);
        flush();
        // Adjacent texts (a literal beside source text) become one.
        Pattern out;
        for (PatternElement &el : p.elements) {
            auto *t = std::get_if<std::string>(&el);
            // Dropping empty texts lets {""} stand for an empty value: the pattern then has no
            // elements, yet it is present, so the message or variant is not refused as having
            // none.
            if (t && t->empty())
                continue;
            // a{"b"}c arrives as three texts and leaves as the single element "abc".
            if (t && !out.elements.empty())
                if (auto *prev = std::get_if<std::string>(&out.elements.back())) {
                    *prev += *t;
                    continue;
                }
            out.elements.push_back(std::move(el));
        }
        return out;
    }

    // Reads one braced expression, from '{' to its '}': a variable, a select on a variable, or a
    // quoted text. Other Fluent forms are recognised only far enough to name them in the error.
    PatternElement placeable(bool in_variant) {
        std::size_t open = pos_;
        expect('{', "'{'");
        skip_blank();
        char c = peek();
        if (c == '$') {
            ++pos_;
            std::string name = identifier();
            skip_blank();
            if (peek() == '-' && peek(1) == '>') {
                std::size_t arrow = pos_;
                pos_ += 2;
                // Keeps selects one level deep, which also bounds the recursion of the formatter.
                if (in_variant)
                    fail_at(arrow, "a select expression inside a variant is not supported");
                SelectExpr sel = select(std::move(name), open);
                skip_blank();
                expect('}', "'}' after the variants");
                return sel;
            }
            if (peek() == '(')
                fail("functions are not supported");
            expect('}', "'}' after the variable");
            return VariableRef{std::move(name)};
        }
        if (c == '"') {
            std::string lit = string_literal();
            skip_blank();
            if (peek() == '-' && peek(1) == '>')
                fail("a select expression on a text literal is not supported");
            expect('}', "'}' after the text literal");
            return lit;
        }
        if (c == '{')
            fail("nested placeables are not supported");
        // Tested before the number case, as both may start with '-': "-x" is a term and "-1" a
        // number.
        if (c == '-' && is_alpha(peek(1)))
            fail("terms are not supported");
        if (c == '-' || is_digit(c))
            fail("number literals are not supported");
        if (is_alpha(c)) {
            std::size_t start = pos_;
            // The name itself is not needed; reading it moves the cursor to where a '(' tells a
            // function from a message reference.
            identifier();
            if (peek() == '(')
                fail_at(start, "functions are not supported");
            fail_at(start, "references to other messages are not supported");
        }
        fail("expected a variable ($name) or a text literal");
    }

    // Braces have no meaning between the quotes, so {"{"} and {"}"} are the way to put one into a
    // text.
    std::string string_literal() {
        expect('"', "'\"'");
        std::size_t start = pos_;
        for (;;) {
            char c = peek();
            // The end is tested here because `peek` gives '\0' there, which would otherwise be
            // taken as a character of the literal and never end the loop.
            if (at_end() || c == '\n' || c == '\r')
                fail("a text literal that does not end on its line");
            if (c == '\\')
                fail("escape sequences are not supported");
            if (c == '"')
                break;
            ++pos_;
        }
        std::string lit(s_.substr(start, pos_ - start));
        ++pos_;
        return lit;
    }

    // The variants after "->"; `open` is where the placeable's '{' stands.
    SelectExpr select(std::string selector, std::size_t open) {
        SelectExpr sel;
        sel.selector = std::move(selector);
        bool has_default = false;
        skip_spaces();
        if (!at_line_end())
            fail("the variants of a select expression start on the next line");
        for (;;) {
            // The cursor stands at a line end on each pass: after the arrow at first, later after
            // a variant's value.
            auto [lines, next] = blank_block(pos_);
            if (lines == 0)
                break; // a variant's value ends at a line end; none means no more
            std::size_t q = next;
            while (q < s_.size() && s_[q] == ' ')
                ++q;
            bool is_default = q < s_.size() && s_[q] == '*';
            std::size_t key_at = is_default ? q + 1 : q;
            // A line that starts no variant ends the list. The cursor moves to its first
            // character, where `placeable` looks for the closing '}'.
            if (key_at >= s_.size() || s_[key_at] != '[') {
                if (is_default)
                    fail_at(key_at, "expected '[' after '*'");
                pos_ = q;
                break;
            }
            pos_ = key_at + 1;
            skip_blank();
            VariantKey key = variant_key();
            skip_blank();
            expect(']', "']' after the variant key");
            // True is passed on so that a select within this value is refused. The value may run
            // over several lines, until one starts with '[', '*' or '}'.
            std::optional<Pattern> value = maybe_pattern(true);
            if (!value)
                fail_at(key_at, "a variant without a value (write {\"\"} for an empty one)");
            if (is_default) {
                if (has_default)
                    fail_at(q, "a second default variant");
                has_default = true;
                // The size before the push is the index this variant is about to get: with [one]
                // already stored and *[other] being read, it is 1.
                sel.default_index = sel.variants.size();
            }
            sel.variants.push_back(Variant{std::move(key), std::move(*value)});
        }
        // These two checks give the formatter its guarantee that `default_index` names an existing
        // variant.
        if (sel.variants.empty())
            fail_at(open, "a select expression without variants");
        if (!has_default)
            fail_at(open,
                    fmt::format("the select expression on ${} has no default variant (*[...])",
                                sel.selector));
        return sel;
    }

    // A number key is kept as a double and a name as text. Whether a name is a plural category or
    // a plain text is decided when the message is formatted.
    VariantKey variant_key() {
        char c = peek();
        if (is_digit(c) || c == '-') {
            std::size_t start = pos_;
            if (c == '-')
                ++pos_;
            if (!is_digit(peek()))
                fail("expected digits in a number key");
            while (is_digit(peek()))
                ++pos_;
            if (peek() == '.') {
                ++pos_;
                if (!is_digit(peek()))
                    fail("expected digits after the point of a number key");
                while (is_digit(peek()))
                    ++pos_;
            }
            // The scan above has settled the extent, so only an optional '-', digits and an
            // optional fraction are converted. The keys 1 and 1.0 give the same double and match
            // the same arguments.
            double v = 0;
            std::from_chars(s_.data() + start, s_.data() + pos_, v);
            return v;
        }
        if (!is_alpha(c))
            fail("expected a variant key (a number or an identifier)");
        return identifier();
    }
};

// 1-based line and column (in characters) of a byte offset.
std::pair<std::size_t, std::size_t> line_column(std::string_view s, std::size_t at) {
    // A failure at the end of the file has an offset equal to the size; nothing beyond the text is
    // read.
    at = std::min(at, s.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (s[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    std::size_t column = 1;
    // Counts characters, not bytes: an offset of 2 after a leading "ä", which takes two bytes, is
    // column 2. The minimum step of 1 keeps the loop moving whatever length is decoded.
    for (std::size_t i = line_start; i < at; ++column)
        i += std::max<std::size_t>(utf8::decode(s, i).length, 1);
    return {line, column};
}

} // namespace

Result<std::vector<Message>> parse_catalogue(std::string_view file, std::string_view text) {
    std::vector<Failure> failures;
    std::vector<Message> messages;
    // Text that is not UTF-8 is not parsed at all, so this is then the only error reported.
    if (std::size_t bad = utf8::first_invalid(text); bad != std::string_view::npos) {
        failures.push_back({bad, "the text is not UTF-8"});
    } else {
        Parser p(text);
        p.parse();
        failures = std::move(p.failures);
        messages = std::move(p.messages);
        // The views point into the keys in `messages`, which is not resized while the map is in
        // use.
        std::unordered_map<std::string_view, std::size_t> first_line;
        std::size_t line = 1, counted_to = 0; // messages come in text order
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // Only the stretch since the previous message is counted, so the whole text is gone
            // through once, not once per message.
            line += static_cast<std::size_t>(
                std::count(text.begin() + counted_to, text.begin() + p.starts[i], '\n'));
            counted_to = p.starts[i];
            messages[i].line = static_cast<std::uint32_t>(line);
            // `emplace` leaves an existing entry alone, so a third definition still names the line
            // of the first.
            auto [it, fresh] = first_line.emplace(messages[i].key, line);
            if (!fresh)
                failures.push_back(
                    {p.starts[i], fmt::format("{} is defined twice (first on line {})",
                                              messages[i].key, it->second)});
        }
    }
    if (failures.empty())
        return messages;
    // Duplicates were added after the parser's own failures, so sorting brings the list back into
    // text order; failures at the same offset keep the order they were found in.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const Failure &a, const Failure &b) { return a.at < b.at; });
    std::string error = fmt::format("{}: ", file);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        auto [line, column] = line_column(text, failures[i].at);
        error +=
            fmt::format("{}line {}, column {}: {}", i ? "; " : "", line, column, failures[i].what);
    }
    return fail(std::move(error));
}

} // namespace cv::i18n
