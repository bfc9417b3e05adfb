// Cable cars on the plan, headless: adding them, what lies under the
// pointer, and the Select tool's clicks, station drags and deletes.

#include <gtest/gtest.h>

#include "app/cable.hpp"
#include "app/tools/canvas_input.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

CableCar cable_between(std::string id, Vec2 a, Vec2 b) {
    CableCar c;
    c.id = std::move(id);
    c.stations[0].pos = a;
    c.stations[1].pos = b;
    return c;
}

class CableCars : public PlanAppTest {
  protected:
    // Screen points are plan mm, the canvas at the screen's corner.
    App &open(Layout l = {}) {
        App &a = with(std::move(l));
        a.view.zoom = 1;
        a.view.pan = {0, 0};
        a.canvas_rect = ScreenRect{0, 0, 1200, 800};
        return a;
    }
    static CanvasInput input(Vec2 p) {
        CanvasInput in;
        in.pointer = in.press = p;
        in.hovered = true;
        return in;
    }
};

TEST_F(CableCars, PaletteClicksAddNumberedCarsAroundTheViewCentre) {
    App &a = open();
    a.view.pan = {100, 50};
    const Vec2 at = cable::palette_click_point(a);
    EXPECT_EQ(at, (Vec2{100 + 600 - 500, 50 + 400}));
    cable::add_cable_car(a, at);
    cable::add_cable_car(a, at);
    const auto &cars = a.layout().cable_cars;
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(cars[0].id, "cable1");
    EXPECT_EQ(cars[1].id, "cable2");
    EXPECT_EQ(cars[0].stations[0].pos, at);
    EXPECT_EQ(cars[0].stations[1].pos, (at + Vec2{1000, 0}));
    EXPECT_EQ(cars[0].cabins, 2u);
    EXPECT_EQ(cars[0].speed_mm_s, 40);
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::CableCar, "cable2", 0, 0}));
    const std::vector<std::string> words{"seil", "cable"}, other{"tram"};
    EXPECT_TRUE(cable::matches_search(words));
    EXPECT_FALSE(cable::matches_search(other));
}

TEST_F(CableCars, HitsTryTheLastCarFirstAndStationsBeforeItsRope) {
    Layout l;
    l.cable_cars.push_back(cable_between("early", {0, 0}, {500, 0}));
    l.cable_cars.push_back(cable_between("late", {8, 0}, {8, 300}));
    App &a = open(std::move(l));
    using H = cable::CableHit;
    // Both valley stations are near: the later car's.
    EXPECT_EQ(cable::hit_test(a, {}, {4, 0}), (H{"late", 0}));
    // The early car's mountain station loses to the later car's rope.
    l = a.layout();
    l.cable_cars[1].stations = {CableStation{{490, -200}, {}}, CableStation{{490, 200}, {}}};
    a.replace_layout(l, std::nullopt);
    a.view.zoom = 1;
    a.view.pan = {0, 0};
    EXPECT_EQ(cable::hit_test(a, {}, {494, 0}), (H{"late", std::nullopt}));
    EXPECT_EQ(cable::hit_test(a, {}, {200, 4}), (H{"early", std::nullopt}));
    EXPECT_FALSE(cable::hit_test(a, {}, {200, 6}));
}

TEST_F(CableCars, StationDragIsOneStepAndRopeDragsAreTheCanvas) {
    Layout l;
    l.cable_cars.push_back(cable_between("cable1", {0, 0}, {1000, 0}));
    App &a = open(std::move(l));
    CanvasInput in = input({1003, 2});
    in.drag_started = in.dragging = true;
    EXPECT_TRUE(cable::canvas_interaction(a, in));
    in.drag_started = false;
    in.pointer = {1200, 300};
    EXPECT_TRUE(cable::canvas_interaction(a, in));
    EXPECT_EQ(a.layout().cable_cars[0].stations[1].pos, (Vec2{1000, 0})); // not before release
    in.dragging = false;
    in.drag_stopped = true;
    EXPECT_TRUE(cable::canvas_interaction(a, in));
    EXPECT_EQ(a.layout().cable_cars[0].stations[1].pos, (Vec2{1200, 300}));
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Place cable car"});
    EXPECT_FALSE(a.station_drag);

    // On the rope, far from the stations: a click selects the car, a drag
    // is left to the canvas.
    a.selection = Selection{};
    CanvasInput rope = input({600, 152}); // 2 points off the rope to (1200, 300)
    rope.drag_started = rope.dragging = true;
    EXPECT_FALSE(cable::canvas_interaction(a, rope));
    rope = input({600, 152});
    rope.clicked = true;
    rope.clicks = 1;
    EXPECT_TRUE(cable::canvas_interaction(a, rope));
    EXPECT_EQ(a.selection.id, "cable1");

    // The delete key, not while a text field has the keys, and not in run mode.
    CanvasInput del = input({0, 0});
    del.delete_pressed = true;
    del.keys = false;
    EXPECT_FALSE(cable::canvas_interaction(a, del));
    a.run_mode = true;
    del.keys = true;
    EXPECT_FALSE(cable::canvas_interaction(a, del));
    a.run_mode = false;
    EXPECT_TRUE(cable::canvas_interaction(a, del));
    EXPECT_TRUE(a.layout().cable_cars.empty());
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
}

} // namespace
} // namespace cv::gui::test
