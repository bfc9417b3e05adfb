// Editing single terrain shapes: outlines and their storage, picking on
// the screen, a road's per-point data, the pointer's gestures and the
// Delete action, and the selected shape's values in the terrain bar. The
// view maps 1 mm to 1 screen point from (0, 0) unless a case says otherwise.

#include <gtest/gtest.h>

#include <limits>

#include "app/terrain/terrain_edit.hpp"
#include "app_fixture.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

// One millimetre to one point lets the reaches be read straight from the coordinates: a press at y
// = 92 is 8 points from a line at y = 100.
const view::Mapping kOneToOne{{0, 0}, 1.0f, {0, 0}};

// Handles and thickness are left unset, so the wall has straight segments and the bar has to fall
// back on its defaults for it.
Wall wall_of(std::vector<Vec2> pts) {
    Wall w;
    w.points = std::move(pts);
    return w;
}
Water water_of(std::vector<Vec2> pts) {
    Water w;
    w.outline = std::move(pts);
    return w;
}
Forest forest_of(std::vector<Vec2> pts) {
    Forest f;
    f.outline = std::move(pts);
    return f;
}
// The first corner is not repeated at the end, unlike in a closed contour. Point 1 is the corner
// at (x + side, y), which the handle and step cases below count on.
std::vector<Vec2> square_at(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

TEST(TerrainShapes, OutlinesAndStorageFollowEachKindsRules) {
    Terrain t;
    Contour c;
    // A contour is closed by repeating its first point: five points stored for four corners.
    c.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    t.contours.push_back(c);
    t.points.push_back(HeightPoint{5, 6, 7});
    Water w = water_of(square_at(0, 0, 100));
    w.steps.push_back(WaterStep{{Vec2{50, -10}, Vec2{50, 110}}, 5});
    t.waters.push_back(w);

    const std::optional<ShapeOutline> o = shape_outline(t, 0, TerrainKind::Contour);
    ASSERT_TRUE(o);
    // The repeated point is left out of the outline, and `closed` stands for it instead, so a drag
    // cannot pull the two ends apart.
    EXPECT_EQ(o->points.size(), 4u);
    EXPECT_EQ(o->handles.size(), 4u);
    EXPECT_TRUE(o->closed);
    // A height point comes out as an open outline of one point with zero handles. Its height of 7
    // is not part of the outline.
    EXPECT_EQ(*shape_outline(t, 0, TerrainKind::Point), (ShapeOutline{{{5, 6}}, {Handles{}}, false}));
    EXPECT_FALSE(shape_outline(t, 1, TerrainKind::Water)) << "past the end of the list";

    // A closed contour stored again repeats its first point; zero handles
    // are stored as none.
    ShapeOutline moved = *o;
    // Point 1 is neither end of the stored list, so the checks show that the closing point is
    // added again on storing, giving 4 + 1 = 5 points.
    moved.points[1] = {120, 0};
    set_shape_outline(t, 0, TerrainKind::Contour, moved);
    EXPECT_EQ(t.contours[0].points.size(), 5u);
    EXPECT_EQ(t.contours[0].points.back(), t.contours[0].points.front());
    EXPECT_TRUE(t.contours[0].handles.empty());

    // A whole water moved takes its step along; one point moved does not.
    ShapeOutline water = *shape_outline(t, 0, TerrainKind::Water);
    // Every point gets the same offset, which is what marks a move of the whole shape; the step's
    // first end then goes from x = 50 to 60.
    for (Vec2 &p : water.points)
        p = p + Vec2{10, 0};
    set_shape_outline(t, 0, TerrainKind::Water, water);
    EXPECT_EQ(t.waters[0].steps[0].line[0], (Vec2{60, -10}));
    // Point 0 goes from (10, 0) back to (0, 0) while the other three stay. The offsets now differ,
    // so the step keeps its place at x = 60.
    water.points[0] = {0, 0};
    set_shape_outline(t, 0, TerrainKind::Water, water);
    EXPECT_EQ(t.waters[0].steps[0].line[0], (Vec2{60, -10}));

    remove_shape(t, 0, TerrainKind::Point);
    remove_shape(t, 3, TerrainKind::Wall); // out of range: nothing
    EXPECT_TRUE(t.points.empty());
}

TEST(TerrainShapes, PickingPrefersLinesThenTheSmallestArea) {
    Terrain t;
    t.walls.push_back(wall_of({{0, 100}, {200, 100}}));   // wall 0 along y = 100
    t.walls.push_back(wall_of({{0, 116}, {200, 116}}));   // wall 1, 16 below
    t.waters.push_back(water_of(square_at(400, 0, 400))); // the large water
    // The forest lies wholly inside the water, 100 × 100 against 400 × 400, so a press in it is
    // inside both areas and the smaller has to win.
    t.forests.push_back(forest_of(square_at(500, 100, 100)));
    Contour c;
    c.points = {{1000, 0}, {1200, 0}, {1200, 200}, {1000, 200}, {1000, 0}};
    t.contours.push_back(c);
    t.points.push_back(HeightPoint{100, 90, 0}); // 10 above wall 0 at x = 100
    Road r;
    r.points = {{0, 1000}, {400, 1000}};
    // The width counts towards the reach: half of 20 mm is 10 mm, or 20 points at 2 per mm, and
    // the usual 8 on top give 28. The centre line at y = 1000 is at 2000 on the screen, so 2028
    // still hits and 2029 does not.
    r.width_mm = 20;
    t.roads.push_back(r);

    struct Case {
        view::ScreenPoint at;
        view::Mapping m;
        std::optional<TerrainShape> want;
        const char *what;
    };
    const view::Mapping zoom2{{0, 0}, 2.0f, {0, 0}};
    const std::vector<Case> cases{
        {{50, 92}, kOneToOne, TerrainShape{TerrainKind::Wall, 0}, "8 from the wall"},
        {{50, 91.5f}, kOneToOne, std::nullopt, "8.5 from the wall"},
        {{50, 108}, kOneToOne, TerrainShape{TerrainKind::Wall, 0}, "two walls alike: the first"},
        {{100, 95}, kOneToOne, TerrainShape{TerrainKind::Point, 0}, "a height point alike: the point"},
        {{100, 2028}, zoom2, TerrainShape{TerrainKind::Road, 0}, "28 from a 20 mm road at 2 per mm"},
        {{100, 2029}, zoom2, std::nullopt, "29 from it"},
        {{550, 150}, kOneToOne, TerrainShape{TerrainKind::Forest, 0}, "inside both: the smaller"},
        {{450, 200}, kOneToOne, TerrainShape{TerrainKind::Water, 0}, "inside the water only"},
        {{505, 150}, kOneToOne, TerrainShape{TerrainKind::Forest, 0}, "the forest's edge"},
        {{406, 150}, kOneToOne, TerrainShape{TerrainKind::Water, 0}, "near the shore"},
        {{1100, 100}, kOneToOne, std::nullopt, "inside a closed contour"},
        {{1100, 4}, kOneToOne, TerrainShape{TerrainKind::Contour, 0}, "on its line"},
    };
    // The order of the lists matters to the ties: (50, 108) is 8 from both walls and gives wall 0,
    // while (100, 95) is 5 from wall 0 and from the height point and gives the point.
    for (const Case &c : cases)
        EXPECT_EQ(terrain_edit::pick_shape(t, c.m, c.at), c.want) << c.what;
}

TEST(TerrainShapes, PointPicksBeatHandlesAndReachStepEnds) {
    Terrain t;
    Water w = water_of(square_at(0, 0, 100));
    // Handles run parallel to the outline, one entry for each point, so the list is sized to the
    // four corners before one is set.
    w.handles.resize(4);
    // Handles are offsets from their point, not places on the plan: point 1 is at (100, 0), so its
    // back handle ends at (100, -30).
    w.handles[1] = Handles{{0, -30}, {5, 0}}; // ahead handle 5 mm right of point 1
    w.steps.push_back(WaterStep{{Vec2{50, 0}, Vec2{50, 100}}, 5});
    t.waters.push_back(w);
    const TerrainShape s{TerrainKind::Water, 0};
    // Handle end at (105, 0): 2 px from (105, 2) and the point 7 px away.
    EXPECT_EQ(terrain_edit::pick_point(t, kOneToOne, {102, 7}, s), (PointPick{1, 0, 1, 0}));
    // The press is 4 px from the back handle's end and 26 from the point itself, so the handle is
    // picked, with its point's index 1 in the third field.
    EXPECT_EQ(terrain_edit::pick_point(t, kOneToOne, {100, -26}, s), (PointPick{2, 0, 1, 0}));
    // Here the third field is the step and the last one the end of its line: (52, 98) is about 3
    // px from end 1 at (50, 100).
    EXPECT_EQ(terrain_edit::pick_point(t, kOneToOne, {52, 98}, s), (PointPick{3, 0, 0, 1}));
    // The middle of the water is 50 px from both step ends and farther from the corners; kind 255
    // stands for no pick.
    EXPECT_EQ(terrain_edit::pick_point(t, kOneToOne, {50, 50}, s).kind, 255);
}

TEST(TerrainShapes, RoadDataFollowRemovedAndInsertedPoints) {
    struct Removal {
        std::vector<std::size_t> before, after;
    };
    // A bridge is stored as the index of the point its segment starts at. With point 2 removed,
    // segments 1 and 2 become one, so a bridge on either ends up at 1; later indices drop by one
    // (3 becomes 2) and earlier ones such as 0 stay.
    for (const Removal &c : std::vector<Removal>{{{1}, {1}}, {{2}, {1}}, {{3}, {2}}, {{0, 2}, {0, 1}}}) {
        std::vector<Road> roads(1);
        roads[0].bridges = c.before;
        fix_after_point_removal(roads, TerrainKind::Road, 0, 2);
        EXPECT_EQ(roads[0].bridges, c.after) << "bridges " << c.before.size() << " first " << c.before[0];
    }

    std::vector<Road> roads(1);
    roads[0].points.resize(6); // after the insertion
    // Still five heights for the five points there were before; the call has to open the gap for
    // the sixth.
    roads[0].heights = {1.0, 2.0, 3.0, 4.0, 5.0};
    roads[0].bridges = {1, 3};
    // The last argument is the point before the new one, so the new point is number 3. It gets an
    // empty height there, and the bridge at 3 moves on to 4 while the one at 1 stays.
    fix_after_point_insertion(roads, TerrainKind::Road, 0, 2);
    EXPECT_EQ(roads[0].heights, (std::vector<std::optional<double>>{1.0, 2.0, 3.0, std::nullopt, 4.0, 5.0}));
    EXPECT_EQ(roads[0].bridges, (std::vector<std::size_t>{1, 4}));
    roads[0].bridges = {1, 3};
    roads[0].heights.clear();
    // Now the split segment is itself a bridge: 1 becomes 1 and 2, and the one at 3 moves to 4. An
    // empty height list stays empty instead of being filled with unset entries.
    fix_after_point_insertion(roads, TerrainKind::Road, 0, 1);
    EXPECT_EQ(roads[0].bridges, (std::vector<std::size_t>{1, 2, 4})) << "both halves of a split bridge";
    EXPECT_TRUE(roads[0].heights.empty());
}

TEST(TerrainShapes, InsertingOnTheLineKeepsItsShape) {
    const ShapeOutline straight{{{0, 0}, {100, 0}}, {Handles{}, Handles{}}, false};
    // The press 3 off the line is projected onto it, giving (50, 0). The second value returned is
    // the new point's own index, unlike the index of the point before it that
    // fix_after_point_insertion takes.
    const auto mid = terrain_edit::insert_on_line(straight, {50, 3}, 8);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->second, 1u);
    EXPECT_EQ(mid->first.points[1], (Vec2{50, 0}));
    EXPECT_FALSE(terrain::has_curves(mid->first.handles));
    EXPECT_FALSE(terrain_edit::insert_on_line(straight, {0.01, 0}, 8)) << "at the very end";
    // 9 from the line is beyond the reach of 8 passed in, so nothing is inserted.
    EXPECT_FALSE(terrain_edit::insert_on_line(straight, {50, 9}, 8));

    // The handles bend the line well away from the straight one between its ends. The press at
    // (50, 30) is 30 from that straight line, so it is within reach only if the curve itself is
    // followed.
    const ShapeOutline curved{{{0, 0}, {100, 0}}, {Handles{{}, {30, 40}}, Handles{{-30, 40}, {}}}, false};
    const std::vector<Vec2> before = terrain::outline_polyline(curved.points, curved.handles, false);
    const auto split = terrain_edit::insert_on_line(curved, {50, 30}, 8);
    ASSERT_TRUE(split);
    // Every point of the split line lies on the old curve.
    for (Vec2 p : terrain::outline_polyline(split->first.points, split->first.handles, false)) {
        double nearest = 1e9;
        for (std::size_t i = 0; i + 1 < before.size(); ++i) {
            const Vec2 a = before[i], d = before[i + 1] - a;
            // Distance to the nearest place on the old segment, not to its corners, since the two
            // polylines need not share corners. The floor of 1e-12 keeps a segment of no length
            // from dividing by zero; k is then 0 and its start point is used.
            const double k = std::clamp((p - a).dot(d) / std::max(d.dot(d), 1e-12), 0.0, 1.0);
            nearest = std::min(nearest, (a + d * k - p).length());
        }
        // Both curves are flattened to straight pieces, so a small gap between them is allowed
        // for.
        EXPECT_LT(nearest, 0.5);
    }
}

