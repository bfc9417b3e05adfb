#include "plural.hpp"

#include <cmath>

namespace cv::i18n {

std::string_view plural_en_de(double n) {
    // "i = 1 and v = 0": the integer part is 1 and no fraction digit is
    // visible. Numbers print in their shortest form, so only exactly ±1 has
    // no visible fraction.
    return std::fabs(n) == 1.0 ? "one" : "other";
}

bool is_plural_category(std::string_view key) {
    return key == "zero" || key == "one" || key == "two" || key == "few" || key == "many" ||
           key == "other";
}

} // namespace cv::i18n
