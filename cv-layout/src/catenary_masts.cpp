// Placement of catenary masts, portals and wires along electrified runs.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Run lengths, spans and the scale come from the file; these bounds keep a
// damaged or absurd layout from filling memory. They are far above any
// model layout (a 10 km run sampled every 10 mm).
constexpr u64 kMaxSamplesPerRun = 1000000;
constexpr std::size_t kMaxPlacesPerRun = 100000;

// Intervals of ceil(length / step), at least 1, at most `cap`.
std::size_t steps_for(double length, double step, u64 cap = kMaxSamplesPerRun) {
    u64 n = saturate_cast<u64>(std::ceil(length / step));
    return static_cast<std::size_t>(std::clamp<u64>(n, 1, cap));
}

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

// Squared distance: the nearness tests run over every pair of masts.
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
    std::vector<Sample> samples;
    double length = 0;
    Vec2 lo{kInf, kInf}, hi{-kInf, -kInf}; // bounds of the samples

    Located locate(double d) const {
        d = std::isnan(d) ? 0.0 : std::clamp(d, 0.0, length);
        std::size_t i = edges.size() - 1;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            if (cumulative[k + 1] + 1e-9 >= d) {
                i = k;
                break;
            }
        }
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

    double radius_at(double d) const { return radius_of(*locate(d).re->edge); }

    std::optional<double> project(Vec2 pt, double heading, double max_dist) const {
        if (samples.empty())
            return std::nullopt;
        if (pt.x < lo.x - max_dist || pt.x > hi.x + max_dist || pt.y < lo.y - max_dist ||
            pt.y > hi.y + max_dist)
            return std::nullopt; // cannot be within reach of any sample
        const Sample *best = &samples.front();
        double best_d2 = dist2(best->pos, pt);
        for (const Sample &s : samples) {
            double dd = dist2(s.pos, pt);
            if (dd < best_d2) {
                best = &s;
                best_d2 = dd;
            }
        }
        double best_d = std::sqrt(best_d2);
        double delta = std::abs(heading_diff(best->heading, heading));
        if (!(best_d <= max_dist) || !(delta <= 15.0 || delta >= 165.0))
            return std::nullopt;
        double along = (pt - best->pos).dot(dir(best->heading));
        return std::clamp(best->d + along, 0.0, length);
    }
};

struct RunPin {
    double d;
    std::optional<double> side; // relative to the run's direction
    std::size_t index;
};

std::optional<RunPin> pin_distance(const CatRun &r, const MastPin &pin, std::size_t index) {
    for (std::size_t i = 0; i < r.edges.size(); ++i) {
        const RunEdge &re = r.edges[i];
        if (re.edge->id != pin.edge)
            continue;
        double len = len_of(*re.edge);
        double e = std::isnan(pin.offset_mm) ? 0.0 : std::clamp(pin.offset_mm, 0.0, len);
        double d = r.cumulative[i] + (re.forward ? e : len - e);
        std::optional<double> side = pin.side;
        if (side && !re.forward)
            side = -*side;
        return RunPin{d, side, index};
    }
    return std::nullopt;
}

std::vector<CatRun> electrified_runs(const Layout &l) {
    std::vector<CatRun> out;
    std::vector<TrackRun> runs = grade::track_runs(l);
    for (std::size_t ri = 0; ri < runs.size(); ++ri) {
        CatRun cr;
        cr.index = ri;
        bool all_marked = true;
        cr.cumulative.push_back(0.0);
        for (const RunStep &st : runs[ri].steps) {
            const Edge *e = edge_by_id(l, st.edge);
            if (!e)
                continue;
            all_marked = all_marked && e->catenary;
            cr.edges.push_back({e, static_cast<std::size_t>(e - l.edges.data()), st.forward});
            cr.cumulative.push_back(cr.cumulative.back() + len_of(*e));
        }
        if (cr.edges.empty() || !all_marked)
            continue;
        cr.length = cr.cumulative.back();
        std::size_t n = steps_for(cr.length, 10.0);
        cr.samples.reserve(n + 1);
        for (std::size_t j = 0; j <= n; ++j) {
            double d = static_cast<double>(j) * cr.length / static_cast<double>(n);
            Pose p = cr.pose(d);
            cr.samples.push_back({p.pos, d, p.heading});
            cr.lo = {std::min(cr.lo.x, p.pos.x), std::min(cr.lo.y, p.pos.y)};
            cr.hi = {std::max(cr.hi.x, p.pos.x), std::max(cr.hi.y, p.pos.y)};
        }
        out.push_back(std::move(cr));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CatRun &a, const CatRun &b) { return a.length > b.length; });
    return out;
}

// The smallest radius at n + 1 even points between `from` and `to`.
double min_radius(const CatRun &r, double from, double to, std::size_t n) {
    double m = kInf;
    for (std::size_t j = 0; j <= n; ++j) {
        double d = std::clamp(from + (to - from) * static_cast<double>(j) / static_cast<double>(n),
                              0.0, r.length);
        double rad = r.radius_at(d);
        if (!std::isnan(rad))
            m = std::min(m, rad);
    }
    return m;
}

