// Placement of catenary masts, portals and wires along electrified runs.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "point_grid.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Run lengths, spans, pins and the scale come from the file; these bounds
// keep a damaged or hostile layout from filling memory or taking minutes.
// They are far above any model layout: a 10 km run sampled every 10 mm,
// masts for 3.6 km of H0 track on one run, and about a second of work for
// the whole plan.
constexpr u64 kMaxSamplesPerRun = 1000000;
constexpr u64 kWorkBudget = 200000000;
// Runs with no more samples than this (a 1.28 m run) are searched sample by
// sample; a grid costs more than it saves there.
constexpr std::size_t kScanSamplesAtMost = 128;

// Intervals of ceil(length / step), at least 1, at most `cap`.
std::size_t steps_for(double length, double step, u64 cap = kMaxSamplesPerRun) {
    u64 n = saturate_cast<u64>(std::ceil(length / step));
    return static_cast<std::size_t>(std::clamp<u64>(n, 1, cap));
}

// Counts the steps of one plan against kWorkBudget.
struct Work {
    u64 used = 0;
    bool spend(u64 n) {
        used += n;
        return used <= kWorkBudget;
    }
    bool over() const { return used > kWorkBudget; }
};

struct RunEdge {
    const Edge *edge;
    std::size_t edge_index;
    bool forward;
};

struct Sample {
    Vec2 pos;
    double d;
    double heading;
};

struct Located {
    const RunEdge *re;
    double s; // along the edge from its end A
};

// Squared distance: the nearness tests run over many pairs of masts.
double dist2(Vec2 a, Vec2 b) {
    Vec2 d = a - b;
    return d.dot(d);
}

double len_of(const Edge &e) {
    return std::isfinite(e.length_mm) && e.length_mm > 0 ? e.length_mm : 0.0;
}

double radius_of(const Edge &e) {
    if (const Arc *a = std::get_if<Arc>(&e.geometry))
        return a->radius;
    return kInf;
}

// The side facing away from the centre of an arc, relative to the run.
double outside_of(const RunEdge &re) {
    const Arc &a = std::get<Arc>(re.edge->geometry);
    double sign = a.sweep_deg >= 0 ? 1.0 : -1.0;
    return re.forward ? -sign : sign;
}

struct CatRun {
    std::size_t index = 0;
    std::vector<RunEdge> edges;
    std::vector<double> cumulative;
    double length = 0;
    std::vector<Sample> samples;
    Vec2 lo{kInf, kInf}, hi{-kInf, -kInf}; // bounds of the samples
    PointGrid grid{1};                     // the samples, for `project`

    // Position in `edges` of the first edge whose end lies at or beyond d.
    std::size_t edge_at(double d) const {
        d = std::isnan(d) ? 0.0 : std::clamp(d, 0.0, length);
        // cumulative never decreases, so the test is false and then true.
        auto it = std::partition_point(cumulative.begin() + 1, cumulative.end(),
                                       [d](double c) { return !(c + 1e-9 >= d); });
        std::size_t k = static_cast<std::size_t>(it - (cumulative.begin() + 1));
        return std::min(k, edges.size() - 1);
    }

    Located locate(double d) const {
        std::size_t i = edge_at(d);
        d = std::isnan(d) ? 0.0 : std::clamp(d, 0.0, length);
        double e = d - cumulative[i];
        const RunEdge &re = edges[i];
        return {&re, re.forward ? e : len_of(*re.edge) - e};
    }

    Pose pose(double d) const {
        Located at = locate(d);
        Pose p = at.re->edge->pose_at(at.s);
        if (!at.re->forward)
            p.heading += 180.0;
        return p;
    }