// Opens a terrain on one board with the Edit sub-tool chosen, then feeds hand-made pointer input
// straight to the editor, without going through the window.
class TerrainEdit : public AppTest {
  protected:
    // Loading the layout leaves no undo step, so the counts in the tests start from zero.
    App &open(Terrain t) {
        App &a = start({"--no-start"});
        Layout l;
        Board b;
        b.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
        l.boards.push_back(b);
        l.terrain = std::move(t);
        a.replace_layout(l, std::nullopt);
        a.view = View{{0, 0}, 1.0f};
        a.canvas_rect = ScreenRect{0, 0, 1400, 800};
        a.tool = Tool::Terrain;
        ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Edit);
        return a;
    }
    // Press and pointer are the same place and no drag flag is set, so this reads as a click;
    // `clicks` = 2 makes it a double-click.
    static CanvasInput click_at(Vec2 p, int clicks = 1) {
        CanvasInput in;
        in.pointer = in.press = p;
        in.hovered = in.clicked = true;
        in.clicks = clicks;
        return in;
    }
    // Press at `from`, drag to `to` in two frames, release.
    static void drag(App &ed, Vec2 from, Vec2 to, bool alt = false, bool command = false) {
        // The first frame has the pointer still at `from`, so what is grabbed is decided there and
        // not at the place dragged to.
        CanvasInput in;
        in.press = in.pointer = from;
        in.hovered = in.primary_down = in.drag_started = in.dragging = true;
        in.alt = alt;
        in.command = command;
        EXPECT_TRUE(ground::terrain_edit_pointer(ed.terrain_state(), ed, in));
        in.drag_started = false;
        in.pointer = to;
        EXPECT_TRUE(ground::terrain_edit_pointer(ed.terrain_state(), ed, in));
        // A fresh input for the release, so that no drag or button flag carries over. Alt and
        // command are not set on it: they count here only while the drag runs.
        CanvasInput up;
        up.pointer = to;
        up.hovered = up.primary_released = true;
        EXPECT_TRUE(ground::terrain_edit_pointer(ed.terrain_state(), ed, up));
    }
    // Needs a layout that has a terrain. Call it again after an edit rather than hold the
    // reference, as an edit may replace what it refers to.
    static const Terrain &terrain(const App &ed) { return *ed.layout().terrain; }
};

