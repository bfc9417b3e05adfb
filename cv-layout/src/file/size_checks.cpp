/*
 * Checks sizes and shapes that come from a layout file before other code allocates memory, indexes
 * lists or computes with them. The functions return the checked value or an error text naming the
 * offending element; sculpt_offset_at and outline_area_mm2 return a plain number instead. Limits
 * are compared while values are still doubles, or by division, so the checks themselves neither
 * overflow nor convert a number out of range. Nothing is modified, so calls can come in any order.
 */
#include "cv/layout/file/size_checks.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace cv {

namespace {

bool positive_finite(double v) {
    return std::isfinite(v) && v > 0;
}

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Cells along one axis of `extent` mm, or none beyond what a grid may hold.
std::optional<std::size_t> cells_along(double extent, double cell) {
    // A begun cell counts in full: 1001 mm at 100 mm gives 11. Reversed bounds count as 0 cells,
    // and a NaN extent passes through std::max to the test below.
    double n = std::ceil(std::max(extent, 0.0) / cell);
    // Has to come before the cast, because converting a double that does not fit the integer type
    // is undefined.
    if (!std::isfinite(n) || n >= static_cast<double>(kMaxGroundCells))
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

} // namespace

// Returns nx * ny once the grid is consistent with its list of heights. At least two nodes per
// axis are needed because interpolation reads a node and its neighbour.
Result<std::size_t> sculpt_node_count(const Sculpt &s) {
    if (s.nx < 2 || s.ny < 2)
        return fail(fmt::format("sculpt grid: {} × {} nodes; at least 2 are needed along each axis",
                                s.nx, s.ny));
    // Tests by division so that the product cannot wrap round to a small number that happens to
    // match the list's size. ny is at least 2 here, so it never divides by zero.
    if (s.nx > std::numeric_limits<std::size_t>::max() / s.ny)
        return fail(
            fmt::format("sculpt grid: {} × {} nodes are more than can be counted", s.nx, s.ny));
    std::size_t n = s.nx * s.ny;
    if (n != s.tenths.size())
        return fail(fmt::format("sculpt grid: {} × {} nodes need {} heights, but it holds {}", s.nx,
                                s.ny, n, s.tenths.size()));
    if (!positive_finite(s.cell_mm))
        return fail(
            fmt::format("sculpt grid: cell size {} mm is not a positive length", s.cell_mm));
    return n;
}

// Interpolates between the four nodes around p and gives 0 outside the grid or for an unusable
// one. With heights 0 and 40 tenths on the left and right nodes of both rows, a point a quarter of
// the way across gets 1.0.
double sculpt_offset_at(const Sculpt &s, Vec2 p) {
    if (!sculpt_node_count(s).ok() || !finite(s.origin))
        return 0;
    double fx = (p.x - s.origin.x) / s.cell_mm;
    double fy = (p.y - s.origin.y) / s.cell_mm;
    double max_x = static_cast<double>(s.nx - 1);
    double max_y = static_cast<double>(s.ny - 1);
    // Also false for NaN.
    if (!(fx >= 0 && fx <= max_x && fy >= 0 && fy <= max_y))
        return 0;
    // On the far edge the cast yields the last node, which has no neighbour beyond it. With nx = 5
    // and fx = 4 the column becomes 3 and tx becomes 1, which reads exactly the last node.
    std::size_t col = std::min(static_cast<std::size_t>(fx), s.nx - 2);
    std::size_t row = std::min(static_cast<std::size_t>(fy), s.ny - 2);
    double tx = fx - static_cast<double>(col);
    double ty = fy - static_cast<double>(row);
    auto at = [&](std::size_t c, std::size_t r) { return s.tenths[c + s.nx * r] / 10.0; };
    double low = at(col, row) * (1 - tx) + at(col + 1, row) * tx;
    double high = at(col, row + 1) * (1 - tx) + at(col + 1, row + 1) * tx;
    return low * (1 - ty) + high * ty;
}

// Only a cell size set in the terrain is checked; the fallback is returned as given.
Result<double> terrain_cell_mm(const Terrain &t, double fallback) {
    if (!t.cell_mm)
        return fallback;
    if (!positive_finite(*t.cell_mm))
        return fail(fmt::format("terrain: cell size {} mm is not a positive length", *t.cell_mm));
    return *t.cell_mm;
}

Result<GridSize> ground_grid_size(const Bounds2 &bounds, double cell_mm) {
    if (!positive_finite(cell_mm))
        return fail(fmt::format("ground grid: cell size {} mm is not a positive length", cell_mm));
    auto cx = cells_along(bounds.max.x - bounds.min.x, cell_mm);
    auto cy = cells_along(bounds.max.y - bounds.min.y, cell_mm);
    // Division avoids overflow in cx * cy, and the test for cx > 0 avoids dividing by zero.
    if (!cx || !cy || (*cx > 0 && *cy > kMaxGroundCells / *cx))
        return fail(fmt::format(
            "ground grid: cells of {} mm over {} × {} mm are more than the {} a grid may hold",
            cell_mm, bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, kMaxGroundCells));
    // Nodes bound the cells, so there is one more per axis: 1000 × 500 mm at 100 mm is 10 × 5
    // cells and 11 × 6 nodes.
    return GridSize{*cx + 1, *cy + 1};
}

// Shoelace formula. The modulo joins the last point to the first, so the outline need not repeat
// it, and the absolute value makes the direction of travel irrelevant. A 2 × 3 rectangle sums to
// 12 and gives 6; fewer than three points give 0.
double outline_area_mm2(const std::vector<Vec2> &outline) {
    double twice = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        Vec2 a = outline[i];
        Vec2 b = outline[(i + 1) % outline.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

Result<std::size_t> forest_tree_count(const Forest &f, std::size_t number) {
    if (!std::isfinite(f.per_m2) || f.per_m2 < 0)
        return fail(fmt::format("forest {}: a density of {} trees per m² is not a number of trees",
                                number, f.per_m2));
    double area_m2 = outline_area_mm2(f.outline) / 1e6;
    double trees = std::round(area_m2 * f.per_m2);
    if (!std::isfinite(trees) || trees > static_cast<double>(kMaxForestTrees))
        return fail(fmt::format(
            "forest {}: {} trees per m² over {:.1f} m² are more than the {} a forest may hold",
            number, f.per_m2, area_m2, kMaxForestTrees));
    return static_cast<std::size_t>(trees);
}

// An index names the stretch from that point to the next; a closed road has one more, back to the
// first point. The list is returned unchanged, duplicates included.
Result<std::vector<std::size_t>> road_bridge_spans(const Road &r, std::size_t number) {
    std::size_t n = r.points.size();
    std::size_t stretches = n < 2 ? 0 : (r.closed ? n : n - 1);
    for (std::size_t i : r.bridges)
        if (i >= stretches)
            return fail(fmt::format(
                "road {}: a bridge starts at point {}, but the {} road of {} points has {} "
                "stretches",
                number, i, r.closed ? "closed" : "open", n, stretches));
    return r.bridges;
}

// An unset lead passes through as unset. In a consist without vehicles any lead that is set fails.
Result<std::optional<std::size_t>> consist_lead(const Consist &c) {
    if (c.lead && *c.lead >= c.vehicles.size())
        return fail(fmt::format("consist {}: its lead vehicle {} is past its {} vehicles", c.id,
                                *c.lead, c.vehicles.size()));
    return c.lead;
}

// Looks at the geometry only, not at length_mm or the nodes. The last branch takes every
// alternative other than Straight and Arc, so it compiles only for types with points.
Status check_edge_shape(const Edge &e) {
    return std::visit(
        [&](const auto &g) -> Status {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, Straight>) {
                if (!finite(g.from) || !finite(g.to))
                    return fail(fmt::format(
                        "edge {}: its straight has a point that is not a number", e.id));
            } else if constexpr (std::is_same_v<G, Arc>) {
                if (!positive_finite(g.radius))
                    return fail(fmt::format("edge {}: arc radius {} mm is not a positive length",
                                            e.id, g.radius));
                if (!finite(g.centre) || !std::isfinite(g.start_deg) || !std::isfinite(g.sweep_deg))
                    return fail(fmt::format(
                        "edge {}: its arc has a centre or angle that is not a number", e.id));
            } else {
                if (g.points.size() < 2)
                    return fail(
                        fmt::format("edge {}: its polyline has {} points; at least 2 are needed",
                                    e.id, g.points.size()));
                for (Vec2 p : g.points)
                    if (!finite(p))
                        return fail(fmt::format(
                            "edge {}: its polyline has a point that is not a number", e.id));
            }
            return {};
        },
        e.geometry);
}

} // namespace cv
