// Placing library parts one at a time, turning a placed piece to its next
// port, the helix template, turntables lined up with an open end, and the
// flex tool's second click.

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/canvas/track/attach.hpp"
#include "cv/edit/apply.hpp"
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

constexpr double kTurntableCapturePoints = 48; // beyond the ring, screen points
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

std::size_t App::part_port(std::string_view system, std::string_view part_no) const {
    auto it = part_ports.find(PartKey{system, part_no});
    return it == part_ports.end() ? 0 : it->second;
}

void App::add_part(std::string_view system, std::string_view part_no, std::optional<EdgeEnd> end,
                   std::optional<Vec2> drop) {
    auto found = session.library().find_part(system, part_no);
    if (found && found->def && found->def->kind == tracklib::PartKind::Turntable) {
        add_turntable(system, part_no, drop);
        return;
    }
    if (!drop && !end)
        end = marked_end;
    edit::AddPiece cmd;
    cmd.system = std::string(system);
    cmd.part_no = std::string(part_no);
    cmd.port = part_port(system, part_no);
    const bool placed_free = !end && !drop;
    if (end) {
        cmd.at = end;
    } else if (drop) {
        // A drop within 24 screen points of an end plate's track point lands
        // on it, leading into the module.
        const double zoom = view.zoom > 0 ? double(view.zoom) : 1.0;
        const std::optional<edit::modules::PlatePoint> plate =
            edit::modules::plate_near(layout(), *drop, 24 / zoom);
        if (plate) {
            cmd.pose = Pose{plate->at, std::fmod(plate->heading_deg + 180.0, 360.0)};
            cmd.z = plate->z_mm;
        } else {
            cmd.pose = Pose{*drop, 0};
            cmd.z = 0;
        }
    } else {
        // Nobody chose a place: the board's middle, or the nearest place
        // to it where the new part lies on no track, which it could
        // otherwise be mistaken for being joined to.
        Vec2 at = first_board_middle(layout()).value_or(view_middle());
        if (const auto box = free_part_bounds(session, cmd)) {
            const Vec2 mid = (box->min + box->max) * 0.5;
            at = edit::modules::free_spot_off_track(layout(), box->max.x - box->min.x,
                                                    box->max.y - box->min.y, kFreePartClear,
                                                    at + mid) -
                 mid;
        }
        cmd.pose = Pose{at, 0};
        cmd.z = 0;
    }
    if (!apply(edit::EditCommand(std::move(cmd))))
        return;
    if (placed_free)
        status = i18n::tr("status-placed-free", {{"part", std::string(part_no)}});
    last_part = PartKey{system, part_no};
    note_part_used(*this, system, part_no);
}

void App::turn_piece() {
    const std::size_t pieces = edit::piece_count(layout(), selected_edges);
    std::optional<std::string> edge;
    if (pieces == 1)
        edge = *selected_edges.begin();
    else if (selected_edges.empty() && marked_end)
        edge = marked_end->edge;
    if (!edge) {
        status = i18n::tr("status-turn-what");
        return;
    }
    const bool had_selection = !selected_edges.empty();
    auto outcome = apply(edit::EditCommand(edit::TurnPiece{*edge}));
    if (!outcome)
        return;
    if (had_selection)
        selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
    if (outcome->changed.empty())
        return;
    const std::string_view piece = piece_id_of(outcome->changed.front());
    const auto &added = layout().plan_edits.added;
    auto it = std::find_if(added.begin(), added.end(),
                           [&](const AddedPiece &p) { return p.id == piece; });
    if (it == added.end())
        return;
    part_ports[PartKey{it->system, it->part_no}] = it->port;
}

void App::add_helix() {
    json::Object params;
    if (!palette_system.empty())
        params.push_back({"system", json::Value(palette_system)});
    edit::ApplyTemplate cmd;
    cmd.generator = "helix";
    cmd.params = json::Value(std::move(params));
    cmd.at = marked_end;
    auto outcome = apply(edit::EditCommand(std::move(cmd)));
    if (outcome)
        selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
}

