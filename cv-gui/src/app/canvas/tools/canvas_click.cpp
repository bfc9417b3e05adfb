/*
 * Turns clicks on the plan into actions. A primary click goes to the active tool's handler for the
 * current mode; in run mode one that the tool leaves goes on to the turntables and then to the
 * turnouts. Switching a turnout reads the simulator's set leg, finds the matching position and
 * commands the one after it, so repeated clicks cycle. The simulator is the only record of what is
 * set: no position is kept here. A secondary click changes nothing in the layout and just stores
 * its target in the canvas state.
 */
#include "app/canvas/tools/canvas_click.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/tools/pick.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "app/plan_objects/turntable.hpp"
#include "app/run/routes.hpp"
#include "cv/layout/join.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::gui::canvas_click {

namespace {

// Null when there is no embedded server or when its simulator is not a `CoreSim`; callers then
// treat the set leg as unknown.
const sim::Sim *core_sim(Editor &ed) {
    server::SimServer *server = ed.embedded_server();
    if (!server)
        return nullptr;
    const auto *core = dynamic_cast<const server::CoreSim *>(server->sim.get());
    return core ? &core->core() : nullptr;
}

// The leg the simulator has set for turnout t.
std::optional<std::size_t> set_leg(Editor &ed, std::size_t t) {
    const sim::Sim *s = core_sim(ed);
    // The index comes from the layout, so it is checked against the simulator's own list before
    // use.
    if (!s || t >= s->turnout_legs.size())
        return std::nullopt;
    return s->turnout_legs[t];
}

// Its name; "?" when the index lies beyond the turnout's legs.
std::string set_leg_name(Editor &ed, std::size_t t) {
    const Layout &l = ed.layout();
    const std::optional<std::size_t> leg = set_leg(ed, t);
    if (!leg || t >= l.turnouts.size() || *leg >= l.turnouts[t].legs.size())
        return "?";
    return l.turnouts[t].legs[*leg].name;
}

// Whether the simulator has turnout t at the named position: the set leg
// carries that name, or the position selects the set leg. Leg names need
// not be position names ("diverging" for the position "turnout"); by name
// alone such a turnout, once switched, would never switch back.
bool position_is_set(Editor &ed, std::size_t t, std::string_view position) {
    if (set_leg_name(ed, t) == position)
        return true;
    const Layout &l = ed.layout();
    const std::optional<std::size_t> leg = set_leg(ed, t);
    if (!leg || t >= l.turnouts.size())
        return false;
    for (const TurnoutPosition &p : l.turnouts[t].positions)
        if (p.name == position)
            return p.leg == *leg;
    return false;
}

std::optional<std::size_t> turnout_index(const Layout &l, std::string_view id) {
    for (std::size_t i = 0; i < l.turnouts.size(); ++i)
        if (l.turnouts[i].id == id)
            return i;
    return std::nullopt;
}

// A run-mode click on a turnout: a group steps to its next position set,
// a single turnout to its next position. Without positions, nothing.
void switch_turnout(Editor &ed, std::string_view id) {
    const Layout &l = ed.layout();
    const std::optional<std::size_t> t = turnout_index(l, id);
    if (!t)
        return;
    std::vector<std::size_t> group;
    const DrawnPlan &drawn = ed.drawn_plan();
    // The drawn plan may not cover this index; the group then stays empty and the turnout is
    // switched on its own.
    if (*t < drawn.turnout_piece.size())
        group = drawn.piece_turnouts(*t);
    if (group.size() >= 2) {
        const std::vector<view::GroupRoute> sets = view::group_routes(l, group);
        if (sets.empty())
            return;
        // The first set whose turnouts all stand as it asks is the current one. With three sets,
        // current 2 leads to (2 + 1) % 3 = 0; when no set matches, as after turnouts were switched
        // singly, the cycle starts at set 0.
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < sets.size() && !current; ++i) {
            const bool all =
                std::all_of(sets[i].legs.begin(), sets[i].legs.end(), [&](const auto &pair) {
                    return position_is_set(ed, pair.first, pair.second);
                });
            if (all)
                current = i;
        }
        const std::size_t next = current ? (*current + 1) % sets.size() : 0;
        set_legs(ed, sets[next].legs);
        return;
    }
    const Turnout &turnout = l.turnouts[*t];
    if (turnout.positions.empty())
        return;
    const std::string leg_name = set_leg_name(ed, *t);
    const std::optional<std::size_t> leg = set_leg(ed, *t);
    const auto &positions = turnout.positions;
    // The name is tried before the leg because several positions may share a leg, and the leg
    // alone would then find the first of them.
    auto current = std::find_if(positions.begin(), positions.end(),
                                [&](const TurnoutPosition &p) { return p.name == leg_name; });
    if (current == positions.end())
        current = std::find_if(positions.begin(), positions.end(),
                               [&](const TurnoutPosition &p) { return leg && p.leg == *leg; });
    // An unknown current position counts as position 0, so the click moves on to 1. With a single
    // position the remainder brings that back to 0.
    const std::size_t next =
        (current == positions.end() ? 1 : std::size_t(current - positions.begin()) + 1) %
        positions.size();
    ed.embedded_server()->command(sim::cmd::SetTurnout{turnout.id, turnout.positions[next].name});
}

} // namespace

