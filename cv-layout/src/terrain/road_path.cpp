#include "cv/layout/terrain/road_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/road_path_near.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "track_samples_near.hpp"

namespace cv {

namespace {

constexpr double kStepMm = 10;
constexpr std::size_t kSmoothHalf = 25;
constexpr int kSmoothPasses = 4;
constexpr double kFallPerSample = 0.8;
// A damaged road stays bounded: most pieces per curve step.
constexpr std::size_t kMostPiecesPerStep = 100000;

Handles handle_of(const std::vector<Handles> &h, std::size_t i) {
    return i < h.size() ? h[i] : Handles{};
}

// Open-track samples by square cell of the bed half width, so that a road
// sample asks only the cells within that width; same answer as asking all.
class TrackCells {
  public:
    TrackCells(std::vector<TrackSample> s, double w) : s_(std::move(s)), w_(w) {
        ok_ = std::isfinite(w) && w > 0;
        if (ok_)
            for (std::size_t i = 0; i < s_.size(); ++i)
                cells_[pack(key(s_[i].x), key(s_[i].y))].push_back(i);
    }
    // The greatest height of the samples within w of p, none when none is.
    std::optional<double> highest_near(Vec2 p) const {
        std::optional<double> best;
        auto take = [&](const TrackSample &t) {
            if (std::hypot(t.x - p.x, t.y - p.y) <= w_ && (!best || t.z > *best))
                best = t.z;
        };
        if (!ok_) {
            for (const TrackSample &t : s_)
                take(t);
            return best;
        }
        long cx = key(p.x), cy = key(p.y);
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                if (auto it = cells_.find(pack(cx + dx, cy + dy)); it != cells_.end())
                    for (std::size_t i : it->second)
                        take(s_[i]);
        return best;
    }

  private:
    long key(double v) const {
        return static_cast<long>(std::clamp(std::floor(v / w_), -1e15, 1e15));
    }
    static long long pack(long x, long y) {
        return (static_cast<long long>(x) << 32) ^ static_cast<long long>(y & 0xffffffffL);
    }
    std::vector<TrackSample> s_;
    double w_;
    bool ok_ = false;
    std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

} // namespace

RoadCentre road_centre_samples(const Road &r) {
    RoadCentre c;
    std::size_t n = r.points.size();
    if (n < 2)
        return c;
    std::size_t m = r.closed && n >= 3 ? n : n - 1;
    for (std::size_t k = 0; k < m; ++k) {
        c.first.push_back(c.points.size());
        std::size_t e = (k + 1) % n;
        std::vector<Vec2> curve = terrain::outline_polyline(
            {r.points[k], r.points[e]},
            {Handles{{}, handle_of(r.handles, k).ahead}, Handles{handle_of(r.handles, e).back, {}}},
            false);
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            Vec2 a = curve[i], b = curve[i + 1];
            double q = std::max(1.0, std::ceil(Vec2::distance(a, b) / kStepMm));
            std::size_t steps = std::min(saturate_cast<std::size_t>(q), kMostPiecesPerStep);
            for (std::size_t j = 0; j < steps; ++j) {
                c.points.push_back(a +
                                   (b - a) * (static_cast<double>(j) / static_cast<double>(steps)));
                c.segment.push_back(k);
            }
        }
    }
    c.first.push_back(c.points.size());
    c.points.push_back(r.points[m % n]);
    c.segment.push_back(m - 1);
    c.segments = m;
    return c;
}

std::vector<Vec2> road_curve_points(const Road &r) {
    return road_centre_samples(r).points;
}

std::vector<TrackSample> road_track_samples(const Layout &l, const std::vector<Road> &roads) {
    const double w = roadbed_half_mm(l);
    std::vector<Vec2> points;
    for (const Road &r : roads)
        if (r.points.size() >= 2) {
            const std::vector<Vec2> c = road_curve_points(r);
            points.insert(points.end(), c.begin(), c.end());
        }
    std::vector<TrackSample> open;
    if (points.empty())
        return open;
    for (const auto &edge : track_samples_near(l, kStepMm, box_around(points, w + 1)))
        for (TrackSample t : edge)
            if (t.kind == TrackSampleKind::open) {
                t.z += 1.2;
                open.push_back(t);
            }
    return open;
}

std::vector<RoadPathPoint> road_path_3d(const Layout &l, const Road &r, const HeightField &ground) {
    if (r.points.size() < 2)
        return road_path_3d(l, r, ground, {});
    return road_path_3d(l, r, ground, road_track_samples(l, {r}));
}

std::vector<RoadPathPoint> road_path_3d(const Layout &l, const Road &r, const HeightField &ground,
                                        const std::vector<TrackSample> &track) {
    std::vector<RoadPathPoint> out;
    RoadCentre c = road_centre_samples(r);
    std::size_t n = c.points.size();
    if (n == 0)
        return out;
    std::size_t np = r.points.size();

    std::vector<std::optional<double>> g(n);
    double sum = 0;
    std::size_t found = 0;
    for (std::size_t i = 0; i < n; ++i)
        if ((g[i] = ground.height_at(c.points[i]))) {
            sum += *g[i];
            ++found;
        }
    double mean = found ? sum / static_cast<double>(found) : 0.0;
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = g[i] ? *g[i] : mean;
    // Moving means over a window of 51, by prefix sums.
    std::vector<double> prefix(n + 1);
    for (int pass = 0; pass < kSmoothPasses; ++pass) {
        prefix[0] = 0;
        for (std::size_t i = 0; i < n; ++i)
            prefix[i + 1] = prefix[i] + z[i];
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t lo = i > kSmoothHalf ? i - kSmoothHalf : 0;
            std::size_t hi = std::min(n - 1, i + kSmoothHalf);
            z[i] = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
        }
    }

