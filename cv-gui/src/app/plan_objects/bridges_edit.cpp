/*
 * Handles the pointer and the delete key for bridges, and works out where along a track run a
 * bridge lies or may go. canvas_input tries, in order, deleting, placing an armed kit, starting a
 * drag, carrying on or ending one, and selecting by click; the first that applies takes the frame.
 * During a drag only the copy in the plan objects state moves, and the layout changes through one
 * edit command at its end. Positions along a run are measured from its start, while a bridge
 * stores an offset along a single edge, so the two run functions convert between them.
 */
#include "app/plan_objects/bridges_edit.hpp"

#include <algorithm>
#include <set>

#include "app/canvas/tools/gesture.hpp"
#include "app/canvas/view/bridge_hits.hpp"
#include "app/canvas/view/piece_path.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::bridges {

namespace {

// Screen points: the radius a click on the track is placed within, and
// the one a bridge's outline or band is picked within.
constexpr double kPlacePoints = 10, kPickPoints = 6;

// The index also serves for the drawn paths, which are looked up by the same numbers as the edges.
std::optional<std::size_t> edge_index(const Layout &l, std::string_view id) {
    const Edge *e = edge_by_id(l, id);
    if (!e)
        return std::nullopt;
    return static_cast<std::size_t>(e - l.edges.data());
}

const Bridge *bridge_by_id(const Layout &l, std::string_view id) {
    auto it = std::find_if(l.bridges.begin(), l.bridges.end(),
                           [&](const Bridge &b) { return b.id == id; });
    return it == l.bridges.end() ? nullptr : &*it;
}

// None when the layout yields no span for the bridge; canvas_input then neither starts nor moves a
// drag.
std::optional<BridgeSpan> span_of(const Layout &l, std::string_view id) {
    for (BridgeSpan &s : bridge_spans(l))
        if (s.bridge.id == id)
            return std::move(s);
    return std::nullopt;
}

// Needs an armed kit, which canvas_input checks. The click is taken even when it misses the track:
// the status line then asks for a click on track and the kit stays armed for another try.
bool placement_click(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    const Vec2 p = tools::plan_point(canvas, in, in.pointer);
    const double radius = kPlacePoints / double{canvas.view.zoom};
    const DrawnPlan &drawn = ed.drawn_plan();
    const std::span<const PiecePath> paths = drawn.paths;
    const std::span<const std::uint8_t> pickable = drawn.pickable;
    const auto first = view::first_piece_within(paths, pickable, p, radius);
    std::optional<view::PieceHit> hit;
    if (first) {
        const std::size_t from = first->index;
        // The search starts at the first piece in reach, so its index counts from there and `from`
        // is added back: a first piece 40 and a hit at 3 mean piece 43. The pickable flags may be
        // fewer than the paths, so they are cut only when they reach that far.
        hit = view::nearest_piece(paths.subspan(from),
                                  from < pickable.size() ? pickable.subspan(from)
                                                         : std::span<const std::uint8_t>{},
                                  p, radius);
        if (hit)
            hit->index += from;
    }
    const Layout &l = ed.layout();
    // The index comes from the drawn paths, so it is checked against the layout's edges before it
    // is used on them.
    if (!hit || hit->index >= l.edges.size()) {
        ed.core_state().status = i18n::tr("bridge-click-track");
        return true;
    }
    const KitRef kit = *objects.pending_bridge_kit;
    place_new(ed, kit, l.edges[hit->index].id, hit->along);
    objects.pending_bridge_kit.reset();
    return true;
}

} // namespace

void place_new(Editor &ed, const KitRef &kit, const std::string &edge, double offset_mm) {
    CanvasState &canvas = ed.canvas_state();
    // The command gives the new bridge its id, so the ids from before are kept to tell it apart
    // afterwards. If the command adds nothing, no id is new and the selection stays as it was.
    std::set<std::string> before;
    for (const Bridge &b : ed.layout().bridges)
        before.insert(b.id);
    (void)ed.apply(edit::EditCommand(edit::PlaceBridge{Bridge{{}, kit, edge, offset_mm, 0}}));
    for (const Bridge &b : ed.layout().bridges)
        if (!before.contains(b.id)) {
            canvas.selection = Selection{.kind = Selection::Kind::Bridge, .id = b.id};
            canvas.selected_edges.clear();
            break;
        }
}

// Only builds the command; applying it is left to the caller.
edit::EditCommand with_kit(const Bridge &b, const KitRef &kit) {
    Bridge changed = b;
    changed.kit = kit;
    changed.length_mm = 0;
    return edit::EditCommand(edit::PlaceBridge{std::move(changed)});
}

std::optional<double> run_position_near(const Editor &ed, const TrackRun &run, Vec2 p) {
    const Layout &l = ed.layout();
    const DrawnPlan &drawn = ed.drawn_plan();
    std::optional<double> best_at;
    double best = 0;
    for (std::size_t i = 0; i < run.steps.size() && i < run.along_mm.size(); ++i) {
        // A step whose edge is gone or has no drawn path is passed over.
        const std::optional<std::size_t> k = edge_index(l, run.steps[i].edge);
        if (!k || *k >= drawn.paths.size())
            continue;
        const PiecePath::Distance d = drawn.paths[*k].distance_to(p);
        // The path measures along the edge's own direction. On a 400 mm edge run backwards, a
        // point 100 mm along it is 300 mm into the step.
        const double along = run.steps[i].forward ? d.along : l.edges[*k].length_mm - d.along;
        // A tie keeps the earlier step, as the comparison is strict.
        if (!best_at || d.distance < best) {
            best = d.distance;
            best_at = run.along_mm[i] + along;
        }
    }
    return best_at;
}

