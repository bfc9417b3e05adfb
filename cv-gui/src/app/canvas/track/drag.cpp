/*
 * Turns pointer drags on the canvas into pans, band selections, flex handle edits and track moves.
 * `tools::drag_step` picks the kind when a drag starts, updates it while the pointer moves and
 * settles it on release. Between frames the canvas state holds the drag, the samples of the track
 * that stays put and the guides to draw. The steps only recompute a proposed offset or flex from
 * where the drag began; the plan changes when the release builds an edit command and applies it.
 * The queries at the top answer small geometric and lookup questions for those stages.
 */
#include "app/canvas/track/drag.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/piece_path.hpp"
#include "app/core/editor.hpp"
#include "app/core/orders.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui {

// ---- queries ---------------------------------------------------------------------------

namespace tools {

// Returns the first candidate that qualifies, in the order given, not the nearest one. `except`
// leaves out an end that is already spoken for, such as the target of the main join in
// `move_release_command`.
std::optional<OpenEnd> facing_end_near(std::span<const OpenEnd> candidates, const EdgeEnd &except,
                                       Vec2 p, double heading, double max_distance,
                                       double max_angle) {
    for (const OpenEnd &c : candidates) {
        if (c.end == except)
            continue;
        // Written as a negated `<=` so that a distance that is not a number skips the candidate; a
        // plain `>` would let it through.
        if (!(Vec2::distance(c.pos, p) <= max_distance))
            continue;
        // Two ends meet when they point at each other, so the candidate's heading is turned by
        // 180° before comparing. Heading 10 against a candidate at 188 gives 10 - 368 = -358,
        // which wraps to 2° off.
        if (std::fabs(wrap_deg(heading - (c.heading + 180.0))) <= max_angle)
            return c;
    }
    return std::nullopt;
}

// Index of the vertex closest to `p`. On a tie the lower index stays, since only a strictly
// smaller distance replaces it; fewer than two points give 0, so callers that need a real line
// check the size themselves.
std::size_t nearest_vertex(std::span<const Vec2> points, Vec2 p) {
    if (points.size() < 2)
        return 0;
    std::size_t best = 0;
    double best_d = Vec2::distance(points[0], p);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double d = Vec2::distance(points[i], p);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Where a new pin at vertex `k` belongs among pins kept in order along the line: before the first
// pin whose nearest vertex lies past `k`. With pins nearest to vertices 3 and 8, `k` = 5 gives 1
// and `k` = 9 gives none, as no pin follows. A pin nearest to `k` itself stays ahead of the new
// one.
std::optional<std::size_t> pin_insert_index(std::span<const FlexPin> pins,
                                            std::span<const Vec2> points, std::size_t k) {
    if (points.size() < 2)
        return std::nullopt;
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (nearest_vertex(points, Vec2{pins[i].x, pins[i].y}) > k)
            return i;
    return std::nullopt;
}

// Empty entries are skipped, and of two equally long offsets the earlier wins. None comes back
// only when no entry holds a value.
std::optional<Vec2> shortest_offset(std::span<const std::optional<Vec2>> offsets) {
    std::optional<Vec2> best;
    for (const std::optional<Vec2> &o : offsets)
        if (o && (!best || o->length() < best->length()))
            best = o;
    return best;
}

bool any_adoptable(const std::set<std::string> &ids, const Layout &l,
                   const tracklib::Library &lib) {
    return std::any_of(ids.begin(), ids.end(),
                       [&](const std::string &id) { return edit::flex::can_adopt(l, lib, id); });
}

// An id that names no edge counts as not pinned.
bool any_pinned(const std::set<std::string> &ids, const Layout &l) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string &id) {
        const Edge *e = edge_by_id(l, id);
        return e && e->pinned;
    });
}

std::optional<FlexEdit> find_flex(std::span<const FlexEdit> flexes, std::string_view id) {
    for (const FlexEdit &f : flexes)
        if (f.id == id)
            return f;
    return std::nullopt;
}

std::optional<OpenEnd> find_end(std::span<const OpenEnd> ends, const EdgeEnd &end) {
    for (const OpenEnd &e : ends)
        if (e.end == end)
            return e;
    return std::nullopt;
}

std::optional<OpenEnd> first_other_end(std::span<const OpenEnd> ends, const EdgeEnd &end) {
    for (const OpenEnd &e : ends)
        if (!(e.end == end))
            return e;
    return std::nullopt;
}

