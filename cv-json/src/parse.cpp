#include "cv/json/parse.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cv/base/utf8.hpp"
#include "doc.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cv::json {

namespace {
// How many elements of a streamed list are parsed before they are handed over.
constexpr std::size_t kStreamBatch = 32;
} // namespace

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
    return pos > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(pos);
}

// A stack of values that view the arena: plain bytes, grown by realloc and
// never destroyed one by one.
template <class T> class RawStack {
  public:
    RawStack() = default;
    RawStack(const RawStack &) = delete;
    RawStack &operator=(const RawStack &) = delete;
    ~RawStack() { std::free(data_); }
    size_t size() const { return size_; }
    T &operator[](size_t i) { return data_[i]; }
    T *at(size_t i) { return data_ + i; }
    T &push() {
        if (size_ == cap_) [[unlikely]]
            grow();
        return *new (data_ + size_++) T();
    }
    void truncate(size_t n) { size_ = n; }

  private:
    void grow() {
        size_t cap = cap_ ? cap_ * 2 : 64;
        void *p = std::realloc(static_cast<void *>(data_), cap * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<T *>(p);
        cap_ = cap;
    }
    T *data_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
};

using detail::Build;

class Parser {
  public:
    Parser(std::string_view text, ParseOptions opts) : s_(text), opts_(opts) {}

    Result<Value> run() {
        // The first block holds a small message whole; a large text's
        // blocks grow to their limit after a few.
        std::unique_ptr<detail::Doc> doc(
            new detail::Doc(std::clamp<size_t>(s_.size() / 2, 256, size_t{1} << 20)));
        arena_ = &doc->arena;
        if (!parse_root(doc->root))
            return fail(std::move(error_));
        if (!doc->root.is_string() && !doc->root.is_array() && !doc->root.is_object())
            return Value(doc->root);
        return Build::holding(doc.release());
    }

    // The tree as far as the text parses (`parse_head`).
    Value run_head() {
        keep_head_ = true;
        std::unique_ptr<detail::Doc> doc(
            new detail::Doc(std::clamp<size_t>(s_.size() / 2, 256, size_t{1} << 20)));
        arena_ = &doc->arena;
        parse_root(doc->root);
        if (!doc->root.is_string() && !doc->root.is_array() && !doc->root.is_object())
            return Value(doc->root);
        return Build::holding(doc.release());
    }

    Result<Value> run_streamed(const StreamedLists &lists, std::uint64_t &streamed) {
        skip_ws();
        if (pos_ >= s_.size() || s_[pos_] != '{' || lists.keys.size() > 64)
            return fail("not an object with streamed lists");
        lists_ = &lists;
        // What stays in the root is small; the elements share one block.
        std::unique_ptr<detail::Doc> doc(new detail::Doc(std::size_t{64} << 10));
        detail::Arena scratch(std::size_t{64} << 10);
        root_arena_ = &doc->arena;
        scratch_ = &scratch;
        arena_ = root_arena_;
        if (!parse_root(doc->root))
            return fail(std::move(error_));
        streamed = streamed_;
        return Build::holding(doc.release());
    }

  private:
    // The text's one value, with nothing but white space after it.
    bool parse_root(Value &root) {
        if (!parse_value(root, 0))
            return false;
        skip_ws();
        if (pos_ < s_.size())
            return set_error("trailing characters", pos_);
        return true;
    }

    std::string_view s_;
    ParseOptions opts_;
    size_t pos_ = 0;
    std::string error_;
    // At a fault, each array and object still open is closed with the items
    // read so far instead of being dropped (`parse_head`).
    bool keep_head_ = false;
    detail::Arena *arena_ = nullptr;
    // The elements and members of the containers still open, innermost
    // last; each container takes its own off the top when it closes and
    // copies them into the arena at their final size.
    RawStack<Value> elements_;
    RawStack<Member> members_;
    // Reading the root's long lists an element at a time (`parse_streamed`):
    // the root lives in its own arena, each element in the scratch one.
    const StreamedLists *lists_ = nullptr;
    detail::Arena *root_arena_ = nullptr;
    detail::Arena *scratch_ = nullptr;
    std::uint64_t seen_ = 0;
    std::uint64_t streamed_ = 0;
    bool view_text_ = false;
    // Scratch for ordering one object's members and for unescaping.
    std::vector<std::uint32_t> order_;
    std::string unescaped_;

    // `n` bytes from `p` copied into the arena.
    const char *keep(const char *p, size_t n) {
        if (n == 0)
            return "";
        char *d = static_cast<char *>(arena_->alloc(n));
        std::memcpy(d, p, n);
        return d;
    }
    // `n` bytes of the text from `at`. Keys and ids are short: where the
    // block can be read there, they are moved as one block of the size the
    // arena rounds them to anyway, not by a call.
    const char *keep_text(size_t at, size_t n) {
        if (n != 0 && n <= 16 && s_.size() - at >= 16) {
            if (n <= 8) {
                char *d = static_cast<char *>(arena_->alloc(8));
                std::memcpy(d, s_.data() + at, 8);
                return d;
            }
            char *d = static_cast<char *>(arena_->alloc(16));
            std::memcpy(d, s_.data() + at, 16);
            return d;
        }
        return keep(s_.data() + at, n);
    }

    bool set_error(const char *msg, size_t at) {
        error_ = std::string(msg) + position_suffix(s_, clamp_offset(at));
        return false;
    }
    bool eof_error(const char *msg) { return set_error(msg, s_.size()); }

    void skip_ws() {
        // Most calls meet no white space at all; every white space byte is
        // at most a space.
        if (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) > ' ')
            return;
#if defined(__SSE2__)
        // A line break and its indentation, sixteen bytes at a time.
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i tab = _mm_set1_epi8('\t');
        while (s_.size() - pos_ >= 16) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s_.data() + pos_));
            __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, space), _mm_cmpeq_epi8(b, lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, tab)));
            unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & 0xFFFFu;
            if (other != 0) {
                pos_ += static_cast<size_t>(__builtin_ctz(other));
                return;
            }
            pos_ += 16;
        }
