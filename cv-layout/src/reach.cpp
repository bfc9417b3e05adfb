#include "cv/layout/reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Samples of one tunnel edge; its length comes from the file (a 5 km edge
// at 50 mm).
constexpr u64 kMaxEdgeSamples = 100000;
constexpr double kJointToleranceMm = 1;

double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    if (len2 <= 0)
        return Vec2::distance(p, a);
    double t = std::clamp((p - a).dot(d) / len2, 0.0, 1.0);
    return Vec2::distance(p, a + d * t);
}

double outline_distance(Vec2 p, const std::vector<Vec2> &poly) {
    double best = kInf;
    for (std::size_t k = 0; k < poly.size(); ++k)
        best = std::fmin(best, segment_distance(p, poly[k], poly[(k + 1) % poly.size()]));
    return best;
}

bool inside(Vec2 p, const std::vector<Vec2> &poly) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The operator edges of a layout, found once for many reach distances.
struct ReachModel {
    std::vector<const std::vector<Vec2> *> hatches;
    std::vector<std::pair<Vec2, Vec2>> sides;

    explicit ReachModel(const Layout &l) {
        for (const Hatch &h : l.hatches)
            if (h.outline.size() >= 3)
                hatches.push_back(&h.outline);
        std::vector<const Board *> boards;
        for (const Board &b : l.boards)
            if (b.outline.size() >= 3)
                boards.push_back(&b);
        for (const Board *b : boards) {
            const auto &o = b->outline;
            for (std::size_t k = 0; k < o.size(); ++k) {
                if (std::find(b->wall_sides.begin(), b->wall_sides.end(), k) != b->wall_sides.end())
                    continue;
                Vec2 from = o[k], to = o[(k + 1) % o.size()];
                Vec2 mid = (from + to) * 0.5;
                bool joint = std::any_of(boards.begin(), boards.end(), [&](const Board *other) {
                    return other != b && outline_distance(mid, other->outline) < kJointToleranceMm;
                });
                if (!joint)
                    sides.emplace_back(from, to);
            }
        }
    }

    double distance(Vec2 p) const {
        double best = kInf;
        for (const auto *h : hatches) {
            if (inside(p, *h))
                return 0;
            best = std::fmin(best, outline_distance(p, *h));
        }
        for (const auto &[a, b] : sides)
            best = std::fmin(best, segment_distance(p, a, b));
        return best;
    }
};

std::size_t tunnel_samples(const Edge &e) {
    u64 n = saturate_cast<u64>(std::ceil(e.length_mm / reach::kSampleStepMm));
    return static_cast<std::size_t>(std::clamp<u64>(n, 1, kMaxEdgeSamples));
}

ReachSample sample(const ReachModel &m, const Edge &e, std::size_t k, std::size_t n) {
    double s =
        static_cast<double>(k) * e.length_mm / static_cast<double>(std::max<std::size_t>(n, 1));
    Vec2 p = e.pose_at(s).pos;
    return {k, p, m.distance(p)};
}

std::optional<ReachSample> worst_point(const ReachModel &m, const Edge &e, std::size_t n) {
    std::optional<ReachSample> best;
    for (std::size_t k = 0; k <= n; ++k) {
        ReachSample s = sample(m, e, k, n);
        if (!best || s.distance_mm > best->distance_mm)
            best = s;
    }
    return best;
}

} // namespace

namespace reach {

std::vector<Vec2> hatch_square(double x, double y) {
    double h = kHatchSizeMm / 2;
    return {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
}

} // namespace reach

double reach_distance(const Layout &l, double x, double y) {
    return ReachModel(l).distance({x, y});
}

std::optional<ReachSample> worst_reach_point(const Layout &l, const Edge &e, std::size_t n) {
    return worst_point(ReachModel(l), e, n);
}

std::optional<ReachSample> first_unreachable_point(const Layout &l, const Edge &e, std::size_t n,
                                                   std::size_t start) {
    ReachModel m(l);
    for (std::size_t k = start; k <= n; ++k) {
        ReachSample s = sample(m, e, k, n);
        if (s.distance_mm > reach::kLimitMm)
            return s;
    }
    return std::nullopt;
}

std::vector<OutOfReach> unreachable_hidden_track(const Layout &l) {
    ReachModel m(l);
    std::vector<OutOfReach> out;
    for (const Edge &e : l.edges) {
        if (!e.tunnel)
            continue;
        auto w = worst_point(m, e, tunnel_samples(e));
        if (w && w->distance_mm > reach::kLimitMm)
            out.push_back({e.id, w->pos, w->distance_mm});
    }
    return out;
}

std::vector<Vec2> access_points(const Layout &l) {
    ReachModel m(l);
    std::vector<ReachSample> left;
    for (const Edge &e : l.edges) {
        if (!e.tunnel)
            continue;
        std::size_t n = tunnel_samples(e);
        for (std::size_t k = 0; k <= n; ++k) {
            ReachSample s = sample(m, e, k, n);
            if (s.distance_mm > reach::kLimitMm)
                left.push_back(s);
        }
    }
    std::vector<Vec2> out;
    while (!left.empty() && out.size() < reach::kMaxProposals) {
        std::size_t pick = 0;
        for (std::size_t i = 1; i < left.size(); ++i)
            if (left[i].distance_mm >= left[pick].distance_mm) // the last of equal maxima
                pick = i;
        Vec2 chosen = left[pick].pos;
        out.push_back(chosen);
        std::erase_if(left, [&](const ReachSample &s) {
            return !(Vec2::distance(s.pos, chosen) > reach::kAccessSpacingMm);
        });
    }
    return out;
}

} // namespace cv
