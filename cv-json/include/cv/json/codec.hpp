#pragma once
// Reading typed values from the document tree and writing them as text.
//
// `Codec<T>` knows one C++ type: its `read` fills a default-constructed T from
// a tree value (taking the value's contents over), its `write` appends the
// value's text, and `expected()` is how read errors name what it takes.
// Codecs exist for the scalar types, std::string, std::optional,
// std::vector, std::map from strings, fixed groups (std::array, std::pair),
// raw `Value`s, enumerations described by `EnumNames` and records described by
// `Record` (record.hpp).
//
// A library's records are described in its private sources and compiled
// once there; its public headers only declare their codecs (see "codecs
// compiled once" at the end of this header).

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/errors.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/trail.hpp"
#include "cv/json/value.hpp"
#include "cv/json/write.hpp"

namespace cv::json {

// Where the tree being read came from; each difference between the routes is
// decided here or in the reader that names the route:
// - File: a layout or trains file, or a message. A too-long array reports
//   "fewer elements in array" (but "<n> elements in sequence" inside a
//   tagged union's payload); a one-key enumeration object takes only null;
//   a union tag is always a name.
// - Text: an edit-side file read from its text (`from_library_text`):
//   repeated keys are refused and every error carries " at line L column C"
//   of `source`.
// - Command: an edit command. A too-long array reports "<n> elements in
//   sequence" everywhere; a one-key enumeration object takes null or {}; a
//   union tag may also be the alternative's index, for unions that keep
//   that to command lists only (the op of a command) just inside one.
enum class Route : std::uint8_t { File, Text, Command };

// Tagged unions open at once, at most: a command list nests commands, and a
// tree built in code is not bounded by the parser's depth limit.
inline constexpr std::uint16_t kMaxUnionDepth = 128;

// What a reader knows beyond the value.
struct ReadCtx {
    std::string_view source;
    Route route = Route::File;
    // Reading the payload of a tagged union, which holds the members and
    // elements beside the tag: an array longer than its form takes reports
    // "<n> elements in sequence" there instead of "fewer elements in array".
    bool in_payload = false;
    // Reading the elements of a command list, where a command's op may be
    // given by its index.
    bool in_command_list = false;
    // Tagged unions open around the value being read.
    std::uint16_t union_depth = 0;
    // Reading the head of a text cut at its syntax fault (`parse_head`): a
    // repeated field's message is also kept here, as the one error that a
    // reader going through the text meets before the fault.
    std::string *repeated = nullptr;
    // Kept along the way for a client shown its mistakes (trail.hpp);
    // the value read is the trail's start.
    ReadTrail *trail = nullptr;
    bool text_route() const { return route == Route::Text; }
    bool command_route() const { return route == Route::Command; }
    ReadCtx payload() const {
        ReadCtx c = *this;
        c.in_payload = true;
        return c;
    }
    // `msg`, with the position of `at` when reading from text.
    Error error(const Value &at, std::string msg) const {
        if (text_route())
            msg += position_suffix(source, at.offset());
        return Error{std::move(msg)};
    }
    // "duplicate field `<key>`" for an object member whose field was already
    // read (`value` is the member's value), placed at the member's key when
    // reading from text: the value is not looked at.
    Error duplicate(const Value &value, std::string_view key) const {
        std::string msg = duplicate_field(key);
        if (text_route())
            msg += position_suffix(source, value.key_offset());
        if (repeated)
            *repeated = msg;
        return Error{std::move(msg)};
    }
};

template <class T, class Enable = void>
struct Codec;

// What the reader of T takes, in the plain words of clients' messages: "a
// number", "a list of strings", "an object {edge, end}"; `plural` names
// the elements of a list. A codec without words of its own gives its
// `expected()` text.
template <class T> std::string words(bool plural = false) {
    if constexpr (requires { Codec<T>::words(plural); })
        return Codec<T>::words(plural);
    else
        return Codec<T>::expected();
}

namespace detail {
// Reads `v` as one step further on the trail, refused there when its reader
// fails and nothing inside it was.
template <class T>
[[gnu::cold, gnu::noinline]] Status read_step(const Value &v, T &out, const ReadCtx &ctx,
                                              std::string step) {
    ReadTrail &t = *ctx.trail;
    t.steps.push_back(std::move(step));
    Status st = Codec<T>::read(v, out, ctx);
    if (!st.ok())
        t.refuse(words<T>(), v);
    t.steps.pop_back();
    return st;
}
} // namespace detail

template <class T>
[[nodiscard]] Status read_into(const Value &v, T &out, const ReadCtx &ctx) {
    return Codec<T>::read(v, out, ctx);
}

// Reads a T from `v` (taken over).
template <class T>
[[nodiscard]] Result<T> read(Value v, const ReadCtx &ctx = {}) {
    T out{};
    auto st = Codec<T>::read(v, out, ctx);
    if (!st.ok())
        return st.take_error();
    return out;
}

template <class T>
void write(Writer &w, const T &v) {
    Codec<T>::write(w, v);
}

template <class T>
std::string to_text(const T &v, bool pretty = true) {
    Writer w(pretty);
    Codec<T>::write(w, v);
    return w.take();
}

// Parses `text` into a tree (one member per key) and reads a T from it.
template <class T>
[[nodiscard]] Result<T> from_text(std::string_view text) {
    auto tree = parse(text);
    if (!tree.ok())
        return tree.take_error();
    return read<T>(std::move(*tree));
}

namespace detail {
// The error of a library text that does not parse: a field repeated before
// the syntax fault, which a reader going through the text meets first,
// else the fault.
template <class T>
[[gnu::cold, gnu::noinline]] Error repeated_before_fault(std::string_view text, Error fault) {
    std::string repeated;
    ReadCtx ctx{.source = text, .route = Route::Text, .repeated = &repeated};
    T out{};
    Status st = Codec<T>::read(parse_head(text), out, ctx);
    if (!st.ok() && !repeated.empty() && st.error() == repeated)
        return st.take_error();
    return fault;
}
} // namespace detail

// The library files' text route: repeated keys are refused and every error
// carries its place in the text.
template <class T>
[[nodiscard]] Result<T> from_library_text(std::string_view text) {
    auto tree = parse(text, ParseOptions{.keep_duplicates = true});
    if (!tree.ok()) [[unlikely]]
        return detail::repeated_before_fault<T>(text, tree.take_error());
    ReadCtx ctx{.source = text, .route = Route::Text};
    return read<T>(std::move(*tree), ctx);
}

// ---- scalars ---------------------------------------------------------------

template <>
struct Codec<std::string> {
    static std::string expected() { return "a string"; }
    static std::string words(bool plural) { return plural ? "strings" : "a string"; }
    static Status read(const Value &v, std::string &out, const ReadCtx &ctx) {
        if (!v.is_string()) [[unlikely]]
            return not_a_string(v, ctx);
        const std::string_view s = v.as_string();
        // A fresh record's strings are empty: appending skips the general
        // replacement's checks.
        if (out.empty())
            out.append(s);
        else
            out.assign(s);
        return {};
    }
    static void write(Writer &w, const std::string &s) { w.string(s); }

