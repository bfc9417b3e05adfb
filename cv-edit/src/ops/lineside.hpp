#pragma once
// Where lineside signs stand: a whistle board at a point of a track, and
// kilometre boards every 100 prototype metres along a track run. The result
// is a building record of the "DB" lineside kit, beside the track, without
// an id; the caller places it with the building command.

#include <optional>
#include <string_view>
#include <vector>

#include "cv/edit/routines.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"

namespace cv::edit::lineside {

// Most kilometre boards one run gets: a run of absurd length from a file
// cannot fill the layout with millions of buildings.
inline constexpr std::size_t kMaxKmBoards = 10000;

// Sideways distance of a sign from the track centre: 30 mm at 1:87.
double sign_offset_mm(const Layout &l);
// 100 m of the prototype, in mm at the layout's scale.
double km_spacing_mm(const Layout &l);

// The sign `kit` at `distance` mm along the run, on the run direction's
// right when `right`, else its left, facing across the track (degrees in
// [0, 360)). None beyond the run or on a missing edge.
std::optional<Building> place_on_run(const Layout &l, const TrackRun &run, double distance,
                                     bool right, std::string_view kit);

} // namespace cv::edit::lineside
