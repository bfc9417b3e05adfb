// The canvas's record after another plan and Esc: no selection, marked
// end, typed value, pending click or drag of the plan before; the tool and
// the view options stay.

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using CanvasStateReset = StateReset;

TEST_F(CanvasStateReset, AnotherPlanAndEscapeLeaveAFreshCanvas) {
    const Gesture gestures[] = {
        {"the flex tool's first click",
         [](App &a) {
             a.tool = Tool::Flex;
             flex_tool::click(a, {102, 3});
             ASSERT_TRUE(a.flex_start);
         },
         DroppedBy::Escape},
        {"a flex from a module's end plate",
         [](App &a) {
             a.tool = Tool::Flex;
             a.flex_plate_start = std::array<double, 4>{0, 0, 180, 0};
         },
         DroppedBy::Escape},
        {"the connect tool's first end and its dialog",
         [](App &a) {
             a.tool = Tool::Connect;
             connect_tool_state::first(a).end = EdgeEnd{"e1", End::B};
             a.connect.emplace();
             a.connect->a = EdgeEnd{"e1", End::B};
             a.connect->b = EdgeEnd{"e2", End::A};
         }},
        {"a length typed",
         [](App &a) {
             a.tool = Tool::Flex;
             a.typed_value = "45";
         }},
        {"a frame drag",
         [](App &a) {
             a.drag.state = Drag::Band{{0, 0}, {50, 50}};
             a.drag_guides = DragGuides{};
             a.drag_samples = {tools::TrackSample{10, 0, 0}};
         }},
        {"a move drag", [](App &a) { a.drag.state = Drag::Move{}; }},
        {"the selection and the marked end",
         [](App &a) {
             a.selected_edges = {"e1"};
             a.selection.kind = Selection::Kind::TrackEnd;
             a.selection.id = "n1";
             a.select_anchor = "e1";
             a.marked_end = EdgeEnd{"e1", End::B};
         },
         DroppedBy::AnotherPlan},
        {"the plan's objects as viewed",
         [](App &a) {
             a.hidden_nodes = {"n1"};
             a.blades = {{"t1", 0.5}};
             a.centre_on = Vec2{10, 10};
             a.context_target = CanvasTarget{};
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<CanvasState>(facing_ends(), gestures, [](const App &a) {
        CanvasState fresh;
        fresh.tool = a.tool;
        return fresh;
    });
}

// The view options are the user's: they stay with the next plan.
TEST_F(CanvasStateReset, TheViewOptionsStay) {
    App &a = with(facing_ends());
    a.show_heights = a.show_joints = a.faint_hidden = true;
    a.view_filters.hidden_track_only = true;
    open_another_plan_and_press_escape(a);
    EXPECT_TRUE(a.show_heights && a.show_joints && a.faint_hidden);
    EXPECT_TRUE(a.view_filters.hidden_track_only);
}

} // namespace
} // namespace cv::gui::test
