/*
 * Paints two overlays for laying flex track: the tool's preview, from the shape `preview_shape`
 * works out, and the straight ghost of a flex card being dragged. Both work from the state passed
 * in at each call and keep nothing of their own between calls. Each paints the marks that need no
 * pointer first, returns if there is none, and then adds the line and its label. Plan positions
 * become screen points just before painting, so the label offsets are in points.
 */
#include "ui/canvas/flex_ui.hpp"

#include <algorithm>
#include <cmath>

#include "app/canvas/track/attach.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/plan_edit.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/overlay.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::flex_tool {

ImU32 good_colour() {
    return IM_COL32(255, 170, 0, 255);
}
ImU32 bad_colour() {
    return IM_COL32(220, 60, 60, 255);
}

void piece_ticks(const std::optional<FlexCard> &card, ui::Painter &painter,
                 const std::vector<Vec2> &line, const view::Mapping &view, ImU32 colour) {
    for (const Tick &t : tick_points(card, line)) {
        const view::ScreenPoint c = view::to_screen(view, t.at);
        // Across the segment: its normal on the screen, 9 points each way.
        const ImVec2 n{static_cast<float>(-t.along.y) * 9, static_cast<float>(t.along.x) * 9};
        // With `along` at (1, 0), `n` is (0, 9): the tick runs from 9 points above the cut to 9
        // below, whatever the zoom.
        painter.line(ImVec2(c.x - n.x, c.y - n.y), ImVec2(c.x + n.x, c.y + n.y),
                     ui::Stroke{2, colour});
    }
}

void preview(Editor &ed, ui::Painter &painter, const ScreenRect &, ImU32 ink, float track_width) {
    CanvasState &canvas = ed.canvas_state();
    const std::optional<PreviewShape> shape = preview_shape(ed);
    if (!shape)
        return;
    const float zoom = painter.zoom();
    // The radius follows the zoom but stops at 7 points: at zoom 0.2, 22 * 0.2 = 4.4 is raised to
    // 7, so the start can still be seen on a small plan.
    painter.ring(painter.to_screen(shape->start), std::max(22 * zoom, 7.0f),
                 ui::Stroke{3, good_colour()});
    // Without a pointer the start ring stays, but there is no end to draw the flex to.
    if (!canvas.pointer)
        return;
    if (shape->plate_ring)
        painter.ring(painter.to_screen(*shape->plate_ring), 9, ui::Stroke{2, good_colour()});
    std::vector<ImVec2> pts;
    painter.to_screen(shape->line, pts);
    painter.path(pts, ui::Stroke{0.6f * track_width, shape->good ? good_colour() : bad_colour()});
    // Painted after the path, which would otherwise cover the middle of each tick.
    piece_ticks(canvas.flex_card, painter, shape->line, painter.mapping(), ink);
    const ImVec2 at = painter.to_screen(shape->end);
    painter.text(ImVec2(at.x + 12, at.y - 12), shape->label,
                 ui::TextStyle{.size = 13, .colour = ink, .anchor = ui::Anchor{0, 1}});
}

canvas::ToolView flex_tool_view() {
    return canvas::ToolView{
        .tool = Tool::Flex,
        .preview = [](canvas::Frame &f) {
            preview(f.editor(), *f.painter, f.rect, f.ink, f.track_width);
        },
    };
}

} // namespace cv::gui::flex_tool

namespace cv::gui::tools {

void draw_flex_drop(const Editor &ed, const ui::Context &ui, ui::Painter &painter, ImVec2,
                    const std::optional<Vec2> &pointer, const std::optional<FlexCard> &card,
                    float track_width) {
    const OverlayColours colours = overlay_colours(ui.dark);
    const ImU32 accent = colours.accent;
    // Before the pointer check, so the usable ends show even while the card is still off the plan.
    for (const OpenEnd &e : open_end_poses(ed.layout()))
        if (tools::end_usable(ed, e.end))
            painter.ring(painter.to_screen(e.pos), 8, ui::Stroke{1.5f, scaled(accent, 0.6f)});
    if (!pointer)
        return;
    // One length serves the search for an end, the line and the label, so the three agree.
    const double w = card ? card->length_mm : kFlexDropDefaultMm;
    const std::optional<EdgeEnd> end = attach_end_for_flex(ed, *pointer, w);
    // No end, or an end without a pose, falls back to the pointer and heading 0. With `w` at 200
    // and the pointer at (100, 50), the line then runs to (300, 50).
    const std::optional<EndPose> pose = end ? cv::end_pose(ed.layout(), *end) : std::nullopt;
    const Vec2 start = pose ? Vec2{pose->x, pose->y} : *pointer;
    const double heading = pose ? pose->heading : 0;
    const ImVec2 line[2] = {painter.to_screen(start), painter.to_screen(start + dir(heading) * w)};
    painter.path(line, ui::Stroke{track_width, scaled(accent, 0.6f)});
    if (pose)
        painter.ring(line[0], 14, ui::Stroke{2.5f, colours.good});
    const ImU32 ink = ui.dark ? IM_COL32(230, 232, 236, 255) : IM_COL32(30, 32, 36, 255);
    // The label follows the pointer, even when the line starts at an open end some way off.
    const ImVec2 at = painter.to_screen(*pointer);
    painter.text(ImVec2(at.x + 12, at.y - 12),
                 i18n::tr("flex-drop-label", {{"mm", i18n::fmt_decimal(w, 0)}}),
                 ui::TextStyle{.size = 12, .colour = ink, .anchor = ui::Anchor{0, 1}});
}

} // namespace cv::gui::tools
