#include "cv/edit/grade_check.hpp"

#include "checks/grade_parts.hpp"
#include "checks/over_track.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"

#include "systems.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/tracklib/library.hpp"
#include "edge_lookup.hpp"
#include "grid_cells.hpp"

namespace cv::edit::grade_check {

namespace {

constexpr double kCell = 200;     // mm
constexpr double kSampleStep = 10; // mm
// A segment entered into more cells than this is cut short: no plan is that large.
constexpr std::size_t kMaxCellsPerSegment = 100000;

struct Sampled {
    std::vector<Vec2> pts;
    std::vector<double> along; // nominal mm
};

Sampled sample(const Edge &e) {
    Sampled s;
    s.pts = sample_points(e.geometry, kSampleStep);
    double scale = e.length_mm / std::max(e.geometry_length(), 1e-9);
    double run = 0;
    for (std::size_t i = 0; i < s.pts.size(); ++i) {
        if (i > 0)
            run += Vec2::distance(s.pts[i - 1], s.pts[i]);
        s.along.push_back(run * scale);
    }
    return s;
}

} // namespace

// One edge's samples and the cells its segments pass through, each
// segment's cells in the order `cells_along` gives them.
struct PlanSampler::EdgeCells {
    std::string id;
    Geometry geometry;
    double length_mm = 0;
    Sampled samples;
    std::vector<std::pair<drc::Cell, std::size_t>> cells; // (cell, segment)

    bool made_from(const Edge &e) const {
        return length_mm == e.length_mm && id == e.id && geometry == e.geometry;
    }
    void make(const Edge &e) {
        id = e.id;
        geometry = e.geometry;
        length_mm = e.length_mm;
        samples = sample(e);
        cells.clear();
        for (std::size_t j = 0; j + 1 < samples.pts.size(); ++j)
            drc::cells_along(samples.pts[j], samples.pts[j + 1], kCell, kMaxCellsPerSegment,
                             [&](drc::Cell c) { cells.emplace_back(c, j); });
    }
};

PlanSampler::PlanSampler() = default;
PlanSampler::~PlanSampler() = default;

void PlanSampler::update(const Layout &l) {
    // Mostly the edges stand where they stood: an edge is looked for at its
    // own place first, then by id among the ones made before.
    std::vector<EdgeCells> next(l.edges.size());
    std::vector<char> taken(edges_.size(), 0);
    std::optional<std::unordered_map<std::string_view, std::size_t>> by_id;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        std::size_t from = edges_.size();
        if (i < edges_.size() && !taken[i] && edges_[i].id == e.id) {
            if (edges_[i].made_from(e))
                from = i;
        } else {
            if (!by_id) {
                by_id.emplace();
                for (std::size_t k = 0; k < edges_.size(); ++k)
                    by_id->try_emplace(edges_[k].id, k);
            }
            auto it = by_id->find(e.id);
            if (it != by_id->end() && !taken[it->second] && edges_[it->second].made_from(e))
                from = it->second;
        }
        if (from < edges_.size()) {
            taken[from] = 1;
            // The keys of `by_id` view texts moved here; `taken` keeps them from
            // being matched again, and `edges_` holds what they view until the end.
            next[i] = std::move(edges_[from]);
        } else {
            next[i].make(e);
        }
    }
    edges_ = std::move(next);
}

std::vector<PlanHit> plan_hits(const Layout &l) {
    PlanSampler fresh;
    return plan_hits(l, fresh);
}

