#include "ops/templates.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "ops/join.hpp"
#include "ops/oval.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::templates {

namespace {

std::optional<std::string> first_system(const Layout &l, const tracklib::Library &lib) {
    std::vector<std::string> used = systems_used(l, lib);
    if (used.empty())
        return std::nullopt;
    return used.front();
}

// Of the turnouts of that hand, the straight road nearest `length`; of equal
// ones the larger angle, then the first.
std::optional<TurnoutInfo> turnout_for(const std::vector<TurnoutInfo> &list, double length, bool right) {
    std::optional<TurnoutInfo> best;
    for (const TurnoutInfo &t : list) {
        if (t.right != right)
            continue;
        if (!best) {
            best = t;
            continue;
        }
        double d = std::abs(t.straight_mm - length), db = std::abs(best->straight_mm - length);
        if (d < db || (d == db && t.angle_deg > best->angle_deg))
            best = t;
    }
    return best;
}

// The plain curve that undoes a turnout's divergence.
std::optional<CurveInfo> counter_curve(const std::vector<CurveInfo> &curves, const TurnoutInfo &t) {
    for (const CurveInfo &c : curves)
        if (std::abs(c.radius_mm - t.radius_mm) < 1 && std::abs(c.sweep_deg - t.angle_deg) < 0.2)
            return c;
    return std::nullopt;
}

void forget_piece(ChainBuilder &chain, const std::string &piece) {
    std::erase_if(chain.changed, [&](const std::string &id) { return piece_id_of(id) == piece; });
    std::erase(chain.pieces, piece);
}

// One piece of the curve, turning right and then left, kept when the track
// then runs along +x or −x (within 0.5°).
Result<bool> straighten(ChainBuilder &chain, const std::string &curve) {
    const std::optional<EdgeEnd> before = chain.end;
    for (bool right : {true, false}) {
        CV_ASSIGN_OR_RETURN(std::string piece, chain.append_curve(curve, right));
        if (chain.end)
            if (auto p = end_pose(chain.layout, *chain.end))
                for (double target : {0.0, 180.0})
                    if (std::abs(connect::normalise_deg(p->heading - target)) <= 0.5)
                        return true;
        auto deleted = delete_piece(chain.layout, piece);
        if (!deleted.ok())
            return fail(deleted.error());
        forget_piece(chain, piece);
        chain.end = before;
    }
    return false;
}

Status append_all(ChainBuilder &chain, const std::vector<std::string> &parts) {
    for (const std::string &p : parts)
        CV_TRY(chain.append(p, 0));
    return {};
}

Status flex_between(Layout &l, const tracklib::Library &lib, const EdgeEnd &a, const EdgeEnd &b) {
    ConnectFlex how;
    auto r = connect::connect_ends(l, lib, a, b, ConnectHow(how));
    if (!r.ok())
        return fail(r.error());
    return {};
}

struct Loop {
    EdgeEnd e1, e2;
    TurnoutInfo right;
};

struct Siding {
    EdgeEnd e;
    TurnoutInfo turnout;
};

} // namespace

