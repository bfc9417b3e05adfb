/*
 * Judges a layout's guide edges for grade, curve radius and room for two trucks to meet, and turns
 * the findings into violations or issues. evaluate picks the trucks and hands one rule to the
 * matching finder, while CarCheck::run converts the results of a whole car rule run. The passing
 * finder does the heavy work: it samples the guide, sorts the samples into a grid, compares near
 * pairs, and asks a graph of the guide whether two points are merely neighbours along it. The
 * radius finder and guide_min_radius both go through radius_limit, so they choose their figure in
 * the same way.
 */
#include "checks/car_check.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>
#include <unordered_map>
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

// Gives at most one violation per guide edge, placed at the middle of its length and not at the
// steepest point. max_slope is a ratio: 0.085 becomes 8.5 %, which is held against the limit plus
// the tolerance.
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
        out.push_back(std::move(v).with_key(
            "drc-car-grade", {{"g", drc::num(g, 1)}, {"max", drc::num(limit_pct, 1)}}));
    }
    return out;
}

std::optional<RadiusLimit> radius_limit(std::span<const RoadVehicle> trucks,
                                        std::optional<double> value_mm) {
    // The empty name marks a rule's own figure; radius_violations chooses its message and key by
    // it.
    if (value_mm && std::isfinite(*value_mm))
        return RadiusLimit{*value_mm, {}};
    const RoadVehicle *widest = nullptr; // the largest turn it needs; the last of equals
    // strong_order ranks even values that are not numbers, which a plain comparison would not.
    // Radii of 120, 150 and 150 give the second 150, so the truck named depends on the order of
    // the list.
    for (const RoadVehicle &t : trucks)
        if (!widest || std::strong_order(t.min_radius_mm, widest->min_radius_mm) >= 0)
            widest = &t;
    if (!widest)
        return std::nullopt;
    return RadiusLimit{widest->min_radius_mm, widest->name};
}

std::vector<Violation> radius_violations(const Layout &l, std::span<const RoadVehicle> trucks,
                                         std::optional<double> value_mm) {
    std::vector<Violation> out;
    const std::optional<RadiusLimit> given = radius_limit(trucks, value_mm);
    if (!given)
        return out;
    const double limit = given->mm;
    const std::string &name = given->truck;
    for (const Edge &e : l.edges) {
        if (!e.guide)
            continue;
        const std::vector<GuideSample> samples = guide_samples(e);
        // Relies on guide_samples giving at least one sample for a guide edge. Radii carry a sign
        // for the side of the turn, so their sizes are compared: -120 is tighter than 200, and an
        // infinite radius never beats a curve.
        const GuideSample *tight = &samples.front();
        for (const GuideSample &g : samples)
            if (std::abs(g.radius_mm) < std::abs(tight->radius_mm))
                tight = &g;
        const double r = std::abs(tight->radius_mm);
        if (!(limit - drc::kLengthTolerance > r))
            continue;
        std::string message =
            name.empty()
                ? fmt::format("guide radius {:.0f} mm, less than {:.0f} mm", r, limit)
                : fmt::format("guide radius {:.0f} mm, tighter than the {} follows ({:.0f} mm)", r,
                              name, limit);
        Violation v{.object = e.id,
                    .at = e.point_3d_at(tight->s),
                    .value = r,
                    .limit = limit,
                    .message = message};
        out.push_back(std::move(v).with_key(
            name.empty() ? "drc-car-radius" : "drc-car-radius-truck",
            {{"r", drc::num(r, 0)}, {"truck", drc::text(name)}, {"min", drc::num(limit, 0)}}));
    }
    return out;
}

namespace {

// One point of the guide with what the pair test needs. Samples of one edge lie next to each other
// in the list, which the merging of conflicts relies on; the shares stay 0 until a second pass
// fills them.
struct Sample {
    GuideSample g;
    std::uint32_t edge = 0; // index in the layout's edges
    double nx = 0, ny = 0;  // unit normal to the left of the heading
    double inner = 0;       // the largest share of any truck toward the turn (mm)
    double outer = 0;       // and away from it
};

struct Conflict {
    double d = 0;
    double need = 0;
    // Orders by shortfall, not by distance: 20 mm where 30 is needed (10 short) is worse than 5 mm
    // where 12 is needed (7 short).
    bool operator<(const Conflict &o) const { return need - d < o.need - o.d; }
};

constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

// The guide as a graph of node numbers: each guide edge whose two nodes are
// found in the layout joins them with its nominal length.
class GuideGraph {
  public:
    explicit GuideGraph(const Layout &l) : ends_(l.edges.size(), {kNoNode, kNoNode}) {
        // The keys view the layout's own strings, which is enough because the map ends with the
        // constructor. A repeated id keeps its first number and uses up none, so the numbers run
        // from 0 without gaps and can index the vectors below.
        std::unordered_map<std::string_view, std::uint32_t> number;
        for (const Node &n : l.nodes)
            number.try_emplace(n.id, static_cast<std::uint32_t>(number.size()));
        next_.resize(number.size());
        best_.resize(number.size());
        seen_.resize(number.size(), 0);
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            if (!e.guide)
                continue;
            auto a = number.find(e.a), b = number.find(e.b);
            ends_[i] = {a == number.end() ? kNoNode : a->second,
                        b == number.end() ? kNoNode : b->second};
            // An edge with one end missing joins nothing, but the end that was found is already in
            // ends_, so a search can still start from it or reach a point on it.
            if (a == number.end() || b == number.end())
                continue;
            next_[a->second].emplace_back(b->second, e.length_mm);
            next_[b->second].emplace_back(a->second, e.length_mm);
        }
    }

