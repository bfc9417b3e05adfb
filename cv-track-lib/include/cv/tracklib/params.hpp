#pragma once
// Parametric parts: a part entry's `template` is a part definition written
// as a JSON value in which every string holding a "$" is an expression over
// the part's parameter values (expression.hpp). Expanding fills the values
// in, puts the points the template leaves without a place where a road
// ends, and reads the result as a `PartDef`. Pure functions: the template
// is never changed.

#include <span>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/tracklib/expression.hpp"
#include "cv/tracklib/part_def.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::tracklib::params {

// Arrays and objects a template may nest before substitution gives up;
// templates built in code are not limited by the parser's depth.
inline constexpr int kMaxTemplateDepth = 128;

// Checks the given values against the part's parameters: every given name
// must be a parameter; each parameter takes its given value or its default,
// which must be finite and within [min, max] (1e-9 tolerance).
[[nodiscard]] Result<ParamValues> resolve_values(std::span<const ParamDef> params, const ParamValues &given);

// The template with every "$" string replaced by its value (null when not
// finite), objects in key order with one member per key.
[[nodiscard]] Result<json::Value> substitute(const json::Value &tmpl, const ParamValues &values);

// Substitutes, places unplaced points from the roads and reads the result
// as a part definition. The part check is the caller's.
[[nodiscard]] Result<PartDef> expand_template(const json::Value &tmpl, const ParamValues &values);

// The definition of `entry` for the given values: `found` (the definition
// the lookup gave) unchanged when the entry has no template, whatever the
// values; else the template expanded with the resolved values. The lookup
// before and the part check after are `Library::part_for_values`'.
[[nodiscard]] Result<PartDef> instantiate(const PartEntry &entry, const PartDef &found, const ParamValues &given);

} // namespace cv::tracklib::params