  private:
    [[gnu::cold, gnu::noinline]] static Status not_a_string(const Value &v, const ReadCtx &ctx) {
        return ctx.error(v, invalid_type(describe(v), "a string"));
    }
};

template <>
struct Codec<bool> {
    static std::string expected() { return "a boolean"; }
    static std::string words(bool plural) {
        return plural ? "true or false values" : "true or false";
    }
    static Status read(const Value &v, bool &out, const ReadCtx &ctx) {
        if (!v.is_bool())
            return ctx.error(v, invalid_type(describe(v), "a boolean"));
        out = v.as_bool();
        return {};
    }
    static void write(Writer &w, bool b) { w.boolean(b); }
};

template <class F>
    requires std::is_floating_point_v<F>
struct Codec<F> {
    static std::string expected() { return sizeof(F) == 4 ? "f32" : "f64"; }
    static std::string words(bool plural) { return plural ? "numbers" : "a number"; }
    static Status read(const Value &v, F &out, const ReadCtx &ctx) {
        if (!v.is_number()) [[unlikely]]
            return not_a_number(v, ctx);
        out = static_cast<F>(v.to_double());
        return {};
    }
    static void write(Writer &w, F f) { w.number(f); }

  private:
    // Apart, so that the reader itself is small enough to be inlined.
    [[gnu::cold, gnu::noinline]] static Status not_a_number(const Value &v, const ReadCtx &ctx) {
        return ctx.error(v, invalid_type(describe(v), expected()));
    }
};

template <class I>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<I, unsigned char>)
        return "u8";
    else if constexpr (std::is_same_v<I, unsigned short>)
        return "u16";
    else if constexpr (std::is_same_v<I, unsigned int>)
        return "u32";
    else if constexpr (std::is_same_v<I, unsigned long>)
        // std::size_t: counts and indices.
        return sizeof(unsigned long) == 8 ? "usize" : "u32";
    else if constexpr (std::is_same_v<I, unsigned long long>)
        return "u64";
    else if constexpr (std::is_same_v<I, signed char>)
        return "i8";
    else if constexpr (std::is_same_v<I, short>)
        return "i16";
    else if constexpr (std::is_same_v<I, int>)
        return "i32";
    else
        return "i64";
}

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
             !std::is_same_v<I, char32_t>)
