// Boards and drawings drawn, reshaped, moved and removed: the outline
// rules, and the Draw and Select tools' gestures on a plain view (zoom 1,
// the plan origin at the canvas corner: screen points are mm).

#include <gtest/gtest.h>

#include "app/canvas/view/picks.hpp"
#include "app/plan_objects/shape_cursor.hpp"
#include "app/plan_objects/shapes.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using shapes::ShapeRef;
const ShapeRef kBoard0{Selection::Kind::Board, 0};

TEST(ShapeOutlines, CornersAndSidesMoveByTheirRules) {
    const std::vector<Vec2> rect{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    // Corner 2 of an axis-parallel rectangle takes its neighbours along: corner 1 gets the new x
    // of 120 and corner 3 the new y of 70, while the opposite corner 0 stays put, so the outline
    // remains a rectangle.
    EXPECT_EQ(shapes::move_corner(rect, 2, {120, 70}),
              (std::vector<Vec2>{{0, 0}, {120, 0}, {120, 70}, {0, 70}}));
    // Side 0 rises by 10 mm, so this outline is no rectangle and the dragged corner moves alone.
    const std::vector<Vec2> skew{{0, 0}, {100, 10}, {100, 50}, {0, 50}};
    EXPECT_EQ(shapes::move_corner(skew, 2, {120, 70}),
              (std::vector<Vec2>{{0, 0}, {100, 10}, {120, 70}, {0, 50}}));
    // The last side of a closed outline moves the last corner and corner 0.
    EXPECT_EQ(shapes::move_edge(rect, 3, 10),
              (std::vector<Vec2>{{10, 0}, {100, 0}, {100, 50}, {10, 50}}));
    // The two opposite corners may come in either order, so a rectangle can be dragged out in
    // either direction with the same result.
    EXPECT_EQ(shapes::rect_outline({100, 50}, {0, 0}), shapes::rect_outline({0, 0}, {100, 50}));
}

// Except where a test uses a Driver, the gestures here are CanvasInput frames handed straight to
// tool_gesture or hover_cursor. No frame of the app runs in between, so a test has to keep the
// drawn plan current itself.
class BoardShapes : public PlanAppTest {
  protected:
    // The view is set after the layout is put in, then the drawn plan and its filters are
    // refreshed by hand from the new layout. Call it again, or refresh `drawn`, when a later press
    // must meet a changed plan.
    App &plain(Layout l) {
        App &a = with(std::move(l));
        a.view = View{.pan = {0, 0}, .zoom = 1};
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        return a;
    }
    static CanvasInput frame(Vec2 press, Vec2 pointer, bool started, bool dragging, bool alt = false) {
        CanvasInput in = drag_frame(press, pointer, started, dragging);
        in.alt = alt;
        return in;
    }
    // A whole drag is three frames: the press with the pointer still at `from`, the move, and the
    // release at `to`. The press point stays `from` throughout, and Alt is held from the first
    // frame to the last.
    static void drag(App &ed, Vec2 from, Vec2 to, bool alt = false) {
        (void)ed.tool_gesture(frame(from, from, true, true, alt));
        (void)ed.tool_gesture(frame(from, to, false, true, alt));
        (void)ed.tool_gesture(frame(from, to, false, false, alt));
    }
    static void click(App &ed, Vec2 at, int clicks = 1) {
        CanvasInput in = frame(at, at, false, false);
        // drag_frame marks a frame that is not dragging as the end of a drag; without this reset
        // the click would also read as a release.
        in.drag_stopped = false;
        in.clicked = true;
        in.clicks = clicks;
        (void)ed.tool_gesture(in);
    }
};

TEST_F(BoardShapes, ATypedSizeAddsASelectedBoardInOneStep) {
    App &a = plain(Layout{});
    a.tool = Tool::Draw;
    a.draw_shape = DrawShape::Rect;
    a.draw_as_board = true;
    // The pointer gives the corner the typed size grows from: 100 + 1200 = 1300 in x and 50 + 600
    // = 650 in y.
    a.pointer = Vec2{100, 50};
    a.typed_value = "1200x600";
    // Counted before the commit, so that adding the board and selecting it together must come to
    // one undo step.
    const std::size_t steps = a.session.undo_steps();
    ASSERT_TRUE(a.commit_typed()) << a.status;
    ASSERT_EQ(a.layout().boards.size(), 1u);
    EXPECT_EQ(a.layout().boards[0].outline,
              (std::vector<Vec2>{{100, 50}, {1300, 50}, {1300, 650}, {100, 650}}));
    EXPECT_EQ(a.selection.kind, Selection::Kind::Board);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
}

TEST_F(BoardShapes, TheDrawToolMakesOnlyShapesWorthMaking) {
    App &a = plain(Layout{});
    a.tool = Tool::Draw;
    a.draw_shape = DrawShape::Rect;
    drag(a, {0, 0}, {200, 0.5}); // half a millimetre high: nothing
    EXPECT_TRUE(a.layout().drawings.empty());
    a.draw_shape = DrawShape::Circle;
    drag(a, {500, 500}, {540, 500});
    ASSERT_EQ(a.layout().drawings.size(), 1u);
    // The drag runs from the centre to the rim, so the radius is 40 mm. The circle is stored as 48
    // points, the first of them straight along x from the centre at 500 + 40 = 540.
    ASSERT_EQ(a.layout().drawings[0].points.size(), 48u);
    EXPECT_EQ(a.layout().drawings[0].points[0], (Vec2{540, 500}));

    // Three corners, then the first again: a closed triangle.
    a.draw_shape = DrawShape::Polygon;
    // The last click is about 2.2 mm from the first corner. That is near enough to close the
    // outline, and it adds no fourth point.
    for (Vec2 p : {Vec2{1000, 0}, Vec2{1100, 0}, Vec2{1100, 100}, Vec2{1002, 1}})
        click(a, p);
    // The circle is drawing 0, so the triangle is drawing 1 and the one selected.
    ASSERT_EQ(a.layout().drawings.size(), 2u);
    EXPECT_TRUE(a.layout().drawings[1].closed);
    EXPECT_EQ(a.layout().drawings[1].points.size(), 3u);
    EXPECT_EQ(a.selection, (Selection{.kind = Selection::Kind::Drawing, .id = {}, .index = 1, .at = 0}));
}

// A rectangle dragged from the plan and let go over the palette: nothing
// is drawn, and the status line says why.
TEST_F(BoardShapes, ADragLetGoOverAPanelSaysWhyNothingWasDrawn) {
    App &a = with(Layout{});
    // This test runs real frames with mouse events, because the release has to land on a panel,
    // which a CanvasInput built by hand does not show.
    Driver d(a);
    d.frames(2);
    d.click("tool-draw");
    d.frame();
    ASSERT_EQ(a.tool, Tool::Draw);
    ASSERT_EQ(a.draw_shape, DrawShape::Rect);
    const ui::ProbeEntry canvas = d.widget("canvas");
    const ui::ProbeEntry palette = d.widget("palette-search");
    const ImVec2 from{canvas.x + canvas.w / 2, canvas.y + canvas.h / 2};
    // Only x changes on the way, so the drag leaves the canvas sideways and ends 20 pixels inside
    // the palette's search field.
    const ImVec2 to{palette.x + 20, from.y};
    d.move_to(from);
    d.mouse(true);
    // The pointer goes over in four equal steps with the button held, as a hand would move it,
    // instead of jumping from the canvas to the palette.
    for (int i = 1; i <= 4; ++i)
        d.move_to(ImVec2{from.x + (to.x - from.x) * i / 4, from.y});
    d.mouse(false);
    d.frame();
    // Both lists are checked, since a rectangle can become a board or a drawing depending on the
    // draw switches.
    EXPECT_TRUE(a.layout().boards.empty());
    EXPECT_TRUE(a.layout().drawings.empty());
    EXPECT_EQ(a.status, "Nothing drawn: the drag ended outside the plan");
}

TEST_F(BoardShapes, ADrawnShapeBecomesABoardAModuleOrADrawing) {
    // Modules 1 and 3 are taken, each with a board, so the free number is 2.
    Layout l;
    for (const char *id : {"module1", "module3"}) {
        Module m;
        m.id = id;
        m.name = id;
        l.modules.push_back(m);
        Board &b = l.boards.emplace_back();
        // The boards already there lie well away from the new rectangle, which starts at (0, 0).
        b.outline = {{-500, -500}, {-400, -500}, {-400, -400}};
        b.module = id;
    }
    // With one drawing and two boards in place, a new drawing must get index 1 and a new board
    // index 2.
    l.drawings.emplace_back().points = {{-900, 0}, {-800, 0}};
    const std::vector<Vec2> rect{{0, 0}, {300, 0}, {300, 200}, {0, 200}};
    struct Case {
        bool as_board, as_module;
        DrawShape shape;
        bool closed;
        // How many of the rectangle's corners are handed over, counted from the first.
        std::size_t corners;
        Selection::Kind made;
        const char *label; // the undo step's name
        // The id of the module the board should belong to; empty when no module is to be made.
        const char *module;
    };
    // The module switch counts only together with the board switch: the third case has it on alone
    // and still gives a plain drawing.
    const Case cases[] = {
        {true, false, DrawShape::Rect, true, 4, Selection::Kind::Board, "Add board", ""},
        {true, true, DrawShape::Rect, true, 4, Selection::Kind::Board, "New module", "module2"},
        {false, true, DrawShape::Rect, true, 4, Selection::Kind::Drawing, "Draw", ""},
        // Too few corners or a line: a drawing whatever the switch says.
        {true, true, DrawShape::Polygon, false, 2, Selection::Kind::Drawing, "Draw", ""},
        {true, true, DrawShape::Line, true, 4, Selection::Kind::Drawing, "Draw", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label + std::string(c.module));
        // Each case starts again from the same layout, so the counts below do not add up from case
        // to case.
        App &a = plain(l);
        a.draw_as_board = c.as_board;
        a.draw_as_module = c.as_module;
        a.draw_shape = c.shape;
        // A leftover tool point and a selected edge are planted here to show that adding the shape
        // clears both. The layout needs no edge of that name for this.
        a.draw_tool.points = {{5, 5}};
        a.selected_edges = {"e1"};
        const std::size_t steps = a.session.undo_steps();
        shapes::add_drawn_shape(a, {rect.begin(), rect.begin() + static_cast<std::ptrdiff_t>(c.corners)},
                                c.closed);
        EXPECT_TRUE(a.draw_tool.points.empty());
        // This must stop the case on failure, because the next line reads the newest undo label.
        ASSERT_EQ(a.session.undo_steps(), steps + 1) << a.status;
        EXPECT_EQ(a.session.undo_labels().back(), c.label);
        const bool board = c.made == Selection::Kind::Board;
        const std::size_t index = board ? 2 : 1;
        EXPECT_EQ(a.selection, (Selection{.kind = c.made, .id = {}, .index = index, .at = 0}));
        EXPECT_TRUE(a.selected_edges.empty());
        if (board) {
            ASSERT_EQ(a.layout().boards.size(), 3u);
            EXPECT_EQ(a.layout().boards[2].outline, rect);
            EXPECT_EQ(a.layout().boards[2].module, c.module);
        } else {
            ASSERT_EQ(a.layout().drawings.size(), 2u);
            EXPECT_EQ(a.layout().drawings[1].closed, c.closed);
        }
        // The first character of an empty string is zero, so `*c.module` is true just for the case
        // that names a module.
        const std::size_t modules = *c.module ? 3 : 2;
        ASSERT_EQ(a.layout().modules.size(), modules);
        if (*c.module) {
            // The new module is appended behind module3 although it takes the lower free number 2.
            const Module &m = a.layout().modules.back();
            EXPECT_EQ(m.id, "module2");
            EXPECT_EQ(m.name, "Module 2");
        }
    }
}

TEST_F(BoardShapes, CornerDragsKeepRectanglesAndCornersStayAboveTheirMinimum) {
    Layout l;
    l.boards.emplace_back().outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    l.boards.emplace_back().outline = {{2000, 0}, {2100, 0}, {2050, 100}};
    App &a = plain(l);
    // Selecting board 0 first lets the press at (1000, 500) take hold of its corner 2.
    a.selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 0, .at = 0};
    const std::size_t steps = a.session.undo_steps();
    drag(a, {1000, 500}, {1000, 500}); // a still press: no step
    EXPECT_EQ(a.session.undo_steps(), steps);
    // Corner 2 moves by (200, 100). Corner 1 follows in x to 1200 and corner 3 in y to 600, all in
    // one undo step.
    drag(a, {1000, 500}, {1200, 600});
    EXPECT_EQ(a.layout().boards[0].outline,
              (std::vector<Vec2>{{0, 0}, {1200, 0}, {1200, 600}, {0, 600}}));
    EXPECT_EQ(a.session.undo_steps(), steps + 1);

    // Board 1 is a triangle and already at the minimum, so the removal is refused with false and a
    // status text.
    EXPECT_FALSE(shapes::remove_corner(a, {Selection::Kind::Board, 1}, 0));
    EXPECT_EQ(a.status, "An outline needs at least three corners, a line two");
    // A double click beside a side's middle puts a corner on the side.
    a.selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 0, .at = 0};
    // After the drag above the side runs from 0 to 1200, so its middle is x = 600. The click is 3
    // mm off the side, yet the new corner lands on it at y = 0, between the old corners 0 and 1.
    click(a, {600, 3}, 2);
    EXPECT_EQ(a.layout().boards[0].outline.size(), 5u);
    EXPECT_EQ(a.layout().boards[0].outline[1], (Vec2{600, 0}));
}

