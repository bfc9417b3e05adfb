// The terrain tool on the plan: the brush, height points, sketches turned
// into terrain objects, Alt-removal, the shape's restart and the services
// it draws with. The view maps 1 mm to 1 screen point from (0, 0).

#include <gtest/gtest.h>

#include "app/terrain/terrain_tool.hpp"
#include "app_fixture.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::test {
namespace {

// The tests call the terrain functions directly and draw no frames, so whatever a frame would tidy
// up, such as the pressed keys, they clear themselves.
class TerrainCanvas : public AppTest {
  protected:
    // A 1200 × 600 board at 1:87, or none.
    App &open(bool board = true, double scale = 87, std::optional<Terrain> terrain = {}) {
        // Each call starts an app, so a reference from an earlier call should not be used after
        // it.
        App &a = start({"--no-start"});
        Layout l;
        if (board) {
            Board b;
            b.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
            l.boards.push_back(b);
        }
        l.settings.scale = scale;
        l.terrain = std::move(terrain);
        // The plan goes in as a replacement and not as an edit, so the tests can count undo steps
        // from zero.
        a.replace_layout(l, std::nullopt);
        a.view = View{{0, 0}, 1.0f};
        a.canvas_rect = ScreenRect{0, 0, 1400, 800};
        a.tool = Tool::Terrain;
        return a;
    }
    // Pass 2 for the double-click that ends a sketch.
    static CanvasInput click_at(Vec2 p, int clicks = 1) {
        CanvasInput in;
        in.pointer = in.press = p;
        in.hovered = in.clicked = true;
        in.clicks = clicks;
        return in;
    }
    // Each click must be taken by the tool; one that falls through fails the test at once.
    static void clicks(App &ed, std::initializer_list<Vec2> points) {
        for (Vec2 p : points)
            EXPECT_TRUE(ground::terrain_pointer(ed.terrain_state(), ed, click_at(p)));
    }
    // Without terrain this yields a shared empty one, so a test can ask for sizes without a check.
    // Otherwise the reference points into the app's layout: take it again after an edit.
    static const Terrain &terrain(const App &ed) {
        static const Terrain none;
        return ed.layout().terrain ? *ed.layout().terrain : none;
    }
};

// Follows one stroke through its three stages: steps gathered in stroke_terrain, the release that
// writes them to the layout as one undo step, and a second stroke on top.
TEST_F(TerrainCanvas, RaiseStrokeIsOneStepHigherAtTheCentreOnly) {
    App &a = open();
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Raise);
    CanvasInput in;
    in.pointer = in.press = {600, 300};
    in.hovered = in.primary_down = in.dragging = true;
    in.frame_seconds = 0.04; // 25 frames: one second at 40 mm/s
    // 25 frames × 0.04 s × 40 mm/s gives the 40 mm expected at the centre.
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, in));
    EXPECT_EQ(a.stroke_counter, 25u);
    EXPECT_FALSE(a.layout().terrain) << "the layout waits for the release";
    // The frame with the button up ends the stroke: stroke_terrain empties and the layout gets its
    // sculpt.
    in.primary_down = in.dragging = false;
    EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, in));
    EXPECT_FALSE(a.stroke_terrain);
    ASSERT_EQ(a.session.undo_labels(), std::vector<std::string>{"Terrain"});
    const Sculpt &s = terrain(a).sculpt.value();
    EXPECT_NEAR(s.offset_at({600, 300}), 40, 1.0);
    // 150 mm from the centre the brush has no effect left.
    EXPECT_NEAR(s.offset_at({600 + 150, 300}), 0, 1e-9);

    // A frame's step is at most strength × 0.1 s however long it took.
    in.primary_down = true;
    // Five seconds count as 0.1 s, so the step is 40 × 0.1 = 4 mm, and 40 + 4 = 44. Without the
    // cap one slow frame would raise the ground by 200 mm.
    in.frame_seconds = 5;
    ground::terrain_pointer(a.terrain_state(), a, in);
    // The button is still down, so the height is read from the stroke and not from the layout.
    EXPECT_NEAR(a.stroke_terrain->sculpt->offset_at({600, 300}), 44, 1.0);
}

