/*
 * Turns a chain of guide edges into a road. From a start edge the walk follows the guide out of
 * both ends, stopping at dead ends, unclear junctions or edges already taken, and notes whether it
 * came back to the start. The edges are then sampled in travel order, and the samples are compared
 * with the guide edges outside the run to find one running alongside. The median distance to that
 * guide widens the road and moves its centre line halfway over. One Guides object serves the whole
 * walk, while the single-query functions build their own for each call.
 */
#include "cv/edit/car_streets.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/guide_sample.hpp"
#include "cv/base/saturate.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "edge_lookup.hpp"
#include "grid_cells.hpp"

namespace cv::edit::car_streets {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Into (−180, 180].
double wrap(double d) {
    // fmod keeps the sign of its argument and stays within ±360, so one correction is enough: 270
    // becomes −90, and −180 becomes 180.
    double r = std::fmod(d, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

// Heading out of the edge through the given end.
double leaving_heading(const Edge &e, bool b) {
    // At end b the edge's own heading already points outward; at end a it points into the edge and
    // needs the half turn. The sum is not wrapped, so compare it only through wrap.
    return b ? e.pose_at(e.length_mm).heading : e.pose_at(0).heading + 180.0;
}

// The lookups a walk along the guide needs, built once per layout.
class Guides {
  public:
    explicit Guides(const Layout &l) : l_(l), edges_(l) {
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            if (!e.guide)
                continue;
            ends_[e.a].push_back({i, false});
            ends_[e.b].push_back({i, true});
        }
        for (const Turnout &t : l.turnouts)
            turnouts_.try_emplace(t.node, &t);
    }

    std::optional<std::size_t> index_of(std::string_view id) const {
        const Edge *e = edges_.find(id);
        if (!e)
            return std::nullopt;
        // The subtraction needs find to hand back a pointer into l_.edges itself, not to a copy.
        return static_cast<std::size_t>(e - l_.edges.data());
    }

    // Angle in degrees between heading t and the straight line from the leg's named end to its far
    // end. The chord is used because a branch may leave in the same direction as the main track:
    // with t = 0, a far end 100 ahead and 10 aside gives about 5.7, a straight leg 0.
    std::optional<double> deviation(double t, const Leg &leg) const {
        const auto k = index_of(leg.end.edge);
        if (!k)
            return std::nullopt;
        const Edge &e = l_.edges[*k];
        Vec2 p0 = e.pose_at(0).pos, p1 = e.pose_at(e.length_mm).pos;
        if (leg.end.end == End::B)
            std::swap(p0, p1);
        const double dir = std::atan2(p1.y - p0.y, p1.x - p0.x) / kDegToRad;
        return std::abs(wrap(dir - t));
    }

    // Returns the end by which the walk enters the following edge, or nothing where it stops. At a
    // turnout through_turnout alone decides. Elsewhere a single other end is taken whatever its
    // angle, and among several the first within 20° of straight on.
    std::optional<GuideEnd> next(std::size_t i, bool leave_b) const {
        const Edge &e = l_.edges[i];
        const double h = leaving_heading(e, leave_b);
        const std::string &node = leave_b ? e.b : e.a;
        if (auto t = turnouts_.find(node); t != turnouts_.end())
            return through_turnout(*t->second, i, leave_b);

        std::vector<GuideEnd> candidates;
        if (auto it = ends_.find(node); it != ends_.end())
            for (const GuideEnd &g : it->second)
                if (!(g.edge == i && g.b == leave_b))
                    candidates.push_back(g);
        if (candidates.empty())
            return std::nullopt;
        if (candidates.size() == 1)
            return candidates.front();
        for (const GuideEnd &g : candidates) {
            const Edge &k = l_.edges[g.edge];
            const double in = g.b ? k.pose_at(k.length_mm).heading + 180.0 : k.pose_at(0).heading;
            if (std::abs(wrap(in - h)) < 20.0)
                return g;
        }
        return std::nullopt;
    }

  private:
    // A turnout is passed only between its toe and its straightest leg, in either direction; a
    // walk arriving on another leg ends here. The straightest leg deviates least from the heading
    // out of the toe edge, and on a tie the earlier one stays.
    std::optional<GuideEnd> through_turnout(const Turnout &t, std::size_t i, bool leave_b) const {
        if (!t.toe)
            return std::nullopt;
        const auto j = index_of(t.toe->edge);
        if (!j)
            return std::nullopt;
        const bool toe_b = t.toe->end == End::B;
        const double heading = leaving_heading(l_.edges[*j], toe_b);
        const Leg *main = nullptr;
        double best = 0;
        for (const Leg &leg : t.legs) {
            const auto d = deviation(heading, leg);
            if (d && (!main || *d < best)) {
                main = &leg;
                best = *d;
            }
        }
        if (!main)
            return std::nullopt;
        const auto k = index_of(main->end.edge);
        if (!k)
            return std::nullopt;
        const bool main_b = main->end.end == End::B;
        if (i == *j && leave_b == toe_b)
            return GuideEnd{*k, main_b};
        if (i == *k && leave_b == main_b)
            return GuideEnd{*j, toe_b};
        return std::nullopt;
    }

    // The map keys are views of node names in this layout and the values point at its turnouts, so
    // it must outlive this object and stay unchanged meanwhile.
    const Layout &l_;
    EdgeLookup edges_;
    // Guide ends by node in layout order, an edge's end a before its end b.
    std::unordered_map<std::string_view, std::vector<GuideEnd>> ends_;
    std::unordered_map<std::string_view, const Turnout *> turnouts_; // the first at each node
};

struct Step {
    std::size_t edge = 0;
    // True when the run passes the edge from b to a.
    bool reversed = false;
};

struct Sample {
    Vec2 p;
    double heading = 0;
    double z = 0;
};

// A point of another guide edge, numbered in layout and sampling order.
struct Beside {
    Vec2 p;
    double heading = 0;
    std::size_t order = 0;
};

// The lateral offsets, positive to the left, at which a guide runs beside
// each sample (none where it does not).
std::vector<double> oncoming_offsets(const Layout &l, const std::vector<bool> &in_run,
                                     const std::vector<Sample> &samples, double f) {
    std::vector<Beside> others;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &o = l.edges[i];
        if (!o.guide || in_run[i])
            continue;
        const std::size_t n = car_check::guide_steps(o.length_mm);
        for (std::size_t q = 0; q <= n; ++q) {
            const Pose p = o.pose_at(static_cast<double>(q) * o.length_mm / static_cast<double>(n));
            others.push_back({p.pos, p.heading, others.size()});
        }
    }
    std::vector<double> out;
    if (others.empty())
        return out;
    // At scale 87 f is 1 and the band is 22 to 90 mm; at scale 160 it is about 12 to 49 mm.
    const double near = 22.0 * f, far = 90.0 * f;
    // A point that qualifies lies within this of the sample: every one is in
    // the nine cells around it.
    const double cell = std::max(std::hypot(5.0, far), 1.0);
    std::unordered_map<drc::Cell, std::vector<std::uint32_t>, drc::CellHash> grid;
    for (std::size_t i = 0; i < others.size(); ++i)
        grid[drc::cell_of(others[i].p, cell)].push_back(static_cast<std::uint32_t>(i));

    for (const Sample &s : samples) {
        const double h = s.heading * kDegToRad;
        // t points along the travel and m to its left. With heading 0, a point 2 ahead and 46 to
        // the left gives along = 2 and lat = 46.
        const Vec2 t{std::cos(h), std::sin(h)}, m{-std::sin(h), std::cos(h)};
        const drc::Cell c = drc::cell_of(s.p, cell);
        const Beside *best = nullptr;
        double best_lat = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                // Cells at the saturated ends have no neighbour beyond.
                if ((dx > 0 && c.first == std::numeric_limits<std::int64_t>::max()) ||
                    (dx < 0 && c.first == std::numeric_limits<std::int64_t>::min()) ||
                    (dy > 0 && c.second == std::numeric_limits<std::int64_t>::max()) ||
                    (dy < 0 && c.second == std::numeric_limits<std::int64_t>::min()))
                    continue;
                auto it = grid.find({c.first + dx, c.second + dy});
                if (it == grid.end())
                    continue;
                for (std::uint32_t k : it->second) {
                    const Beside &q = others[k];
                    const Vec2 d{q.p.x - s.p.x, q.p.y - s.p.y};
                    const double along = d.x * t.x + d.y * t.y;
                    const double lat = d.x * m.x + d.y * m.y;
                    // Written as a negated condition so that a NaN distance fails it and the point
                    // is dropped.
                    if (!(std::abs(along) < 5.0 && std::abs(lat) >= near && std::abs(lat) <= far))
                        continue;
                    // Edges may be drawn either way, so the opposite heading counts as well: 190
                    // beside 10 passes the second test with a difference of 0.
                    if (!(std::abs(wrap(q.heading - s.heading)) < 20.0 ||
                          std::abs(wrap(q.heading - (s.heading + 180.0))) < 20.0))
                        continue;
                    const double a = std::abs(lat), b = std::abs(best_lat);
                    // Cells are not visited in layout order, so equal distances are settled by
                    // order. Otherwise guides at +46 and −46 could swap the side the road moves
                    // to.
                    if (!best || a < b || (a == b && q.order < best->order)) {
                        best = &q;
                        best_lat = lat;
                    }
                }
            }
        if (best)
            out.push_back(best_lat);
    }
    return out;
}

} // namespace

