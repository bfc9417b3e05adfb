#pragma once
// Helpers private to the Orvinta link: first-match indexes over lists,
// JSON objects built in key order, numbers as Orvinta takes them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/json/value.hpp"

namespace cv {
struct Layout;
enum class SignalKind : std::uint8_t;
}

namespace cv::ov::detail {

// Key → position of the first element with that key, as the layout's and
// the registry's lookups take them. The keys are views into `list`.
template <class List, class Key>
std::unordered_map<std::string_view, std::size_t> first_positions(const List &list, Key key) {
    std::unordered_map<std::string_view, std::size_t> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        out.emplace(std::string_view(key(list[i])), i);
    return out;
}

// The same over an optional key; elements without one are left out.
template <class List, class Key>
std::unordered_map<std::string_view, std::size_t> first_positions_opt(const List &list, Key key) {
    std::unordered_map<std::string_view, std::size_t> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const auto &k = key(list[i]))
            out.emplace(std::string_view(*k), i);
    return out;
}

inline const std::size_t *lookup(const std::unordered_map<std::string_view, std::size_t> &m, std::string_view k) {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
}

// An object held in key order; of repeated keys the later one.
inline json::Value obj(std::vector<json::Member> members) { return json::Value(json::make_object(std::move(members))); }

// A member written in a braced list. Key and value are mutable so that
// `obj` moves them out of the list: a list's elements are const, and a
// vector made from them would copy every key and value, whole arrays of
// items included.
struct Field {
    mutable json::Key key;
    mutable json::Value value;
};
inline json::Value obj(std::initializer_list<Field> fields) {
    std::vector<json::Member> members;
    members.reserve(fields.size());
    for (const Field &f : fields)
        members.push_back(json::Member{std::move(f.key), std::move(f.value)});
    return obj(std::move(members));
}

// A length or distance as Orvinta takes it: rounded half away from zero,
// clamped to 0 … 4294967295, an unsigned integer; a number that is not
// finite is sent as 0.
inline json::Value mm_value(double v) {
    if (!std::isfinite(v) || v <= 0)
        return json::Value(std::uint64_t{0});
    double r = std::round(v);
    if (r >= 4294967295.0)
        return json::Value(std::uint64_t{4294967295u});
    return json::Value(static_cast<std::uint64_t>(r));
}

inline std::string join(const std::vector<std::string> &parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// The string member of an object, or null.
inline const json::Value *string_member(const json::Value &v, std::string_view key) {
    const json::Value *m = v.find(key);
    return m && m->is_string() ? m : nullptr;
}

// The value at a path of member names (a JSON Pointer's tokens), or null.
const json::Value *at_path(const json::Value &v, std::initializer_list<std::string_view> path);

// Orvinta's signal type for a signal of the plan: its aspects, or shunting.
std::string_view signal_type(SignalKind k);

} // namespace cv::ov::detail
