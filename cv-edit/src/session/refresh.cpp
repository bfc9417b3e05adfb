/*
 * Brings what depends on a layout's track up to date in place: rail grades where needed, then
 * sections split at gaps, then kit bridges, counting the last two.
 */
#include "cv/edit/refresh.hpp"

#include <algorithm>
#include <cmath>

#include "ops/bridges.hpp"
#include "cv/layout/sections.hpp"
#include "cv/layout/terrain/grade.hpp"

namespace cv::edit {

DerivedCounts refresh_derived(Layout &l) {
    const bool has_slopes =
        std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.slope_a.has_value(); });
    const bool climbs = std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) {
        return std::abs(e.height_a - e.height_b) > 1e-9;
    });
    // One edge with a start slope set keeps the whole layout from being refitted, and so does a
    // plan without climbs.
    if (!has_slopes && climbs)
        grade::refit_layout(l, 0.0);
    DerivedCounts c;
    c.sections_split = split_sections_at_gaps(l);
    c.bridges_refitted = bridges::refit_kit_bridges(l);
    return c;
}

} // namespace cv::edit
