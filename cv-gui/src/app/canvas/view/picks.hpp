#pragma once
// Finding plan objects under or near a point: turnout markers, track ends,
// the end nodes of moved pieces, car-system guides and their items,
// catenary track and board sides. Points and radii in plan mm.
//
// Every query that picks one object walks its candidates in list order:
// the first that qualifies is the best, and a later one replaces it only
// when strictly nearer in the total order of doubles, so ties keep the
// earlier candidate. Names that lead nowhere (a missing edge or node) are
// skipped, never an error.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "app/canvas/view/filters.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::view {

// True when `a` comes strictly before `b` in the total order of doubles.
bool nearer(double a, double b);

struct TurnoutPick {
    std::size_t turnout = 0; // index in the layout's turnouts
    double distance = 0;
    bool operator==(const TurnoutPick &) const = default;
};
// Turnouts paired with their markers by index. One whose node no pickable
// edge touches and, in run mode, a merging car-system turnout are left
// out; a car-system turnout reaches as far as its own circle. A turnout
// whose toe is open or meets another turnout's is picked like any other:
// the simulator switches it all the same.
std::optional<TurnoutPick> nearest_turnout(const Layout &l, std::span<const Vec2> marks,
                                           const std::set<std::string> &unpickable_nodes, Vec2 p,
                                           double radius, bool run_mode);

// The same with the drawn plan's markers and unpickable nodes.
std::optional<TurnoutPick> nearest_turnout(const Layout &l, const DrawnPlan &plan, Vec2 p,
                                           double radius, bool run_mode);

struct NodePick {
    std::string node;
    double distance = 0;
    bool operator==(const NodePick &) const = default;
};
std::optional<NodePick> nearest_track_end(const Layout &l,
                                          const std::set<std::string> &unpickable_nodes, Vec2 p,
                                          double radius);
std::optional<NodePick> nearest_track_end(const Layout &l, const DrawnPlan &plan, Vec2 p,
                                          double radius);
// The nearest node at either end of the pieces (ids in ascending order,
// each edge's a before its b), however far.
std::optional<NodePick> nearest_end_node(const Layout &l, const std::set<std::string> &pieces,
                                         Vec2 p);

struct AlongPick {
    std::string edge;
    std::size_t index = 0; // of the edge in the layout
    double along = 0;      // mm along the edge, within 0 … length_mm
    double distance = 0;
    bool operator==(const AlongPick &) const = default;
};
// The guide edge within 15 mm.
std::optional<AlongPick> nearest_guide(const Layout &l, Vec2 p);
// The guide edge whose spot beside the point lies within the radius.
std::optional<EdgeSpot> guide_spot_near(const Layout &l, Vec2 p, double radius);
// The nearest edge with catenary, however far.
std::optional<AlongPick> nearest_catenary_piece(const Layout &l, Vec2 p);

// Every node at an end of a guide edge, or of any edge.
std::set<std::string> guide_node_ids(const Layout &l);
std::set<std::string> edge_node_ids(const Layout &l);

// Point to segment a–b; a segment shorter than 1e-9 mm counts as a.
double segment_distance(Vec2 p, Vec2 a, Vec2 b);

} // namespace cv::gui::view

namespace cv::gui::pick {

// The id of the rail gap whose spot on its edge's drawn path lies nearest,
// strictly within the radius; gaps on missing or hidden edges, or on a path
// without points, are left out.
std::optional<std::string> gap(const Layout &l, const DrawnPlan &plan, Vec2 p, double radius);

} // namespace cv::gui::pick

namespace cv::gui::canvas {

struct BoardEdgePick {
    std::size_t board = 0, edge = 0; // edge i runs from corner i to corner i + 1
    double distance = 0;
    bool operator==(const BoardEdgePick &) const = default;
};
// The side of a board that `test` lets through nearest within the radius.
std::optional<BoardEdgePick> nearest_board_edge(const Layout &l,
                                                const std::function<bool(std::size_t)> &test,
                                                Vec2 p, double radius);

} // namespace cv::gui::canvas

namespace cv::gui::view {

struct CarItem {
    std::string id;                     // the magnet's or the IR module's
    std::optional<std::size_t> output; // the IR output's index
    double distance = 0;
    bool operator==(const CarItem &) const = default;
};
// A magnet pole or an IR output within the radius (at least 4 mm); poles
// before outputs.
std::optional<CarItem> car_item_near(const Layout &l, Vec2 p, double radius);

} // namespace cv::gui::view