#endif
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
            Build::null(out);
            break;
        case 't':
            if (!parse_ident("true"))
                return false;
            Build::boolean(out, true);
            break;
        case 'f':
            if (!parse_ident("false"))
                return false;
            Build::boolean(out, false);
            break;
        case '"': {
            const char *p;
            std::uint32_t n;
            if (!parse_string(p, n))
                return false;
            Build::string(out, p, n);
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

    // Bytes from pos_ on that a string may hold as they are: not the closing
    // quote, a backslash, a control character or the start of a multi-byte
    // character.
    size_t plain_run() const {
        size_t i = pos_;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (s_.size() - i >= 16) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s_.data() + i));
            // Signed compare: bytes from 0x80 count as below the space too.
            __m128i stop =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)),
                             _mm_cmplt_epi8(b, space));
            int mask = _mm_movemask_epi8(stop);
            if (mask != 0)
                return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) - pos_;
            i += 16;
        }
#endif
        while (i < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[i]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++i;
        }
        return i - pos_;
    }

    // A string's bytes, kept in the arena.
    bool parse_string(const char *&p, std::uint32_t &n) {
        size_t start = pos_;
        ++pos_; // opening quote
        // Most strings (keys, ids, names) hold no escape: one copy.
        size_t run = plain_run();
        if (pos_ + run < s_.size() && s_[pos_ + run] == '"') [[likely]] {
            if (run > UINT32_MAX)
                return set_error("string too long", start);
            // A streamed element dies before the text does: it may view it.
            p = view_text_ ? s_.data() + pos_ : keep_text(pos_, run);
            n = static_cast<std::uint32_t>(run);
            pos_ += run + 1;
            return true;
        }
        unescaped_.clear();
        if (!unescape(unescaped_))
            return false;
        if (unescaped_.size() > UINT32_MAX)
            return set_error("string too long", start);
        p = keep(unescaped_.data(), unescaped_.size());
        n = static_cast<std::uint32_t>(unescaped_.size());
        return true;
    }

    // The rest of a string with escapes or multi-byte characters, from pos_
    // to past its closing quote.
    bool unescape(std::string &out) {
        while (true) {
            size_t start = pos_;
            pos_ += plain_run();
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

    // Whether the 8 bytes of `w` (the text's bytes in memory order) are all
    // digits: each has the high nibble 3, and adding 6 leaves it there only
    // for a low nibble of at most 9 (no byte can carry into the next one
    // without first failing the nibble test).
    static bool eight_digits(std::uint64_t w) {
        constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
        constexpr std::uint64_t threes = 0x3030303030303030ull;
        return (w & high) == threes && ((w + 0x0606060606060606ull) & high) == threes;
    }
    // The value of 8 digits loaded little-endian (first digit lowest): pairs,
    // then pairs of pairs, then the two halves, each step within its lanes.
    static std::uint32_t eight_digit_value(std::uint64_t w) {
        w -= 0x3030303030303030ull;
        w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
        w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
        return static_cast<std::uint32_t>(w * 10000) + static_cast<std::uint32_t>(w >> 32);
    }

    // Appends the run of digits at pos_ to `mantissa` (which wraps past 19
    // digits; the caller counts them), eight at a time where it can.
    void read_digits(std::uint64_t &mantissa) {
        if constexpr (std::endian::native == std::endian::little) {
            while (s_.size() - pos_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, s_.data() + pos_, 8);
                if (!eight_digits(w))
                    break;
                mantissa = mantissa * 100000000u + eight_digit_value(w);
                pos_ += 8;
            }
        }
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(s_[pos_] - '0');
            ++pos_;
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
        // The digits of the integer and fraction parts as one integer, while
        // they fit in 19 digits.
        std::uint64_t mantissa = 0;
        int mantissa_digits = 0;
        size_t int_start = pos_;
        if (s_[pos_] == '0') {
            ++pos_;
            if (digit(pos_))
                return set_error("invalid number", pos_);
        } else {
            read_digits(mantissa);
        }
        size_t int_end = pos_;
        mantissa_digits = static_cast<int>(int_end - int_start);
        bool is_float = false;
        int fraction_digits = 0;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            is_float = true;
            ++pos_;
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a value");
            if (!digit(pos_))
                return set_error("invalid number", pos_);
            size_t frac_start = pos_;
            read_digits(mantissa);
            fraction_digits = static_cast<int>(pos_ - frac_start);
            mantissa_digits += fraction_digits;
        }
        // The written exponent, while it is small enough to matter below.
        int exp10 = 0;
        bool exp_small = true;
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            is_float = true;
            ++pos_;
            bool exp_neg = false;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
                exp_neg = s_[pos_++] == '-';
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing a value");
            if (!digit(pos_))
                return set_error("invalid number", pos_);
            while (digit(pos_)) {
                if (exp10 < 10000)
                    exp10 = exp10 * 10 + (s_[pos_] - '0');
                else
                    exp_small = false;
                ++pos_;
            }
            if (exp_neg)
                exp10 = -exp10;
        }
        if (!is_float) {
            if (mantissa_digits <= 19) {
                // Fits: at most 10^19 - 1 < 2^64.
                if (!neg) {
                    Build::uint(out, mantissa);
                    return true;
                }
                if (mantissa == 0) {
                    Build::number(out, -0.0);
                    return true;
                }
                if (mantissa <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                    Build::negint(out, negated(mantissa));
                    return true;
                }
            } else {
                const char *digits = s_.data() + int_start;
                std::uint64_t mag = 0;
                auto [p, ec] = std::from_chars(digits, s_.data() + int_end, mag);
                if (ec == std::errc() && p == s_.data() + int_end) {
                    if (!neg) {
                        Build::uint(out, mag);
                        return true;
                    }
                    if (mag <=
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                        Build::negint(out, negated(mag));
                        return true;
                    }
                }
            }
            // Integers beyond 64 bits become doubles.
        } else if (mantissa_digits <= 19 && exp_small && mantissa <= (std::uint64_t{1} << 53)) {
            // Both the digits and the power of ten are exact doubles, so one
            // multiplication or division rounds correctly.
            int e = exp10 - fraction_digits;
            if (e >= -22 && e <= 22) {
                double d = static_cast<double>(mantissa);
                d = e < 0 ? d / kPow10[-e] : d * kPow10[e];
                Build::number(out, neg ? -d : d);
                return true;
            }
        }
        const char *first = s_.data() + start;
        const char *last = s_.data() + pos_;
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
        Build::number(out, d);
        return true;
    }

    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    // -mag for 1 <= mag <= 2^63.
    static std::int64_t negated(std::uint64_t mag) {
        return mag == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(mag);
    }

    // A value parsed aside (a nested container grows the stacks its slot
    // would be in) and put into its slot as plain bytes.
    static void put(Value &slot, const Value &v) {
        std::memcpy(static_cast<void *>(&slot), static_cast<const void *>(&v), sizeof(Value));
    }

    // After an item of an array (`close` ']') or object ('}'): past its
    // closing bracket (`closed`) or past the comma before the next item.
    bool after_item(char close, const char *eof_message, bool &closed) {
        skip_ws();
        if (pos_ >= s_.size())
            return eof_error(eof_message);
        char c = s_[pos_];
        if (c == ',') {
            ++pos_;
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == close)
                return set_error("trailing comma", pos_);
            return true;
        }
        if (c == close) {
            ++pos_;
            closed = true;
            return true;
        }
        return set_error(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`", pos_);
    }
    bool after_element(bool &closed) { return after_item(']', "EOF while parsing a list", closed); }

    bool parse_array(Value &out, int depth) {
        if (depth + 1 > kMaxDepth)
            return set_error("recursion limit exceeded", pos_);
        ++pos_;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            Build::array(out, nullptr, 0);
            return true;
        }
        const size_t base = elements_.size();
        if (!parse_elements(depth)) [[unlikely]] {
            if (keep_head_)
                take_elements(base, out);
            return false;
        }
        if (elements_.size() - base > UINT32_MAX)
            return set_error("too many elements", pos_ - 1);
        take_elements(base, out);
        return true;
    }

    // The elements of an array up to and past its closing bracket, onto the
    // scratch stack. An element the fault cut off is kept when it is a
    // container (with what it holds), else dropped.
    bool parse_elements(int depth) {
        while (true) {
            skip_ws();
            if (pos_ < s_.size() && (s_[pos_] == '[' || s_[pos_] == '{')) {
                Value item;
                const bool ok = parse_value(item, depth + 1);
                put(elements_.push(), item);
                if (!ok)
                    return false;
            } else if (!parse_value(elements_.push(), depth + 1)) {
                elements_.truncate(elements_.size() - 1);
                return false;
            }
            bool closed = false;
            if (!after_element(closed))
                return false;
            if (closed)
                return true;
        }
    }

    // The elements from `base` on, as the array they make (none where a
    // fault cut off the first).
    void take_elements(size_t base, Value &out) {
        const size_t n = elements_.size() - base;
        if (n == 0) [[unlikely]] {
            Build::array(out, nullptr, 0);
            return;
        }
        auto *items = static_cast<Value *>(arena_->alloc(n * sizeof(Value)));
        std::memcpy(static_cast<void *>(items), static_cast<const void *>(elements_.at(base)),
                    n * sizeof(Value));
        elements_.truncate(base);
        Build::array(out, items, static_cast<std::uint32_t>(n));
    }

    bool parse_object(Value &out, int depth) {
        if (depth + 1 > kMaxDepth)
            return set_error("recursion limit exceeded", pos_);
        ++pos_;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            Build::object(out, nullptr, 0);
            return true;
        }
        const size_t base = members_.size();
        if (!parse_members(depth)) [[unlikely]] {
            if (keep_head_)
                take_members(base, out);
            return false;
        }
        if (members_.size() - base > UINT32_MAX)
            return set_error("too many members", pos_ - 1);
        take_members(base, out);
        return true;
    }

    // The members of an object up to and past its closing brace, onto the
    // scratch stack. A member whose key was read stays when a fault cuts
    // off its value: with what a container value holds, else null.
    bool parse_members(int depth) {
        while (true) {
            skip_ws();
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing an object");
            if (s_[pos_] != '"')
                return set_error("key must be a string", pos_);
            // The member is built in its place on the scratch stack; only a
            // nested container, which grows the stack, is parsed aside.
            const size_t at = members_.size();
            members_.push();
            {
                const char *p;
                std::uint32_t n;
                if (!parse_string(p, n)) {
                    members_.truncate(at);
                    return false;
                }
                Build::key(members_[at].key, p, n);
            }
            // Reading stands at the key's closing quote: a repeated field
            // is reported there, before its value is read.
            const std::uint32_t key_end = clamp_offset(pos_ - 1);
            members_[at].value.set_key_offset(key_end);
            skip_ws();
            if (pos_ >= s_.size())
                return eof_error("EOF while parsing an object");
            if (s_[pos_] != ':')
                return set_error("expected `:`", pos_);
            ++pos_;
            skip_ws();
            int list = depth == 0 && lists_ != nullptr ? streamed_list(members_[at].key) : -1;
            if (list == kRepeatedList)
                return set_error("repeated streamed list", pos_);
            bool ok;
            if (list >= 0 && pos_ < s_.size() && s_[pos_] == '[') {
                Value item;
                ok = stream_list(static_cast<std::size_t>(list), item, depth + 1);
                item.set_key_offset(key_end);
                put(members_[at].value, item);
            } else if (pos_ < s_.size() && (s_[pos_] == '[' || s_[pos_] == '{')) {
                Value item;
                ok = parse_value(item, depth + 1);
                item.set_key_offset(key_end);
                put(members_[at].value, item);
            } else {
                ok = parse_value(members_[at].value, depth + 1);
            }
            if (!ok)
                return false;
            bool closed = false;
            if (!after_item('}', "EOF while parsing an object", closed))
                return false;
            if (closed)
                return true;
        }
    }

    static constexpr int kRepeatedList = -2;

    // The index of `key` among the streamed lists' keys, -1 for none, or
    // kRepeatedList for one met before.
    int streamed_list(const Key &key) {
        for (std::size_t i = 0; i < lists_->keys.size(); ++i) {
            if (key.view() != lists_->keys[i])
                continue;
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (seen_ & bit)
                return kRepeatedList;
            seen_ |= bit;
            return static_cast<int>(i);
        }
        return -1;
    }

    // An array at pos_ whose elements are parsed one at a time into the
    // scratch arena and handed over; `out` becomes an empty array. The same
    // checks and messages as `parse_array`.
    bool stream_list(std::size_t which, Value &out, int depth) {
        if (depth + 1 > kMaxDepth)
            return set_error("recursion limit exceeded", pos_);
        ++pos_;
        skip_ws();
        std::size_t n = 0;
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
        } else {
            // Elements are parsed a batch at a time and then handed over,
            // so that the parser's code and the reader's each stay in the
            // instruction cache for a batch, not just for one element.
            std::array<Value, kStreamBatch> items;
            std::array<ListProgress, kStreamBatch> at;
            std::size_t pending = 0;
            auto hand_over = [&] {
                for (std::size_t i = 0; i < pending; ++i)
                    if (!lists_->element(lists_->self, which, items[i], at[i]))
                        return set_error("streamed element refused", pos_);
                pending = 0;
                scratch_->reset();
                return true;
            };
            arena_ = scratch_;
            view_text_ = true;
            scratch_->reset();
            const std::size_t start = pos_;
            while (true) {
                skip_ws();
                if (!parse_value(items[pending], depth + 1))
                    return false;
                ++n;
                at[pending++] = {n, pos_ - start, s_.size() - pos_};
                bool closed = false;
                if (!after_element(closed))
                    return false;
                if (closed)
                    break;
                if ((pending == kStreamBatch || scratch_->grown()) && !hand_over())
                    return false;
            }
            if (!hand_over())
                return false;
            arena_ = root_arena_;
            view_text_ = false;
            if (n > UINT32_MAX)
                return set_error("too many elements", pos_ - 1);
        }
        streamed_ |= std::uint64_t{1} << which;
        Build::array(out, nullptr, 0);
        out.set_offset(clamp_offset(pos_ - 1));
        return true;
    }

    // Byte order of keys.
    static bool key_less(const Key &a, const Key &b) {
        return detail::byte_order(a.view(), b.view()) < 0;
    }

    // The members from `base` on, as the object they make: in file order
    // when duplicates are kept, else one per key in ascending key order, the
    // later of repeated keys winning. Ordering sorts indices, not members, so
    // each member is copied once, into the arena.
    void take_members(size_t base, Value &out) {
        const size_t n = members_.size() - base;
        if (n == 0) [[unlikely]] {
            // A fault cut off the first member.
            Build::object(out, nullptr, 0);
            return;
        }
        auto *dst = static_cast<Member *>(arena_->alloc(n * sizeof(Member)));
        auto at = [&](size_t i) -> Member & { return members_[base + i]; };
        auto copy = [&](size_t to, size_t from) {
            std::memcpy(static_cast<void *>(dst + to), static_cast<const void *>(&at(from)),
                        sizeof(Member));
        };
        bool ordered = true;
        if (!opts_.keep_duplicates)
            for (size_t i = 1; i < n && ordered; ++i)
                ordered = key_less(at(i - 1).key, at(i).key);
        size_t kept = 0;
        if (ordered) {
            std::memcpy(static_cast<void *>(dst), static_cast<const void *>(&at(0)),
                        n * sizeof(Member));
            kept = n;
        } else {
            order_.resize(n);
            for (size_t i = 0; i < n; ++i)
                order_[i] = static_cast<std::uint32_t>(i);
            auto before = [&](std::uint32_t a, std::uint32_t b) { return key_less(at(a).key, at(b).key); };
            if (n <= 24) {
                // Stable insertion sort: objects from records are short.
                for (size_t i = 1; i < n; ++i) {
                    std::uint32_t v = order_[i];
                    size_t j = i;
                    for (; j > 0 && before(v, order_[j - 1]); --j)
                        order_[j] = order_[j - 1];
                    order_[j] = v;
                }
            } else {
                std::stable_sort(order_.begin(), order_.end(), before);
            }
            for (size_t i = 0; i < n; ++i) {
                // Of a run of equal keys (in file order) the last one stays.
                if (i + 1 < n && detail::byte_order(at(order_[i]).key, at(order_[i + 1]).key) == 0)
                    continue;
                copy(kept++, order_[i]);
            }
        }
        members_.truncate(base);
        Build::object(out, dst, static_cast<std::uint32_t>(kept));
    }
};

} // namespace

Result<Value> parse(std::string_view text, ParseOptions options) {
    return Parser(text, options).run();
}

Value parse_head(std::string_view text) {
    return Parser(text, ParseOptions{.keep_duplicates = true}).run_head();
}

Result<Value> parse_streamed(std::string_view text, const StreamedLists &lists,
                             std::uint64_t &streamed) {
    streamed = 0;
    return Parser(text, {}).run_streamed(lists, streamed);
}

} // namespace cv::json
