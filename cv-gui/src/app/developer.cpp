/*
 * Writes a near gap between two track ends as one line with fixed decimals and a point as the
 * decimal sign, counts the joins on record, and reduces a gap to the two ends that a join names.
 */
#include "app/developer.hpp"

#include <fmt/format.h>

namespace cv::gui::developer {

std::string gap_end_text(const Layout &l, const EdgeEnd &end) {
    const Edge *e = edge_by_id(l, end.edge);
    return fmt::format("{} {}", end.edge, e ? e->source.part_no : std::string());
}

std::string gap_text(const Layout &l, const NearGap &gap) {
    return fmt::format("{} ↔ {}: {:.1f} mm, {:.1f}°, {:.0f} mm height", gap_end_text(l, gap.first),
                       gap_end_text(l, gap.second), gap.distance_mm, gap.angle_deg, gap.height_mm);
}

std::size_t confirmed_closures(const Layout &l) {
    return l.plan_edits.bridges.size();
}

plan_edit::Bridge pair_of(const NearGap &gap) {
    return {gap.first, gap.second};
}

} // namespace cv::gui::developer
