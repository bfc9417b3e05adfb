#include "cv/layout/merge.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "cv/layout/join.hpp"
#include "cv/layout/plan_import.hpp"
#include "open_ends.hpp"
#include "point_grid.hpp"

namespace cv::merge {

std::optional<std::size_t> nearest_open_end(std::span<const OpenEnd> candidates,
                                            const std::vector<bool> &used, const OpenEnd &end,
                                            double tolerance) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const OpenEnd &c = candidates[i];
        if (i < used.size() && used[i])
            continue;
        if (c.plan == end.plan || !(std::abs(c.pos.z - end.pos.z) < 100.0))
            continue;
        double d = Vec2::distance(c.pos.xy(), end.pos.xy());
        if (!(d < tolerance))
            continue;
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

} // namespace cv::merge

namespace cv {

namespace {

std::string prefixed(const std::string &prefix, const std::string &id) { return fmt::format("{}:{}", prefix, id); }

void append_plan(Layout &out, PlanToMerge &plan) {
    const std::string &p = plan.prefix;
    const double z = plan.z_offset_mm;
    Layout &l = plan.layout;
    SourceInfo src;
    if (l.source) {
        src.file = l.source->file;
        src.format = l.source->format;
        src.format_version = l.source->format_version;
    }
    src.prefix = p;
    src.z_offset_mm = z;
    out.sources.push_back(std::move(src));
    for (Node &n : l.nodes) {
        n.id = prefixed(p, n.id);
        n.pos.z += z;
        out.nodes.push_back(std::move(n));
    }
    for (Edge &e : l.edges) {
        e.id = prefixed(p, e.id);
        e.a = prefixed(p, e.a);
        e.b = prefixed(p, e.b);
        e.height_a += z;
        e.height_b += z;
        e.source.plan = p;
        out.edges.push_back(std::move(e));
    }
    for (Turnout &t : l.turnouts) {
        t.id = prefixed(p, t.id);
        t.node = prefixed(p, t.node);
        for (Leg &g : t.legs)
            g.end.edge = prefixed(p, g.end.edge);
        if (t.toe)
            t.toe->edge = prefixed(p, t.toe->edge);
        out.turnouts.push_back(std::move(t));
    }
    for (TrackEnd &te : l.track_ends) {
        te.node = prefixed(p, te.node);
        out.track_ends.push_back(std::move(te));
    }
    for (Table &t : l.tables) {
        t.id = prefixed(p, t.id);
        for (TablePosition &pos : t.positions)
            pos.edge = prefixed(p, pos.edge);
        out.tables.push_back(std::move(t));
    }
    for (Drawing &d : l.drawings) {
        d.plan = p;
        out.drawings.push_back(std::move(d));
    }
}

// The open ends of the merged layout, as `PlanEnd::at_node` finds them node
// by node, through lookups built once.
std::vector<PlanEnd> open_ends(const Layout &l) {
    const OpenEnds ends(l);
    std::vector<PlanEnd> out;
    for (std::string_view node : ends.nodes()) {
        auto end = ends.open_end(node);
        if (!end)
            continue;
        auto pose = ends.pose(*end);
        if (!pose)
            continue;
        const Edge *e = ends.edge_by(end->edge);
        if (!e)
            continue;
        out.push_back(PlanEnd{std::string(node), e->source.plan, pose->x, pose->y, pose->heading, pose->z});
    }
    return out;
}

// Calls f(i) for the ends that may lie closer than `reach` in the plane to
// `p`: those of the grid's cells around it, or every end when the reach
// gives no cell size. Callers test the distance themselves.
template <class F>
void each_near(const PointGrid *grid, std::size_t count, Vec2 p, double reach, F &&f) {
    if (!grid) {
        for (std::size_t i = 0; i < count; ++i)
            f(i);
        return;
    }
    // A little wider than the reach, so rounding never hides an end.
    grid->near(p, reach * (1 + 1e-9), f);
}

// A grid of cells as wide as `reach` over the ends `take` admits; none when
// the reach is not a positive finite size (every end is then searched).
template <class Take>
std::optional<PointGrid> grid_of(const std::vector<PlanEnd> &ends, double reach, Take &&take) {
    if (!(reach > 0) || !(reach < std::numeric_limits<double>::max() / 4))
        return std::nullopt;
    std::optional<PointGrid> grid(std::in_place, reach);
    for (std::size_t i = 0; i < ends.size(); ++i)
        if (take(i))
            grid->insert({ends[i].x, ends[i].y}, i);
    return grid;
}

merge::OpenEnd as_open_end(const PlanEnd &e) { return {e.plan, {e.x, e.y, e.z}, e.heading}; }

// Whether `to` lies ahead of `from` along its outward heading.
bool ahead(const PlanEnd &from, const PlanEnd &to) {
    const double h = from.heading * std::numbers::pi / 180.0;
    return std::cos(h) * (to.x - from.x) + std::sin(h) * (to.y - from.y) > 0;
}

// Joins each pair of ends into the first end's node, in order, as one join
// after the other would: the kept node moves midway (unless an earlier pair
// removed it), references to the removed node follow it to the kept one,
// and both ends stop being track ends. Each reference is followed through
// the pairs once, instead of every pair going over the whole layout.
void join_pairs(Layout &m, const std::vector<PlanEnd> &ends,
                const std::vector<std::pair<std::size_t, std::size_t>> &pairs) {
    if (pairs.empty())
        return;
    // Views into `ends`, which outlive the maps.
    std::unordered_map<std::string_view, std::vector<std::size_t>> removed_by; // pair indices, ascending
    std::unordered_set<std::string_view> gone_ends;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        removed_by[ends[pairs[k].second].node].push_back(k);
        gone_ends.insert(ends[pairs[k].first].node);
        gone_ends.insert(ends[pairs[k].second].node);
    }
    // Where a reference to `id` ends up once all pairs are joined.
    auto follow = [&](std::string &id) {
        std::string_view v = id;
        std::size_t from = 0;
        bool moved = false;
        for (;;) {
            auto it = removed_by.find(v);
            if (it == removed_by.end())
                break;
            auto k = std::lower_bound(it->second.begin(), it->second.end(), from);
            if (k == it->second.end())
                break;
            v = ends[pairs[*k].first].node;
            from = *k + 1;
            moved = true;
        }
        if (moved)
            id = std::string(v);
    };