std::vector<PlanHit> plan_hits(const Layout &l, PlanSampler &sampler) {
    sampler.update(l);
    const std::vector<PlanSampler::EdgeCells> &edges = sampler.edges_;
    // Node ids as numbers, so that the pairs below, most of them edges
    // meeting at a node, compare numbers rather than id text.
    IdMap node_no;
    node_no.reserve(2 * l.edges.size());
    std::vector<std::array<std::size_t, 2>> ends(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        ends[i] = {node_no.emplace(l.edges[i].a, node_no.size()), node_no.emplace(l.edges[i].b, node_no.size())};
    // The segments in each cell: cells numbered in the order first filled,
    // for a fixed visiting order, and their entries in one list, grouped by
    // cell, each cell's in the order they were entered.
    struct InCell {
        std::size_t cell, edge, segment;
    };
    std::unordered_map<drc::Cell, std::size_t, drc::CellHash> cell_no;
    std::vector<InCell> entries;
    {
        std::size_t count = 0;
        for (const PlanSampler::EdgeCells &e : edges)
            count += e.cells.size();
        entries.reserve(count);
        cell_no.reserve(count);
    }
    // Along an edge most segments stay in the cell of the one before.
    std::optional<std::pair<drc::Cell, std::size_t>> last;
    for (std::size_t a = 0; a < edges.size(); ++a)
        for (const auto &[c, j] : edges[a].cells) {
            if (!last || last->first != c)
                last.emplace(c, cell_no.try_emplace(c, cell_no.size()).first->second);
            entries.push_back({last->second, a, j});
        }
    {
        // Counted into place: cell numbers are dense.
        std::vector<std::size_t> start(cell_no.size() + 1, 0);
        for (const InCell &e : entries)
            ++start[e.cell + 1];
        for (std::size_t c = 1; c < start.size(); ++c)
            start[c] += start[c - 1];
        std::vector<InCell> sorted(entries.size());
        for (const InCell &e : entries)
            sorted[start[e.cell]++] = e;
        entries = std::move(sorted);
    }
    // One segment entered twice into a cell counts once.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const InCell &x, const InCell &y) {
                                  return x.cell == y.cell && x.edge == y.edge && x.segment == y.segment;
                              }),
                  entries.end());

    std::vector<PlanHit> hits;
    for (std::size_t first = 0, last = 0; first < entries.size(); first = last) {
        while (last < entries.size() && entries[last].cell == entries[first].cell)
            ++last;
        for (std::size_t p = first; p < last; ++p) {
            const std::size_t a = entries[p].edge, j = entries[p].segment;
            for (std::size_t q = p + 1; q < last; ++q) {
                const std::size_t b = entries[q].edge, k = entries[q].segment;
                if (a == b)
                    continue;
                const auto &na = ends[a], &nb = ends[b];
                if (na[0] == nb[0] || na[0] == nb[1] || na[1] == nb[0] || na[1] == nb[1])
                    continue;
                const Sampled &sa = edges[a].samples, &sb = edges[b].samples;
                auto hit = geom::segment_intersection(sa.pts[j], sa.pts[j + 1], sb.pts[k], sb.pts[k + 1]);
                if (!hit)
                    continue;
                hits.push_back({a, b, sa.along[j] + hit->first * (sa.along[j + 1] - sa.along[j]),
                                sb.along[k] + hit->second * (sb.along[k + 1] - sb.along[k])});
            }
        }
    }
    return hits;
}

std::vector<PlanCrossing> plan_crossings(const Layout &l, const std::vector<PlanHit> &hits) {
    // Every crossing of a pair is tried; the one with the least height
    // between the tracks stands for the pair.
    std::map<std::pair<std::size_t, std::size_t>, PlanCrossing> best;
    for (const PlanHit &h : hits) {
        PlanCrossing c;
        c.a = h.a;
        c.b = h.b;
        c.along_a_mm = h.along_a_mm;
        c.along_b_mm = h.along_b_mm;
        c.dz_mm = l.edges[h.a].height_at(c.along_a_mm) - l.edges[h.b].height_at(c.along_b_mm);
        auto [it, fresh] = best.try_emplace(std::minmax(h.a, h.b), c);
        if (!fresh && std::abs(c.dz_mm) < std::abs(it->second.dz_mm))
            it->second = c;
    }
    std::vector<PlanCrossing> out;
    out.reserve(best.size());
    for (auto &[key, c] : best)
        out.push_back(c);
    return out;
}

std::vector<PlanCrossing> plan_crossings(const Layout &l) { return plan_crossings(l, plan_hits(l)); }

std::vector<TrackCrossing> track_crossings(const Layout &l, const tracklib::Library &lib) {
    const std::vector<PlanHit> hits = plan_hits(l);
    return track_crossings(l, lib, hits, over_track::search(l, lib, hits).stretches);
}