void set_legs(Editor &ed, std::span<const std::pair<std::size_t, std::string>> legs) {
    const Layout &l = ed.layout();
    for (const auto &[index, position] : legs) {
        if (index >= l.turnouts.size())
            continue;
        ed.embedded_server()->command(sim::cmd::SetTurnout{l.turnouts[index].id, position});
    }
}

// Dividing by the zoom keeps the reach constant on the screen: 24 mm at zoom 0.5, 4 mm at zoom 3.
double pick_radius(const CanvasState &canvas) {
    return 12.0 / double{canvas.view.zoom};
}

void primary(Editor &ed, Vec2 c, bool shift) {
    const ToolSpec &spec = tool_spec(ed.canvas_state().tool);
    if (!ed.run_state().run_mode) {
        if (spec.plan_click)
            spec.plan_click(ed, c, shift);
        return;
    }
    if (spec.run_click && spec.run_click(ed, c))
        return;
    const std::optional<std::string> turnout =
        pick::turnout(ed, c, 1.2 * pick_radius(ed.canvas_state()));
    // The turntable is asked first, so it gets the click even where no turnout was hit, and a
    // click it takes never switches a turnout lying under the same point.
    if (turntable::click(ed, ed.embedded_server(), c) || !turnout)
        return;
    // A stale simulation blocks only the turnouts; the tool and the turntable have had their turn
    // by now.
    if (ed.core_state().sim_stale)
        return;
    switch_turnout(ed, *turnout);
}

void secondary(Editor &ed, Vec2 c) {
    CanvasState &canvas = ed.canvas_state();
    const double p = pick_radius(canvas);
    CanvasTarget target;
    std::optional<NearGap> near;
    // Gaps are offered only outside run mode. The first one in list order within 2.5 p is taken,
    // not the nearest; at zoom 1 that reach is 30 mm.
    if (!ed.run_state().run_mode)
        for (const NearGap &g : find_gaps(ed.layout()))
            if (Vec2::distance(g.middle, c) < 2.5 * p) {
                near = g;
                break;
            }
    // The order settles overlaps: small targets come before the piece they lie on, and the board
    // side comes last. Turnouts and open ends also reach further than p, 14.4 and 18 mm at zoom 1.
    if (near)
        target.value = CanvasTarget::NearGap{near->first,     near->second,    near->distance_mm,
                                             near->angle_deg, near->height_mm, near->middle};
    else if (auto t = pick::turnout(ed, c, 1.2 * p))
        target.value = CanvasTarget::Turnout{*t};
    else if (auto end = pick::open_end(ed, c, 1.5 * p))
        target.value = CanvasTarget::OpenEnd{end->first, end->second};
    else if (auto piece = pick::piece(ed, c, p))
        target.value = CanvasTarget::Piece{piece->edge, piece->at};
    else if (auto side = pick::board_side(ed, c, p))
        target.value = CanvasTarget::BoardSide{side->board, side->side};
    // Stored even when nothing was hit, so that an empty target replaces the one from the previous
    // click.
    canvas.context_target = std::move(target);
    canvas.context_point = c;
    canvas.side_point = c;
}

} // namespace cv::gui::canvas_click
