#pragma once
// Which building kits the buildings panel lists, and which of the pieces
// under a click the Flex tool can adopt as flex track.

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::tracklib {
struct Kit;
struct KitFile;
}

namespace cv::gui {

namespace kit_list {

// The kit categories the buildings panel shows, in its display order.
inline constexpr std::array<std::string_view, 8> kBuildingCategories{
    "station", "platform", "goods_shed", "house", "industry", "detail", "figure", "road_vehicle",
};

// A kit of a building category, of `group` when one is chosen, whose
// file's maker, part number, names and category, lower-cased and joined
// by blanks, hold every word (words compared as given).
bool accepts(std::string_view maker, const tracklib::Kit &kit,
             const std::optional<std::string> &group, std::span<const std::string> words);

struct Part {
    const tracklib::KitFile *file = nullptr;
    const tracklib::Kit *kit = nullptr;
};
// Every accepted kit, file by file and within a file in its order.
std::vector<Part> parts(std::span<const tracklib::KitFile *const> files,
                        const std::optional<std::string> &group, std::span<const std::string> words);
// Stably by the category's place in the display order, then by name (bytes).
void sort_for_list(std::vector<Part> &list);
// The building categories some kit of `files` has, in display order.
std::vector<std::string> groups_present(std::span<const tracklib::KitFile *const> files);

} // namespace kit_list

namespace tools {

// The first of `ids`, in the set's order, that can be adopted as flex
// track (the process's track library); none when none can.
std::optional<std::string> first_adoptable_edge(const Layout &l, const std::set<std::string> &ids);

} // namespace tools
} // namespace cv::gui
