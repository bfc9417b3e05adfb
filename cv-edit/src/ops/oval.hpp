#pragma once
// Steps of the "Oval that fits" template generator: the piece that is kept
// only when the track then runs along one of the wanted headings, the
// turnout of a passing loop and two lookups in a part's definition.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/part_def.hpp"

namespace cv::edit::oval {

// What the generator has built so far.
struct Builder {
    Layout layout;
    std::vector<std::string> placed; // ids of the pieces, in placing order
    std::set<std::string> placed_set;
    std::optional<EdgeEnd> open; // where the next piece attaches
};

// Adds the next piece of `part_no` at the builder's open end, using the
// part's placement that turns the way `turn` asks; records its id (an edge
// of the piece) in `placed` and `placed_set` and moves `open` to its far end.
using AddNextPiece = std::function<Result<std::string>(Builder &, std::string_view part_no, bool turn)>;

// Adds the piece (first turning, then not) and keeps it when the new open
// end heads within 0.5° of one of `headings` (degrees); otherwise takes it
// back, leaving the builder as it was, and answers false.
[[nodiscard]] Result<bool> fit_piece(Builder &b, std::string_view part_no, std::span<const double> headings,
                                     const AddNextPiece &add_next_piece);

struct TurnoutCandidate {
    std::string part_no;
    double straight_mm = 0.0;  // length of the straight road
    double diverging_radius_mm = 0.0;
    bool right = false;        // the diverging road ends at a greater y (the part's frame, y down)
    double diverging_deg = 0.0; // absolute change of heading along the diverging road
    bool operator==(const TurnoutCandidate &) const = default;
};

// The right-hand candidate whose straight road is nearest `length_mm`; of
// equally near ones the one with the larger diverging angle, else the first.
std::optional<TurnoutCandidate> nearest_turnout(std::span<const TurnoutCandidate> candidates, double length_mm);

// The first road named exactly "straight".
std::optional<tracklib::Road> straight_road(std::span<const tracklib::Road> roads);

// The port number of point `index`: connection points counted from 0 in
// point order; none for a point that is no connection point.
std::optional<std::size_t> port_rank(std::span<const tracklib::PointDef> points, std::size_t index);

// "the oval does not close: <reason>".
std::string not_closed(std::string_view reason);

} // namespace cv::edit::oval
