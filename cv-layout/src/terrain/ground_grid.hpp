#pragma once
// The working state of one build of the ground and the grid tools its
// stages share: node searches that visit without allocating, polygon fills
// by rows, the grid's own segment crossing test, steps between nodes that
// walls and portal faces block, and the envelopes that hold the ground
// between the slopes rising and falling away from features.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cv/layout/terrain/grid_kernels.hpp"

namespace cv::terrain {

using grid::FeatureSegment;

struct GroundGrid {
    grid::Frame f;
    std::vector<double> base;  // the board's top under the node, NaN off the boards
    std::vector<double> value; // the working height
    std::vector<std::uint8_t> fixed, edge_pinned, profile_pinned, track_pinned;
    std::vector<std::uint8_t> wall_x; // the grid edge to (i + 1, j) is crossed
    std::vector<std::uint8_t> wall_y; // the grid edge to (i, j + 1) is crossed
    std::vector<std::optional<double>> soft;

    explicit GroundGrid(const grid::Frame &frame);
    bool ground(std::size_t n) const { return !std::isnan(base[n]); }
    void pin(std::size_t n, double h) {
        value[n] = h;
        fixed[n] = 1;
    }
};

// Visits the nodes within max(r, cell / 2) of (x, y), row by row, that
// `take` accepts. `marked_bounds` rounds the point before widening the
// window (the two differ only half-way between nodes).
template <class Take, class Fn>
void for_nodes_within(const grid::Frame &g, double x, double y, double r, bool marked_bounds,
                      Take &&take, Fn &&fn) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r) || g.nx == 0 || g.ny == 0)
        return;
    double m = std::ceil(r / g.cell_mm);
    m = std::isnan(m) ? 0.0 : std::clamp(m, 0.0, static_cast<double>(g.nx + g.ny));
    double gx = (x - g.origin.x) / g.cell_mm, gy = (y - g.origin.y) / g.cell_mm;
    double c0, c1, r0, r1;
    if (marked_bounds) {
        c0 = std::round(gx) - m, c1 = std::round(gx) + m;
        r0 = std::round(gy) - m, r1 = std::round(gy) + m;
    } else {
        c0 = std::round(gx - m), c1 = std::round(gx + m);
        r0 = std::round(gy - m), r1 = std::round(gy + m);
    }
    c0 = std::max(c0, 0.0), r0 = std::max(r0, 0.0);
    c1 = std::min(c1, static_cast<double>(g.nx - 1)), r1 = std::min(r1, static_cast<double>(g.ny - 1));
    if (!(c1 >= c0) || !(r1 >= r0))
        return;
    double lim = std::max(r, g.cell_mm / 2);
    auto i0 = static_cast<std::size_t>(c0), i1 = static_cast<std::size_t>(c1);
    auto j0 = static_cast<std::size_t>(r0), j1 = static_cast<std::size_t>(r1);
    for (std::size_t j = j0; j <= j1; ++j)
        for (std::size_t i = i0; i <= i1; ++i) {
            std::size_t n = i + j * g.nx;
            if (!take(n))
                continue;
            Vec2 p = g.pos(i, j);
            double dx = p.x - x, dy = p.y - y;
            if (std::sqrt(dx * dx + dy * dy) <= lim)
                fn(n);
        }
}