TEST_F(TerrainEdit, DeleteRemovesPointsDownToTheMinimumThenShapes) {
    Terrain t;
    t.walls.push_back(wall_of({{100, 100}, {200, 100}, {300, 100}}));
    t.waters.push_back(water_of({{100, 300}, {200, 300}, {150, 400}}));
    t.points.push_back(HeightPoint{500, 500, 3});
    App &a = open(t);
    const std::string min = "The shape needs its points: a line two, an outline three";

    a.terrain_selection = TerrainShape{TerrainKind::Wall, 0};
    a.terrain_point = 1;
    // Removing the middle of three points leaves a line of two, the least allowed, and clears the
    // selected point, whose index would now mean another point.
    EXPECT_TRUE(ground::delete_terrain_selection(a.terrain_state(), a));
    EXPECT_EQ(terrain(a).walls[0].points, (std::vector<Vec2>{{100, 100}, {300, 100}}));
    EXPECT_FALSE(a.terrain_point);
    a.terrain_point = 0;
    // The refusal still returns true: the key has been dealt with, and must not go on to another
    // action.
    EXPECT_TRUE(ground::delete_terrain_selection(a.terrain_state(), a));
    EXPECT_EQ(a.status, min);
    EXPECT_EQ(terrain(a).walls[0].points.size(), 2u);

    // Both refusals give the same text, so it is cleared to show that the second one set it again.
    a.status.clear();
    a.terrain_selection = TerrainShape{TerrainKind::Water, 0};
    a.terrain_point = 2;
    EXPECT_TRUE(ground::delete_terrain_selection(a.terrain_state(), a));
    EXPECT_EQ(a.status, min);
    // One step for the wall's point; the two refusals add none.
    EXPECT_EQ(a.session.undo_steps(), 1u);

    a.terrain_selection = TerrainShape{TerrainKind::Point, 0};
    a.terrain_point = 0;
    EXPECT_TRUE(ground::delete_terrain_selection(a.terrain_state(), a))
        << "a height point goes whole";
    EXPECT_TRUE(terrain(a).points.empty());
    EXPECT_FALSE(a.terrain_selection);
    EXPECT_FALSE(ground::delete_terrain_selection(a.terrain_state(), a))
        << "nothing selected: the key goes on";
    EXPECT_EQ(a.session.undo_steps(), 2u);

    // There is one wall, so index 4 stands for a selection whose shape has since gone.
    a.terrain_selection = TerrainShape{TerrainKind::Wall, 4};
    EXPECT_FALSE(ground::delete_terrain_selection(a.terrain_state(), a))
        << "a vanished shape is dropped";
    EXPECT_FALSE(a.terrain_selection);

    // A click beside every shape near a board's edge gives the strip that edge.
    a.strip_profile = 0;
    // (1196, 300) is 4 from the board's right side, which runs from corner 1 at (1200, 0) to
    // corner 2, hence edge 1 of board 0.
    EXPECT_TRUE(ground::terrain_edit_pointer(a.terrain_state(), a, click_at({1196, 300})));
    ground::sync_strip_target(a.terrain_state(), a.layout());
    EXPECT_EQ(a.strip.target, (std::optional<StripTarget>(BoardEdge{0, 1})));
}

