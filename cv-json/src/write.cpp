/*
 * Writes JSON as text into one growing buffer, either call by call or from a whole Value tree. In
 * the call-by-call form before_item puts the comma and line break ahead of each item, guided by
 * counts_, which holds one entry per open container, and by after_key_. TreeText writes a tree
 * through its own copy of the buffer pointers and hands the position back when it is destroyed.
 * Bad UTF-8, non-finite numbers and refusals do not stop the writing; the first of each kind is
 * noted with its context.
 */
#include "cv/json/write.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cv/base/check.hpp"
#include "cv/base/utf8.hpp"
#include "doc.hpp"
#include "number_text.hpp"

namespace cv::json {

// Makes room for at least n more bytes and at least doubles the used length, so many small writes
// cost few moves. With 1000 bytes used and n at 24, the new capacity is 2000 or more. Pointers
// into the old buffer are invalid afterwards.
void Writer::grow(std::size_t n) {
    const std::size_t len = static_cast<std::size_t>(p_ - buf_);
    const std::size_t cap = len + std::max({n, len, sizeof local_});
    char *b;
    // local_ is part of the writer and cannot go to realloc, so the first move allocates and
    // copies by hand.
    if (buf_ == local_) {
        b = static_cast<char *>(std::malloc(cap));
        if (b)
            std::memcpy(b, local_, len);
    } else {
        b = static_cast<char *>(std::realloc(buf_, cap));
    }
    // A failed realloc leaves the old block alive, and buf_ still points to it because the members
    // are set only after this test.
    if (!b)
        throw std::bad_alloc();
    buf_ = b;
    p_ = b + len;
    end_ = b + cap;
}

namespace {
// One run of spaces for indentation, moved as a block of fixed size (which
// may write past the indentation, within the room asked for).
constexpr char kSpaceRun[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::size_t kIndentRoom = 1 + sizeof kSpaceRun;

// A line break and two spaces per level at `p`, which has room for
// kIndentRoom bytes or the indentation, whichever is more.
char *put_indent(char *p, std::size_t depth) {
    const std::size_t n = depth * 2;
    *p++ = '\n';
    // At depth 3 all 32 spaces are written but the returned pointer stands after the sixth, so the
    // next write covers the rest. Past depth 16 the run is too short and memset fills the exact
    // length.
    if (n <= sizeof kSpaceRun)
        std::memcpy(p, kSpaceRun, sizeof kSpaceRun);
    else
        std::memset(p, ' ', n);
    return p + n;
}

// A key's bytes at `p`: a field name is a few bytes, copied in at most two
// overlapping words each way rather than through a call.
char *copy_key(char *p, std::string_view k) {
    const char *s = k.data();
    const std::size_t n = k.size();
    // The two words overlap when n is under 16: for 11 bytes they cover 0 to 7 and 3 to 10.
    // Nothing is written past p + n, so the caller needs room for the key alone.
    if (n >= 8 && n <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(p, &a, 8);
        std::memcpy(p + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(p, &a, 4);
        std::memcpy(p + n - 4, &b, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = s[i];
    } else {
        std::memcpy(p, s, n);
    }
    return p + n;
}
} // namespace

void Writer::indent(std::size_t depth) {
    room(std::max(kIndentRoom, 1 + 2 * depth));
    p_ = put_indent(p_, depth);
}

// Must run once before each key, value or opening bracket, as it both counts the item and writes
// what separates it from the last one.
void Writer::before_item() {
    // The key already took the comma and was counted, so its value gets neither.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A value outside any container has no separator.
    if (counts_.empty())
        return;
    // The entry holds the item count and, in the same word, the kPackedArray flag. The flag is
    // masked off before the count is tested, or a packed array's first item would get a comma.
    const std::uint64_t entry = counts_.back()++;
    const std::uint64_t before = entry & ~kPackedArray;
    const bool comma = before != 0;
    // Within a line of a packed array only a comma separates items; an item whose index is a
    // multiple of kPackedPerLine goes on to the line break below.
    if (pretty_ && (entry & kPackedArray) && before % kPackedPerLine != 0) {
        put(',');
        return;
    }
    if (pretty_) {
        // One check of room for the comma and the indentation, written
        // through a local pointer.
        const std::size_t depth = counts_.size();
        // At depth 20 this asks for 42 bytes: the comma, the line break and 40 spaces.
        room(1 + std::max(kIndentRoom, 1 + 2 * depth));
        char *p = p_;
        if (comma)
            *p++ = ',';
        p_ = put_indent(p, depth);
    } else if (comma) {
        put(',');
    }
}

void Writer::open(char c) {
    // Runs before the push, since the new container is an item of the one around it.
    before_item();
    put(c);
    counts_.push_back(0);
}

void Writer::close(char c) {
    CV_CHECK(!counts_.empty() && !after_key_, "unbalanced JSON writer");
    // Without the mask an empty packed array would look filled and get a line break before its
    // bracket.
    std::uint64_t n = counts_.back() & ~kPackedArray;
    counts_.pop_back();
    // The entry is popped first, so the closing bracket lines up with the parent's items.
    if (pretty_ && n != 0)
        indent(counts_.size());
    put(c);
}

void Writer::begin_object() {
    open('{');
}
void Writer::end_object() {
    close('}');
}
void Writer::begin_array() {
    open('[');
}
void Writer::begin_packed_array() {
    open('[');
    // Set after open, which pushes a plain zero; no item may be written in between.
    counts_.back() = kPackedArray;
}
void Writer::end_array() {
    close(']');
}

void Writer::key(std::string_view k) {
    CV_CHECK(!after_key_ && !counts_.empty(), "JSON key outside an object");
    check_text(k);
    before_item();
    put_literal(k);
    if (pretty_)
        put(": ", 2);
    else
        put(':');
    // Set only after before_item has run for the key, so that the next call to it is the value's.
    after_key_ = true;
}

// Like key, but the bytes are copied with no escaping and no UTF-8 check, so k must hold no quote,
// backslash or control character.
void Writer::plain_key(std::string_view k) {
    CV_CHECK(!after_key_ && !counts_.empty(), "JSON key outside an object");
    before_item();
    // Two quotes, the colon and the pretty form's space make the 4.
    room(k.size() + 4);
    char *p = p_;
    *p++ = '"';
    p = copy_key(p, k);
    *p++ = '"';
    *p++ = ':';
    if (pretty_)
        *p++ = ' ';
    p_ = p;
    after_key_ = true;
}

void Writer::null() {
    before_item();
    put("null", 4);
}
void Writer::boolean(bool b) {
    before_item();
    if (b)
        put("true", 4);
    else
        put("false", 5);
}
void Writer::uint(std::uint64_t u) {
    before_item();
    // The longest 64-bit integer, signed or not, takes 20 characters, so to_chars cannot run out
    // of room.
    room(24);
    p_ = std::to_chars(p_, p_ + 24, u).ptr;
}
void Writer::sint(std::int64_t i) {
    before_item();
    room(24);
    p_ = std::to_chars(p_, p_ + 24, i).ptr;
}

// Records the place and leaves the output alone; callers write null themselves. A record r and key
// k give "r key `k`", and a set non_finite_at_ is never replaced.
void Writer::note_non_finite() {
    if (refuse_non_finite_ && non_finite_at_.empty()) {
        non_finite_at_ = std::string(context_record_);
        if (!context_key_.empty())
            non_finite_at_ += " key `" + std::string(context_key_) + "`";
        if (non_finite_at_.empty())
            non_finite_at_ = "a number";
    }
}

void Writer::check_text(std::string_view s) {
    // The UTF-8 scan comes last, so it is skipped when checking is off or a bad text is already
    // noted.
    if (!check_text_ || !invalid_text_at_.empty() || is_utf8(s))
        return;
    invalid_text_at_ = std::string(context_record_);
    if (!context_key_.empty())
        invalid_text_at_ += " key `" + std::string(context_key_) + "`";
    if (invalid_text_at_.empty())
        invalid_text_at_ = "a text";
}

void Writer::note_refused(std::string_view why) {
    if (!refused_at_.empty())
        return;
    refused_at_ = std::string(context_record_);
    if (!context_key_.empty())
        refused_at_ += " key `" + std::string(context_key_) + "`";
    refused_at_ += ": " + std::string(why);
}

bool is_utf8(std::string_view s) {
    return utf8::valid(s);
}

void Writer::number(double d) {
    before_item();
    // JSON has no spelling for NaN or infinity, so null stands in for them.
    if (!std::isfinite(d)) {
        note_non_finite();
        put("null", 4);
        return;
    }
    room(detail::kMaxNumberText);
    p_ = detail::format_decimal(p_, d, true);
}
void Writer::number(float f) {
    before_item();
    if (!std::isfinite(f)) {
        note_non_finite();
        put("null", 4);
        return;
    }
    room(detail::kMaxNumberText);
    p_ = detail::format_decimal(p_, f, true);
}
void Writer::string(std::string_view s) {
    check_text(s);
    before_item();
    put_literal(s);
}

namespace {

// What each byte becomes inside a string literal: 0 for itself, else the
// letter after the backslash ('u' for \u00XX).
constexpr auto kEscape = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[static_cast<std::size_t>(c)] = 'u';
    // These follow the loop because \b, \t, \n, \f and \r lie below 0x20 and must replace the 'u'
    // it gave them.
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    return t;
}();

// Writes `s` as a literal at `p` (room for 6 bytes per byte and the quotes)
// and returns the end.
char *put_string(char *p, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    *p++ = '"';
    const char *src = s.data();
    const char *end = src + s.size();
    while (src < end) {
        // Plain bytes are copied as they are scanned: strings are mostly
        // short ids and names, for which a call to memcpy costs more.
        while (src < end && kEscape[static_cast<unsigned char>(*src)] == 0)
            *p++ = *src++;
        if (src == end)
            break;
        // The unsigned cast keeps bytes from 0x80 up from becoming negative indexes where char is
        // signed.
        unsigned char c = static_cast<unsigned char>(*src++);
        char e = kEscape[c];
        *p++ = '\\';
        *p++ = e;
        if (e == 'u') {
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[c >> 4];
            *p++ = hex[c & 0xF];
        }
    }
    *p++ = '"';
    return p;
}

} // namespace

namespace detail {

// The text of a whole tree, written straight into the writer's buffer
// through a pointer of its own, so that no value pays for more than one room
// check.
template <bool Pretty> class TreeText {
  public:
    // Takes over the writer's position. Until the destructor gives it back, w.p_ is out of date,
    // so nothing else may write through w.
    TreeText(Writer &w, bool check_text, bool refuse_non_finite)
        : w_(w), check_text_(check_text), refuse_non_finite_(refuse_non_finite), p_(w.p_),
          end_(w.end_) {}
    ~TreeText() { w_.p_ = p_; }
    TreeText(const TreeText &) = delete;
    TreeText &operator=(const TreeText &) = delete;

    // depth is the number of containers open around v. Its items are indented one level deeper and
    // its closing bracket at depth itself: at depth 1, four spaces and two.
    void value(const Value &v, std::size_t depth) {
        switch (v.kind()) {
        case Kind::Null:
            room(4);
            std::memcpy(p_, "null", 4);
            p_ += 4;
            break;
        case Kind::Bool:
            room(5);
            if (v.as_bool()) {
                std::memcpy(p_, "true", 4);
                p_ += 4;
            } else {
                std::memcpy(p_, "false", 5);
                p_ += 5;
            }
            break;
        case Kind::UInt:
            room(24);
            p_ = std::to_chars(p_, p_ + 24, v.as_uint()).ptr;
            break;
        case Kind::NegInt:
            room(24);
            p_ = std::to_chars(p_, p_ + 24, v.as_negint()).ptr;
            break;
        case Kind::Double: {
            double d = v.as_double();
            room(detail::kMaxNumberText);
            if (std::isfinite(d)) {
                p_ = detail::format_decimal(p_, d, true);
            } else {
                if (refuse_non_finite_)
                    w_.note_non_finite();
                std::memcpy(p_, "null", 4);
                p_ += 4;
            }
            break;
        }
        case Kind::String:
            string(v.as_string());
            break;
        case Kind::Array: {
            if (kept(v))
                break;
            ArrayView a = v.as_array();
            // Empty containers are written whole, so the pretty form puts no line break inside
            // them.
            if (a.empty()) {
                put("[]", 2);
                break;
            }
            room(1);
            *p_++ = '[';
            bool first = true;
            for (const Value &e : a) {
                separator(first, depth + 1);
                first = false;
                value(e, depth + 1);
            }
            close(']', depth);
            break;
        }
        case Kind::Object: {
            if (kept(v))
                break;
            ObjectView o = v.as_object();
            if (o.empty()) {
                put("{}", 2);
                break;
            }
            room(1);
            *p_++ = '{';
            bool first = true;
            for (const Member &m : o) {
                separator(first, depth + 1);
                first = false;
                string(m.key);
                if constexpr (Pretty)
                    put(": ", 2);
                else
                    put(":", 1);
                value(m.value, depth + 1);
            }
            close('}', depth);
            break;
        }
        }
    }

  private:
    // A root's kept compact text copied as it is; the pretty form walks
    // the tree.
    bool kept(const Value &v) {
        if constexpr (Pretty) {
            return false;
        } else {
            const detail::DocHead *head = detail::Build::doc_of(v);
            if (!head) [[likely]]
                return false;
            const auto *doc = static_cast<const detail::Doc *>(head);
            if (!doc->text)
                return false;
            put(doc->text, doc->text_size);
            return true;
        }
    }
    void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) [[unlikely]]
            grow(n);
    }
    void grow(std::size_t n) {
        // The writer works out the used length from its own p_, so it must get the current one
        // first. The buffer may move, so both pointers are read back.
        w_.p_ = p_;
        w_.grow(n);
        p_ = w_.p_;
        end_ = w_.end_;
    }
    void put(const char *s, std::size_t n) {
        room(n);
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void newline(std::size_t depth) {
        room(std::max(kIndentRoom, 1 + 2 * depth));
        p_ = put_indent(p_, depth);
    }
    void separator(bool first, std::size_t depth) {
        if (!first) {
            room(1);
            *p_++ = ',';
        }
        // The pretty form breaks the line before the first item too; only the comma depends on
        // first.
        if constexpr (Pretty)
            newline(depth);
    }
    void close(char c, std::size_t depth) {
        if constexpr (Pretty)
            newline(depth);
        room(1);
        *p_++ = c;
    }
    void string(std::string_view s) {
        if (check_text_)
            w_.check_text(s);
        // The worst case is a string of control characters: 10 bytes may need 60 and the quotes.
        room(6 * s.size() + 2);
        p_ = put_string(p_, s);
    }

    Writer &w_;
    bool check_text_;
    bool refuse_non_finite_;
    char *p_;
    char *end_;
};

} // namespace detail

// Adds no separator and checks no text; key and string do that before calling.
void Writer::put_literal(std::string_view s) {
    room(6 * s.size() + 2);
    p_ = put_string(p_, s);
}

void Writer::value(const Value &v) {
    // The whole tree counts as one item of the open container; commas inside it come from
    // TreeText, not from counts_.
    before_item();
    if (pretty_)
        detail::TreeText<true>(*this, check_text_, refuse_non_finite_).value(v, counts_.size());
    else
        detail::TreeText<false>(*this, check_text_, refuse_non_finite_).value(v, counts_.size());
}

std::string to_string(const Value &v, bool pretty) {
    Writer w(pretty);
    w.value(v);
    return w.take();
}

void append_string(std::string &out, std::string_view s) {
    char buf[256];
    // Up to 42 bytes fit however they are escaped, as 42 * 6 + 2 is 254.
    if (s.size() <= (sizeof buf - 2) / 6) {
        out.append(buf, put_string(buf, s));
        return;
    }
    // Longer text is written in place: out grows to the worst case and is then cut to the real
    // end, so 50 plain bytes add 302 and keep 52. The resize may move out's storage, so s must not
    // point into it.
    std::size_t at = out.size();
    out.resize(at + 6 * s.size() + 2);
    char *end = put_string(out.data() + at, s);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void append_number(std::string &out, double d) {
    detail::append_decimal(out, d, true);
}
void append_number(std::string &out, float f) {
    detail::append_decimal(out, f, true);
}

} // namespace cv::json
