#pragma once
// An App on the fake platform with a given plan open.

#include "app/palette/palette.hpp"
#include "app_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {

// `l` on the built-in library's first track system that has flex types of
// a maximum length (the default system has none).
inline Layout on_flex_system(Layout l) {
    const tracklib::Library &lib = tracklib::Library::global();
    for (const tracklib::SystemFile &s : lib.systems())
        if (flex_choices(lib, s.system).size() > 1) {
            l.settings.systems = {s.system};
            break;
        }
    EXPECT_FALSE(l.settings.systems.empty()) << "no system with flex types";
    return l;
}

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
