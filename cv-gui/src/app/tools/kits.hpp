#pragma once
// Which building kits the buildings panel lists, and which of the pieces
// under a click the Flex tool can adopt as flex track.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::tracklib {
struct Kit;
}

namespace cv::gui {

namespace kit_list {

// The kit categories the buildings panel shows, as its groups.
inline constexpr std::array<std::string_view, 8> kBuildingCategories{
    "house", "detail", "figure", "station", "platform", "industry", "goods_shed", "road_vehicle",
};

struct Filter {
    std::optional<std::string> group; // a category; none: every group
    std::vector<std::string> words;   // each must occur, compared as typed
};

// A kit of a building category, of the chosen group, whose part number,
// names and category, lower-cased, hold every word.
bool matches(const Filter &filter, const tracklib::Kit &kit);

} // namespace kit_list

namespace tools {

// The first of `ids`, in the set's order, that can be adopted as flex
// track (the process's track library); none when none can.
std::optional<std::string> first_adoptable_edge(const Layout &l, const std::set<std::string> &ids);

} // namespace tools
} // namespace cv::gui