    // Calls f(edge position) once for each edge holding one of the points
    // x(0) … x(n), in order, until f returns true; x never decreases, so the
    // edge positions do not either, and a binary search finds the first
    // point on the next edge. Costs a few steps per edge, not per point.
    template <class X, class F> void edges_at(std::size_t n, X x, F f, Work &work) const {
        std::size_t j = 0;
        while (j <= n) {
            std::size_t e = edge_at(x(j));
            work.spend(1);
            if (f(e))
                return;
            std::size_t lo = j + 1, hi = n + 1;
            while (lo < hi) {
                std::size_t mid = lo + (hi - lo) / 2;
                if (edge_at(x(mid)) > e)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            j = lo;
        }
    }

    // The smallest radius at the n + 1 points x(0) … x(n); one that is not
    // a number is ignored.
    template <class X> double min_radius(std::size_t n, X x, Work &work) const {
        double m = kInf;
        edges_at(
            n, x,
            [&](std::size_t e) {
                double rad = radius_of(*edges[e].edge);
                if (!std::isnan(rad))
                    m = std::min(m, rad);
                return false;
            },
            work);
        return m;
    }

    // The smallest radius at n + 1 even steps over `len` from `from`, each
    // held to the run.
    double min_radius_along(double from, double len, std::size_t n, Work &work) const {
        return min_radius(
            n,
            [&](std::size_t j) {
                return std::clamp(from + len * static_cast<double>(j) / static_cast<double>(n), 0.0,
                                  length);
            },
            work);
    }

    bool sample(Work &work) {
        std::size_t n = steps_for(length, 10.0);
        if (!work.spend(n + 1))
            return false;
        samples.reserve(n + 1);
        for (std::size_t j = 0; j <= n; ++j) {
            double d = static_cast<double>(j) * length / static_cast<double>(n);
            Pose p = pose(d);
            samples.push_back({p.pos, d, p.heading});
            lo = {std::min(lo.x, p.pos.x), std::min(lo.y, p.pos.y)};
            hi = {std::max(hi.x, p.pos.x), std::max(hi.y, p.pos.y)};
        }
        return true;
    }

    void index_samples(double reach) {
        if (samples.size() <= kScanSamplesAtMost)
            return;
        grid = PointGrid(reach);
        for (std::size_t i = 0; i < samples.size(); ++i)
            grid.insert(samples[i].pos, i);
    }

    bool near_bounds(Vec2 pt, double max_dist) const {
        return !(pt.x < lo.x - max_dist || pt.x > hi.x + max_dist || pt.y < lo.y - max_dist ||
                 pt.y > hi.y + max_dist);
    }

    // The nearest sample (the first of equal distances) when it lies within
    // `max_dist` and runs parallel to `heading`: the distance along the run
    // beside `pt`. Only samples within reach can be that sample, so the
    // grid of samples (cells of `max_dist`) is searched.
    std::optional<double> project(Vec2 pt, double heading, double max_dist, Work &work) const {
        if (samples.empty() || !near_bounds(pt, max_dist))
            return std::nullopt;
        // A first sample that is not a number stands for the nearest and
        // is never within reach.
        if (std::isnan(dist2(samples.front().pos, pt)))
            return std::nullopt;
        const Sample *best = nullptr;
        double best_d2 = kInf;
        std::size_t best_i = 0;
        auto offer = [&](std::size_t i) {
            work.spend(1);
            double dd = dist2(samples[i].pos, pt);
            if (!best || dd < best_d2 || (dd == best_d2 && i < best_i)) {
                best = &samples[i];
                best_d2 = dd;
                best_i = i;
            }
        };
        if (samples.size() <= kScanSamplesAtMost) {
            for (std::size_t i = 0; i < samples.size(); ++i)
                if (PointGrid::storable(samples[i].pos))
                    offer(i);
        } else {
            grid.near(pt, max_dist * (1 + 1e-9), offer);
        }
        if (!best)
            return std::nullopt;
        double best_d = std::sqrt(best_d2);
        double delta = std::abs(heading_diff(best->heading, heading));
        if (!(best_d <= max_dist) || !(delta <= 15.0 || delta >= 165.0))
            return std::nullopt;
        double along = (pt - best->pos).dot(dir(best->heading));
        return std::clamp(best->d + along, 0.0, length);
    }
};

struct Box {
    Vec2 lo{kInf, kInf}, hi{-kInf, -kInf};
    void add(Vec2 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    bool empty() const { return !(lo.x <= hi.x && lo.y <= hi.y); }
    bool meets(const Box &o, double reach) const {
        return !empty() && !o.empty() && lo.x - reach <= o.hi.x && o.lo.x <= hi.x + reach &&
               lo.y - reach <= o.hi.y && o.lo.y <= hi.y + reach;
    }
};

// A box holding every point of the run's track, from the geometry of its
// edges and their end shifts; none when a number in them is not finite.
std::optional<Box> track_bounds(const CatRun &r) {
    Box b;
    for (const RunEdge &re : r.edges) {
        const Edge &e = *re.edge;
        Box g;
        std::visit(
            [&](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Straight>) {
                    g.add(v.from);
                    g.add(v.to);
                } else if constexpr (std::is_same_v<T, Arc>) {
                    Vec2 d{std::abs(v.radius), std::abs(v.radius)};
                    g.add(v.centre - d);
                    g.add(v.centre + d);
                } else {
                    if (v.points.empty())
                        g.add({0, 0});
                    for (Vec2 p : v.points)
                        g.add(p);
                }
            },
            e.geometry);
        for (double v : {g.lo.x, g.lo.y, g.hi.x, g.hi.y})
            if (!std::isfinite(v))
                return std::nullopt;
        b.add(g.lo);
        b.add(g.hi);
    }
    return b;
}

struct RunPin {
    double d;
    std::optional<double> side; // relative to the run's direction
    std::size_t index;
};

// The first of the run's edges with the pin's edge id, at `i`.
RunPin pin_on(const CatRun &r, std::size_t i, const MastPin &pin, std::size_t index) {
    const RunEdge &re = r.edges[i];
    double len = len_of(*re.edge);
    double e = std::isnan(pin.offset_mm) ? 0.0 : std::clamp(pin.offset_mm, 0.0, len);
    double d = r.cumulative[i] + (re.forward ? e : len - e);
    std::optional<double> side = pin.side;
    if (side && !re.forward)
        side = -*side;
    return RunPin{d, side, index};
}

// First match in list order, as `edge_by_id` answers.
std::unordered_map<std::string_view, std::size_t> first_edges(const Layout &l) {
    std::unordered_map<std::string_view, std::size_t> m;
    m.reserve(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        m.try_emplace(l.edges[i].id, i);
    return m;
}

std::vector<CatRun> electrified_runs(const Layout &l,
                                     const std::unordered_map<std::string_view, std::size_t> &by_id) {
    std::vector<CatRun> out;
    // A table's bridge is no run of the wire, whatever its flag says (a plan
    // marked before tables were left out): it spans the pit from stop to stop.
    std::unordered_set<std::string_view> bridges;
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            bridges.insert(p.edge);
    std::vector<TrackRun> runs = grade::track_runs(l);
    for (std::size_t ri = 0; ri < runs.size(); ++ri) {
        CatRun cr;
        cr.index = ri;
        bool all_marked = true;
        cr.cumulative.push_back(0.0);
        for (const RunStep &st : runs[ri].steps) {
            auto it = by_id.find(st.edge);
            if (it == by_id.end())
                continue;
            const Edge *e = &l.edges[it->second];
            all_marked = all_marked && e->catenary && !bridges.contains(e->id);
            if (!all_marked)
                break;
            cr.edges.push_back({e, it->second, st.forward});
            cr.cumulative.push_back(cr.cumulative.back() + len_of(*e));
        }
        if (cr.edges.empty() || !all_marked)
            continue;
        cr.length = cr.cumulative.back();
        out.push_back(std::move(cr));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CatRun &a, const CatRun &b) { return a.length > b.length; });
    return out;
}

// First pin (in the sorted list) within 1e-6 of d; the pins are sorted by
// distance, so those within reach stand together.
std::vector<RunPin>::const_iterator pin_at(const std::vector<RunPin> &pins, double d) {
    auto it = std::partition_point(pins.begin(), pins.end(),
                                   [d](const RunPin &p) { return p.d - d < -1e-6; });
    if (it != pins.end() && std::abs(it->d - d) <= 1e-6)
        return it;
    return pins.end();
}

// The mast places along the run; none when the run would need more than
// kMaxMastsPerRun or the plan runs out of work.
std::optional<std::vector<double>> mast_places(const Layout &l, const CatRun &r,
                                               const std::vector<double> &shared,
                                               const std::vector<RunPin> &pins, double s0, double k,
                                               Work &work) {
    double a = 0;
    if (!shared.empty() && shared.front() < 20.0 * k)
        a = shared.front();
    if (!pins.empty() && pins.front().d < a + 0.3 * s0)
        a = pins.front().d;
    std::vector<double> places{a};
    std::size_t m = steps_for(s0, 10.0, 10000);
    while (a < r.length) {
        if (places.size() > kMaxMastsPerRun || work.over())
            return std::nullopt;
        double rmin = r.min_radius_along(a, s0, m, work);
        double span = catenary_span(l, rmin);
        if (pin_at(pins, a) != pins.end() && r.length - a < 0.3 * span)
            break; // a pinned last mast keeps its place; the run's end gets none
        std::optional<double> t;
        auto next = std::partition_point(pins.begin(), pins.end(),
                                         [&](const RunPin &p) { return !(p.d > a + 1e-6); });
        if (next != pins.end()) {
            if (next->d <= a + span + 1e-9)
                t = next->d;
            else if (next->d < a + 1.3 * span)
                t = a + (next->d - a) * 0.5; // halfway, so the pin is reached by the following span
        }
        if (!t) {
            // The largest shared place within one span, when it is beyond 0.4 of one.
            auto it = std::partition_point(shared.begin(), shared.end(),
                                           [&](double s) { return s <= a + span + 1e-9; });
            if (it != shared.begin() && *(it - 1) > a + 0.4 * span)
                t = *(it - 1);
        }
        if (!t) {
            double b = a + span;
            if (b >= r.length)
                t = r.length;
            else if (r.length - b < 0.3 * span)
                t = a + (r.length - a) * 0.5; // two even spans instead of a short last one
            else
                t = b;
        }
        if (!(*t > a))
            break; // no progress: only with spans the model does not hold
        places.push_back(*t);
        a = *t;
    }
    if (places.size() > kMaxMastsPerRun)
        return std::nullopt;
    return places;
}

struct Placed {
    CatenaryMast mast;
    Vec2 track; // the track point the mast belongs to
};

Issue catenary_issue(std::string object, std::string message) {
    return Issue::make(Severity::contradiction, std::move(object), std::move(message))
        .with_check(kCatenaryCheck);
}

constexpr std::string_view kOutOfWork = "the plan has used up its work on longer runs";

// A pin where it stands, with the id of the edge it names.
struct Resolved {
    ResolvedPin pin;
    std::string_view edge;
};

// What placing the runs one after another shares: the settings, the masts
// placed so far and the grids that find them, and the work spent.
struct Planning {
    const Layout &l;
    CatenaryPlan &plan;
    const double k;
    const CatenarySystem &sys;
    const double s0;
    const bool masts_only;
    const double reach = 110.0 * k;
    const double crowd2 = (20.0 * k) * (20.0 * k);
    const double abreast2 = reach * reach;
    Work work;
    std::vector<Resolved> resolved;
    // Pins by the id of their edge, in pin order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> pins_on;
    std::vector<Placed> placed;
    PointGrid feet{20.0 * k}, tracks{reach}, pin_grid{reach};
    // Where masts of earlier runs and pins stand, for runs far from all of them.
    Box others_box;
    // Which masts and pins one run has already looked at.
    std::vector<std::size_t> mast_seen, pin_seen;
    std::size_t stamp = 0;

