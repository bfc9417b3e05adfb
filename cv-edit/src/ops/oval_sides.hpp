#pragma once
// The straight sides of an oval with turnouts in them: straights for both
// sides (and for a passing loop's own track) that make them as long as each
// other, so that the oval closes on its joints and not within the
// tolerance. Millimetres.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ops/templates.hpp"

namespace cv::edit::templates {

struct SideNeeds {
    double first_fixed_mm = 0;           // track other than the straights on the first side
    double second_fixed_mm = 0;          // and on the second
    std::optional<double> loop_short_mm; // a loop track is this much shorter than a side
    double longest_mm = 0;               // the room for a side
    double slack_mm = 0.3;               // how much two lengths that join may differ
};

struct OvalSides {
    double length_mm = 0;             // of each side, its turnouts included
    std::vector<std::string> first;   // the straights of the first side, in laying order
    std::vector<std::string> second;  // of the second side
    std::optional<std::vector<std::string>> loop; // none: no straights make the loop track
};

// The longest sides that fit, with the fewest pieces among those within
// 50 mm of the longest, and never shorter than the loop track's legs need;
// a loop track made of straights wins over one that is not. None when not
// even the fixed track fits.
std::optional<OvalSides> equal_sides(std::span<const StraightInfo> straights, const SideNeeds &needs);

// The length of the shortest sides `equal_sides` finds when the room is no
// limit (up to `kMaxOvalSideMm`): what a board must hold between the
// curves. None when no sides are found at all.
std::optional<double> shortest_sides(std::span<const StraightInfo> straights, const SideNeeds &needs);

} // namespace cv::edit::templates
