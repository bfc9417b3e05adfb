#include "app/plan_props.hpp"

#include <algorithm>

namespace cv::gui::plan_props {

Range range_of(const LimitRow &row, const LayoutSettings &s) {
    const double k = row.length ? 87.0 / s.limits().scale : 1.0;
    return {row.lo * k, row.hi * k};
}

double shown_value(const LimitRow &row, const LayoutSettings &s) {
    const std::optional<double> &set = s.*row.setting;
    return set ? *set : s.limits().*row.fallback;
}

double blend_default(const LayoutSettings &s) {
    return 5220.0 / std::max(s.limits().scale, 1.0);
}

} // namespace cv::gui::plan_props