// One line for each id that names an edge. Unknown ids are dropped, so a line's index need not
// match its id's place in the set.
std::vector<std::vector<Vec2>> shifted_lines(const std::set<std::string> &ids, const Layout &l,
                                             double dx, double dy) {
    std::vector<std::vector<Vec2>> out;
    for (const std::string &id : ids) {
        const Edge *e = edge_by_id(l, id);
        if (!e)
            continue;
        std::vector<Vec2> line = sample_points(e->geometry, 20.0);
        for (Vec2 &p : line)
            p = p + Vec2{dx, dy};
        out.push_back(std::move(line));
    }
    return out;
}

// Shifts first, then turns about the pivot, which is therefore a point in the plan after the
// shift. A pose at (10, 0) shifted by (5, 0) and turned 90° about (10, 0) passes (15, 0) and ends
// at (10, 5), its heading 90° greater. `move_release_command` sends its move and rotation in this
// same order.
OpenEnd move_pose(OpenEnd pose, double dx, double dy, const Turn &turn) {
    const Vec2 p = pose.pos + Vec2{dx, dy};
    if (!turn.active) {
        pose.pos = p;
        return pose;
    }
    const double a = deg_to_rad(turn.degrees);
    const Vec2 v = p - turn.pivot;
    pose.pos = turn.pivot +
               Vec2{v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
    pose.heading = wrap_deg(pose.heading + turn.degrees);
    return pose;
}

// Nodes are tried in the set's sorted order, so the same set on the same plan gives the same end.
std::optional<EdgeEnd> first_open_end_at(const std::set<std::string> &nodes, const Layout &l) {
    for (const std::string &n : nodes)
        if (std::optional<EdgeEnd> e = open_end_at(l, n))
            return e;
    return std::nullopt;
}

} // namespace tools

bool kit_order(const tracklib::Kit &a, const tracklib::Kit &b) {
    return kit_less(a, b);
}

bool plate_order(std::string_view a, std::string_view b) {
    return plate_name_less(a, b);
}

bool on_level(const Layout &l, const LevelKey &level, const Edge &e) {
    return edge_level(l, e) == level;
}

// Six screen points in plan mm, held between 0.5 and 3: zoom 1 gives 3, zoom 4 gives 1.5 and zoom
// 20 gives 0.5. The limits keep guides from grabbing across wide gaps when zoomed out and from
// becoming unreachable when zoomed in.
double guide_tolerance_mm(double zoom) {
    return std::clamp(6.0 / zoom, 0.5, 3.0);
}

// One drawn point inside the box, its border included, is enough to pick an edge; the piece need
// not lie wholly within. `min` must be the lower corner on both axes, which `release_drag`
// arranges.
std::vector<std::string> band_pick(const Layout &l, const DrawnPlan &drawn, Vec2 min, Vec2 max) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        // Drawn paths are matched to the plan's edges by index, so an edge beyond the drawn ones
        // is passed over rather than read out of range.
        if (!drawn.edge_visible(i) || i >= drawn.paths.size())
            continue;
        const auto &pts = drawn.paths[i].points;
        if (std::any_of(pts.begin(), pts.end(), [&](const auto &q) {
                return q.x >= min.x && q.x <= max.x && q.y >= min.y && q.y <= max.y;
            }))
            out.push_back(l.edges[i].id);
    }
    return out;
}

namespace tools {

// The ids of the whole piece under `p`, not just of the edge that was hit, so that a piece made of
// several edges is selected and dragged as one.
std::optional<std::set<std::string>> piece_at(const Editor &ed, Vec2 p, double radius) {
    const DrawnPlan &drawn = ed.drawn_plan();
    const Layout &layout = ed.layout();
    if (!view::first_piece_within(drawn.paths, drawn.pickable, p, radius, drawn.pick_bounds()))
        return std::nullopt;
    const std::optional<view::PieceHit> hit =
        view::nearest_piece(drawn.paths, drawn.pickable, p, radius, drawn.pick_bounds());
    if (!hit || hit->index >= layout.edges.size())
        return std::nullopt;
    return edit::transform::expand_to_pieces(layout, {layout.edges[hit->index].id});
}

} // namespace tools

// ---- the flex tool's handles and joints (canvas/track/flex_handles.hpp) --------------------

