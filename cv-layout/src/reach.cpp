#include "cv/layout/reach.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "grid_cell.hpp"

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

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

struct Segment {
    Vec2 a, b;
    std::size_t owner; // board or hatch the segment belongs to
};

// Segments bucketed in square cells for nearest-distance queries: a layout
// may have thousands of board sides and hatch outlines, and reach asks for
// every 50 mm of tunnel track. A segment goes into every cell its bounds
// touch; one that would fill too many cells, or is not finite, is checked
// on every query instead. The answers are those of a scan over all of them.
class SegmentGrid {
  public:
    explicit SegmentGrid(std::vector<Segment> segs) : segs_(std::move(segs)) {
        Vec2 lo{kInf, kInf}, hi{-kInf, -kInf};
        std::size_t finite_count = 0;
        for (const Segment &s : segs_)
            if (finite(s.a) && finite(s.b)) {
                ++finite_count;
                for (Vec2 p : {s.a, s.b}) {
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
                }
            }
        double extent = finite_count ? std::max(hi.x - lo.x, hi.y - lo.y) : 0.0;
        cell_ = std::max(extent / std::sqrt(static_cast<double>(std::max<std::size_t>(finite_count, 1))),
                         kMinCellMm);
        if (!std::isfinite(cell_))
            cell_ = kMinCellMm;
        for (std::size_t i = 0; i < segs_.size(); ++i) {
            const Segment &s = segs_[i];
            if (!finite(s.a) || !finite(s.b)) {
                always_.push_back(i);
                continue;
            }
            Cell c0 = cell_of({std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y)});
            Cell c1 = cell_of({std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)});
            // Doubles: the difference of two saturated cell numbers may overflow.
            double cells = (static_cast<double>(c1.x) - static_cast<double>(c0.x) + 1) *
                           (static_cast<double>(c1.y) - static_cast<double>(c0.y) + 1);
            if (cells > kMaxCellsPerSegment) {
                always_.push_back(i);
                continue;
            }
            for (std::int64_t x = c0.x; x <= c1.x; ++x)
                for (std::int64_t y = c0.y; y <= c1.y; ++y)
                    cells_[{x, y}].push_back(i);
            lo_ = {std::min(lo_.x, c0.x), std::min(lo_.y, c0.y)};
            hi_ = {std::max(hi_.x, c1.x), std::max(hi_.y, c1.y)};
        }
    }

    const std::vector<Segment> &segments() const { return segs_; }

    // The smallest distance from p to a segment accepted by `use`, +inf
    // when there is none; fmin, so a distance that is not a number loses.
    template <class Use> double nearest(Vec2 p, Use use) const {
        double best = kInf;
        auto offer = [&](std::size_t i) {
            const Segment &s = segs_[i];
            if (use(s))
                best = std::fmin(best, segment_distance(p, s.a, s.b));
        };
        if (!finite(p)) {
            for (std::size_t i = 0; i < segs_.size(); ++i)
                offer(i);
            return best;
        }
        for (std::size_t i : always_)
            offer(i);
        if (cells_.empty())
            return best;
        Cell c = cell_of(p);
        for (std::int64_t r = 0;; ++r) {
            // Cells of ring r lie at least (r - 1) cells away from p.
            if (r >= 1 && static_cast<double>(r - 1) * cell_ * (1 - 1e-9) > best)
                break;
            bool any_inside = false;
            for (std::int64_t x = c.x - r; x <= c.x + r; ++x)
                for (std::int64_t y = c.y - r; y <= c.y + r; ++y) {
                    if (std::max(std::abs(x - c.x), std::abs(y - c.y)) != r)
                        continue;
                    if (x < lo_.x || x > hi_.x || y < lo_.y || y > hi_.y)
                        continue;
                    any_inside = true;
                    if (auto it = cells_.find({x, y}); it != cells_.end())
                        for (std::size_t i : it->second)
                            offer(i);
                }
            // Past every cell that holds a segment.
            if (!any_inside && c.x - r < lo_.x && c.x + r > hi_.x && c.y - r < lo_.y &&
                c.y + r > hi_.y)
                break;
        }
        return best;
    }

  private:
    static constexpr double kMinCellMm = 50;
    static constexpr double kMaxCellsPerSegment = 4096;
    using Cell = GridCell;
    Cell cell_of(Vec2 p) const { return grid_cell_of(p, cell_); }
    std::vector<Segment> segs_;
    double cell_ = kMinCellMm;
    std::unordered_map<Cell, std::vector<std::size_t>, GridCellHash> cells_;
    std::vector<std::size_t> always_;
    Cell lo_{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()};
    Cell hi_{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
};

