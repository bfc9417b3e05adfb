#include "app/canvas/tools/canvas_click.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/plan_objects/turntable.hpp"
#include "app/run/routes.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/sections.hpp"
#include "cv/server/core_sim.hpp"

namespace cv::gui::canvas_click {

namespace {

const sim::Sim *core_sim(App &app) {
    if (!app.sim_server)
        return nullptr;
    auto *core = dynamic_cast<server::CoreSim *>(app.sim_server->sim.get());
    return core ? &core->core() : nullptr;
}

// The leg the simulator has set for turnout t.
std::optional<std::size_t> set_leg(App &app, std::size_t t) {
    const sim::Sim *s = core_sim(app);
    if (!s || t >= s->turnout_legs.size())
        return std::nullopt;
    return s->turnout_legs[t];
}

// Its name; "?" when the index lies beyond the turnout's legs.
std::string set_leg_name(App &app, std::size_t t) {
    const Layout &l = app.layout();
    const std::optional<std::size_t> leg = set_leg(app, t);
    if (!leg || t >= l.turnouts.size() || *leg >= l.turnouts[t].legs.size())
        return "?";
    return l.turnouts[t].legs[*leg].name;
}

// Whether the simulator has turnout t at the named position: the set leg
// carries that name, or the position selects the set leg. Leg names need
// not be position names ("diverging" for the position "turnout"); by name
// alone such a turnout, once switched, would never switch back.
bool position_is_set(App &app, std::size_t t, std::string_view position) {
    if (set_leg_name(app, t) == position)
        return true;
    const Layout &l = app.layout();
    const std::optional<std::size_t> leg = set_leg(app, t);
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

void select_click(App &app, Vec2 c, double p, const std::optional<pick::PieceAt> &piece,
                  const std::optional<std::string> &turnout) {
    const Layout &l = app.layout();
    using K = Selection::Kind;
    if (turnout) {
        app.selection = Selection{K::Turnout, *turnout, 0};
    } else if (auto s = pick::point_sensor(app, c, p)) {
        app.selection = Selection{K::PointSensor, *s, 0};
    } else if (auto g = pick::gap(l, app.drawn, c, p)) {
        app.selection = Selection{K::Gap, *g, 0};
    } else if (auto end = pick::track_end(app, c, 1.5 * p)) {
        app.selection = Selection{K::TrackEnd, *end, 0};
    } else if (piece) {
        if (const Section *s = section_at(l, piece->edge, piece->at)) {
            app.selection = Selection{K::Section, s->id, 0};
        } else {
            app.selection = Selection{K::Piece, piece->edge, 0, piece->at};
            // Outside developer mode the select gesture has taken every
            // click before this one; the piece becomes the selected track
            // here so that the watching clients hear of it.
            if (!app.developer)
                app.selected_edges =
                    app.editable_ids(edit::transform::expand_to_pieces(l, {piece->edge}));
        }
    } else {
        app.selection = Selection{};
    }
}

void place_train_in_track_mode(App &app, const pick::PieceAt &piece) {
    const std::string consist = *app.place_consist;
    std::erase_if(app.trains.placements,
                  [&](const Placement &pl) { return pl.consist == consist; });
    app.trains.placements.push_back(
        Placement{consist, TrackPos{piece.edge, piece.at, app.place_heading}, {}});
    app.trains_dirty = true;
    app.sim_stale = true;
    app.vehicles_stale = true;
    app.status = i18n::tr("status-placed", {{"train", consist}});
}

void place_train_live(App &app, const pick::PieceAt &piece) {
    const std::string consist = *app.place_consist;
    const Placement placement{consist, TrackPos{piece.edge, piece.at, app.place_heading}, {}};
    const TrainsFile copy = app.trains;
    Status placed = app.sim_server->sim->place_with_trains(copy, placement);
    if (!placed.ok()) {
        app.status =
            i18n::tr("status-cannot-place", {{"train", consist}, {"error", placed.error()}});
        return;
    }
    app.trains.placements = app.sim_server->sim->placements();
    app.trains_dirty = true;
    app.status = i18n::tr("status-placed-live", {{"train", consist}});
}

// A run-mode click on a turnout: a group steps to its next position set,
// a single turnout to its next position. Without positions, nothing.
void switch_turnout(App &app, std::string_view id) {
    const Layout &l = app.layout();
    const std::optional<std::size_t> t = turnout_index(l, id);
    if (!t)
        return;
    std::vector<std::size_t> group;
    if (*t < app.drawn.turnout_piece.size())
        group = app.drawn.piece_turnouts(*t);
    if (group.size() >= 2) {
        const std::vector<view::GroupRoute> sets = view::group_routes(l, group);
        if (sets.empty())
            return;
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < sets.size() && !current; ++i) {
            const bool all =
                std::all_of(sets[i].legs.begin(), sets[i].legs.end(), [&](const auto &pair) {
                    return position_is_set(app, pair.first, pair.second);
                });
            if (all)
                current = i;
        }
        const std::size_t next = current ? (*current + 1) % sets.size() : 0;
        app.set_turnout_legs(sets[next].legs);
        return;
    }
    const Turnout &turnout = l.turnouts[*t];
    if (turnout.positions.empty())
        return;
    const std::string leg_name = set_leg_name(app, *t);
    const std::optional<std::size_t> leg = set_leg(app, *t);
    const auto &positions = turnout.positions;
    auto current = std::find_if(positions.begin(), positions.end(),
                                [&](const TurnoutPosition &p) { return p.name == leg_name; });
    if (current == positions.end())
        current = std::find_if(positions.begin(), positions.end(),
                               [&](const TurnoutPosition &p) { return leg && p.leg == *leg; });
    const std::size_t next =
        (current == positions.end() ? 1 : std::size_t(current - positions.begin()) + 1) %
        positions.size();
    app.sim_server->command(sim::cmd::SetTurnout{turnout.id, turnout.positions[next].name});
}

} // namespace

double pick_radius(const App &app) {
    return 12.0 / double{app.view.zoom};
}

void primary(App &app, Vec2 c, bool shift) {
    const double p = pick_radius(app);
    const std::optional<pick::PieceAt> piece = pick::piece(app, c, p);
    const std::optional<std::string> turnout = pick::turnout(app, c, 1.2 * p);

    if (!app.run_mode) {
        switch (app.tool) {
        case Tool::Select:
            select_click(app, c, p, piece, turnout);
            break;
        case Tool::Gap:
            if (auto g = pick::gap(app.layout(), app.drawn, c, p))
                app.selection = Selection{Selection::Kind::Gap, *g, 0};
            else if (piece)
                app.gap_tool_click(piece->edge, piece->at);
            break;
        case Tool::Section:
            if (!piece)
                app.selection = Selection{};
            else
                app.section_tool_click(piece->edge, piece->at, shift);
            break;
        case Tool::Point:
            if (piece)
                app.point_tool_click(piece->edge, piece->at);
            break;
        case Tool::PlaceTrain:
            if (app.place_consist && piece)
                place_train_in_track_mode(app, *piece);
            break;
        case Tool::Flex:
        case Tool::Draw:
        case Tool::Terrain:
        case Tool::Grade:
        case Tool::Connect:
            break;
        }
        return;
    }

    if (app.tool == Tool::PlaceTrain && !app.sim_stale) {
        if (app.place_consist && piece)
            place_train_live(app, *piece);
        return;
    }
    if (turntable::click(app, c) || !turnout)
        return;
    if (app.sim_stale)
        return;
    switch_turnout(app, *turnout);
}

void secondary(App &app, Vec2 c) {
    const double p = pick_radius(app);
    CanvasTarget target;
    std::optional<NearGap> near;
    if (!app.run_mode)
        for (const NearGap &g : find_gaps(app.layout()))
            if (Vec2::distance(g.middle, c) < 2.5 * p) {
                near = g;
                break;
            }
    if (near)
        target.value = CanvasTarget::NearGap{near->first,     near->second,    near->distance_mm,
                                             near->angle_deg, near->height_mm, near->middle};
    else if (auto t = pick::turnout(app, c, 1.2 * p))
        target.value = CanvasTarget::Turnout{*t};
    else if (auto end = pick::open_end(app, c, 1.5 * p))
        target.value = CanvasTarget::OpenEnd{end->first, end->second};
    else if (auto piece = pick::piece(app, c, p))
        target.value = CanvasTarget::Piece{piece->edge, piece->at};
    else if (auto side = pick::board_side(app, c, p))
        target.value = CanvasTarget::BoardSide{side->board, side->side};
    app.context_target = std::move(target);
    app.context_point = c;
    app.side_point = c;
}

} // namespace cv::gui::canvas_click
