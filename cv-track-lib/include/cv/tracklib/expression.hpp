#pragma once
// The arithmetic of parametric part templates: numbers, "$name" values,
// + - * /, brackets, sin, cos, tan (degrees) and sqrt, in 64-bit IEEE
// arithmetic. Division by zero and roots of negatives give infinities and
// NaN, not errors.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"

namespace cv::tracklib {

// Parameter values of a parametric part by name (case-sensitive).
using ParamValues = std::map<std::string, double>;

namespace params {

// Brackets, signs and function calls one expression may nest; templates
// come from the user's library files.
inline constexpr int kMaxExpressionDepth = 64;
// Bytes of an expression, or of a part of it, that an error message quotes
// before "…": expressions come from files and may be megabytes long.
inline constexpr std::size_t kMaxQuotedExpression = 1000;

[[nodiscard]] Result<double> evaluate(std::string_view expr, const ParamValues &values);

} // namespace params
} // namespace cv::tracklib
