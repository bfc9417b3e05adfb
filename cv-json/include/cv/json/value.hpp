#pragma once
// The JSON document tree that every file and message is parsed into before
// any record is read.
//
// A number keeps the kind it was written in: a non-negative integer (u64), a
// negative integer (i64) or a double (everything with a fraction or exponent,
// and -0). An object parsed from a layout, trains file or message holds one
// member per key in ascending byte order of the keys (a repeated key keeps the
// later value). The library files' text route parses with duplicates kept in
// file order instead, so that their readers can refuse a repeated field.
//
// A parsed tree lives in one arena per document: its strings, elements and
// members are laid out there as it is read and freed together, with no
// allocation or destructor per value. The parsed root holds the document and
// shares it when copied; its parts are read through views (`as_string`,
// `as_array`, `as_object` on a const value). Copying a part out of it gives
// a value of its own, and asking a parsed root for mutable access first turns
// the whole tree into one of its own, so no view ever outlives its document.
// Values built in code own their strings and containers as before.

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv/base/check.hpp"

namespace cv::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

namespace detail {
struct Build;
struct DocHead;

// Byte order of two short texts such as keys (<0, 0, >0): a loop, which
// beats a call to memcmp at these lengths.
inline int byte_order(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
} // namespace detail

struct Null {
    bool operator==(const Null &) const = default;
};

enum class Kind : std::uint8_t { Null, Bool, UInt, NegInt, Double, String, Array, Object };

// A read-only run of elements or members: a parsed container in its arena,
// or a container built in code.
template <class T> class View {
  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_iterator = const T *;
    using iterator = const T *;
    using const_reference = const T &;
    using reference = const T &;
    using const_reverse_iterator = std::reverse_iterator<const T *>;

    View() = default;
    View(const T *p, std::size_t n) : p_(p), n_(n) {}
    View(const std::vector<T> &v) : p_(v.data()), n_(v.size()) {}

    const T *begin() const { return p_; }
    const T *end() const { return p_ + n_; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const T *data() const { return p_; }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const T &operator[](std::size_t i) const { return p_[i]; }
    const T &at(std::size_t i) const {
        CV_CHECK(i < n_, "JSON index out of range");
        return p_[i];
    }
    const T &front() const { return p_[0]; }
    const T &back() const { return p_[n_ - 1]; }

    friend bool operator==(View a, View b) {
        if (a.n_ != b.n_)
            return false;
        for (std::size_t i = 0; i < a.n_; ++i)
            if (!(a.p_[i] == b.p_[i]))
                return false;
        return true;
    }

  private:
    const T *p_ = nullptr;
    std::size_t n_ = 0;
};

using ArrayView = View<Value>;
using ObjectView = View<Member>;

// A string value's bytes: a view, which also converts to a string of its
// own where one is needed.
class Text : public std::string_view {
  public:
    Text() = default;
    Text(std::string_view s) : std::string_view(s) {}
    operator std::string() const { return std::string(data(), size()); }
    std::string str() const { return std::string(data(), size()); }

    friend std::string operator+(const std::string &a, Text b) {
        std::string s(a);
        s.append(b);
        return s;
    }
    friend std::string operator+(Text a, const std::string &b) {
        std::string s(a);
        s.append(b);
        return s;
    }
    friend std::string operator+(const char *a, Text b) {
        std::string s(a);
        s.append(b);
        return s;
    }
    friend std::string operator+(Text a, const char *b) {
        std::string s(a);
        s.append(b);
        return s;
    }
};

// An object member's key: its own bytes when built in code, a view into the
// document's arena when parsed.
class Key {
  public:
    Key() = default;
    Key(std::string_view s) { assign(s); }
    Key(const std::string &s) { assign(s); }
    Key(const char *s) { assign(std::string_view(s)); }
    Key(const Key &o) { assign(o.view()); }
    Key(Key &&o) noexcept {
        if (o.owned_) {
            p_ = o.p_;
            n_ = o.n_;
            owned_ = true;
            o.p_ = "";
            o.n_ = 0;
            o.owned_ = false;
        } else {
            assign(o.view());
        }
    }
    Key &operator=(const Key &o) {
        if (this != &o) {
            Key t(o);
            swap(t);
        }
        return *this;
    }
    Key &operator=(Key &&o) noexcept {
        if (this != &o) {
            Key t(std::move(o));
            swap(t);
        }
        return *this;
    }
    ~Key() {
        if (owned_)
            delete[] p_;
    }

    std::string_view view() const { return {p_, n_}; }
    operator std::string_view() const { return view(); }
    explicit operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }
    const char *data() const { return p_; }
    std::size_t size() const { return n_; }
    std::size_t length() const { return n_; }
    bool empty() const { return n_ == 0; }
    char operator[](std::size_t i) const { return p_[i]; }
    bool starts_with(std::string_view s) const { return view().starts_with(s); }

    void swap(Key &o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(owned_, o.owned_);
    }

    friend bool operator==(const Key &a, const Key &b) { return a.view() == b.view(); }
    friend std::strong_ordering operator<=>(const Key &a, const Key &b) {
        return a.view() <=> b.view();
    }
    template <class S>
        requires(std::convertible_to<const S &, std::string_view> && !std::same_as<S, Key>)
    friend bool operator==(const Key &a, const S &b) {
        return a.view() == std::string_view(b);
    }
    template <class S>
        requires(std::convertible_to<const S &, std::string_view> && !std::same_as<S, Key>)
    friend std::strong_ordering operator<=>(const Key &a, const S &b) {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const std::string &a, const Key &b) {
        std::string s(a);
        s.append(b.view());
        return s;
    }
    friend std::string operator+(const Key &a, const std::string &b) {
        std::string s(a.view());
        s.append(b);
        return s;
    }
    friend std::string operator+(const char *a, const Key &b) { return std::string(a) + b; }

  private:
    friend struct detail::Build;

    void assign(std::string_view s) {
        if (s.empty())
            return;
        CV_CHECK(s.size() <= UINT32_MAX, "JSON key too long");
        char *p = new char[s.size()];
        std::memcpy(p, s.data(), s.size());
        p_ = p;
        n_ = static_cast<std::uint32_t>(s.size());
        owned_ = true;
    }

    const char *p_ = "";
    std::uint32_t n_ = 0;
    bool owned_ = false;
};

// A value of 24 bytes: the payload, a length, the offset, the kind and how
// the payload is held. A parsed layout holds a million of these, so their
// size sets the tree's memory and speed.
class Value {
  public:
    // Constructors are defined below, once `Member` is complete.
    Value() = default;
    Value(Null) {}
    Value(std::nullptr_t) {}
    Value(bool b) : kind_(Kind::Bool) { p_.b = b; }
    Value(std::uint64_t u) : kind_(Kind::UInt) { p_.u = u; }
    // Any signed integer: stored as u64 when not negative, as the tree does.
    Value(std::int64_t i) {
        if (i >= 0) {
            kind_ = Kind::UInt;
            p_.u = static_cast<std::uint64_t>(i);
        } else {
            kind_ = Kind::NegInt;
            p_.i = i;
        }
    }
    Value(int i) : Value(static_cast<std::int64_t>(i)) {}
    Value(unsigned u) : Value(static_cast<std::uint64_t>(u)) {}
    Value(double d) : kind_(Kind::Double) { p_.d = d; }
    Value(std::string s);
    Value(const char *s) : Value(std::string_view(s)) {}
    Value(std::string_view s) : kind_(Kind::String), rep_(Rep::Owned) { p_.s = new std::string(s); }
    Value(Array a);
    Value(Object o);