    Planning(const Layout &layout, CatenaryPlan &out)
        : l(layout), plan(out), k(layout.settings.scale_factor()), sys(catenary_system(layout)),
          s0(catenary_span(layout, kInf)),
          masts_only(layout.settings.catenary && layout.settings.catenary->masts_only) {}

    void refuse(const CatRun &r, std::string_view why) {
        plan.issues.push_back(catenary_issue(
            r.edges.front().edge->id, fmt::format("run {} gets no catenary: {}", r.index, why)));
    }
};

// Some edge is electrified and the scale is one catenary is made for; the
// issue otherwise goes into the plan.
bool catenary_wanted(const Layout &l, CatenaryPlan &plan) {
    if (std::none_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.catenary; }))
        return false;
    const double scale = l.settings.effective_scale();
    if (scale > kMaxCatenaryScale) {
        plan.issues.push_back(catenary_issue(
            "settings", fmt::format("scale 1:{} is beyond 1:{}; no catenary is placed", scale,
                                    kMaxCatenaryScale)));
        return false;
    }
    return true;
}

// Every pin on an edge that exists, where it stands, and in the pin grid.
void resolve_pins(Planning &p, const std::unordered_map<std::string_view, std::size_t> &by_id) {
    const Layout &l = p.l;
    for (std::size_t i = 0; i < l.mast_pins.size(); ++i) {
        const MastPin &pin = l.mast_pins[i];
        p.pins_on[pin.edge].push_back(i);
        auto it = by_id.find(pin.edge);
        if (it == by_id.end())
            continue;
        const Edge &e = l.edges[it->second];
        double s = std::clamp(pin.offset_mm, 0.0, std::max(e.length_mm, 0.0));
        if (std::isnan(s))
            s = 0;
        Pose pose = e.pose_at(s);
        p.resolved.push_back({{pose.pos, pose.heading, e.id}, e.id});
    }
    for (std::size_t i = 0; i < p.resolved.size(); ++i)
        if (p.pin_grid.insert(p.resolved[i].pin.pos, i))
            p.others_box.add(p.resolved[i].pin.pos);
    p.pin_seen.assign(p.resolved.size(), 0);
}

