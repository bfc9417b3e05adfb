// The terrain's record after another plan and Esc: no sketch, stroke,
// strip, shape edit, portal or scene drag, frame grid window or grade
// profile of the plan before; the sub-tool and its options stay.

#include <cmath>

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using TerrainStateReset = StateReset;

// A 1200 × 600 board, the view 1 mm to 1 point, the terrain tool on.
Layout board_plan() {
    // The outline is centred on y = 0, 1200 mm wide and 600 mm deep; the view in on_terrain_tool
    // starts at y = -300 to match it.
    Layout l = facing_ends();
    Board b;
    b.outline = {{0, -300}, {1200, -300}, {1200, 300}, {0, 300}};
    l.boards.push_back(b);
    return l;
}

// Press and pointer share one spot, so this is a click and no drag; clicks = 1 keeps it from
// counting as the double-click that ends a sketch.
CanvasInput click_at(Vec2 p) {
    CanvasInput in;
    in.pointer = in.press = p;
    in.hovered = in.clicked = true;
    in.clicks = 1;
    return in;
}

// The gestures call the pointer handler directly, without a frame, so view, canvas and tool are
// set by hand before the sub-tool is chosen.
void on_terrain_tool(App &ed, TerrainTool t) {
    ed.view = View{{0, -300}, 1.0f};
    ed.canvas_rect = ScreenRect{0, 0, 1400, 800};
    ed.tool = Tool::Terrain;
    ground::choose_terrain_tool(ed.terrain_state(), t);
}

TEST_F(TerrainStateReset, AnotherPlanAndEscapeLeaveNoTerrainWorkOfThePlanBefore) {
    // An entry with DroppedBy::AnotherPlan claims the reset for the other plan alone; the rest
    // take the field's default.
    const Gesture gestures[] = {
        {"a contour sketched",
         [](App &ed) {
             on_terrain_tool(ed, TerrainTool::Contour);
             EXPECT_TRUE(ground::terrain_pointer(ed.terrain_state(), ed, click_at({100, 100})));
             EXPECT_TRUE(ground::terrain_pointer(ed.terrain_state(), ed, click_at({300, 100})));
             // A failed ASSERT here leaves the lambda only, not the whole test.
             ASSERT_EQ(ed.sketch_points.size(), 2u);
         }},
        {"a sketch's height asked",
         [](App &ed) {
             ed.sketch_points = {{0, 0}, {100, 0}, {100, 100}};
             ed.height_prompt = "12";
         }},
        {"a brush stroke under way",
         [](App &ed) {
             on_terrain_tool(ed, TerrainTool::Raise);
             CanvasInput in;
             in.pointer = in.press = {600, 300};
             in.hovered = in.primary_down = in.dragging = true;
             // The frame needs a length above zero, since the brush's step grows with time. The
             // button is never released, so the stroke is still under way when the plan changes.
             in.frame_seconds = 0.04;
             EXPECT_TRUE(ground::terrain_pointer(ed.terrain_state(), ed, in));
             ASSERT_TRUE(ed.stroke_terrain);
         },
         DroppedBy::AnotherPlan},
        {"the whole terrain's removal asked", [](App &ed) { ed.clear_terrain_asked = true; },
         DroppedBy::AnotherPlan},
        {"the strip on a profile",
         [](App &ed) {
             // The strip names its profile by its place in the plan's list, an index that means
             // nothing in another plan.
             ed.strip_profile = 0;
             ed.strip.set_target(ProfileLine{0});
         },
         DroppedBy::AnotherPlan},
        {"a terrain shape edited",
         [](App &ed) {
             ed.terrain_selection = TerrainShape{};
             ed.terrain_point = 1;
             ed.terrain_drag = TerrainDrag{};
         }},
        {"a portal dragged",
         [](App &ed) {
             // The optional must be filled before its members are written through the arrow.
             ed.portal_dragging.emplace();
             ed.portal_dragging->node = "n1";
             ed.portal_values_key = "portal n1";
             ed.portal_gesture = 3;
         },
         DroppedBy::AnotherPlan},
        {"a scene marker dragged",
         [](App &ed) {
             ed.scene_dragging.emplace();
             ed.scene_dragging->id = "s1";
         }},
        {"the frame grid window open", [](App &ed) { ed.frame_grid = FrameGridSettings{}; },
         DroppedBy::AnotherPlan},
        {"a grade profile shown",
         [](App &ed) {
             ed.grade_view.edge = "e1";
             ed.grade_results = {sim::GradeRun{}};
         },
         DroppedBy::AnotherPlan},
    };
    // The expected record is a fresh one plus the fields that may outlive the plan. A field added
    // to TerrainState is thus expected to reset unless it is copied here.
    expect_reset<TerrainState>(board_plan(), gestures, [](App &ed) {
        TerrainState fresh;
        fresh.terrain_tool = ed.terrain_tool;
        fresh.terrain_options = ed.terrain_options;
        fresh.stroke_counter = ed.stroke_counter; // counts every brush step
        // Taken from the app, so the marker's value is not checked by this test.
        fresh.snap_marker = ed.snap_marker;
        // The grade profile's Start and End are NaN until taken, and NaN
        // equals nothing: they are checked apart and set aside.
        GradeView &g = ed.grade_view;
        // This check must come before the zeros are written, or a height kept from the old plan
        // would be hidden.
        EXPECT_TRUE(std::isnan(g.start_z) && std::isnan(g.end_z));
        // The chained assignment writes 0 into the app's record and the expected one alike, which
        // is why the lambda takes the app by a mutable reference.
        g.start_z = fresh.grade_view.start_z = 0;
        g.end_z = fresh.grade_view.end_z = 0;
        return fresh;
    });
}

TEST_F(TerrainStateReset, TheSubToolAndItsOptionsStay) {
    App &a = with(board_plan());
    on_terrain_tool(a, TerrainTool::Water);
    // Moving the radius off its starting value lets a reset to the defaults show up.
    a.terrain_options.radius_mm += 10;
    const TerrainToolOptions options = a.terrain_options;
    open_another_plan_and_press_escape(a);
    EXPECT_EQ(a.terrain_tool, TerrainTool::Water);
    EXPECT_EQ(a.terrain_options, options);
}

} // namespace
} // namespace cv::gui::test