    // Marks every node within `reach` of the point `s` along edge `edge`,
    // with its shortest distance, for `joined` until the next call.
    void search(std::size_t edge, double length, double s, double reach) {
        // A new round number makes the marks of earlier searches stale at once, without clearing
        // seen_ for each sample.
        ++round_;
        stack_.clear();
        auto offer = [&](std::uint32_t node, double d) {
            if (seen_[node] == round_ && !(d < best_[node]))
                return;
            seen_[node] = round_;
            best_[node] = d;
            stack_.emplace_back(node, d);
        };
        const auto [a, b] = ends_[edge];
        if (a != kNoNode && s < reach)
            offer(a, s);
        if (b != kNoNode && length - s < reach)
            offer(b, length - s);
        while (!stack_.empty()) {
            auto [node, d] = stack_.back();
            stack_.pop_back();
            // The stack is not ordered by distance: a node may be put on it at 50 and improved to
            // 30 before the first entry comes up. That older entry is dropped here.
            if (d > best_[node])
                continue;
            for (const auto &[other, len] : next_[node]) {
                const double nd = d + len;
                if (nd < reach)
                    offer(other, nd);
            }
        }
    }
    // Whether the point `s` of edge `edge` is within `reach` of the last
    // search's start along the guide.
    bool joined(std::size_t edge, double length, double s, double reach) const {
        const auto [a, b] = ends_[edge];
        return (a != kNoNode && seen_[a] == round_ && best_[a] + s < reach) ||
               (b != kNoNode && seen_[b] == round_ && best_[b] + (length - s) < reach);
    }

  private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ends_; // per edge: node numbers of a and b
    std::vector<std::vector<std::pair<std::uint32_t, double>>> next_;
    std::vector<double> best_;
    std::vector<std::uint64_t> seen_; // the search round that reached the node
    std::uint64_t round_ = 0;
    std::vector<std::pair<std::uint32_t, double>> stack_;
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
    // Positive when b lies to the left of a's heading, as a positive radius means a turn to the
    // left. With heading 0 the normal is (0, 1); for b at 40 mm to that side, radius 200 takes the
    // inner share, and -200 or a straight takes the outer one.
    const double side = a.nx * (b.g.x - a.g.x) + a.ny * (b.g.y - a.g.y);
    const bool inner = std::isfinite(a.g.radius_mm) && ((a.g.radius_mm > 0) == (side > 0));
    return inner ? a.inner : a.outer;
}

} // namespace

