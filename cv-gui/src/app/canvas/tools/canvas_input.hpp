#pragma once
// What the canvas saw of the pointer and the keys in one frame, as plain
// values: the canvas fills it from the UI toolkit, and tests fill it by
// hand to drive the gestures without a toolkit context. Positions are
// screen points; the plan point of a screen position s is
// (s - origin) / zoom + pan.

#include <optional>
#include <string>

#include "app/canvas/track/flex_card.hpp"
#include "app/palette/part_key.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

struct CanvasInput {
    // The canvas's top-left corner on the screen.
    Vec2 origin{};
    // Where the pointer is, and where the primary button last went down.
    Vec2 pointer{}, press{};
    // The pointer's movement in this frame.
    Vec2 delta{};
    bool hovered = false;
    // A primary click: the button let go over the canvas without a drag;
    // `clicks` is 1, 2 or 3 for a single, double or triple click.
    bool clicked = false;
    int clicks = 0;
    // A primary click the toolkit made up (a test or an assistive tool).
    bool simulated_click = false;
    bool secondary = false;
    bool drag_started = false, dragging = false, drag_stopped = false;
    bool primary_down = false, primary_released = false;
    // Modifiers held; `command` is Ctrl (Cmd on a Mac).
    bool shift = false, command = false, alt = false, space = false;
    // No text field has the keyboard: keys and typed text are the canvas's.
    bool keys = true;
    // A shortcut of the delete action was pressed in this frame.
    bool delete_pressed = false;
    // The text typed in this frame, UTF-8, in order.
    std::string text;
    // A palette part let go over the canvas in this frame.
    std::optional<PartKey> dropped_part;
    // A palette flex card let go over the canvas: its flex product, none
    // inside for the any-length card.
    std::optional<std::optional<FlexCard>> dropped_flex;
    // The palette's cable car card let go over the canvas.
    bool dropped_cable = false;
    // The time since the last frame, s.
    double frame_seconds = 0;

    bool any_click() const { return simulated_click || (clicked && clicks >= 1 && clicks <= 3); }
};

} // namespace cv::gui
