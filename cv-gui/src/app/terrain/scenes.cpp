/*
 * Handles one frame of pointer and key input for scene markers, trying deletion first, then the
 * start of a drag, its progress or release, and last a click. The drag lives in TerrainState
 * between frames, while the layout changes only through commands, so a marker being dragged keeps
 * its stored position until the release.
 */
#include "app/terrain/scenes.hpp"

// Scene markers with the Select tool: delete the selected one, drag a
// marker (one step at the release) and pick one with a click.

#include <algorithm>
#include <utility>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

namespace {

// Compared in screen units after the marker is projected, so the reach looks the same at every
// zoom.
constexpr double kPickPoints = 13;

// The last scene (drawn on top) whose marker centre lies within the pick
// radius of the screen point.
const Scene *scene_under(const Editor &ed, const CanvasInput &in, Vec2 screen) {
    const std::vector<Scene> &scenes = ed.layout().scenes;
    const View &view = ed.canvas_state().view;
    const double zoom = view.zoom;
    // Runs backwards so that, where markers overlap, the top one is found first.
    for (auto s = scenes.rbegin(); s != scenes.rend(); ++s) {
        // The inverse of plan_point: with pan 10, zoom 2 and the origin at x = 100, a scene at x =
        // 30 mm lands on screen x = 140.
        const Vec2 at = in.origin + (s->pos - view.pan) * zoom;
        if ((at - screen).length() <= kPickPoints)
            return &*s;
    }
    return nullptr;
}

// The plan point (mm) of a screen position on the canvas.
Vec2 plan_point(const CanvasState &c, const CanvasInput &in, Vec2 screen) {
    return (screen - in.origin) * (1.0 / double{c.view.zoom}) + c.view.pan;
}

void select_scene(CanvasState &app, const std::string &id) {
    app.selected_edges.clear();
    app.marked_end.reset();
    app.selection = Selection{Selection::Kind::Scene, id, 0};
}

} // namespace

namespace ground {

void store_scene(Editor &ed, const Scene &scene) {
    (void)ed.apply(edit::EditCommand(edit::PlaceScene{scene}));
}

bool scene_pointer(TerrainState &ts, Editor &ed, const CanvasInput &in) {
    std::optional<TerrainState::SceneDrag> &scene_dragging = ts.scene_dragging;
    using SceneDrag = TerrainState::SceneDrag;
    CanvasState &canvas = ed.canvas_state();
    Selection &selection = canvas.selection;
    // Comes before the delete key is looked at, so a selected scene can't be removed in run mode
    // or with a tool that doesn't pick.
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode) {
        scene_dragging.reset();
        return false;
    }
    if (selection.kind == Selection::Kind::Scene && in.keys && in.delete_pressed) {
        (void)ed.apply(edit::EditCommand(edit::RemoveScene{selection.id}));
        // Cleared after the command, which still needs the id from it.
        selection = Selection{};
        return true;
    }
    if (in.drag_started && !scene_dragging) {
        const Scene *s = scene_under(ed, in, in.press);
        if (!s)
            return false;
        const Vec2 start = plan_point(canvas, in, in.press);
        // Keeps both starting points, the pointer's and the scene's, so the marker doesn't jump to
        // the pointer.
        scene_dragging = SceneDrag{s->id, start, s->pos, s->pos};
        select_scene(canvas, s->id);
        return true;
    }
    if (scene_dragging) {
        if (in.dragging && !in.drag_stopped) {
            SceneDrag &d = *scene_dragging;
            // Worked out from the starts each time, so no error builds up. A marker at x = 50
            // pressed at 52 and dragged to 60 stands at 58.
            d.now = d.scene_start + (plan_point(canvas, in, in.pointer) - d.pointer_start);
            return true;
        }
        const SceneDrag d = *std::exchange(scene_dragging, std::nullopt);
        // A drag that ends where it began makes no step.
        if ((d.now - d.scene_start).length() > 1e-6) {
            const std::vector<Scene> &scenes = ed.layout().scenes;
            // Looked up again by id, since the scene may have changed or gone during the drag. The
            // copy takes its other fields from the layout, and only the position comes from the
            // drag.
            const auto s = std::find_if(scenes.begin(), scenes.end(), [&](const Scene &x) { return x.id == d.id; });
            if (s != scenes.end()) {
                Scene moved = *s;
                moved.pos = d.now;
                store_scene(ed, moved);
            }
        }
        return true;
    }
    // Reached only with no drag under way, so a release can't also count as a click.
    if (in.any_click())
        if (const Scene *s = scene_under(ed, in, in.pointer)) {
            select_scene(canvas, s->id);
            return true;
        }
    return false;
}

} // namespace ground

} // namespace cv::gui