namespace {

// The handle or joint within `reach` mm (10 screen points).
std::optional<FlexGrab> grab_flex_handle(const Editor &ed, Vec2 p, double reach) {
    // Reach in points divided by reach in mm gives the zoom back: at zoom 2 the caller passes 10 /
    // 2 = 5 mm, and 10 / 5 is 2.
    return tools::grab_at(ed, tools::kHandleReachPt / reach, p);
}
FlexEdit drag_flex_handle(const Layout &l, const FlexEdit &flex, std::uint8_t handle,
                          std::size_t index, Vec2 p) {
    return tools::drag_handle(l, flex, static_cast<Handle>(handle), index, p);
}
// Every handle but the end tangent maps to joint 0, so this makes sense only for the two tangents;
// `handle_step` calls it for no other handle.
std::optional<FlexEdit> bend_flex_joint(const Layout &l, const FlexEdit &flex, std::uint8_t handle,
                                        Vec2 p) {
    return tools::bend_joint(l, flex, handle == flex_handle::kEndTangent ? 1 : 0, p);
}
std::vector<tools::TrackSample> flex_drag_samples(const Layout &l, const FlexEdit &flex) {
    std::vector<tools::TrackSample> out;
    if (auto samples = tools::flex_samples(l, flex))
        for (const auto &[x, y, heading] : *samples)
            out.push_back({x, y, heading});
    return out;
}

// The typed length along the drag's direction.
std::optional<Vec2> typed_displacement(const CanvasState &app, Vec2 offset) {
    // None tells the release to keep the offset the drag itself reached.
    if (app.typed_value.empty())
        return std::nullopt;
    return tools::typed_move_vector(app, offset.x, offset.y);
}

// Undoes the view: `pan` is the plan point shown at `origin`. In one axis, screen 300 with origin
// 100, zoom 2 and pan 50 gives 200 / 2 + 50 = 150.
Vec2 plan_point(const CanvasState &app, Vec2 screen, Vec2 origin) {
    return (screen - origin) * (1.0 / app.view.zoom) + app.view.pan;
}

// 24 screen points in mm, but at least four times the plan's join tolerance, so that zooming in
// does not shrink the snap below what a join accepts. At zoom 2 a tolerance of 1 gives 12, one of
// 5 gives 20.
double snap_radius(const Layout &l, double zoom) {
    const double screen = 24.0 / zoom;
    const double tol = l.settings.limits().tolerance_mm;
    if (std::isnan(tol))
        return screen;
    return std::max(screen, 4 * tol);
}

std::vector<Vec2> positions(std::span<const OpenEnd> ends) {
    std::vector<Vec2> out;
    out.reserve(ends.size());
    for (const OpenEnd &e : ends)
        out.push_back(e.pos);
    return out;
}

// Chooses what the drag does, by the point where the button went down rather than where the
// pointer is now. A flex handle wins over the piece beneath it, a piece over empty ground, and
// empty ground starts a band.
void start_drag(Editor &ed, const CanvasInput &in, bool may_grab) {
    CanvasState &app = ed.canvas_state();
    const bool run_mode = ed.run_state().run_mode;
    const Vec2 p = plan_point(app, in.press, in.origin);
    const double zoom = app.view.zoom;
    // Set before the tests below, so that a return which chooses nothing else leaves a pan.
    app.drag.state = Drag::Pan{};
    if (std::optional<FlexGrab> g = grab_flex_handle(ed, p, 10.0 / zoom);
        g && in.primary_down && may_grab) {
        // The flex's own edges are left out of the samples, or the guides would line the dragged
        // track up with itself.
        const std::vector<std::string> own = flex_edges(ed.layout(), g->flex.id);
        app.drag_samples = tools::track_samples_except(
            ed.layout(), std::set<std::string>(own.begin(), own.end()));
        app.drag.state = Drag::Handle{std::move(g->flex), static_cast<std::uint8_t>(g->handle),
                                      g->index, std::nullopt};
        return;
    }
    // Run mode edits no track: every drag there pans.
    if (!in.primary_down || in.space || !tool_spec(app.tool).picks || run_mode)
        return;
    std::optional<std::set<std::string>> hit = tools::piece_at(ed, p, 12.0 / zoom);
    if (!hit || hit->empty()) {
        app.drag.state = Drag::Band{p, p};
        return;
    }
    // A piece already selected drags the whole selection along; any other piece is dragged on its
    // own and becomes the selection. One id is enough to test because the hit is a whole piece.
    const bool in_selection = app.selected_edges.contains(*hit->begin());
    const std::set<std::string> set = in_selection ? app.selected_edges.ids() : *hit;
    // Tested before the selection is replaced, so a refused drag leaves the selection as it was.
    // The drag then pans.
    if (tools::any_pinned(set, ed.layout())) {
        ed.core_state().status = i18n::tr("status-pinned");
        return;
    }
    std::set<std::string> group = edit::transform::selection_group(ed.layout(), set, in.alt).group;
    if (!in_selection)
        app.selected_edges = *hit;
    // Must come before `move_drag`, which builds its sample grid from these samples. `move_step`
    // is later given both together, so the samples have to stay unchanged until the release.
    app.drag_samples = tools::track_samples_except(ed.layout(), group);
    Drag::Move m = move_drag(ed.layout(), std::move(group), in.alt, p, app.drag_samples);
    app.drag.state = std::move(m);
}

// Each step starts again from the flex stored in the plan, not from the last step's result, so
// rounding and snaps do not pile up along the drag. If the plan no longer has that flex, the drag
// keeps its last shape.
void handle_step(Editor &ed, Drag::Handle &h, Vec2 p) {
    CanvasState &app = ed.canvas_state();
    const std::optional<FlexEdit> stored =
        tools::find_flex(ed.layout().plan_edits.flex, h.flex.id);
    if (!stored)
        return;
    h.flex = drag_flex_handle(ed.layout(), *stored, h.handle, h.index, p);
    // A tangent handle may share its joint with another flex, which is bent along with it; for
    // other handles a neighbour left from before is cleared.
    h.neighbour = h.handle == flex_handle::kStartTangent || h.handle == flex_handle::kEndTangent
                      ? bend_flex_joint(ed.layout(), *stored, h.handle, p)
                      : std::nullopt;
    const bool free_end = h.handle == flex_handle::kFreeEnd;
    if (free_end || h.handle == flex_handle::kFreeStart) {
        // A free end let go near an end plate lies on its track point,
        // square to the plate.
        const double zoom = app.view.zoom > 0 ? double{app.view.zoom} : 1.0;
        if (const auto plate = edit::modules::plate_near(ed.layout(), p, 24 / zoom)) {
            h.flex = drag_flex_handle(ed.layout(), *stored, h.handle, h.index, plate->at);
            // The free end takes the plate's heading, the free start the opposite one, as the
            // track leaves from there: a plate at 270 gives 270 + 180 = 450, reduced to 90.
            if (std::optional<FreeEnd> &end = free_end ? h.flex.free_end : h.flex.free_start)
                end->heading =
                    free_end ? plate->heading_deg : std::fmod(plate->heading_deg + 180.0, 360.0);
            // The plate wins over the parallel guides, so marks from an earlier step must go.
            app.drag_guides.reset();
            return;
        }
    }
    const std::vector<tools::TrackSample> samples = flex_drag_samples(ed.layout(), h.flex);
    const std::vector<double> spacings = tools::parallel_spacings(ed.layout());
    tools::GuideResult r = tools::parallel_guides(samples, app.drag_samples, spacings,
                                                  guide_tolerance_mm(app.view.zoom));
    // Only a free end follows a guide; the other handles just show the marks. The flex is dragged
    // again to the shifted point and the guides measured anew, so that the marks belong to the
    // shape shown.
    if ((h.handle == flex_handle::kFreeStart || h.handle == flex_handle::kFreeEnd) && r.snapped) {
        h.flex = drag_flex_handle(ed.layout(), *stored, h.handle, h.index, p + r.shift);
        r = tools::parallel_guides(flex_drag_samples(ed.layout(), h.flex), app.drag_samples,
                                   spacings, guide_tolerance_mm(app.view.zoom));
    }
    DragGuides g;
    for (const tools::Guide &m : r.guides)
        g.marks.push_back({m.from, m.to, m.distance, m.snapped});
    app.drag_guides = std::move(g);
}

void release_drag(Editor &ed, const CanvasInput &in) {
    CanvasState &app = ed.canvas_state();
    app.drag_guides.reset();
    app.drag_samples.clear();
    // The drag is taken out before anything is applied, so the canvas no longer holds it while the
    // edit runs. Later branches work on this local copy.
    Drag drag = std::exchange(app.drag, Drag{});
    if (Drag::Band *b = drag.as<Drag::Band>()) {
        // The band may be drawn in any direction, so its corners are sorted here.
        const Vec2 lo{std::min(b->start.x, b->current.x), std::min(b->start.y, b->current.y)};
        const Vec2 hi{std::max(b->start.x, b->current.x), std::max(b->start.y, b->current.y)};
        const std::vector<std::string> picked = band_pick(ed.layout(), ed.drawn_plan(), lo, hi);
        std::set<std::string> pieces = ed.editable_ids(edit::transform::expand_to_pieces(
            ed.layout(), std::set<std::string>(picked.begin(), picked.end())));
        // Shift or the command key adds to the selection. Without them an empty band clears it.
        if (in.shift || in.command)
            app.selected_edges.insert(pieces.begin(), pieces.end());
        else
            app.selected_edges = std::move(pieces);
        return;
    }
    if (Drag::Handle *h = drag.as<Drag::Handle>()) {
        if (std::optional<edit::EditCommand> c = handle_release_command(ed.layout(), *h))
            (void)ed.apply(std::move(*c));
        return;
    }
    if (Drag::Move *m = drag.as<Drag::Move>()) {
        // Read before the typed text is cleared on the next line, which happens even when the move
        // yields no command.
        const std::optional<Vec2> typed = typed_displacement(app, m->offset);
        app.typed_value.clear();
        if (std::optional<edit::EditCommand> c = move_release_command(ed.layout(), *m, typed))
            (void)ed.apply(std::move(*c));
    }
}

} // namespace