std::vector<double> mast_places(const Layout &l, const CatRun &r, const std::vector<double> &shared,
                                const std::vector<RunPin> &pins, double s0, double k) {
    double a = 0;
    if (!shared.empty() && shared.front() < 20.0 * k)
        a = shared.front();
    if (!pins.empty() && pins.front().d < a + 0.3 * s0)
        a = pins.front().d;
    std::vector<double> places{a};
    std::size_t m = steps_for(s0, 10.0, 10000);
    while (a < r.length && places.size() < kMaxPlacesPerRun) {
        double rmin = kInf;
        for (std::size_t j = 0; j <= m; ++j) {
            double d =
                std::clamp(a + s0 * static_cast<double>(j) / static_cast<double>(m), 0.0, r.length);
            double rad = r.radius_at(d);
            if (!std::isnan(rad))
                rmin = std::min(rmin, rad);
        }
        double span = catenary_span(l, rmin);
        auto pinned_here = std::find_if(pins.begin(), pins.end(),
                                        [&](const RunPin &p) { return std::abs(p.d - a) <= 1e-6; });
        if (pinned_here != pins.end() && r.length - a < 0.3 * span)
            break; // a pinned last mast keeps its place; the run's end gets none
        std::optional<double> t;
        auto next =
            std::find_if(pins.begin(), pins.end(), [&](const RunPin &p) { return p.d > a + 1e-6; });
        if (next != pins.end()) {
            if (next->d <= a + span + 1e-9)
                t = next->d;
            else if (next->d < a + 1.3 * span)
                t = a + (next->d - a) * 0.5; // halfway, so the pin is reached by the following span
        }
        if (!t) {
            for (auto it = shared.rbegin(); it != shared.rend(); ++it) {
                if (*it > a + 0.4 * span && *it <= a + span + 1e-9) {
                    t = *it;
                    break;
                }
            }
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
    return places;
}

struct Placed {
    CatenaryMast mast;
    Vec2 track; // the track point the mast belongs to
};

} // namespace

CatenaryPlan catenary_masts(const Layout &l) {
    CatenaryPlan plan;
    const double k = l.settings.scale_factor();
    const CatenarySystem &sys = catenary_system(l);
    const double s0 = catenary_span(l, kInf);
    const bool masts_only = l.settings.catenary && l.settings.catenary->masts_only;

    std::vector<CatRun> runs = electrified_runs(l);
    if (runs.empty())
        return plan;
    std::vector<std::optional<ResolvedPin>> resolved;
    resolved.reserve(l.mast_pins.size());
    for (const MastPin &p : l.mast_pins)
        resolved.push_back(resolve_mast_pin(l, p));

    std::vector<Placed> placed;
    const double crowd2 = (20.0 * k) * (20.0 * k);
    const double abreast2 = (110.0 * k) * (110.0 * k);
    for (const CatRun &r : runs) {
        std::vector<double> shared;
        for (const Placed &p : placed)
            if (auto d = r.project(p.track, p.mast.heading_deg, 110.0 * k))
                shared.push_back(*d);
        for (const auto &rp : resolved) {
            if (!rp)
                continue;
            bool on_run = std::any_of(r.edges.begin(), r.edges.end(),
                                      [&](const RunEdge &re) { return re.edge->id == rp->edge; });
            if (!on_run)
                if (auto d = r.project(rp->pos, rp->heading, 110.0 * k))
                    shared.push_back(*d);
        }
        std::sort(shared.begin(), shared.end());

        std::vector<RunPin> pins;
        for (std::size_t i = 0; i < l.mast_pins.size(); ++i)
            if (auto p = pin_distance(r, l.mast_pins[i], i))
                pins.push_back(*p);
        std::stable_sort(pins.begin(), pins.end(),
                         [](const RunPin &a, const RunPin &b) { return a.d < b.d; });

        std::vector<double> places = mast_places(l, r, shared, pins, s0, k);

        for (std::size_t i = 0; i + 1 < places.size(); ++i) {
            double p = places[i], q = places[i + 1];
            if (!(q - p > 1))
                continue;
            if (r.locate(p).re->edge->tunnel || r.locate(q).re->edge->tunnel)
                continue;
            Pose mid = r.pose((p + q) / 2);
            plan.spans.push_back(
                {mid.pos, r.index, q - p, min_radius(r, p, q, steps_for(q - p, 10.0))});
        }

        std::size_t first_of_run = placed.size();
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
            auto pin = std::find_if(pins.begin(), pins.end(),
                                    [&](const RunPin &p) { return std::abs(p.d - c) <= 1e-6; });
            if (pin != pins.end()) {
                m.pin = pin->index;
                if (pin->side)
                    m.side = *pin->side;
            }
            double dist = mast_distance(l, radius_of(e));
            Vec2 nrm = dir(h + 90.0);
            Vec2 foot = pose.pos + nrm * (dist * m.side);
            if (!m.pin) {
                bool crowded = std::any_of(placed.begin(), placed.end(), [&](const Placed &o) {
                    return dist2(o.mast.foot, foot) < crowd2;
                });
                if (crowded)
                    continue;
            }
            double w = 0;
            if (!sys.wire_follows_track) {
                double c2 = pi + 1 < places.size() ? places[pi + 1] : c;
                std::size_t n2 = steps_for(c2 - c, 10.0 * k, 100000);
                bool found = false;
                for (std::size_t j = 0; j <= n2 && !found; ++j) {
                    Located a2 =
                        r.locate(c + (c2 - c) * static_cast<double>(j) / static_cast<double>(n2));
                    const Arc *arc = std::get_if<Arc>(&a2.re->edge->geometry);
                    if (arc && std::isfinite(arc->radius)) {
                        w = outside_of(*a2.re) * sys.wire_deviation_mm * k;
                        found = true;
                    }
                }
                if (!found)
                    w = sigma * sys.stagger_mm * k; // the zigzag on straight track
            }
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
            placed.push_back({m, pose.pos});
        }

        std::size_t count = placed.size() - first_of_run;
        if (masts_only || count == 0)
            continue;
        if (!sys.wire_follows_track) {
            if (count >= 2) {
                std::vector<Vec3> wire;
                for (std::size_t i = first_of_run; i < placed.size(); ++i)
                    wire.push_back(
                        {placed[i].mast.wire.x, placed[i].mast.wire.y, placed[i].mast.wire_z});
                plan.wires.push_back(std::move(wire));
            }
        } else {
            double c0 = placed[first_of_run].mast.distance, c1 = placed.back().mast.distance;
            std::size_t nw = steps_for(c1 - c0, 10.0 * k);
            std::vector<Vec3> wire;
            for (std::size_t j = 0; j <= nw; ++j) {
                Located at =
                    r.locate(c0 + (c1 - c0) * static_cast<double>(j) / static_cast<double>(nw));
                if (at.re->edge->tunnel) {
                    if (wire.size() >= 2)
                        plan.wires.push_back(std::move(wire));
                    wire.clear();
                    continue;
                }
                Pose p = at.re->edge->pose_at(at.s);
                wire.push_back({p.pos.x, p.pos.y, at.re->edge->height_at(at.s) + 70.0 * k});
            }
            if (wire.size() >= 2)
                plan.wires.push_back(std::move(wire));
        }
    }

    // Tracks side by side: group abreast masts of different runs.
    std::vector<std::size_t> parent(placed.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (placed[i].mast.run == placed[j].mast.run)
                continue;
            Vec2 d = placed[j].track - placed[i].track;
            if (d.dot(d) > abreast2 ||
                !(std::abs(d.dot(dir(placed[i].mast.heading_deg))) < 8.0 * k))
                continue;
            std::size_t a = find(i), b = find(j);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<std::vector<std::size_t>> groups(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i)
        groups[find(i)].push_back(i); // roots are the smallest index, members ascend

    for (const auto &g : groups) {
        if (g.size() == 2) {
            for (std::size_t w = 0; w < 2; ++w) {
                Placed &me = placed[g[w]];
                const Placed &other = placed[g[1 - w]];
                if (me.mast.pin && l.mast_pins[*me.mast.pin].side)
                    continue;
                Vec2 nrm = dir(me.mast.heading_deg + 90.0);
                me.mast.side = (other.track - me.track).dot(nrm) > 0 ? -1.0 : 1.0;
                double dist = mast_distance(l, radius_of(l.edges[me.mast.edge_index]));
                me.mast.foot = me.track + nrm * (dist * me.mast.side);
            }
        } else if (g.size() >= 3) {
            Vec2 nrm = dir(placed[g.front()].mast.heading_deg + 90.0);
            std::size_t lowest = g.front(), highest = g.front();
            double lo = kInf, hi = -kInf;
            double base_z = kInf, top_z = -kInf;
            for (std::size_t i : g) {
                double p = placed[i].track.dot(nrm);
                if (p < lo) {
                    lo = p;
                    lowest = i;
                }
                if (p >= hi) {
                    hi = p;
                    highest = i;
                }
                base_z = std::min(base_z, placed[i].mast.z);
                top_z = std::max(top_z, placed[i].mast.wire_z);
            }
            CatenaryPortal portal;
            portal.leg_a =
                placed[lowest].track -
                nrm * portal_leg_offset(l, radius_of(l.edges[placed[lowest].mast.edge_index]));
            portal.leg_b =
                placed[highest].track +
                nrm * portal_leg_offset(l, radius_of(l.edges[placed[highest].mast.edge_index]));
            portal.base_z = base_z;
            portal.top_z = top_z + 15.0 * k;
            portal.tracks = g.size();
            plan.portals.push_back(portal);
            for (std::size_t i : g) {
                placed[i].mast.standalone = false;
                placed[i].mast.foot = placed[i].track;
            }
        }
    }

    plan.masts.reserve(placed.size());
    for (Placed &p : placed)
        plan.masts.push_back(std::move(p.mast));
    return plan;
}

} // namespace cv
