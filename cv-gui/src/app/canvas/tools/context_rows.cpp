/*
 * Turns a clicked target, given as an edge id, node id, index or plan point, into labels, offers
 * and edits. Labels and offers read the layout, drawn plan and canvas state; edits build a
 * command, often around a changed copy of the affected data, and hand it to Editor::apply. Rows
 * that depend on the clicked side share the sign of side_of, taken along the run through the edge,
 * not along the edge itself. Laying a flex takes two clicks: lay_flex_from stores the first end in
 * the canvas state, and offers_flex_to must hold before lay_flex_to reads it. Slip switching
 * changes no layout and goes to the embedded server instead.
 */
#include "app/canvas/tools/context_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "app/canvas/tools/canvas_pick.hpp"
#include "app/canvas/track/connect.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "app/palette/part_names.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/runs.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui::context_rows {

namespace {

plan_edit::Bridge bridge_of(const CanvasTarget::NearGap &gap) {
    return plan_edit::Bridge{gap.a, gap.b};
}

// The run's direction along the edge: true for none.
std::optional<TrackRun> run_for(const Layout &l, std::string_view edge, bool &forward) {
    std::optional<TrackRun> run = grade::run_of_edge(l, edge);
    forward = true;
    if (run)
        for (const RunStep &s : run->steps)
            if (s.edge == edge) {
                // The first step that names the edge decides the direction; later steps are not
                // looked at.
                forward = s.forward;
                break;
            }
    return run;
}

// The side of the clicked point at `at` along the edge; false (right)
// without a point.
bool point_is_left(const Editor &ed, const Edge &e, double at, bool forward) {
    // Menu actions can come without a clicked point, so callers get "right" as a fixed default.
    if (!ed.canvas_state().side_point)
        return false;
    const Pose pose = e.pose_at(at);
    // A run that passes the edge backwards turns the heading by 180 degrees, which flips the sign:
    // a point at -5 along the edge is at +5 along the run, so it counts as right.
    return side_of(pose.pos, pose.heading + (forward ? 0.0 : 180.0), *ed.canvas_state().side_point) < 0;
}

} // namespace

std::string gap_label(const CanvasTarget::NearGap &gap) {
    return i18n::tr("ctx-gap", {{"mm", i18n::fmt_decimal(gap.mm, 1)},
                                {"deg", i18n::fmt_decimal(gap.deg, 1)},
                                {"dz", i18n::fmt_decimal(gap.dz, 0)}});
}

void join_gap(Editor &ed, const CanvasTarget::NearGap &gap) {
    tools::close_gap(ed, bridge_of(gap), true);
}

void leave_gap_open(Editor &ed, const CanvasTarget::NearGap &gap) {
    tools::leave_gap_open(ed, bridge_of(gap));
}

std::string piece_label(const Editor &ed, std::string_view edge) {
    const Edge *e = edge_by_id(ed.layout(), edge);
    // An edge id that is no longer in the layout still yields a readable row.
    if (!e)
        return std::string(edge);
    const std::string &part = e->source.part_no;
    std::string name;
    // Systems are asked in the layout's order and the first one with a catalogue entry for the
    // number wins. A part found without an entry does not end the search.
    for (const std::string &system : ed.layout_systems())
        if (auto found = ed.edit_session().library().find_part(system, part); found && found->entry) {
            name = part_name_text(found->entry->description);
            break;
        }
    // Without a name the label is the bare part number, with no trailing space.
    std::string out = name.empty() ? part : part + " " + name;
    if (ed.core_state().developer)
        out += " (" + e->id + ")";
    return out;
}

bool offers_flex_to(const Editor &ed, const EdgeEnd &end) {
    // The end where the pending flex starts is excluded, since a flex needs two different ends.
    return ed.canvas_state().flex_start && *ed.canvas_state().flex_start != end;
}

void lay_flex_from(Editor &ed, const EdgeEnd &end) {
    ed.canvas_state().tool = Tool::Flex;
    // Replaces a start that is still pending, so the latest choice counts.
    ed.canvas_state().flex_start = end;
    ed.core_state().status = i18n::tr("hint-flex-second");
}

