/*
 * Finds the stretches where vehicles on two neighbouring tracks would come closer than a
 * clearance, at turnouts and where edges of one piece cross. Both cases step along one edge and
 * measure from each sample to a polyline of the other. At a turnout the walk leads away from the
 * junction, and the longest distance that a pair of legs needs is applied to all legs. At a
 * crossing the stretch grows outwards from the closest sample. A turnout's area can be carried
 * over from an earlier layout if nothing it was measured from has changed.
 */
#include "cv/sim/fouling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "cv/base/check.hpp"
#include "cv/layout/track.hpp"
#include "same_bits.hpp"

namespace cv::sim {

namespace {

// Samples along one walk or profile at most; as many as `Edge::sample_range`
// gives, so a damaged length cannot stall the simulator's construction.
constexpr std::size_t kMaxSamples = 100000;

// A geometry sampled once for many distance queries: the same distances as
// `project`, without sampling the shape again for every point.
class Sampled {
  public:
    explicit Sampled(const Geometry &g) : pts_(sample_points(g, 2.0)) {}

    // The distance to the nearest segment of the polyline. Fewer than two points make no segment
    // and give infinity, which callers read as clear.
    double distance(Vec2 p) const {
        if (pts_.size() < 2)
            return std::numeric_limits<double>::infinity();
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1; i < pts_.size(); ++i) {
            Vec2 a = pts_[i - 1], ab = pts_[i] - a;
            double len2 = ab.dot(ab);
            // The foot of the perpendicular as a fraction of the segment, held to its ends: for a
            // segment from x = 0 to 10 and a point at x = 12, 1.2 becomes 1 and the distance is 2.
            // A segment without length uses its start point, which avoids dividing by zero.
            double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
            double d = Vec2::distance(a + t * ab, p);
            // The first distance is taken even if it is NaN, and then stays, since comparisons
            // with NaN are false. Callers treat NaN as not clear at a turnout and as no crossing
            // between edges.
            if (i == 1 || d < best)
                best = d;
        }
        return best;
    }

  private:
    std::vector<Vec2> pts_;
};

// Pairs of a distance along `a` and the gap to `b` there, from 0 to `length` with both ends
// included.
std::vector<std::pair<double, double>> profile(const Geometry &a, const Sampled &b, double length,
                                               std::size_t n) {
    // At least one interval keeps the division below from being by zero; n intervals need n + 1
    // samples, hence the limit of one less.
    n = std::clamp<std::size_t>(n, 1, kMaxSamples - 1);
    std::vector<std::pair<double, double>> out;
    out.reserve(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        double d = static_cast<double>(k) * length / static_cast<double>(n);
        out.emplace_back(d, b.distance(pose_at(a, d).pos));
    }
    return out;
}

// Intervals of about 2 mm along an edge of that length.
std::size_t two_mm_intervals(double length) {
    // An edge of 9 mm wants 5 intervals of 1.8 mm. Zero, negative and NaN lengths fail the test
    // below and get one interval.
    double want = std::ceil(length * 0.5);
    if (!(want >= 1))
        return 1;
    // Compared before the cast, because converting a double too large for the integer type is
    // undefined.
    return want >= static_cast<double>(kMaxSamples) ? kMaxSamples : static_cast<std::size_t>(want);
}

// The run of samples around the closest one that stays nearer than the
// clearance, as (from, to) along the sampled edge; with the closest distance.
struct Run {
    double from_mm = 0;
    double to_mm = 0;
    double closest = 0;
};
// Needs at least one sample; profile gives two or more. With clearance 40 and gaps 50, 30, 10, 35,
// 60 at 0, 2, 4, 6, 8 mm, the run is 2 to 6 and the closest 10. Another near stretch beyond a
// clear sample is not included, and of equal gaps the first counts.
Run closest_run(const std::vector<std::pair<double, double>> &samples, double clearance) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < samples.size(); ++k)
        if (samples[k].second < samples[best].second)
            best = k;
    std::size_t lo = best, hi = best;
    while (lo > 0 && samples[lo - 1].second < clearance)
        --lo;
    while (hi + 1 < samples.size() && samples[hi + 1].second < clearance)
        ++hi;
    return {samples[lo].first, samples[hi].first, samples[best].second};
}

} // namespace

std::vector<std::pair<double, double>> distance_profile(const Geometry &a, const Geometry &b,
                                                        double length, std::size_t n) {
    return profile(a, Sampled(b), length, n);
}

