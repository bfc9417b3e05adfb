#include "cv/json/value.hpp"

#include <algorithm>

#include "cv/base/check.hpp"

namespace cv::json {

bool Value::as_bool() const {
    CV_CHECK(is_bool(), "JSON value is not a boolean");
    return std::get<bool>(data_);
}
std::uint64_t Value::as_uint() const {
    CV_CHECK(kind() == Kind::UInt, "JSON value is not an unsigned integer");
    return std::get<std::uint64_t>(data_);
}
std::int64_t Value::as_negint() const {
    CV_CHECK(kind() == Kind::NegInt, "JSON value is not a negative integer");
    return std::get<std::int64_t>(data_);
}
double Value::as_double() const {
    CV_CHECK(kind() == Kind::Double, "JSON value is not a double");
    return std::get<double>(data_);
}
double Value::to_double() const {
    switch (kind()) {
    case Kind::UInt:
        return static_cast<double>(std::get<std::uint64_t>(data_));
    case Kind::NegInt:
        return static_cast<double>(std::get<std::int64_t>(data_));
    case Kind::Double:
        return std::get<double>(data_);
    default:
        CV_CHECK(false, "JSON value is not a number");
    }
    return 0;
}
const std::string &Value::as_string() const {
    CV_CHECK(is_string(), "JSON value is not a string");
    return std::get<std::string>(data_);
}
std::string &Value::as_string() {
    CV_CHECK(is_string(), "JSON value is not a string");
    return std::get<std::string>(data_);
}
const Array &Value::as_array() const {
    CV_CHECK(is_array(), "JSON value is not an array");
    return std::get<Array>(data_);
}
Array &Value::as_array() {
    CV_CHECK(is_array(), "JSON value is not an array");
    return std::get<Array>(data_);
}
const Object &Value::as_object() const {
    CV_CHECK(is_object(), "JSON value is not an object");
    return std::get<Object>(data_);
}
Object &Value::as_object() {
    CV_CHECK(is_object(), "JSON value is not an object");
    return std::get<Object>(data_);
}

namespace {
bool key_ordered(const Object &o) {
    for (size_t i = 1; i < o.size(); ++i)
        if (!(o[i - 1].key < o[i].key))
            return false;
    return true;
}
} // namespace

const Value *Value::find(std::string_view key) const {
    if (!is_object())
        return nullptr;
    const Object &o = std::get<Object>(data_);
    if (o.size() > 8 && key_ordered(o)) {
        auto it = std::lower_bound(o.begin(), o.end(), key,
                                   [](const Member &m, std::string_view k) { return m.key < k; });
        return it != o.end() && it->key == key ? &it->value : nullptr;
    }
    // The last of repeated keys wins, as when the tree is built.
    const Value *found = nullptr;
    for (const Member &m : o)
        if (m.key == key)
            found = &m.value;
    return found;
}

Value *Value::find(std::string_view key) {
    return const_cast<Value *>(static_cast<const Value *>(this)->find(key));
}

Object make_object(std::vector<Member> members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const Member &a, const Member &b) { return a.key < b.key; });
    Object out;
    out.reserve(members.size());
    for (auto &m : members) {
        if (!out.empty() && out.back().key == m.key)
            out.back().value = std::move(m.value);
        else
            out.push_back(std::move(m));
    }
    return out;
}

void set_member(Object &obj, std::string key, Value value) {
    auto it = std::lower_bound(obj.begin(), obj.end(), key,
                               [](const Member &m, const std::string &k) { return m.key < k; });
    if (it != obj.end() && it->key == key)
        it->value = std::move(value);
    else
        obj.insert(it, Member{std::move(key), std::move(value)});
}

} // namespace cv::json
