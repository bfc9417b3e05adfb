#include "cv/json/value.hpp"

#include <algorithm>

#include "cv/base/check.hpp"

namespace cv::json {

double Value::to_double() const {
    switch (kind()) {
    case Kind::UInt:
        return static_cast<double>(p_.u);
    case Kind::NegInt:
        return static_cast<double>(p_.i);
    case Kind::Double:
        return p_.d;
    default:
        CV_CHECK(false, "JSON value is not a number");
    }
    return 0;
}

void Value::copy_from(const Value &o) {
    switch (o.kind_) {
    case Kind::String:
        new (&p_.s) std::string(o.p_.s);
        break;
    case Kind::Array:
        new (&p_.a) Array(o.p_.a);
        break;
    case Kind::Object:
        new (&p_.o) Object(o.p_.o);
        break;
    default:
        p_.u = o.p_.u;
    }
    kind_ = o.kind_;
    offset_ = o.offset_;
}

bool Value::operator==(const Value &o) const {
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return p_.b == o.p_.b;
    case Kind::UInt:
        return p_.u == o.p_.u;
    case Kind::NegInt:
        return p_.i == o.p_.i;
    case Kind::Double:
        return p_.d == o.p_.d;
    case Kind::String:
        return p_.s == o.p_.s;
    case Kind::Array:
        return p_.a == o.p_.a;
    case Kind::Object:
        return p_.o == o.p_.o;
    }
    return false;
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
    const Object &o = p_.o;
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
