/*
 * Draws the marks of mast picking on the canvas, reading the picked foot and the drag from the
 * plan objects' state without changing either.
 */
#include "ui/plan_objects/masts_ui.hpp"

#include "app/core/editor.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::masts {

void draw_pick(Editor &ed, ui::Painter &painter) {
    PlanObjectsState &objects = ed.plan_objects_state();
    // Past this check `mast_pick` holds a value, so it can be dereferenced below.
    if (!objects.mast_pick || ed.run_state().run_mode)
        return;
    const ImU32 accent = ui::context().dark ? ui::rgba(96, 150, 250) : ui::rgba(37, 99, 235);
    const ImVec2 foot = painter.to_screen(*objects.mast_pick);
    painter.ring(foot, 7, ui::Stroke{2, accent});
    if (objects.mast_drag.active) {
        const ImVec2 to = painter.to_screen(objects.mast_drag.current);
        painter.line(foot, to, ui::Stroke{1, accent});
        painter.ring(to, 5, ui::Stroke{1.5f, accent});
    }
}

} // namespace cv::gui::masts
