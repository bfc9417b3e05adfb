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

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/check.hpp"

namespace cv::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

struct Null {
    bool operator==(const Null &) const = default;
};

enum class Kind : std::uint8_t { Null, Bool, UInt, NegInt, Double, String, Array, Object };

// A tagged union of 40 bytes: the payload, then the kind beside the offset.
// A parsed layout holds a million of these, so their size and the cost of
// moving and destroying them set the tree's memory and speed.
class Value {
  public:
    // Constructors are defined below, once `Member` is complete.
    Value();
    Value(Null);
    Value(std::nullptr_t);
    Value(bool b);
    Value(std::uint64_t u);
    // Any signed integer: stored as u64 when not negative, as the tree does.
    Value(std::int64_t i);
    Value(int i);
    Value(unsigned u);
    Value(double d);
    Value(std::string s);
    Value(const char *s);
    Value(std::string_view s);
    Value(Array a);
    Value(Object o);

    Value(const Value &o);
    Value(Value &&o) noexcept;
    Value &operator=(const Value &o);
    Value &operator=(Value &&o) noexcept;
    ~Value();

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
    double to_double() const;
    const std::string &as_string() const {
        CV_CHECK(is_string(), "JSON value is not a string");
        return p_.s;
    }
    std::string &as_string() {
        CV_CHECK(is_string(), "JSON value is not a string");
        return p_.s;
    }
    const Array &as_array() const {
        CV_CHECK(is_array(), "JSON value is not an array");
        return p_.a;
    }
    Array &as_array() {
        CV_CHECK(is_array(), "JSON value is not an array");
        return p_.a;
    }
    const Object &as_object() const {
        CV_CHECK(is_object(), "JSON value is not an object");
        return p_.o;
    }
    Object &as_object() {
        CV_CHECK(is_object(), "JSON value is not an object");
        return p_.o;
    }

    // Object lookup: binary search in a key-ordered object, else a scan.
    const Value *find(std::string_view key) const;
    Value *find(std::string_view key);

    // Byte offset of the value's last character in the text it was parsed
    // from (for the library files' error positions); 0 when built in code.
    std::uint32_t offset() const { return offset_; }
    void set_offset(std::uint32_t o) { offset_ = o; }

    // Equal kinds and equal contents; the offset does not count.
    bool operator==(const Value &o) const;

  private:
    union Payload {
        bool b;
        std::uint64_t u;
        std::int64_t i;
        double d;
        std::string s;
        Array a;
        Object o;
        Payload() : u(0) {}
        ~Payload() {}
    };

    // Takes over `o`'s payload into this value, whose payload is empty.
    void take(Value &&o) noexcept;
    void copy_from(const Value &o);
    void destroy() noexcept;

    Payload p_;
    Kind kind_ = Kind::Null;
    std::uint32_t offset_ = 0;
};

struct Member {
    std::string key;
    Value value;
    bool operator==(const Member &) const = default;
};

inline Value::Value() = default;
inline Value::Value(Null) {}
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : kind_(Kind::Bool) {
    p_.b = b;
}
inline Value::Value(std::uint64_t u) : kind_(Kind::UInt) {
    p_.u = u;
}
inline Value::Value(std::int64_t i) {
    if (i >= 0) {
        kind_ = Kind::UInt;
        p_.u = static_cast<std::uint64_t>(i);
    } else {
        kind_ = Kind::NegInt;
        p_.i = i;
    }
}
inline Value::Value(int i) : Value(static_cast<std::int64_t>(i)) {}
inline Value::Value(unsigned u) : Value(static_cast<std::uint64_t>(u)) {}
inline Value::Value(double d) : kind_(Kind::Double) {
    p_.d = d;
}
inline Value::Value(std::string s) : kind_(Kind::String) {
    new (&p_.s) std::string(std::move(s));
}
inline Value::Value(const char *s) : kind_(Kind::String) {
    new (&p_.s) std::string(s);
}
inline Value::Value(std::string_view s) : kind_(Kind::String) {
    new (&p_.s) std::string(s);
}
inline Value::Value(Array a) : kind_(Kind::Array) {
    new (&p_.a) Array(std::move(a));
}
inline Value::Value(Object o) : kind_(Kind::Object) {
    new (&p_.o) Object(std::move(o));
}

inline void Value::take(Value &&o) noexcept {
    switch (o.kind_) {
    case Kind::String:
        new (&p_.s) std::string(std::move(o.p_.s));
        break;
    case Kind::Array:
        new (&p_.a) Array(std::move(o.p_.a));
        break;
    case Kind::Object:
        new (&p_.o) Object(std::move(o.p_.o));
        break;
    default:
        p_.u = o.p_.u;
    }
    kind_ = o.kind_;
    offset_ = o.offset_;
}

inline void Value::destroy() noexcept {
    switch (kind_) {
    case Kind::String:
        p_.s.~basic_string();
        break;
    case Kind::Array:
        p_.a.~Array();
        break;
    case Kind::Object:
        p_.o.~Object();
        break;
    default:
        break;
    }
}

inline Value::Value(const Value &o) {
    copy_from(o);
}
inline Value::Value(Value &&o) noexcept {
    take(std::move(o));
}
inline Value::~Value() {
    destroy();
}

inline Value &Value::operator=(Value &&o) noexcept {
    if (this == &o)
        return *this;
    if (kind_ < Kind::String) {
        take(std::move(o));
        return *this;
    }
    // `o` may live inside this value's own payload: move it out first.
    Value tmp(std::move(o));
    destroy();
    take(std::move(tmp));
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
void set_member(Object &obj, std::string key, Value value);

} // namespace cv::json
