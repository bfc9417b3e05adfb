#pragma once
// What the view shows and lets the user pick, and small measures of the
// plan that drawing and picking share. None of them changes the layout.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/view/drawn_plan.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::view {

// Off a hidden layer, a tunnel when only hidden track is shown, and within
// the height band (heights that are not numbers left out).
bool edge_shown(const ViewFilters &filter, const Layout &l, const Edge &e);
// Shown and off a locked layer.
bool edge_pickable(const ViewFilters &filter, const Layout &l, const Edge &e);
// The board's own level (merges not followed) is neither hidden nor locked.
bool board_editable(const Layout &l, const Board &b);
// The drawing's level, after the merges, is not hidden.
bool drawing_shown(const Layout &l, const Drawing &d);

// One level that carries track: its edges and their lowest and highest
// rail height.
struct LevelSummary {
    LevelKey level;
    std::size_t edges = 0;
    double lowest = 0, highest = 0;
    bool operator==(const LevelSummary &) const = default;
};
// By plan, then lowest height, then layer.
std::vector<LevelSummary> level_summary(const Layout &l);

// Where a point lies beside an edge: the length along it (mm, within
// 0 … length_mm), the offset to the left of its direction and the
// distance from the track there.
struct EdgeSpot {
    std::string edge;
    double along = 0, offset = 0, distance = 0;
    bool operator==(const EdgeSpot &) const = default;
};
EdgeSpot edge_spot(const Edge &e, Vec2 p);

// The distance from the point to the closed outline of the corners, with
// the caller's tag handed back.
template <class Tag> std::pair<Tag, double> ring_distance(Vec2 p, Tag tag, const std::vector<Vec2> &corners);
double ring_distance(Vec2 p, const std::vector<Vec2> &corners);

template <class Tag>
std::pair<Tag, double> ring_distance(Vec2 p, Tag tag, const std::vector<Vec2> &corners) {
    return {std::move(tag), ring_distance(p, corners)};
}

} // namespace cv::gui::view
