#include "ops/templates.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/edit/grade_check.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/nem.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "cv/tracklib/geometry.hpp"

namespace cv::edit::templates {

namespace {

constexpr double kDeg = 0.017453292519943295;

Vec2 unit(double deg) { return {std::cos(deg * kDeg), std::sin(deg * kDeg)}; }

std::optional<std::string> first_system(const Layout &l, const tracklib::Library &lib) {
    std::vector<std::string> used = systems_used(l, lib);
    if (used.empty())
        return std::nullopt;
    return used.front();
}

Vec2 board_centre(const Layout &l) {
    if (!l.boards.empty())
        if (auto b = l.boards.front().bounds())
            return (b->min + b->max) * 0.5;
    return {1220, 610};
}

// Sets node `id` and every edge end at it to `z`.
void set_height(Layout &l, const std::string &id, double z) {
    for (Node &n : l.nodes)
        if (n.id == id)
            n.pos.z = z;
    for (Edge &e : l.edges) {
        if (e.a == id)
            e.height_a = z;
        if (e.b == id)
            e.height_b = z;
    }
}

// The steepest grade (%) of the pieces, each as the grade check measures it.
double steepest_pct(const Layout &l, const std::vector<std::string> &pieces) {
    double g = 0;
    for (const std::string &id : pieces)
        if (const Edge *e = edge_by_id(l, id)) {
            const double pct = e->max_slope() * 100;
            if (pct > g)
                g = pct;
        }
    return g;
}

// Node heights rising from `z0` by `rise` over `n` pieces of one length, the
// first piece climbing `first` of what each other piece climbs.
void set_climb(Layout &l, const std::vector<std::string> &nodes, double z0, double rise, double n, double first) {
    const double share = rise / (n - 1 + first);
    for (std::size_t k = 0; k < nodes.size(); ++k)
        set_height(l, nodes[k], k == 0 ? z0 : z0 + share * (static_cast<double>(k) - 1 + first));
}

// Joined to track, the climb's first piece eases out of that track's grade:
// the grades are fitted smoothly through the joint, and a piece that leaves
// level track at the full grade overshoots it by a third. Of a few easings
// the one whose steepest piece is least is kept.
void lay_climb(Layout &l, const std::vector<std::string> &nodes, const std::vector<std::string> &pieces, double z0,
               double rise, double n, bool joined) {
    std::optional<TrackRun> run;
    if (!pieces.empty())
        run = grade::run_of_edge(l, pieces.front());
    auto fit = [&](double first) {
        set_climb(l, nodes, z0, rise, n, first);
        if (run)
            grade::refit_run(l, *run);
        return steepest_pct(l, pieces);
    };
    if (!joined || n < 2) {
        fit(1.0);
        return;
    }
    double best = 1.0, least = fit(1.0);
    for (double first = 0.95; first > 0.45; first -= 0.05) {
        const double g = fit(first);
        if (g < least - 1e-9) {
            least = g;
            best = first;
        }
    }
    fit(best);
}

// The least clearance the checks find under the pieces laid (`pieces`),
// none where they cross over no track.
std::optional<double> least_clearance_over(const Layout &l, const tracklib::Library &lib,
                                           const std::vector<std::string> &pieces) {
    std::optional<double> least;
    for (const grade_check::TrackCrossing &c : grade_check::track_crossings(l, lib)) {
        const std::string_view upper = piece_id_of(l.edges[c.upper].id);
        if (std::find(pieces.begin(), pieces.end(), upper) != pieces.end())
            least = least ? std::min(*least, c.clear_under_deck_mm) : c.clear_under_deck_mm;
    }
    return least;
}

// What a joined climb that keeps too little room over track below would
// need: the total rise at which the checks find the plan's clearance under
// it, and the grade it then climbs; none where no rise within a few tries
// keeps it (track crossed close to the foot, where the climb has barely
// begun). Worked out on a copy: the helix is laid at the rise asked.
struct NeededRise {
    double rise_mm = 0;
    double grade_pct = 0;
};
std::optional<NeededRise> rise_needed(const Layout &l, const tracklib::Library &lib,
                                      const std::vector<std::string> &nodes, const std::vector<std::string> &pieces,
                                      double z0, double rise, double n, double turns, double clearance_mm) {
    Layout copy = l;
    for (int round = 0; round < 4; ++round) {
        const std::optional<double> least = least_clearance_over(copy, lib, pieces);
        if (!least)
            return std::nullopt;
        if (*least >= clearance_mm)
            return NeededRise{rise, steepest_pct(copy, pieces)};
        rise += (clearance_mm - *least + 0.5) * turns;
        lay_climb(copy, nodes, pieces, z0, rise, n, true);
    }
    return std::nullopt;
}

// The helix of the parameters read; `warnings` come first in its answer.
Result<EditOutcome> lay_helix(Layout &l, const tracklib::Library &lib,
                              const std::optional<EdgeEnd> &at, const std::optional<Pose> &pose,
                              const json::Value &params, const std::string &system,
                              std::vector<EditWarning> warnings) {
    const std::vector<CurveInfo> list = curves(lib, system);
    const double t = std::clamp(template_values::number(params, "turns").value_or(2.0), 0.25, kMaxHelixTurns);
    std::optional<double> total = template_values::number(params, "total_rise");
    const double rise =
        total ? *total
              : template_values::number(params, "rise_per_turn").value_or(helix_rise_per_turn(l, lib, system)) * t;
    const int tracks = static_cast<int>(std::clamp(template_values::rounded(params, "tracks").value_or(1.0), 1.0, 3.0));
    std::optional<double> given = template_values::number(params, "radius");
    if (!given) {
        CV_ASSIGN_OR_RETURN(given, helix_radius(l, lib, system, t, rise / t, tracks));
    }
    const double v = *given;
    std::optional<CurveInfo> main = curve_of_radius(list, v);
    if (!main)
        return fail(fmt::format("no curve of radius {:.0f} in {}", v, system));

    const double angle = 360 * t;
    const bool right = template_values::flag(params, "right").value_or(true);

    const Limits lim = l.settings.limits();
    const double spacing = nem::track_spacing(lim.scale).first;
    std::vector<double> radii{v};
    for (int i = 1; i < tracks; ++i) {
        const double p = radii.back();
        std::optional<double> next;
        for (const CurveInfo &c : list) {
            double d = c.radius_mm - p;
            if (d >= spacing - 0.5 && d <= 2.5 * spacing && (!next || c.radius_mm < *next))
                next = c.radius_mm;
        }
        if (!next)
            return fail(fmt::format("{} has no radius {:.0f}–{:.0f} mm outside R{:.0f} for a track beside it", system,
                                    spacing, 2.5 * spacing, p));
        const double m = nem::curve_track_spacing(lim.scale, p, U'B');
        if (*next - p < m - 0.5)
            warnings.push_back(EditWarning::make(
                "warn-helix-spacing",
                {{"mm", IssueNum{*next - p, 0}},
                 {"inner", IssueNum{p, 0}},
                 {"outer", IssueNum{*next, 0}},
                 {"min", IssueNum{m, 0}}},
                fmt::format("track spacing {:.0f} mm between R{:.0f} and R{:.0f} is below NEM 112's {:.0f} mm",
                            *next - p, p, *next, m)));
        radii.push_back(*next);
    }

    Vec2 middle = board_centre(l);
    if (!pose && !at) {
        const tracklib::SystemFile *sys = lib.system(system);
        const double across = 2 * radii.back() + (sys ? sys->bed_mm : 0);
        if (const TemplateSpot spot = template_spot(l, across, across, middle); spot.moved) {
            middle = spot.centre;
            warnings.push_back(moved_template_warning(middle));
        }
    }
    Vec2 start = middle - unit(right ? 90 : -90) * v;
    double h = 0, z0 = 0;
    if (pose) {
        start = pose->pos;
        h = pose->heading;
    }
    if (at)
        if (auto p = end_pose(l, *at)) {
            start = {p->x, p->y};
            h = p->heading;
            z0 = p->z;
        }
    const double theta = right ? h + 90 : h - 90;
    const Vec2 centre = start + unit(theta) * v;

    EditOutcome out;
    std::vector<std::string> laid; // the pieces of every track
    for (int i = 0; i < tracks; ++i) {
        const double r = radii[static_cast<std::size_t>(i)];
        std::optional<CurveInfo> curve = curve_of_radius(list, r);
        if (!curve)
            return fail(fmt::format("no curve of radius {:.0f} in {}", r, system));
        const double n = std::max(std::round(angle / curve->sweep_deg), 1.0);
        const Vec2 from = centre - unit(theta) * r;
        ChainBuilder chain{l, lib, system, {}, {}, std::nullopt, from, h, z0};
        std::vector<std::string> nodes;
        if (i == 0 && at) {
            std::optional<std::string> node = end_node(l, *at);
            if (!node)
                return fail("end vanished");
            chain.end = *at;
            nodes.push_back(*node);
        }
        const auto count = static_cast<std::size_t>(n);
        for (std::size_t k = 0; k < count; ++k) {
            auto id = chain.append_curve(curve->part_no, right);
            if (!id.ok())
                return fail(id.error());
            const Edge *e = edge_by_id(l, *id);
            if (!e)
                return fail(fmt::format("piece {} has no edge of its own", *id));
            if (nodes.empty()) {
                // A curve turning the other way lies with its end B at the
                // start: the list starts with the node nearer the start.
                nodes = {e->a, e->b};
                const Node *na = node_by_id(l, e->a);
                const Node *nb = node_by_id(l, e->b);
                if (na && nb &&
                    Vec2::distance({nb->pos.x, nb->pos.y}, from) < Vec2::distance({na->pos.x, na->pos.y}, from))
                    std::swap(nodes[0], nodes[1]);
            } else {
                nodes.push_back(e->a == nodes.back() ? e->b : e->a);
            }
        }
        const bool joined = i == 0 && at;
        lay_climb(l, nodes, chain.pieces, z0, rise, n, joined);
        // Joined to track, the track it comes from runs on under the end of
        // the first turn, where the eased climb is not yet a whole turn up.
        // The helix keeps the rise asked; where the checks find too little
        // room under it, the answer names the rise that would keep it.
        if (joined) {
            const std::optional<double> least = least_clearance_over(l, lib, chain.pieces);
            if (least && *least < lim.clearance_mm)
                if (const std::optional<NeededRise> need =
                        rise_needed(l, lib, nodes, chain.pieces, z0, rise, n, t, lim.clearance_mm))
                    warnings.push_back(EditWarning::make(
                        "warn-helix-rise-needed",
                        {{"mm", IssueNum{*least, 0}},
                         {"min", IssueNum{lim.clearance_mm, 0}},
                         {"rise", IssueNum{std::ceil(need->rise_mm / t), 0}},
                         {"g", IssueNum{need->grade_pct, 1}}},
                        fmt::format("clearance {:.0f} mm under the helix is below {:.0f} mm: a rise of {:.0f} mm a "
                                    "turn keeps it, climbing {:.1f} %",
                                    *least, lim.clearance_mm, std::ceil(need->rise_mm / t), need->grade_pct)));
        }
        out.changed.insert(out.changed.end(), chain.changed.begin(), chain.changed.end());
        laid.insert(laid.end(), chain.pieces.begin(), chain.pieces.end());
    }

    if (std::optional<EditWarning> off = off_board_warning(l, out.changed))
        warnings.push_back(std::move(*off));

    // What the grade check will find on the pieces laid.
    const double g = steepest_pct(l, laid);
    const double q = rise / t;
    const double needed = lib.height_mm(system) + l.settings.effective_construction().roadbed_thickness_mm;
    const double free = q - needed;
    if (lim.clearance_mm > free)
        warnings.push_back(EditWarning::make(
            "warn-helix-clearance", {{"mm", IssueNum{free, 0}}, {"min", IssueNum{lim.clearance_mm, 0}}},
            fmt::format("clearance between turns {:.0f} mm is below {:.0f} mm", free, lim.clearance_mm)));
    if (g > lim.max_grade_pct)
        warnings.push_back(EditWarning::make(
            "warn-helix-grade", {{"g", IssueNum{g, 1}}, {"max", IssueNum{lim.max_grade_pct, 1}}},
            fmt::format("grade {:.1f} % above the maximum {:.1f} %", g, lim.max_grade_pct)));

    const std::string turns = tracklib::number_text(t);
    out.label = tracks == 1 ? fmt::format("Helix R{:.0f}, {} turns, {:.1f} %", v, turns, g)
                            : fmt::format("Helix R{:.0f}, {} tracks, {} turns, {:.1f} %", v, tracks, turns, g);
    out.key = tracks == 1 ? "ed-helix" : "ed-helix-tracks";
    out.args = {{"r", IssueNum{v, 0}},
                {"turns", IssueNum{t, 1}},
                {"g", IssueNum{g, 1}},
                {"tracks", IssueNum{static_cast<double>(tracks), 0}}};
    out.warnings = std::move(warnings);
    return out;
}

} // namespace

Result<EditOutcome> helix(Layout &l, const tracklib::Library &lib, const std::optional<EdgeEnd> &at,
                          const std::optional<Pose> &pose, const json::Value &given) {
    const std::string system = system_param(given, first_system(l, lib));
    // The parameters as their description reads them: what was not read as
    // it came is named in the warnings, or in the refusal, where it may be
    // the reason. The radius and the rise a turn takes when not given are
    // worked out on the plan.
    std::vector<TemplateParam> described = helix_params(lib, system);
    for (TemplateParam &p : described)
        if (p.key == "radius" || p.key == "rise_per_turn")
            p.default_value = json::Value();
    ReadTemplateParams read = read_template_params("helix", described, given);
    if (read.values.find("total_rise") && read.values.find("rise_per_turn"))
        read.warnings.push_back(
            EditWarning::make("warn-helix-rise-unread", {},
                              "rise_per_turn is not read when total_rise is given: ignored"));
    Result<EditOutcome> r = lay_helix(l, lib, at, pose, read.values, system, read.warnings);
    if (!r.ok())
        return fail(with_params_not_read(r.error(), read.warnings));
    return r;
}

} // namespace cv::edit::templates
