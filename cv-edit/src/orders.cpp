/*
 * Compares texts lower-cased, so "Abc" and "abc" tie and a stable sort keeps their order.
 */
#include "orders.hpp"

#include "cv/base/unicode_case.hpp"

namespace cv::edit::order {

bool lowered_less(std::string_view a, std::string_view b) { return lower_unicode(a) < lower_unicode(b); }

} // namespace cv::edit::order
