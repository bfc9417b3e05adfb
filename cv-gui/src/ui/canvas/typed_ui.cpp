/*
 * Paints the typed value's box by the pointer, asking for the prompt anew on each call; the text
 * is measured first to size the box, then drawn last so that it lies on top.
 */
#include "ui/canvas/typed_ui.hpp"

#include "app/canvas/tools/typed.hpp"
#include "app/canvas/view/view.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui {

namespace ui {

ImU32 typed_prompt_fill(bool dark) {
    return dark ? rgba(96, 150, 250) : rgba(37, 99, 235);
}

} // namespace ui

void ui::draw_typed_prompt(App &ed, ui::Painter &painter, const ScreenRect &r) {
    const std::optional<tools::TypedPrompt> prompt = tools::typed_prompt_at(ed);
    if (!prompt)
        return;
    const ImVec2 p = painter.to_screen(prompt->pointer);
    // The right and bottom edges count as outside: with x 0 and width 800, 799 passes and 800 does
    // not.
    if (!(p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h))
        return;
    const std::string &text = prompt->text;
    const ui::TextStyle style{.size = 13,
                              .colour = IM_COL32_WHITE,
                              .anchor = {},
                              .angle_deg = 0,
                              .italic = false,
                              .font = style::fonts().body};
    const ImVec2 at{p.x + 16, p.y + 16};
    const ImVec2 size = painter.text_size(text, style);
    // Text offset less padding: the box starts 8 right of the pointer and 12 below.
    painter.box(ImVec2{at.x - 8, at.y - 4}, ImVec2{at.x + size.x + 8, at.y + size.y + 4}, 6,
                ui::typed_prompt_fill(ui::context().dark));
    painter.text(at, text, style);
}

} // namespace cv::gui
