#pragma once
// Writing JSON text byte for byte as the files and messages need it.
//
// Pretty form: two-space indentation, each object entry and array element on
// a line of its own, "key": value, empty containers as {} and [], nothing
// after the closing brace of the root. Compact form (messages): no white
// space at all. Numbers in the shortest form that reads back exactly;
// non-finite numbers as null.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::json {

namespace detail {
template <bool Pretty> class TreeText;
}

class Writer {
  public:
    explicit Writer(bool pretty = true) : pretty_(pretty) {}
    // The text is written through a pointer into a buffer of the writer's
    // own: one on the stack for short messages, then one on the heap grown
    // by realloc (which moves large blocks without copying or touching
    // them). It joins the string when the string is asked for.
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer() {
        if (buf_ != local_)
            std::free(buf_);
    }

    void begin_object();
    void end_object();
    void begin_array();
    // An array of numbers written many to a line in the pretty form
    // (kPackedPerLine, "," between them): a terrain grid of millions of
    // heights would otherwise take a line and its indentation per number,
    // several times the numbers themselves. Ended by end_array.
    void begin_packed_array();
    void end_array();
    static constexpr std::uint64_t kPackedPerLine = 32;
    // The key of the next object entry; its value follows.
    void key(std::string_view k);
    // The same for a key known to be printable ASCII with nothing to escape
    // (a record's field name), copied as it is.
    void plain_key(std::string_view k);

    void null();
    void boolean(bool b);
    void uint(std::uint64_t u);
    void sint(std::int64_t i);
    void number(double d);
    void number(float f);
    void string(std::string_view s);
    void value(const Value &v);

    // When set, the first non-finite number is remembered (with the record
    // and key being written) instead of passing silently as null.
    void set_refuse_non_finite(bool on) { refuse_non_finite_ = on; }
    void set_context(std::string_view record, std::string_view key) {
        context_record_ = record;
        context_key_ = key;
    }
    // "<record> key `<key>`" of the first non-finite number, or empty.
    const std::string &non_finite_at() const { return non_finite_at_; }
    // When set, the first text (value or key) that is not UTF-8, which no
    // reader takes back, is remembered the same way.
    void set_check_text(bool on) { check_text_ = on; }
    const std::string &invalid_text_at() const { return invalid_text_at_; }
    // While text is checked, a record's field is also held to the check its
    // reader makes (`Field::check`): the first value the reader would refuse
    // is remembered as "<record> key `<key>`: <why>".
    bool checks_text() const { return check_text_; }
    void note_refused(std::string_view why);
    const std::string &refused_at() const { return refused_at_; }

    std::string &buffer() {
        settle();
        return out_;
    }
    std::string take() {
        settle();
        return std::move(out_);
    }
    void reserve(size_t n) { room(n); }

  private:
    // Writes a whole tree in one pass (value()).
    template <bool Pretty> friend class detail::TreeText;

    void before_item();
    void indent(std::size_t depth);
    // Room for `n` more bytes at p_.
    void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) [[unlikely]]
            grow(n);
    }
    void grow(std::size_t n);
    // Moves what the buffer holds to the end of the string.
    void settle() {
        out_.append(buf_, static_cast<std::size_t>(p_ - buf_));
        p_ = buf_;
    }
    void put(char c) {
        room(1);
        *p_++ = c;
    }
    void put(const char *s, std::size_t n) {
        room(n);
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void put_literal(std::string_view s);
    void open(char c);
    void close(char c);
    void note_non_finite();
    void check_text(std::string_view s);

    // The text settled so far; the buffer's bytes follow it.
    std::string out_;
    char local_[512];
    char *buf_ = local_;
    char *p_ = local_;
    char *end_ = local_ + sizeof local_;
    // One entry per open container: number of items written so far, with
    // kPackedArray set for a packed array.
    static constexpr std::uint64_t kPackedArray = std::uint64_t{1} << 63;
    std::vector<std::uint64_t> counts_;
    bool pretty_;
    bool after_key_ = false;
    bool refuse_non_finite_ = false;
    std::string_view context_record_;
    std::string_view context_key_;
    std::string non_finite_at_;
    bool check_text_ = false;
    std::string invalid_text_at_;
    std::string refused_at_;
};

// Whether `s` is UTF-8 as the parser takes it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view s);

// The text of a whole value.
std::string to_string(const Value &v, bool pretty = true);

// Appends a finite double in the files' number form: 100.0, -0.0, 0.00001,
// 1e-6, 1e+16, 2.5e+20.
void append_number(std::string &out, double d);
void append_number(std::string &out, float f);
// Appends `s` as a JSON string literal with the files' escaping.
void append_string(std::string &out, std::string_view s);

} // namespace cv::json