    Value(const Value &o) { copy_from(o); }
    Value(Value &&o) noexcept { take(o); }
    Value &operator=(const Value &o);
    Value &operator=(Value &&o) noexcept;
    ~Value() {
        if (rep_ >= Rep::Owned)
            destroy();
    }

    Kind kind() const { return kind_; }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_number() const {
        auto k = kind();
        return k == Kind::UInt || k == Kind::NegInt || k == Kind::Double;
    }
    bool is_integer() const { return kind() == Kind::UInt || kind() == Kind::NegInt; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    // Accessors; calling one of the wrong kind is a broken invariant.
    bool as_bool() const {
        CV_CHECK(is_bool(), "JSON value is not a boolean");
        return p_.b;
    }
    std::uint64_t as_uint() const {
        CV_CHECK(kind() == Kind::UInt, "JSON value is not an unsigned integer");
        return p_.u;
    }
    std::int64_t as_negint() const {
        CV_CHECK(kind() == Kind::NegInt, "JSON value is not a negative integer");
        return p_.i;
    }
    double as_double() const {
        CV_CHECK(kind() == Kind::Double, "JSON value is not a double");
        return p_.d;
    }
    // Any number as the nearest double.
    double to_double() const {
        if (kind_ == Kind::Double)
            return p_.d;
        if (kind_ == Kind::UInt)
            return static_cast<double>(p_.u);
        CV_CHECK(kind_ == Kind::NegInt, "JSON value is not a number");
        return static_cast<double>(p_.i);
    }

    Text as_string() const {
        CV_CHECK(is_string(), "JSON value is not a string");
        if (rep_ == Rep::View) [[likely]]
            return std::string_view(p_.str, n_);
        return held_string();
    }
    ArrayView as_array() const {
        CV_CHECK(is_array(), "JSON value is not an array");
        if (rep_ == Rep::View) [[likely]]
            return {p_.arr, n_};
        return held_array();
    }
    ObjectView as_object() const;

    // Mutable access: a parsed root first becomes a tree of its own.
    std::string &as_string() {
        CV_CHECK(is_string(), "JSON value is not a string");
        own();
        return *p_.s;
    }
    Array &as_array() {
        CV_CHECK(is_array(), "JSON value is not an array");
        own();
        return *p_.a;
    }
    Object &as_object() {
        CV_CHECK(is_object(), "JSON value is not an object");
        own();
        return *p_.o;
    }

    // Object lookup: binary search in a key-ordered object, else a scan.
    const Value *find(std::string_view key) const;
    Value *find(std::string_view key);

    // Byte offset of the value's last character in the text it was parsed
    // from (for the library files' error positions); 0 when built in code.
    std::uint32_t offset() const { return offset_; }
    void set_offset(std::uint32_t o) { offset_ = o; }
    // For an object member's value parsed from text, the byte offset of the
    // last character of its key (where a repeated field is reported); 0
    // otherwise. It fills bytes the value's layout leaves free.
    std::uint32_t key_offset() const { return key_offset_; }
    void set_key_offset(std::uint32_t o) { key_offset_ = o; }

    // Equal kinds and equal contents; the offsets do not count.
    bool operator==(const Value &o) const;

  private:
    friend struct detail::Build;

    // How the payload is held. Plain: a scalar in place. View: a parsed
    // string or container in a document's arena. Owned: a string or
    // container of its own on the heap. Doc: a parsed root, holding (a share
    // of) its document.
    enum class Rep : std::uint8_t { Plain, View, Owned, Doc };

    union Payload {
        bool b;
        std::uint64_t u;
        std::int64_t i;
        double d;
        const char *str;
        const Value *arr;
        const Member *obj;
        std::string *s;
        Array *a;
        Object *o;
        detail::DocHead *doc;
    };

    const Value &root() const;
    // The text, elements or members of a value that owns them or holds a
    // document: out of line, so that the accessors inline for views.
    std::string_view held_string() const;
    ArrayView held_array() const;
    ObjectView held_object() const;
    // Takes over `o`'s payload into this value, whose payload is empty;
    // `o` is left null. A view is copied into a value of its own.
    void take(Value &o) noexcept;
    void copy_from(const Value &o);
    void destroy() noexcept;
    // Makes a parsed root a tree of its own; owned values stay as they are.
    void own() {
        if (rep_ != Rep::Owned)
            own_slow();
    }
    void own_slow();

    Payload p_{.u = 0};
    std::uint32_t n_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t key_offset_ = 0;
    Kind kind_ = Kind::Null;
    Rep rep_ = Rep::Plain;
};
static_assert(sizeof(Value) == 24, "a value stays 24 bytes");

struct Member {
    Key key;
    Value value;
    bool operator==(const Member &) const = default;
};

namespace detail {
// The head of a parsed document: its root and the count of values sharing
// it. The arena behind it is private to the parser.
struct DocHead {
    Value root;
    std::atomic<std::uint32_t> refs{1};
};
void release(DocHead *doc) noexcept;
} // namespace detail

inline const Value &Value::root() const {
    return p_.doc->root;
}

inline ObjectView Value::as_object() const {
    CV_CHECK(is_object(), "JSON value is not an object");
    if (rep_ == Rep::View) [[likely]]
        return {p_.obj, n_};
    return held_object();
}

inline Value::Value(std::string s) : kind_(Kind::String), rep_(Rep::Owned) {
    p_.s = new std::string(std::move(s));
}
inline Value::Value(Array a) : kind_(Kind::Array), rep_(Rep::Owned) {
    p_.a = new Array(std::move(a));
}
inline Value::Value(Object o) : kind_(Kind::Object), rep_(Rep::Owned) {
    p_.o = new Object(std::move(o));
}

inline void Value::take(Value &o) noexcept {
    if (o.rep_ == Rep::View) {
        copy_from(o);
        return;
    }
    p_ = o.p_;
    n_ = o.n_;
    offset_ = o.offset_;
    key_offset_ = o.key_offset_;
    kind_ = o.kind_;
    rep_ = o.rep_;
    if (o.rep_ != Rep::Plain) {
        o.rep_ = Rep::Plain;
        o.kind_ = Kind::Null;
        o.p_.u = 0;
    }
}

inline Value &Value::operator=(Value &&o) noexcept {
    if (this == &o)
        return *this;
    if (rep_ < Rep::Owned) {
        take(o);
        return *this;
    }
    // `o` may live inside this value's own payload: move it out first.
    Value tmp(std::move(o));
    destroy();
    rep_ = Rep::Plain;
    take(tmp);
    return *this;
}

inline Value &Value::operator=(const Value &o) {
    if (this != &o) {
        Value tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}

// Builds an object held in key order with one member per key; of repeated
// keys the later one wins. For objects built in code.
Object make_object(std::vector<Member> members);
// Inserts or replaces `key` in a key-ordered object.
void set_member(Object &obj, std::string_view key, Value value);

} // namespace cv::json

template <> struct fmt::formatter<cv::json::Text> : fmt::formatter<std::string_view> {
    template <class Ctx> auto format(const cv::json::Text &t, Ctx &ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(t), ctx);
    }
};

template <> struct fmt::formatter<cv::json::Key> : fmt::formatter<std::string_view> {
    template <class Ctx> auto format(const cv::json::Key &k, Ctx &ctx) const {
        return fmt::formatter<std::string_view>::format(k.view(), ctx);
    }
};
