#pragma once
// Reading the arguments of a query or request: a member counts only when
// the arguments are an object and the member has the expected JSON type.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cv/json/value.hpp"

namespace cv::edit {

inline const json::Value *arg(const json::Value &args, std::string_view key) {
    return args.is_object() ? args.find(key) : nullptr;
}

inline std::optional<std::string_view> arg_string(const json::Value &args, std::string_view key) {
    const auto *v = arg(args, key);
    if (v && v->is_string())
        return std::string_view(v->as_string());
    return std::nullopt;
}

inline std::optional<json::ArrayView> arg_array(const json::Value &args, std::string_view key) {
    const auto *v = arg(args, key);
    if (v && v->is_array())
        return v->as_array();
    return std::nullopt;
}

// A non-negative integer, else the default.
inline std::uint64_t arg_limit(const json::Value &args, std::string_view key, std::uint64_t dflt) {
    const auto *v = arg(args, key);
    return v && v->kind() == json::Kind::UInt ? v->as_uint() : dflt;
}

inline json::Value error_reply(std::string text) {
    return json::Value(json::make_object({{"error", json::Value(std::move(text))}}));
}

inline json::Value finite_or_null_value(double v) {
    return std::isfinite(v) ? json::Value(v) : json::Value(nullptr);
}

} // namespace cv::edit