TEST_F(TerrainEdit, DragsAreOneStepAndFollowTheirRules) {
    Terrain t;
    t.walls.push_back(wall_of({{100, 100}, {300, 100}}));
    Water w = water_of(square_at(500, 100, 200));
    w.steps.push_back(WaterStep{{Vec2{600, 90}, Vec2{600, 310}}, 5});
    t.waters.push_back(w);
    t.points.push_back(HeightPoint{100, 306, 0});
    App &a = open(t);

    // A click selects the wall; its point dragged is one step.
    EXPECT_TRUE(ground::terrain_edit_pointer(a.terrain_state(), a, click_at({200, 103})));
    // The drags below act on the selected shape's points, so the test cannot usefully go on
    // without the selection.
    ASSERT_EQ(a.terrain_selection, (TerrainShape{TerrainKind::Wall, 0}));
    drag(a, {100, 100}, {100, 150});
    EXPECT_EQ(terrain(a).walls[0].points[0], (Vec2{100, 150}));
    EXPECT_EQ(a.terrain_point, 0u);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_FALSE(a.terrain_drag);

    drag(a, {300, 100}, {300, 100});
    EXPECT_EQ(a.session.undo_steps(), 1u) << "let go where it started: nothing";

    // Onto the height point it snaps within 10 px; with Ctrl it does not.
    drag(a, {300, 100}, {105, 300});
    // The release at (105, 300) is about 7.8 from the height point at (100, 306), within the 10,
    // so the wall's end takes the height point's exact place.
    EXPECT_EQ(terrain(a).walls[0].points[1], (Vec2{100, 306}));
    // The new place is about 8.5 from the height point and would snap back to it if the command
    // flag were not set.
    drag(a, {100, 306}, {106, 300}, false, true);
    EXPECT_EQ(terrain(a).walls[0].points[1], (Vec2{106, 300}));

    // The whole water moved by 10 mm takes its step along.
    EXPECT_TRUE(ground::terrain_edit_pointer(a.terrain_state(), a, click_at({550, 200})));
    ASSERT_EQ(a.terrain_selection, (TerrainShape{TerrainKind::Water, 0}));
    // (550, 200) is 50 from the shore and from the step's line, clear of any point, so the drag
    // takes hold of the whole shape.
    drag(a, {550, 200}, {560, 200});
    EXPECT_EQ(terrain(a).waters[0].outline[0], (Vec2{510, 100}));
    EXPECT_EQ(terrain(a).waters[0].steps[0].line[0], (Vec2{610, 90}));
    // One of its step ends dragged alone.
    drag(a, {610, 310}, {640, 330});
    // The drag began at (610, 310), where the move before had carried this end from (600, 310).
    EXPECT_EQ(terrain(a).waters[0].steps[0].line[1], (Vec2{640, 330}));
    EXPECT_EQ(terrain(a).waters[0].outline[0], (Vec2{510, 100}));
    // Five drags changed something: the wall's first point, its second one twice, the water and
    // the step end. The drag that ended where it began is not counted.
    EXPECT_EQ(a.session.undo_steps(), 5u);
}