    auto set_height = [&](std::size_t point) -> std::optional<double> {
        if (point < r.heights.size() && r.heights[point] && std::isfinite(*r.heights[point]))
            return r.heights[point];
        return std::nullopt;
    };
    bool any_set = false;
    for (std::size_t p = 0; p < np; ++p)
        any_set = any_set || set_height(p).has_value();
    if (any_set) {
        std::vector<double> s = z;
        for (std::size_t seg = 0; seg < c.segments; ++seg) {
            std::size_t a = c.first[seg], b = c.first[seg + 1];
            auto hs = set_height(seg % np), he = set_height((seg + 1) % np);
            // The segment's samples, and its end sample (the next one's first).
            for (std::size_t j = a; j <= b && j < n; ++j) {
                if (j == b && seg + 1 < c.segments)
                    break; // the next segment sets it
                double f = b > a ? static_cast<double>(j - a) / static_cast<double>(b - a) : 0.0;
                if (hs && he) {
                    z[j] = *hs + f * (*he - *hs);
                } else {
                    double os = hs ? *hs - s[a] : 0.0, oe = he ? *he - s[std::min(b, n - 1)] : 0.0;
                    z[j] = s[j] + os + f * (oe - os);
                }
            }
        }
    }

    std::vector<bool> bridge_seg(c.segments, false);
    for (std::size_t s : r.bridges)
        if (s < c.segments)
            bridge_seg[s] = true;
    for (std::size_t s = 0; s < c.segments; ++s) {
        if (!bridge_seg[s])
            continue;
        std::size_t a = c.first[s], b = std::min(c.first[s + 1], n - 1);
        for (std::size_t k = a + 1; k < b; ++k)
            z[k] = z[a] + (static_cast<double>(k - a) / static_cast<double>(b - a)) * (z[b] - z[a]);
    }
    auto free_sample = [&](std::size_t i) { return !bridge_seg[c.segment[i]]; };

