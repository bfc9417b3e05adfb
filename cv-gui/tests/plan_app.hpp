#pragma once
// An App on the fake platform with a given plan open.

#include "app_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {

class PlanAppTest : public AppTest {
  protected:
    // Started without the start page, then `l` put in as a fresh plan.
    App &with(Layout l) {
        App &a = start({"--no-start"});
        a.replace_layout(std::move(l), std::nullopt);
        return a;
    }
};

// One frame of a primary drag over the canvas: pressed at `press`, the
// pointer at `pointer` (screen points); let go when not `dragging`.
inline CanvasInput drag_frame(Vec2 press, Vec2 pointer, bool started, bool dragging) {
    CanvasInput in;
    in.press = press;
    in.pointer = pointer;
    in.drag_started = started;
    in.dragging = dragging;
    in.drag_stopped = !dragging;
    in.primary_down = dragging;
    in.hovered = true;
    return in;
}

} // namespace cv::gui::test
