/*
 * Edits a grid of sculpted offsets, kept as whole tenths of a millimetre, and reads a grid of
 * ground heights that those offsets are added to. Both grids store node (i, j) at i + j * nx, so
 * size, origin and data must change together. Brush strokes find the nodes under the brush, weight
 * them by distance from its centre and saturate instead of overflowing. The offsets reach the
 * ground only through add_sculpt, which samples them at the ground's own nodes, so the two grids
 * need not line up.
 */
#include "cv/layout/terrain/height_field.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>

#include "cv/base/saturate.hpp"
#include "cv/layout/file/size_checks.hpp"

namespace cv {

namespace {

bool positive_finite(double v) {
    return std::isfinite(v) && v > 0;
}

// Nodes within `r` of `c` along one axis: [lo, hi], clamped to [0, n - 1];
// none when the window misses the grid. Scanning only these gives the same
// result as testing every node, as every node outside lies farther than r.
std::optional<std::pair<std::size_t, std::size_t>> window(double origin, double cell, std::size_t n,
                                                          double c, double r) {
    // With origin 0, cell 10, n 5, c 12 and r 15 the bounds are ceil(-0.3) and floor(2.7), which
    // gives nodes 0 to 2. n must be at least 1, as n - 1 would wrap.
    double lo = std::ceil((c - r - origin) / cell);
    double hi = std::floor((c + r - origin) / cell);
    double last = static_cast<double>(n - 1);
    // Written as negations so that a NaN bound also ends here, before the casts to an index.
    if (!(hi >= 0) || !(lo <= last))
        return std::nullopt;
    lo = std::max(lo, 0.0);
    hi = std::min(hi, last);
    return std::pair{static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

std::int32_t saturate_add(std::int32_t a, std::int32_t b) {
    // Summed in 64 bits, where two 32-bit values cannot overflow, and only then clamped.
    std::int64_t s = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Falls from 1 at t = 0 through 0.5 at t = 0.5 to 0 at t = 1, level at both ends, so a stroke
// leaves no crease at its rim.
double raised_cosine(double t) {
    return (1.0 + std::cos(std::numbers::pi * t)) / 2.0;
}

} // namespace

std::optional<Sculpt> Sculpt::create(Vec2 origin, double cell_mm, std::size_t nx, std::size_t ny) {
    // Dividing the limit avoids a product nx * ny that could wrap round; ny is tested first to
    // keep the division defined.
    if (ny != 0 && nx > kMaxGroundCells / ny)
        return std::nullopt;
    Sculpt s;
    s.origin = origin;
    s.cell_mm = cell_mm;
    s.nx = nx;
    s.ny = ny;
    s.tenths.assign(nx * ny, 0);
    return s;
}

double Sculpt::offset_at(Vec2 p) const {
    return sculpt_offset_at(*this, p);
}

// Adds a bump that is highest at `c` and fades to nothing at the radius; a negative amount digs.
// Strokes add up. With 2 mm, a node halfway out gets 2 * 10 * 0.5 = 10 tenths, or 1 mm.
void Sculpt::raise(Vec2 c, double radius_mm, double amount_mm) {
    if (!sculpt_node_count(*this).ok())
        return;
    double r = std::max(radius_mm, 1e-9); // NaN: the smallest brush
    auto cols = window(origin.x, cell_mm, nx, c.x, r);
    auto rows = window(origin.y, cell_mm, ny, c.y, r);
    if (!cols || !rows)
        return;
    for (std::size_t j = rows->first; j <= rows->second; ++j)
        for (std::size_t i = cols->first; i <= cols->second; ++i) {
            Vec2 p{origin.x + static_cast<double>(i) * cell_mm,
                   origin.y + static_cast<double>(j) * cell_mm};
            double t = Vec2::distance(p, c) / r;
            if (!(t < 1))
                continue;
            auto inc = saturate_round<std::int32_t>(amount_mm * 10.0 * raised_cosine(t));
            std::int32_t &v = tenths[i + j * nx];
            v = saturate_add(v, inc);
        }
}

// Moves each node under the brush towards the mean of its four neighbours. Heights compared are
// ground plus offset, so the visible surface is evened out, yet only the offset is written.
// Without a ground the offsets are smoothed alone, over a level of 0.
void Sculpt::smooth(const HeightField *ground, Vec2 c, double radius_mm, double strength) {
    if (!sculpt_node_count(*this).ok() || nx < 3 || ny < 3)
        return;
    double r = std::max(radius_mm, 1e-9);
    // Halved because the weight below uses 1 + cos, which is 2 at the centre: there a node moves
    // by `strength` of its distance to the mean.
    double k = strength / 2.0;
    auto cols = window(origin.x, cell_mm, nx, c.x, r);
    auto rows = window(origin.y, cell_mm, ny, c.y, r);
    if (!cols || !rows)
        return;
    // The outermost nodes lack a neighbour and are never smoothed. A window that touches only
    // column 0 gives i0 = 1 and i1 = 0, and the loop does nothing.
    std::size_t i0 = std::max<std::size_t>(cols->first, 1), i1 = std::min(cols->second, nx - 2);
    std::size_t j0 = std::max<std::size_t>(rows->first, 1), j1 = std::min(rows->second, ny - 2);
    auto pos = [&](std::size_t i, std::size_t j) {
        return Vec2{origin.x + static_cast<double>(i) * cell_mm,
                    origin.y + static_cast<double>(j) * cell_mm};
    };
    auto ground_at = [&](Vec2 p) -> std::optional<double> {
        if (!ground)
            return 0.0;
        return ground->height_at(p);
    };
    // Reads come from the values before the stroke, so the scan order does
    // not matter; only the window's nodes and their neighbours are read.
    std::vector<std::int32_t> before = tenths;
    for (std::size_t j = j0; j <= j1 && j0 <= j1; ++j)
        for (std::size_t i = i0; i <= i1 && i0 <= i1; ++i) {
            Vec2 p = pos(i, j);
            double t = Vec2::distance(p, c) / r;
            if (!(t < 1))
                continue;
            // A node with no ground under it keeps its offset; a neighbour without ground is left
            // out of the mean below.
            auto g = ground_at(p);
            if (!g)
                continue;
            double h = *g + before[i + j * nx] / 10.0;
            double sum = 0;
            int count = 0;
            const std::pair<std::size_t, std::size_t> nb[] = {
                {i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (auto [a, b] : nb) {
                auto gn = ground_at(pos(a, b));
                if (!gn)
                    continue;
                sum += *gn + before[a + b * nx] / 10.0;
                ++count;
            }
            if (count == 0)
                continue;
            double m = sum / count;
            // At the centre with strength 0.5, offset 40 on level ground and a neighbour mean of 2
            // mm: 40 + 10 * 2 * 0.25 * (2 - 4) = 30 tenths, halfway there.
            tenths[i + j * nx] = saturate_round<std::int32_t>(
                before[i + j * nx] + 10.0 * (1.0 + std::cos(std::numbers::pi * t)) * k * (m - h));
        }
}

// Extends the grid by whole cells until it covers the rectangle, and never shrinks it. Old nodes
// keep their place and value, new ones start at 0.
void Sculpt::grow_to_cover(Vec2 min, Vec2 max) {
    if (!sculpt_node_count(*this).ok())
        return;
    double last_x = origin.x + static_cast<double>(nx - 1) * cell_mm;
    double last_y = origin.y + static_cast<double>(ny - 1) * cell_mm;
    // Rounded up to whole cells: with cell 10 and origin 0, a minimum of -25 adds 3 columns and
    // the origin moves to -30.
    auto cells = [&](double d) { return saturate_cast<std::size_t>(std::ceil(d / cell_mm)); };
    std::size_t left = min.x < origin.x ? cells(origin.x - min.x) : 0;
    std::size_t below = min.y < origin.y ? cells(origin.y - min.y) : 0;
    std::size_t right = max.x > last_x ? cells(max.x - last_x) : 0;
    std::size_t above = max.y > last_y ? cells(max.y - last_y) : 0;
    if (left == 0 && below == 0 && right == 0 && above == 0)
        return;
    // Counted in doubles first: a far rectangle would overflow the sums.
    double gx = static_cast<double>(nx) + static_cast<double>(left) + static_cast<double>(right);
    double gy = static_cast<double>(ny) + static_cast<double>(below) + static_cast<double>(above);
    // Too large a result leaves the grid as it was, without telling the caller.
    if (gx * gy > static_cast<double>(kMaxGroundCells))
        return;
    std::size_t nnx = nx + left + right, nny = ny + below + above;
    std::vector<std::int32_t> grown(nnx * nny, 0);
    // Old row j lands in row j + below, shifted right by `left`. This needs the old nx, so the
    // size is updated only after the copy.
    for (std::size_t j = 0; j < ny; ++j)
        std::copy_n(tenths.begin() + static_cast<std::ptrdiff_t>(j * nx), nx,
                    grown.begin() + static_cast<std::ptrdiff_t>((j + below) * nnx + left));
    tenths = std::move(grown);
    origin = {origin.x - static_cast<double>(left) * cell_mm,
              origin.y - static_cast<double>(below) * cell_mm};
    nx = nnx;
    ny = nny;
}

// The division bounds nx before the product is formed, so nx * ny cannot wrap. Stricter than
// height_at, which accepts surplus heights at the end.
bool HeightField::usable() const {
    return nx >= 2 && ny >= 2 && nx <= heights.size() / ny && heights.size() == nx * ny;
}

// Blends the four corners of the cell around `p`; none outside the grid. With 0 and 10 on the
// lower side, 20 and 30 on the upper, a quarter across and halfway up gives 12.5.
std::optional<double> HeightField::height_at(Vec2 p) const {
    if (nx < 2 || ny < 2 || nx > heights.size() / ny || !positive_finite(cell_mm))
        return std::nullopt;
    double gx = (p.x - origin.x) / cell_mm;
    double gy = (p.y - origin.y) / cell_mm;
    if (!(gx >= 0 && gy >= 0 && gx <= static_cast<double>(nx - 1) &&
          gy <= static_cast<double>(ny - 1)))
        return std::nullopt;
    // A point on the far edge belongs to the last cell, so i + 1 stays in range: with nx = 5, gx =
    // 4 gives i = 3 and tx = 1.
    std::size_t i = std::min(static_cast<std::size_t>(gx), nx - 2);
    std::size_t j = std::min(static_cast<std::size_t>(gy), ny - 2);
    double tx = gx - static_cast<double>(i), ty = gy - static_cast<double>(j);
    auto v = [&](std::size_t a, std::size_t b) { return heights[a + b * nx]; };
    double h = (1 - ty) * ((1 - tx) * v(i, j) + tx * v(i + 1, j)) +
               ty * ((1 - tx) * v(i, j + 1) + tx * v(i + 1, j + 1));
    // One corner without a finite height voids the whole cell, even at weight 0, since 0 times NaN
    // is NaN.
    if (!std::isfinite(h))
        return std::nullopt;
    return h;
}

// Falls back to the closest node that has a height, so points in a hole or just past the edge
// still get one. The result is then that node's own height, not a blend.
std::optional<double> HeightField::height_near(Vec2 p) const {
    if (auto h = height_at(p))
        return h;
    // A none from height_at does not say why, so the shape is tested again before `heights` is
    // indexed.
    if (nx < 2 || ny < 2 || nx > heights.size() / ny || !positive_finite(cell_mm))
        return std::nullopt;
    double gx = std::round((p.x - origin.x) / cell_mm);
    double gy = std::round((p.y - origin.y) / cell_mm);
    if (!std::isfinite(gx) || !std::isfinite(gy))
        return std::nullopt;
    std::optional<double> best;
    double best_d = 0;
    for (int dj = -2; dj <= 2; ++dj)
        for (int di = -2; di <= 2; ++di) {
            // Kept as doubles until the range test has passed, as a negative value must not be
            // cast to an index.
            double ci = gx + di, cj = gy + dj;
            if (ci < 0 || cj < 0 || ci > static_cast<double>(nx - 1) ||
                cj > static_cast<double>(ny - 1))
                continue;
            auto i = static_cast<std::size_t>(ci), j = static_cast<std::size_t>(cj);
            double h = heights[i + j * nx];
            if (std::isnan(h))
                continue;
            double d = Vec2::distance(node_pos(i, j), p);
            // On equal distances the node scanned first wins, the one in the lower row, then the
            // lower column.
            if (!best || d < best_d) {
                best = h;
                best_d = d;
            }
        }
    return best;
}

// Adds the offsets in place, so a second call adds them again. Nodes without a finite height stay
// holes.
void HeightField::add_sculpt(const Sculpt &s) {
    if (!sculpt_node_count(s).ok() || nx == 0 || ny == 0 || heights.size() / ny < nx)
        return;
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            std::size_t k = i + j * nx;
            if (!std::isfinite(heights[k]))
                continue;
            // Nodes past the end of the weights count in full. A weight of 0.5 turns an offset of
            // 3 into 1.5.
            double w = k < sculpt_weights.size() ? sculpt_weights[k] : 1.0;
            heights[k] += s.offset_at(node_pos(i, j)) * w;
        }
}

} // namespace cv
