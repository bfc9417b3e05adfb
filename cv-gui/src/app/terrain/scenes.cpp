#include "app/terrain/scenes.hpp"

// Scene markers with the Select tool: delete the selected one, drag a
// marker (one step at the release) and pick one with a click.

#include <algorithm>
#include <utility>

#include "app/app.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

namespace {

constexpr double kPickPoints = 13;

// The last scene (drawn on top) whose marker centre lies within the pick
// radius of the screen point.
const Scene *scene_under(const App &app, const CanvasInput &in, Vec2 screen) {
    const std::vector<Scene> &scenes = app.layout().scenes;
    const double zoom = app.view.zoom;
    for (auto s = scenes.rbegin(); s != scenes.rend(); ++s) {
        const Vec2 at = in.origin + (s->pos - app.view.pan) * zoom;
        if ((at - screen).length() <= kPickPoints)
            return &*s;
    }
    return nullptr;
}

void select_scene(App &app, const std::string &id) {
    app.selected_edges.clear();
    app.marked_end.reset();
    app.selection = Selection{Selection::Kind::Scene, id, 0};
}

} // namespace

void App::store_scene(const Scene &scene) {
    (void)apply(edit::EditCommand(edit::PlaceScene{scene}));
}

bool App::scene_pointer(const CanvasInput &in) {
    if (!tool_spec(tool).picks || run_mode) {
        scene_dragging.reset();
        return false;
    }
    if (selection.kind == Selection::Kind::Scene && in.keys && in.delete_pressed) {
        (void)apply(edit::EditCommand(edit::RemoveScene{selection.id}));
        selection = Selection{};
        return true;
    }
    if (in.drag_started && !scene_dragging) {
        const Scene *s = scene_under(*this, in, in.press);
        if (!s)
            return false;
        const Vec2 start = tools::plan_point(*this, in, in.press);
        scene_dragging = SceneDrag{s->id, start, s->pos, s->pos};
        select_scene(*this, s->id);
        return true;
    }
    if (scene_dragging) {
        if (in.dragging && !in.drag_stopped) {
            SceneDrag &d = *scene_dragging;
            d.now = d.scene_start + (tools::plan_point(*this, in, in.pointer) - d.pointer_start);
            return true;
        }
        const SceneDrag d = *std::exchange(scene_dragging, std::nullopt);
        if ((d.now - d.scene_start).length() > 1e-6) {
            const std::vector<Scene> &scenes = layout().scenes;
            const auto s = std::find_if(scenes.begin(), scenes.end(), [&](const Scene &x) { return x.id == d.id; });
            if (s != scenes.end()) {
                Scene moved = *s;
                moved.pos = d.now;
                store_scene(moved);
            }
        }
        return true;
    }
    if (in.any_click())
        if (const Scene *s = scene_under(*this, in, in.pointer)) {
            select_scene(*this, s->id);
            return true;
        }
    return false;
}

PlanGesture scene_gesture() {
    return PlanGesture{.order = 30,
                       .name = "scenes",
                       .take = [](App &app, const CanvasInput &in) { return app.scene_pointer(in); }};
}

} // namespace cv::gui
