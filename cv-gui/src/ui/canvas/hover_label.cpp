/*
 * Paints the corner label for the piece under the pointer and searches for its text only when an
 * input of that search has changed. Each frame builds a key from those inputs, renews the kept
 * text if the key differs, then paints the text and reports it to the probe when there is one. The
 * kept state belongs to the UI context's canvas, so it outlasts the frame.
 */
#include "ui/canvas/hover_label.hpp"

#include "app/canvas/tools/pick.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/language.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::canvas {

void hover_label(Frame &f) {
    const Editor &app = f.editor();
    const std::optional<Vec2> &pointer = app.canvas_state().pointer;
    if (!pointer)
        return;
    HoverLabelKept &kept = ui::context().canvas->hover_label;
    HoverLabelKept::Key key{.pointer = *pointer,
                            .pick_mm = f.pick_mm,
                            .layout = f.key.layout,
                            .layout_revision = f.key.layout_revision,
                            .drawn_serial = f.key.drawn_serial,
                            .filters = f.key.filters,
                            .developer = app.core_state().developer,
                            .language = i18n::language().index()};
    // `kept.key` starts empty, so the first frame searches. A search that names nothing is kept
    // too, and is not repeated while the key stays equal.
    if (kept.key != key) {
        kept.text = pick::hover_label(app, *pointer, f.pick_mm, ui::context().canvas->plan_facts.systems(app));
        kept.key = std::move(key);
        ++kept.searches;
    }
    const std::optional<std::string> &text = kept.text;
    if (!text)
        return;
    ImFont *font = style::fonts().body ? style::fonts().body : ImGui::GetFont();
    const ImVec2 at{f.rect.x + 8, f.rect.y + f.rect.h - 8};
    f.painter->text(at, *text,
                    ui::TextStyle{.size = 12,
                                  .colour = f.grey,
                                  .anchor = ui::Anchor{0, 1},
                                  .angle_deg = 0,
                                  .italic = false,
                                  .font = font});
    if (ui::Probe *probe = ui::context().probe) {
        // `at` is the bottom-left corner, so the height is taken off for the top edge.
        const ImVec2 extent = font->CalcTextSizeA(12, 1e9f, 0, text->c_str());
        probe->log(ui::ProbeEntry{
            "hover-label", at.x, at.y - extent.y, extent.x, extent.y, {}, *text, {}});
    }
}

} // namespace cv::gui::canvas
