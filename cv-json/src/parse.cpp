#include "cv/json/parse.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "cv/base/utf8.hpp"

namespace cv::json {

std::string position_suffix(std::string_view text, std::uint32_t offset) {
    size_t end = std::min<size_t>(offset, text.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // A character's column counts it; the end of the text counts what was read.
    size_t column = end - line_start + (offset < text.size() ? 1 : 0);
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

std::uint32_t clamp_offset(size_t pos) {
    return pos > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(pos);
}

class Parser {
public:
    Parser(std::string_view text, ParseOptions opts) : s_(text), opts_(opts) {}

    Result<Value> run() {
        Value root;
        if (!parse_value(root, 0))
            return fail(std::move(error_));
        skip_ws();
        if (pos_ < s_.size()) {
            set_error("trailing characters", pos_);
            return fail(std::move(error_));
        }
        return root;
    }

private:
    std::string_view s_;
    ParseOptions opts_;
    size_t pos_ = 0;
    std::string error_;

    bool set_error(const char *msg, size_t at) {
        error_ = std::string(msg) + position_suffix(s_, clamp_offset(at));
        return false;
    }
    bool eof_error(const char *msg) { return set_error(msg, s_.size()); }

    void skip_ws() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                ++pos_;
            else
                break;
        }
    }

    bool parse_value(Value &out, int depth) {
        skip_ws();
        if (pos_ >= s_.size())
            return eof_error("EOF while parsing a value");
        char c = s_[pos_];
        switch (c) {
        case 'n':
            if (!parse_ident("null"))
                return false;
            out = Value();
            break;
        case 't':
            if (!parse_ident("true"))
                return false;
            out = Value(true);
            break;
        case 'f':
            if (!parse_ident("false"))
                return false;
            out = Value(false);
            break;
        case '"': {
            std::string str;
            if (!parse_string(str))
                return false;
            out = Value(std::move(str));
            break;
        }
        case '[':
            if (!parse_array(out, depth))
                return false;
            break;
        case '{':
            if (!parse_object(out, depth))
                return false;
            break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                if (!parse_number(out))
                    return false;
                break;
            }
            return set_error("expected value", pos_);
        }
        out.set_offset(clamp_offset(pos_ == 0 ? 0 : pos_ - 1));
        return true;
    }

    bool parse_ident(std::string_view word) {
        for (size_t i = 0; i < word.size(); ++i) {
            if (pos_ + i >= s_.size())
                return eof_error("EOF while parsing a value");
            if (s_[pos_ + i] != word[i])
                return set_error(i == 0 ? "expected value" : "expected ident", pos_ + i);
        }
        pos_ += word.size();
        return true;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Reads the four hex digits after "\u"; pos_ is at the first digit.
    bool read_hex4(unsigned &cp) {
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a string");
            int d = hex_digit(s_[pos_]);
            if (d < 0)
                return set_error("invalid escape", pos_);
            cp = cp * 16 + static_cast<unsigned>(d);
            ++pos_;
        }
        return true;
    }