TEST_F(TerrainCanvas, BrushWithoutBoardsSaysSoAndChangesNothing) {
    App &a = open(false);
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Lower);
    CanvasInput in;
    in.hovered = in.primary_down = true;
    in.frame_seconds = 0.05;
    ground::terrain_pointer(a.terrain_state(), a, in);
    // The release is played too, because that is where a stroke would reach the layout.
    in.primary_down = false;
    ground::terrain_pointer(a.terrain_state(), a, in);
    EXPECT_EQ(a.status, "The ground lies on the boards: draw one first (Draw tool)");
    EXPECT_EQ(a.stroke_counter, 0u);
    // Both no terrain at all and a terrain without a sculpt pass.
    EXPECT_FALSE(a.layout().terrain && a.layout().terrain->sculpt);
}

// Walks the whole life of a water sketch: too few points, closing on the first point, the question
// for the height, the refused answers and the pond.
TEST_F(TerrainCanvas, WaterClosedOnItsFirstPointAsksItsHeight) {
    App &a = open();
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Water);
    clicks(a, {{100, 100}, {300, 100}});
    // Enter on two points: no prompt, the sketch stays.
    a.input.keys.push_back(KeyPress{Key::Enter});
    // The key comes through the app's input, so an empty canvas input is enough to deliver it.
    EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, CanvasInput{}));
    // No frame runs to drop the key; left in place, it would act as Enter again on the next call.
    a.input.keys.clear();
    EXPECT_FALSE(a.height_prompt);
    EXPECT_EQ(a.status, "The shape needs its points: a line two, an outline three");
    EXPECT_EQ(a.sketch_points.size(), 2u);
    // A click on the first point of two points adds a point.
    EXPECT_FALSE(ground::near_first_point(a.terrain_state(), a.canvas_state(), {102, 101}));

    // The third point makes closing possible, so the same spot now ends the sketch. The closing
    // click is stored as a fourth point and stays until the sketch is finished.
    clicks(a, {{300, 300}, {102, 101}});
    ASSERT_TRUE(a.height_prompt);
    EXPECT_EQ(a.sketch_points.size(), 4u);
    EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, click_at({500, 500})))
        << "swallowed while asked";
    EXPECT_EQ(a.sketch_points.size(), 4u);
    // The bool says whether a height was given; with false the number after it does not count.
    EXPECT_FALSE(ground::finish_terrain_sketch(a.terrain_state(), a, false, 0))
        << "water needs its height";
    EXPECT_FALSE(ground::finish_terrain_sketch(a.terrain_state(), a, true, std::nan("")))
        << "nor any that is not a number";
    // The refused answers above must have left the sketch whole, or this one could not succeed.
    ASSERT_TRUE(ground::finish_terrain_sketch(a.terrain_state(), a, true, 60));
    ASSERT_EQ(terrain(a).waters.size(), 1u);
    const Water &w = terrain(a).waters[0];
    EXPECT_EQ(w.level_mm, 60);
    EXPECT_EQ(w.outline.size(), 3u) << "the repeated first point is dropped";
    EXPECT_EQ(w.handles.size(), 3u);
    EXPECT_TRUE(a.sketch_points.empty());
    EXPECT_FALSE(a.height_prompt);
    // Points and prompt are no edits: the finished pond is the one undo step.
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// One cancel takes the points and the prompt together.
TEST_F(TerrainCanvas, EscapeDropsTheSketchAndItsPrompt) {
    App &a = open();
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Contour);
    clicks(a, {{100, 100}, {300, 100}});
    a.height_prompt = "20";
    EXPECT_TRUE(a.cancel_pending());
    EXPECT_TRUE(a.sketch_points.empty());
    EXPECT_FALSE(a.height_prompt);
    // False means nothing was left to cancel, so the first call cleared everything.
    EXPECT_FALSE(a.cancel_pending());
}

