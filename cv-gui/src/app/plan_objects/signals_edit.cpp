/*
 * Works out where signals stand beside the track, picks them by their foot, turns pointer input
 * into signal edits and computes the port lists a kind needs. A drag runs over several frames: its
 * start stores a copy of the picked signal in `dragged_signal`, the following frames put that copy
 * on the nearest track point, and the release applies it as a single `PlaceSignal`. The layout
 * keeps the old signal until then, so dropping the copy cancels the drag. The port functions
 * return lists and apply nothing.
 */
#include "app/plan_objects/signals_edit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "app/core/editor.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/geom.hpp"

namespace cv::gui {

namespace {

// A signal's foot stands this far (mm at 1:1) beside the track.
constexpr double kFootFullSize = 2610;
// Screen points of the pick reach and of the drag's search for track.
constexpr double kPickPoints = 8, kTrackSearchPoints = 40;
// Least reaches in plan mm, which take over when zoomed in. The pick's 8 points are 16 mm at zoom
// 0.5, but only 4 mm at zoom 2, where 6 mm is used instead.
constexpr double kPickFloorMm = 6, kTrackSearchFloorMm = 60;

const Signal *find_signal(const Layout &l, std::string_view id) {
    for (const Signal &s : l.signals)
        if (s.id == id)
            return &s;
    return nullptr;
}

// The facing heading at the signal's place along its edge.
double facing_heading(const Edge &e, const Signal &s) {
    // An offset past the end is read at the end: 120 on a 100 mm edge gives the pose at 100. A NaN
    // length sets no such limit. The heading returned is not reduced to one turn (270 facing
    // `BtoA` gives 450), so comparisons must reduce it.
    const double at = std::isnan(e.length_mm) ? s.offset_mm : std::min(s.offset_mm, e.length_mm);
    return e.pose_at(at).heading + (s.facing == Dir::BtoA ? 180.0 : 0.0);
}

void select_signal(Editor &ed, const std::string &id) {
    CanvasState &canvas = ed.canvas_state();
    canvas.selected_edges.clear();
    canvas.marked_end.reset();
    canvas.selection = Selection{.kind = Selection::Kind::Signal, .id = id, .index = 0, .at = 0};
}

// Undoes the view: with the origin at x 100, zoom 2 and pan x 50, screen x 300 becomes plan x 150.
Vec2 plan_of(const Editor &ed, const CanvasInput &in, Vec2 screen) {
    const CanvasState &canvas = ed.canvas_state();
    return (screen - in.origin) * (1.0 / double{canvas.view.zoom}) + canvas.view.pan;
}

// The edge and the nominal distance along it of the track point nearest
// to `p` within `reach` mm.
std::optional<std::pair<const Edge *, double>> nearest_track_point(const Layout &l, Vec2 p,
                                                                   double reach) {
    std::optional<std::pair<const Edge *, double>> best;
    double best_d = reach;
    for (const Edge &e : l.edges) {
        const Projection pr = project(e.geometry, p);
        // Written as a negation so that a NaN distance is skipped too. A distance equal to the
        // best passes, so the reach itself counts and the later edge wins a tie.
        if (!(pr.distance <= best_d))
            continue;
        const double g = e.geometry_length();
        // The projection measures along the drawn geometry while offsets count in the edge's
        // nominal length: 50 along a 200 mm curve with a nominal 100 mm becomes 25. Geometry
        // without length gives 0 instead of a division by zero.
        const double nominal = g > 0 ? pr.along * e.length_mm / g : 0;
        best_d = pr.distance;
        best = std::pair{&e, std::clamp(nominal, 0.0, e.length_mm)};
    }
    return best;
}

} // namespace

namespace signals {

std::optional<SignalPlace> place_of(const Layout &l, const Signal &s) {
    const Edge *e = edge_by_id(l, s.edge);
    if (!e)
        return std::nullopt;
    const double at = std::isnan(e->length_mm) ? s.offset_mm : std::min(s.offset_mm, e->length_mm);
    const Pose pose = e->pose_at(at);
    const double heading = facing_heading(*e, s);
    // At 1:87 the foot stands 2610 / 87 = 30 mm from the track; a scale below 1 counts as 1. Left
    // and right are as seen along the facing heading, so turning a signal round also moves its
    // foot across the track.
    const double scale = std::max(l.settings.effective_scale(), 1.0);
    const double side = (s.left ? -1.0 : 1.0) * kFootFullSize / scale;
    return SignalPlace{
        .track = pose.pos, .heading = heading, .foot = pose.pos + dir(heading + 90.0) * side};
}

std::optional<std::pair<std::string, double>> nearest(const Editor &ed, Vec2 p,
                                                      double tolerance_mm) {
    const Layout &l = ed.layout();
    const double reach = std::max(tolerance_mm, kPickFloorMm);
    std::optional<std::pair<std::string, double>> best;
    for (const Signal &s : l.signals) {
        const std::optional<SignalPlace> place = place_of(l, s);
        if (!place)
            continue;
        const double d = Vec2::distance(place->foot, p);
        if (d <= reach && (!best || d < best->second))
            best = std::pair{s.id, d};
    }
    return best;
}

} // namespace signals

namespace signals {

std::size_t ports_needed(SignalKind kind) {
    const std::vector<SignalAspect> aspects = default_aspects(kind);
    return aspects.empty() ? 1 : std::max<std::size_t>(aspects.front().ports.size(), 1);
}

Result<std::vector<Port>> ports_for_kind(const Layout &l, SignalKind kind,
                                         const std::vector<Port> &current) {
    const std::size_t n = ports_needed(kind);
    std::vector<Port> out(current.begin(),
                          current.begin() + static_cast<std::ptrdiff_t>(std::min(n, current.size())));
    // A long enough list returns here without asking for free addresses: ports 5, 6, 7 for a kind
    // that needs two give 5, 6.
    if (out.size() == n)
        return out;
    const std::optional<std::string> interface =
        out.empty() ? std::nullopt : out.front().interface;
    // Asks only for the ports still missing. If they cannot be had the error is passed on and the
    // kept ports are not returned as a partial list.
    auto free = next_free_ports(l, static_cast<std::uint16_t>(n - out.size()));
    if (!free.ok())
        return free.take_error();
    for (std::uint16_t address : *free)
        out.push_back(Port{.address = address, .interface = interface});
    return out;
}

std::vector<Port> with_address(const Signal &s, std::size_t index, std::uint16_t address) {
    std::vector<Port> ports = s.ports;
    if (ports.size() < ports_needed(s.kind))
        ports.resize(ports_needed(s.kind), Port{.address = 0, .interface = std::nullopt});
    if (index < ports.size())
        ports[index].address = address;
    // Drops the padding added above as well as an address set to 0, so later ports move up:
    // clearing index 0 of 12, 13 leaves 13 at index 0.
    std::erase_if(ports, [](const Port &p) { return p.address == 0; });
    return ports;
}

bool signal_canvas(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    // Without a picking tool, or in run mode, a drag under way is dropped without an edit.
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode) {
        objects.dragged_signal.reset();
        return false;
    }
    const Layout &l = ed.layout();
    const double zoom = std::max(double{canvas.view.zoom}, 1e-6);
    const double pick_mm = kPickPoints / zoom;
    // The hit is tested at the press point because the pointer may already have left the signal
    // when the drag starts. A miss returns false and leaves the drag to other handlers.
    if (in.drag_started && in.primary_down && !in.space) {
        if (const auto hit = signals::nearest(ed, plan_of(ed, in, in.press), pick_mm)) {
            select_signal(ed, hit->first);
            objects.dragged_signal = *find_signal(l, hit->first);
            return true;
        }
        return false;
    }
    if (objects.dragged_signal && in.dragging) {
        // Looked up by id in each drag frame; once the signal or its edge has gone from the
        // layout, the drag ends without an edit.
        const Signal *stored = find_signal(l, objects.dragged_signal->id);
        const Edge *own = stored ? edge_by_id(l, stored->edge) : nullptr;
        if (!stored || !own) {
            objects.dragged_signal.reset();
            return true;
        }
        const double reach = std::max(kTrackSearchPoints / zoom, kTrackSearchFloorMm);
        if (const auto near = nearest_track_point(l, plan_of(ed, in, in.pointer), reach)) {
            const auto &[edge, along] = *near;
            // Keeps the signal facing as it did on the plan, whichever way the new edge runs.
            // Facing 10 on an edge heading 190 gives j = 180, hence `BtoA`, which again faces 10.
            // The comparison uses the stored signal, not the dragged copy, so passing over several
            // edges does not add up turns.
            const double r = facing_heading(*own, *stored);
            const double s = edge->pose_at(along).heading;
            double j = std::fmod(s - r, 360.0);
            if (j < 0)
                j += 360.0;
            Signal moved = *stored;
            moved.edge = edge->id;
            // On the 0.5 mm grid and still on the edge: rounding past its
            // end would make an offset the edit refuses.
            double offset = std::round(along * 2) / 2;
            // On a 100.3 mm edge, 100.3 rounds to 100.5, past the end, so 100.0 is taken.
            if (offset > edge->length_mm)
                offset = std::floor(edge->length_mm * 2) / 2;
            moved.offset_mm = std::max(offset, 0.0);
            moved.facing = j >= 90 && j <= 270 ? Dir::BtoA : Dir::AtoB;
            objects.dragged_signal = std::move(moved);
        }
        ed.desktop().repaint_after(std::chrono::milliseconds(0));
        return true;
    }
    if (objects.dragged_signal && !in.dragging) {
        // Empties the drag state before the edit is applied. A signal released exactly as it is
        // stored makes no edit.
        Signal dropped = *std::exchange(objects.dragged_signal, std::nullopt);
        if (std::none_of(l.signals.begin(), l.signals.end(),
                         [&](const Signal &s) { return s == dropped; }))
            (void)ed.apply(edit::EditCommand(edit::PlaceSignal{std::move(dropped)}));
        return true;
    }
    if (canvas.selection.kind == Selection::Kind::Signal && in.keys && in.delete_pressed) {
        (void)ed.apply(edit::EditCommand(edit::RemoveSignal{canvas.selection.id}));
        canvas.selection = Selection{};
        return true;
    }
    if (in.any_click()) {
        if (const auto hit = signals::nearest(ed, plan_of(ed, in, in.pointer), pick_mm)) {
            select_signal(ed, hit->first);
            return true;
        }
    }
    return false;
}

} // namespace signals
} // namespace cv::gui