TEST_F(BoardShapes, ASideOfNoLengthIsNotPicked) {
    Layout l;
    // Corner 0 given twice: side 0 has no length, and a point beyond the
    // corner is as near to it as to the sides on either side.
    l.boards.emplace_back().outline = {{0, 0}, {0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    // The point is about 4.2 mm from the doubled corner, within the reach of 10. Sides 1 and 4 are
    // equally near, and the expected answer is side 1, not the side 0 that has no length.
    const auto hit = canvas::nearest_board_edge(l, {}, {-3, -3}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->edge, 1u);
    EXPECT_FALSE(canvas::nearest_board_edge(l, {}, {500, 250}, 10)) << "no side within 10 mm";
}

TEST_F(BoardShapes, ABoardDraggedTakesItsTrackUnlessAltIsHeld) {
    Layout l = chain(1); // e1 from (0, 0) to (100, 0)
    l.boards.emplace_back().outline = {{-100, -100}, {300, -100}, {300, 100}, {-100, 100}};
    App &a = plain(l);
    // Inside the board, far from the track: the board is picked up.
    drag(a, {200, 99}, {250, 99});
    // The press was 1 mm from the side at y = 100 with no shape selected, and it moves the whole
    // board by 50 mm instead of reshaping it.
    EXPECT_EQ(a.session.undo_labels().back(), "Move board with its track");
    EXPECT_NEAR(node_by_id(a.layout(), "n0")->pos.x, 50, 1e-9);
    EXPECT_EQ(a.layout().boards[0].outline[0], (Vec2{-50, -100}));

    // The first drag changed the layout and no frame has run since, so without this the second
    // press would be tested against the track's old place.
    a.drawn.refresh(a.layout(), a.layout_revision);
    drag(a, {250, 50}, {250, 0}, true); // inside, away from track and sides
    // With Alt the track keeps its y of 0, while the board's corner goes from -100 to -150.
    EXPECT_NEAR(node_by_id(a.layout(), "n0")->pos.y, 0, 1e-9);
    EXPECT_EQ(a.layout().boards[0].outline[0], (Vec2{-50, -150}));
}

TEST(ShapeCursors, ASideShowsTheArrowAcrossIt) {
    using C = shapes::PlanCursor;
    // A side gives the same cursor in both directions. Screen y grows downwards, so a side to
    // (100, 100) falls to the right and its arrow points north-east and south-west. The last two
    // cases enclose the switch to a diagonal arrow at 22.5 degrees: 41 in 100 is about 22.3
    // degrees, 42 in 100 about 22.8.
    const struct {
        Vec2 a, b;
        C cursor;
    } cases[] = {
        {{0, 0}, {1000, 0}, C::ResizeNS},  {{1000, 0}, {0, 0}, C::ResizeNS},
        {{0, 0}, {0, 500}, C::ResizeEW},   {{0, 500}, {0, 0}, C::ResizeEW},
        {{0, 0}, {100, 100}, C::ResizeNESW}, {{0, 0}, {100, -100}, C::ResizeNWSE},
        {{0, 0}, {100, 41}, C::ResizeNS},  {{0, 0}, {100, 42}, C::ResizeNESW},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shapes::side_cursor(c.a, c.b), c.cursor) << c.b.x << "," << c.b.y;
}

TEST_F(BoardShapes, TheSelectedShapesCornersAndSidesSetTheCursor) {
    Layout l;
    l.boards.emplace_back().outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    App &a = plain(l);
    // A resting pointer: neither a drag, nor the end of one, nor a click.
    const auto over = [&](Vec2 at) {
        CanvasInput in = frame(at, at, false, false);
        in.drag_stopped = false;
        return shapes::hover_cursor(a, in);
    };
    using C = shapes::PlanCursor;
    EXPECT_EQ(over({500, 3}), C::Default); // nothing selected
    a.selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 0, .at = 0};
    // This point is 4 mm from two sides and about 5.7 mm from corner 0; the corner wins over the
    // sides.
    EXPECT_EQ(over({4, 4}), C::Crosshair);
    EXPECT_EQ(over({500, 3}), C::ResizeNS);
    EXPECT_EQ(over({997, 250}), C::ResizeEW);
    EXPECT_EQ(over({500, 250}), C::Default);
    // The board is still selected, but its handles set the cursor only under the Select tool, so
    // the same point now gives the default.
    a.tool = Tool::Draw;
    EXPECT_EQ(over({500, 3}), C::Default);
}

} // namespace
} // namespace cv::gui::test