// The three sketches share one app, and each finished object adds one undo step to the three
// counted at the end.
TEST_F(TerrainCanvas, SketchesBecomeTheirObjects) {
    App &a = open();
    a.terrain_options.surface = RoadSurface::cobbles;
    a.terrain_options.road_width_mm = 40;
    // A road closed on its first point is a loop without the repeat.
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Road);
    // The last click lies one point from the first and closes the loop. A road needs no height, so
    // it is made at once, without a prompt.
    clicks(a, {{100, 100}, {300, 100}, {300, 300}, {101, 100}});
    ASSERT_EQ(terrain(a).roads.size(), 1u);
    const Road &r = terrain(a).roads[0];
    EXPECT_TRUE(r.closed);
    // Four clicks, three points: the closed flag stands for the repeat.
    EXPECT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.surface, RoadSurface::cobbles);
    EXPECT_EQ(r.width_mm, 40);

    // A contour closed the same way keeps the repeat, one handle per point.
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Contour);
    // A height typed beforehand is used in place of the prompt. It is read with its unit, so 6 cm
    // becomes 60 mm.
    a.typed_value = "6 cm";
    clicks(a, {{400, 100}, {600, 100}, {600, 300}, {401, 101}});
    ASSERT_EQ(terrain(a).contours.size(), 1u);
    const Contour &c = terrain(a).contours[0];
    EXPECT_EQ(c.height_mm, 60);
    EXPECT_EQ(c.points.size(), 4u);
    EXPECT_EQ(c.handles.size(), 4u);
    // The contour uses the typed height up, unlike the height points, which keep it for the next
    // click.
    EXPECT_TRUE(a.typed_value.empty());

    // A wall ended by a double-click asks; a forest grows its preset.
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Forest);
    a.terrain_options.forest_preset = ForestPreset::bushes;
    clicks(a, {{700, 100}, {900, 100}, {900, 300}});
    // The second click of a double-click falls on the last point and ends the open outline, with
    // no need to return to the first.
    EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, click_at({900, 300}, 2)));
    ASSERT_EQ(terrain(a).forests.size(), 1u);
    const Forest &f = terrain(a).forests[0];
    // The mix and the size range come from the chosen preset, here bushes of 20 to 50 mm.
    EXPECT_EQ(f.mix, forest_mix(ForestPreset::bushes).mix);
    EXPECT_EQ(f.min_mm, 20);
    EXPECT_EQ(f.max_mm, 50);
    EXPECT_EQ(f.seed, 1u);
    EXPECT_EQ(f.per_m2, 400);
    EXPECT_EQ(a.session.undo_steps(), 3u);
}

// Covers the two ways to treat a height: a wall can go without one, a height point cannot.
TEST_F(TerrainCanvas, WallWithoutHeightAndPointsAtTheTypedHeight) {
    App &a = open();
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Wall);
    clicks(a, {{100, 100}, {300, 100}});
    a.input.keys.push_back(KeyPress{Key::Enter});
    ground::terrain_pointer(a.terrain_state(), a, CanvasInput{});
    a.input.keys.clear();
    ASSERT_TRUE(a.height_prompt);
    // The optional is set but its text is empty: the prompt is open and has nothing filled in.
    EXPECT_EQ(*a.height_prompt, "") << "no wall before: nothing to offer";
    // The same call that refuses water succeeds for a wall, which then stores no height.
    ASSERT_TRUE(ground::finish_terrain_sketch(a.terrain_state(), a, false, 0));
    EXPECT_FALSE(terrain(a).walls.at(0).high_mm);

    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Point);
    // Text that is no length places no point: the count of two below comes from the two later
    // clicks alone.
    a.typed_value = "abc";
    ground::terrain_pointer(a.terrain_state(), a, click_at({500, 500}));
    EXPECT_EQ(a.status,
              "Type a height (mm), then Enter for the contour line, or click for a height point");
    a.typed_value = "45";
    ground::terrain_pointer(a.terrain_state(), a, click_at({500, 500}));
    ground::terrain_pointer(a.terrain_state(), a, click_at({520, 500}));
    ASSERT_EQ(terrain(a).points.size(), 2u);
    EXPECT_EQ(terrain(a).points[1].height_mm, 45);
    EXPECT_EQ(a.typed_value, "45") << "it stays for the next point";
}

