#pragma once
// Fouling areas: stretches of track on different edges that only one train
// may touch at a time, because near a junction or where two tracks of one
// piece cross the tracks lie closer than a vehicle is wide.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/index.hpp"
#include "cv/sim/path.hpp"

namespace cv::sim {

using FoulingArea = std::vector<EdgeInterval>;

// For each turnout, one stretch per leg from its node out to the fouling
// distance: the largest distance, over pairs of legs walked in 5 mm steps
// along the earlier one, at which the other leg's centre line is at least
// `clearance_mm` away (the walk's edge length when it never is). The toe is
// not part of the area.
FoulingArea junction_fouling_area(const Layout &layout, const LayoutIndex &index,
                                  std::size_t turnout, double clearance_mm);

// A junction area measured before, on an earlier layout: its layout, its
// index, its areas (entry k of turnout k) and the clearance they were
// measured with.
struct MeasuredJunctions {
    const Layout &layout;
    const LayoutIndex &index;
    const std::vector<FoulingArea> &areas;
    double clearance_mm = 0;
};

// `junction_fouling_area` of the turnout, taken over from the turnout of the
// same id in `before` when that junction read exactly what this one reads:
// the same clearance and the same legs in the same order, each at the same
// end of an edge of the same length and shape (compared bit for bit), so
// that the walk would find the same distance. Its stretches are put on this
// layout's edges. None when anything differs.
std::optional<FoulingArea> kept_junction_area(const Layout &layout, const LayoutIndex &index,
                                              std::size_t turnout, double clearance_mm,
                                              const MeasuredJunctions &before);

// (distance along `a`, distance from there to `b`) at k · length / n for
// k = 0 … n; n is capped at 100000.
std::vector<std::pair<double, double>> distance_profile(const Geometry &a, const Geometry &b,
                                                        double length, std::size_t n);

// The areas where two edges of one piece (the id text before the first ".")
// that share no node cross within 1 mm: one stretch on each, as far as
// their centre lines are closer than `clearance_mm`. Pieces in byte order
// of their ids, pairs in layout order.
std::vector<FoulingArea> crossing_areas(const Layout &layout, double clearance_mm);

} // namespace cv::sim
