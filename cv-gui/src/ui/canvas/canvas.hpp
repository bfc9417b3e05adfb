#pragma once
// The plan canvas: the editor's central area, painted and handled anew in
// every frame. `canvas::show` takes what the side panels leave, keeps the
// view up to date, paints the plan's layers in their fixed order and hands
// the pointer and the keys to the handlers in theirs. It keeps no state of
// its own between frames: everything lives in `App`.

#include <cstdint>
#include <optional>
#include <vector>

#include <imgui.h>

#include "app/canvas/track/flex_card.hpp"
#include "app/canvas/view/mapping.hpp"
#include "app/canvas/view/view.hpp"
#include "app/palette/part_key.hpp"
#include "ui/canvas/retained_layer.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class App;
class Editor;
}

namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::canvas {

// What the canvas's button saw in one frame, in screen points.
struct Response {
    bool hovered = false;
    // A primary click: the button let go over the canvas without a drag.
    bool clicked = false;
    // On a click: 1, 2 or 3 for a single, double or triple click.
    int clicks = 0;
    bool secondary = false; // a secondary click let go over the canvas
    bool drag_started = false, dragging = false, drag_stopped = false;
    ImVec2 press{}; // where the primary button went down
    ImVec2 pointer{};
    // The keys are the canvas's: no text field has the keyboard.
    bool keys = false;
    // A palette part let go over the canvas in this frame.
    std::optional<PartKey> dropped_part;
    std::optional<std::optional<FlexCard>> dropped_flex;
    bool dropped_cable = false; // the palette's cable car card
};

// One frame of the canvas as the layers and handlers see it.
struct Frame {
    App &app;
    ImDrawList *draw = nullptr;
    ScreenRect rect;
    Response response;
    // The view after the fit, centring and wheel of this frame, which
    // serves all its painting; the painter on the canvas's draw list.
    view::Mapping mapping;
    ui::Painter *painter = nullptr;
    // max(20 × zoom, 1.5) points, and 12 points in mm.
    float track_width = 0;
    double pick_mm = 0;
    ImU32 background = 0, grey = 0, ink = 0;
    // Per edge 1 for a table track away from its table's position, from
    // the tables' layer for the track's.
    std::vector<std::uint8_t> table_skip;
    // Per edge 1 for a turnout leg that is not the set one, from the
    // turnout state's layer (run mode) for the track's.
    std::vector<std::uint8_t> inactive;
    // What the kept plan layers depend on, and whether one of them was
    // shown scaled for a zoom still moving.
    ui::RetainedKey key;
    bool zoom_moving = false;
    // Whether the mark below which the plan's layers stay from frame to
    // frame is on the list (`Textures::kept_below`).
    bool below_marked = false;

    Vec2 to_plan(ImVec2 screen) const;
    // `app` as the services and records the layers and previews read, for
    // the files that do not compose the `App` (canvas_panels.cpp).
    Editor &editor() const;
};

// The whole canvas frame, in the window the central panel has begun.
void show(App &ed);
// The view controls and the Draw and Terrain tools' option boxes over the
// canvas; after the central panel's window has ended.
void floating_boxes(App &ed);

// The plan-to-screen mapping of the view on the canvas rectangle.
view::Mapping mapping_of(const View &view, const ScreenRect &rect);

// The canvas's button over `size` at the cursor, and what it saw.
Response respond(ImVec2 size);

} // namespace cv::gui::canvas