TEST_F(TerrainCanvas, StepGoesOntoTheReachThatHoldsItsMiddle) {
    // The step's drop depends on the scale: 1740 / 87 = 20 mm gives a level of 30, and 1740 / 43.5
    // = 40 mm gives 10.
    for (const double scale : {87.0, 43.5}) {
        Terrain t;
        Water low, high;
        low.outline = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        low.level_mm = 10;
        high.outline = {{200, 0}, {400, 0}, {400, 100}, {200, 100}};
        high.level_mm = 50;
        t.waters = {low, high};
        App &a = open(true, scale, t);
        ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Step);
        // Two clicks complete a step, with no Enter. Both ends lie off the water, at y = -10 and
        // 110, so the reach is found by the line's middle, (300, 50), which is inside the second
        // outline.
        clicks(a, {{300, -10}, {300, 110}});
        // The steps are read before the next clicks, since the reference points into the layout.
        const std::vector<WaterStep> &steps = terrain(a).waters.at(1).steps;
        ASSERT_EQ(steps.size(), 1u) << scale;
        EXPECT_NEAR(steps[0].level_mm, 50 - 1740 / scale, 1e-9);
        EXPECT_TRUE(terrain(a).waters[0].steps.empty());

        // The middle, (750, 300), is in neither water: the line is refused with a message and the
        // undo count stays at 1.
        clicks(a, {{700, 300}, {800, 300}});
        EXPECT_EQ(a.status, "A step goes across water: draw it from bank to bank");
        EXPECT_EQ(a.session.undo_steps(), 1u);
    }
}

TEST_F(TerrainCanvas, AltClickRemovesTheNearestOfTheKindWithinTenPoints) {
    Terrain t;
    Wall w1, w2;
    // The walls run 6 mm apart, so one click can have both in reach.
    w1.points = {{100, 100}, {300, 100}};
    w2.points = {{100, 106}, {300, 106}};
    t.walls = {w1, w2};
    App &a = open(true, 87, t);
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Wall);
    // At y = 130 the nearer wall, at 106, is 24 points away, beyond the reach of ten.
    CanvasInput far = click_at({200, 130});
    far.alt = true;
    // The tool takes the click even though it removes nothing.
    EXPECT_TRUE(ground::terrain_pointer(a.terrain_state(), a, far));
    EXPECT_EQ(a.session.undo_steps(), 0u);
    // Here the walls are 4 and 2 points away. Both are in reach, and the nearer one, at y = 106,
    // must go.
    CanvasInput near = click_at({200, 104});
    near.alt = true;
    ground::terrain_pointer(a.terrain_state(), a, near);
    ASSERT_EQ(terrain(a).walls.size(), 1u);
    EXPECT_EQ(terrain(a).walls[0], w1);
    // An Alt-click removes and never starts a sketch, even with the wall tool on.
    EXPECT_TRUE(a.sketch_points.empty());
}

