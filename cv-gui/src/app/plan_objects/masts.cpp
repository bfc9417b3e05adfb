#include "app/plan_objects/masts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.hpp"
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
const CatenaryPlan &masts_now(App &app) {
    app.drawn.refresh(app.layout(), app.layout_revision);
    if (!app.drawn.catenary)
        app.drawn.catenary = catenary_masts(app.layout());
    return *app.drawn.catenary;
}

bool any_catenary(const Layout &l) {
    return std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.catenary; });
}

const CatenaryMast *mast_with_foot(App &app, Vec2 foot) {
    for (const CatenaryMast &m : masts_now(app).masts)
        if (Vec2::distance(m.foot, foot) <= kSameFoot)
            return &m;
    return nullptr;
}

Vec2 plan_of(const App &app, const CanvasInput &in, Vec2 screen) {
    return (screen - in.origin) * (1.0 / double{app.view.zoom}) + app.view.pan;
}

// The drop at the drag's current point: one set_mast_pins, or a notice.
void drop(App &app) {
    const Layout &l = app.layout();
    const CatenaryMast *from = mast_with_foot(app, app.mast_drag.start);
    const std::optional<std::size_t> old_pin = from ? from->pin : std::nullopt;
    const Vec2 p = app.mast_drag.current;
    const Edge *best = nullptr;
    Projection near{std::numeric_limits<double>::infinity(), 0};
    for (const Edge &e : l.edges) {
        if (!e.catenary)
            continue;
        const Projection pr = project(e.geometry, p);
        if (pr.distance < near.distance)
            near = pr, best = &e;
    }
    const double reach = kDropReachFullSize / std::max(l.settings.effective_scale(), 1.0);
    if (!best || !(near.distance <= reach)) {
        app.status = i18n::tr("mast-off-track");
        return;
    }
    const Pose t = pose_at(best->geometry, near.along);
    const Vec2 normal = dir(t.heading + 90.0);
    const double side = normal.x * (p.x - t.pos.x) + normal.y * (p.y - t.pos.y) >= 0 ? 1.0 : -1.0;
    edit::SetMastPins pins{l.mast_pins};
    if (old_pin && *old_pin < pins.pins.size())
        pins.pins.erase(pins.pins.begin() + static_cast<std::ptrdiff_t>(*old_pin));
    pins.pins.push_back(MastPin{.edge = best->id, .offset_mm = near.along, .side = side});
    const std::size_t last = pins.pins.size() - 1;
    if (!app.apply(edit::EditCommand(std::move(pins))).ok())
        return;
    app.mast_pick.reset();
    for (const CatenaryMast &m : masts_now(app).masts)
        if (m.pin == last)
            app.mast_pick = m.foot;
}

} // namespace

std::optional<Vec2> mast_at(App &app, Vec2 origin, Vec2 screen) {
    if (!any_catenary(app.layout()))
        return std::nullopt;
    std::optional<Vec2> best;
    double best_d = kMastReachPoints;
    for (const CatenaryMast &m : masts_now(app).masts) {
        if (!m.standalone)
            continue;
        const Vec2 s = (m.foot - app.view.pan) * double{app.view.zoom} + origin;
        const double d = Vec2::distance(s, screen);
        if (d <= best_d && (!best || d < best_d))
            best = m.foot, best_d = d;
    }
    return best;
}

void pick_mast(App &app, Vec2 foot) {
    app.mast_pick = foot;
    app.selected_edges.clear();
    app.selection = Selection{};
    app.status = i18n::tr("mast-picked");
}

bool mast_canvas(App &app, const CanvasInput &in) {
    if (!tool_spec(app.tool).picks || app.run_mode) {
        app.mast_pick.reset();
        app.mast_drag.active = false;
        return false;
    }
    if (app.mast_pick && in.keys && in.delete_pressed) {
        const CatenaryMast *m = mast_with_foot(app, *app.mast_pick);
        app.mast_pick.reset();
        if (m && m->pin && *m->pin < app.layout().mast_pins.size()) {
            edit::SetMastPins pins{app.layout().mast_pins};
            pins.pins.erase(pins.pins.begin() + static_cast<std::ptrdiff_t>(*m->pin));
            (void)app.apply(edit::EditCommand(std::move(pins)));
        } else {
            app.status = i18n::tr("mast-not-moved");
        }
        return true;
    }
    if (in.drag_started && in.primary_down && !in.space) {
        const std::optional<Vec2> foot = mast_at(app, in.origin, in.press);
        if (!foot)
            return false;
        app.mast_drag = MastDrag{
            .active = true, .start = *foot, .current = plan_of(app, in, in.pointer)};
        pick_mast(app, *foot);
        return true;
    }
    if (in.dragging && app.mast_drag.active) {
        app.mast_drag.current = plan_of(app, in, in.pointer);
        return true;
    }
    if (in.drag_stopped && app.mast_drag.active) {
        app.mast_drag.active = false;
        drop(app);
        return true;
    }
    if (in.any_click()) {
        if (const std::optional<Vec2> foot = mast_at(app, in.origin, in.pointer)) {
            pick_mast(app, *foot);
            return true;
        }
        app.mast_pick.reset();
    }
    return false;
}

PlanGesture mast_gesture() {
    return PlanGesture{.order = 50, .name = "masts", .take = &mast_canvas};
}

} // namespace cv::gui::masts
