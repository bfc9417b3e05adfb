#pragma once
// Tunnel mouths placed as portals: where hidden track meets open track, with
// the settings of the terrain's `Portal` records matched by node id, and
// two mouths joined into one arch for a double-track portal. Derived on
// demand, never stored.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct Edge;
struct HeightField;

struct PortalPlacement {
    std::string node;
    Vec2 pos;
    double heading = 0; // out of the tunnel, 0 ≤ h < 360
    double z_mm = 0;    // track height at `pos`
    double width_mm = 0;
    double height_mm = 0; // above `z_mm`
    double shift_mm = 0;
    WallStyle style = WallStyle::natural_stone;
    std::optional<double> cliff_mm;
    std::optional<std::string> with;
    bool operator==(const PortalPlacement &) const = default;
};

// One placement per tunnel mouth, by node id (byte-wise), partners of
// double-track portals merged into the placement that names them.
std::vector<PortalPlacement> tunnel_portals(const Layout &l);

// The rock faces beside portals set in a cliff: two straight walls across
// each such mouth, from the opening's side plus a margin (35 mm at 1:87) out
// to `cliff_mm`.
std::vector<Wall> portal_wing_walls(const Layout &l);
struct WallFace {
    Vec2 pos;
    double lower = 0, upper = 0;
    bool operator==(const WallFace &) const = default;
};
// Per point of a wall already made a polyline: the heights of its two
// sides, from `top`/`foot`, else `high_mm`/`low_mm`, else the ground half
// its thickness plus a cell (10 mm without a field) out, else 0.
std::vector<WallFace> wall_face_heights(const Layout &l, const Wall &w, const HeightField *ground);

// The terrain's walls followed by the wing walls.
std::vector<Wall> walls_with_wing_walls(const Layout &l, const Terrain &t);

namespace terrain {

struct EdgePoint {
    Vec2 pos;
    double heading = 0; // into the edge, away from the end measured from; not normalised
    double z = 0;
};
// The point `distance` mm (clamped to the edge) from end A, or from end B.
EdgePoint edge_pose_from_end(const std::vector<Edge> &edges, std::size_t edge, bool from_b,
                             double distance);

} // namespace terrain

} // namespace cv
