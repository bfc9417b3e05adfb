#pragma once
// The decisions behind the developer panel's rows: how a pair of open ends
// that almost meet is written, and how many such pairs were confirmed closed.

#include <cstddef>
#include <string>

#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::developer {

// The gap rows shown at most; the rest are counted in one line.
inline constexpr std::size_t kGapRowsShown = 60;

// "<edge> <part number>"; "<edge> " once the edge has gone.
std::string gap_end_text(const Layout &l, const EdgeEnd &end);
// "<end> ↔ <end>: <mm> mm, <deg>°, <height> mm height".
std::string gap_text(const Layout &l, const NearGap &gap);
// The joins the plan's edits record.
std::size_t confirmed_closures(const Layout &l);
plan_edit::Bridge pair_of(const NearGap &gap);

} // namespace cv::gui::developer
