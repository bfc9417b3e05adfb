/*
 * Lets catenary masts be picked, dragged, pinned and unpinned on the plan canvas. mast_canvas
 * takes a frame's input: a press on a foot stores the drag in PlanObjectsState, later frames move
 * its current point, and the release hands over to drop, which projects that point onto the
 * nearest track under catenary and applies a new pin list. Masts are computed from the layout and
 * cached, so between frames a mast is known by its foot position, and each step looks it up again
 * through masts_now.
 */
#include "app/plan_objects/masts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/editor.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/geom.hpp"

namespace cv::gui::masts {

namespace {

// A drop is pinned within this far (mm at 1:1) of a track under catenary.
constexpr double kDropReachFullSize = 13050;
constexpr double kSameFoot = 1e-6; // mm

// The model's masts of the layout as it is now, built once per change.
const CatenaryPlan &masts_now(Editor &ed) {
    // refresh must run before the test below, because what it leaves in the cache decides whether
    // the masts are computed again. The reference returned points into that cache, so don't hold
    // it across an edit.
    DrawnPlan &drawn = ed.drawn_plan_cache();
    drawn.refresh(ed.layout(), ed.core_state().layout_revision,
                  [&ed] { return edit::shared_layout(ed.edit_session()); });
    if (!drawn.catenary)
        drawn.catenary = catenary_masts(ed.layout());
    return *drawn.catenary;
}

bool any_catenary(const Layout &l) {
    return std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.catenary; });
}

const CatenaryMast *mast_with_foot(Editor &ed, Vec2 foot) {
    for (const CatenaryMast &m : masts_now(ed).masts)
        if (Vec2::distance(m.foot, foot) <= kSameFoot)
            return &m;
    return nullptr;
}

// Inverse of the mapping in mast_at. With origin (100, 50), zoom 0.5 and pan (0, 0), screen point
// (200, 150) gives (200, 200) mm.
Vec2 plan_of(const Editor &ed, const CanvasInput &in, Vec2 screen) {
    const CanvasState &canvas = ed.canvas_state();
    return (screen - in.origin) * (1.0 / double{canvas.view.zoom}) + canvas.view.pan;
}

// The drop at the drag's current point: one set_mast_pins, or a notice.
void drop(Editor &ed) {
    PlanObjectsState &objects = ed.plan_objects_state();
    const Layout &l = ed.layout();
    const CatenaryMast *from = mast_with_foot(ed, objects.mast_drag.start);
    // Copied out now, as the mast pointer leads into the cache that the edit outdates. Empty for a
    // mast without a pin.
    const std::optional<std::size_t> old_pin = from ? from->pin : std::nullopt;
    const Vec2 p = objects.mast_drag.current;
    const Edge *best = nullptr;
    Projection near{std::numeric_limits<double>::infinity(), 0};
    for (const Edge &e : l.edges) {
        if (!e.catenary)
            continue;
        const Projection pr = project(e.geometry, p);
        if (pr.distance < near.distance)
            near = pr, best = &e;
    }
    // At scale 87 the reach is 13050 / 87 = 150 mm; a scale below 1 counts as 1.
    const double reach = kDropReachFullSize / std::max(l.settings.effective_scale(), 1.0);
    if (!best || !(near.distance <= reach)) {
        ed.core_state().status = i18n::tr("mast-off-track");
        return;
    }
    const Pose t = pose_at(best->geometry, near.along);
    const Vec2 normal = dir(t.heading + 90.0);
    // The sign of the offset along the normal picks the side; a point exactly on the track gets
    // +1.
    const double side = normal.x * (p.x - t.pos.x) + normal.y * (p.y - t.pos.y) >= 0 ? 1.0 : -1.0;
    edit::SetMastPins pins{l.mast_pins};
    // The old pin goes first, so a moved mast doesn't keep two. With three pins and old index 1,
    // two remain and the new one lands at index 2, which is `last`.
    if (old_pin && *old_pin < pins.pins.size())
        pins.pins.erase(pins.pins.begin() + static_cast<std::ptrdiff_t>(*old_pin));
    pins.pins.push_back(MastPin{.edge = best->id, .offset_mm = near.along, .side = side});
    const std::size_t last = pins.pins.size() - 1;
    if (!ed.apply(edit::EditCommand(std::move(pins))).ok())
        return;
    objects.mast_pick.reset();
    // The pick follows the recomputed foot, which need not be the drop point. If no mast carries
    // the new pin, nothing stays picked.
    for (const CatenaryMast &m : masts_now(ed).masts)
        if (m.pin == last)
            objects.mast_pick = m.foot;
}

} // namespace