// Gathers once what stays the same during the drag, so that `move_step` need not search the plan
// on every frame. `strand` is kept for the commands of the release.
Drag::Move move_drag(const Layout &l, std::set<std::string> group, bool strand, Vec2 start,
                     std::span<const tools::TrackSample> samples) {
    Drag::Move m;
    m.strand = strand;
    m.group = std::move(group);
    for (OpenEnd &e : tools::open_end_poses(l))
        (m.group.contains(e.end.edge) ? m.moving_ends : m.fixed_ends).push_back(std::move(e));
    // A plate's track point faces into its module, as the end of the track
    // beyond the plate would; the moving end meets it facing out.
    for (const edit::modules::PlatePoint &p : edit::modules::plate_track_points(l))
        m.plate_points.push_back({p.plate, p.at, p.heading_deg + 180.0});
    for (const edit::modules::UnprofiledPlate &p : edit::modules::free_plates(l))
        m.end_plates.push_back({p.module_id, p.plate_name, p.a, p.b, p.facing_deg});
    // Built from `fixed_ends` in their order and handed to `move_snap` along with them, so neither
    // may be changed alone.
    m.fixed_grid = tools::PointGrid(positions(m.fixed_ends), 100.0);
    m.sample_grid = tools::sample_grid(samples);
    m.spacings = tools::parallel_spacings(l);
    // The lines at offset zero; `move_step` adds its offset to these.
    m.lines = tools::shifted_lines(m.group, l, 0, 0);
    m.start = start;
    // The key of the group where it started, never 0 (no move).
    std::uint64_t key = 0xcbf29ce484222325ull;
    // Exclusive-or, then multiply, so the order of the values counts too. Edge indices go in by
    // plan order, followed by the bits of the start point.
    const auto mix = [&key](std::uint64_t v) { key = (key ^ v) * 0x100000001b3ull; };
    for (std::size_t k = 0; k < l.edges.size(); ++k)
        if (m.group.contains(l.edges[k].id)) {
            m.edge_indices.push_back(k);
            mix(k);
        }
    mix(std::bit_cast<std::uint64_t>(start.x));
    mix(std::bit_cast<std::uint64_t>(start.y));
    m.key = key | 1;
    return m;
}