struct Codec<I> {
    static std::string expected() { return std::string(integer_name<I>()); }
    static std::string words(bool plural) {
        std::string out = plural ? "whole numbers" : "a whole number";
        if constexpr (sizeof(I) >= 8)
            return std::is_unsigned_v<I> ? out + " of 0 or more" : out;
        else
            return out + " from " + std::to_string(std::numeric_limits<I>::min()) + " to " +
                   std::to_string(std::numeric_limits<I>::max());
    }
    static Status read(const Value &v, I &out, const ReadCtx &ctx) {
        if (v.kind() == Kind::UInt) {
            std::uint64_t u = v.as_uint();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                return ctx.error(v, invalid_value(describe(v), expected()));
            out = static_cast<I>(u);
            return {};
        }
        if (v.kind() == Kind::NegInt) {
            std::int64_t i = v.as_negint();
            if constexpr (std::is_unsigned_v<I>) {
                return ctx.error(v, invalid_value(describe(v), expected()));
            } else {
                if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
                    return ctx.error(v, invalid_value(describe(v), expected()));
                out = static_cast<I>(i);
                return {};
            }
        }
        return ctx.error(v, invalid_type(describe(v), expected()));
    }
    static void write(Writer &w, I i) {
        if constexpr (std::is_unsigned_v<I>)
            w.uint(static_cast<std::uint64_t>(i));
        else
            w.sint(static_cast<std::int64_t>(i));
    }
};

// A character: a string of exactly one (UTF-8 encoded) character.
template <>
struct Codec<char32_t> {
    static std::string expected() { return "a character"; }
    static std::string words(bool plural) { return plural ? "single characters" : "one character"; }
    static Status read(const Value &v, char32_t &out, const ReadCtx &ctx);
    static void write(Writer &w, char32_t c);
};

template <>
struct Codec<Value> {
    static std::string expected() { return "any value"; }
    static std::string words(bool plural) { return plural ? "any values" : "any value"; }
    static Status read(const Value &v, Value &out, const ReadCtx &) {
        out = v;
        return {};
    }
    static void write(Writer &w, const Value &v) { w.value(v); }
};

// ---- containers --------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static std::string words(bool plural) { return json::words<T>(plural); }
    static Status read(const Value &v, std::optional<T> &out, const ReadCtx &ctx) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return Codec<T>::read(v, *out, ctx);
    }
    static void write(Writer &w, const std::optional<T> &o) {
        if (o)
            Codec<T>::write(w, *o);
        else
            w.null();
    }
};

// An optional number reads null back as none, so a non-finite value is
// written as null without counting as a number the file loses.
template <class F>
    requires std::is_floating_point_v<F>
struct Codec<std::optional<F>> {
    static std::string expected() { return Codec<F>::expected(); }
    static std::string words(bool plural) { return json::words<F>(plural); }
    static Status read(const Value &v, std::optional<F> &out, const ReadCtx &ctx) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return Codec<F>::read(v, *out, ctx);
    }
    static void write(Writer &w, const std::optional<F> &o) {
        if (o && std::isfinite(*o))
            Codec<F>::write(w, *o);
        else
            w.null();
    }
};

// Room reserved before reading a list: at most 1 MiB, whatever length the
// input claims; the list grows from there.
template <class T>
std::size_t list_reservation(std::size_t len) {
    constexpr std::size_t cap = (1u << 20) / (sizeof(T) ? sizeof(T) : 1);
    return len < cap ? len : cap;
}

// Lists of numbers longer than this are written packed
// (`Writer::begin_packed_array`); shorter ones one number a line.
inline constexpr std::size_t kPackedListFrom = 16;

