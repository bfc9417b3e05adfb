/*
 * Cuts a height field into line segments at evenly spaced levels. For each level it walks the grid
 * cells, finds where the cell's sides cross the cut height and joins those points in pairs.
 * Segments are stored cell by cell and are not chained into longer lines.
 */
#include "cv/layout/terrain/contour_lines.hpp"

#include <algorithm>
#include <cmath>

namespace cv {

std::vector<ContourLevel> contour_lines(const HeightField &f, double interval) {
    std::vector<ContourLevel> out;
    if (!(interval > 0) || !f.usable())
        return out;
    double lo = INFINITY, hi = -INFINITY;
    for (double h : f.heights)
        if (std::isfinite(h)) {
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    if (!std::isfinite(lo))
        return out;
    // The first multiple above the lowest height: lo 3 with interval 5 gives 5, and lo 10 gives
    // 15.
    double level = std::floor(lo / interval) * interval + interval;
    while (out.size() < kMaxContourLevels && hi > level) {
        double c = level + 0.05;
        ContourLevel cl{level, {}};
        for (std::size_t j = 0; j + 1 < f.ny; ++j)
            for (std::size_t i = 0; i + 1 < f.nx; ++i) {
                const std::array<std::pair<std::size_t, std::size_t>, 4> n{
                    {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
                std::array<double, 4> z{};
                bool ground = true;
                for (std::size_t k = 0; k < 4; ++k) {
                    z[k] = f.heights[n[k].first + n[k].second * f.nx];
                    ground = ground && std::isfinite(z[k]);
                }
                if (!ground)
                    continue;
                std::array<Vec2, 4> hits{};
                std::size_t count = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    std::size_t m = (k + 1) % 4;
                    // Passing this test means the two heights differ, so the division below cannot
                    // be by zero.
                    if ((z[k] < c) == (z[m] < c))
                        continue;
                    Vec2 p = f.node_pos(n[k].first, n[k].second);
                    Vec2 q = f.node_pos(n[m].first, n[m].second);
                    hits[count++] = p + (q - p) * ((c - z[k]) / (z[m] - z[k]));
                }
                // Going round four corners changes side 0, 2 or 4 times, so the hits pair up. With
                // four, the first is joined to the second and the third to the fourth.
                for (std::size_t k = 0; k + 1 < count; k += 2)
                    cl.segments.push_back({hits[k], hits[k + 1]});
            }
        out.push_back(std::move(cl));
        level += interval;
    }
    return out;
}

} // namespace cv
