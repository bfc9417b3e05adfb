#pragma once
// The looks of the track for viewers: the bed each edge lies on, the
// colours of ballast and rails, and the mean colours at the nodes that
// viewers blend towards where edges of different looks meet. Pure functions
// of the layout and the track library.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cv/layout/file/node_blend.hpp"
#include "cv/layout/index.hpp"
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

// The colours held for the nodes, as `NodeColourBlend` holds them by id,
// kept by the node's position in the layout and read through the index's
// nodes of each edge: a document asks for every edge's two nodes, and a
// table of the plan's node ids outgrew the cache. Holds a reference to the
// index, which must be the layout's.
class NodeColours {
  public:
    NodeColours() = default;
    NodeColours(const LayoutIndex &index, std::vector<std::optional<Colour>> by_node, double blend_mm);
    double blend_mm() const { return blend_mm_; }
    // As `NodeColourBlend::colour_at` and `differs_at_ends` for edge `edge`
    // of the layout, which is `e`.
    Colour colour_at(std::size_t edge, const Edge &e, const Colour &own, double s) const;
    bool differs_at_ends(std::size_t edge, const Colour &own) const;

  private:
    const LayoutIndex *index_ = nullptr;
    std::vector<std::optional<Colour>> by_node_;
    bool any_ = false;
    double blend_mm_ = 0;
};

// Mean colours of the edges ending at each node; each edge counts once at
// each of its two nodes. Ballast: only edges whose bed (`beds`, by edge) has
// a look other than `none`. Rails: the edge's look, else `default_look`.
NodeColours node_ballast(const Layout &l, const LayoutIndex &index,
                         const std::vector<std::optional<BedTable::Ballast>> &beds);
NodeColours node_rail_side(const Layout &l, const LayoutIndex &index, RailLook default_look);
NodeColours node_rail_head(const Layout &l, const LayoutIndex &index, RailLook default_look);

} // namespace cv::sim