TEST_F(TerrainEdit, HandlesTurnTogetherUnlessAltAndDoubleClicksAddPoints) {
    Terrain t;
    t.walls.push_back(wall_of({{100, 100}, {300, 100}, {500, 100}}));
    App &a = open(t);
    a.terrain_selection = TerrainShape{TerrainKind::Wall, 0};

    // A double-click on the middle point makes it smooth, another a corner again.
    EXPECT_TRUE(ground::terrain_edit_pointer(a.terrain_state(), a, click_at({300, 100}, 2)));
    // One curved point is enough to fill the list with an entry for each of the three points.
    ASSERT_EQ(terrain(a).walls[0].handles.size(), 3u);
    // A smooth point's handle reaches a third of the way to its neighbour: 200 mm to the next
    // point gives 66.7.
    EXPECT_NEAR(terrain(a).walls[0].handles[1].ahead.x, 200.0 / 3, 1e-9);

    // Its ahead handle dragged: the back one turns with it, keeping its length.
    const double back = terrain(a).walls[0].handles[1].back.length();
    // The press is on the ahead handle's end, a third of 200 right of the point. Let go at (300,
    // 200), the handle is (0, 100), so the back one has to point straight up with its old length.
    drag(a, {300 + 200.0 / 3, 100}, {300, 200});
    Handles h = terrain(a).walls[0].handles[1];
    EXPECT_EQ(h.ahead, (Vec2{0, 100}));
    EXPECT_NEAR(h.back.x, 0, 1e-9);
    EXPECT_NEAR(h.back.y, -back, 1e-9);
    drag(a, {300, 200}, {400, 100}, true);
    // `h` is a copy, so it is read again after the drag.
    h = terrain(a).walls[0].handles[1];
    EXPECT_NEAR(h.back.y, -back, 1e-9) << "with Alt the other handle stays";

    EXPECT_TRUE(ground::terrain_edit_pointer(a.terrain_state(), a, click_at({300, 100}, 2)));
    EXPECT_TRUE(terrain(a).walls[0].handles.empty()) << "a corner again: all handles zero";

    // A double-click on the straight line adds a corner there.
    EXPECT_TRUE(ground::terrain_edit_pointer(a.terrain_state(), a, click_at({200, 104}, 2)));
    // The press at y = 104 is brought onto the line at y = 100, and the new point goes between its
    // neighbours rather than at the end of the list.
    EXPECT_EQ(terrain(a).walls[0].points, (std::vector<Vec2>{{100, 100}, {200, 100}, {300, 100}, {500, 100}}));
    EXPECT_EQ(a.terrain_point, 1u);

    // Alt-click removes points down to two.
    ground::terrain_edit_pointer(a.terrain_state(), a, [&] {
        CanvasInput in = click_at({200, 100});
        in.alt = true;
        return in;
    }());
    EXPECT_EQ(terrain(a).walls[0].points.size(), 3u);
    EXPECT_FALSE(a.terrain_point);
    // Smooth, two handle drags, corner, added point and removed point: six steps, one for each
    // gesture.
    EXPECT_EQ(a.session.undo_steps(), 6u);
}