std::vector<TrackCrossing> track_crossings(const Layout &l, const tracklib::Library &lib,
                                           const std::vector<PlanHit> &hits,
                                           std::span<const over_track::Stretch> stretches) {
    Construction k = l.settings.effective_construction();
    Limits lim = l.settings.limits();
    std::optional<PieceSystems> systems; // at the first crossing with height between the tracks
    std::unordered_map<std::size_t, double> track_height;
    auto height_of = [&](std::size_t lower) {
        auto [it, fresh] = track_height.try_emplace(lower, 0.0);
        if (fresh) {
            if (!systems)
                systems.emplace(lib, l);
            it->second = lib.height_mm(systems->of(l.edges[lower]));
        }
        return it->second;
    };
    std::vector<TrackCrossing> out;
    // Pairs told apart by the stretches: at one level, or run together.
    std::set<std::pair<std::size_t, std::size_t>> told;
    for (const over_track::Stretch &s : stretches) {
        const over_track::Lowest low = over_track::lowest(l, s);
        if (over_track::at_one_level(low)) {
            told.insert({s.a, s.b});
            continue;
        }
        if (!s.parallel)
            continue;
        told.insert({s.a, s.b});
        TrackCrossing t;
        const bool a_up = low.dz_mm > 0;
        t.upper = a_up ? s.a : s.b;
        t.lower = a_up ? s.b : s.a;
        t.along_mm = a_up ? low.at.along_a_mm : low.at.along_b_mm;
        const double g = std::abs(low.dz_mm) - height_of(t.lower);
        t.clear_under_deck_mm = t.clear_under_roadbed_mm = g - k.roadbed_thickness_mm;
        t.max_support_mm = g - lim.clearance_mm;
        out.push_back(t);
    }
    for (const PlanCrossing &c : plan_crossings(l, hits)) {
        if (std::abs(c.dz_mm) < 1e-6 || told.contains(std::minmax(c.a, c.b)))
            continue;
        TrackCrossing t;
        bool a_up = c.dz_mm > 0;
        t.upper = a_up ? c.a : c.b;
        t.lower = a_up ? c.b : c.a;
        t.along_mm = a_up ? c.along_a_mm : c.along_b_mm;
        double g = std::abs(c.dz_mm) - height_of(t.lower);
        t.clear_under_deck_mm = g - k.crossing_deck_mm;
        t.clear_under_roadbed_mm = g - k.roadbed_thickness_mm;
        t.max_support_mm = g - lim.clearance_mm;
        out.push_back(t);
    }
    return out;
}

namespace {

// Road bridges over track: the smallest gap from a bridge's deck (6 mm
// thick) down to the rails of each edge within the road's reach.
void road_bridge_issues(const Layout &l, const tracklib::Library &lib, double min, std::vector<Issue> &out) {
    if (!l.terrain || std::none_of(l.terrain->roads.begin(), l.terrain->roads.end(),
                                   [](const Road &r) { return !r.bridges.empty(); }))
        return;
    const std::optional<HeightField> ground = ground_heights(l);
    if (!ground)
        return;
    struct RailTop {
        double x, y, z;
    };
    std::optional<PieceSystems> systems;
    std::vector<std::vector<RailTop>> rails(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (e.tunnel)
            continue;
        if (!systems)
            systems.emplace(lib, l);
        const double t = lib.height_mm(systems->of(e));
        const double want = std::ceil(e.length_mm / 10);
        const std::size_t n = want >= 1 ? saturate_cast<std::size_t>(std::min(want, 1e6)) : 1;
        for (std::size_t k = 0; k <= n; ++k) {
            const double s = static_cast<double>(k) * e.length_mm / static_cast<double>(n);
            const Vec2 at = e.pose_at(s).pos;
            rails[i].push_back({at.x, at.y, e.height_at(s) + t});
        }
    }
    const double cell = ground_cell_mm(l).first;
    for (const Road &r : l.terrain->roads) {
        if (r.bridges.empty())
            continue;
        const std::vector<RoadPathPoint> path = road_path_3d(l, r, *ground);
        const double radius = r.width_mm * 0.5 + cell;
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            std::optional<double> gap;
            RailTop where{};
            double deck = 0;
            for (const RoadPathPoint &p : path) {
                if (!p.on_bridge)
                    continue;
                for (const RailTop &q : rails[i]) {
                    if (std::hypot(p.x - q.x, p.y - q.y) > radius)
                        continue;
                    const double g = p.z - 6 - q.z;
                    if (!gap || g < *gap) {
                        gap = g;
                        where = q;
                        deck = p.z;
                    }
                }
            }
            if (!gap || !(*gap < min))
                continue;
            Issue issue = Issue::make(Severity::contradiction, l.edges[i].id,
                                      fmt::format("road bridge {:.0f} mm above the rails (minimum {:.0f} mm)", *gap, min))
                              .with_key("issue-clearance-road", {{"mm", IssueNum{*gap, 0}}, {"min", IssueNum{min, 0}}});
            issue.at = Vec3{where.x, where.y, deck};
            out.push_back(std::move(issue).with_check("clearance"));
        }
    }
}

} // namespace

