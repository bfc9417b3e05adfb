// The context menu's end-plate rows on a board side: the decisions
// headless, and the rows the menu shows in process.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/modules/module_wizard.hpp"
#include "app/modules/plate_rows.hpp"
#include "harness/driver.hpp"
#include "module_plans.hpp"
#include "plan_app.hpp"
#include "ui/canvas/context_menu.hpp"

namespace cv::gui::test {
namespace {

using T = CanvasTarget;

class PlateRows : public PlanAppTest {
  protected:
    // Reads the layout anew on each call, so a check after an edit sees the new plates. It needs a
    // plan loaded by with() whose first module is the harbour.
    const Module &harbour() { return app->layout().modules.front(); }
};

// Side 3 of board 2 runs from (1000, 300) to (1000, 0); the board is the
// harbour's, which has no plates yet.
TEST_F(PlateRows, AModuleSideGetsAPlateAndLosesItAgain) {
    App &a = with(plans::harbour_plan());
    // The point lies 2 off the side, as a click near an edge would. The plate must still run
    // between the side's own corners at x = 1000.
    a.context_point = Vec2{1002, 100};
    std::optional<plate_rows::SideRows> side = plate_rows::side_rows(a, 2, 3);
    ASSERT_TRUE(side);
    ASSERT_TRUE(side->module);
    EXPECT_FALSE(side->plate);
    plate_rows::make_plate(a, *side);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    ASSERT_EQ(harbour().plates.size(), 1u);
    // The side is shorter than the standard's 500 mm: the plate is the whole side.
    EXPECT_EQ(harbour().plates[0].name, "A");
    // The plate keeps the direction of the side, from y = 300 to y = 0.
    EXPECT_EQ(harbour().plates[0].a, (Vec2{1000, 300}));
    EXPECT_EQ(harbour().plates[0].b, (Vec2{1000, 0}));
    EXPECT_TRUE(harbour().own_plates);

    // The rows fetched earlier describe the side before the plate existed. They have to be read
    // again, since remove_plate works from the plate they carry.
    side = plate_rows::side_rows(a, 2, 3);
    ASSERT_TRUE(side && side->plate);
    EXPECT_EQ(plate_rows::plate_label(*side), "End plate A of Harbour");
    plate_rows::remove_plate(a, *side);
    EXPECT_EQ(a.session.undo_steps(), 2u);
    EXPECT_TRUE(harbour().plates.empty());
    // Another side of the same board has no plate.
    EXPECT_FALSE(plate_rows::side_rows(a, 2, 1)->plate);
}

TEST_F(PlateRows, SidesThatDoNotExistAddNoRowsAndNoPointMeansTheMiddle) {
    App &a = with(plans::harbour_plan());
    // Board 2 has sides 0 to 3, so 4 is one past the end, and there is no board 8. Both give no
    // rows instead of reading out of range.
    EXPECT_FALSE(plate_rows::side_rows(a, 2, 4));
    EXPECT_FALSE(plate_rows::side_rows(a, 8, 0));
    a.context_point.reset();
    // Without a point the middle of the side stands in: y = (300 + 0) / 2 = 150.
    EXPECT_EQ(plate_rows::side_rows(a, 2, 3)->point, (Vec2{1000, 150}));
}

TEST_F(PlateRows, ABoardOfNoModuleStartsOneUnderTheSmallestFreeNumber) {
    Layout l = plans::harbour_plan();
    // Numbers 1 and 3 are taken, which leaves 2 as the smallest free one. Each of these modules
    // gets a board of its own, set apart from the harbour's.
    for (const char *id : {"module1", "module3"}) {
        Module m;
        m.id = id;
        l.modules.push_back(m);
        Board b;
        b.outline = {{0, 1000}, {100, 1000}, {100, 1100}};
        b.module = id;
        l.boards.push_back(b);
    }
    App &a = with(l);
    EXPECT_EQ(next_module_id(a.layout()).second, 2u);
    // Board 0's side 1 runs from (400, 0) to (400, 300).
    a.context_point = Vec2{400, 150};
    const std::optional<plate_rows::SideRows> side = plate_rows::side_rows(a, 0, 1);
    ASSERT_TRUE(side);
    EXPECT_FALSE(side->module);
    // One call makes the module, gives it board 0 and adds the plate, all in a single undo step.
    plate_rows::make_module_with_plate(a, *side);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.session.undo_labels().back(), "New module");
    const Layout &after = a.layout();
    const auto made = std::find_if(after.modules.begin(), after.modules.end(),
                                   [](const Module &m) { return m.id == "module2"; });
    ASSERT_NE(made, after.modules.end());
    EXPECT_EQ(made->name, "Module 2");
    EXPECT_EQ(after.boards[0].module, "module2");
    ASSERT_FALSE(made->plates.empty());
    // The new module may have further plates, so it is enough that one lies wholly on the clicked
    // side, x = 400.
    EXPECT_TRUE(std::any_of(made->plates.begin(), made->plates.end(),
                            [](const EndPlate &p) { return p.a.x == 400 && p.b.x == 400; }));
}

TEST_F(PlateRows, TheMenuShowsTheRowsOfTheSide) {
    App &a = with(plans::harbour_plan());
    Driver d(a);
    d.frames(2);
    auto open = [&](T target) {
        a.context_target = std::move(target);
        a.context_point = a.side_point = Vec2{1001, 150};
        bool opened = false;
        // The driver runs this in each frame. The popup may be opened just once, or it would come
        // back right after a click had closed it. The flag is captured by value in a mutable
        // lambda, so each call of open() starts with a fresh one that lasts from frame to frame.
        d.extra = [&a, opened]() mutable {
            if (!opened)
                ImGui::OpenPopup("###test-menu");
            opened = true;
            if (ImGui::BeginPopup("###test-menu")) {
                canvas::context_menu(a);
                ImGui::EndPopup();
            }
        };
        d.frames(2);
    };
    open(T{T::BoardSide{2, 3}});
    EXPECT_TRUE(d.shown("ctx-plate-make"));
    EXPECT_FALSE(d.shown("ctx-plate-remove"));
    d.click("ctx-plate-make");
    d.frames(1);
    EXPECT_FALSE(d.shown("ctx-plate-make")) << "the menu closed";
    ASSERT_EQ(harbour().plates.size(), 1u);

    open(T{T::BoardSide{2, 3}});
    EXPECT_EQ(d.widget("ctx-plate").value, "End plate A of Harbour");
    EXPECT_TRUE(d.shown("ctx-plate-remove"));
    EXPECT_FALSE(d.shown("ctx-plate-make"));
    // Board 0 belongs to no module, so its side offers to start one.
    open(T{T::BoardSide{0, 1}});
    EXPECT_TRUE(d.shown("ctx-plate-module"));
    // In run mode the plan is not edited, so the same side as before shows none of the plate rows.
    a.run_mode = true;
    open(T{T::BoardSide{2, 3}});
    for (const char *key : {"ctx-plate", "ctx-plate-remove", "ctx-plate-make", "ctx-plate-module"})
        EXPECT_FALSE(d.shown(key)) << key;
}

} // namespace
} // namespace cv::gui::test