std::vector<Segment> outline_segments(const std::vector<Vec2> &o, std::size_t owner) {
    std::vector<Segment> out;
    out.reserve(o.size());
    for (std::size_t k = 0; k < o.size(); ++k)
        out.push_back({o[k], o[(k + 1) % o.size()], owner});
    return out;
}

// The operator edges of a layout, found once for many reach distances.
struct ReachModel {
    std::vector<const std::vector<Vec2> *> hatches;
    // Hatch outlines (owner: hatch) and open board sides (owner: kSide).
    std::optional<SegmentGrid> edges;
    static constexpr std::size_t kSide = std::numeric_limits<std::size_t>::max();

    explicit ReachModel(const Layout &l) {
        for (const Hatch &h : l.hatches)
            if (h.outline.size() >= 3)
                hatches.push_back(&h.outline);
        std::vector<const Board *> boards;
        for (const Board &b : l.boards)
            if (b.outline.size() >= 3)
                boards.push_back(&b);
        // Every side of every board, to tell joints between boards.
        std::vector<Segment> all_sides;
        for (std::size_t bi = 0; bi < boards.size(); ++bi)
            for (Segment s : outline_segments(boards[bi]->outline, bi))
                all_sides.push_back(s);
        const SegmentGrid board_sides(std::move(all_sides));
        std::vector<Segment> operator_edges;
        for (std::size_t hi = 0; hi < hatches.size(); ++hi)
            for (Segment s : outline_segments(*hatches[hi], hi))
                operator_edges.push_back(s);
        for (std::size_t bi = 0; bi < boards.size(); ++bi) {
            const auto &o = boards[bi]->outline;
            std::unordered_set<std::size_t> walls(boards[bi]->wall_sides.begin(),
                                                  boards[bi]->wall_sides.end());
            for (std::size_t k = 0; k < o.size(); ++k) {
                if (walls.contains(k))
                    continue;
                Vec2 from = o[k], to = o[(k + 1) % o.size()];
                Vec2 mid = (from + to) * 0.5;
                bool joint = board_sides.nearest(mid, [&](const Segment &s) {
                                 return s.owner != bi;
                             }) < kJointToleranceMm;
                if (!joint)
                    operator_edges.push_back({from, to, kSide});
            }
        }
        edges.emplace(std::move(operator_edges));
        // Hatches by their bounds, widened against rounding in the crossing
        // test, for the inside test; an outline with a corner that is not
        // finite is always tested.
        for (std::size_t hi = 0; hi < hatches.size(); ++hi) {
            Vec2 lo{kInf, kInf}, up{-kInf, -kInf};
            bool all_finite = true;
            for (Vec2 p : *hatches[hi]) {
                all_finite = all_finite && finite(p);
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                up = {std::max(up.x, p.x), std::max(up.y, p.y)};
            }
            double m = 1e-6 * (1 + std::max({std::abs(lo.x), std::abs(lo.y), std::abs(up.x),
                                             std::abs(up.y)}));
            if (!all_finite || !std::isfinite(m))
                hatch_bounds.push_back({{-kInf, -kInf}, {kInf, kInf}});
            else
                hatch_bounds.push_back({{lo.x - m, lo.y - m}, {up.x + m, up.y + m}});
        }
    }

    double distance(Vec2 p) const {
        for (std::size_t i = 0; i < hatches.size(); ++i) {
            // Outside a hatch's bounds the crossing test cannot hold; NaN
            // bounds (a point that is not a number) never rule one out.
            const auto &[lo, up] = hatch_bounds[i];
            if (p.x < lo.x || p.x > up.x || p.y < lo.y || p.y > up.y)
                continue;
            if (outline_contains(*hatches[i], p))
                return 0;
        }
        return edges->nearest(p, [](const Segment &) { return true; });
    }

    std::vector<std::pair<Vec2, Vec2>> hatch_bounds;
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
    // Repeatedly the farthest sample (the last of equal maxima) not yet
    // within the spacing of a proposal: by a heap rather than a scan of
    // all samples per proposal. Distances here are above the limit, so
    // never NaN.
    std::vector<std::size_t> order(left.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto lower = [&](std::size_t a, std::size_t b) {
        if (left[a].distance_mm != left[b].distance_mm)
            return left[a].distance_mm < left[b].distance_mm;
        return a < b;
    };
    std::make_heap(order.begin(), order.end(), lower);
    std::vector<Vec2> out;
    while (!order.empty() && out.size() < reach::kMaxProposals) {
        std::pop_heap(order.begin(), order.end(), lower);
        const ReachSample &s = left[order.back()];
        order.pop_back();
        bool covered = std::any_of(out.begin(), out.end(), [&](Vec2 chosen) {
            return !(Vec2::distance(s.pos, chosen) > reach::kAccessSpacingMm);
        });
        if (!covered)
            out.push_back(s.pos);
    }
    return out;
}

} // namespace cv
