#include "checks/car_check.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "checks/drc_eval.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/cars.hpp"
#include "grid_cells.hpp"

namespace cv::edit::car_check {

using drc::RuleKind;
using drc::Violation;

std::vector<Violation> grade_violations(const Layout &l, double limit_pct) {
    std::vector<Violation> out;
    if (!std::isfinite(limit_pct))
        return out;
    for (const Edge &e : l.edges) {
        if (!e.guide)
            continue;
        const double g = 100.0 * e.max_slope();
        if (!(g > limit_pct + drc::kGradeTolerance))
            continue;
        Violation v{.object = e.id,
                    .at = e.point_3d_at(e.length_mm / 2.0),
                    .value = g,
                    .limit = limit_pct,
                    .message = fmt::format("guide grade {:.1f} % (limit {:.1f} %)", g, limit_pct)};
        out.push_back(std::move(v).with_key("drc-car-grade", {{"g", drc::num(g, 1)}, {"max", drc::num(limit_pct, 1)}}));
    }
    return out;
}

std::vector<Violation> radius_violations(const Layout &l, std::span<const RoadVehicle> trucks,
                                         std::optional<double> value_mm) {
    std::vector<Violation> out;
    double limit = 0;
    std::string name;
    if (value_mm && std::isfinite(*value_mm)) {
        limit = *value_mm;
    } else {
        const RoadVehicle *widest = nullptr; // the largest turn it needs; the last of equals
        for (const RoadVehicle &t : trucks)
            if (!widest || std::strong_order(t.min_radius_mm, widest->min_radius_mm) >= 0)
                widest = &t;
        if (!widest)
            return out;
        limit = widest->min_radius_mm;
        name = widest->name;
    }
    for (const Edge &e : l.edges) {
        if (!e.guide)
            continue;
        const std::vector<GuideSample> samples = guide_samples(e);
        const GuideSample *tight = &samples.front();
        for (const GuideSample &g : samples)
            if (std::abs(g.radius_mm) < std::abs(tight->radius_mm))
                tight = &g;
        const double r = std::abs(tight->radius_mm);
        if (!(limit - drc::kLengthTolerance > r))
            continue;
        std::string message = name.empty()
                                  ? fmt::format("guide radius {:.0f} mm, less than {:.0f} mm", r, limit)
                                  : fmt::format("guide radius {:.0f} mm, tighter than the {} follows ({:.0f} mm)", r,
                                                name, limit);
        Violation v{.object = e.id, .at = e.point_3d_at(tight->s), .value = r, .limit = limit, .message = message};
        out.push_back(std::move(v).with_key(name.empty() ? "drc-car-radius" : "drc-car-radius-truck",
                                            {{"r", drc::num(r, 0)}, {"truck", drc::text(name)}, {"min", drc::num(limit, 0)}}));
    }
    return out;
}

namespace {

struct Sample {
    GuideSample g;
    std::uint32_t edge = 0; // index in the layout's edges
    double inner = 0;       // the largest share of any truck toward the turn (mm)
    double outer = 0;       // and away from it
};

struct Conflict {
    double d = 0;
    double need = 0;
    bool operator<(const Conflict &o) const { return need - d < o.need - o.d; }
};

// Node ids to (neighbour, the edge's nominal length), both ends of every
// guide edge whose two nodes are found in the layout.
class GuideGraph {
public:
    explicit GuideGraph(const Layout &l) {
        for (const Node &n : l.nodes)
            nodes_.insert(n.id);
        for (const Edge &e : l.edges) {
            if (!e.guide || !known(e.a) || !known(e.b))
                continue;
            next_[e.a].emplace_back(e.b, e.length_mm);
            next_[e.b].emplace_back(e.a, e.length_mm);
        }
    }
    bool known(std::string_view id) const { return nodes_.contains(id); }