Result<EditOutcome> oval(Layout &l, const tracklib::Library &lib, const std::optional<EdgeEnd> &at,
                         const std::optional<Pose> &pose, const json::Value &params) {
    const std::string system = system_param(params, first_system(l, lib));
    const tracklib::SystemFile *sys = lib.system(system);
    if (!sys)
        return fail(fmt::format("no track system {}", system));
    const double bed = sys->bed_mm;
    Vec2 lo{0, 0}, hi{2440, 1220};
    if (!l.boards.empty())
        if (auto b = l.boards.front().bounds()) {
            lo = b->min;
            hi = b->max;
        }
    const double width =
        std::min(template_values::number(params, "width").value_or(hi.x - lo.x), kMaxOvalSideMm);
    const double depth =
        std::min(template_values::number(params, "height").value_or(hi.y - lo.y), kMaxOvalSideMm);
    const Vec2 centre = pose ? pose->pos : (lo + hi) * 0.5;
    const std::vector<CurveInfo> cs = curves(lib, system);

    std::optional<CurveInfo> curve;
    if (auto r = template_values::number(params, "radius")) {
        curve = curve_of_radius(cs, *r);
        if (!curve)
            return fail(fmt::format("no curve of radius {:.0f} in {}", *r, system));
    } else {
        for (const CurveInfo &c : cs) {
            double q = 180 / c.sweep_deg;
            if (!(std::abs(q - std::round(q)) < 0.000001) || !(depth >= 2 * c.radius_mm + bed + 120))
                continue;
            if (!curve || c.radius_mm > curve->radius_mm ||
                (c.radius_mm == curve->radius_mm && c.sweep_deg >= curve->sweep_deg))
                curve = c;
        }
        if (!curve)
            return fail(fmt::format("no {} curve fits a board {:.0f} mm deep", system, depth));
    }
    const double radius = curve->radius_mm;
    const auto half = static_cast<std::size_t>(std::clamp(std::round(180 / curve->sweep_deg), 1.0, 3600.0));

    const std::vector<StraightInfo> sts = straights(lib, system);
    const std::vector<TurnoutInfo> tos = turnouts(lib, system);
    std::optional<StraightInfo> side_piece;
    if (!tos.empty()) {
        const TurnoutInfo *widest = &tos.front();
        for (const TurnoutInfo &t : tos)
            if (t.angle_deg >= widest->angle_deg)
                widest = &t;
        for (const StraightInfo &s : sts)
            if (std::abs(s.length_mm - widest->straight_mm) < 0.2) {
                side_piece = s;
                break;
            }
    }
    if (!side_piece)
        for (const StraightInfo &s : sts)
            if (s.length_mm <= 250) {
                side_piece = s;
                break;
            }
    if (!side_piece)
        return fail("no straight track in the system");
    const double L = side_piece->length_mm;
    const auto n = static_cast<std::size_t>(std::max(std::floor((width - 120 - 2 * radius - bed) / L), 0.0));
    const bool loop = template_values::flag(params, "passing_loop").value_or(false);
    const std::uint64_t sidings = std::min<std::uint64_t>(template_values::uint(params, "sidings").value_or(0), 2);
    const double tol = l.settings.limits().tolerance_mm;
    const std::vector<std::string> side(std::max<std::size_t>(n, 1), side_piece->part_no);

    ChainBuilder chain{l, lib, system, {}, {}, at, centre - Vec2{static_cast<double>(n) * L / 2, radius}, 0, 0};
    std::optional<EdgeEnd> start;
    std::optional<Loop> passing;
    std::vector<EditWarning> warnings;

    if (!loop) {
        CV_TRY(append_all(chain, side));
        start = EdgeEnd{chain.pieces.front(), End::A};
    } else {
        auto tr = turnout_for(tos, L, true);
        if (!tr)
            return fail("the system has no right turnout");
        auto tl = turnout_for(tos, L, false);
        if (!tl)
            return fail("the system has no left turnout");
        auto fill = fill_straights(sts, static_cast<double>(n) * L - tr->straight_mm - tl->straight_mm, tol);
        if (!fill)
            return fail("the board is too small for a passing loop");
        CV_ASSIGN_OR_RETURN(std::string tr_piece, chain.append(tr->part_no, 0));
        start = EdgeEnd{tr_piece + ".straight", End::A};
        auto e1 = chain.leg_end(tr_piece, "diverging");
        if (!e1)
            return fail("turnout leg");
        CV_TRY(append_all(chain, *fill));
        auto def = add_piece::library_piece(lib, system, tl->part_no);
        if (!def)
            return fail("turnout part");
        std::size_t port = 1;
        if (auto road = oval::straight_road(def->roads))
            port = oval::port_rank(def->points, road->b).value_or(1);
        CV_ASSIGN_OR_RETURN(std::string tl_piece, chain.append(tl->part_no, port));
        auto e2 = chain.leg_end(tl_piece, "diverging");
        if (!e2)
            return fail("turnout leg");
        passing = Loop{*e1, *e2, *tr};
    }
    for (std::size_t i = 0; i < half; ++i)
        CV_TRY(chain.append_curve(curve->part_no, true));

    std::vector<Siding> spurs;
    if (sidings > 0) {
        auto ts = turnout_for(tos, L, true);
        if (!ts)
            return fail("the system has no right turnout");
        auto fill = fill_straights(sts, static_cast<double>(n) * L - static_cast<double>(sidings) * ts->straight_mm, tol);
        if (!fill)
            return fail("the board is too small for the sidings");
        const std::size_t k = fill->size() / 2;
        CV_TRY(append_all(chain, std::vector<std::string>(fill->begin(), fill->begin() + static_cast<std::ptrdiff_t>(k))));
        for (std::uint64_t i = 0; i < sidings; ++i) {
            CV_ASSIGN_OR_RETURN(std::string piece, chain.append(ts->part_no, 0));
            auto e = chain.leg_end(piece, "diverging");
            if (!e)
                return fail("turnout leg");
            spurs.push_back({*e, *ts});
        }
        CV_TRY(append_all(chain, std::vector<std::string>(fill->begin() + static_cast<std::ptrdiff_t>(k), fill->end())));
    } else {
        CV_TRY(append_all(chain, loop ? std::vector<std::string>(n, side_piece->part_no) : side));
    }
    for (std::size_t i = 0; i < half; ++i)
        CV_TRY(chain.append_curve(curve->part_no, true));

    if (!chain.end)
        return fail("no end to close the oval");
    if (!at) {
        auto closed = join::join_ends(l, lib, *chain.end, *start);
        if (!closed.ok())
            return fail(oval::not_closed(closed.error()));
    }

    if (passing) {
        std::optional<CurveInfo> counter = counter_curve(cs, passing->right);
        bool ok = counter.has_value();
        EdgeEnd e1 = passing->e1, e2 = passing->e2;
        for (EdgeEnd *e : {&e1, &e2}) {
            chain.end = *e;
            if (ok) {
                CV_ASSIGN_OR_RETURN(bool straight, straighten(chain, counter->part_no));
                ok = straight;
            }
            if (chain.end)
                *e = *chain.end;
        }
        if (ok) {
            auto p1 = end_pose(l, e1), p2 = end_pose(l, e2);
            double d = p1 && p2 ? Vec2::distance({p1->x, p1->y}, {p2->x, p2->y}) : 0;
            chain.end = e1;
            // Beside a turnout and its counter curve no sum of plain pieces
            // may come out right (C track's 180 mm): only here an adapter
            // may fill the loop.
            if (auto fill = fill_straights(straights(lib, system, true), d, tol)) {
                CV_TRY(append_all(chain, *fill));
                if (!chain.end)
                    return fail("end vanished");
                auto joined = join::join_ends(l, lib, *chain.end, e2);
                if (!joined.ok())
                    return fail(joined.error());
            } else {
                CV_TRY(flex_between(l, lib, e1, e2));
                warnings.push_back(EditWarning::make("warn-oval-loop-flex", {}, "the passing loop is closed with flex"));
            }
        } else {
            for (const auto &[now, was] : {std::pair{e1, passing->e1}, std::pair{e2, passing->e2}}) {
                if (now == was)
                    continue;
                std::string piece(piece_id_of(now.edge));
                auto deleted = delete_piece(l, now.edge);
                if (!deleted.ok())
                    return fail(deleted.error());
                forget_piece(chain, piece);
            }
            CV_TRY(flex_between(l, lib, passing->e1, passing->e2));
            warnings.push_back(EditWarning::make(
                "warn-oval-loop-no-counter", {},
                "the passing loop is flex (no counter curve for this turnout in the system)"));
        }
    }

    if (!spurs.empty()) {
        const std::optional<std::string> buffer = buffer_part(lib, system);
        for (const Siding &s : spurs) {
            chain.end = s.e;
            if (auto counter = counter_curve(cs, s.turnout)) {
                CV_ASSIGN_OR_RETURN(bool straight, straighten(chain, counter->part_no));
                if (!straight)
                    warnings.push_back(EditWarning::make(
                        "warn-oval-siding-bent", {}, "a siding's counter curve did not straighten it"));
            }
            CV_TRY(append_all(chain, {side_piece->part_no, side_piece->part_no}));
            if (buffer)
                CV_TRY(chain.append(*buffer, 0));
        }
    }

    EditOutcome out;
    out.label = fmt::format("Oval R{:.0f}{}{}", radius, loop ? " with passing loop" : "",
                            sidings > 0 ? fmt::format(" and {} siding(s)", sidings) : "");
    out.key = loop ? (sidings > 0 ? "ed-oval-loop-sidings" : "ed-oval-loop") : (sidings > 0 ? "ed-oval-sidings" : "ed-oval");
    out.args = {{"r", IssueNum{radius, 0}}, {"sidings", IssueNum{static_cast<double>(sidings), 0}}};
    out.changed = chain.changed;
    out.warnings = std::move(warnings);
    return out;
}

} // namespace cv::edit::templates