std::vector<Issue> clearance_issues(const Layout &l, const tracklib::Library &lib) {
    const std::vector<PlanHit> hits = plan_hits(l);
    return clearance_issues(l, lib, hits, over_track::search(l, lib, hits).stretches);
}

std::vector<Issue> clearance_issues(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<PlanHit> &hits,
                                    std::span<const over_track::Stretch> stretches) {
    Construction k = l.settings.effective_construction();
    double min = l.settings.limits().clearance_mm;
    std::vector<Issue> out;
    for (const TrackCrossing &c : track_crossings(l, lib, hits, stretches)) {
        const Edge &up = l.edges[c.upper];
        if (c.clear_under_deck_mm < min) {
            Issue i = Issue::make(Severity::contradiction, up.id,
                                  fmt::format("clearance {:.0f} mm to the track below (minimum {:.0f} mm)",
                                              c.clear_under_deck_mm, min))
                          .with_key("issue-clearance", {{"mm", IssueNum{c.clear_under_deck_mm, 0}},
                                                        {"min", IssueNum{min, 0}}});
            i.at = up.point_3d_at(c.along_mm);
            out.push_back(std::move(i).with_check("clearance"));
        } else if (c.clear_under_roadbed_mm < min) {
            Issue i = Issue::make(Severity::hint, up.id,
                                  fmt::format("over the track below the support may be at most {:.0f} mm thick "
                                              "(the roadbed is {:.0f} mm)",
                                              c.max_support_mm, k.roadbed_thickness_mm))
                          .with_key("issue-clearance-thin", {{"mm", IssueNum{c.max_support_mm, 0}},
                                                             {"roadbed", IssueNum{k.roadbed_thickness_mm, 0}}});
            i.at = up.point_3d_at(c.along_mm);
            out.push_back(std::move(i).with_check("clearance"));
        }
    }
    road_bridge_issues(l, lib, min, out);
    return out;
}