TEST_F(TerrainEdit, TheBarShowsTheShapesValuesAndFoldsItsChanges) {
    Terrain t;
    t.walls.push_back(wall_of({{100, 100}, {300, 100}}));
    t.walls.push_back(wall_of({{100, 200}, {300, 200}}));
    App &a = open(t);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("terrain-edit-none").value, "Click a shape to select it");

    a.terrain_selection = TerrainShape{TerrainKind::Wall, 0};
    d.frames(2);
    // The wall has no thickness of its own; the bar shows the default in its place, and the checks
    // below make sure that showing it does not store it.
    EXPECT_EQ(d.widget("terrain-thickness").value, "15 mm");
    EXPECT_EQ(d.widget("edit-wall-style").value, "Natural stone");
    d.frames(3);
    EXPECT_EQ(a.session.undo_steps(), 0u) << "showing the defaults changes nothing";
    EXPECT_FALSE(terrain(a).walls[0].thickness_mm);

    d.click("terrain-wall-top");
    d.frames(2);
    EXPECT_EQ(terrain(a).walls[0].high_mm, 50.0);
    d.click("terrain-wall-top");
    d.frames(2);
    EXPECT_FALSE(terrain(a).walls[0].high_mm);
    // Switching the top on and off again leaves the wall as it was, yet one step remains, since
    // the second change was folded into the first.
    EXPECT_EQ(a.session.undo_steps(), 1u) << "quick changes to one shape fold";
    a.terrain_selection = TerrainShape{TerrainKind::Wall, 1};
    d.frames(2);
    d.click("terrain-wall-top");
    d.frames(2);
    EXPECT_EQ(a.session.undo_steps(), 2u) << "another shape: another step";

    d.click("terrain-edit-remove");
    d.frames(2);
    EXPECT_EQ(terrain(a).walls.size(), 1u);
    EXPECT_FALSE(a.terrain_selection);
    EXPECT_TRUE(d.shown("terrain-edit-none"));
}