std::optional<Vec2> mast_at(Editor &ed, Vec2 origin, Vec2 screen) {
    CanvasState &canvas = ed.canvas_state();
    if (!any_catenary(ed.layout()))
        return std::nullopt;
    std::optional<Vec2> best;
    double best_d = kMastReachPoints;
    for (const CatenaryMast &m : masts_now(ed).masts) {
        if (!m.standalone)
            continue;
        const Vec2 s = (m.foot - canvas.view.pan) * double{canvas.view.zoom} + origin;
        const double d = Vec2::distance(s, screen);
        // A foot exactly 7 points away still counts, and of equally near feet the first wins.
        if (d <= best_d && (!best || d < best_d))
            best = m.foot, best_d = d;
    }
    return best;
}

void pick_mast(Editor &ed, Vec2 foot) {
    CanvasState &canvas = ed.canvas_state();
    ed.plan_objects_state().mast_pick = foot;
    canvas.selected_edges.clear();
    canvas.selection = Selection{};
    ed.core_state().status = i18n::tr("mast-picked");
}

bool mast_canvas(Editor &ed, const CanvasInput &in) {
    PlanObjectsState &objects = ed.plan_objects_state();
    if (!tool_spec(ed.canvas_state().tool).picks || ed.run_state().run_mode) {
        objects.mast_pick.reset();
        objects.mast_drag.active = false;
        return false;
    }
    if (objects.mast_pick && in.keys && in.delete_pressed) {
        const CatenaryMast *m = mast_with_foot(ed, *objects.mast_pick);
        objects.mast_pick.reset();
        if (m && m->pin && *m->pin < ed.layout().mast_pins.size()) {
            edit::SetMastPins pins{ed.layout().mast_pins};
            pins.pins.erase(pins.pins.begin() + static_cast<std::ptrdiff_t>(*m->pin));
            (void)ed.apply(edit::EditCommand(std::move(pins)));
        } else {
            // A mast without a pin has nothing to delete, so the key only brings a notice.
            ed.core_state().status = i18n::tr("mast-not-moved");
        }
        return true;
    }
    if (in.drag_started && in.primary_down && !in.space) {
        // Tested at the press point, since the pointer may already have left the foot when the
        // drag is recognised.
        const std::optional<Vec2> foot = mast_at(ed, in.origin, in.press);
        if (!foot)
            return false;
        objects.mast_drag =
            MastDrag{.active = true, .start = *foot, .current = plan_of(ed, in, in.pointer)};
        pick_mast(ed, *foot);
        return true;
    }
    if (in.dragging && objects.mast_drag.active) {
        objects.mast_drag.current = plan_of(ed, in, in.pointer);
        return true;
    }
    if (in.drag_stopped && objects.mast_drag.active) {
        // Cleared before the drop, so the drag ends even if the drop is refused.
        objects.mast_drag.active = false;
        drop(ed);
        return true;
    }
    if (in.any_click()) {
        if (const std::optional<Vec2> foot = mast_at(ed, in.origin, in.pointer)) {
            pick_mast(ed, *foot);
            return true;
        }
        // A click beside the masts drops the pick but returns false, leaving the click to other
        // handlers.
        objects.mast_pick.reset();
    }
    return false;
}

} // namespace cv::gui::masts
