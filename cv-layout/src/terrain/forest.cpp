/*
 * Turns the terrain's single trees and forests into tree placements with ground height, size and
 * turn. Single trees are taken where they stand; a forest is filled by throwing random points into
 * its bounding box and keeping those inside the outline and clear of open track, roads, tunnel
 * portals, waters, squares and covers other than meadow. The obstacles are gathered once from the
 * flattened terrain, before the loop over the forests. Each forest starts its random sequence from
 * its own seed, so obstacles or trees of one forest do not shift the draws of another.
 */
#include "cv/layout/terrain/forest.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "cv/layout/file/size_checks.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/portals.hpp"

namespace cv {

namespace {

// With the attempts per tree this bounds the work for one forest: at most 8 * 20000 = 160000
// attempts, however many trees it wants.
constexpr std::size_t kMostTreesPerForest = 20000;
constexpr std::size_t kAttemptsPerTree = 8;

struct Segment {
    Vec2 a, b;
    double clearance = 0;
};

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    // The projection is clamped to the ends of the segment; a segment of no length is measured
    // from `a`.
    double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
    return Vec2::distance(p, a + d * t);
}

// Segments bucketed on a square grid, each in every cell its box touches,
// so that a tree asks only the segments near it; the answer is that of
// asking every segment.
class SegmentBuckets {
  public:
    SegmentBuckets(std::vector<Segment> segs, double cell) : segs_(std::move(segs)), cell_(cell) {
        for (std::size_t i = 0; i < segs_.size(); ++i) {
            const Segment &s = segs_[i];
            auto [x0, x1] = std::minmax(s.a.x, s.b.x);
            auto [y0, y1] = std::minmax(s.a.y, s.b.y);
            long cx0 = key(x0), cx1 = key(x1), cy0 = key(y0), cy1 = key(y1);
            // A damaged segment spanning more cells than this goes to the
            // list that every query reads.
            if (cx1 - cx0 > 64 || cy1 - cy0 > 64 || !std::isfinite(x0 + x1 + y0 + y1)) {
                wide_.push_back(i);
                continue;
            }
            for (long cx = cx0; cx <= cx1; ++cx)
                for (long cy = cy0; cy <= cy1; ++cy)
                    cells_[pack(cx, cy)].push_back(i);
        }
    }
    // Whether p lies closer than a segment's clearance plus `extra` to it.
    bool near(Vec2 p, double extra, double reach) const {
        // Wide segments lie in no cell, so they are asked separately. `reach` must be at least the
        // largest clearance plus `extra`, or a segment outside the searched square is missed. With
        // cells of 200, p.x = 390 and a reach of 30 cover 360 to 420, which are cells 1 and 2.
        for (std::size_t i : wide_)
            if (hit(i, p, extra))
                return true;
        long cx0 = key(p.x - reach), cx1 = key(p.x + reach);
        long cy0 = key(p.y - reach), cy1 = key(p.y + reach);
        // A square of this many cells is dearer to walk than the list of segments, so every
        // segment is asked instead.
        if (cx1 - cx0 > 64 || cy1 - cy0 > 64) {
            for (std::size_t i = 0; i < segs_.size(); ++i)
                if (hit(i, p, extra))
                    return true;
            return false;
        }
        for (long cx = cx0; cx <= cx1; ++cx)
            for (long cy = cy0; cy <= cy1; ++cy) {
                auto it = cells_.find(pack(cx, cy));
                if (it == cells_.end())
                    continue;
                for (std::size_t i : it->second)
                    if (hit(i, p, extra))
                        return true;
            }
        return false;
    }

  private:
    bool hit(std::size_t i, Vec2 p, double extra) const {
        const Segment &s = segs_[i];
        return distance_to_segment(p, s.a, s.b) < s.clearance + extra;
    }
    long key(double v) const {
        double k = std::floor(v / cell_);
        return static_cast<long>(std::clamp(k, -1e15, 1e15));
    }
    static long long pack(long x, long y) {
        // The mask keeps the sign bits of a negative y out of the half that holds x. Far cells
        // that fall on one key only add candidates, since hit() still measures each of them.
        return (static_cast<long long>(x) << 32) ^ static_cast<long long>(y & 0xffffffffL);
    }
    std::vector<Segment> segs_;
    double cell_;
    std::unordered_map<long long, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> wide_;
};

double ground_at(const HeightField *f, Vec2 p) {
    if (!f)
        return 0;
    auto h = f->height_at(p);
    // No height field, no height at the point and a height that is not finite all give ground
    // level 0.
    return h && std::isfinite(*h) ? *h : 0.0;
}

} // namespace

ForestRng ForestRng::seeded(u64 seed) {
    return {step(seed)};
}

double ForestRng::next() {
    state = step(state);
    // The top 31 bits of the state times 2^-31 give a value from 0 up to, but not including, 1.
    return static_cast<double>(state >> 33) * 0x1p-31;
}