// Samples serve only to find the masts and pins of other runs beside this
// one; a run far from all of them needs none. False when the plan has no
// work left for them.
bool sample_if_near_others(Planning &p, CatRun &r) {
    std::optional<Box> bounds = track_bounds(r);
    const bool alone = bounds && !bounds->meets(p.others_box, p.reach);
    return alone || r.sample(p.work);
}

// Shared places: masts of earlier runs and pins of other runs within reach
// of this run's samples, ascending. Looked for from the smaller side: every
// candidate against the run's bounds, or every sample's cells.
std::vector<double> shared_places(Planning &p, CatRun &r) {
    ++p.stamp;
    p.mast_seen.resize(p.placed.size(), 0);
    std::unordered_set<std::string_view> run_edges;
    if (!p.resolved.empty())
        for (const RunEdge &re : r.edges)
            run_edges.insert(re.edge->id);

    std::vector<double> shared;
    const std::size_t others = p.placed.size() + p.resolved.size();
    if (others > 0)
        r.index_samples(p.reach);
    auto try_mast = [&](std::size_t i) {
        if (p.mast_seen[i] == p.stamp)
            return;
        p.mast_seen[i] = p.stamp;
        const Placed &m = p.placed[i];
        if (auto d = r.project(m.track, m.mast.heading_deg, p.reach, p.work))
            shared.push_back(*d);
    };
    auto try_pin = [&](std::size_t i) {
        if (p.pin_seen[i] == p.stamp)
            return;
        p.pin_seen[i] = p.stamp;
        const Resolved &rp = p.resolved[i];
        if (run_edges.contains(rp.edge))
            return;
        if (auto d = r.project(rp.pin.pos, rp.pin.heading, p.reach, p.work))
            shared.push_back(*d);
    };
    if (others <= r.samples.size()) {
        p.work.spend(others);
        for (std::size_t i = 0; i < p.placed.size(); ++i)
            if (r.near_bounds(p.placed[i].track, p.reach))
                try_mast(i);
        for (std::size_t i = 0; i < p.resolved.size(); ++i)
            if (r.near_bounds(p.resolved[i].pin.pos, p.reach))
                try_pin(i);
    } else {
        for (const Sample &s : r.samples) {
            p.work.spend(1);
            p.tracks.near(s.pos, p.reach, try_mast);
            p.pin_grid.near(s.pos, p.reach, try_pin);
            if (p.work.over())
                break;
        }
    }
    std::sort(shared.begin(), shared.end());
    return shared;
}