// The turn is shown only for a snap that joins, about the point where the ends meet; a snap still
// out of reach previews the shift alone.
MovePreview move_preview(const Drag::Move &m) {
    MovePreview p;
    p.offset = m.offset;
    if (m.snap && m.snap->joins) {
        p.turn_deg = m.snap->turn_deg;
        p.pivot = m.snap->pos;
    }
    return p;
}

// `offset` is the pointer's raw offset; `m.offset` is rewritten from it on each call, then
// corrected by a snap or by guides, never both.
void move_step(Drag::Move &m, const Layout &l, std::span<const tools::TrackSample> others,
               Vec2 offset, double zoom, std::optional<DragGuides> &guides) {
    const double r = snap_radius(l, zoom);
    m.offset = offset;
    // Searched at twice the radius, but joined only within it. With a radius of 12, a gap of 10
    // joins, while one of 18 stays in `m.snap` for the hint and the guides below still apply.
    m.snap = move_snap(m.moving_ends, m.fixed_ends, m.fixed_grid, m.plate_points, m.end_plates,
                       m.offset, 2 * r);
    if (m.snap && m.snap->gap_mm <= r) {
        m.snap->joins = true;
        // Puts the moved end exactly on the snap point, measured from where that end was when the
        // drag began.
        if (std::optional<OpenEnd> e = tools::find_end(m.moving_ends, m.snap->moved))
            m.offset = m.snap->pos - e->pos;
        guides = DragGuides{};
        return;
    }
    const double tol = guide_tolerance_mm(zoom);
    DragGuides g;
    std::vector<OpenEnd> moved = m.moving_ends;
    for (OpenEnd &e : moved)
        e.pos = e.pos + m.offset;
    tools::FacingGuides facing = tools::facing_guides(moved, m.fixed_ends, tol);
    g.line = std::move(facing.guides);
    // The facing shift comes first, so the parallel comparison below sees the track where it
    // already lines up with the other ends.
    if (facing.found)
        m.offset = m.offset + facing.offset;
    // `tools::shifted_lines` at the offset, from the lines taken at the start.
    std::vector<std::vector<Vec2>> lines = m.lines;
    // Rebuilds the points from the starting lines and the current `m.offset`, so calling it twice
    // does not shift them twice.
    auto compare = [&] {
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t k = 0; k < lines[i].size(); ++k)
                lines[i][k] = m.lines[i][k] + m.offset;
        return tools::parallel_guides(tools::sample_polylines(lines), others, m.sample_grid,
                                      m.spacings, tol);
    };
    tools::GuideResult found = compare();
    const std::optional<Vec2> corrections[] = {found.snapped ? std::optional<Vec2>(found.shift)
                                                             : std::nullopt};
    if (std::optional<Vec2> c = tools::shortest_offset(corrections)) {
        m.offset = m.offset + *c;
        // Compared again after the correction, so the marks give distances at the final place.
        found = compare();
    }
    for (const tools::Guide &x : found.guides)
        g.marks.push_back({x.from, x.to, x.distance, x.snapped});
    guides = std::move(g);
}

