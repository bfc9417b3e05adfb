#pragma once
// Plan shapes mapped to the screen and measured there: the screen points
// of a part under a placement, road vehicles' outlines, and the pointer's
// screen distance to every terrain object of one kind.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "app/canvas/view/mapping.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv::gui::view {

// A part drawn in its own coordinates: turned by `angle_deg` (counter-
// clockwise) about `origin` after mirroring across it, then moved by `pos`.
struct PartPlacement {
    double angle_deg = 0;
    Vec2 pos;
    Vec2 origin;
    bool mirror = false;
    bool operator==(const PartPlacement &) const = default;
};
// The plan point of a point of the part.
Vec2 place(const PartPlacement &placement, Vec2 p);
// Every point mapped to the screen, placed first when there is a placement.
std::vector<ScreenPoint> placed_to_screen(const Mapping &m,
                                          const std::optional<PartPlacement> &placement,
                                          std::span<const Vec2> points);

} // namespace cv::gui::view

namespace cv::gui::view {

using Quad = std::array<view::ScreenPoint, 4>;
// Each vehicle's four plan corners on the screen, in their order.
std::vector<Quad> outline_to_screen(const view::Mapping &m,
                                    std::span<const std::array<Vec2, 4>> outlines);

} // namespace cv::gui::view

namespace cv::gui::terrain_edit {

// Screen points from the pointer to an outline of screen points: to the
// point itself for one, else to the nearest segment (the closing one too
// when `closed` and more than two points); infinite without points.
float screen_distance(std::span<const view::ScreenPoint> outline, view::ScreenPoint pointer,
                      bool closed);

} // namespace cv::gui::terrain_edit

namespace cv::gui::view {

// Per object of the kind the terrain tool works on, in list order: walls,
// waters, the waters' steps (water by water), forests, roads, squares,
// covers, profiles, and contours for the other tools.
std::vector<float> screen_distances(const view::Mapping &m, view::ScreenPoint pointer,
                                    TerrainTool kind, const Terrain &terrain);

} // namespace cv::gui::view
