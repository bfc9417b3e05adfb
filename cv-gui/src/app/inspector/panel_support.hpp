#pragma once
// Small rules several panels share: which modules move together, the
// grouping of track systems and rule sets in their lists, the length of a
// group of sections and the car nearest the pointer. (The number of pieces
// among edges is cv-edit's `piece_count`.)

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/canvas/selection.hpp"
#include "cv/edit/rules.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::gui {

// With a board of a module of the layout selected: that module, then every
// other selected module id the layout has, in id order. Otherwise empty.
std::vector<std::string> modules_moving_together(const Layout &l, const Selection &selection,
                                                 const std::set<std::string> &selected_modules);

// The systems still made, then those marked discontinued; each in the
// library's order.
std::pair<std::vector<const tracklib::SystemFile *>, std::vector<const tracklib::SystemFile *>>
systems_by_availability(const std::vector<tracklib::SystemFile> &systems);

// The built-in sets and "home" (the layout's own), then the user's own, in
// list order.
std::pair<std::vector<const edit::drc::RuleSet *>, std::vector<const edit::drc::RuleSet *>>
rule_sets_by_origin(const std::vector<edit::drc::RuleSet> &sets);

// `start` plus the length (mm) of every interval of each id of `first`,
// then of `second`, that names a section; other ids add nothing.
double sections_length(const Layout &l, double start, const std::vector<std::string> &first,
                       const std::vector<std::string> &second);

struct NearCar {
    std::string id;
    double distance_mm = 0;
};
// The placed car nearest `at` within `radius_mm` (the first of equally near
// ones); cars whose track is not found do not count.
std::optional<NearCar> nearest_car(const Layout &l, const std::vector<CarPlacement> &cars, Vec2 at,
                                   double radius_mm);

// `name` "." `extension`, with the path separators, NUL and control
// characters of the name left out: a plan's name never picks a folder.
std::string proposed_file_name(std::string_view name, std::string_view extension);

} // namespace cv::gui