FoulingArea junction_fouling_area(const Layout &layout, const LayoutIndex &index,
                                  std::size_t turnout, double clearance_mm) {
    CV_CHECK(turnout < index.turnout_legs.size(), "turnout index outside the layout index");
    const std::vector<EndRef> &legs = index.turnout_legs[turnout];
    double fouling = 0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const Edge &walked = layout.edges[legs[i].edge];
        const double len = walked.length_mm;
        // Written this way round so that a NaN length is skipped as well as a negative one.
        if (!(len >= 0))
            continue;
        // 5 mm steps; a longer step on an edge that would need more samples.
        const double step = len / 5.0 < static_cast<double>(kMaxSamples - 1)
                                ? 5.0
                                : len / static_cast<double>(kMaxSamples - 1);
        for (std::size_t j = i + 1; j < legs.size(); ++j) {
            Sampled other(layout.edges[legs[j].edge].geometry);
            // Stands if the walk reaches the end of the leg without getting clear: then the whole
            // leg fouls.
            double pair = len;
            for (std::size_t k = 0;; ++k) {
                // Worked out from k each time, so that rounding errors do not add up over a long
                // walk.
                double d = static_cast<double>(k) * step;
                if (d > len)
                    break;
                // d counts from the junction. A leg that meets it with its B end is walked
                // backwards: on 300 mm, d = 20 looks at 280.
                double s = legs[i].end == End::A ? d : len - d;
                if (other.distance(pose_at(walked.geometry, s).pos) >= clearance_mm) {
                    pair = d;
                    break;
                }
            }
            fouling = std::max(fouling, pair);
        }
    }
    FoulingArea area;
    area.reserve(legs.size());
    for (const EndRef &leg : legs) {
        double len = index.edge_lengths[leg.edge];
        // A leg shorter than the fouling distance is fouled over its whole length. With a distance
        // of 120, a leg of 80 mm gives 80, and one of 300 mm joined by its B end gives 180 to 300.
        double m = std::isnan(len) ? fouling : std::min(fouling, len);
        if (leg.end == End::A)
            area.push_back({leg.edge, 0.0, m});
        else
            area.push_back({leg.edge, len - m, len});
    }
    return area;
}

// Gives the earlier area if the turnout's measurement would come out the same, and nothing if it
// has to be measured again.
std::optional<FoulingArea> kept_junction_area(const Layout &layout, const LayoutIndex &index,
                                              std::size_t turnout, double clearance_mm,
                                              const MeasuredJunctions &before) {
    if (!same_bits(clearance_mm, before.clearance_mm) || turnout >= layout.turnouts.size() ||
        turnout >= index.turnout_legs.size())
        return std::nullopt;
    // Looked up by id, since the turnout's number may differ between the two layouts.
    const std::optional<std::size_t> was = before.index.turnout(layout.turnouts[turnout].id);
    if (!was || *was >= before.index.turnout_legs.size() || *was >= before.areas.size())
        return std::nullopt;
    const std::vector<EndRef> &legs = index.turnout_legs[turnout];
    const std::vector<EndRef> &old_legs = before.index.turnout_legs[*was];
    const FoulingArea &old_area = before.areas[*was];
    if (legs.size() != old_legs.size() || old_area.size() != legs.size())
        return std::nullopt;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const EndRef &now = legs[i], &then = old_legs[i];
        const Edge &e = layout.edges[now.edge];
        const Edge &f = before.layout.edges[then.edge];
        // Both lengths matter: the edge's own one bounds the walk, and the index's one caps the
        // area and places it at a B end.
        if (now.end != then.end || !same_bits(e.length_mm, f.length_mm) ||
            !same_bits(index.edge_lengths[now.edge], before.index.edge_lengths[then.edge]) ||
            !same_shape(e.geometry, f.geometry))
            return std::nullopt;
    }
    // The stretches still hold; only the edge numbers have to be those of the new layout.
    FoulingArea area = old_area;
    for (std::size_t i = 0; i < legs.size(); ++i)
        area[i].edge = legs[i].edge;
    return area;
}

std::vector<FoulingArea> crossing_areas(const Layout &layout, double clearance_mm) {
    // The edges of each piece, pieces in ascending order of their ids and
    // the edges of one in layout order: a stable sort, cheaper than a map
    // of thousands of pieces.
    std::vector<std::pair<std::string_view, std::size_t>> by_piece;
    for (std::size_t i = 0; i < layout.edges.size(); ++i) {
        std::string_view id = layout.edges[i].id;
        // Edges without a dot in their id are in no group and are not tested for crossings.
        if (id.find('.') != std::string_view::npos)
            by_piece.emplace_back(piece_id_of(id), i);
    }
    std::stable_sort(by_piece.begin(), by_piece.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<FoulingArea> out;
    for (std::size_t from = 0, to = 0; from < by_piece.size(); from = to) {
        while (to < by_piece.size() && by_piece[to].first == by_piece[from].first)
            ++to;
        for (std::size_t p = from; p < to; ++p)
            for (std::size_t q = p + 1; q < to; ++q) {
                const Edge &ei = layout.edges[by_piece[p].second];
                const Edge &ej = layout.edges[by_piece[q].second];
                // Edges that share a node touch there, so their gap of 0 would pass for a crossing
                // below.
                if (ei.a == ej.a || ei.a == ej.b || ei.b == ej.a || ei.b == ej.b)
                    continue;
                Run on_i = closest_run(profile(ei.geometry, Sampled(ej.geometry), ei.length_mm,
                                               two_mm_intervals(ei.length_mm)),
                                       clearance_mm);
                // With samples at most 2 mm apart, one lies within 1 mm of the point where the
                // lines cross, and so within about 1 mm of the other edge. Tracks that merely run
                // close by are dropped here, as is a NaN gap.
                if (!(on_i.closest <= 1.0))
                    continue;
                // The stretch on the other edge needs a walk of its own, as the two differ in
                // length and shape; it is done only for pairs that cross.
                Run on_j = closest_run(profile(ej.geometry, Sampled(ei.geometry), ej.length_mm,
                                               two_mm_intervals(ej.length_mm)),
                                       clearance_mm);
                out.push_back({{by_piece[p].second, on_i.from_mm, on_i.to_mm},
                               {by_piece[q].second, on_j.from_mm, on_j.to_mm}});
            }
    }
    return out;
}

} // namespace cv::sim
