#pragma once
// The routes of a piece made of several turnouts (a slip), and setting
// them in the running simulation.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui::view {

// One position name of the group's first turnout: the (turnout index,
// name) pairs of the members that have a position of that name, and the
// edges those positions select, sorted and without repeats.
struct GroupRoute {
    std::string name;
    std::vector<std::pair<std::size_t, std::string>> legs;
    std::vector<std::string> edges;
    bool operator==(const GroupRoute &) const = default;
};
// Indices past the layout's turnouts and positions whose leg the turnout
// does not have are left out.
std::vector<GroupRoute> group_routes(const Layout &l, std::span<const std::size_t> group);

} // namespace cv::gui::view