Bridge move_bridge_to(const Editor &ed, const Bridge &b, const BridgeSpan &span,
                      double distance) {
    const TrackRun &run = span.run;
    const double total = run.total_mm();
    const double half = (span.end_mm - span.start_mm) * 0.5;
    // For a 300 mm span on a 1000 mm run the middle may lie from 150 to 850. On a 200 mm run both
    // limits become 100, which centres the bridge and keeps the low limit from passing the high
    // one, as clamp requires.
    const double low = std::min(half, total * 0.5), high = std::max(total - half, total * 0.5);
    const double m = std::clamp(distance, low, high);
    Bridge out = b;
    if (run.steps.empty())
        return out;
    // The last step serves when no step's end reaches the wanted middle.
    std::size_t step = run.steps.size() - 1;
    if (run.along_mm.size() >= 2)
        for (std::size_t i = 0; i < run.steps.size() && i + 1 < run.along_mm.size(); ++i)
            if (run.along_mm[i + 1] + 1e-9 >= m) {
                step = i;
                break;
            }
    const Edge *e = edge_by_id(ed.layout(), run.steps[step].edge);
    const double length = e ? e->length_mm : 0;
    const double begin = step < run.along_mm.size() ? run.along_mm[step] : 0;
    double offset = std::clamp(m - begin, 0.0, std::max(length, 0.0));
    if (!run.steps[step].forward)
        offset = length - offset;
    out.edge = run.steps[step].edge;
    out.offset_mm = offset;
    return out;
}

bool canvas_input(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    if (ed.run_state().run_mode || !tool_spec(canvas.tool).picks)
        return false;
    const Layout &l = ed.layout();
    const bool bridge_selected = canvas.selection.kind == Selection::Kind::Bridge;
    const double zoom = double{canvas.view.zoom};

    // Delete.
    if (bridge_selected && in.keys && in.delete_pressed) {
        (void)ed.apply(edit::EditCommand(edit::RemoveBridge{canvas.selection.id}));
        // Cleared only after the command has been built from its id.
        canvas.selection = Selection{};
        return true;
    }
    // An armed kit placed where the track is clicked.
    if (objects.pending_bridge_kit && in.any_click())
        return placement_click(ed, in);
    // A drag begun on the selected bridge.
    if (in.drag_started && (in.primary_down || in.primary_released) && bridge_selected &&
        !objects.bridge_drag) {
        // The press point decides what was grabbed, since the pointer has moved by the time a drag
        // is recognised. Only the bridge already selected can be dragged; otherwise the input goes
        // on to the checks below.
        const Vec2 press = tools::plan_point(canvas, in, in.press);
        const auto hit = view::bridge_at(l, press, kPickPoints / zoom, false);
        const Bridge *b = bridge_by_id(l, canvas.selection.id);
        if (hit && b && hit->id == canvas.selection.id)
            if (const auto span = span_of(l, b->id))
                if (const auto grab = run_position_near(ed, span->run, press)) {
                    // Keeps both the middle and the grabbed position, so the bridge does not jump
                    // to centre itself under the pointer.
                    objects.bridge_drag =
                        BridgeDrag{*b, (span->start_mm + span->end_mm) * 0.5, *grab};
                    return true;
                }
    }
    // The drag under way.
    if (objects.bridge_drag) {
        if (!in.dragging) {
            // The drag state is emptied first, then the copy is stored if the bridge still exists
            // and differs from it; a drag that ends where it began issues no command.
            const Bridge copy = std::exchange(objects.bridge_drag, std::nullopt)->bridge;
            const Bridge *now = bridge_by_id(l, copy.id);
            if (now && !(*now == copy))
                (void)ed.apply(edit::EditCommand(edit::PlaceBridge{copy}));
            return true;
        }
        const Bridge *b = bridge_by_id(l, objects.bridge_drag->bridge.id);
        if (b)
            if (const auto span = span_of(l, b->id))
                if (const auto now = run_position_near(ed, span->run,
                                                       tools::plan_point(canvas, in, in.pointer))) {
                    BridgeDrag &d = *objects.bridge_drag;
                    // With the middle at 500 and the grab at 530, a pointer at 610 puts the middle
                    // at 580. Each frame starts from the stored bridge and its span, not from the
                    // last copy, so rounding does not build up.
                    d.bridge =
                        move_bridge_to(ed, *b, *span, *now + d.middle_at_press - d.grab_at);
                    return true;
                }
    }
    // A click near a bridge's outline selects it.
    if (in.any_click()) {
        const Vec2 p = tools::plan_point(canvas, in, in.pointer);
        if (const auto hit = view::bridge_at(l, p, kPickPoints / zoom, true)) {
            // Selected pieces and a marked end are dropped, so the bridge is the one thing
            // selected.
            canvas.selected_edges.clear();
            canvas.marked_end.reset();
            canvas.selection = Selection{.kind = Selection::Kind::Bridge, .id = hit->id};
            return true;
        }
    }
    return false;
}

} // namespace cv::gui::bridges