    // Every node within `reach` of the sample along the guide, with its
    // shortest such distance.
    std::unordered_map<std::string_view, double> within(const Edge &e, double s, double reach) const {
        std::unordered_map<std::string_view, double> best;
        std::vector<std::pair<std::string_view, double>> stack;
        auto offer = [&](std::string_view node, double d) {
            auto it = best.find(node);
            if (it != best.end() && !(d < it->second))
                return;
            best[node] = d;
            stack.emplace_back(node, d);
        };
        if (known(e.a) && s < reach)
            offer(e.a, s);
        if (known(e.b) && e.length_mm - s < reach)
            offer(e.b, e.length_mm - s);
        while (!stack.empty()) {
            auto [node, d] = stack.back();
            stack.pop_back();
            if (d > best[node])
                continue;
            auto it = next_.find(node);
            if (it == next_.end())
                continue;
            for (const auto &[other, len] : it->second) {
                const double nd = d + len;
                if (nd < reach)
                    offer(other, nd);
            }
        }
        return best;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> nodes_;
    std::unordered_map<std::string_view, std::vector<std::pair<std::string_view, double>>> next_;
};

// One step from a saturated cell coordinate, or none past the end.
std::optional<std::int64_t> step(std::int64_t c, int d) {
    if (d > 0 && c == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    if (d < 0 && c == std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return c + d;
}

// The share of the passing width that `a`'s trucks take toward `b`: toward
// the side the guide turns to, the inner half-width; else the outer one.
double share(const Sample &a, const Sample &b) {
    const double h = a.g.heading_deg * std::numbers::pi / 180.0;
    const double side = -std::sin(h) * (b.g.x - a.g.x) + std::cos(h) * (b.g.y - a.g.y);
    const bool inner = std::isfinite(a.g.radius_mm) && ((a.g.radius_mm > 0) == (side > 0));
    return inner ? a.inner : a.outer;
}

} // namespace

std::vector<Violation> passing_violations(const Layout &l, std::span<const RoadVehicle> trucks, double margin_mm) {
    std::vector<Violation> out;
    std::vector<const RoadVehicle *> wide;
    double lmax = 0, hmax = 0;
    for (const RoadVehicle &t : trucks) {
        if (t.links.empty())
            continue;
        wide.push_back(&t);
        double len = 0;
        for (const Link &k : t.links) {
            len += k.length_mm;
            hmax = std::max(hmax, k.height_mm);
        }
        lmax = std::max(lmax, len);
    }
    if (wide.empty())
        return out;
    const double margin = std::isfinite(margin_mm) ? std::max(margin_mm, 0.0) : 0.0;
    const double reach = 3.0 * lmax;

    std::vector<Sample> samples;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (!l.edges[i].guide)
            continue;
        for (const GuideSample &g : guide_samples(l.edges[i]))
            samples.push_back({g, static_cast<std::uint32_t>(i)});
    }
    // The shares at each sample's radius; neighbours mostly share a radius.
    double widest_share = 0;
    double last_r = std::numeric_limits<double>::quiet_NaN();
    double last_inner = 0, last_outer = 0;
    for (Sample &s : samples) {
        const double r = std::abs(s.g.radius_mm);
        if (!(r == last_r)) {
            last_inner = last_outer = 0;
            for (const RoadVehicle *t : wide) {
                auto [in, outside] = t->swept_reach(r);
                last_inner = std::max(last_inner, in);
                last_outer = std::max(last_outer, outside);
            }
            last_r = r;
        }
        s.inner = last_inner;
        s.outer = last_outer;
        widest_share = std::max({widest_share, last_inner, last_outer});
    }
    // Any two samples closer than they need lie in neighbouring cells.
    double cell = 2.0 * widest_share + margin;
    if (!(cell >= 10.0))
        cell = 10.0;

    std::unordered_map<drc::Cell, std::vector<std::uint32_t>, drc::CellHash> grid;
    std::vector<drc::Cell> cells(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        cells[i] = drc::cell_of({samples[i].g.x, samples[i].g.y}, cell);
        grid[cells[i]].push_back(static_cast<std::uint32_t>(i));
    }

    const GuideGraph graph(l);
    std::vector<std::optional<Conflict>> worst(samples.size());
    for (std::size_t ia = 0; ia < samples.size(); ++ia) {
        const Sample &a = samples[ia];
        const Edge &ea = l.edges[a.edge];
        std::optional<std::unordered_map<std::string_view, double>> near; // searched once, when needed
        for (int dx = -1; dx <= 1; ++dx) {
            const auto cx = step(cells[ia].first, dx);
            if (!cx)
                continue;
            for (int dy = -1; dy <= 1; ++dy) {
                const auto cy = step(cells[ia].second, dy);
                if (!cy)
                    continue;
                auto it = grid.find({*cx, *cy});
                if (it == grid.end())
                    continue;
                for (std::uint32_t ib : it->second) {
                    const Sample &b = samples[ib];
                    const bool after = b.edge > a.edge || (b.edge == a.edge && b.g.s > a.g.s);
                    if (!after || std::abs(a.g.z - b.g.z) > hmax)
                        continue;
                    const double d = Vec2::distance({a.g.x, a.g.y}, {b.g.x, b.g.y});
                    if (d >= cell)
                        continue;
                    const double need = share(a, b) + share(b, a) + margin;
                    if (d >= need)
                        continue;
                    if (b.edge == a.edge && std::abs(a.g.s - b.g.s) < reach)
                        continue;
                    if (!near)
                        near = graph.within(ea, a.g.s, reach);
                    const Edge &eb = l.edges[b.edge];
                    auto joined = [&](const std::string &node, double along) {
                        auto n = near->find(node);
                        return n != near->end() && n->second + along < reach;
                    };
                    if (joined(eb.a, b.g.s) || joined(eb.b, eb.length_mm - b.g.s))
                        continue;
                    const Conflict c{d, need};
                    if (!worst[ia] || *worst[ia] < c)
                        worst[ia] = c;
                }
            }
        }
    }

    for (std::size_t i = 0; i < samples.size();) {
        if (!worst[i]) {
            ++i;
            continue;
        }
        std::size_t win = i, j = i + 1;
        for (; j < samples.size() && samples[j].edge == samples[i].edge && worst[j]; ++j)
            if (*worst[win] < *worst[j])
                win = j;
        const Sample &s = samples[win];
        const Edge &e = l.edges[s.edge];
        const Conflict &c = *worst[win];
        Violation v{.object = e.id,
                    .at = e.point_3d_at(s.g.s),
                    .value = c.d,
                    .limit = c.need,
                    .message = fmt::format(
                        "two trucks cannot pass here: strips {:.0f} mm apart, {:.0f} mm needed (one waits)", c.d,
                        c.need)};
        out.push_back(std::move(v).with_key("drc-car-passing", {{"d", drc::num(c.d, 0)}, {"need", drc::num(c.need, 0)}}));
        i = j;
    }
    return out;
}

void evaluate(const drc::EvalContext &c, std::vector<Violation> &out) {
    std::vector<RoadVehicle> own;
    std::span<const RoadVehicle> trucks;
    if (c.trains && !c.trains->road_vehicles.empty()) {
        trucks = c.trains->road_vehicles;
    } else {
        own = trucks_for(c.l, nullptr);
        trucks = own;
    }
    std::vector<Violation> found;
    switch (c.rule.kind) {
    case RuleKind::car_grade:
        if (c.limit)
            found = grade_violations(c.l, *c.limit);
        break;
    case RuleKind::car_radius:
        found = radius_violations(c.l, trucks, c.rule.value);
        break;
    case RuleKind::car_passing:
        found = passing_violations(c.l, trucks, c.rule.value.value_or(0.0));
        break;
    default:
        break;
    }
    for (Violation &v : found)
        out.push_back(std::move(v));
}

std::vector<RoadVehicle> trucks_for(const Layout &l, const TrainsFile *trains) {
    if (trains && !trains->road_vehicles.empty())
        return trains->road_vehicles;
    std::vector<RoadVehicle> out;
    const std::string &profile = l.settings.car_profile;
    for (const RoadVehicle &v : tracklib::CarCatalogue::global().vehicles)
        if (profile.empty() || v.profile == profile)
            out.push_back(v);
    return out;
}

std::vector<Issue> CarCheck::run(const Layout &l, const tracklib::Library &lib) const {
    std::vector<Issue> out;
    for (const drc::RuleResult &r : drc::run_car_rules(l, lib, nullptr)) {
        const auto level = static_cast<Severity>(2 - static_cast<int>(r.rule.severity));
        for (const Violation &v : r.violations) {
            Issue i = Issue::make(level, v.object, v.message + " — " + r.rule.source).with_check("car");
            i.at = v.at;
            IssueArgs args = v.args;
            args.emplace_back("source", IssueText{r.rule.source});
            out.push_back(std::move(i).with_key(v.key, std::move(args)));
        }
    }
    return out;
}

} // namespace cv::edit::car_check