// Start, move and stop are tested in turn rather than as alternatives, so a frame that reports
// several handles them in that order. True means the drag used this frame's input.
bool tools::drag_step(Editor &ed, const CanvasInput &in, bool may_grab_flex) {
    CanvasState &canvas = ed.canvas_state();
    Drag &drag = canvas.drag;
    View &view = canvas.view;
    if (in.drag_started)
        start_drag(ed, in, may_grab_flex);
    if (in.dragging) {
        const Vec2 p = plan_point(canvas, in.pointer, in.origin);
        if (Drag::Band *b = drag.as<Drag::Band>()) {
            b->current = p;
        } else if (Drag::Handle *h = drag.as<Drag::Handle>()) {
            handle_step(ed, *h, p);
        } else if (Drag::Move *m = drag.as<Drag::Move>()) {
            // Measured from the start point rather than summed from deltas, so a snap in one frame
            // does not displace the next. Shift keeps the larger component only; equal ones leave
            // the vertical.
            Vec2 offset = p - m->start;
            if (in.shift)
                offset = std::fabs(offset.x) > std::fabs(offset.y) ? Vec2{offset.x, 0}
                                                                   : Vec2{0, offset.y};
            move_step(*m, ed.layout(), canvas.drag_samples, offset, view.zoom, canvas.drag_guides);
        } else {
            // Subtracted so that the plan follows the pointer: a delta of 10 at zoom 2 lowers the
            // pan by 5.
            view.pan = view.pan - in.delta * (1.0 / view.zoom);
        }
    }
    if (in.drag_stopped)
        release_drag(ed, in);
    return in.drag_started || in.dragging || in.drag_stopped;
}

// ---- releases --------------------------------------------------------------------------

