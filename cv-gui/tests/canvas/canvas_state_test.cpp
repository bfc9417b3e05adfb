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
    // Each entry has a name for the failure message, a function that puts the app into the state,
    // and optionally which of the two steps drops it. Entries without the last take the default of
    // Gesture.
    const Gesture gestures[] = {
        {"the flex tool's first click",
         [](App &ed) {
             ed.tool = Tool::Flex;
             flex_tool::click(ed, {102, 3});
             // Makes sure that the click did leave a start, or the reset would have nothing to
             // drop. ASSERT leaves only this lambda, not the test around it.
             ASSERT_TRUE(ed.flex_start);
         },
         DroppedBy::Escape},
        {"a flex from a module's end plate",
         [](App &ed) {
             ed.tool = Tool::Flex;
             // Set directly, as no module with an end plate is needed to check that the record is
             // dropped.
             ed.flex_plate_start = std::array<double, 4>{0, 0, 180, 0};
         },
         DroppedBy::Escape},
        {"the connect tool's first end and its dialog",
         [](App &ed) {
             ed.tool = Tool::Connect;
             connect_tool_state::first(ed).end = EdgeEnd{"e1", End::B};
             ed.connect.emplace();
             ed.connect->a = EdgeEnd{"e1", End::B};
             ed.connect->b = EdgeEnd{"e2", End::A};
         }},
        {"a length typed",
         [](App &ed) {
             ed.tool = Tool::Flex;
             ed.typed_value = "45";
         }},
        {"a frame drag",
         [](App &ed) {
             ed.drag.state = Drag::Band{{0, 0}, {50, 50}};
             ed.drag_guides = DragGuides{};
             ed.drag_samples = {tools::TrackSample{10, 0, 0}};
         }},
        {"a move drag", [](App &ed) { ed.drag.state = Drag::Move{}; }},
        {"the selection and the marked end",
         [](App &ed) {
             // These are ids of the old plan. The next plan may use the same ids for other
             // objects, so a selection that was kept could point at something the user never
             // chose.
             ed.selected_edges = {"e1"};
             ed.selection.kind = Selection::Kind::TrackEnd;
             ed.selection.id = "n1";
             ed.select_anchor = "e1";
             ed.marked_end = EdgeEnd{"e1", End::B};
         },
         DroppedBy::AnotherPlan},
        {"the plan's objects as viewed",
         [](App &ed) {
             ed.hidden_nodes = {"n1"};
             ed.blades = {{"t1", 0.5}};
             ed.centre_on = Vec2{10, 10};
             ed.context_target = CanvasTarget{};
         },
         DroppedBy::AnotherPlan},
    };
    // The expected record is a default CanvasState with only the tool copied from the app. A
    // gesture that changes another member meant to stay would need that member copied here as
    // well.
    expect_reset<CanvasState>(facing_ends(), gestures, [](const App &ed) {
        CanvasState fresh;
        fresh.tool = ed.tool;
        return fresh;
    });
}

// The view options are the user's: they stay with the next plan.
TEST_F(CanvasStateReset, TheViewOptionsStay) {
    // All of the options are switched on first, and the checks come after both the new plan and
    // Escape, so a reset by either step fails the test.
    App &a = with(facing_ends());
    a.show_heights = a.show_joints = a.faint_hidden = true;
    a.view_filters.hidden_track_only = true;
    open_another_plan_and_press_escape(a);
    EXPECT_TRUE(a.show_heights && a.show_joints && a.faint_hidden);
    EXPECT_TRUE(a.view_filters.hidden_track_only);
}

} // namespace
} // namespace cv::gui::test