void lay_flex_to(Editor &ed, const EdgeEnd &end) {
    // Reads the pending start, so this has to come before the reset below.
    const FlexEdit flex = tools::new_flex(ed, *ed.canvas_state().flex_start, end, std::nullopt);
    // The start is cleared before the outcome is known; after a refusal the flex must be begun
    // again.
    ed.canvas_state().flex_start.reset();
    auto done = ed.apply(edit::AddFlex{flex});
    if (!done.ok()) {
        // The refusal text already stands in the status; it is read as the argument first and then
        // overwritten by the longer message that contains it.
        ed.core_state().status = i18n::tr("status-flex-failed", {{"error", ed.core_state().status}});
        return;
    }
    ed.core_state().status = i18n::tr("status-flex-laid");
    // The edges of the new flex exist only after the edit, so the layout is read again here and
    // searched by the flex id.
    const std::vector<std::string> edges = flex_edges(ed.layout(), flex.id);
    ed.canvas_state().selection = Selection{Selection::Kind::Piece, edges.empty() ? flex.id : edges.front(), 0};
}

bool offers_buffer(const Layout &l, std::string_view node) {
    return std::any_of(l.track_ends.begin(), l.track_ends.end(),
                       [&](const TrackEnd &t) { return t.node == node; });
}

void make_buffer(Editor &ed, std::string_view node) {
    (void)ed.apply(edit::SetTrackEnd{std::string(node), true});
}

std::vector<std::size_t> group_members(const Editor &ed, std::size_t k) {
    const DrawnPlan &d = ed.drawn_plan();
    // A turnout past the end of the drawn plan's table forms a group of its own.
    if (k >= d.turnout_piece.size())
        return {k};
    // Turnouts of one drawn piece carry the same key. With keys {4, 7, 4} and k = 2 the result is
    // {0, 2}; k itself is included and the scan keeps the order ascending.
    const std::size_t key = d.turnout_piece[k];
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < d.turnout_piece.size(); ++i)
        if (d.turnout_piece[i] == key)
            out.push_back(i);
    return out;
}