template <class T>
struct Codec<std::vector<T>> {
    // Reads each element on its own, in order, as `Codec<T>` does: a list
    // may be read as the text is parsed (`read_streamed`).
    static constexpr bool element_wise = true;
    static std::string expected() { return "a sequence"; }
    static std::string words(bool plural) {
        return (plural ? "lists of " : "a list of ") + json::words<T>(true);
    }
    static Status read(const Value &v, std::vector<T> &out, const ReadCtx &ctx) {
        if (!v.is_array())
            return ctx.error(v, invalid_type(describe(v), "a sequence"));
        if (ctx.trail) [[unlikely]]
            return read_traced(v, out, ctx);
        ArrayView arr = v.as_array();
        out.clear();
        out.reserve(list_reservation<T>(arr.size()));
        for (const Value &e : arr) {
            out.emplace_back();
            auto st = Codec<T>::read(e, out.back(), ctx);
            if (!st.ok())
                return st;
        }
        return {};
    }
    [[gnu::cold, gnu::noinline]] static Status read_traced(const Value &v, std::vector<T> &out,
                                                           const ReadCtx &ctx) {
        ArrayView arr = v.as_array();
        out.clear();
        out.reserve(list_reservation<T>(arr.size()));
        for (std::size_t i = 0; i < arr.size(); ++i) {
            out.emplace_back();
            CV_TRY(detail::read_step(arr[i], out.back(), ctx, element_step(i)));
        }
        return {};
    }
    static void write(Writer &w, const std::vector<T> &list) {
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            if (list.size() > kPackedListFrom)
                w.begin_packed_array();
            else
                w.begin_array();
        } else {
            w.begin_array();
        }
        for (const T &e : list)
            Codec<T>::write(w, e);
        w.end_array();
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static std::string expected() { return "a map"; }
    static std::string words(bool plural) {
        return (plural ? "objects whose members are " : "an object whose members are ") +
               json::words<T>(true);
    }
    static Status read(const Value &v, std::map<std::string, T> &out, const ReadCtx &ctx) {
        if (!v.is_object())
            return ctx.error(v, invalid_type(describe(v), "a map"));
        out.clear();
        for (const Member &m : v.as_object()) {
            T val{};
            auto st = ctx.trail ? detail::read_step(m.value, val, ctx, std::string(m.key))
                                : Codec<T>::read(m.value, val, ctx);
            if (!st.ok())
                return st;
            out.insert_or_assign(std::string(m.key), std::move(val));
        }
        return {};
    }
    static void write(Writer &w, const std::map<std::string, T> &m) {
        w.begin_object();
        for (const auto &[k, val] : m) {
            w.key(k);
            Codec<T>::write(w, val);
        }
        w.end_object();
    }
};

namespace detail {
// The end check of fixed groups and array-form records that take `n`
// elements after the first `skip` ones (a tagged union's tag).
inline Status too_long(const Value &arr, std::size_t n, const ReadCtx &ctx, std::size_t skip = 0) {
    ArrayView a = arr.as_array();
    if (ctx.text_route())
        return ctx.error(a[skip + n], "trailing characters");
    if (ctx.in_payload || ctx.command_route())
        return Error{invalid_length(a.size() - skip, std::to_string(n) + (n == 1 ? " element" : " elements") +
                                                         " in sequence")};
    return Error{invalid_length(a.size(), "fewer elements in array")};
}
} // namespace detail

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static std::string expected() { return "an array of length " + std::to_string(N); }
    static std::string words(bool plural) {
        return (plural ? "lists of " : "a list of ") + std::to_string(N) + " " +
               json::words<T>(true);
    }
    static Status read(const Value &v, std::array<T, N> &out, const ReadCtx &ctx) {
        if (!v.is_array())
            return ctx.error(v, invalid_type(describe(v), expected()));
        ArrayView a = v.as_array();
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= a.size())
                return ctx.error(v, invalid_length(a.size(), expected()));
            auto st = ctx.trail ? detail::read_step(a[i], out[i], ctx, element_step(i))
                                : Codec<T>::read(a[i], out[i], ctx);
            if (!st.ok())
                return st;
        }
        if (a.size() > N)
            return detail::too_long(v, N, ctx);
        return {};
    }
    static void write(Writer &w, const std::array<T, N> &arr) {
        w.begin_array();
        for (const T &e : arr)
            Codec<T>::write(w, e);
        w.end_array();
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static std::string expected() { return "a tuple of size 2"; }
    static std::string words(bool plural) {
        return (plural ? "pairs [" : "a pair [") + json::words<A>() + ", " + json::words<B>() + "]";
    }
    static Status read(const Value &v, std::pair<A, B> &out, const ReadCtx &ctx) {
        if (!v.is_array())
            return ctx.error(v, invalid_type(describe(v), expected()));
        ArrayView a = v.as_array();
        if (a.size() < 1)
            return ctx.error(v, invalid_length(0, expected()));
        CV_TRY(ctx.trail ? detail::read_step(a[0], out.first, ctx, element_step(0))
                         : Codec<A>::read(a[0], out.first, ctx));
        if (a.size() < 2)
            return ctx.error(v, invalid_length(1, expected()));
        CV_TRY(ctx.trail ? detail::read_step(a[1], out.second, ctx, element_step(1))
                         : Codec<B>::read(a[1], out.second, ctx));
        if (a.size() > 2)
            return detail::too_long(v, 2, ctx);
        return {};
    }
    static void write(Writer &w, const std::pair<A, B> &p) {
        w.begin_array();
        Codec<A>::write(w, p.first);
        Codec<B>::write(w, p.second);
        w.end_array();
    }
};