    if (l.terrain) {
        terrain::FlatTerrain flat(*l.terrain);
        // A water whose outline's box a sample lies outside of cannot
        // contain it: only the waters whose box meets the road's are asked
        // (all of them where a point is not finite or too far out for the
        // box's margin to cover the rounding).
        auto box_of = [](const std::vector<Vec2> &points) -> std::optional<PlanBox> {
            for (const Vec2 &p : points)
                if (!(std::abs(p.x) < 1e12) || !(std::abs(p.y) < 1e12))
                    return std::nullopt;
            return box_around(points, 1);
        };
        const std::optional<PlanBox> road_box = box_of(c.points);
        std::vector<const Water *> waters;
        for (const Water &w : flat.get().waters) {
            const std::optional<PlanBox> b = road_box ? box_of(w.outline) : std::nullopt;
            if (!b || !(b->hi.x < road_box->lo.x || b->lo.x > road_box->hi.x ||
                        b->hi.y < road_box->lo.y || b->lo.y > road_box->hi.y))
                waters.push_back(&w);
        }
        std::vector<std::pair<std::size_t, double>> demands;
        for (std::size_t i = 0; i < n; ++i) {
            if (!free_sample(i))
                continue;
            for (const Water *wp : waters) {
                const Water &w = *wp;
                if (!outline_contains(w.outline, c.points[i]))
                    continue;
                if (w.level_mm + 3 > z[i]) {
                    demands.emplace_back(i, w.level_mm + 3);
                    break;
                }
            }
        }
        for (auto [i, h] : demands)
            for (std::size_t k = 0; k < n; ++k)
                if (free_sample(k))
                    z[k] = std::max(z[k], h - kFallPerSample * std::abs(double(i) - double(k)));
    }

    double w = roadbed_half_mm(l);
    // Only track within the bed's half width of the road's samples counts:
    // none outside the box around them.
    const PlanBox box = box_around(c.points, w + 1);
    std::vector<TrackSample> open;
    for (const TrackSample &t : track)
        if (t.x >= box.lo.x && t.x <= box.hi.x && t.y >= box.lo.y && t.y <= box.hi.y)
            open.push_back(t);
    TrackCells cells(std::move(open), w);
    std::vector<std::pair<std::size_t, double>> crossings;
    for (std::size_t i = 0; i < n; ++i) {
        if (!free_sample(i))
            continue;
        if (auto t = cells.highest_near(c.points[i]); t && std::abs(z[i] - *t) < 30)
            crossings.emplace_back(i, *t);
    }
    // Each crossing holds every free sample within 0.8 mm per sample of its
    // height, the crossings taken in their order. A sample's height never
    // leaves the span of the heights and crossings met, so a crossing whose
    // reach is wider than that span leaves it as it is: each sample asks
    // only the crossings nearer than that (all of them without a finite
    // span), which is the same answer without n × crossings steps.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (std::size_t k = 0; k < n; ++k)
        if (free_sample(k)) {
            lowest = std::min(lowest, z[k]);
            highest = std::max(highest, z[k]);
        }
    for (auto [i, t] : crossings) {
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    const double span = highest - lowest;
    // Twice the span and 1 mm: beyond any rounding of t ± d.
    const double reach = std::isfinite(span) ? (2 * span + 1) / kFallPerSample + 1
                                             : std::numeric_limits<double>::infinity();
    std::size_t from = 0; // crossings come by sample, ascending
    for (std::size_t k = 0; k < n && !crossings.empty(); ++k) {
        if (!free_sample(k))
            continue;
        while (from < crossings.size() && double(k) - double(crossings[from].first) > reach)
            ++from;
        for (std::size_t c = from; c < crossings.size(); ++c) {
            const auto [i, t] = crossings[c];
            if (double(i) - double(k) > reach)
                break;
            double d = kFallPerSample * std::abs(double(i) - double(k));
            z[k] = std::clamp(z[k], t - d, t + d);
        }
    }

    std::vector<bool> starts(n, false);
    for (std::size_t a : c.first)
        if (a < n)
            starts[a] = true;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({c.points[i].x, c.points[i].y, z[i], !free_sample(i) && !starts[i]});
    return out;
}

} // namespace cv
