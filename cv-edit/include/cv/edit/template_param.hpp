#pragma once
// One parameter of a template generator as clients and the editor's
// inspector see it, the reading of a client's parameters by that
// description, and the lenient readers of the values read: a value of the
// wrong JSON type counts as absent, never as an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/outcome.hpp"
#include "cv/json/value.hpp"

namespace cv::edit {

struct TemplateParam {
    std::string key;
    std::string label;                 // English
    std::string kind;                  // "choice", "number", "integer" or "bool"
    json::Value default_value;         // null when there is none
    std::vector<json::Value> choices;  // allowed (or offered) values; empty otherwise
    std::optional<std::string> unit;   // "mm" for lengths
    // The range a "number" or "integer" takes; a value beyond is taken at the bound.
    std::optional<double> min = std::nullopt;
    std::optional<double> max = std::nullopt;
    bool operator==(const TemplateParam &) const = default;

    // An object in key order: `choices` (when not empty), `default`, `key`,
    // `kind`, `label`, `max`, `min` (each when set), `unit` (when set, ""
    // kept).
    json::Value to_json() const;
};

// A client's parameters as a generator reads them by their description: a
// key it does not describe, null, a value of another JSON type than its
// kind's (a "choice" takes the type of its choices) and a value beyond its
// range are not passed on as they came. Each but null is named in a
// warning, which says what was taken instead: the default (the parameter's
// `default_value`, none when null), the bound, or for an "integer" a
// fraction's nearest whole number.
struct ReadTemplateParams {
    json::Value values; // an object
    std::vector<EditWarning> warnings;
};
ReadTemplateParams read_template_params(std::string_view generator,
                                        const std::vector<TemplateParam> &described,
                                        const json::Value &params);
// A template's refusal with the parameters it did not read as they came,
// which may be why: "no curve of radius 515 in X (turns was \"3\", not a
// number: the default 2 was used)".
std::string with_params_not_read(std::string message, const std::vector<EditWarning> &warnings);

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
