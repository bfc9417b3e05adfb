#pragma once
// CLDR cardinal plural categories of the bundle languages.

#include <string_view>

namespace cv::i18n {

// The category name ("one", "other") of `n` with no fraction digits shown
// beyond its shortest form.
using PluralRule = std::string_view (*)(double n);

// English and German share the rule: "one" for 1 and -1, "other" else.
std::string_view plural_en_de(double n);

// Whether `key` names a CLDR plural category (zero, one, two, few, many,
// other): such a variant key selects by category, never by text.
bool is_plural_category(std::string_view key);

} // namespace cv::i18n
