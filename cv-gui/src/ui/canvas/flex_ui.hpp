#pragma once
// The Flex tool's preview and the overlay while the flex card is dragged
// from the palette, painted on the canvas.

#include <optional>
#include <vector>

#include <imgui.h>

#include "app/canvas/track/flex_card.hpp"
#include "app/canvas/view/mapping.hpp"
#include "app/canvas/view/view.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {
class Painter;
struct Context;
} // namespace cv::gui::ui

namespace cv::gui::canvas {
struct ToolView;
}

namespace cv::gui::flex_tool {

// (255, 170, 0) and (220, 60, 60).
ImU32 good_colour();
ImU32 bad_colour();

// Each frame in track mode with the Flex tool: the start ring, the flex as
// it would be laid, its piece ticks and its label (Esc drops the pending
// start with every tool's gesture). `ink` is the frame's text colour,
// `track_width` its.
void preview(Editor &ed, ui::Painter &painter, const ScreenRect &rect, ImU32 ink, float track_width);

// The cut marks of the palette's flex product along the polyline: 18
// points across, width 2.
void piece_ticks(const std::optional<FlexCard> &card, ui::Painter &painter,
                 const std::vector<Vec2> &line, const view::Mapping &view, ImU32 colour);

// The Flex tool's view: the preview above.
canvas::ToolView flex_tool_view();

} // namespace cv::gui::flex_tool

namespace cv::gui::tools {

// The overlay while the flex card is dragged: rings at the usable open
// ends, the straight flex from the end it would attach to (or from the
// pointer along +x) and its label. `pointer` in plan mm, none off the plan.
void draw_flex_drop(const Editor &ed, const ui::Context &ui, ui::Painter &painter, ImVec2 origin,
                    const std::optional<Vec2> &pointer, const std::optional<FlexCard> &card,
                    float track_width);

} // namespace cv::gui::tools