// Pins of this run, in pin order and then by distance.
std::vector<RunPin> run_pins(const Planning &p, const CatRun &r) {
    std::vector<RunPin> pins;
    if (p.pins_on.empty())
        return pins;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < r.edges.size(); ++i) {
        std::string_view id = r.edges[i].edge->id;
        if (!seen.insert(id).second)
            continue;
        if (auto it = p.pins_on.find(id); it != p.pins_on.end())
            for (std::size_t pi : it->second)
                pins.push_back(pin_on(r, i, p.l.mast_pins[pi], pi));
    }
    std::sort(pins.begin(), pins.end(), [](const RunPin &a, const RunPin &b) {
        return a.d != b.d ? a.d < b.d : a.index < b.index;
    });
    return pins;
}

// A span between each two masts longer than 1 mm with neither in a tunnel.
void add_spans(Planning &p, const CatRun &r, const std::vector<double> &places) {
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {
        double a = places[i], b = places[i + 1];
        if (!(b - a > 1))
            continue;
        if (r.locate(a).re->edge->tunnel || r.locate(b).re->edge->tunnel)
            continue;
        Pose mid = r.pose((a + b) / 2);
        double rmin = r.min_radius_along(a, b - a, steps_for(b - a, 10.0), p.work);
        p.plan.spans.push_back({mid.pos, r.index, b - a, rmin});
    }
}