TEST_F(TerrainEdit, ForestRoadAndStoredNaNRowsEditOnlyWhatTheyShow) {
    Terrain t;
    Forest f = forest_of(square_at(100, 100, 100));
    // The mix and the least height come from the preset and only the greatest height differs, so
    // one value off is enough for the bar to say "Own mix".
    const ForestMix mixed = forest_mix(ForestPreset::mixed);
    f.mix = mixed.mix;
    f.min_mm = mixed.min_mm;
    f.max_mm = 210; // not the preset's
    f.per_m2 = 300;
    t.forests.push_back(f);
    Road r;
    r.points = {{100, 400}, {300, 400}, {500, 400}};
    r.width_mm = 40;
    // One entry for each point, with a height held at the middle one only.
    r.heights = {std::nullopt, 20.0, std::nullopt};
    t.roads.push_back(r);
    // NaN is not equal to itself, so a plain comparison of the value shown with the one stored
    // would find a change in each frame and send an edit.
    t.points.push_back(HeightPoint{700, 100, std::numeric_limits<double>::quiet_NaN()});
    App &a = open(t);
    Driver d(a);
    d.frames(2);

    a.terrain_selection = TerrainShape{TerrainKind::Point, 0};
    d.frames(3);
    EXPECT_EQ(a.session.undo_steps(), 0u) << "a stored NaN no control touched sends nothing";

    a.terrain_selection = TerrainShape{TerrainKind::Forest, 0};
    d.frames(2);
    EXPECT_EQ(d.widget("edit-forest-kind").value, "Own mix");
    d.click("terrain-forest-reseed");
    d.frames(2);
    const Forest &now = terrain(a).forests[0];
    // The next seed is worked out, not drawn at random, so it can be compared exactly; the checks
    // after it show that the button left the forest's other values alone.
    EXPECT_EQ(now.seed, 1442695040888963407ULL >> 1);
    EXPECT_EQ(now.per_m2, 300);
    EXPECT_EQ(now.mix, mixed.mix);
    EXPECT_EQ(now.max_mm, 210);

    // The road's only held height switched off empties the list; the bridge
    // box is offered for the last point of a closed road only.
    a.terrain_selection = TerrainShape{TerrainKind::Road, 0};
    a.terrain_point = 1;
    d.frames(2);
    d.click("terrain-road-height");
    d.frames(2);
    // The list is emptied, not left with three unset entries, so the road reads as one that holds
    // no heights.
    EXPECT_TRUE(terrain(a).roads[0].heights.empty());
    a.terrain_point = 2;
    d.frames(2);
    // A bridge belongs to the segment that starts at the selected point, and the last point of an
    // open road starts none.
    EXPECT_FALSE(d.shown("terrain-road-bridge"));
    Terrain closed = terrain(a);
    closed.roads[0].closed = true;
    edit::SetTerrain set;
    // The command is itself a Terrain; the cast assigns that part of it from the edited copy.
    static_cast<Terrain &>(set) = closed;
    ASSERT_TRUE(a.apply(edit::EditCommand(std::move(set))));
    d.frames(2);
    d.click("terrain-road-bridge");
    d.frames(2);
    // With the road closed, point 2 starts the segment back to point 0, so the bridge is stored
    // under index 2. The point selected before the edit is still the one the box acts on.
    EXPECT_EQ(terrain(a).roads[0].bridges, std::vector<std::size_t>{2});
}

} // namespace
} // namespace cv::gui::test