FlexEdit App::new_flex(EdgeEnd from, std::optional<EdgeEnd> to,
                       std::optional<FreeEnd> free_end) const {
    FlexEdit f;
    f.id = next_flex_id(layout());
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

void App::add_turntable(std::string_view system, std::string_view part_no, std::optional<Vec2> at) {
    const Vec2 fallback = at ? *at : first_board_middle(layout()).value_or(view_middle());
    edit::PlaceTurntable place;
    place.system = std::string(system);
    place.part_no = std::string(part_no);
    place.layer = current_layer;
    place.centre = fallback;

    auto found = session.library().find_part(system, part_no);
    std::optional<edit::turntable::RingGeometry> ring;
    if (found && found->def)
        ring = edit::turntable::ring_geometry(*found->def);

    std::optional<edit::EditCommand> cmd;
    if (ring) {
        const auto stops = edit::turntable::ring_stops(*found->def, *ring, edit::turntable::kStops);
        std::size_t r = 0;
        if (!stops.empty()) {
            auto turn = part_turns.find(PartKey{system, part_no});
            const std::size_t step =
                turn == part_turns.end() ? 0 : std::size_t(std::max(turn->second, 0));
            r = stops[step % stops.size()];
        }
        // The open end to line up with: nearest the point within the ring
        // and a margin, or the marked end while it is open.
        std::optional<std::pair<EdgeEnd, EndPose>> target;
        const double capture = ring->outer + kTurntableCapturePoints / double(view.zoom);
        double best = capture;
        for (const std::string &node : open_end_nodes(layout())) {
            auto end = open_end_at(layout(), node);
            if (!end)
                continue;
            auto pose = end_pose(layout(), *end);
            if (!pose)
                continue;
            if (at) {
                const double d = std::hypot(pose->x - at->x, pose->y - at->y);
                if (d <= best && (!target || d < best)) {
                    best = d;
                    target = {{*end, *pose}};
                }
            } else if (marked_end && *end == *marked_end) {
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
            place.id = edit::next_piece_id(layout());
            std::vector<std::uint64_t> tracks(stops.begin(), stops.end());
            if (std::find(tracks.begin(), tracks.end(), r) == tracks.end()) {
                tracks.push_back(r);
                std::sort(tracks.begin(), tracks.end());
            }
            place.tracks = std::move(tracks);
            const double h = deg_to_rad(pose.heading);
            place.centre =
                Vec2{pose.x + ring->outer * std::cos(h), pose.y + ring->outer * std::sin(h)};
            place.heading = pose.heading + 180 - kRingStep * double(r);
            place.z = pose.z;
            edit::Batch batch;
            batch.name = i18n::tr("ed-turntable", {{"part", std::string(part_no)}});
            batch.commands.emplace_back(place);
            batch.commands.emplace_back(
                edit::Join{end, EdgeEnd{edit::turntable::ring_track_id(place.id, r), End::B}});
            cmd = edit::EditCommand(std::move(batch));
        }
    }
    if (!cmd)
        cmd = edit::EditCommand(std::move(place));
    auto outcome = apply(std::move(*cmd));
    if (!outcome)
        return;
    selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
    selection = Selection{};
    marked_end.reset();
    last_part = PartKey{system, part_no};
    note_part_used(*this, system, part_no);
}

void App::add_chosen_part(std::optional<EdgeEnd> end) {
    if (!chosen_part) {
        status = i18n::tr("status-choose-part");
        return;
    }
    add_part(palette_system, *chosen_part, std::move(end), std::nullopt);
}

void App::lay_flex(std::optional<EdgeEnd> clicked, Vec2 point) {
    std::optional<EndPose> start;
    if (flex_start) {
        start = end_pose(layout(), *flex_start);
        if (!start)
            return; // the end is gone; the pending start stays
    } else if (flex_plate_start) {
        const auto &p = *flex_plate_start;
        start = EndPose{p[0], p[1], p[2], p[3]};
    } else {
        return;
    }
    const std::optional<EdgeEnd> from_end = flex_start;
    flex_start.reset();
    flex_plate_start.reset();

    std::optional<FreeEnd> free_end;
    if (!clicked) {
        const double zoom = view.zoom > 0 ? double(view.zoom) : 1.0;
        if (const auto plate = edit::modules::plate_near(layout(), point, 24 / zoom)) {
            free_end = FreeEnd{plate->at.x, plate->at.y, plate->heading_deg};
        } else {
            const Pose end = geom::arc_end_pose(Pose{{start->x, start->y}, start->heading}, point);
            free_end = FreeEnd{point.x, point.y, end.heading};
        }
    }
    FlexEdit flex = new_flex(from_end.value_or(EdgeEnd{}), clicked, free_end);
    if (!from_end)
        flex.free_start = FreeEnd{start->x, start->y, start->heading};

    // The start node and the flex go in together or not at all.
    auto done = try_edit([&](Layout &l) -> Status {
        if (flex.free_start)
            l.nodes.push_back(Node{flex.start_node_id(), Vec3{start->x, start->y, start->z}});
        return add_flex(l, flex);
    });
    if (!done.ok()) {
        status = i18n::tr("status-flex-failed", {{"error", done.error()}});
        return;
    }
    status = i18n::tr("status-flex-laid");
    std::vector<std::string> edges = flex_edges(layout(), flex.id);
    selected_edges = std::set<std::string>(edges.begin(), edges.end());
    selection = edges.empty() ? Selection{Selection::Kind::Piece, flex.id, 0}
                              : Selection{Selection::Kind::Piece, edges.front(), 0};
}

Vec2 App::view_middle() const {
    const double zoom = view.zoom > 0 ? double(view.zoom) : 1.0;
    return Vec2{view.pan.x + canvas_rect.w / 2 / zoom, view.pan.y + canvas_rect.h / 2 / zoom};
}

bool App::place_flex(std::optional<EdgeEnd> end, std::optional<Vec2> at) {
    const double length =
        flex_card && flex_card->length_mm > 0 ? flex_card->length_mm : tools::kFlexDropDefaultMm;
    Vec2 start;
    double heading = 0;
    if (end) {
        const std::optional<EndPose> pose = end_pose(layout(), *end);
        if (!pose)
            return false;
        start = {pose->x, pose->y};
        heading = pose->heading;
    } else {
        Vec2 middle = view_middle();
        if (!layout().boards.empty())
            if (const auto b = layout().boards.front().bounds())
                middle = {(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2};
        start = at ? *at : Vec2{middle.x - length / 2, middle.y};
    }
    const Vec2 far = start + dir(heading) * length;
    edit::AddFlex cmd;
    static_cast<FlexEdit &>(cmd) =
        new_flex(end.value_or(EdgeEnd{}), std::nullopt, FreeEnd{far.x, far.y, heading});
    if (!end)
        cmd.free_start = FreeEnd{start.x, start.y, 0};
    const std::string id = cmd.id;
    if (!apply(edit::EditCommand(std::move(cmd))))
        return false;
    marked_end = open_end_at_point(layout(), far);
    const std::vector<std::string> edges = flex_edges(layout(), id);
    selected_edges = std::set<std::string>(edges.begin(), edges.end());
    return true;
}

} // namespace cv::gui