// Visits the nodes inside the polygon (even-odd rule, the closing edge
// included), row by row: the crossings of each row are found once.
template <class Fn> void for_nodes_inside(const grid::Frame &g, const std::vector<Vec2> &poly, Fn &&fn) {
    std::size_t n = poly.size();
    if (n < 3)
        return;
    std::vector<double> xs;
    for (std::size_t j = 0; j < g.ny; ++j) {
        double y = g.origin.y + static_cast<double>(j) * g.cell_mm;
        xs.clear();
        for (std::size_t k = 0, prev = n - 1; k < n; prev = k++) {
            const Vec2 &a = poly[k], &b = poly[prev];
            if ((a.y > y) == (b.y > y))
                continue;
            double xc = (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x;
            if (!std::isnan(xc)) // never to the right of a point
                xs.push_back(xc);
        }
        if (xs.empty())
            continue;
        std::sort(xs.begin(), xs.end());
        // Inside where an odd number of crossings lie strictly to the right.
        std::size_t right = 0; // crossings at or left of x
        for (std::size_t i = 0; i < g.nx; ++i) {
            double x = g.origin.x + static_cast<double>(i) * g.cell_mm;
            while (right < xs.size() && !(x < xs[right]))
                ++right;
            if ((xs.size() - right) % 2 == 1)
                fn(i + j * g.nx);
        }
    }
}

// The grid's crossing test: each segment's ends lie strictly on opposite
// sides of the other's line, a point on the line counting as not above it.
bool segments_cross(Vec2 p, Vec2 q, Vec2 a, Vec2 b);

// Sets wall_x and wall_y of the given nodes whose grid edges cross a → b.
void mark_crossings(GroundGrid &g, Vec2 a, Vec2 b, const std::vector<std::size_t> &nodes);
void mark_crossings(const grid::Frame &f, std::vector<std::uint8_t> &wall_x,
                    std::vector<std::uint8_t> &wall_y, Vec2 a, Vec2 b, std::size_t i0,
                    std::size_t i1, std::size_t j0, std::size_t j1);

// The node one step (di, dj) from (i, j) when it lies in the grid, is set
// in `mask`, and no wall blocks the step (a diagonal needs one clear L).
std::optional<std::size_t> neighbour(const grid::Frame &f, const std::vector<std::uint8_t> &wall_x,
                                     const std::vector<std::uint8_t> &wall_y,
                                     const std::vector<std::uint8_t> &mask, std::size_t i,
                                     std::size_t j, int di, int dj);

// One pass of neighbour averaging from a copy of `value`: every node that
// `pick` accepts takes the mean of itself and its left, right, lower and
// upper neighbours in `mask`.
template <class Pick>
void smooth_pass(const grid::Frame &f, const std::vector<std::uint8_t> &wall_x,
                 const std::vector<std::uint8_t> &wall_y, const std::vector<std::uint8_t> &mask,
                 std::vector<double> &value, Pick &&pick) {
    static constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    std::vector<double> prev = value;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (!pick(i))
            continue;
        double sum = prev[i];
        int count = 1;
        for (const auto &s : kSteps)
            if (auto m = neighbour(f, wall_x, wall_y, mask, i % f.nx, i / f.nx, s[0], s[1])) {
                sum += prev[*m];
                ++count;
            }
        value[i] = sum / count;
    }
}

struct Barrier {
    Vec2 a, b; // grid units
    Vec2 lo, hi;
};
Barrier make_barrier(Vec2 a, Vec2 b);

// The soft pins matched with the nearest feature segment within its half
// width + 2 whose height there lies within 0.5 mm of the pin; per node the
// segment index, or none.
std::vector<std::optional<std::size_t>> match_soft_pins(const grid::Frame &f,
                                                        const std::vector<std::optional<double>> &pins,
                                                        const std::vector<FeatureSegment> &segments);

struct EnvelopeSetup {
    const grid::Frame *f = nullptr;
    const std::vector<std::uint8_t> *mask = nullptr; // nodes whose value is finite
    const std::vector<std::uint8_t> *wall_x = nullptr, *wall_y = nullptr;
    const std::vector<FeatureSegment> *segments = nullptr;
    const std::vector<Barrier> *barriers = nullptr;
};

// One envelope: pinned nodes keep their pin (as a line record when
// matched), the others take the nearest bound that the slope allows, seen
// past no barrier. `upper` keeps the smallest candidate, else the largest.
// `slope` gives the height per grid unit at a node; NaN means the node
// takes no candidate. Nodes no source reaches keep ±∞.
std::vector<double> propagate_envelope(const EnvelopeSetup &s,
                                       const std::vector<std::optional<double>> &pins,
                                       const std::vector<std::optional<std::size_t>> &matches,
                                       bool upper, const std::vector<double> &slope);

} // namespace cv::terrain