// Crown radius as a share of the tree's height: a spruce of 100 mm keeps 32 mm around its stem
// clear. The last return serves a value outside the listed kinds.
double crown_factor(TreeKind kind) {
    switch (kind) {
    case TreeKind::spruce:
        return 0.32;
    case TreeKind::pine:
        return 0.24;
    case TreeKind::beech:
        return 0.34;
    case TreeKind::birch:
        return 0.18;
    case TreeKind::bush:
        return 0.55;
    }
    return 0.32;
}

std::vector<TreePlacement> forest_trees(const Layout &l, const HeightField *ground) {
    std::vector<TreePlacement> out;
    if (!l.terrain)
        return out;
    terrain::FlatTerrain flat(*l.terrain);
    const Terrain &t = flat.get();
    for (const Tree &tree : t.trees)
        out.push_back({tree.pos, ground_at(ground, tree.pos), tree.height_mm, 0, tree.kind});
    if (t.forests.empty())
        return out;

    double k = terrain_scale_factor(l);
    double track_clear = 6 * k + roadbed_half_mm(l);
    std::vector<Segment> segs;
    for (const Edge &e : l.edges) {
        // Track in a tunnel keeps no trees away, so woods can grow over it.
        if (e.tunnel)
            continue;
        std::vector<Vec2> pts = sample_points(e.geometry, 20);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            segs.push_back({pts[i], pts[i + 1], track_clear});
    }
    // The largest finite clearance of any segment; the search below needs it to size its reach.
    double widest = track_clear;
    for (const Road &r : t.roads) {
        std::vector<Vec2> line = terrain::outline_polyline(r.points, r.handles, false);
        if (r.closed && line.size() > 2)
            line.push_back(line.front());
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            segs.push_back({line[i], line[i + 1], r.width_mm / 2});
        if (std::isfinite(r.width_mm))
            widest = std::max(widest, r.width_mm / 2);
    }
    SegmentBuckets buckets(std::move(segs), 200);
    struct Circle {
        Vec2 c;
        double r;
    };
    std::vector<Circle> portals;
    for (const PortalPlacement &p : tunnel_portals(l))
        portals.push_back({p.pos + dir(p.heading) * (p.width_mm / 2), p.width_mm + 35 * k});
    std::vector<const std::vector<Vec2> *> barren;
    for (const Water &w : t.waters)
        barren.push_back(&w.outline);
    for (const Square &s : t.squares)
        barren.push_back(&s.outline);
    for (const GroundCover &c : t.covers)
        if (c.kind != CoverKind::meadow)
            barren.push_back(&c.outline);

    for (std::size_t fi = 0; fi < t.forests.size(); ++fi) {
        const Forest &f = t.forests[fi];
        if (f.outline.size() < 3 || f.mix.empty())
            continue;
        // A forest whose count cannot be worked out is left out, and the others are still planted.
        auto wanted = forest_tree_count(f, fi + 1);
        if (!wanted.ok())
            continue;
        std::size_t n = std::min(*wanted, kMostTreesPerForest);
        double x0 = f.outline[0].x, x1 = x0, y0 = f.outline[0].y, y1 = y0;
        for (Vec2 p : f.outline) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        double total = 0;
        for (const auto &[kind, share] : f.mix)
            total += std::max(share, 0.0);
        // Negative shares count as nothing. If no share is positive, the floor keeps the total
        // above zero and the pick below falls back on the first kind.
        total = std::max(total, 1e-9);
        ForestRng rng = ForestRng::seeded(f.seed);
        std::size_t placed = 0;
        for (std::size_t attempt = 0; attempt < kAttemptsPerTree * n && placed < n; ++attempt) {
            // All five values are drawn before any test, so attempt number i uses the same draws
            // whether earlier attempts were kept or not. An obstacle thus removes the trees it
            // touches without moving the other candidates.
            double u[5];
            for (double &v : u)
                v = rng.next();
            Vec2 p{x0 + u[0] * (x1 - x0), y0 + u[1] * (y1 - y0)};
            if (!outline_contains(f.outline, p))
                continue;
            // Walks the running sum of shares up to r. With spruce 3 and birch 1 the total is 4; a
            // draw of 0.8 gives r = 3.2, which passes spruce at 3 and stops at birch at 4.
            double r = u[2] * total, run = 0;
            TreeKind kind = f.mix.front().first;
            for (const auto &[kd, share] : f.mix) {
                run += std::max(share, 0.0);
                if (run >= r) {
                    kind = kd;
                    break;
                }
            }
            double height = f.min_mm + u[3] * (f.max_mm - f.min_mm);
            double crown = crown_factor(kind) * height;
            bool clear = std::none_of(portals.begin(), portals.end(), [&](const Circle &c) {
                return Vec2::distance(p, c.c) < c.r + crown;
            });
            // The crown widens both the distance asked for and the reach, while the barren areas
            // below are tested against the stem alone. Trees already placed are not asked, so
            // crowns may overlap.
            clear = clear && !buckets.near(p, crown, widest + std::abs(crown));
            clear = clear && std::none_of(barren.begin(), barren.end(),
                                          [&](const auto *o) { return outline_contains(*o, p); });
            if (!clear)
                continue;
            out.push_back({p, ground_at(ground, p), height, u[4] * 360.0, kind});
            ++placed;
        }
    }
    return out;
}

} // namespace cv
