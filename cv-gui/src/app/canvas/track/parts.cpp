// Placing library parts one at a time, turning a placed piece to its next
// port, the helix template, turntables lined up with an open end, and the
// flex tool's second click.

#include "app/canvas/track/parts.hpp"

#include <algorithm>
#include <cmath>

#include "app/canvas/track/helix_window.hpp"
#include "app/core/editor.hpp"
#include "app/palette/palette.hpp"
#include "app/plan_objects/layers.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/free_spot.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace {

// Divided by the zoom before use, so the margin looks the same on screen at any scale.
constexpr double kTurntableCapturePoints = 48; // beyond the ring, screen points
// Ring track r lies r steps round the ring: track 4 is at 30 degrees. The headings below subtract
// this angle to bring the chosen track to the wanted side.
constexpr double kRingStep = 7.5;              // degrees between ring stops
constexpr double kFreePartClear = 50;          // mm between a part placed free and other track

// The middle of the first board's bounds, when it has an outline.
std::optional<Vec2> first_board_middle(const Layout &l) {
    if (l.boards.empty())
        return std::nullopt;
    auto b = l.boards.front().bounds();
    if (!b)
        return std::nullopt;
    return Vec2{(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2};
}

// The part's extent laid free at the origin with heading 0 (its centre
// line, mm), as `cmd` lays it; none for a part that cannot be laid.
std::optional<edit::modules::Box> free_part_bounds(const edit::EditSession &s, edit::AddPiece cmd) {
    // Position and height are cleared so that the box is relative to the part's own origin. cmd is
    // a copy, so the caller's command keeps its values, and the trial runs on an empty layout
    // rather than the plan.
    cmd.at.reset();
    cmd.pose = Pose{{0, 0}, 0};
    cmd.z = 0;
    Layout scratch;
    if (!edit::apply_command(scratch, s.library(), s.extensions(),
                             edit::EditCommand(std::move(cmd))))
        return std::nullopt;
    std::vector<Vec2> points;
    for (const Edge &e : scratch.edges) {
        std::vector<Vec2> more = sample_points(e.geometry, 20.0);
        points.insert(points.end(), more.begin(), more.end());
    }
    return edit::modules::outline_bounds({points});
}

} // namespace