// ---- codecs compiled once ------------------------------------------------------
//
// A record, enumeration or tagged union described in one library's private
// source is declared in the library's public header, inside namespace
// cv::json:
//
//   CV_JSON_DECLARE_RECORD(cv::Edge);
//   CV_JSON_DECLARE_CODEC(cv::Geometry); // a tagged union
//   CV_JSON_DECLARE_ENUM(cv::End);       // an enumeration, with `name(cv::End)`
//
// and defined once, after its description, in the one source file that
// holds it (record.hpp provides the definitions):
//
//   CV_JSON_DEFINE_RECORD(cv::Edge);
//   CV_JSON_DEFINE_CODEC(cv::Geometry);
//   CV_JSON_DEFINE_ENUM(cv::End);
//
// `json::name(e)` is the name the files and messages give the value, for
// every text that shows it: the one spelling of each name is its
// enumeration's `EnumNames`.
//
// Every other translation unit calls these compiled functions instead of
// instantiating the reader and writer of the type again. A file that sees a
// description must see its declaration first, so private description
// headers include the public header that declares them.

template <class T>
struct DeclaredCodec {
    static std::string expected();
    static std::string words(bool plural);
    static Status read(const Value &v, T &out, const ReadCtx &ctx);
    static void write(Writer &w, const T &value);
};

// One field of a record as clients' messages name it; a flattened record's
// fields stand among the enclosing record's own.
struct FieldWords {
    std::string_view key;
    std::string wanted; // `words` of the field's type
    bool required = false;
    std::string default_text; // what it takes when left out, as compact JSON ("null" for none)
};

// A record's codec also offers what a tagged union reads and writes of its
// alternatives: the members beside the tag (object form, skipping the tag's
// key), the elements after the tag (array form; `variant_of` names the union
// in length errors of struct variants), and the keys without braces.
template <class T>
struct DeclaredRecordCodec : DeclaredCodec<T> {
    static Status read_object(const Value &v, T &out, const ReadCtx &ctx, std::string_view skip_key = {});
    static Status read_array(const Value &v, T &out, const ReadCtx &ctx, std::size_t skip = 0,
                             std::string_view variant_of = {});
    static void write_fields(Writer &w, const T &rec);
    static std::vector<FieldWords> field_words();
};

} // namespace cv::json

#define CV_JSON_DECLARE_CODEC(...)                                                                 \
    template <>                                                                                    \
    struct Codec<__VA_ARGS__> : DeclaredCodec<__VA_ARGS__> {};                                     \
    extern template struct DeclaredCodec<__VA_ARGS__>

#define CV_JSON_DECLARE_ENUM(...)                                                                  \
    CV_JSON_DECLARE_CODEC(__VA_ARGS__);                                                            \
    std::string_view name(__VA_ARGS__ value)

#define CV_JSON_DECLARE_RECORD(...)                                                                \
    template <>                                                                                    \
    struct Codec<__VA_ARGS__> : DeclaredRecordCodec<__VA_ARGS__> {};                               \
    extern template struct DeclaredCodec<__VA_ARGS__>;                                             \
    extern template struct DeclaredRecordCodec<__VA_ARGS__>
