/*
 * Provides stateless grid helpers: radius queries that collect node indices, line and ring
 * conversion for the grid, and a smoothing operator applied without building a matrix. Most take a
 * Frame for the grid's placement and size, while the operator sees only neighbour lists. Results
 * come back by value, except that ring segments are appended to the caller's vector.
 */
#include "cv/layout/terrain/grid_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/base/check.hpp"
#include "cv/base/saturate.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "ground_grid.hpp"

namespace cv::grid {

Frame frame_of(const HeightField &f) {
    return {f.origin, f.cell_mm, f.nx, f.ny};
}

std::vector<std::size_t> nodes_within(const Frame &g, const std::vector<double> &values, double x,
                                      double y, double radius) {
    std::vector<std::size_t> out;
    // An array shorter than the grid yields no nodes, so the filter can index it by node number;
    // NaN entries are skipped.
    if (values.size() < g.size())
        return out;
    terrain::for_nodes_within(
        g, x, y, radius, false, [&](std::size_t n) { return !std::isnan(values[n]); },
        [&](std::size_t n) { out.push_back(n); });
    return out;
}

std::vector<std::size_t> marked_nodes_within(const Frame &g, const std::vector<std::uint8_t> &mask,
                                             double x, double y, double radius) {
    std::vector<std::size_t> out;
    if (mask.size() < g.size())
        return out;
    terrain::for_nodes_within(
        g, x, y, radius, true, [&](std::size_t n) { return mask[n] != 0; },
        [&](std::size_t n) { out.push_back(n); });
    return out;
}

std::vector<Vec2> densify_half_cell(const Frame &g, const std::vector<Vec2> &line) {
    std::vector<Vec2> out;
    if (line.empty())
        return out;
    auto most = static_cast<double>(std::max<std::size_t>(g.nx + g.ny, 1));
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        Vec2 p = line[k], q = line[k + 1];
        // With a 10 mm cell, a 12 mm segment gives ceil(12 / 5) = 3 points, at 0, 4 and 8 mm; its
        // end is added by the next segment or the final push.
        double c = std::ceil(Vec2::distance(p, q) / (g.cell_mm * 0.5));
        // NaN is replaced first because clamp would pass it through. The lower bound keeps one
        // point for coincident ends, and the upper bound limits output for huge segments, whose
        // spacing may then exceed half a cell.
        auto count = saturate_cast<std::size_t>(std::isnan(c) ? 1.0 : std::clamp(c, 1.0, most));
        for (std::size_t s = 0; s < count; ++s)
            out.push_back(p + (q - p) * (static_cast<double>(s) / static_cast<double>(count)));
    }
    out.push_back(line.back());
    return out;
}

void push_ring_segments(const Frame &g, const std::vector<Vec2> &ring, double height,
                        std::vector<FeatureSegment> &segments) {
    std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The modulo closes the ring from last point to first; an empty ring never reaches it.
        Vec2 p = ring[k], q = ring[(k + 1) % n];
        segments.push_back({g.to_grid(p), g.to_grid(q), height, height, 0});
    }
}

// Computes (lambda * K + LᵀL) x on free rows, where L is neighbour mean minus self and K is degree
// times self minus neighbour sum. Neighbour lists must be symmetric: otherwise the second loop
// does not apply the transpose of L, and deg[m] could be zero.
std::vector<double> skin_operator(const std::vector<double> &x,
                                  const std::vector<std::array<std::size_t, 4>> &nb,
                                  const std::vector<std::uint8_t> &deg,
                                  const std::vector<std::uint8_t> &free, double lambda) {
    std::size_t n = x.size();
    std::vector<double> u(n, 0.0), y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        CV_CHECK(deg[i] <= 4, "a skin node has at most 4 neighbours");
        if (deg[i] == 0)
            continue;
        double sum = 0;
        for (std::size_t k = 0; k < deg[i]; ++k)
            sum += x[nb[i][k]];
        // For x = 1 with neighbours 4 and 6, u is 5 - 1 = 4. Fixed nodes get a u as well, since
        // free neighbours read it below.
        u[i] = sum / deg[i] - x[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Rows that are not free stay 0.
        if (!free[i])
            continue;
        double sum = 0, back = 0;
        for (std::size_t k = 0; k < deg[i]; ++k) {
            std::size_t m = nb[i][k];
            sum += x[m];
            back += u[m] / deg[m];
        }
        y[i] = lambda * (deg[i] * x[i] - sum) + back - u[i];
    }
    return y;
}

} // namespace cv::grid
