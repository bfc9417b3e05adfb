/*
 * Writes the heights of roads and squares into the terrain's height field. Every road first leaves
 * marks on the nodes it reaches, and the field is changed only once all roads are marked, so each
 * road path is computed from the untouched ground. Squares come last and overwrite roads where
 * both cover a node. Close to open track, both may only lower the ground.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "ground_build.hpp"

namespace cv {

namespace {

// Open-track points by square cell of the roadbed half width: a node asks
// only the cells round it, which answers as a scan over all points would.
class OpenPoints {
  public:
    OpenPoints(const Layout &l, double spacing, double r) : r_(r) {
        for (const auto &edge : track_samples(l, spacing))
            for (const TrackSample &s : edge)
                if (s.kind == TrackSampleKind::open)
                    pts_.push_back({s.x, s.y});
        // cell() divides by the radius, so a zero, negative or non-finite one falls back to the
        // full scan.
        bucketed_ = std::isfinite(r) && r > 0;
        if (bucketed_)
            for (std::size_t i = 0; i < pts_.size(); ++i)
                cells_[key(pts_[i])].push_back(i);
    }
    // Cells are as wide as the radius, so a point in reach is at most one cell away on each axis.
    // With a radius of 20, x = 39 lies in cell 1 and reaches 19 to 59, cells 0 to 2.
    bool near(Vec2 p) const {
        auto close = [&](Vec2 q) { return Vec2::distance(p, q) <= r_; };
        if (!bucketed_)
            return std::any_of(pts_.begin(), pts_.end(), close);
        auto [cx, cy] = cell(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                auto it = cells_.find(pack(cx + dx, cy + dy));
                if (it != cells_.end())
                    for (std::size_t i : it->second)
                        if (close(pts_[i]))
                            return true;
            }
        return false;
    }

  private:
    std::pair<long long, long long> cell(Vec2 p) const {
        auto c = [&](double v) {
            double q = std::floor(v / r_);
            // Casting a NaN or an out-of-range double to an integer is undefined, hence the clamp
            // first.
            return static_cast<long long>(std::clamp(std::isnan(q) ? 0.0 : q, -1e15, 1e15));
        };
        return {c(p.x), c(p.y)};
    }
    // Two cells may share a key; that only adds candidates, since near() still measures each
    // distance.
    static unsigned long long pack(long long x, long long y) {
        return static_cast<unsigned long long>(x) * 0x9E3779B97F4A7C15ull ^
               static_cast<unsigned long long>(y);
    }
    unsigned long long key(Vec2 p) const {
        auto [x, y] = cell(p);
        return pack(x, y);
    }
    double r_;
    bool bucketed_ = false;
    std::vector<Vec2> pts_;
    std::unordered_map<unsigned long long, std::vector<std::size_t>> cells_;
};

// The nearest road point found so far for one node, over all roads.
struct Mark {
    bool set = false;
    double dist = 0;
    double z = 0;
    bool lower_only = false;
};

} // namespace

void level_roads_and_squares(const Layout &l, HeightField &field) {
    if (!l.terrain || (l.terrain->roads.empty() && l.terrain->squares.empty()))
        return;
    std::size_t nx = field.nx, ny = field.ny;
    // Dividing first keeps nx * ny in the next check from overflowing.
    if (ny != 0 && nx > field.heights.size() / ny)
        return;
    if (field.heights.size() != nx * ny || !(std::isfinite(field.cell_mm) && field.cell_mm > 0))
        return;
    terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
    const Terrain &t = flat.get();
    double c = field.cell_mm;
    double r0 = roadbed_half_mm(l);
    OpenPoints open(l, terrain::sample_spacing(c), r0);
    std::vector<double> &h = field.heights;

    std::vector<Mark> marks;
    for (const Road &r : t.roads) {
        std::vector<RoadPathPoint> path = road_path_3d(l, r, field);
        if (path.empty())
            continue;
        if (marks.empty())
            marks.resize(h.size());
        std::vector<Vec2> plan;
        plan.reserve(path.size());
        for (const RoadPathPoint &p : path)
            plan.push_back({p.x, p.y});
        // One cell beyond the road edge: width 60 and cell 10 give 40.
        double reach = r.width_mm / 2 + c;
        for (std::size_t k = 0; k < path.size(); ++k) {
            const RoadPathPoint &s = path[k];
            double v = geom::mitre_width(plan, k, reach);
            double ci = std::round((s.x - field.origin.x) / c);
            double cj = std::round((s.y - field.origin.y) / c);
            double rr = std::ceil(v / c) + 1;
            // The window is clipped as doubles, before the casts to unsigned. A point off the grid
            // or a NaN fails the test below and is skipped.
            double i0 = std::max(ci - rr, 0.0), i1 = std::min(ci + rr, static_cast<double>(nx) - 1);
            double j0 = std::max(cj - rr, 0.0), j1 = std::min(cj + rr, static_cast<double>(ny) - 1);
            if (!(i0 <= i1 && j0 <= j1))
                continue;
            for (auto j = static_cast<std::size_t>(j0); j <= static_cast<std::size_t>(j1); ++j)
                for (auto i = static_cast<std::size_t>(i0); i <= static_cast<std::size_t>(i1); ++i) {
                    std::size_t n = i + j * nx;
                    Vec2 p = field.node_pos(i, j);
                    double d = Vec2::distance(p, {s.x, s.y});
                    if (d > v || !std::isfinite(h[n]))
                        continue;
                    Mark &m = marks[n];
                    // The nearest point wins, and on a tie the earlier one stays.
                    if (m.set && m.dist <= d)
                        continue;
                    m = {true, d, s.z, s.on_bridge || open.near(p)};
                }
        }
    }
    for (std::size_t n = 0; n < marks.size(); ++n) {
        const Mark &m = marks[n];
        if (!m.set)
            continue;
        // With m.z at 50, ground at 48 drops to 43, while ground at 30 stays.
        h[n] = m.lower_only ? std::min(h[n], m.z - 6.0 - 1.0) : m.z;
    }
    grid::Frame f = grid::frame_of(field);
    for (const Square &s : t.squares) {
        if (s.outline.size() < 3)
            continue;
        terrain::for_nodes_inside(f, s.outline, [&](std::size_t n) {
            if (!std::isfinite(h[n]))
                return;
            // Near open track, level 50 caps the node at 49 and leaves lower ground alone.
            h[n] = open.near(f.pos(n)) ? std::min(h[n], s.level_mm - 1.0) : s.level_mm;
        });
    }
}

} // namespace cv
