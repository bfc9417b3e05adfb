// Cable cars on the plan, headless: adding them, what lies under the
// pointer, and the Select tool's clicks, station drags and deletes.

#include <gtest/gtest.h>

#include "app/cars/cable.hpp"
#include "app/run/run.hpp"
#include "app/canvas/tools/canvas_input.hpp"
#include "cv/sim/lib.hpp"
#include "harness/driver.hpp"
#include "ui/cars/cable_ui.hpp"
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

// Types over the field under `key` (a click turns a number field into a
// text field with its text selected) and leaves it with Enter.
void enter(Driver &d, std::string_view key, std::string_view text) {
    d.click(key);
    d.frame(); // a number field's text field takes the focus
    d.type(text);
    d.key(Key::Enter);
    d.frames(2);
}

TEST_F(CableCars, PanelEditsTheSelectedCar) {
    Layout l;
    l.cable_cars.push_back(cable_between("cable1", {0, 0}, {300, 400}));
    App &a = open(std::move(l));
    a.selection = Selection{Selection::Kind::CableCar, "cable1", 0, 0};
    Driver d(a);
    d.frames(2);
    const auto car = [&]() -> const CableCar & { return a.layout().cable_cars.at(0); };
    EXPECT_EQ(d.widget("cable-length").value, "500 mm station to station");
    EXPECT_FALSE(d.shown("cable-cabins")) << "to and fro";
    EXPECT_FALSE(d.shown("cable-run")) << "not in run mode";
    d.click("cable-circulating");
    EXPECT_EQ(car().kind, CableKind::circulating);
    EXPECT_EQ(d.widget("cable-cabins").value, "2");

    // Letters typed close together make one step.
    platform.advance(std::chrono::seconds(2));
    const std::size_t before = a.session.undo_steps();
    d.click("cable-name");
    d.type("Alp");
    d.frames(3);
    EXPECT_EQ(car().name, "Alp");
    EXPECT_EQ(a.session.undo_steps(), before + 1);
    EXPECT_EQ(a.session.undo_labels().back(), "Place cable car");

    enter(d, "cable-address", "12");
    EXPECT_EQ(car().address, std::optional<std::uint16_t>(12));
    enter(d, "cable-address", "0");
    EXPECT_FALSE(car().address) << "0 is no address";
    EXPECT_EQ(d.widget("cable-address").value, "0");

    d.click("cable-masts-auto");
    EXPECT_EQ(car().masts, std::optional<std::size_t>(1));
    d.click("cable-masts-auto");
    EXPECT_FALSE(car().masts);

    d.click("cable-mountain-ground");
    EXPECT_EQ(car().stations[1].z, std::optional<double>(0));
    for (const char *bad : {"nan", "inf"}) {
        enter(d, "cable-mountain-z", bad);
        EXPECT_EQ(car().stations[1].z, std::optional<double>(0)) << bad;
    }
    enter(d, "cable-mountain-z", "250");
    EXPECT_EQ(car().stations[1].z, std::optional<double>(250));
    d.click("cable-mountain-ground");
    EXPECT_FALSE(car().stations[1].z);

    d.click("cable-remove");
    EXPECT_TRUE(a.layout().cable_cars.empty());
    EXPECT_EQ(a.selection, Selection{});
    EXPECT_FALSE(d.shown("cable-title"));
}

TEST_F(CableCars, StartAndStopInRunModeAreNoSteps) {
    Layout l;
    l.cable_cars.push_back(cable_between("cable1", {0, 0}, {1000, 0}));
    App &a = open(std::move(l));
    a.set_run_mode(true);
    // In run mode a click on the car selects it, for its panel in the run panel.
    EXPECT_FALSE(cable::run_mode_click(a, {500, 20}));
    EXPECT_TRUE(cable::run_mode_click(a, {500, 3}));
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::CableCar, "cable1", 0, 0}));
    Driver d(a);
    d.frames(2);
    ASSERT_TRUE(d.shown("cable-run"));
    EXPECT_EQ(d.widget("cable-run").value, "Start");
    d.click("cable-run");
    EXPECT_TRUE(live_sim(a)->cable_car_cabins(0).running);
    EXPECT_EQ(d.widget("cable-run").value, "Stop");
    d.click("cable-run");
    EXPECT_FALSE(live_sim(a)->cable_car_cabins(0).running);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    // Right after a change of the plan the simulator is not the plan's.
    a.sim_stale = true;
    d.frames(2);
    EXPECT_FALSE(d.shown("cable-run"));
}

TEST_F(CableCars, PaletteCardClickAddsOneInTheView) {
    App &a = open();
    Driver d(a);
    d.extra = [&] { cable_ui::palette_card(a); };
    d.frames(2);
    EXPECT_EQ(d.widget("palette-cable-car").value, "Cable car  ·  drag onto the plan");
    d.click("palette-cable-car");
    ASSERT_EQ(a.layout().cable_cars.size(), 1u);
    EXPECT_EQ(a.layout().cable_cars[0].stations[0].pos, cable::palette_click_point(a));
    EXPECT_EQ(a.selection.id, "cable1");
}

} // namespace
} // namespace cv::gui::test
