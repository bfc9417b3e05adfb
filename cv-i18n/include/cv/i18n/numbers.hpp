#pragma once
// Numbers shown in the interface language and numbers typed by the user.
// The parsers take a point and a comma alike, whatever the language.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cv::i18n {

// `value` with exactly `decimals` digits after the separator: the exact
// binary value rounded to nearest, ties to even; no grouping; the minus sign
// kept when a negative value rounds to zero ("-0.0"). A comma in German.
std::string fmt_decimal(double value, std::size_t decimals);

// `text` (a number written with a point) with every point turned into a
// comma when German is current.
std::string localize_decimal(std::string text);

// A typed number, possibly a sum or product ("600/2"); anything after the
// last digit or point is ignored ("12 mm" reads 12). None when it does not
// read.
std::optional<double> parse_number(std::string_view text);

// A typed length in millimetres: an expression with an optional trailing
// unit mm, cm, m (applied to the whole expression: "10+5cm" is 150), or °
// and % (factor 1). A bare number is taken as it stands.
std::optional<double> parse_length(std::string_view text);

// The calculator both parsers end in: numbers joined by + - * /, where * and
// / bind tighter, everything associates to the left and there are no
// parentheses. Division by zero gives an infinity or NaN, not none.
std::optional<double> eval_expr(std::string_view text);

} // namespace cv::i18n