GradeRuns grade_runs(const Layout &l) {
    GradeRuns g;
    g.runs = grade::track_runs(l);
    g.first_edge.reserve(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        g.first_edge.emplace(l.edges[i].id, i);
    // Steps mostly follow the edge list: the edge after the step before is
    // tried first, and where no two edges share an id it is the one.
    const bool unique = g.first_edge.size() == l.edges.size();
    g.step_edges.reserve(g.runs.size());
    for (const TrackRun &run : g.runs) {
        std::vector<std::size_t> &on = g.step_edges.emplace_back();
        on.reserve(run.steps.size());
        for (const RunStep &s : run.steps) {
            const std::size_t next = on.empty() || on.back() >= l.edges.size() ? l.edges.size() : on.back() + 1;
            if (unique && next < l.edges.size() && l.edges[next].id == s.edge)
                on.push_back(next);
            else
                on.push_back(g.first_edge.find(s.edge).value_or(l.edges.size()));
        }
    }
    return g;
}

std::vector<Issue> grade_issues(const Layout &l) { return grade_issues(l, grade_runs(l)); }

std::vector<Issue> slope_issues(const Layout &l, const GradeRuns &runs, std::vector<std::size_t> &track) {
    Limits lim = l.settings.limits();
    auto edge_at = [&](std::size_t i) { return i < l.edges.size() ? &l.edges[i] : nullptr; };
    std::optional<NodeLookup> nodes; // built for the first finding placed at a node
    std::vector<Issue> out;
    std::vector<const Edge *> on_run; // per step, its edge
    track.clear();
    for (std::size_t r = 0; r < runs.runs.size(); ++r) {
        const TrackRun &run = runs.runs[r];
        on_run.clear();
        for (std::size_t i : runs.step_edges[r])
            on_run.push_back(edge_at(i));
        bool guide = std::any_of(on_run.begin(), on_run.end(), [](const Edge *e) { return e && e->guide; });
        if (guide)
            continue;
        track.push_back(r);
        double g = 0; // as `EdgeLookup::steepest_pct`
        for (const Edge *e : on_run)
            g = EdgeLookup::steeper(g, e);
        if (!(g > lim.warn_grade_pct))
            continue;
        bool over_max = g > lim.max_grade_pct;
        double limit = over_max ? lim.max_grade_pct : lim.warn_grade_pct;
        const Edge *steepest = nullptr;
        for (const Edge *e : on_run)
            if (e)
                if (!steepest || std::strong_order(e->max_slope(), steepest->max_slope()) >= 0)
                    steepest = e;
        std::string label = run.label(l);
        Issue i = Issue::make(over_max ? Severity::contradiction : Severity::warning,
                              steepest ? steepest->id : std::string(),
                              fmt::format("grade {:.1f} % ({} {:.1f} %) on {}", g,
                                          over_max ? "above the maximum" : "above the warning limit", limit, label))
                      .with_check("grade")
                      .with_key(over_max ? "issue-grade-max" : "issue-grade-warn",
                                {{"grade", IssueNum{g, 1}}, {"limit", IssueNum{limit, 1}}, {"run", IssueText{label}}});
        if (steepest)
            i.at = steepest->point_3d_at(steepest->length_mm * 0.5);
        out.push_back(std::move(i));
    }
    for (const Turnout &t : l.turnouts) {
        bool guide = false;
        double g = 0;
        for (const Leg &leg : t.legs)
            if (const Edge *e = edge_at(runs.first_edge.find(leg.end.edge).value_or(l.edges.size()))) {
                guide = guide || e->guide;
                double s = e->max_slope() * 100;
                if (!std::isnan(s))
                    g = std::max(g, s);
            }
        if (guide)
            continue;
        double allowed = t.grade_allowance_pct.value_or(0);
        if (!(g > allowed + 0.05))
            continue;
        Issue i = Issue::make(allowed > 0 ? Severity::contradiction : Severity::warning, t.id,
                              fmt::format("turnout {} lies on a {:.1f} % grade (allowed {:.1f} %)", t.part_no, g,
                                          allowed))
                      .with_check("grade")
                      .with_key("issue-turnout-grade", {{"part", IssueText{t.part_no}},
                                                        {"grade", IssueNum{g, 1}},
                                                        {"allowed", IssueNum{allowed, 1}}});
        if (!nodes)
            nodes.emplace(l);
        if (const Node *n = nodes->find(t.node))
            i.at = n->pos;
        out.push_back(std::move(i));
    }
    return out;
}

Issue vertical_radius_issue(const std::string &node, double r_mm, double least_mm) {
    return Issue::make(Severity::warning, node,
                       fmt::format("vertical radius {:.1f} m, minimum {:.1f} m (a long coach's couplers lift)",
                                   r_mm / 1000, least_mm / 1000))
        .with_check("grade")
        .with_key("issue-vertical-radius", {{"r", IssueNum{r_mm / 1000, 1}}, {"min", IssueNum{least_mm / 1000, 1}}});
}

void vertical_radii(const grade::RunProfile &p, double least_mm,
                    const std::function<void(std::size_t point, double r_mm)> &below) {
    const std::vector<double> slopes = grade::fit_slopes(p);
    for (std::size_t k = 0; k < p.points.size(); ++k) {
        const double r = p.min_vertical_radius_at(slopes, k);
        if (least_mm > r)
            below(k, r);
    }
}

std::vector<Issue> grade_issues(const Layout &l, const GradeRuns &runs) {
    std::vector<std::size_t> track; // the runs that are no guide lines, by number
    std::vector<Issue> out = slope_issues(l, runs, track);
    const double least = l.settings.limits().min_vertical_radius_mm;
    // Copied only when some runs are left out.
    std::vector<TrackRun> some;
    if (track.size() != runs.runs.size())
        for (std::size_t r : track)
            some.push_back(runs.runs[r]);
    std::optional<NodeLookup> nodes;
    for (const grade::RunProfile &p :
         grade::run_height_profiles(l, track.size() == runs.runs.size() ? runs.runs : some))
        vertical_radii(p, least, [&](std::size_t k, double r) {
            const std::string &node = p.points[k].node;
            Issue i = vertical_radius_issue(node, r, least);
            if (!nodes)
                nodes.emplace(l);
            if (const Node *n = nodes->find(node))
                i.at = n->pos;
            out.push_back(std::move(i));
        });
    return out;
}

} // namespace cv::edit::grade_check
