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
    Layout l = facing_ends();
    Board b;
    b.outline = {{0, -300}, {1200, -300}, {1200, 300}, {0, 300}};
    l.boards.push_back(b);
    return l;
}

CanvasInput click_at(Vec2 p) {
    CanvasInput in;
    in.pointer = in.press = p;
    in.hovered = in.clicked = true;
    in.clicks = 1;
    return in;
}

void on_terrain_tool(App &a, TerrainTool t) {
    a.view = View{{0, -300}, 1.0f};
    a.canvas_rect = ScreenRect{0, 0, 1400, 800};
    a.tool = Tool::Terrain;
    ground::choose_terrain_tool(a.terrain_state(), t);
}

TEST_F(TerrainStateReset, AnotherPlanAndEscapeLeaveNoTerrainWorkOfThePlanBefore) {
    const Gesture gestures[] = {
        {"a contour sketched",
         [](App &a) {
             on_terrain_tool(a, TerrainTool::Contour);
             EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, click_at({100, 100})));
             EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, click_at({300, 100})));
             ASSERT_EQ(a.sketch_points.size(), 2u);
         }},
        {"a sketch's height asked",
         [](App &a) {
             a.sketch_points = {{0, 0}, {100, 0}, {100, 100}};
             a.height_prompt = "12";
         }},
        {"a brush stroke under way",
         [](App &a) {
             on_terrain_tool(a, TerrainTool::Raise);
             CanvasInput in;
             in.pointer = in.press = {600, 300};
             in.hovered = in.primary_down = in.dragging = true;
             in.frame_seconds = 0.04;
             EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, in));
             ASSERT_TRUE(a.stroke_terrain);
         },
         DroppedBy::AnotherPlan},
        {"the whole terrain's removal asked", [](App &a) { a.clear_terrain_asked = true; },
         DroppedBy::AnotherPlan},
        {"the strip on a profile",
         [](App &a) {
             a.strip_profile = 0;
             a.strip.set_target(ProfileLine{0});
         },
         DroppedBy::AnotherPlan},
        {"a terrain shape edited",
         [](App &a) {
             a.terrain_selection = TerrainShape{};
             a.terrain_point = 1;
             a.terrain_drag = TerrainDrag{};
         }},
        {"a portal dragged",
         [](App &a) {
             a.portal_dragging.emplace();
             a.portal_dragging->node = "n1";
             a.portal_values_key = "portal n1";
             a.portal_gesture = 3;
         },
         DroppedBy::AnotherPlan},
        {"a scene marker dragged",
         [](App &a) {
             a.scene_dragging.emplace();
             a.scene_dragging->id = "s1";
         }},
        {"the frame grid window open", [](App &a) { a.frame_grid = FrameGridSettings{}; },
         DroppedBy::AnotherPlan},
        {"a grade profile shown",
         [](App &a) {
             a.grade_view.edge = "e1";
             a.grade_results = {sim::GradeRun{}};
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<TerrainState>(board_plan(), gestures, [](App &a) {
        TerrainState fresh;
        fresh.terrain_tool = a.terrain_tool;
        fresh.terrain_options = a.terrain_options;
        fresh.stroke_counter = a.stroke_counter; // counts every brush step
        fresh.snap_marker = a.snap_marker;
        // The grade profile's Start and End are NaN until taken, and NaN
        // equals nothing: they are checked apart and set aside.
        GradeView &g = a.grade_view;
        EXPECT_TRUE(std::isnan(g.start_z) && std::isnan(g.end_z));
        g.start_z = fresh.grade_view.start_z = 0;
        g.end_z = fresh.grade_view.end_z = 0;
        return fresh;
    });
}

TEST_F(TerrainStateReset, TheSubToolAndItsOptionsStay) {
    App &a = with(board_plan());
    on_terrain_tool(a, TerrainTool::Water);
    a.terrain_options.radius_mm += 10;
    const TerrainToolOptions options = a.terrain_options;
    open_another_plan_and_press_escape(a);
    EXPECT_EQ(a.terrain_tool, TerrainTool::Water);
    EXPECT_EQ(a.terrain_options, options);
}

} // namespace
} // namespace cv::gui::test