// The wire's offset from the track at a mast at `c` when the wire runs
// straight from mast to mast: outwards on the first arc before the next
// mast at `c2`, else the zigzag on straight track.
double wire_offset(Planning &p, const CatRun &r, double c, double c2, double sigma) {
    const double k = p.k;
    double w = 0;
    std::size_t n2 = steps_for(c2 - c, 10.0 * k, 100000);
    bool found_arc = false;
    r.edges_at(
        n2,
        [&](std::size_t j) {
            return c + (c2 - c) * static_cast<double>(j) / static_cast<double>(n2);
        },
        [&](std::size_t ei) {
            const RunEdge &re = r.edges[ei];
            const Arc *arc = std::get_if<Arc>(&re.edge->geometry);
            if (arc && std::isfinite(arc->radius)) {
                w = outside_of(re) * p.sys.wire_deviation_mm * k;
                found_arc = true;
            }
            return found_arc;
        },
        p.work);
    if (!found_arc)
        w = sigma * p.sys.stagger_mm * k;
    return w;
}

// A mast at each place out of tunnels, on the outside of the last arc and
// where a pin puts it; an unpinned mast whose foot would crowd another's is
// left out.
void add_masts(Planning &p, const CatRun &r, const std::vector<double> &places,
               const std::vector<RunPin> &pins) {
    const double k = p.k;
    double side = 1, sigma = 1;
    for (std::size_t pi = 0; pi < places.size(); ++pi) {
        double c = places[pi];
        Located at = r.locate(c);
        const Edge &e = *at.re->edge;
        Pose pose = e.pose_at(at.s);
        double h = at.re->forward ? pose.heading : pose.heading + 180.0;
        double z = e.height_at(at.s);
        if (std::holds_alternative<Arc>(e.geometry))
            side = outside_of(*at.re);
        sigma = -sigma;
        if (e.tunnel)
            continue;
        CatenaryMast m;
        m.side = side;
        auto pin = pin_at(pins, c);
        if (pin != pins.end()) {
            m.pin = pin->index;
            if (pin->side)
                m.side = *pin->side;
        }
        double dist = mast_distance(p.l, radius_of(e));
        Vec2 nrm = dir(h + 90.0);
        Vec2 foot = pose.pos + nrm * (dist * m.side);
        if (!m.pin) {
            bool crowded = false;
            p.feet.near(foot, 20.0 * k, [&](std::size_t o) {
                p.work.spend(1);
                crowded = crowded || dist2(p.placed[o].mast.foot, foot) < p.crowd2;
            });
            if (crowded)
                continue;
        }
        double w = 0;
        if (!p.sys.wire_follows_track)
            w = wire_offset(p, r, c, pi + 1 < places.size() ? places[pi + 1] : c, sigma);
        m.foot = foot;
        m.z = z;
        m.heading_deg = h;
        m.wire = pose.pos + nrm * w;
        m.wire_z = z + 70.0 * k;
        m.run = r.index;
        m.edge_index = at.re->edge_index;
        m.wire_offset_mm = w;
        m.distance = c;
        m.standalone = true;
        p.placed.push_back({m, pose.pos});
        p.feet.insert(foot, p.placed.size() - 1);
    }
}

// The wire of a system that does not follow the track: from mast to mast
// of the run, the masts from `first` on. It hangs over the track: broken
// where the track between two masts runs through a tunnel, and where the
// straight line between them would leave the track (masts left out beside
// another run's, a gap the span cannot bridge), laid along the track there
// instead of across the board.
void wire_through_masts(Planning &p, const CatRun &r, std::size_t first) {
    if (p.placed.size() - first < 2)
        return;
    const double k = p.k;
    std::vector<Vec3> wire;
    const auto flush = [&] {
        if (wire.size() >= 2)
            p.plan.wires.push_back(std::move(wire));
        wire.clear();
    };
    const auto over_track = [&](double c) {
        Located at = r.locate(c);
        const Vec2 pos = at.re->edge->pose_at(at.s).pos;
        return Vec3{pos.x, pos.y, at.re->edge->height_at(at.s) + 70.0 * k};
    };
    for (std::size_t i = first; i < p.placed.size() && !p.work.over(); ++i) {
        const CatenaryMast &m = p.placed[i].mast;
        const Vec3 here{m.wire.x, m.wire.y, m.wire_z};
        if (i > first) {
            const CatenaryMast &before = p.placed[i - 1].mast;
            const double c0 = std::min(before.distance, m.distance), c1 = std::max(before.distance, m.distance);
            const std::size_t n = steps_for(c1 - c0, 10.0 * k);
            p.work.spend(n);
            bool tunnel = false;
            double off = 0; // how far the straight line strays from the track
            const Vec2 a = before.wire, b = m.wire;
            for (std::size_t j = 1; j < n && !tunnel; ++j) {
                const double t = static_cast<double>(j) / static_cast<double>(n);
                Located at = r.locate(c0 + (c1 - c0) * t);
                tunnel = at.re->edge->tunnel;
                const Vec2 on_track = at.re->edge->pose_at(at.s).pos;
                const Vec2 on_line = before.distance <= m.distance ? a + (b - a) * t : b + (a - b) * t;
                off = std::max(off, std::sqrt(dist2(on_track, on_line)));
            }
            if (tunnel) {
                flush();
            } else if (off > 30.0 * k) {
                const bool ahead = before.distance <= m.distance;
                for (std::size_t j = 1; j < n; ++j) {
                    const double t = static_cast<double>(j) / static_cast<double>(n);
                    wire.push_back(over_track(ahead ? c0 + (c1 - c0) * t : c1 - (c1 - c0) * t));
                }
            }
        }
        wire.push_back(here);
    }
    flush();
}

