#include "cv/layout/merge.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include "cv/layout/join.hpp"
#include "cv/layout/plan_import.hpp"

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

std::vector<PlanEnd> open_ends(const Layout &l) {
    std::vector<PlanEnd> out;
    for (const std::string &node : open_end_nodes(l))
        if (auto e = PlanEnd::at_node(l, node))
            out.push_back(std::move(*e));
    return out;
}

merge::OpenEnd as_open_end(const PlanEnd &e) { return {e.plan, {e.x, e.y, e.z}, e.heading}; }

// Whether `to` lies ahead of `from` along its outward heading.
bool ahead(const PlanEnd &from, const PlanEnd &to) {
    const double h = from.heading * std::numbers::pi / 180.0;
    return std::cos(h) * (to.x - from.x) + std::sin(h) * (to.y - from.y) > 0;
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
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (used[i])
            continue;
        for (std::size_t j = i + 1; j < ends.size(); ++j) {
            if (used[j] || ends[j].plan == ends[i].plan || !ends_meet(ends[i], ends[j], tol))
                continue;
            used[i] = used[j] = true;
            pairs.emplace_back(i, j);
            break;
        }
    }

    std::vector<merge::OpenEnd> candidates;
    candidates.reserve(ends.size());
    for (const PlanEnd &e : ends)
        candidates.push_back(as_open_end(e));
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (used[i])
            continue;
        auto k = merge::nearest_open_end(candidates, used, candidates[i], options.seam_radius_mm);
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
        bool known = std::any_of(out.seams.begin(), out.seams.end(),
                                 [&](const Seam &o) { return o.a == s.a && o.b == s.b; });
        if (!known)
            out.seams.push_back(std::move(s));
    }

    for (const auto &[i, j] : pairs) {
        const PlanEnd &a = ends[i], &b = ends[j];
        const std::string kept = a.node, removed = b.node;
        if (Node *n = node_by_id(m, kept)) {
            n->pos.x = (a.x + b.x) / 2;
            n->pos.y = (a.y + b.y) / 2;
            n->pos.z = (a.z + b.z) / 2;
        }
        for (Edge &e : m.edges) {
            if (e.a == removed)
                e.a = kept;
            if (e.b == removed)
                e.b = kept;
        }
        for (Turnout &t : m.turnouts)
            if (t.node == removed)
                t.node = kept;
        std::erase_if(m.nodes, [&](const Node &n) { return n.id == removed; });
        std::erase_if(m.track_ends, [&](const TrackEnd &te) { return te.node == removed || te.node == kept; });
        out.joined.push_back({kept, removed});
    }

    const std::vector<std::string> still_open = open_end_nodes(m);
    const std::set<std::string> open(still_open.begin(), still_open.end());
    std::erase_if(out.seams, [&](const Seam &s) { return !open.count(s.a) || !open.count(s.b); });
    std::stable_sort(out.seams.begin(), out.seams.end(), [](const Seam &x, const Seam &y) { return x.mm < y.mm; });

    for (Turnout &t : m.turnouts) {
        if (t.toe)
            continue;
        std::optional<EdgeEnd> only;
        int count = 0;
        for (const Edge &e : m.edges) {
            for (End end : {End::A, End::B}) {
                if ((end == End::A ? e.a : e.b) != t.node)
                    continue;
                EdgeEnd ee{e.id, end};
                bool leg = std::any_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return g.end == ee; });
                if (!leg) {
                    only = ee;
                    ++count;
                }
            }
        }
        if (count == 1)
            t.toe = only;
    }
    return out;
}

} // namespace cv
