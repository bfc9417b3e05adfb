#pragma once
// Formatting a parsed message value with named arguments.

#include <span>
#include <string>

#include "cv/i18n/lookup.hpp"
#include "pattern.hpp"
#include "plural.hpp"

namespace cv::i18n {

// Appends `pattern` with `args` put in to `out`. A number prints in its
// shortest form with a point; a variable without an argument prints as
// "{$name}"; a select expression takes the first variant whose key matches,
// else its default. Of several arguments with one name the last counts.
void format_pattern(const Pattern &pattern, std::span<const MessageArg> args, PluralRule plural,
                    std::string &out);

// `n` as a message shows it: "3", "2.5", "-0.001", no exponent, no grouping.
void append_number(double n, std::string &out);

} // namespace cv::i18n