namespace tools {

std::size_t part_port(const CanvasState &canvas, std::string_view system, std::string_view part_no) {
    auto it = canvas.part_ports.find(PartKey{system, part_no});
    return it == canvas.part_ports.end() ? 0 : it->second;
}

// The place is chosen in this order: the end given, the drop point, the marked end, then a free
// spot. The marked end counts only when neither of the first two is given, and an end wins over a
// drop when both are.
void add_part(Editor &ed, std::string_view system, std::string_view part_no,
              std::optional<EdgeEnd> end, std::optional<Vec2> drop) {
    CanvasState &canvas = ed.canvas_state();
    const Layout &layout = ed.layout();
    // Turntables leave before the marked end is filled in; add_turntable looks at that end itself.
    auto found = ed.edit_session().library().find_part(system, part_no);
    if (found && found->def && found->def->kind == tracklib::PartKind::Turntable) {
        add_turntable(ed, system, part_no, drop);
        return;
    }
    if (!drop && !end)
        end = canvas.marked_end;
    edit::AddPiece cmd;
    cmd.system = std::string(system);
    cmd.part_no = std::string(part_no);
    cmd.port = part_port(canvas, system, part_no);
    // Taken after the marked end had its chance, so it is true only when nothing at all named a
    // place.
    const bool placed_free = !end && !drop;
    if (end) {
        cmd.at = end;
    } else if (drop) {
        // A drop within 24 screen points of an end plate's track point lands
        // on it, leading into the module.
        const double zoom = canvas.view.zoom > 0 ? double(canvas.view.zoom) : 1.0;
        // Dividing by the zoom turns screen points into plan units: at zoom 2 the reach is 12 mm.
        const std::optional<edit::modules::PlatePoint> plate =
            edit::modules::plate_near(layout, *drop, 24 / zoom);
        if (plate) {
            // The plate's heading is reversed because the part starts at the plate and runs
            // inward: 270 becomes 450 and wraps to 90.
            cmd.pose = Pose{plate->at, std::fmod(plate->heading_deg + 180.0, 360.0)};
            cmd.z = plate->z_mm;
        } else {
            cmd.pose = Pose{*drop, 0};
            cmd.z = 0;
        }
    } else {
        // Nobody chose a place: the board's middle, or the nearest place
        // to it where the new part lies on no track, which it could
        // otherwise be mistaken for being joined to, and under no building
        // (the checks would name the building as standing on the track).
        Vec2 at = first_board_middle(layout).value_or(ed.view_middle());
        // The search works on the centre of the box, while a pose sets the part's origin, so mid
        // is added before and taken off after. With at.x 500 and mid.x 100 the search starts from
        // 600; if it answers 650, the origin goes to 550. When the part has no box, the starting
        // point is kept.
        if (const auto box = free_part_bounds(ed.edit_session(), cmd)) {
            const Vec2 mid = (box->min + box->max) * 0.5;
            at = edit::modules::free_spot_off_track_and_buildings(
                     layout, box->max.x - box->min.x, box->max.y - box->min.y, kFreePartClear,
                     at + mid) -
                 mid;
        }
        cmd.pose = Pose{at, 0};
        cmd.z = 0;
    }
    // A failed edit returns here, so the last part and the palette's record of used parts stay as
    // they were.
    if (!ed.apply(edit::EditCommand(std::move(cmd))))
        return;
    if (placed_free)
        ed.core_state().status = i18n::tr("status-placed-free", {{"part", std::string(part_no)}});
    canvas.last_part = PartKey{system, part_no};
    note_part_used(ed.palette_state(), system, part_no);
}

// Works on one piece: the selected one, or with nothing selected the one at the marked end. The
// port it ends up with is stored in part_ports, where part_port finds it when the same part is
// next added.
void turn_piece(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    // Counts pieces rather than edges, since one piece may own several edges. When the count is 1,
    // any selected edge names the piece, so the first will do.
    const std::size_t pieces = edit::piece_count(ed.layout(), canvas.selected_edges);
    std::optional<std::string> edge;
    if (pieces == 1)
        edge = *canvas.selected_edges.begin();
    else if (canvas.selected_edges.empty() && canvas.marked_end)
        edge = canvas.marked_end->edge;
    if (!edge) {
        ed.core_state().status = i18n::tr("status-turn-what");
        return;
    }
    // Noted before the edit so that a turn made through the marked end alone does not leave a
    // selection behind.
    const bool had_selection = !canvas.selected_edges.empty();
    auto outcome = ed.apply(edit::EditCommand(edit::TurnPiece{*edge}));
    if (!outcome)
        return;
    if (had_selection)
        canvas.selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
    if (outcome->changed.empty())
        return;
    // The piece is looked up again in the edited plan, because the port to remember is the one it
    // has after the turn.
    const std::string_view piece = piece_id_of(outcome->changed.front());
    const auto &added = ed.layout().plan_edits.added;
    auto it = std::find_if(added.begin(), added.end(),
                           [&](const AddedPiece &p) { return p.id == piece; });
    if (it == added.end())
        return;
    canvas.part_ports[PartKey{it->system, it->part_no}] = it->port;
}

namespace {

// The system is settled first because the generator's other defaults are asked for that system. A
// null default is left out, so the value counts as not given. Without a helix generator the result
// holds the system alone.
json::Value helix_defaults(const Editor &ed) {
    const std::string &palette_system = ed.palette_state().palette_system;
    const std::string system = !palette_system.empty() ? palette_system : ed.layout_systems().front();
    json::Object params;
    params.push_back({"system", json::Value(system)});
    if (const edit::TemplateGenerator *g = ed.edit_session().extensions().generator_by_id("helix"))
        for (const edit::TemplateParam &p : g->layout_params(ed.layout(), ed.edit_session().library(), system))
            if (p.key != "system" && !p.default_value.is_null())
                params.push_back({p.key, p.default_value});
    return json::Value(std::move(params));
}

} // namespace

void open_helix(Editor &ed) { ed.canvas_state().helix_params = helix_defaults(ed); }

void add_helix(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    auto outcome = ed.apply(edit::EditCommand(
        helix_command(ed, canvas.helix_params ? *canvas.helix_params : helix_defaults(ed))));
    // On failure helix_params is kept, so the values entered are not lost.
    if (!outcome)
        return;
    canvas.helix_params.reset();
    canvas.selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
}

// The id is the next one in the layout as it is now, so the record should be added before another
// flex is made. A card length of 0 or less leaves max_len_mm at its default.
FlexEdit new_flex(const Editor &ed, EdgeEnd from, std::optional<EdgeEnd> to,
                  std::optional<FreeEnd> free_end) {
    const std::optional<FlexCard> &flex_card = ed.canvas_state().flex_card;
    FlexEdit f;
    f.id = next_flex_id(ed.layout());
    f.from = std::move(from);
    f.to = std::move(to);
    f.free_end = free_end;
    f.auto_handles = true;
    if (flex_card) {
        f.part_no = flex_card->part;
        if (flex_card->length_mm > 0)
            f.max_len_mm = flex_card->length_mm;
    }
    return f;
}

// Chooses which ring track faces the layout, then looks for an open end to meet it. With such an
// end the turntable is moved and turned to fit and joined in the same batch; without one, or when
// the part has no ring geometry, it is placed on its own at the fallback centre.
void add_turntable(Editor &ed, std::string_view system, std::string_view part_no,
                   std::optional<Vec2> at) {
    CanvasState &canvas = ed.canvas_state();
    const Layout &layout = ed.layout();
    const Vec2 fallback = at ? *at : first_board_middle(layout).value_or(ed.view_middle());
    edit::PlaceTurntable place;
    place.system = std::string(system);
    place.part_no = std::string(part_no);
    place.layer = layers::current_layer(ed);
    place.centre = fallback;

    auto found = ed.edit_session().library().find_part(system, part_no);
    std::optional<edit::turntable::RingGeometry> ring;
    if (found && found->def)
        ring = edit::turntable::ring_geometry(*found->def);

    std::optional<edit::EditCommand> cmd;
    if (ring) {
        const auto stops = edit::turntable::ring_stops(*found->def, *ring, edit::turntable::kStops);
        std::size_t r = 0;
        if (!stops.empty()) {
            // The stored turn count steps through the stops and wraps round: with stops 0, 2 and
            // 4, a count of 4 gives 4 % 3 = 1, which is track 2. A negative count is treated as 0.
            auto turn = canvas.part_turns.find(PartKey{system, part_no});
            const std::size_t step =
                turn == canvas.part_turns.end() ? 0 : std::size_t(std::max(turn->second, 0));
            r = stops[step % stops.size()];
        }
        // The open end to line up with: nearest the point within the ring
        // and a margin, or the marked end while it is open.
        std::optional<std::pair<EdgeEnd, EndPose>> target;
        const double capture = ring->outer + kTurntableCapturePoints / double(canvas.view.zoom);
        double best = capture;
        for (const std::string &node : open_end_nodes(layout)) {
            auto end = open_end_at(layout, node);
            if (!end)
                continue;
            auto pose = end_pose(layout, *end);
            if (!pose)
                continue;
            // With a point given, the nearest end within reach wins. The first may lie exactly on
            // the limit, later ones have to be strictly nearer, so a tie keeps the earlier end.
            // Without a point the marked end is taken, provided it is still among the open ends.
            if (at) {
                const double d = std::hypot(pose->x - at->x, pose->y - at->y);
                if (d <= best && (!target || d < best)) {
                    best = d;
                    target = {{*end, *pose}};
                }
            } else if (canvas.marked_end && *end == *canvas.marked_end) {
                target = {{*end, *pose}};
                break;
            }
        }
        if (!target) {
            place.heading = -kRingStep * double(r);
        } else {
            const auto &[end, pose] = *target;
            // The id the command would choose, given so that the join can
            // name the ring track before the piece exists.
            place.id = edit::next_piece_id(layout);
            std::vector<std::uint64_t> tracks(stops.begin(), stops.end());
            // r comes from stops unless that list is empty, when it is 0. Adding it then makes
            // sure the ring track named by the join is laid.
            if (std::find(tracks.begin(), tracks.end(), r) == tracks.end()) {
                tracks.push_back(r);
                std::sort(tracks.begin(), tracks.end());
            }
            place.tracks = std::move(tracks);
            const double h = deg_to_rad(pose.heading);
            // The centre lies one outer radius beyond the end, along its heading, so the ring's
            // edge touches the end. An end at (100, 0) with heading 0 and an outer radius of 150
            // gives (250, 0). Track r then has to point back at the end: for r = 4 the heading is
            // 0 + 180 - 30 = 150.
            place.centre =
                Vec2{pose.x + ring->outer * std::cos(h), pose.y + ring->outer * std::sin(h)};
            place.heading = pose.heading + 180 - kRingStep * double(r);
            place.z = pose.z;
            edit::Batch batch;
            batch.name = i18n::tr("ed-turntable", {{"part", std::string(part_no)}});
            // The turntable comes first because the join refers to its ring track. place is
            // copied, not moved, as its id is read again for the join.
            batch.commands.emplace_back(place);
            batch.commands.emplace_back(
                edit::Join{end, EdgeEnd{edit::turntable::ring_track_id(place.id, r), End::B}});
            cmd = edit::EditCommand(std::move(batch));
        }
    }
    // Reached without a command when there is no ring or no end to line up with; place then still
    // has the fallback centre.
    if (!cmd)
        cmd = edit::EditCommand(std::move(place));
    auto outcome = ed.apply(std::move(*cmd));
    if (!outcome)
        return;
    canvas.selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
    canvas.selection = Selection{};
    canvas.marked_end.reset();
    canvas.last_part = PartKey{system, part_no};
    note_part_used(ed.palette_state(), system, part_no);
}

// With no end given, add_part falls back to the marked end.
void add_chosen_part(Editor &ed, std::optional<EdgeEnd> end) {
    const std::optional<std::string> &chosen_part = ed.canvas_state().chosen_part;
    if (!chosen_part) {
        ed.core_state().status = i18n::tr("status-choose-part");
        return;
    }
    add_part(ed, ed.palette_state().palette_system, *chosen_part, std::move(end), std::nullopt);
}

// The start is either a track end or a plate point, and the finish is the clicked end, a nearby
// plate or the bare point. Without a pending start nothing happens.
void lay_flex(Editor &ed, std::optional<EdgeEnd> clicked, Vec2 point) {
    CanvasState &canvas = ed.canvas_state();
    std::string &status = ed.core_state().status;
    std::optional<EndPose> start;
    if (canvas.flex_start) {
        start = end_pose(ed.layout(), *canvas.flex_start);
        if (!start)
            return; // the end is gone; the pending start stays
    } else if (canvas.flex_plate_start) {
        const auto &p = *canvas.flex_plate_start;
        start = EndPose{p[0], p[1], p[2], p[3]};
    } else {
        return;
    }
    // Copied before the reset, as it is needed for the record below. Both pending starts are
    // cleared from here on, so a flex that cannot be laid also ends the pending start.
    const std::optional<EdgeEnd> from_end = canvas.flex_start;
    canvas.flex_start.reset();
    canvas.flex_plate_start.reset();

    std::optional<FreeEnd> free_end;
    if (!clicked) {
        const double zoom = canvas.view.zoom > 0 ? double(canvas.view.zoom) : 1.0;
        if (const auto plate = edit::modules::plate_near(ed.layout(), point, 24 / zoom)) {
            // The plate's heading is used as it is, unlike in add_part: the flex arrives at the
            // plate and does not set out from it.
            free_end = FreeEnd{plate->at.x, plate->at.y, plate->heading_deg};
        } else {
            // The arc supplies just the heading at the far end; the position is the point itself.
            const Pose end = geom::arc_end_pose(Pose{{start->x, start->y}, start->heading}, point);
            free_end = FreeEnd{point.x, point.y, end.heading};
        }
    }
    // An empty EdgeEnd stands for a start that is not on track, and free_start then carries the
    // position.
    FlexEdit flex = new_flex(ed, from_end.value_or(EdgeEnd{}), clicked, free_end);
    if (!from_end)
        flex.free_start = FreeEnd{start->x, start->y, start->heading};

    // The start node and the flex go in together or not at all.
    auto done = ed.try_edit([&](Layout &l) -> Status {
        // The node is added before the flex that starts from it. It also carries the height, which
        // is not passed to free_start.
        if (flex.free_start)
            l.nodes.push_back(Node{flex.start_node_id(), Vec3{start->x, start->y, start->z}});
        return add_flex(l, flex);
    });
    if (!done.ok()) {
        status = i18n::tr("status-flex-failed", {{"error", done.error()}});
        return;
    }
    status = i18n::tr("status-flex-laid");
    std::vector<std::string> edges = flex_edges(ed.layout(), flex.id);
    canvas.selected_edges = std::set<std::string>(edges.begin(), edges.end());
    // When the flex has no edges to select, its own id is selected instead.
    canvas.selection = edges.empty() ? Selection{Selection::Kind::Piece, flex.id, 0}
                                     : Selection{Selection::Kind::Piece, edges.front(), 0};
}

Vec2 view_middle(const CanvasState &canvas) {
    const View &view = canvas.view;
    const double zoom = view.zoom > 0 ? double(view.zoom) : 1.0;
    // Half the canvas size is divided by the zoom to get plan units: pan 100, width 800 and zoom 2
    // give 100 + 200 = 300.
    return Vec2{view.pan.x + canvas.canvas_rect.w / 2 / zoom, view.pan.y + canvas.canvas_rect.h / 2 / zoom};
}

} // namespace tools

} // namespace cv::gui
