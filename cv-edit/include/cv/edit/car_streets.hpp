#pragma once
// A street of the terrain laid along one run of the car system's guide: the
// run goes on through plain nodes that keep its direction and through
// turnouts along their main leg, and the road is widened over a guide that
// runs beside it, so one road covers a two-way street. Millimetres and
// degrees; nothing here changes the layout.

#include <cstddef>
#include <optional>
#include <utility>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv::edit::car_streets {

// An edge end: `edge` indexes the layout's edges, `b` false means end a.
struct GuideEnd {
    std::size_t edge = 0;
    bool b = false;
    bool operator==(const GuideEnd &) const = default;
};

// Where a run leaving edge `edge` through end b (`leave_b`, else a) goes
// on: the next edge and the end through which the run enters it. None where
// the run ends.
std::optional<GuideEnd> next_guide_end(const Layout &l, std::size_t edge, bool leave_b);

// How far the leg's edge, leaving the turnout, turns away from `heading_deg`
// (0 … 180); none when the leg's edge is not in the layout.
std::optional<std::pair<Leg, double>> leg_deviation(const Layout &l, double heading_deg,
                                                    const Leg &leg);

// The street along the run of guide holding edge `edge`, or none when that
// is no guide edge or the run is too short for two centre points.
std::optional<Road> street_along_guide(const Layout &l, std::size_t edge);

} // namespace cv::edit::car_streets
