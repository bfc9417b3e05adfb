#pragma once
// Snapping while the user draws outlines, terrain lines or points: a snap
// set built once per layout state, queried on every pointer move for the
// nearest snap point, else a crossing of two nearby lines, else the nearest
// point on the nearest line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv {

// The order is the stored value; the interface labels a kind "snap-<name>".
enum class SnapKind : std::uint8_t {
    board,
    roadbed,
    road,
    wall,
    water,
    square,
    cover,
    forest,
    profile,
    contour,
    point
};
std::string_view snap_kind_name(SnapKind k);

// The object a target came from; roadbed lines have none and are never excluded.
struct SnapSource {
    SnapKind kind = SnapKind::board;
    std::size_t index = 0;
    bool operator==(const SnapSource &) const = default;
};

struct SnapPoint {
    Vec2 pos;
    SnapKind kind = SnapKind::board;
    std::optional<SnapSource> source;
    bool operator==(const SnapPoint &) const = default;
};

// An open polyline; closed outlines repeat their first point at the end.
struct SnapLine {
    std::vector<Vec2> points;
    SnapKind kind = SnapKind::board;
    std::optional<SnapSource> source;
    bool operator==(const SnapLine &) const = default;
};

enum class SnapHow : std::uint8_t { point, crossing, line };

struct Snap {
    Vec2 pos;
    SnapKind kind = SnapKind::board;
    SnapHow how = SnapHow::point;
    bool operator==(const Snap &) const = default;
};

struct SnapSet {
    std::vector<SnapPoint> points;
    std::vector<SnapLine> lines;

    static SnapSet build(const Layout &l);

    // Nearest target within `radius` mm, skipping the excluded object.
    // Linear in the targets; lines whose bounds lie farther than the radius
    // are passed over at once.
    std::optional<Snap> snap(Vec2 p, double radius, std::optional<SnapSource> exclude = {}) const;

    // A terrain outline's points and its drawn line (the first point
    // appended when closed). Nothing for fewer than two points.
    void add_outline(const std::vector<Vec2> &pts, const std::vector<Handles> &handles, bool closed,
                     SnapKind kind, std::size_t index);
    void add_line(SnapLine line);

    bool operator==(const SnapSet &o) const { return points == o.points && lines == o.lines; }

  private:
    struct Bounds {
        Vec2 lo, hi;
    };
    std::vector<Bounds> bounds_; // one per line, kept by `add_line`
};

namespace snap {
// Each point moved by d to the right of the direction of the points
// (central difference, one-sided at the ends); points whose direction is
// shorter than 1e-9 stay where they are.
std::vector<Vec2> offset_line(const std::vector<Vec2> &pts, double d);
} // namespace snap

} // namespace cv