std::optional<edit::EditCommand> move_release_command(const Layout &l, const Drag::Move &m,
                                                      std::optional<Vec2> typed) {
    // A drag that went nowhere is no edit, even with a length typed, since it has no direction.
    // The negated test also refuses an offset that is not a number.
    if (!(m.offset.length() > 1e-6))
        return std::nullopt;
    // A typed length overrules the snap: the group moves exactly that far, with no turn and no
    // join.
    const MoveSnap *snap = typed || !m.snap ? nullptr : &*m.snap;
    Vec2 d = typed ? *typed : m.offset;
    // A plate takes the end on release whether or not `joins` is set, so the distance is worked
    // out again here.
    if (snap && snap->plate)
        if (std::optional<OpenEnd> e = tools::find_end(m.moving_ends, snap->moved))
            d = snap->pos - e->pos;
    const std::vector<std::string> edges(m.group.begin(), m.group.end());
    edit::Batch batch;
    batch.name = i18n::tr("undo-move");
    batch.commands.push_back(edit::Move{edges, d.x, d.y, 0.0, m.strand});
    const bool joins = snap && snap->joins;
    // The rotation follows the move, and its pivot is where the moved end now lies, so that end
    // stays put while the rest swings round. Negligible turns are left out.
    if (joins && std::fabs(snap->turn_deg) > 1e-9)
        batch.commands.push_back(edit::Rotate{edges, snap->pos, snap->turn_deg, m.strand});
    if (joins && snap->target) {
        batch.commands.push_back(edit::Join{*snap->target, snap->moved});
        batch.name = i18n::tr("undo-move-join");
        const Limits lim = l.settings.limits();
        const tools::Turn turn{true, snap->pos, snap->turn_deg};
        // Other ends of the group may have landed on track as well, as when a piece closes a gap
        // on both sides. The batch is not applied yet, so their final poses are computed here and
        // joined if they fall within the plan's tolerances.
        for (const OpenEnd &e : m.moving_ends) {
            if (e.end == snap->moved)
                continue;
            const OpenEnd moved = tools::move_pose(e, d.x, d.y, turn);
            if (std::optional<OpenEnd> f =
                    tools::facing_end_near(m.fixed_ends, *snap->target, moved.pos, moved.heading,
                                           lim.tolerance_mm, lim.tolerance_deg))
                batch.commands.push_back(edit::Join{f->end, e.end});
        }
    }
    return edit::EditCommand(std::move(batch));
}

std::optional<edit::EditCommand> handle_release_command(const Layout &l, const Drag::Handle &h) {
    const std::optional<FlexEdit> stored = tools::find_flex(l.plan_edits.flex, h.flex.id);
    // A neighbour that the plan no longer holds counts as changed, because none differs from a
    // value.
    const bool neighbour_changed =
        h.neighbour && tools::find_flex(l.plan_edits.flex, h.neighbour->id) != h.neighbour;
    // Releasing a handle where it was grabbed is no edit and no undo step.
    if (stored && *stored == h.flex && !neighbour_changed)
        return std::nullopt;
    // The command is a flex with the command's type around it; the assignment fills only its flex
    // part.
    edit::UpdateFlex working;
    static_cast<FlexEdit &>(working) = h.flex;
    if (!h.neighbour)
        return edit::EditCommand(std::move(working));
    edit::UpdateFlex other;
    static_cast<FlexEdit &>(other) = *h.neighbour;
    // Both flexes go in one batch, so that a single undo restores the joint on both sides.
    edit::Batch batch;
    batch.name = i18n::tr("undo-flex-joint");
    batch.commands.push_back(std::move(working));
    batch.commands.push_back(std::move(other));
    return edit::EditCommand(std::move(batch));
}

// ---- the hint ----------------------------------------------------------------------------

std::optional<std::string> drag_hint(const CanvasState &app) {
    if (app.drag.as<Drag::Band>())
        return i18n::tr("hint-band");
    const Drag::Move *m = app.drag.as<Drag::Move>();
    if (!m)
        return std::nullopt;
    if (!m->snap)
        return i18n::tr("hint-moving");
    const MoveSnap &s = *m->snap;
    const std::string deg = i18n::fmt_decimal(s.angle_deg, 1);
    // Tested before `joins`, so a plate has its own wording at either distance.
    if (s.plate)
        return i18n::tr("hint-snap-plate", {{"plate", *s.plate}, {"deg", deg}});
    const std::string mm = i18n::fmt_decimal(s.gap_mm, 1);
    return i18n::tr(s.joins ? "hint-snap-join" : "hint-snap-far", {{"mm", mm}, {"deg", deg}});
}

} // namespace cv::gui