    bool parse_string(std::string &out) {
        ++pos_; // opening quote
        while (true) {
            size_t start = pos_;
            while (pos_ < s_.size()) {
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++pos_;
            }
            out.append(s_.data() + start, pos_ - start);
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20)
                return set_error("control character (\\u0000-\\u001F) found while parsing a string",
                                 pos_);
            if (c >= 0x80) {
                size_t n = utf8::decode(s_, pos_).length;
                if (n == 0)
                    return set_error("invalid unicode code point", pos_);
                out.append(s_.data() + pos_, n);
                pos_ += n;
                continue;
            }
            // Backslash escape.
            ++pos_;
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a string");
            char e = s_[pos_++];
            switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned cp;
                if (!read_hex4(cp))
                    return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return set_error("invalid unicode code point", pos_ - 1);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                        if (pos_ >= s_.size())
                            return eof_error("EOF while parsing a string");
                        return set_error("lone leading surrogate in hex escape", pos_);
                    }
                    pos_ += 2;
                    unsigned lo;
                    if (!read_hex4(lo))
                        return false;
                    if (lo < 0xDC00 || lo > 0xDFFF)
                        return set_error("lone leading surrogate in hex escape", pos_ - 1);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                utf8::append(out, static_cast<char32_t>(cp));
                break;
            }
            default:
                return set_error("invalid escape", pos_ - 1);
            }
        }
    }

    bool parse_number(Value &out) {
        size_t start = pos_;
        bool neg = false;
        if (s_[pos_] == '-') {
            neg = true;
            ++pos_;
        }
        if (pos_ >= s_.size())
            return eof_error("EOF while parsing a value");
        auto digit = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
        if (!digit(pos_))
            return set_error("invalid number", pos_);
        if (s_[pos_] == '0') {
            ++pos_;
            if (digit(pos_))
                return set_error("invalid number", pos_);
        } else {
            while (digit(pos_))
                ++pos_;
        }
        size_t int_end = pos_;
        bool is_float = false;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            is_float = true;
            ++pos_;
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a value");
            if (!digit(pos_))
                return set_error("invalid number", pos_);
            while (digit(pos_))
                ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            is_float = true;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
                ++pos_;
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a value");
            if (!digit(pos_))
                return set_error("invalid number", pos_);
            while (digit(pos_))
                ++pos_;
        }
        const char *first = s_.data() + start;
        const char *last = s_.data() + pos_;
        if (!is_float) {
            const char *digits = s_.data() + (neg ? start + 1 : start);
            std::uint64_t mag = 0;
            auto [p, ec] = std::from_chars(digits, s_.data() + int_end, mag);
            if (ec == std::errc() && p == s_.data() + int_end) {
                if (!neg) {
                    out = Value(mag);
                    return true;
                }
                if (mag == 0) {
                    out = Value(-0.0);
                    return true;
                }
                if (mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                    std::int64_t v = mag == static_cast<std::uint64_t>(1) << 63
                                         ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(mag);
                    out = Value(v);
                    return true;
                }
            }
            // Integers beyond 64 bits become doubles.
        }
        double d = 0;
        auto [p, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            // Tell overflow from underflow; underflow reads as zero.
            std::string tmp(first, last);
            errno = 0;
            d = std::strtod(tmp.c_str(), nullptr);
            if (std::isinf(d))
                return set_error("number out of range", start);
        } else if (ec != std::errc() || p != last) {
            return set_error("invalid number", start);
        }
        out = Value(d);
        return true;
    }

    bool parse_array(Value &out, int depth) {
        if (depth + 1 > kMaxDepth)
            return set_error("recursion limit exceeded", pos_);
        ++pos_;
        Array items;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            out = Value(std::move(items));
            return true;
        }
        while (true) {
            items.emplace_back();
            if (!parse_value(items.back(), depth + 1))
                return false;
            skip_ws();
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a list");
            char c = s_[pos_];
            if (c == ',') {
                ++pos_;
                skip_ws();
                if (pos_ < s_.size() && s_[pos_] == ']')
                    return set_error("trailing comma", pos_);
                continue;
            }
            if (c == ']') {
                ++pos_;
                break;
            }
            return set_error("expected `,` or `]`", pos_);
        }
        out = Value(std::move(items));
        return true;
    }

    bool parse_object(Value &out, int depth) {
        if (depth + 1 > kMaxDepth)
            return set_error("recursion limit exceeded", pos_);
        ++pos_;
        Object members;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            out = Value(std::move(members));
            return true;
        }
        while (true) {
            skip_ws();
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing an object");
            if (s_[pos_] != '"')
                return set_error("key must be a string", pos_);
            Member m;
            if (!parse_string(m.key))
                return false;
            skip_ws();
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing an object");
            if (s_[pos_] != ':')
                return set_error("expected `:`", pos_);
            ++pos_;
            if (!parse_value(m.value, depth + 1))
                return false;
            members.push_back(std::move(m));
            skip_ws();
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing an object");
            char c = s_[pos_];
            if (c == ',') {
                ++pos_;
                skip_ws();
                if (pos_ < s_.size() && s_[pos_] == '}')
                    return set_error("trailing comma", pos_);
                continue;
            }
            if (c == '}') {
                ++pos_;
                break;
            }
            return set_error("expected `,` or `}`", pos_);
        }
        if (!opts_.keep_duplicates)
            members = key_order(std::move(members));
        out = Value(std::move(members));
        return true;
    }

    static Object key_order(Object members) {
        bool sorted = true;
        for (size_t i = 1; i < members.size(); ++i)
            if (!(members[i - 1].key < members[i].key)) {
                sorted = false;
                break;
            }
        if (sorted)
            return members;
        return make_object(std::move(members));
    }
};

} // namespace

Result<Value> parse(std::string_view text, ParseOptions options) {
    return Parser(text, options).run();
}

} // namespace cv::json
