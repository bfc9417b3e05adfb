/*
 * Paints the rotate handle in one of two states, chosen anew on each call from the plan objects'
 * state. A drag under way shows the pivot and the angle applied so far; otherwise the knob is
 * placed from the edit target. The code only draws and sets the mouse cursor, so starting and
 * ending a turn happens elsewhere.
 */
#include "ui/plan_objects/rotate_ui.hpp"

#include <cmath>

#include "app/core/editor.hpp"
#include "app/plan_objects/rotate.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::rotate {

namespace {

struct HandleColours {
    ImU32 accent, hovered, text;
};

HandleColours handle_colours(bool dark) {
    return dark ? HandleColours{ui::rgba(96, 150, 250), ui::rgba(60, 90, 150), ui::rgba(230, 232, 236)}
                : HandleColours{ui::rgba(37, 99, 235), ui::rgba(147, 180, 245), ui::rgba(30, 32, 36)};
}

// Each of red, green and blue × 0.6 (rounded), alpha 153.
ImU32 faint(ImU32 c) {
    // The dark accent 96, 150, 250 comes out as 58, 90, 150.
    auto part = [c](int shift) {
        return static_cast<int>(std::lround(static_cast<double>((c >> shift) & 0xFF) * 0.6));
    };
    return ui::rgba(part(IM_COL32_R_SHIFT), part(IM_COL32_G_SHIFT), part(IM_COL32_B_SHIFT), 153);
}

ImVec2 im(Vec2 v) {
    return ImVec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

} // namespace

void draw_handle(Editor &ed, ui::Painter &painter, ImVec2 corner) {
    CanvasState &canvas = ed.canvas_state();
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode)
        return;
    const HandleColours colours = handle_colours(ui::context().dark);
    const ImGuiIO &io = ImGui::GetIO();
    const bool pointer_in = canvas.pointer.has_value();
    const Vec2 mouse{io.MousePos.x, io.MousePos.y};
    if (const std::optional<RotateDrag> &drag = ed.plan_objects_state().rotate_drag) {
        // Plan to screen: with centre (500, 300), pan (100, 100), zoom 0.5 and corner (20, 40) the
        // pivot lands at (220, 140).
        const Vec2 pivot =
            (drag->centre - canvas.view.pan) * double{canvas.view.zoom} + Vec2{corner.x, corner.y};
        painter.disc(im(pivot), 3, colours.accent);
        if (pointer_in) {
            painter.line(im(pivot), im(mouse), ui::Stroke{1, faint(colours.accent)});
            painter.text(ImVec2(io.MousePos.x + 14, io.MousePos.y - 14),
                         rotate::angle_text(drag->applied_deg),
                         ui::TextStyle{.size = 13,
                                       .colour = colours.text,
                                       .anchor = {0, 1},
                                       .angle_deg = 0,
                                       .italic = false,
                                       .font = nullptr});
        }
        // The knob is not drawn during a turn, so the target is not looked up either.
        return;
    }
    const std::optional<EditTarget> target = rotate::edit_target(ed);
    if (!target)
        return;
    const std::optional<rotate::HandlePoints> h =
        rotate::handle_points(ed, *target, Vec2{corner.x, corner.y});
    if (!h)
        return;
    painter.line(im(h->base), im(h->handle), ui::Stroke{1, faint(colours.accent)});
    // The reach is measured in screen units, so it does not shrink or grow with the zoom.
    const bool hovered = pointer_in && Vec2::distance(mouse, h->handle) <= rotate::kHandleReach;
    painter.disc(im(h->handle), hovered ? 6.5f : 5.0f, hovered ? colours.hovered : IM_COL32_WHITE);
    painter.ring(im(h->handle), hovered ? 6.5f : 5.0f, ui::Stroke{1.5f, colours.accent});
    if (hovered)
        // The toolkit has no alias shape; the hand says "grab" as near.
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

} // namespace cv::gui::rotate
