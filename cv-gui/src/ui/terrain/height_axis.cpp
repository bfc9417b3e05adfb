/*
 * Chooses round height steps for a plot and draws its grid lines and labels. Both drawing calls
 * walk the same steps through one helper, so a label always sits on its line although the two are
 * painted separately. A plot without a usable range draws nothing.
 */
#include "ui/terrain/height_axis.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/i18n/numbers.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/core/probe.hpp"

namespace cv::gui::terrain_axis {

namespace {

constexpr float kLabelSize = 10;

// Screen y grows downwards, so heights are taken off the bottom: with bottom 200, top 0 and a
// range of 0 to 100 mm, 25 mm lands at 150.
float y_of(const Axis &a, double h) {
    return a.bottom -
           static_cast<float>((h - a.low_mm) / (a.high_mm - a.low_mm)) * (a.bottom - a.top);
}

// The heights labelled, lowest first; none for a plot without a range.
template <class F> void each_step(const Axis &a, F &&f) {
    // The negated comparison also turns away NaN. The cap of 1000 steps in the loop ends it even
    // if the step were too small to move `h`.
    const double range = a.high_mm - a.low_mm;
    if (!(range > 0) || !std::isfinite(range) || !(a.bottom > a.top))
        return;
    const double step = step_mm(range, a.bottom - a.top);
    int k = 0;
    for (double h = std::ceil(a.low_mm / step) * step; h <= a.high_mm && k < 1000; h += step, ++k)
        f(k, h + 0.0, y_of(a, h)); // + 0.0: the ceiling of a small negative height is -0, shown "-0"
}

} // namespace

double step_mm(double range_mm, float plot_height, float min_gap, double min_step) {
    if (!(range_mm > 0) || !std::isfinite(range_mm) || !(plot_height > 0))
        return min_step;
    // For 100 mm on 100 points with a gap of 16, at least 16 mm is wanted: the decade is 10, 10 is
    // too small and 20 is returned. The slack of 1e-9 keeps rounding noise from skipping an exact
    // match.
    const double wanted = std::max(range_mm * min_gap / plot_height, min_step);
    double decade = std::pow(10.0, std::floor(std::log10(wanted)));
    for (;; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * decade >= wanted - 1e-9)
                return m * decade;
}

void grid(ui::Painter &painter, const Axis &a) {
    each_step(a, [&](int, double, float y) {
        painter.line(ImVec2(a.grid_left, y), ImVec2(a.grid_right, y), ui::Stroke{0.5f, a.grid});
    });
}

void labels(ui::Painter &painter, const Axis &a) {
    const ui::TextStyle style{.size = kLabelSize, .colour = a.label, .anchor = {0, 0.5f}};
    ui::Probe *probe = ui::context().probe;
    each_step(a, [&](int k, double h, float y) {
        const std::string text = i18n::fmt_decimal(h, 0);
        painter.text(ImVec2(a.label_x, y), text, style);
        // The text is anchored at its left edge and vertical middle, so the logged box starts half
        // its height above `y`.
        if (probe && !a.probe_key.empty()) {
            const ImVec2 size = painter.text_size(text, style);
            probe->log(ui::ProbeEntry{fmt::format("{}:{}", a.probe_key, k),
                                      a.label_x,
                                      y - size.y / 2,
                                      size.x,
                                      size.y,
                                      {},
                                      text,
                                      {}});
        }
    });
}

} // namespace cv::gui::terrain_axis