std::vector<Violation> passing_violations(const Layout &l, std::span<const RoadVehicle> trucks,
                                          double margin_mm) {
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
    // Points closer than this along the guide are never held against each other; otherwise a
    // sample would clash with the next one on its own strip. A longest truck of 60 mm, all links
    // together, gives 180 mm.
    const double reach = 3.0 * lmax;

    std::vector<Sample> samples;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (!l.edges[i].guide)
            continue;
        for (const GuideSample &g : guide_samples(l.edges[i])) {
            const double h = g.heading_deg * std::numbers::pi / 180.0;
            samples.push_back({g, static_cast<std::uint32_t>(i), -std::sin(h), std::cos(h)});
        }
    }
    // The shares at each sample's radius; neighbours mostly share a radius.
    double widest_share = 0;
    // Not-a-number equals nothing, so the first sample always works out its shares. Infinity
    // equals itself, so a run of straight samples needs the calculation once.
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
    // The floor keeps the cells from shrinking to nothing when the shares are 0. A widest share of
    // 15 and a margin of 4 give 34, and no pair can need more than that, so looking one cell to
    // each side is enough.
    if (!(cell >= 10.0))
        cell = 10.0;

    std::unordered_map<drc::Cell, std::vector<std::uint32_t>, drc::CellHash> grid;
    std::vector<drc::Cell> cells(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        cells[i] = drc::cell_of({samples[i].g.x, samples[i].g.y}, cell);
        grid[cells[i]].push_back(static_cast<std::uint32_t>(i));
    }

    // The tests of a pair are independent, so the cheap ones go first and
    // the search along the guide is made once per sample, when needed.
    GuideGraph graph(l);
    std::vector<std::optional<Conflict>> worst(samples.size());
    for (std::size_t ia = 0; ia < samples.size(); ++ia) {
        const Sample &a = samples[ia];
        const double len_a = l.edges[a.edge].length_mm;
        bool searched = false;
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
                // A cell lists its samples in list order: those before A
                // never come after it.
                const auto &in_cell = it->second;
                for (auto ib_it = std::upper_bound(in_cell.begin(), in_cell.end(),
                                                   static_cast<std::uint32_t>(ia));
                     ib_it != in_cell.end(); ++ib_it) {
                    const Sample &b = samples[*ib_it];
                    const bool after = b.edge > a.edge || (b.edge == a.edge && b.g.s > a.g.s);
                    // A height difference above the tallest link means that one strip passes over
                    // the other: with hmax at 45, strips 60 mm apart in height are left alone.
                    if (!after || std::abs(a.g.z - b.g.z) > hmax)
                        continue;
                    if (b.edge == a.edge && std::abs(a.g.s - b.g.s) < reach)
                        continue;
                    const double ddx = b.g.x - a.g.x, ddy = b.g.y - a.g.y;
                    const double d2 = ddx * ddx + ddy * ddy;
                    if (d2 >= cell * cell)
                        continue;
                    const double d = std::sqrt(d2);
                    const double need = share(a, b) + share(b, a) + margin;
                    if (d >= need)
                        continue;
                    if (!searched) {
                        graph.search(a.edge, len_a, a.g.s, reach);
                        searched = true;
                    }
                    // The test on a single edge cannot see a way through nodes. This one drops
                    // pairs that are a short way apart across a joint or a junction, where strips
                    // are close because they meet.
                    if (graph.joined(b.edge, l.edges[b.edge].length_mm, b.g.s, reach))
                        continue;
                    const Conflict c{d, need};
                    if (!worst[ia] || *worst[ia] < c)
                        worst[ia] = c;
                }
            }
        }
    }

    // Joins neighbouring conflicting samples of one edge into one violation at the greatest
    // shortfall. Shortfalls of 2, 5, 5 and 3 give the first 5, and a sample without a conflict
    // splits the run. A pair is reported on whichever edge comes first in the layout.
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
        Violation v{
            .object = e.id,
            .at = e.point_3d_at(s.g.s),
            .value = c.d,
            .limit = c.need,
            .message = fmt::format(
                "two trucks cannot pass here: strips {:.0f} mm apart, {:.0f} mm needed (one waits)",
                c.d, c.need)};
        out.push_back(std::move(v).with_key(
            "drc-car-passing", {{"d", drc::num(c.d, 0)}, {"need", drc::num(c.need, 0)}}));
        i = j;
    }
    return out;
}

void evaluate(const drc::EvalContext &c, std::vector<Violation> &out) {
    // Declared outside the branch because trucks only views it and is used until the finders
    // return.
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
    // A profile that no vehicle has leaves the list empty; the passing rule then finds nothing,
    // and neither does the radius rule unless it has a value of its own.
    for (const RoadVehicle &v : tracklib::CarCatalogue::global().vehicles)
        if (profile.empty() || v.profile == profile)
            out.push_back(v);
    return out;
}

} // namespace cv::edit::car_check

namespace cv::edit::drc {

std::optional<double> guide_min_radius(const Layout &l, const TrainsFile *trains) {
    const RuleSet set = car_rule_set();
    const auto rule = std::find_if(set.rules.begin(), set.rules.end(),
                                   [](const Rule &r) { return r.kind == RuleKind::car_radius; });
    if (rule == set.rules.end())
        return std::nullopt;
    const std::optional<double> value = rule->value;
    const std::vector<RoadVehicle> trucks = car_check::trucks_for(l, trains);
    const std::optional<car_check::RadiusLimit> given = car_check::radius_limit(trucks, value);
    // radius_limit tests the rule's value for being finite but not a truck's figure, so the result
    // is tested again here.
    if (!given || !std::isfinite(given->mm))
        return std::nullopt;
    return given->mm;
}

} // namespace cv::edit::drc

namespace cv::edit::car_check {

std::vector<Issue> CarCheck::run(const Layout &l, const tracklib::Library &lib) const {
    std::vector<Issue> out;
    for (const drc::RuleResult &r : drc::run_car_rules(l, lib, nullptr)) {
        // The two severities count in opposite directions: 0 becomes 2, 1 stays 1 and 2 becomes 0.
        // Reordering or extending either enum would mislabel the issues without an error.
        const auto level = static_cast<Severity>(2 - static_cast<int>(r.rule.severity));
        for (const Violation &v : r.violations) {
            Issue i =
                Issue::make(level, v.object, v.message + " — " + r.rule.source).with_check("car");
            i.at = v.at;
            // The results are const, so the arguments are copied before the source joins them; the
            // keyed text can then name the source as the plain message does.
            IssueArgs args = v.args;
            args.emplace_back("source", IssueText{r.rule.source});
            out.push_back(std::move(i).with_key(v.key, std::move(args)));
        }
    }
    return out;
}

} // namespace cv::edit::car_check
