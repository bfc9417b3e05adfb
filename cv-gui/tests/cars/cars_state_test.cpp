// The car system's record after another plan and Esc: nothing selected,
// dragged, previewed or typed of the plan before.

#include <gtest/gtest.h>

#include "app/canvas/tools/canvas_input.hpp"
#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using CarsStateReset = StateReset;

// A guide with magnet "m1" (poles 12 mm right of it at 100 and 120 mm)
// and cable car "c1" (stations at (0, 300) and (1000, 300)).
Layout guide_with_objects() {
    Layout l = guide_plan();
    Magnet m;
    m.id = "m1";
    m.edge = "g";
    m.offset_mm = 100;
    m.lateral_mm = 12;
    m.code = "SN";
    m.spacing_mm = 30;
    m.spacing_unlike_mm = 20;
    l.magnets.push_back(m);
    CableCar c;
    c.id = "c1";
    c.stations[0].pos = {0, 300};
    c.stations[1].pos = {1000, 300};
    l.cable_cars.push_back(c);
    return l;
}

// Pressed on `from` and dragged to `to` through the canvas's gestures,
// not let go; screen points are plan mm.
void press_and_drag(App &ed, Vec2 from, Vec2 to) {
    ed.view = View{{0, 0}, 1.0f};
    (void)ed.tool_gesture(drag_frame(from, from, true, true));
    (void)ed.tool_gesture(drag_frame(from, to, false, true));
}

// Esc in the middle of a drag drops it: the release leaves the object
// where it was, without an undo step.
TEST_F(CarsStateReset, EscapeDropsAMagnetsAndAStationsDrag) {
    struct Case {
        const char *what;
        Vec2 from, to;
    };
    const Case cases[] = {
        {"magnet", {100, 12}, {300, 12}},
        {"station", {1000, 300}, {1200, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Layout l = guide_with_objects();
        App &a = with(l);
        press_and_drag(a, c.from, c.to);
        ASSERT_TRUE(a.car_drag || a.station_drag);
        a.run_action(*action_by_key("act-cancel"));
        EXPECT_FALSE(a.car_drag);
        EXPECT_FALSE(a.car_drag_grab);
        EXPECT_FALSE(a.station_drag);
        (void)a.tool_gesture(drag_frame(c.from, c.to, false, false));
        EXPECT_EQ(a.layout().magnets, l.magnets);
        EXPECT_EQ(a.layout().cable_cars, l.cable_cars);
        EXPECT_EQ(a.session.undo_steps(), 0u);
    }
}

TEST_F(CarsStateReset, AnotherPlanAndEscapeLeaveAFreshCarSystem) {
    const Gesture gestures[] = {
        {"a cable car's station dragged",
         [](App &ed) {
             ed.station_drag.emplace();
             ed.station_drag->cable_car = "c1";
         }},
        {"a magnet selected and dragged",
         [](App &ed) {
             ed.car_selection = CarSelection{};
             ed.car_drag.emplace();
             ed.car_drag->magnet = Magnet{};
             ed.car_drag_grab = 4.0;
         },
         DroppedBy::AnotherPlan},
        {"a magnet pressed and dragged on the plan",
         [](App &ed) {
             press_and_drag(ed, {100, 12}, {300, 12});
             ASSERT_TRUE(ed.car_drag);
         },
         DroppedBy::AnotherPlan},
        {"a cable car's station pressed and dragged on the plan",
         [](App &ed) {
             press_and_drag(ed, {1000, 300}, {1200, 400});
             ASSERT_TRUE(ed.station_drag);
         }},
        {"a magnet previewed from its menu", [](App &ed) { ed.car_magnet_preview = Magnet{}; },
         DroppedBy::AnotherPlan},
        {"an IR module's name being typed",
         [](App &ed) {
             ed.car_texts = {{"ir-name", "Yard"}};
         },
         DroppedBy::AnotherPlan},
        {"an IR output selected",
         [](App &ed) {
             ed.selected_ir_output = std::pair{std::string("ir1"), std::size_t{0}};
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<CarsState>(guide_with_objects(), gestures,
                            [](const App &) { return CarsState{}; });
}

} // namespace
} // namespace cv::gui::test
