// The plan objects' record after another plan and Esc: no drag of a
// signal, mast, building, hatch, bridge, shape or the rotate handle, no
// shape being drawn and no question of the layers panel; the Draw tool's
// choices and the layers panel's level stay.

#include <gtest/gtest.h>

#include "app/plan_objects/hatches.hpp"
#include "app/plan_objects/layers.hpp"
#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using PlanObjectsStateReset = StateReset;

TEST_F(PlanObjectsStateReset, AnotherPlanAndEscapeLeaveNoGestureOnThePlansObjects) {
    const Gesture gestures[] = {
        {"a signal dragged", [](App &ed) { ed.dragged_signal = Signal{}; }},
        {"a catenary mast picked and dragged",
         [](App &ed) {
             ed.mast_pick = Vec2{10, 0};
             ed.mast_drag = MastDrag{true, {10, 0}, {20, 0}};
         },
         DroppedBy::AnotherPlan},
        {"a building dragged",
         [](App &ed) {
             ed.kit_drag.emplace();
             ed.kit_drag->building = "b1";
         }},
        {"a hatch dragged",
         [](App &ed) {
             ed.hatch_drag.emplace();
             ed.hatch_drag->id = "h1";
         }},
        {"a bridge kit armed in the palette", [](App &ed) { ed.pending_bridge_kit = KitRef{}; }},
        {"a bridge dragged", [](App &ed) { ed.bridge_drag = BridgeDrag{}; }},
        {"the rotate handle dragged", [](App &ed) { ed.rotate_drag = RotateDrag{}; },
         DroppedBy::AnotherPlan},
        {"a polygon being drawn",
         [](App &ed) {
             ed.tool = Tool::Draw;
             ed.draw_tool.points = {{0, 0}, {100, 0}};
             ed.draw_tool.preview = Vec2{100, 100};
             ed.draw_start = Vec2{0, 0};
         },
         DroppedBy::AnotherPlan},
        {"a shape's corner dragged",
         [](App &ed) {
             ed.edited_shape = std::pair{Selection::Kind::Board, std::size_t{0}};
             ed.shape_drag = shapes::ShapeDrag{};
         },
         DroppedBy::AnotherPlan},
        {"a layer renamed and its delete asked",
         [](App &ed) {
             ed.layer_rename = std::pair{LevelKey{}, std::string("yard")};
             ed.layer_delete_request = LevelKey{};
             ed.layer_delete_ask = LevelKey{};
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<PlanObjectsState>(facing_ends(), gestures, [](const App &ed) {
        PlanObjectsState fresh;
        fresh.level_counts = ed.level_counts; // kept per layout revision
        fresh.level_inputs = ed.level_inputs; // with what they were counted from
        return fresh;
    });
}

// The Draw tool's choices are the user's; the layers panel's level is the
// plan's, and the next plan starts on its own default layer.
TEST_F(PlanObjectsStateReset, TheDrawChoicesStayAndTheActiveLevelGoes) {
    App &a = with(facing_ends());
    a.draw_shape = DrawShape::Circle;
    a.draw_as_board = true;
    a.window_together = true;
    layers::set_active_level(a, LevelKey{"", "Schuppen"});
    open_another_plan_and_press_escape(a);
    EXPECT_EQ(a.draw_shape, DrawShape::Circle);
    EXPECT_TRUE(a.draw_as_board);
    EXPECT_TRUE(a.window_together);
    EXPECT_EQ(a.active_level, LevelKey{});
    EXPECT_EQ(layers::current_layer(a), "");
}

// Esc in the middle of a hatch's drag drops the drag: the selection stays,
// and the release leaves the hatch where it was.
TEST_F(PlanObjectsStateReset, EscapeDropsAHatchsDragAndItsRelease) {
    Layout l = facing_ends();
    Hatch h;
    h.id = "h1";
    h.outline = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
    l.hatches.push_back(h);
    App &a = with(l);
    a.view = View{{0, 0}, 1.0f};
    a.selection.kind = Selection::Kind::Hatch;
    a.selection.id = "h1";
    EXPECT_TRUE(hatches::hatch_canvas(a, drag_frame({300, 200}, {300, 200}, true, true)));
    EXPECT_TRUE(hatches::hatch_canvas(a, drag_frame({300, 200}, {350, 200}, false, true)));
    ASSERT_TRUE(a.hatch_drag);
    a.run_action(*action_by_key("act-cancel"));
    EXPECT_FALSE(a.hatch_drag);
    EXPECT_EQ(a.selection.id, "h1");
    (void)hatches::hatch_canvas(a, drag_frame({300, 200}, {350, 200}, false, false));
    EXPECT_EQ(a.layout().hatches.at(0).outline, h.outline);
    EXPECT_EQ(a.session.undo_steps(), 0u);
}

} // namespace
} // namespace cv::gui::test
