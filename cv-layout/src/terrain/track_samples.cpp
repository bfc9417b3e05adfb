/*
 * Samples the plan position, height and kind of the layout's track at even distances along each
 * edge. The tunnel stretches are worked out first, from tunnel edges and the portals that shift
 * their mouths, and each sample is then tested against them and against the bridge stretches. Full
 * and box-limited sampling share one routine, and both return one list per edge, in edge order. A
 * separate function reads the steepest grade out of such a list.
 */
#include "cv/layout/terrain/track_samples.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "cv/base/saturate.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/file/node_blend.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "track_samples_near.hpp"

namespace cv {

namespace {

// Sample distances and interval ends are computed by different sums, so a sample meant to lie on
// an end may miss it by rounding.
constexpr double kIntervalSlackMm = 1e-9;

bool within(const std::vector<std::pair<double, double>> &list, double t) {
    return std::any_of(list.begin(), list.end(), [&](const auto &iv) {
        return iv.first - kIntervalSlackMm <= t && t <= iv.second + kIntervalSlackMm;
    });
}

} // namespace

std::vector<std::vector<std::pair<double, double>>> tunnel_intervals(const Layout &l) {
    std::size_t n = l.edges.size();
    std::vector<std::vector<std::pair<double, double>>> hidden(n), cuts(n);
    // A tunnel edge starts out hidden from end to end. Portals can then add stretches on open
    // edges or cut some away here.
    for (std::size_t i = 0; i < n; ++i)
        if (l.edges[i].tunnel)
            hidden[i].emplace_back(0.0, l.edges[i].length_mm);
    if (l.terrain && !l.terrain->portals.empty()) {
        EdgeEndsByNode at = edge_ends_by_node(l);
        // The stretch of `edge` of length s next to the portal's node.
        auto next_to = [&](std::size_t edge, End end, double s) {
            double len = l.edges[edge].length_mm;
            s = std::min(s, len);
            return end == End::B ? std::pair{len - s, len} : std::pair{0.0, s};
        };
        for (const Portal &p : l.terrain->portals) {
            auto it = at.find(p.node);
            if (it == at.end())
                continue;
            // A portal needs an open edge and a tunnel edge at its node. The first of each kind is
            // taken, and without both the portal changes nothing.
            const std::pair<std::size_t, End> *open = nullptr, *tunnel = nullptr;
            for (const auto &e : it->second) {
                if (!l.edges[e.first].tunnel && !open)
                    open = &e;
                if (l.edges[e.first].tunnel && !tunnel)
                    tunnel = &e;
            }
            if (!open || !tunnel)
                continue;
            // A positive shift moves the mouth out, hiding the start of the open edge. A negative
            // one moves it in and uncovers that much of the tunnel edge. Zero does neither.
            if (p.shift_mm > 0)
                hidden[open->first].push_back(next_to(open->first, open->second, p.shift_mm));
            else if (p.shift_mm < 0)
                cuts[tunnel->first].push_back(next_to(tunnel->first, tunnel->second, -p.shift_mm));
        }
        // Cuts are taken away after all portals are read, so the order of the portals doesn't
        // decide what stays hidden.
        std::vector<std::vector<grade::Stretch>> left = grade::subtract_stretches(hidden, cuts);
        return left;
    }
    for (auto &list : hidden)
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
            return std::strong_order(a.first, b.first) < 0;
        });
    return hidden;
}