std::vector<SlipPosition> slip_positions(const std::vector<TurnoutPosition> &positions,
                                         const std::vector<std::size_t> &members, const Layout &l) {
    std::vector<SlipPosition> out;
    for (const TurnoutPosition &p : positions) {
        SlipPosition s{p.name, {}, {}};
        // The set sorts the leg names and drops repeats, so two members on legs of the same name
        // show it once.
        std::set<std::string> legs;
        for (std::size_t m : members) {
            if (m >= l.turnouts.size())
                continue;
            const Turnout &t = l.turnouts[m];
            // Positions are matched by name because their index may differ between members. A
            // member without that name adds neither a leg nor a set.
            for (const TurnoutPosition &q : t.positions)
                if (q.name == p.name) {
                    // A leg index out of range costs only the label; the set below is still
                    // recorded, so the member is still switched.
                    if (q.leg < t.legs.size())
                        legs.insert(t.legs[q.leg].name);
                    s.sets.emplace_back(m, q.name);
                    break;
                }
        }
        s.legs.assign(legs.begin(), legs.end());
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::size_t> current_slip_position(Editor &ed,
                                                 const std::vector<SlipPosition> &positions) {
    // The cast gives null when the embedded simulator is of another kind, which is treated like
    // having no server: no row is marked as current.
    const auto *core =
        ed.embedded_server() ? dynamic_cast<const server::CoreSim *>(ed.embedded_server()->sim.get()) : nullptr;
    if (!core)
        return std::nullopt;
    const sim::Sim &s = core->core();
    auto agrees = [&](const std::pair<std::size_t, std::string> &set) {
        const auto [t, name] = set;
        // The index is checked against both lists, the running state and the simulator's own
        // layout. A turnout missing from either one counts as disagreeing.
        if (t >= s.turnouts.size() || t >= s.layout.turnouts.size())
            return false;
        // The simulator holds the position as an index, while the sets hold names, so it is
        // translated through the simulator's layout rather than the editor's.
        const std::size_t p = s.turnouts[t].position;
        const auto &ps = s.layout.turnouts[t].positions;
        return p < ps.size() && ps[p].name == name;
    };
    // Each member has to agree, so a slip with only some of its turnouts in place matches no row
    // through them. A position without sets agrees trivially.
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (std::all_of(positions[i].sets.begin(), positions[i].sets.end(), agrees))
            return i;
    return std::nullopt;
}

std::string slip_row_text(const SlipPosition &p, bool current) {
    return fmt::format("{}: {}{}", p.name, fmt::join(p.legs, " + "), current ? "  ✓" : "");
}

std::string slip_name(std::string_view id) {
    // Without a "." find returns npos and substr keeps the whole id: "S4.a" gives "S4", and "S4"
    // stays "S4".
    return std::string(id.substr(0, id.find('.')));
}

void switch_slip(Editor &ed, const SlipPosition &p) {
    const Layout &l = ed.layout();
    // The sets hold layout indices but the command names a turnout by id, so each is looked up in
    // the present layout; an index past its end is skipped.
    for (const auto &[t, name] : p.sets)
        if (t < l.turnouts.size())
            ed.embedded_server()->command(sim::cmd::SetTurnout{l.turnouts[t].id, name});
}

double side_of(Vec2 at, double heading_deg, Vec2 point) {
    const double h = deg_to_rad(heading_deg);
    // Cross product of the unit heading with the offset to the point, so the size is the distance
    // from the heading line in mm. At heading 0 from (0, 0), the point (10, -5) gives 1 * -5 - 0 *
    // 10 = -5, which is left.
    return std::cos(h) * (point.y - at.y) - std::sin(h) * (point.x - at.x);
}

double pole_spacing(double scale) {
    // At scale 87 this gives 300 mm. The lower bound of 1 keeps a zero or tiny scale from dividing
    // towards infinity.
    return 26100.0 / std::max(scale, 1.0);
}

std::optional<std::size_t> pole_line_of(const Layout &l, std::string_view edge) {
    if (!l.terrain)
        return std::nullopt;
    const auto &lines = l.terrain->pole_lines;
    // The returned index is a position in the list and stops matching once a line before it is
    // erased.
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (const auto &[id, forward] : lines[i].run)
            if (id == edge)
                return i;
    return std::nullopt;
}

void remove_poles(Editor &ed, std::size_t line) {
    // SetTerrain carries a whole terrain, so one line is removed from a full copy. A layout
    // without terrain gives an empty copy, which the range check below turns into no edit.
    Terrain copy = ed.layout().terrain.value_or(Terrain{});
    if (line >= copy.pole_lines.size())
        return;
    copy.pole_lines.erase(copy.pole_lines.begin() + std::ptrdiff_t(line));
    (void)ed.apply(edit::SetTerrain{copy});
}

bool lay_poles(Editor &ed, std::string_view edge, double at) {
    const Layout &l = ed.layout();
    bool forward = true;
    const std::optional<TrackRun> run = run_for(l, edge, forward);
    const Edge *e = edge_by_id(l, edge);
    if (!run || !e)
        return false;
    PoleLine line;
    // The line follows the whole run in its own order and directions, not only the clicked edge.
    for (const RunStep &s : run->steps)
        line.run.emplace_back(s.edge, s.forward);
    line.spacing_mm = pole_spacing(l.settings.limits().scale);
    // The side is measured at the clicked edge and then holds for the complete line, which is why
    // it has to be relative to the run.
    line.left = point_is_left(ed, *e, at, forward);
    Terrain copy = l.terrain.value_or(Terrain{});
    copy.pole_lines.push_back(std::move(line));
    (void)ed.apply(edit::SetTerrain{copy});
    // True says that the edge had a run; it does not report whether the edit was accepted.
    return true;
}

bool offers_lineside(const Layout &l, std::string_view edge) {
    return edge_by_id(l, edge) && grade::run_of_edge(l, edge);
}

namespace {

// Whether the clicked point lies left of the run through the edge; none
// when the edge is in no run.
std::optional<bool> clicked_left_of_run(const Editor &ed, std::string_view edge, double at) {
    const Layout &l = ed.layout();
    bool forward = true;
    const Edge *e = edge_by_id(l, edge);
    // The call also fills in the direction used below, so it must come before the side is
    // measured.
    if (!e || !run_for(l, edge, forward))
        return std::nullopt;
    return point_is_left(ed, *e, at, forward);
}

} // namespace

void lay_km_boards(Editor &ed, std::string_view edge, double at) {
    // The last argument is true for the right side. Without a clicked point the side counts as
    // right, so it is true then too.
    if (const std::optional<bool> left = clicked_left_of_run(ed, edge, at))
        (void)ed.apply(
            edit::PlaceBuildings{edit::lineside::km_post_at(ed.layout(), edge, !*left)});
}

void place_whistle_board(Editor &ed, std::string_view edge, double at) {
    const std::optional<bool> left = clicked_left_of_run(ed, edge, at);
    if (!left)
        return;
    // May give no board, in which case no edit is made.
    std::optional<Building> b = edit::lineside::whistle_board_at(ed.layout(), edge, at, !*left);
    if (b)
        (void)ed.apply(edit::PlaceBuilding{std::move(*b)});
}

std::optional<std::string> flex_of(const Layout &l, std::string_view edge) {
    const Edge *e = edge_by_id(l, edge);
    return e ? flex_id(*e) : std::nullopt;
}

void split_flex(Editor &ed, std::string_view edge, double at) {
    const Edge *e = edge_by_id(ed.layout(), edge);
    // A flex id is only found through an existing edge, so past the next check the edge pointer is
    // valid. The distance along this edge becomes a plan point, because the command splits the
    // flex by position.
    std::optional<std::string> flex = e ? flex_id(*e) : std::nullopt;
    if (!flex)
        return;
    (void)ed.apply(edit::SplitFlex{*flex, pose_at(e->geometry, at).pos});
}

std::vector<std::string> delete_edges(const Editor &ed, std::string_view edge) {
    const std::string id(edge);
    // A click inside the selection deletes all of it; a click outside leaves the other selected
    // edges alone.
    if (ed.canvas_state().selected_edges.contains(id))
        return {ed.canvas_state().selected_edges.begin(), ed.canvas_state().selected_edges.end()};
    const std::set<std::string> piece =
        edit::transform::expand_to_pieces(ed.layout(), std::set<std::string>{id});
    return {piece.begin(), piece.end()};
}

void delete_piece(Editor &ed, std::string_view edge) {
    (void)ed.apply(edit::Delete{delete_edges(ed, edge), false});
}

ParallelSides parallel_sides(const Editor &ed, std::string_view edge,
                             const std::optional<Vec2> &point) {
    const Layout &l = ed.layout();
    const Edge *e = edge_by_id(l, edge);
    // The default result keeps the buttons at "left" (-1) and "right" (+1), for each case where no
    // side can be told from the point.
    if (!point || !e)
        return {};
    std::optional<TrackRun> run = grade::run_of_edge(l, edge);
    if (!run)
        return {};
    auto step = std::find_if(run->steps.begin(), run->steps.end(),
                             [&](const RunStep &s) { return s.edge == edge; });
    if (step == run->steps.end())
        return {};
    // The heading is taken where the point projects onto the edge, since it changes along a curve.
    const double along = project(e->geometry, *point).along;
    const Pose pose = pose_at(e->geometry, along);
    const double s = side_of(pose.pos, pose.heading + (step->forward ? 0.0 : 180.0), *point);
    // Within half a millimetre of the track the side is too uncertain to name. Written as a
    // negation so that NaN also ends here.
    if (!(std::abs(s) > 0.5))
        return {};
    // A point at -12 gives here = -1, so the first button lays on the left, where the click was,
    // and the second on the right.
    const double here = s > 0 ? 1.0 : -1.0;
    return ParallelSides{true, here, -here};
}

std::string parallel_system(const Editor &ed) {
    if (!ed.palette_state().palette_system.empty())
        return ed.palette_state().palette_system;
    return ed.layout_systems().front();
}

double parallel_spacing_default(const Editor &ed) {
    const std::optional<double> given = ed.edit_session().library().track_spacing_mm(parallel_system(ed));
    // Checked before the clamp, because clamp would let NaN through.
    if (!given || !std::isfinite(*given))
        return kParallelSpacingDefault;
    // A catalogue value of 250 starts the menu at 200, and one of 10 at 30.
    return std::clamp(*given, kParallelSpacingMin, kParallelSpacingMax);
}

void lay_parallel(Editor &ed, std::string_view edge, double side, double spacing_mm,
                  const std::vector<std::string> &along) {
    (void)ed.apply(edit::Parallel{std::string(edge), side, spacing_mm, parallel_system(ed), along});
}

std::optional<pick::BoardSideAt> board_side_near(const Editor &ed, Vec2 p) {
    const Layout &l = ed.layout();
    // Eight screen points in plan mm: 4 mm at zoom 2, 16 mm at zoom 0.5.
    const double reach = 8.0 / double{ed.canvas_state().view.zoom};
    auto hit = canvas::nearest_board_edge(
        l,
        [&](std::size_t b) {
            return l.boards[b].outline.size() >= 3 && shapes::board_pickable(l, b);
        },
        p, reach);
    if (!hit)
        return std::nullopt;
    return pick::BoardSideAt{hit->board, hit->edge, hit->distance};
}

std::vector<std::size_t> toggled_sides(std::vector<std::size_t> sides, std::size_t s, bool on) {
    // Removing first keeps the list free of repeats when a side is switched on twice. {3, 1} with
    // side 1 becomes {1, 3} when on and {3} when off.
    std::erase(sides, s);
    if (on)
        sides.push_back(s);
    std::sort(sides.begin(), sides.end());
    return sides;
}

void set_side_flag(Editor &ed, std::size_t board, std::size_t side, SideFlag flag, bool on) {
    const Layout &l = ed.layout();
    if (board >= l.boards.size())
        return;
    Board copy = l.boards[board];
    // The flags have separate lists, so one side can be wall and backdrop at once.
    auto &list = flag == SideFlag::Wall ? copy.wall_sides : copy.backdrop_sides;
    list = toggled_sides(std::move(list), side, on);
    (void)ed.apply(edit::UpdateBoard{board, copy});
}

} // namespace cv::gui::context_rows

namespace cv::gui {

namespace {

// The label as an unsigned 32-bit decimal number, a leading "+" allowed.
std::optional<std::uint32_t> scene_number(std::string_view label) {
    if (!label.empty() && label.front() == '+')
        label.remove_prefix(1);
    // One plus was stripped above, so "++5" and "+-5" are refused here, as is a lone "+".
    if (label.empty() || label.front() == '+' || label.front() == '-')
        return std::nullopt;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), n);
    // from_chars stops at the first non-digit, so "12a" is caught by the end check; 4294967296 is
    // caught by the range error.
    if (ec != std::errc{} || end != label.data() + label.size())
        return std::nullopt;
    return n;
}

} // namespace

