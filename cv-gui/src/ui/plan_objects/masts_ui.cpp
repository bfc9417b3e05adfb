#include "ui/plan_objects/masts_ui.hpp"

#include "app/app.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::masts {

void draw_pick(App &app, ui::Painter &painter) {
    if (!app.mast_pick || app.run_mode)
        return;
    const ImU32 accent = ui::context().dark ? ui::rgba(96, 150, 250) : ui::rgba(37, 99, 235);
    const ImVec2 foot = painter.to_screen(*app.mast_pick);
    painter.ring(foot, 7, ui::Stroke{2, accent});
    if (app.mast_drag.active) {
        const ImVec2 to = painter.to_screen(app.mast_drag.current);
        painter.line(foot, to, ui::Stroke{1, accent});
        painter.ring(to, 5, ui::Stroke{1.5f, accent});
    }
}

} // namespace cv::gui::masts
