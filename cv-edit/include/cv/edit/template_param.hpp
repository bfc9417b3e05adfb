#pragma once
// One parameter of a template generator as clients and the editor's
// inspector see it, and the lenient reading of parameter values: a value of
// the wrong JSON type counts as absent, never as an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::edit {

struct TemplateParam {
    std::string key;
    std::string label;                 // English
    std::string kind;                  // "choice", "number", "integer" or "bool"
    json::Value default_value;         // null when there is none
    std::vector<json::Value> choices;  // allowed (or offered) values; empty otherwise
    std::optional<std::string> unit;   // "mm" for lengths
    bool operator==(const TemplateParam &) const = default;

    // An object in key order: `choices` (when not empty), `default`, `key`,
    // `kind`, `label`, `unit` (when set, "" kept).
    json::Value to_json() const;
};

namespace template_values {

// Any JSON number, integers converted.
std::optional<double> number(const json::Value &params, std::string_view key);
// As `number`, a float rounded half away from zero first.
std::optional<double> rounded(const json::Value &params, std::string_view key);
// Only a number stored as an unsigned integer: 1.0 and -1 count as absent.
std::optional<std::uint64_t> uint(const json::Value &params, std::string_view key);
std::optional<bool> flag(const json::Value &params, std::string_view key);
std::optional<std::string> text(const json::Value &params, std::string_view key);

} // namespace template_values

} // namespace cv::edit