    std::unordered_map<std::string_view, std::size_t> first_node;
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        first_node.try_emplace(m.nodes[i].id, i);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const PlanEnd &a = ends[pairs[k].first], &b = ends[pairs[k].second];
        auto removed = removed_by.find(a.node);
        if (removed != removed_by.end() && removed->second.front() < k)
            continue; // an earlier pair removed the node
        if (auto n = first_node.find(a.node); n != first_node.end()) {
            Node &node = m.nodes[n->second];
            node.pos.x = (a.x + b.x) / 2;
            node.pos.y = (a.y + b.y) / 2;
            node.pos.z = (a.z + b.z) / 2;
        }
    }
    first_node.clear();
    for (Edge &e : m.edges) {
        follow(e.a);
        follow(e.b);
    }
    for (Turnout &t : m.turnouts)
        follow(t.node);
    std::erase_if(m.nodes, [&](const Node &n) { return removed_by.contains(n.id); });
    std::erase_if(m.track_ends, [&](const TrackEnd &te) { return gone_ends.contains(te.node); });
}

} // namespace

Result<MergedPlans> merge_plans(std::string name, std::vector<PlanToMerge> plans, const MergeOptions &options) {
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const Layout &l = plans[i].layout;
        if (!l.gaps.empty() || !l.sections.empty() || !l.point_sensors.empty() || !l.blocks.empty())
            return fail(fmt::format("{}: only freshly imported plans can be merged (it has gaps, sections, "
                                    "sensors or blocks)",
                                    plans[i].prefix));
        for (std::size_t j = 0; j < plans.size(); ++j)
            if (j != i && plans[j].prefix == plans[i].prefix)
                return fail(fmt::format("prefix {} used twice", plans[i].prefix));
    }

    MergedPlans out;
    Layout &m = out.layout;
    m.name = std::move(name);
    for (PlanToMerge &plan : plans) {
        if (!m.settings.trailing)
            m.settings = plan.layout.settings;
        append_plan(m, plan);
    }

    const std::vector<PlanEnd> ends = open_ends(m);
    std::vector<bool> used(ends.size(), false);
    const EndTolerance tol{options.join_mm, options.join_deg, options.join_dz_mm};
    // Each end joins the first later end in order that meets it; only ends
    // closer than the join distance can meet.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    {
        const std::optional<PointGrid> grid = grid_of(ends, options.join_mm, [](std::size_t) { return true; });
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (used[i])
                continue;
            std::size_t best = ends.size();
            each_near(grid ? &*grid : nullptr, ends.size(), {ends[i].x, ends[i].y}, options.join_mm,
                      [&](std::size_t j) {
                          if (j <= i || j >= best || used[j] || ends[j].plan == ends[i].plan ||
                              !ends_meet(ends[i], ends[j], tol))
                              return;
                          best = j;
                      });
            if (best == ends.size())
                continue;
            used[i] = used[best] = true;
            pairs.emplace_back(i, best);
        }
    }

    // The nearest other open end of each end left open, as
    // `merge::nearest_open_end` picks it among the ends still open.
    std::vector<merge::OpenEnd> candidates;
    candidates.reserve(ends.size());
    for (const PlanEnd &e : ends)
        candidates.push_back(as_open_end(e));
    {
        const std::optional<PointGrid> grid =
            grid_of(ends, options.seam_radius_mm, [&](std::size_t i) { return !used[i]; });
        std::set<std::pair<std::string_view, std::string_view>> known;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (used[i])
                continue;
            const merge::OpenEnd &end = candidates[i];
            std::optional<std::size_t> k;
            double best_d = 0;
            each_near(grid ? &*grid : nullptr, ends.size(), end.pos.xy(), options.seam_radius_mm,
                      [&](std::size_t j) {
                          const merge::OpenEnd &c = candidates[j];
                          if (used[j] || c.plan == end.plan || !(std::abs(c.pos.z - end.pos.z) < 100.0))
                              return;
                          double d = Vec2::distance(c.pos.xy(), end.pos.xy());
                          if (!(d < options.seam_radius_mm))
                              return;
                          if (!k || d < best_d || (d == best_d && j < *k)) {
                              k = j;
                              best_d = d;
                          }
                      });
            if (!k)
                continue;
            const PlanEnd &a = ends[i], &b = ends[*k];
            Seam s;
            s.a = std::min(a.node, b.node);
            s.b = std::max(a.node, b.node);
            s.mm = std::hypot(a.x - b.x, a.y - b.y);
            s.deg = std::abs(heading_diff(a.heading, b.heading + 180.0));
            s.dz = std::abs(a.z - b.z);
            s.facing = ahead(a, b) && ahead(b, a);
            // Views into `ends`, which outlive the set.
            const std::string_view sa = a.node < b.node ? std::string_view(a.node) : std::string_view(b.node);
            const std::string_view sb = a.node < b.node ? std::string_view(b.node) : std::string_view(a.node);
            if (known.emplace(sa, sb).second)
                out.seams.push_back(std::move(s));
        }
    }

    join_pairs(m, ends, pairs);
    for (const auto &[i, j] : pairs)
        out.joined.push_back({ends[i].node, ends[j].node});

    {
        const OpenEnds still_open(m);
        std::unordered_set<std::string_view> open;
        for (std::string_view n : still_open.nodes())
            open.insert(n);
        std::erase_if(out.seams, [&](const Seam &s) { return !open.contains(s.a) || !open.contains(s.b); });
    }
    std::stable_sort(out.seams.begin(), out.seams.end(), [](const Seam &x, const Seam &y) { return x.mm < y.mm; });

    // A turnout without toe takes the one edge end at its node that is none
    // of its legs (the last of several is kept but not taken).
    std::unordered_map<std::string_view, std::vector<EdgeEnd>> at_node;
    for (const Turnout &t : m.turnouts)
        if (!t.toe)
            at_node.try_emplace(t.node);
    for (const Edge &e : m.edges)
        for (End end : {End::A, End::B})
            if (auto it = at_node.find(end == End::A ? e.a : e.b); it != at_node.end())
                it->second.push_back({e.id, end});
    for (Turnout &t : m.turnouts) {
        if (t.toe)
            continue;
        auto it = at_node.find(t.node);
        if (it == at_node.end())
            continue;
        std::optional<EdgeEnd> only;
        int count = 0;
        for (const EdgeEnd &ee : it->second) {
            bool leg = std::any_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return g.end == ee; });
            if (!leg) {
                only = ee;
                ++count;
            }
        }
        if (count == 1)
            t.toe = only;
    }
    return out;
}

} // namespace cv