TEST_F(TerrainCanvas, ReshapeDropsTheGroundShapingAsOneNamedStep) {
    Terrain t;
    Wall wall;
    wall.points = {{0, 0}, {100, 0}};
    t.walls.push_back(wall);
    Contour contour;
    contour.points = {{0, 0}, {10, 10}};
    contour.height_mm = 20;
    t.contours.push_back(contour);
    t.points.push_back(HeightPoint{5, 5, 30});
    App &a = open(true, 87, t);
    ground::reshape_terrain(a);
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Start the shape over"});
    // The expected terrain starts as a copy of the old one, so the wall must survive and any other
    // change shows in the comparison.
    Terrain want = t;
    want.contours.clear();
    want.points.clear();
    want.skin = true;
    EXPECT_EQ(terrain(a), want);
}

TEST_F(TerrainCanvas, FirstProfileHoldsTheGroundAndTurnsTheSkinOn) {
    App &a = open();
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Profile);
    // The ground is sampled before the profile exists, so these heights are those of the untouched
    // ground. The line is 450 mm long and gives samples at 0, 150, 300 and 450.
    const std::vector<ProfilePoint> along =
        ground::ground_points_along(a.terrain_caches(), a, {{100, 300}, {550, 300}});
    ASSERT_EQ(along.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(along[i].at_mm, 150.0 * static_cast<double>(i));
    clicks(a, {{100, 300}, {550, 300}});
    a.input.keys.push_back(KeyPress{Key::Enter});
    ground::terrain_pointer(a.terrain_state(), a, CanvasInput{});
    a.input.keys.clear();
    ASSERT_EQ(terrain(a).profiles.size(), 1u);
    EXPECT_TRUE(terrain(a).skin);
    // A new profile takes over the ground's own heights, so drawing one does not reshape the
    // ground along it.
    EXPECT_EQ(terrain(a).profiles[0].heights, along);
    // The strip opens on the new profile, the first in the list.
    EXPECT_EQ(a.strip_profile, std::optional<std::size_t>(0));
}

TEST_F(TerrainCanvas, ClickedPointsSnapToTheBoardEdgeUnlessCommandIsHeld) {
    App &a = open();
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Wall);
    // 4 mm inside the edge at y = 0, close enough to be pulled onto it.
    ground::terrain_pointer(a.terrain_state(), a, click_at({500, 4}));
    ASSERT_EQ(a.sketch_points.size(), 1u);
    EXPECT_NEAR(a.sketch_points[0].y, 0, 1e-9);
    EXPECT_NE(a.snap_marker.shape, kNoSnap);
    EXPECT_EQ(a.snap_marker.kind, SnapKind::board);
    CanvasInput free = click_at({700, 4});
    // With Command held the same distance from the edge leaves the point exactly where it was
    // clicked.
    free.command = true;
    ground::terrain_pointer(a.terrain_state(), a, free);
    EXPECT_EQ(a.sketch_points.back(), (Vec2{700, 4}));
    // The result names the board and then the edge. (1196, 300) is 4 mm from the right side, which
    // runs from outline point 1 to point 2: board 0, edge 1.
    EXPECT_EQ(ground::board_edge_at(a.layout(), a.canvas_state(), {1196, 300}),
              (std::pair<std::size_t, std::size_t>{0, 1}));
    // The middle of the board is 300 mm from the nearest edge, so there is no result.
    EXPECT_FALSE(ground::board_edge_at(a.layout(), a.canvas_state(), {600, 300}));
}

TEST(ForestMix, PresetsAndFreshCopies) {
    ForestMix m = forest_mix(ForestPreset::bushes);
    EXPECT_EQ(m, (ForestMix{{{TreeKind::bush, 1.0}}, 20, 50}));
    // Emptying this copy must not reach the preset that the next call returns.
    m.mix.clear();
    EXPECT_EQ(forest_mix(ForestPreset::bushes).mix.size(), 1u);
    // A value outside the enum falls back to the conifer preset.
    EXPECT_EQ(forest_mix(static_cast<ForestPreset>(9)), forest_mix(ForestPreset::conifer));
}

} // namespace
} // namespace cv::gui::test