// The wire of a system that follows the track: above the track from the
// run's first mast to its last, from `first` on, broken by tunnels.
void wire_along_track(Planning &p, const CatRun &r, std::size_t first) {
    const double k = p.k;
    double c0 = p.placed[first].mast.distance, c1 = p.placed.back().mast.distance;
    std::size_t nw = steps_for(c1 - c0, 10.0 * k);
    p.work.spend(nw);
    std::vector<Vec3> wire;
    for (std::size_t j = 0; j <= nw && !p.work.over(); ++j) {
        Located at = r.locate(c0 + (c1 - c0) * static_cast<double>(j) / static_cast<double>(nw));
        if (at.re->edge->tunnel) {
            if (wire.size() >= 2)
                p.plan.wires.push_back(std::move(wire));
            wire.clear();
            continue;
        }
        Pose pose = at.re->edge->pose_at(at.s);
        wire.push_back({pose.pos.x, pose.pos.y, at.re->edge->height_at(at.s) + 70.0 * k});
    }
    if (wire.size() >= 2)
        p.plan.wires.push_back(std::move(wire));
}

// How far the plan had got before a run, to leave the run out whole.
struct RunStart {
    std::size_t placed, spans, wires;
};

// A run that ran out of work is left out whole: masts without their spans
// or wire would be a plan the checks misread. No later run gets masts, so
// the dropped masts' feet left in the grid are never looked at again. A
// finished run's masts go into the grid the later runs look in.
void keep_or_drop_run(Planning &p, const CatRun &r, const RunStart &start) {
    if (p.work.over()) {
        p.placed.resize(start.placed);
        p.plan.spans.resize(start.spans);
        p.plan.wires.resize(start.wires);
        p.refuse(r, kOutOfWork);
    } else {
        for (std::size_t i = start.placed; i < p.placed.size(); ++i)
            if (p.tracks.insert(p.placed[i].track, i))
                p.others_box.add(p.placed[i].track);
    }
}

// One run's masts, spans and wire, sharing places with the runs before it.
void place_run(Planning &p, CatRun &r) {
    if (p.work.over() || !sample_if_near_others(p, r)) {
        p.refuse(r, kOutOfWork);
        return;
    }
    const std::vector<double> shared = shared_places(p, r);
    const std::vector<RunPin> pins = run_pins(p, r);
    std::optional<std::vector<double>> found = mast_places(p.l, r, shared, pins, p.s0, p.k, p.work);
    if (!found) {
        p.refuse(r, p.work.over() ? std::string(kOutOfWork)
                                  : fmt::format("its {:.0f} mm would need more than {} masts",
                                                r.length, kMaxMastsPerRun));
        r.samples = {};
        return;
    }
    const RunStart start{p.placed.size(), p.plan.spans.size(), p.plan.wires.size()};
    add_spans(p, r, *found);
    add_masts(p, r, *found, pins);
    if (!p.masts_only && p.placed.size() > start.placed) {
        if (!p.sys.wire_follows_track)
            wire_through_masts(p, r, start.placed);
        else
            wire_along_track(p, r, start.placed);
    }
    keep_or_drop_run(p, r, start);
    r.samples = {};
    r.grid = PointGrid(1);
}

