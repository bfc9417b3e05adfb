#pragma once
// An App with a plan open, in the light theme, and one painted frame of a
// painter on a renderer-less ImGui context, counted.

#include <utility>

#include "app_fixture.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui::test {

class PaintTest : public AppTest {
  protected:
    App &open(Layout l) {
        if (!app) {
            start({"--no-start"});
            app->appearance = Appearance::Light;
        }
        app->replace_layout(std::move(l), std::nullopt);
        return *app;
    }
    // `paint(painter)` once, the canvas 1200 × 800 at the screen's corner.
    template <class F> ui::PaintCounts paint(float zoom, Vec2 pan, F &&paint) {
        App &a = *app;
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        PaintFrame frame;
        ui::PaintCounts counts;
        ui::Painter p(frame.list(), {pan, zoom, {0, 0}}, &counts);
        paint(p);
        return counts;
    }
    static constexpr ScreenRect kCanvas{0, 0, 1200, 800};
};

} // namespace cv::gui::test