namespace context_rows {

void place_scene_at(Editor &ed, double x, double y) {
    const Layout &layout = ed.layout();
    // Held in 64 bits so that adding one to the largest 32-bit label does not wrap to 0.
    std::uint64_t highest = 0;
    std::set<std::string> before;
    for (const Scene &s : layout.scenes) {
        before.insert(s.id);
        if (auto n = scene_number(s.label))
            highest = std::max<std::uint64_t>(highest, *n);
    }
    // Labels "2", "A" and "7" give 8; with no numeric label the first scene is 1.
    std::uint64_t next = highest + 1;
    // Past the largest number a label may hold, the smallest one free: a
    // larger one would not count as a number for the next scene.
    if (next > std::numeric_limits<std::uint32_t>::max()) {
        std::set<std::uint32_t> used;
        for (const Scene &s : layout.scenes)
            if (auto n = scene_number(s.label))
                used.insert(*n);
        // With 4294967295, 1 and 2 taken, this settles on 3.
        next = 1;
        while (used.contains(static_cast<std::uint32_t>(next)))
            ++next;
    }
    Scene scene;
    scene.label = std::to_string(next);
    scene.pos = Vec2{x, y};
    if (!ed.apply(edit::PlaceScene{scene}).ok())
        return;
    CanvasState &canvas = ed.canvas_state();
    // The scene was passed without an id, so the new one is found as the id that was not there
    // before. The layout must be read after the edit for this.
    for (const Scene &s : ed.layout().scenes)
        if (!before.contains(s.id)) {
            canvas.selected_edges.clear();
            canvas.selection = Selection{Selection::Kind::Scene, s.id, 0};
            return;
        }
}

void place_hatch_at(Editor &ed, double x, double y) {
    std::set<std::string> before;
    for (const Hatch &h : ed.layout().hatches)
        before.insert(h.id);
    Hatch hatch;
    // A square reaching 150 mm each way: centred on (1000, 500) it spans 850 to 1150 and 350 to
    // 650.
    hatch.outline = {
        {x - 150, y - 150}, {x + 150, y - 150}, {x + 150, y + 150}, {x - 150, y + 150}};
    if (!ed.apply(edit::PlaceHatch{hatch}).ok())
        return;
    CanvasState &canvas = ed.canvas_state();
    // The new hatch is recognised by its id, as in place_scene_at; a refused edit has already
    // returned and left the selection as it was.
    for (const Hatch &h : ed.layout().hatches)
        if (!before.contains(h.id)) {
            canvas.selected_edges.clear();
            canvas.selection = Selection{Selection::Kind::Hatch, h.id, 0};
            return;
        }
}

} // namespace context_rows

} // namespace cv::gui
