/*
 * Lays the oval template into a layout: two straight sides joined by two half circles, with an
 * optional passing loop on the first side and up to two sidings on the second. oval reads the
 * parameters and hands them to lay_oval, which picks the parts and side lengths before it places
 * anything. A ChainBuilder then lays piece after piece at its open end, and the loop and sidings
 * are added from the turnout legs once the ring is done. The helpers share that chain, so a piece
 * that is taken back must leave its layout, its id lists and its end together.
 */
#include "ops/templates.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "ops/join.hpp"
#include "ops/oval.hpp"
#include "ops/oval_sides.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/geometry.hpp"

namespace cv::edit::templates {

namespace {

// The fallback system for a layout that already has track; none when systems_used finds none.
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
    // The radius may differ by less than 1 mm and the sweep by less than 0.2°, enough for rounded
    // catalogue values. The first match is taken, and a system without one makes the loop fall
    // back to flex.
    for (const CurveInfo &c : curves)
        if (std::abs(c.radius_mm - t.radius_mm) < 1 && std::abs(c.sweep_deg - t.angle_deg) < 0.2)
            return c;
    return std::nullopt;
}

// Takes a piece id, not an edge id: entries of `changed` are reduced to their piece before the
// comparison, so all the edges of a turnout go at once. The layout itself is not touched; the
// caller deletes the piece there.
void forget_piece(ChainBuilder &chain, const std::string &piece) {
    std::erase_if(chain.changed, [&](const std::string &id) { return piece_id_of(id) == piece; });
    std::erase(chain.pieces, piece);
}

// One piece of the curve, turning right and then left, kept when the track
// then runs along +x or −x (within 0.5°).
Result<bool> straighten(ChainBuilder &chain, const std::string &curve) {
    // Kept so that the left-hand try starts where the right-hand one did. When both fail, the
    // chain ends here again and callers can go on from the bare leg.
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

// Stops at the first piece that cannot be laid and leaves the earlier ones in place; a caller that
// wants them gone has to restore the layout itself.
Status append_all(ChainBuilder &chain, const std::vector<std::string> &parts) {
    for (const std::string &p : parts)
        CV_TRY(chain.append(p, 0));
    return {};
}

// The system's own flex track, split at its longest piece; a system
// without flex gets flex of no part number.
Status flex_between(Layout &l, const tracklib::Library &lib, std::string_view system, const EdgeEnd &a,
                    const EdgeEnd &b) {
    ConnectFlex how;
    if (std::optional<SystemFlex> own = system_flex(lib, system)) {
        how.part_no = own->part_no;
        how.max_len_mm = own->max_len_mm;
    }
    auto r = connect::connect_ends(l, lib, a, b, ConnectHow(how));
    if (!r.ok())
        return fail(r.error());
    return {};
}

struct Loop {
    EdgeEnd e1, e2;
    TurnoutInfo right;
};

// How far along the main line the end of a turnout's diverging leg lies
// once its counter curve has turned it parallel again; 0 for a part that
// cannot be read.
double leg_reach(const tracklib::Library &lib, std::string_view system, const TurnoutInfo &t,
                 const std::optional<CurveInfo> &counter) {
    // The projection is taken along the straight road's own heading, so the part may be drawn at
    // any angle in its frame. A counter curve that turns the track back through its sweep adds
    // radius times sine of the sweep. A leg that ends 200 mm along, followed by a 400 mm curve of
    // 30°, reaches 200 + 400 * 0.5 = 400 mm.
    auto def = add_piece::library_piece(lib, system, t.part_no);
    if (!def)
        return 0;
    auto straight = oval::straight_road(def->roads);
    const tracklib::Road *diverging = nullptr;
    for (const tracklib::Road &r : def->roads)
        if (r.name == "diverging")
            diverging = &r;
    if (!straight || !diverging)
        return 0;
    auto from = tracklib::road_start_pose(*def, *straight);
    auto to = tracklib::road_end_pose(*def, *diverging);
    if (!from || !to)
        return 0;
    const double h = from->heading * tracklib::kDegToRad;
    const double along = (to->pos.x - from->pos.x) * std::cos(h) + (to->pos.y - from->pos.y) * std::sin(h);
    return along + (counter ? counter->radius_mm * std::sin(counter->sweep_deg * tracklib::kDegToRad) : 0);
}

// The length of a part along its first road; 0 when it cannot be read.
double part_length(const tracklib::Library &lib, std::string_view system, std::string_view part_no) {
    auto def = add_piece::library_piece(lib, system, part_no);
    double sum = 0;
    if (def && !def->roads.empty())
        for (const tracklib::Seg &s : def->roads.front().segs)
            sum += tracklib::seg_length(s);
    return sum;
}

// Straights from the chain's end to `to`, joined there, when they meet it
// within the slack; else one flex track. Tried on a copy, so that a loop
// that the straights do not close is laid with flex from where it was.
Result<bool> close_loop_track(ChainBuilder &chain, const std::vector<StraightInfo> &sts, const EdgeEnd &from,
                              const EdgeEnd &to, double slack) {
    // The distance is measured between the placed ends, not taken from the side calculation, so it
    // includes what the joints and counter curves really did. An end without a pose gives 0.
    auto p1 = end_pose(chain.layout, from), p2 = end_pose(chain.layout, to);
    const double d = p1 && p2 ? Vec2::distance({p1->x, p1->y}, {p2->x, p2->y}) : 0;
    if (auto fill = fill_straights(sts, d, slack)) {
        // The trial pieces go into the chain's own layout; this copy is the way back. The id lists
        // are saved with it, or `changed` would name pieces that no longer exist.
        Layout before = chain.layout;
        const std::vector<std::string> changed = chain.changed, pieces = chain.pieces;
        chain.end = from;
        Status laid = append_all(chain, *fill);
        // Fitting by length is not enough: the last straight must also join the far end, which
        // fails when the two legs are not in line.
        if (laid.ok() && chain.end && join::join_ends(chain.layout, chain.library, *chain.end, to).ok())
            return true;
        chain.layout = std::move(before);
        chain.changed = changed;
        chain.pieces = pieces;
    }
    // The flex runs between the original ends, so it does not matter where the failed trial left
    // `chain.end`. The answer false tells the caller to add a warning.
    CV_TRY(flex_between(chain.layout, chain.library, chain.system, from, to));
    return false;
}

// The oval of the parameters read; `warnings` come first in its answer.
Result<EditOutcome> lay_oval(Layout &l, const tracklib::Library &lib,
                             const std::optional<EdgeEnd> &at, const std::optional<Pose> &pose,
                             const json::Value &params, const std::string &system,
                             std::vector<EditWarning> warnings) {
    const tracklib::SystemFile *sys = lib.system(system);
    if (!sys)
        return fail(fmt::format("no track system {}", system));
    const double bed = sys->bed_mm;
    // Without a board, or with one that has no bounds, the oval is sized for 2440 by 1220 mm.
    // Otherwise only the first board counts.
    Vec2 lo{0, 0}, hi{2440, 1220};
    if (!l.boards.empty())
        if (auto b = l.boards.front().bounds()) {
            lo = b->min;
            hi = b->max;
        }
    // Given sizes replace the board's but do not move the centre. Both are capped, which also
    // limits the tables that the side search builds.
    const double width =
        std::min(template_values::number(params, "width").value_or(hi.x - lo.x), kMaxOvalSideMm);
    const double depth =
        std::min(template_values::number(params, "height").value_or(hi.y - lo.y), kMaxOvalSideMm);
    const Vec2 centre = pose ? pose->pos : (lo + hi) * 0.5;
    const std::vector<CurveInfo> cs = curves(lib, system);

    std::optional<CurveInfo> curve;
    // A named radius is looked up and used without the depth test; that test belongs to the
    // automatic choice.
    if (auto r = template_values::number(params, "radius")) {
        curve = curve_of_radius(cs, *r);
        if (!curve)
            return fail(fmt::format("no curve of radius {:.0f} in {}", *r, system));
    } else {
        for (const CurveInfo &c : cs) {
            // Only curves that make a half circle in whole pieces qualify: 30° gives 6, while 24°
            // gives 7.5 and is passed over. The negated comparison also drops a sweep of 0, where
            // the difference is not a number. With radius 400 and a 40 mm bed the depth must be at
            // least 800 + 40 + 120 = 960 mm.
            double q = 180 / c.sweep_deg;
            if (!(std::abs(q - std::round(q)) < 0.000001) || !(depth >= 2 * c.radius_mm + bed + 120))
                continue;
            // The largest radius wins, and at the same radius the larger sweep, which takes fewer
            // pieces.
            if (!curve || c.radius_mm > curve->radius_mm ||
                (c.radius_mm == curve->radius_mm && c.sweep_deg >= curve->sweep_deg))
                curve = c;
        }
        if (cs.empty())
            return fail(fmt::format("{} has no curved sectional track for an oval", system));
        if (!curve)
            return fail(fmt::format("no {} curve fits a board {:.0f} mm deep", system, depth));
    }
    const double radius = curve->radius_mm;
    // Pieces in one half circle, 6 for a 30° curve. The clamp comes before the conversion, so the
    // cast gets a finite number in range and there is at least one piece.
    const auto half = static_cast<std::size_t>(std::clamp(std::round(180 / curve->sweep_deg), 1.0, 3600.0));

    const std::vector<StraightInfo> sts = straights(lib, system);
    const std::vector<TurnoutInfo> tos = turnouts(lib, system);
    std::optional<StraightInfo> side_piece;
    // The side is preferably made of the straight that matches the straight road of the turnout
    // with the largest angle, so that a turnout can take the place of one straight. If there is no
    // match, the first straight of at most 250 mm serves.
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
    // The curves take a radius at both ends, and the bed and a margin of 120 mm in total come off
    // as well. A width of 2440 with radius 400 and bed 40 leaves 1480 mm, which holds 6 straights
    // of 230 mm.
    const double room = width - 120 - 2 * radius - bed; // for each straight side
    const auto n = static_cast<std::size_t>(std::max(std::floor(room / L), 0.0));
    const bool loop = template_values::flag(params, "passing_loop").value_or(false);
    const std::uint64_t sidings = std::min<std::uint64_t>(template_values::uint(params, "sidings").value_or(0), 2);
    const double tol = l.settings.limits().tolerance_mm;
    // Lengths that meet are matched closer than the tolerance: the joints
    // take up what is left, and a joint bent to the tolerance is a finding.
    const double slack = std::min(tol, 0.3);

    // The two sides: plain, or found together so that they are equally long
    // with the turnouts in them. Sidings branch off one turnout at the start
    // of the second side; a second siding branches off the first.
    std::vector<std::string> first_side(std::max<std::size_t>(n, 1), side_piece->part_no);
    std::vector<std::string> second_side = first_side;
    // A plain oval has at least one straight per side even if `room` holds none. This length is
    // replaced below when turnouts are involved.
    double side_mm = static_cast<double>(first_side.size()) * L;
    std::optional<TurnoutInfo> tr, tl, ts;
    std::optional<CurveInfo> loop_counter, siding_counter;
    if (loop) {
        // Both hands are needed because the two turnouts face each other: the main line enters the
        // first at its toe and leaves the last through its toe, and both legs must branch to the
        // inside.
        tr = turnout_for(tos, L, true);
        if (!tr)
            return fail(fmt::format("{} has no right-hand turnout for a passing loop", system));
        tl = turnout_for(tos, L, false);
        if (!tl)
            return fail(fmt::format("{} has no left-hand turnout for a passing loop", system));
        loop_counter = counter_curve(cs, *tr);
    }
    if (sidings > 0) {
        ts = turnout_for(tos, L, true);
        if (!ts)
            return fail(fmt::format("{} has no right-hand turnout for a siding", system));
        siding_counter = counter_curve(cs, *ts);
    }
    if (loop || sidings > 0) {
        SideNeeds needs;
        // Turnouts count with their straight roads. With 230 mm parts, a loop and a siding, the
        // first side has 460 mm fixed and the second 230 mm, so three and four more straights make
        // both 1150 mm.
        needs.first_fixed_mm = loop ? tr->straight_mm + tl->straight_mm : 0;
        needs.second_fixed_mm = ts ? ts->straight_mm : 0;
        std::optional<CurveInfo> left_counter = tl ? counter_curve(cs, *tl) : std::nullopt;
        // Set only when both legs can be turned parallel. Otherwise the loop will be flex, and the
        // sides need not leave room for legs with counter curves.
        if (loop && loop_counter && left_counter)
            needs.loop_short_mm = leg_reach(lib, system, *tr, loop_counter) + leg_reach(lib, system, *tl, left_counter);
        needs.longest_mm = room;
        needs.slack_mm = slack;
        std::optional<OvalSides> found = equal_sides(sts, needs);
        if (!found) {
            // The whole need: the turnouts, the loop's legs turned back by
            // their counter curves, and straights that make the sides
            // equally long.
            const double turnouts = std::max(needs.first_fixed_mm, needs.second_fixed_mm);
            // The length quoted in the refusal. If no sides are found at any length, the fixed
            // track alone gives the figure.
            const double need = shortest_sides(sts, needs)
                                    .value_or(std::max(turnouts, needs.loop_short_mm.value_or(0.0)));
            const std::string legs =
                needs.loop_short_mm
                    ? fmt::format(", the loop's legs with their counter curves {:.0f} mm", *needs.loop_short_mm)
                    : std::string();
            return fail(fmt::format("the board is too small for {}: {:.0f} mm between the curves, and {} "
                                    "{:.0f} mm (the turnouts {:.0f} mm{}, and straights that make both sides "
                                    "equally long within {:.1f} mm)",
                                    loop ? "a passing loop" : "the sidings", std::max(room, 0.0),
                                    loop ? "it needs" : "they need", need, turnouts, legs, needs.slack_mm));
        }
        // Only the sides are taken over. The loop's own straights are chosen later by
        // close_loop_track from the measured gap.
        first_side = std::move(found->first);
        second_side = std::move(found->second);
        side_mm = found->length_mm;
    }

    Vec2 middle = centre;
    // Only an oval without a given position may be moved to another spot; a pose or an existing
    // end is kept. This has to wait until `side_mm` is final, since the spot is sought for the
    // full outline.
    if (!pose && !at)
        if (const TemplateSpot spot = template_spot(l, side_mm + 2 * radius + bed, 2 * radius + bed, centre);
            spot.moved) {
            middle = spot.centre;
            warnings.push_back(moved_template_warning(middle));
        }
    // The chain starts at the left end of the upper side and runs to the right, as y points down.
    // With the middle at (1220, 610), a side of 1380 and radius 400 that is (530, 210). The
    // right-hand curves then bring the track round the middle.
    ChainBuilder chain{l, lib, system, {}, {}, at, middle - Vec2{side_mm / 2, radius}, 0, 0};
    std::optional<EdgeEnd> start;
    std::optional<Loop> passing;

    if (!loop) {
        CV_TRY(append_all(chain, first_side));
        // front() needs a piece to be there. The plain side has one by construction, and beside a
        // siding the first side has to be as long as the turnout opposite.
        start = EdgeEnd{chain.pieces.front(), End::A};
    } else {
        CV_ASSIGN_OR_RETURN(std::string tr_piece, chain.append(tr->part_no, 0));
        // A turnout's edges are named after its roads, so the oval closes on the straight road and
        // the diverging leg stays free for the loop.
        start = EdgeEnd{tr_piece + ".straight", End::A};
        auto e1 = chain.leg_end(tr_piece, "diverging");
        if (!e1)
            return fail("turnout leg");
        CV_TRY(append_all(chain, first_side));
        auto def = add_piece::library_piece(lib, system, tl->part_no);
        if (!def)
            return fail("turnout part");
        // The second turnout is laid backwards, entered at the far end of its straight road, so
        // its diverging leg points back towards the first. That end's port is looked up because
        // parts may order their points differently; 1 is the fallback.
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

    std::optional<EdgeEnd> siding_leg;
    // The siding turnout comes directly after the first half circle, so its straight road is the
    // start of the second side and siding lengths can be measured from its toe.
    if (ts) {
        CV_ASSIGN_OR_RETURN(std::string piece, chain.append(ts->part_no, 0));
        siding_leg = chain.leg_end(piece, "diverging");
        if (!siding_leg)
            return fail("turnout leg");
    }
    CV_TRY(append_all(chain, second_side));
    for (std::size_t i = 0; i < half; ++i)
        CV_TRY(chain.append_curve(curve->part_no, true));

    if (!chain.end)
        return fail("no end to close the oval");
    // The closing joint is made only for an oval that stands on its own. One that starts at an
    // existing end gets none.
    if (!at) {
        auto closed = join::join_ends(l, lib, *chain.end, *start);
        if (!closed.ok())
            return fail(oval::not_closed(closed.error()));
    }

    if (passing) {
        std::optional<CurveInfo> counter = loop_counter;
        bool ok = counter.has_value();
        EdgeEnd e1 = passing->e1, e2 = passing->e2;
        // Both legs get a counter curve or neither keeps one: after a failure `ok` stays false and
        // the second leg is not tried. The ends are moved on in e1 and e2, while `passing` keeps
        // the bare legs for the fallback.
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
            // Beside a turnout and its counter curve no sum of plain pieces
            // may come out right (C track's 180 mm): only here an adapter
            // may fill the loop.
            CV_ASSIGN_OR_RETURN(bool straights_closed,
                                close_loop_track(chain, straights(lib, system, true), e1, e2, slack));
            if (!straights_closed)
                warnings.push_back(EditWarning::make("warn-oval-loop-flex", {}, "the passing loop is closed with flex"));
        } else {
            // An end that has moved carries a counter curve, which is removed so that the flex can
            // start at the turnout leg itself. An end still equal to its old value has nothing to
            // remove.
            for (const auto &[now, was] : {std::pair{e1, passing->e1}, std::pair{e2, passing->e2}}) {
                if (now == was)
                    continue;
                std::string piece(piece_id_of(now.edge));
                auto deleted = delete_piece(l, now.edge);
                if (!deleted.ok())
                    return fail(deleted.error());
                forget_piece(chain, piece);
            }
            CV_TRY(flex_between(l, lib, system, passing->e1, passing->e2));
            warnings.push_back(EditWarning::make(
                "warn-oval-loop-no-counter", {},
                "the passing loop is flex (no counter curve for this turnout in the system)"));
        }
    }

    if (siding_leg) {
        // A system without a buffer part gets sidings that simply end open, and the buffer then
        // takes no length.
        const std::optional<std::string> buffer = buffer_part(lib, system);
        const double buffer_mm = buffer ? part_length(lib, system, *buffer) : 0;
        const double reach = leg_reach(lib, system, *ts, siding_counter);
        // Each siding ends before the side does, with at most two straights.
        auto straights_for = [&](double from_toe) {
            // Drops straights until the siding fits beside the main side. With 230 mm straights, a
            // 50 mm buffer and a start 400 mm from the toe, two straights end at 910 mm; beside a
            // side of 850 mm only one is laid, ending at 680 mm. The tiny allowance keeps an exact
            // fit from failing on rounding.
            std::size_t k = 2;
            while (k > 0 && from_toe + static_cast<double>(k) * L + buffer_mm > side_mm + 1e-6)
                --k;
            return k;
        };
        auto siding_end = [&](double from_toe) -> Status {
            CV_TRY(append_all(chain, std::vector<std::string>(straights_for(from_toe), side_piece->part_no)));
            if (buffer && chain.end)
                CV_TRY(chain.append(*buffer, 0));
            return {};
        };
        chain.end = *siding_leg;
        // Without a counter curve the siding runs on at the turnout's angle. The warning is only
        // for a curve that exists but did not bring the track parallel.
        if (siding_counter) {
            CV_ASSIGN_OR_RETURN(bool straight, straighten(chain, siding_counter->part_no));
            if (!straight)
                warnings.push_back(
                    EditWarning::make("warn-oval-siding-bent", {}, "a siding's counter curve did not straighten it"));
        }
        std::optional<EdgeEnd> second_leg;
        // The second siding branches off the first, behind its counter curve, so this turnout has
        // to be laid before the first siding's straights.
        if (sidings == 2 && chain.end) {
            CV_ASSIGN_OR_RETURN(std::string piece, chain.append(ts->part_no, 0));
            second_leg = chain.leg_end(piece, "diverging");
            if (!second_leg)
                return fail("turnout leg");
        }
        // The second turnout's straight road is part of the first siding and uses up some of its
        // length.
        if (chain.end)
            CV_TRY(siding_end(reach + (second_leg ? ts->straight_mm : 0)));
        if (second_leg) {
            chain.end = *second_leg;
            if (siding_counter) {
                CV_ASSIGN_OR_RETURN([[maybe_unused]] bool straight, straighten(chain, siding_counter->part_no));
            }
            if (chain.end)
                CV_TRY(siding_end(2 * reach + ts->straight_mm));
        }
    }

    if (std::optional<EditWarning> off = off_board_warning(l, chain.changed))
        warnings.push_back(std::move(*off));
    // Whether flex was laid is read from the warning keys, so a new way of laying flex has to add
    // its key here. If the system has no flex of its own, flex_between has used flex without a
    // part number, and the user is told.
    const bool flex_laid = std::any_of(warnings.begin(), warnings.end(), [](const EditWarning &w) {
        return w.key == "warn-oval-loop-flex" || w.key == "warn-oval-loop-no-counter";
    });
    if (flex_laid && !system_flex(lib, system))
        warnings.push_back(untyped_flex_warning(system));

    EditOutcome out;
    // Radius 400 with a loop and one siding gives "Oval R400 with passing loop and 1 siding(s)".
    // The key picks the matching translatable text, and `args` carries the same numbers for it.
    out.label = fmt::format("Oval R{:.0f}{}{}", radius, loop ? " with passing loop" : "",
                            sidings > 0 ? fmt::format(" and {} siding(s)", sidings) : "");
    out.key = loop ? (sidings > 0 ? "ed-oval-loop-sidings" : "ed-oval-loop") : (sidings > 0 ? "ed-oval-sidings" : "ed-oval");
    out.args = {{"r", IssueNum{radius, 0}}, {"sidings", IssueNum{static_cast<double>(sidings), 0}}};
    out.changed = chain.changed;
    out.warnings = std::move(warnings);
    return out;
}

} // namespace

Result<EditOutcome> oval(Layout &l, const tracklib::Library &lib, const std::optional<EdgeEnd> &at,
                         const std::optional<Pose> &pose, const json::Value &given) {
    const std::string system = system_param(given, first_system(l, lib));
    // The parameters as their description reads them: what was not read as
    // it came is named in the warnings, or in the refusal, where it may be
    // the reason.
    ReadTemplateParams read = read_template_params("oval", oval_params(lib, system), given);
    // The warnings are passed as a copy because the refusal below needs them again.
    Result<EditOutcome> r = lay_oval(l, lib, at, pose, read.values, system, read.warnings);
    if (!r.ok())
        return fail(with_params_not_read(r.error(), read.warnings));
    return r;
}

} // namespace cv::edit::templates