namespace {

// An edge that cannot reach the box: its plan path, no longer than its
// length, stays within half that length of one of its ends.
bool outside(const Edge &e, const PlanBox &box) {
    const Vec2 a = e.pose_at(0).pos, b = e.pose_at(e.length_mm).pos;
    // The extra 1 mm leaves room for rounding. With ends at x = 0 and x = 100 and length 100, the
    // reach is 51, so a box starting at x = 160 can't be met.
    const double reach = e.length_mm / 2 + 1;
    // Without finite numbers nothing can be ruled out, so the edge is sampled.
    if (!std::isfinite(reach) || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
        !std::isfinite(b.y))
        return false;
    return std::max(a.x, b.x) + reach < box.lo.x || std::min(a.x, b.x) - reach > box.hi.x ||
           std::max(a.y, b.y) + reach < box.lo.y || std::min(a.y, b.y) - reach > box.hi.y;
}

std::vector<std::vector<TrackSample>> samples_of(const Layout &l, double spacing_mm, const PlanBox *box) {
    std::vector<std::vector<TrackSample>> out(l.edges.size());
    // A spacing that is too small or NaN gives an empty list for each edge, not an empty result,
    // so indexing by edge still works.
    if (!(spacing_mm >= kMinSampleSpacingMm))
        return out;
    auto tunnels = tunnel_intervals(l);
    auto bridges = bridge_intervals(l);
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (box && outside(e, *box))
            continue;
        double len = e.length_mm;
        double q = std::ceil(len / spacing_mm);
        // At least one interval, so even a very short edge gets both its ends. A 12 mm edge at
        // spacing 5 gets 3 intervals, with samples at 0, 4, 8 and 12.
        std::size_t n = std::clamp<std::size_t>(saturate_cast<std::size_t>(q), 1, kMaxEdgeSamples);
        std::vector<TrackSample> &list = out[i];
        list.reserve(n + 1);
        for (std::size_t k = 0; k <= n; ++k) {
            double t = static_cast<double>(k) * len / static_cast<double>(n);
            TrackSample s;
            // Tunnel is tested first and wins where a stretch is also a bridge.
            if (within(tunnels[i], t))
                s.kind = TrackSampleKind::tunnel;
            else if (e.bridge || within(bridges[i], t))
                s.kind = TrackSampleKind::bridge;
            Pose p = e.pose_at(t);
            s.x = p.pos.x;
            s.y = p.pos.y;
            s.z = e.height_at(t);
            list.push_back(s);
        }
    }
    return out;
}

} // namespace

PlanBox box_around(const std::vector<Vec2> &points, double margin) {
    const double inf = std::numeric_limits<double>::infinity();
    if (!std::isfinite(margin))
        return PlanBox{{-inf, -inf}, {inf, inf}}; // no bound: all track
    // Starts inside out so that the first point sets both corners. With no points it stays so, and
    // each edge with finite ends and length then counts as outside.
    PlanBox b{{inf, inf}, {-inf, -inf}};
    for (const Vec2 &p : points) {
        b.lo = {std::min(b.lo.x, p.x - margin), std::min(b.lo.y, p.y - margin)};
        b.hi = {std::max(b.hi.x, p.x + margin), std::max(b.hi.y, p.y + margin)};
    }
    return b;
}

std::vector<std::vector<TrackSample>> track_samples(const Layout &l, double spacing_mm) {
    return samples_of(l, spacing_mm, nullptr);
}

std::vector<std::vector<TrackSample>> track_samples_near(const Layout &l, double spacing_mm,
                                                         const PlanBox &box) {
    return samples_of(l, spacing_mm, &box);
}

// Takes the rise over five intervals at a time, which evens out single samples. Six samples 5 mm
// apart that rise 0.5 mm in total give 0.5 / 25 = 2 percent. Fewer than six samples give 0.
double steepest_window_grade(const std::vector<TrackSample> &s) {
    double best = 0;
    for (std::size_t i = 5; i < s.size(); ++i) {
        double h = 0;
        for (std::size_t k = i - 4; k <= i; ++k)
            h += std::hypot(s[k].x - s[k - 1].x, s[k].y - s[k - 1].y);
        // A window with almost no plan length counts as level, since dividing by it would give a
        // huge grade.
        double g = h < 1e-9 ? 0.0 : std::abs(s[i].z - s[i - 5].z) / h * 100.0;
        if (!std::isnan(g))
            best = std::max(best, g);
    }
    return best;
}

} // namespace cv