// Tracks side by side: masts of different runs abreast of each other, in
// groups. Each group's members ascend, and groups come by their smallest
// member; the other entries are empty.
std::vector<std::vector<std::size_t>> abreast_groups(Planning &p) {
    std::vector<Placed> &placed = p.placed;
    std::vector<std::size_t> parent(placed.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < placed.size() && !p.work.over(); ++i) {
        p.tracks.near(placed[i].track, p.reach, [&](std::size_t j) {
            p.work.spend(1);
            if (j <= i || j >= placed.size() || placed[i].mast.run == placed[j].mast.run)
                return;
            Vec2 d = placed[j].track - placed[i].track;
            if (d.dot(d) > p.abreast2 ||
                !(std::abs(d.dot(dir(placed[i].mast.heading_deg))) < 8.0 * p.k))
                return;
            std::size_t a = find(i), b = find(j);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        });
    }
    if (p.work.over())
        p.plan.issues.push_back(catenary_issue(
            placed.empty() ? std::string("settings") : p.l.edges[placed.front().mast.edge_index].id,
            "the plan has used up its work: masts side by side are not all grouped"));
    std::vector<std::vector<std::size_t>> groups(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i)
        groups[find(i)].push_back(i); // roots are the smallest index, members ascend
    return groups;
}

// Two masts abreast stand on the sides facing away from each other, unless
// a pin says which side.
void face_apart(Planning &p, const std::vector<std::size_t> &pair) {
    const Layout &l = p.l;
    for (std::size_t w = 0; w < 2; ++w) {
        Placed &me = p.placed[pair[w]];
        const Placed &other = p.placed[pair[1 - w]];
        if (me.mast.pin && l.mast_pins[*me.mast.pin].side)
            continue;
        Vec2 nrm = dir(me.mast.heading_deg + 90.0);
        me.mast.side = (other.track - me.track).dot(nrm) > 0 ? -1.0 : 1.0;
        double dist = mast_distance(l, radius_of(l.edges[me.mast.edge_index]));
        me.mast.foot = me.track + nrm * (dist * me.mast.side);
    }
}

// Three or more masts abreast become one portal across their tracks, its
// legs beyond the outermost tracks.
void portal_across(Planning &p, const std::vector<std::size_t> &g) {
    const Layout &l = p.l;
    std::vector<Placed> &placed = p.placed;
    Vec2 nrm = dir(placed[g.front()].mast.heading_deg + 90.0);
    std::size_t lowest = g.front(), highest = g.front();
    double lo = kInf, hi = -kInf;
    double base_z = kInf, top_z = -kInf;
    for (std::size_t i : g) {
        double d = placed[i].track.dot(nrm);
        if (d < lo) {
            lo = d;
            lowest = i;
        }
        if (d >= hi) {
            hi = d;
            highest = i;
        }
        base_z = std::min(base_z, placed[i].mast.z);
        top_z = std::max(top_z, placed[i].mast.wire_z);
    }
    CatenaryPortal portal;
    portal.leg_a = placed[lowest].track -
                   nrm * portal_leg_offset(l, radius_of(l.edges[placed[lowest].mast.edge_index]));
    portal.leg_b = placed[highest].track +
                   nrm * portal_leg_offset(l, radius_of(l.edges[placed[highest].mast.edge_index]));
    portal.base_z = base_z;
    portal.top_z = top_z + 15.0 * p.k;
    portal.tracks = g.size();
    p.plan.portals.push_back(portal);
    for (std::size_t i : g) {
        placed[i].mast.standalone = false;
        placed[i].mast.foot = placed[i].track;
    }
}

} // namespace

CatenaryPlan catenary_masts(const Layout &l) {
    CatenaryPlan plan;
    if (!catenary_wanted(l, plan))
        return plan;
    const auto by_id = first_edges(l);
    std::vector<CatRun> runs = electrified_runs(l, by_id);
    if (runs.empty())
        return plan;

    Planning p(l, plan);
    resolve_pins(p, by_id);
    for (CatRun &r : runs)
        place_run(p, r);
    for (const std::vector<std::size_t> &g : abreast_groups(p)) {
        if (g.size() == 2)
            face_apart(p, g);
        else if (g.size() >= 3)
            portal_across(p, g);
    }

    plan.masts.reserve(p.placed.size());
    for (Placed &m : p.placed)
        plan.masts.push_back(std::move(m.mast));
    return plan;
}

} // namespace cv
