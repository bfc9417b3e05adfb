/*
 * Maps plan shapes to screen points and measures how far the pointer is from them. Points of a
 * part go through its placement first and then through the view mapping. For terrain, the tool
 * chooses a list of objects, each object's points are mapped into a scratch buffer, and the
 * nearest segment gives its distance. Distances are thus in screen points at every zoom, and
 * results line up by index with the objects they were made from.
 */
#include "app/canvas/view/screen_measures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cv::gui::view {

// Mirroring comes before the turn; swapped, the part would turn the other way. With angle 90,
// origin (10, 0) and pos (100, 0), the point (10, 5) has d = (0, 5) and lands at (105, 0).
// Mirrored, d is (0, -5) and it lands at (115, 0).
Vec2 place(const PartPlacement &placement, Vec2 p) {
    Vec2 d = p - placement.origin;
    if (placement.mirror)
        d.y = -d.y;
    const double a = deg_to_rad(placement.angle_deg);
    const double c = std::cos(a), s = std::sin(a);
    return placement.pos + placement.origin + Vec2{d.x * c - d.y * s, d.x * s + d.y * c};
}

std::vector<ScreenPoint> placed_to_screen(const Mapping &m,
                                          const std::optional<PartPlacement> &placement,
                                          std::span<const Vec2> points) {
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    // Without a placement the points are taken as plan coordinates already.
    for (Vec2 p : points)
        out.push_back(to_screen(m, placement ? place(*placement, p) : p));
    return out;
}

} // namespace cv::gui::view

namespace cv::gui::view {

std::vector<Quad> outline_to_screen(const view::Mapping &m,
                                    std::span<const std::array<Vec2, 4>> outlines) {
    std::vector<Quad> out;
    out.reserve(outlines.size());
    for (const auto &corners : outlines)
        out.push_back(Quad{view::to_screen(m, corners[0]), view::to_screen(m, corners[1]),
                           view::to_screen(m, corners[2]), view::to_screen(m, corners[3])});
    return out;
}

} // namespace cv::gui::view

namespace cv::gui::terrain_edit {

float screen_distance(std::span<const view::ScreenPoint> outline, view::ScreenPoint pointer,
                      bool closed) {
    const std::size_t n = outline.size();
    if (n == 0)
        return std::numeric_limits<float>::infinity();
    auto dist = [&](view::ScreenPoint a, view::ScreenPoint b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        // Two equal points give a length of 0; the floor avoids 0 / 0, so t is 0 and the distance
        // is that to a.
        const float len2 = std::max(dx * dx + dy * dy, 1e-6f);
        // The fraction of the way from a to b nearest the pointer, held to the segment's ends. For
        // a (0, 0), b (10, 0) and pointer (13, 4), t is 1.3, cut to 1, and the distance is
        // hypot(3, 4) = 5.
        const float t =
            std::clamp(((pointer.x - a.x) * dx + (pointer.y - a.y) * dy) / len2, 0.0f, 1.0f);
        return std::hypot(pointer.x - (a.x + t * dx), pointer.y - (a.y + t * dy));
    };
    if (n == 1)
        return std::hypot(pointer.x - outline[0].x, pointer.y - outline[0].y);
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i + 1 < n; ++i)
        best = std::min(best, dist(outline[i], outline[i + 1]));
    // With two points the closing segment would only repeat the one already measured.
    if (closed && n > 2)
        best = std::min(best, dist(outline[n - 1], outline[0]));
    return best;
}

} // namespace cv::gui::terrain_edit

namespace cv::gui::view {

namespace {

// `tmp` is the caller's scratch buffer: cleared for each object but keeping its memory, so a long
// list does not allocate afresh per object.
float distance_to(const view::Mapping &m, view::ScreenPoint pointer,
                  std::span<const Vec2> points, bool closed, std::vector<view::ScreenPoint> &tmp) {
    tmp.clear();
    for (Vec2 p : points)
        tmp.push_back(view::to_screen(m, p));
    return terrain_edit::screen_distance(tmp, pointer, closed);
}

// Appends one distance per item, even an infinite one for an item without points, so that indices
// in `out` match those in `list`. `points` picks the item's point list.
template <class List, class Points>
void each(const view::Mapping &m, view::ScreenPoint pointer, const List &list, Points points,
          bool closed, std::vector<float> &out) {
    std::vector<view::ScreenPoint> tmp;
    for (const auto &item : list)
        out.push_back(distance_to(m, pointer, points(item), closed, tmp));
}

} // namespace

std::vector<float> screen_distances(const view::Mapping &m, view::ScreenPoint pointer,
                                    TerrainTool kind, const Terrain &t) {
    std::vector<float> out;
    // The written return type makes these hand out references; a deduced one would copy each
    // object's points.
    auto pts = [](const auto &o) -> const std::vector<Vec2> & { return o.points; };
    auto outline = [](const auto &o) -> const std::vector<Vec2> & { return o.outline; };
    switch (kind) {
    case TerrainTool::Wall: each(m, pointer, t.walls, pts, false, out); break;
    case TerrainTool::Water: each(m, pointer, t.waters, outline, true, out); break;
    // Steps are numbered across all waters. If the first water has 2 steps and the second 3, index
    // 3 is the second step of the second water.
    case TerrainTool::Step: {
        std::vector<view::ScreenPoint> tmp;
        for (const Water &w : t.waters)
            for (const WaterStep &s : w.steps)
                out.push_back(distance_to(m, pointer, s.line, false, tmp));
        break;
    }
    case TerrainTool::Forest: each(m, pointer, t.forests, outline, true, out); break;
    // Each road carries its own closed flag, so the shared helper with one flag for the whole list
    // does not fit.
    case TerrainTool::Road: {
        std::vector<view::ScreenPoint> tmp;
        for (const Road &r : t.roads)
            out.push_back(distance_to(m, pointer, r.points, r.closed, tmp));
        break;
    }
    case TerrainTool::Square: each(m, pointer, t.squares, outline, true, out); break;
    case TerrainTool::Cover: each(m, pointer, t.covers, outline, true, out); break;
    case TerrainTool::Profile: each(m, pointer, t.profiles, pts, false, out); break;
    default: each(m, pointer, t.contours, pts, false, out); break;
    }
    return out;
}

} // namespace cv::gui::view
