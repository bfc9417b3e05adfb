/*
 * Tests walls on the grid, matches pins to features and spreads the envelopes from them. Walls are
 * kept as flags on the steps between nodes, set by `mark_crossings` and asked by `neighbour`.
 * `match_soft_pins` finds the segment a pinned node belongs to, and `propagate_envelope` passes
 * heights from node to node together with their source, so that distance is measured from the
 * source itself. Segments and barriers are in node units there, while walls are marked in the
 * coordinates of `Frame::pos`.
 */
#include "ground_grid.hpp"

#include <algorithm>
#include <limits>

#include "cv/base/saturate.hpp"

namespace cv::terrain {

namespace {

constexpr std::size_t kBucketNodes = 16;
constexpr double kInf = std::numeric_limits<double>::infinity();

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Plain Euclidean distance; the envelopes ask it millions of times.
double dist(Vec2 a, Vec2 b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

struct Projection {
    Vec2 p;
    double t = 0;
    double d = 0;
};

// For a segment from (0, 0) to (10, 0) and a node at (4, 3), `t` is 0.4 and `d` is 3. A segment of
// no length, or a NaN, gives the segment's start.
Projection project(const FeatureSegment &s, Vec2 n) {
    Vec2 ab = s.b - s.a;
    double len2 = ab.dot(ab);
    double t = len2 <= 1e-12 ? 0.0 : std::clamp((n - s.a).dot(ab) / len2, 0.0, 1.0);
    if (std::isnan(t))
        t = 0;
    Vec2 p = s.a + ab * t;
    return {p, t, dist(n, p)};
}

double height_at(const FeatureSegment &s, double t) {
    return s.height_a + (s.height_b - s.height_a) * t;
}

bool boxes_overlap(Vec2 lo1, Vec2 hi1, Vec2 lo2, Vec2 hi2) {
    return lo1.x <= hi2.x && lo2.x <= hi1.x && lo1.y <= hi2.y && lo2.y <= hi1.y;
}

bool blocked(const std::vector<Barrier> &bars, Vec2 p, Vec2 q) {
    Vec2 lo{std::min(p.x, q.x), std::min(p.y, q.y)}, hi{std::max(p.x, q.x), std::max(p.y, q.y)};
    for (const Barrier &b : bars)
        if (boxes_overlap(lo, hi, b.lo, b.hi) && segments_cross(p, q, b.a, b.b))
            return true;
    return false;
}

// Bucket range of a coordinate span in nodes, clamped to the buckets.
std::pair<std::size_t, std::size_t> bucket_span(double lo, double hi, std::size_t buckets) {
    // There must be at least one bucket, or `buckets - 1` wraps. A NaN end opens the span to the
    // first or last bucket, so that a segment is listed too often rather than missed.
    double last = static_cast<double>(buckets - 1);
    double a = std::floor(lo / kBucketNodes), b = std::floor(hi / kBucketNodes);
    a = std::isnan(a) ? 0.0 : std::clamp(a, 0.0, last);
    b = std::isnan(b) ? last : std::clamp(b, 0.0, last);
    return {static_cast<std::size_t>(a), static_cast<std::size_t>(b)};
}

} // namespace

GroundGrid::GroundGrid(const grid::Frame &frame) : f(frame) {
    std::size_t n = f.size();
    base.assign(n, std::numeric_limits<double>::quiet_NaN());
    value = base;
    fixed.assign(n, 0);
    edge_pinned = profile_pinned = track_pinned = wall_x = wall_y = fixed;
    soft.assign(n, std::nullopt);
}

// Each segment must have the other's ends on different sides. A point exactly on the line counts
// with the side where the cross product is not positive, so a wall that passes through a step at
// one of its corners crosses it with one piece, not with both or none. A segment of no length
// crosses nothing.
bool segments_cross(Vec2 p, Vec2 q, Vec2 a, Vec2 b) {
    bool s1 = cross(b - a, p - a) > 0, s2 = cross(b - a, q - a) > 0;
    bool s3 = cross(q - p, a - p) > 0, s4 = cross(q - p, b - p) > 0;
    return s1 != s2 && s3 != s4;
}

// A step is flagged on its left or lower node, so `nodes` must hold those. Flags are only set
// here, so walls add up over calls.
void mark_crossings(GroundGrid &g, Vec2 a, Vec2 b, const std::vector<std::size_t> &nodes) {
    for (std::size_t n : nodes) {
        std::size_t i = n % g.f.nx, j = n / g.f.nx;
        Vec2 p = g.f.pos(i, j);
        if (i + 1 < g.f.nx && segments_cross(p, g.f.pos(i + 1, j), a, b))
            g.wall_x[n] = 1;
        if (j + 1 < g.f.ny && segments_cross(p, g.f.pos(i, j + 1), a, b))
            g.wall_y[n] = 1;
    }
}

void mark_crossings(const grid::Frame &f, std::vector<std::uint8_t> &wall_x,
                    std::vector<std::uint8_t> &wall_y, Vec2 a, Vec2 b, std::size_t i0,
                    std::size_t i1, std::size_t j0, std::size_t j1) {
    for (std::size_t j = j0; j <= j1; ++j)
        for (std::size_t i = i0; i <= i1; ++i) {
            Vec2 p = f.pos(i, j);
            std::size_t n = i + j * f.nx;
            if (i + 1 < f.nx && segments_cross(p, f.pos(i + 1, j), a, b))
                wall_x[n] = 1;
            if (j + 1 < f.ny && segments_cross(p, f.pos(i, j + 1), a, b))
                wall_y[n] = 1;
        }
}

std::optional<std::size_t> neighbour(const grid::Frame &f, const std::vector<std::uint8_t> &wall_x,
                                     const std::vector<std::uint8_t> &wall_y,
                                     const std::vector<std::uint8_t> &mask, std::size_t i,
                                     std::size_t j, int di, int dj) {
    // Tested first, as the unsigned indices below would wrap at the rim.
    if ((di < 0 && i == 0) || (di > 0 && i + 1 >= f.nx) || (dj < 0 && j == 0) ||
        (dj > 0 && j + 1 >= f.ny))
        return std::nullopt;
    std::size_t ti = di < 0 ? i - 1 : i + static_cast<std::size_t>(di);
    std::size_t tj = dj < 0 ? j - 1 : j + static_cast<std::size_t>(dj);
    std::size_t target = ti + tj * f.nx;
    if (!mask[target])
        return std::nullopt;
    // Whether the unit step from (a, b) along x (dx) or y (dy) is blocked.
    auto hblock = [&](std::size_t a, std::size_t b, int dx) {
        return dx < 0 ? wall_x[(a - 1) + b * f.nx] != 0 : wall_x[a + b * f.nx] != 0;
    };
    auto vblock = [&](std::size_t a, std::size_t b, int dy) {
        return dy < 0 ? wall_y[a + (b - 1) * f.nx] != 0 : wall_y[a + b * f.nx] != 0;
    };
    if (dj == 0)
        return hblock(i, j, di) ? std::nullopt : std::optional(target);
    if (di == 0)
        return vblock(i, j, dj) ? std::nullopt : std::optional(target);
    // A diagonal step is open if one of the two ways round is: across then up, or up then across.
    // A wall to the right of the node alone does not block it. The mask of the corner node passed
    // on the way is not asked.
    bool across_first = !hblock(i, j, di) && !vblock(ti, j, dj);
    bool up_first = !vblock(i, j, dj) && !hblock(i, tj, di);
    return across_first || up_first ? std::optional(target) : std::nullopt;
}

Barrier make_barrier(Vec2 a, Vec2 b) {
    return {a, b, {std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

std::vector<std::optional<std::size_t>> match_soft_pins(const grid::Frame &f,
                                                        const std::vector<std::optional<double>> &pins,
                                                        const std::vector<FeatureSegment> &segs) {
    std::vector<std::optional<std::size_t>> out(pins.size());
    if (segs.empty() || f.nx == 0 || f.ny == 0)
        return out;
    std::size_t bx = (f.nx + kBucketNodes - 1) / kBucketNodes;
    std::size_t by = (f.ny + kBucketNodes - 1) / kBucketNodes;
    std::vector<std::vector<std::size_t>> buckets(bx * by);
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const FeatureSegment &s = segs[k];
        // The same reach as in the distance test below, so a node's own bucket lists each segment
        // it could match.
        double grow = s.half_width + 2;
        auto [c0, c1] = bucket_span(std::min(s.a.x, s.b.x) - grow, std::max(s.a.x, s.b.x) + grow, bx);
        auto [r0, r1] = bucket_span(std::min(s.a.y, s.b.y) - grow, std::max(s.a.y, s.b.y) + grow, by);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                buckets[c + r * bx].push_back(k);
    }
    for (std::size_t n = 0; n < pins.size() && n < f.size(); ++n) {
        if (!pins[n])
            continue;
        std::size_t i = n % f.nx, j = n / f.nx;
        Vec2 node{static_cast<double>(i), static_cast<double>(j)};
        double best = kInf;
        for (std::size_t k : buckets[i / kBucketNodes + (j / kBucketNodes) * bx]) {
            const FeatureSegment &s = segs[k];
            Projection pr = project(s, node);
            // The height must agree too, which keeps a pin off a feature that passes above or
            // below. With a half width of 1, a pin at 50 takes a segment at 50.2 three nodes away
            // and not one at 80 right on the node. At equal distance the first segment wins.
            if (pr.d <= s.half_width + 2 && std::abs(height_at(s, pr.t) - *pins[n]) < 0.5 &&
                pr.d < best) {
                best = pr.d;
                out[n] = k;
            }
        }
    }
    return out;
}

// The upper envelope keeps the lowest source height plus slope × distance it finds, the lower one
// the highest height minus it; where no pin reaches, it stays infinite. Carrying the source keeps
// distances straight: at 30 a node, a pin of 10 gives 160 three nodes across and four up, where
// adding up steps would give about 167.
std::vector<double> propagate_envelope(const EnvelopeSetup &s,
                                       const std::vector<std::optional<double>> &pins,
                                       const std::vector<std::optional<std::size_t>> &matches,
                                       bool upper, const std::vector<double> &slope) {
    const grid::Frame &f = *s.f;
    std::size_t n = f.size();
    double none = upper ? kInf : -kInf;
    double sign = upper ? 1.0 : -1.0;
    // Per node: the source (a segment or a node), the source's height and
    // the envelope's height here.
    std::vector<std::uint8_t> line(n, 0);
    std::vector<std::size_t> index(n);
    std::vector<double> base(n, none), val(n, none);
    for (std::size_t k = 0; k < n; ++k) {
        index[k] = k;
        if (!pins[k])
            continue;
        base[k] = val[k] = *pins[k];
        if (matches[k]) {
            line[k] = 1;
            index[k] = *matches[k];
        }
    }
    auto better = [&](double cand, double cur) { return upper ? cand < cur : cand > cur; };
    auto grid_pt = [&](std::size_t k) {
        return Vec2{static_cast<double>(k % f.nx), static_cast<double>(k / f.nx)};
    };
    auto visit = [&](std::size_t node, const int (*steps)[2]) {
        if (!(*s.mask)[node] || pins[node])
            return;
        double g = slope[node];
        if (std::isnan(g))
            return;
        std::size_t i = node % f.nx, j = node / f.nx;
        Vec2 at = grid_pt(node);
        for (int q = 0; q < 4; ++q) {
            auto nb = neighbour(f, *s.wall_x, *s.wall_y, *s.mask, i, j, steps[q][0], steps[q][1]);
            if (!nb || !std::isfinite(val[*nb]))
                continue;
            std::size_t m = *nb;
            bool cand_line = false;
            std::size_t cand_index = m;
            double cand_base = val[m];
            // Stands when a barrier hides the source: the neighbour then becomes the source
            // itself, so the slope bends round the end of a wall.
            double cand = val[m] + sign * dist(at, grid_pt(m)) * g;
            if (line[m]) {
                const FeatureSegment &seg = (*s.segments)[index[m]];
                Projection pr = project(seg, at);
                // Sight is tested to a point up to half a node from the nearest one towards the
                // segment's middle, never past it. Otherwise a barrier that touches the segment's
                // end, as a portal face does, could hide the segment from its own side.
                Vec2 mid = (seg.a + seg.b) * 0.5;
                Vec2 to_mid = mid - pr.p;
                Vec2 probe = pr.p + to_mid * (0.5 / std::max(to_mid.length(), 0.5));
                if (!blocked(*s.barriers, at, probe)) {
                    cand_line = true;
                    cand_index = index[m];
                    cand_base = base[m];
                    // Level across the half width and sloping from its edge: a half width of 2, a
                    // distance of 5 and 30 a node give 90.
                    cand = height_at(seg, pr.t) +
                           sign * std::max(pr.d - seg.half_width, 0.0) * g;
                }
            } else {
                Vec2 src = grid_pt(index[m]);
                if (!blocked(*s.barriers, at, src)) {
                    cand_index = index[m];
                    cand_base = base[m];
                    cand = base[m] + sign * dist(at, src) * g;
                }
            }
            if (!std::isnan(cand) && better(cand, val[node])) {
                line[node] = cand_line ? 1 : 0;
                index[node] = cand_index;
                base[node] = cand_base;
                val[node] = cand;
            }
        }
    };
    // In index order these neighbours are visited before the node, and the backward ones before it
    // in reverse order, so a single pass can carry a height right across the grid. The second
    // round follows paths that turn back behind walls.
    static constexpr int kForward[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static constexpr int kBackward[4][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (int rep = 0; rep < 2; ++rep) {
        for (std::size_t k = 0; k < n; ++k)
            visit(k, kForward);
        for (std::size_t k = n; k-- > 0;)
            visit(k, kBackward);
    }
    return val;
}

} // namespace cv::terrain
