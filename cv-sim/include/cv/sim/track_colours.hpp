#pragma once
// The looks of the track for viewers: the bed each edge lies on, the
// colours of ballast and rails, and the mean colours at the nodes that
// viewers blend towards where edges of different looks meet. Pure functions
// of the layout and the track library.

#include <optional>
#include <string>
#include <unordered_map>

#include "cv/layout/file/node_blend.hpp"
#include "cv/layout/layout.hpp"

namespace cv::sim {

Colour ballast_colour(BallastColour look); // black for `none`, which has no colour
Colour rail_side_colour(RailLook look);
Colour rail_head_colour(RailLook look);

// What an edge lies on, by the edge's part number.
struct BedTable {
    struct Bed {
        bool own = false; // the track system brings its own bed
        double bed_mm = 0;
        bool operator==(const Bed &) const = default;
    };
    std::unordered_map<std::string, Bed> parts; // trimmed part number
    BallastColour default_look = BallastColour::granite;

    // Each distinct part number of the edges, looked up in the layout's
    // systems in order, then in the whole library; unknown parts are left out.
    static BedTable build(const Layout &l);

    struct Ballast {
        BallastColour look = BallastColour::granite;
        double sleeper_mm = 0;
    };
    // None when the edge's part brings its own bed; a part that is not in
    // the table gets 30 mm at 1:87, scaled.
    std::optional<Ballast> edge_ballast(const Layout &l, const Edge &e) const;
};

// 5220 / scale (60 mm at 1:87) unless the layout sets `blend_mm`; never below 0.
double blend_length(const Layout &l);

// Mean colours of the edges ending at each node; each edge counts once at
// each of its two nodes. Ballast: only edges with a ballast look other
// than `none`. Rails: the edge's look, else `default_look`.
NodeColourBlend node_ballast(const Layout &l, const BedTable &beds);
NodeColourBlend node_rail_side(const Layout &l, RailLook default_look);
NodeColourBlend node_rail_head(const Layout &l, RailLook default_look);

} // namespace cv::sim