std::optional<GuideEnd> next_guide_end(const Layout &l, std::size_t edge, bool leave_b) {
    if (edge >= l.edges.size())
        return std::nullopt;
    return Guides(l).next(edge, leave_b);
}

std::optional<std::pair<Leg, double>> leg_deviation(const Layout &l, double heading_deg,
                                                    const Leg &leg) {
    const auto d = Guides(l).deviation(heading_deg, leg);
    if (!d)
        return std::nullopt;
    return std::pair<Leg, double>{leg, *d};
}

std::optional<Road> street_along_guide(const Layout &l, std::size_t start) {
    if (start >= l.edges.size() || !l.edges[start].guide)
        return std::nullopt;
    double scale = l.settings.limits().scale;
    // The negated test also catches NaN, which would otherwise spread into every width below.
    if (!(scale >= 1.0))
        scale = 1.0;
    const double f = 87.0 / scale;

    const Guides guides(l);
    std::vector<bool> in_run(l.edges.size(), false);
    std::vector<Step> forward{{start, false}};
    in_run[start] = true;
    bool closed = false;
    for (GuideEnd at{start, true};;) {
        // next names the end being entered, so the edge is reversed when that is b, and the walk
        // leaves by the opposite end. Marking edges in in_run lets each be taken only once, which
        // ends the loop.
        const auto next = guides.next(at.edge, at.b);
        if (!next)
            break;
        // Tested before in_run, which already contains the start and would hide the closure.
        if (next->edge == start) {
            closed = true;
            break;
        }
        if (in_run[next->edge])
            break;
        in_run[next->edge] = true;
        forward.push_back({next->edge, next->b});
        at = {next->edge, !next->b};
    }
    std::vector<Step> run; // the backward walk, nearest first, then reversed
    if (!closed)
        for (GuideEnd at{start, false};;) {
            const auto next = guides.next(at.edge, at.b);
            if (!next || in_run[next->edge])
                break;
            in_run[next->edge] = true;
            // This walk moves against the run's direction, so the flag is the opposite of the
            // forward one: entering by b here means the finished run passes the edge from a to b.
            run.push_back({next->edge, !next->b});
            at = {next->edge, !next->b};
        }
    std::reverse(run.begin(), run.end());
    run.insert(run.end(), forward.begin(), forward.end());

    std::vector<Sample> samples;
    for (const Step &st : run) {
        const Edge &e = l.edges[st.edge];
        const double len = e.length_mm;
        const std::size_t n = car_check::guide_steps(len);
        for (std::size_t q = 0; q <= n; ++q) {
            double s = static_cast<double>(q) * len / static_cast<double>(n);
            if (st.reversed)
                s = len - s;
            const Pose p = e.pose_at(s);
            const Sample here{p.pos, p.heading + (st.reversed ? 180.0 : 0.0), e.height_at(s)};
            // Neighbouring edges both sample their shared node; the second copy is dropped. Only
            // the previous sample is compared, so a closed run may still end on its first point.
            if (samples.empty() || Vec2::distance(samples.back().p, here.p) > 0.5)
                samples.push_back(here);
        }
    }
    if (samples.size() < 2)
        return std::nullopt;

    std::vector<double> offsets = oncoming_offsets(l, in_run, samples, f);
    double offset = 0;
    const std::size_t c = offsets.size(), n = samples.size();
    // (n + 3) / 4 is a quarter of the samples rounded up, and c must reach four fifths of it. With
    // 100 samples that means 20 offsets; a shorter parallel stretch leaves the road centred on the
    // guide.
    if (c > 0 && 5 * c >= 4 * ((n + 3) / 4)) {
        std::sort(offsets.begin(), offsets.end(),
                  [](double a, double b) { return std::strong_order(a, b) < 0; });
        offset = offsets[c / 2];
    }

    double total = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        total += Vec2::distance(samples[i - 1].p, samples[i].p);
    // Whole steps as near 60 mm as fit: 1000 mm gives 17 steps of about 58.8. The minimum of 1
    // keeps the division below defined.
    const std::size_t m = std::max<std::size_t>(saturate_round<std::size_t>(total / 60.0), 1);
    const double step = total / static_cast<double>(m);
    // A closed road needs no final point, since it would fall on the first.
    const std::size_t limit = closed ? m : m + 1;
    Road road;
    double acc = 0, target = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0)
            acc += Vec2::distance(samples[i - 1].p, samples[i].p);
        const std::size_t emitted = road.points.size();
        const bool last = i + 1 == samples.size();
        // Points sit on samples, the first one at or past each target, so spacing is only roughly
        // step. The small tolerance absorbs rounding in the sum, and the second condition makes an
        // open road reach the guide's end.
        if ((acc + 1e-6 >= target && emitted < limit) || (last && !closed && emitted < m + 1)) {
            const Sample &s = samples[i];
            const double h = s.heading * kDegToRad;
            road.points.push_back(
                {s.p.x - std::sin(h) * offset / 2.0, s.p.y + std::cos(h) * offset / 2.0});
            road.heights.push_back(s.z);
            target += step;
        }
    }
    // A closed run under about 90 mm yields a single point and ends here.
    if (road.points.size() < 2)
        return std::nullopt;
    road.handles = terrain::auto_handles_all(l, road.points, closed);
    // The offset is negative on the right, hence abs: at scale 87 an offset of −46 gives 44 + 46 =
    // 90 mm.
    road.width_mm = 44.0 * f + std::abs(offset);
    road.surface = RoadSurface::asphalt;
    road.closed = closed;
    return road;
}

} // namespace cv::edit::car_streets
