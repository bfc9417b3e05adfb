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
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cv::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

struct Null {
    bool operator==(const Null &) const = default;
};

enum class Kind : std::uint8_t { Null, Bool, UInt, NegInt, Double, String, Array, Object };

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

    Kind kind() const { return static_cast<Kind>(data_.index()); }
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
    bool as_bool() const;
    std::uint64_t as_uint() const;
    std::int64_t as_negint() const;
    double as_double() const;
    // Any number as the nearest double.
    double to_double() const;
    const std::string &as_string() const;
    std::string &as_string();
    const Array &as_array() const;
    Array &as_array();
    const Object &as_object() const;
    Object &as_object();

    // Object lookup: binary search in a key-ordered object, else a scan.
    const Value *find(std::string_view key) const;
    Value *find(std::string_view key);

    // Byte offset of the value's last character in the text it was parsed
    // from (for the library files' error positions); 0 when built in code.
    std::uint32_t offset() const { return offset_; }
    void set_offset(std::uint32_t o) { offset_ = o; }

    bool operator==(const Value &o) const;

private:
    std::variant<Null, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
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
inline Value::Value(bool b) : data_(b) {}
inline Value::Value(std::uint64_t u) : data_(u) {}
inline Value::Value(std::int64_t i) {
    if (i >= 0)
        data_ = static_cast<std::uint64_t>(i);
    else
        data_ = i;
}
inline Value::Value(int i) : Value(static_cast<std::int64_t>(i)) {}
inline Value::Value(unsigned u) : Value(static_cast<std::uint64_t>(u)) {}
inline Value::Value(double d) : data_(d) {}
inline Value::Value(std::string s) : data_(std::move(s)) {}
inline Value::Value(const char *s) : data_(std::string(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(Array a) : data_(std::move(a)) {}
inline Value::Value(Object o) : data_(std::move(o)) {}

inline bool Value::operator==(const Value &o) const { return data_ == o.data_; }

// Builds an object held in key order with one member per key; of repeated
// keys the later one wins. For objects built in code.
Object make_object(std::vector<Member> members);
// Inserts or replaces `key` in a key-ordered object.
void set_member(Object &obj, std::string key, Value value);

} // namespace cv::json
