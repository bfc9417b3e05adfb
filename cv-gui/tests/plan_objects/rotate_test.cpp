// Turning the edit target: the target taken from the selection, the turn
// commands of each kind, the centre, and the rotate handle's drag through
// the canvas gestures.

#include <cmath>

#include <gtest/gtest.h>

#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/rotate.hpp"
#include "app/plan_objects/shapes.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// One 100 × 50 mm placeholder block "b1" at (500, 500).
Layout with_building(double heading) {
    // The tests rely on this base layout holding an edge "e1" and a node "n0", with the track's
    // centre at (50, 0).
    Layout l = chain(1);
    Building b;
    b.id = "b1";
    b.pos = {500, 500};
    b.heading = heading;
    b.placeholder = Placeholder{"box", 100, 50, 10};
    l.buildings.push_back(b);
    return l;
}

class Rotate : public PlanAppTest {
  protected:
    // The view at zoom 1 with the plan origin at the canvas corner (0, 0),
    // so screen points and plan mm coincide.
    App &plain(Layout l) {
        App &a = with(std::move(l));
        // The view is set after the layout is loaded. At any other zoom or pan, the screen
        // coordinates written into these tests would no longer equal plan millimetres.
        a.view = View{.pan = {0, 0}, .zoom = 1};
        return a;
    }
    // The gesture's origin is whatever `press` holds at the time of the call, so a test that moves
    // `press` must do so before building its frame. A frame that is not dragging counts as the
    // release of the button.
    CanvasInput frame(Vec2 pointer, bool started, bool dragging, bool shift = false) {
        CanvasInput in = drag_frame(press, pointer, started, dragging);
        in.primary_released = !dragging;
        in.shift = shift;
        return in;
    }
    // A drag of the handle from `press` through `path`, released at its end.
    void drag(App &ed, const std::vector<Vec2> &path, bool shift) {
        (void)ed.tool_gesture(frame(press, true, true, shift));
        // The path must hold at least one point, because the release frame below reuses its last
        // one.
        for (const Vec2 &p : path)
            (void)ed.tool_gesture(frame(p, false, true, shift));
        (void)ed.tool_gesture(frame(path.back(), false, false, shift));
    }
    // The block is 50 mm deep about y 500, so its top is 500 - 25 = 475 and the handle sits at 475
    // - 26 = 449. This holds at zoom 1 and heading 0.
    Vec2 press{500, 449}; // the block's handle: 26 points above its top at y 475
};

TEST_F(Rotate, NothingSelectedOrRunModeLeavesNoTarget) {
    App &a = plain(with_building(0));
    EXPECT_FALSE(rotate::edit_target(a));
    EXPECT_FALSE(rotate::turn_selection(a, 15));
    a.selection = Selection{.kind = Selection::Kind::Building, .id = "b1", .index = 0, .at = 0};
    // The building stays selected while an edge is selected too, and the edges win as the target.
    a.selected_edges = {"e1"};
    ASSERT_TRUE(rotate::edit_target(a));
    EXPECT_TRUE(std::holds_alternative<EditTarget::Edges>(rotate::edit_target(a)->value));
    // Both selections are still in place here, so it is run mode alone that withdraws the target.
    a.run_mode = true;
    EXPECT_FALSE(rotate::edit_target(a));
}

TEST_F(Rotate, HeadingsAndAimsWrapIntoTheirRanges) {
    App &a = plain(with_building(300));
    a.selection = Selection{.kind = Selection::Kind::Building, .id = "b1", .index = 0, .at = 0};
    ASSERT_TRUE(rotate::turn_selection(a, 90));
    // 300 + 90 = 390 is stored as 30, a full turn less.
    EXPECT_DOUBLE_EQ(a.layout().buildings[0].heading, 30);

    Layout l = chain(1);
    l.edges[0].guide = true; // IR outputs stand beside a car system's guide
    IrModule m;
    m.id = "ir1";
    IrOutput led;
    led.edge = "e1";
    led.aim_offset_deg = 170;
    m.outputs.push_back(led);
    m.states = {IrState{"drive", {}, {}}};
    m.default_state = "drive";
    l.ir_modules.push_back(m);
    App &b = plain(l);
    b.selected_ir_output = {"ir1", 0};
    ASSERT_TRUE(rotate::turn_selection(b, 15)) << b.status;
    // 170 + 15 = 185 passes the half turn, so the aim is stored as 185 - 360 = -175.
    EXPECT_DOUBLE_EQ(b.layout().ir_modules[0].outputs[0].aim_offset_deg, -175);
    // A vanished target yields no command.
    EXPECT_FALSE(rotate::turn_command(b, EditTarget{EditTarget::IrOutput{"ir1", 3}}, 15, {}));
    EXPECT_FALSE(rotate::turn_command(b, EditTarget{EditTarget::Building{"gone"}}, 15, {}));
}

TEST_F(Rotate, TrackTurnsAboutTheEditLibrarysOwnCentre) {
    App &a = plain(chain(1));
    const EditTarget t{EditTarget::Edges{{"e1"}}};
    const std::optional<Vec2> c = rotate::target_centre(a, t);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->x, 50, 1e-9);
    EXPECT_NEAR(c->y, 0, 1e-9);
    a.selected_edges = {"e1"};
    ASSERT_TRUE(rotate::turn_selection(a, 90));
    // The node starts 50 mm beside the centre on the same y. A quarter turn brings its x onto the
    // centre's 50 and puts it 50 mm above or below; the absolute value accepts either side.
    const Node *n0 = node_by_id(a.layout(), "n0");
    ASSERT_TRUE(n0);
    EXPECT_NEAR(n0->pos.x, 50, 1e-6);
    EXPECT_NEAR(std::abs(n0->pos.y), 50, 1e-6);
}

TEST_F(Rotate, BoardsTurnWithTheirTrackDrawingsAlone) {
    Layout l = chain(1);
    // The first board encloses the edge "e1", while the second lies clear of it from y 100 to 150.
    // The drawing repeats the second board's points, so one list of expected corners serves both.
    l.boards.emplace_back().outline = {{-10, -20}, {110, -20}, {110, 20}, {-10, 20}};
    l.boards.emplace_back().outline = {{0, 100}, {100, 100}, {100, 150}, {0, 150}};
    l.drawings.emplace_back().points = {{0, 100}, {100, 100}, {100, 150}, {0, 150}};
    App &a = plain(l);

    const auto on_track = rotate::turn_command(
        a, EditTarget{EditTarget::Shape{Selection::Kind::Board, 0}}, 90, std::nullopt);
    ASSERT_TRUE(on_track);
    const auto *batch = std::get_if<edit::Batch>(&*on_track);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->name, "Turn board with its track");
    // The board's own update comes first and the track's rotation second, which the indexes below
    // depend on.
    ASSERT_EQ(batch->commands.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<edit::UpdateBoard>(batch->commands[0]));
    const auto &turn = std::get<edit::Rotate>(batch->commands[1]);
    EXPECT_EQ(turn.edges, std::vector<std::string>{"e1"});
    // The track turns about the middle of the board's outline, x (-10 + 110) / 2 = 50 and y 0, so
    // board and track keep their places relative to each other.
    EXPECT_EQ(turn.about, (Vec2{50, 0}));
    EXPECT_FALSE(turn.strand);

    // The centre is (50, 125). Corner (0, 100) lies at (-50, -25) from it; a turn by 90° maps (x,
    // y) to (-y, x), giving (25, -50) and so the point (75, 75).
    const std::vector<Vec2> turned{{75, 75}, {75, 175}, {25, 175}, {25, 75}};
    const auto bare = rotate::turn_command(
        a, EditTarget{EditTarget::Shape{Selection::Kind::Board, 1}}, 90, std::nullopt);
    ASSERT_TRUE(bare);
    // With no track on the board there is nothing to combine, so the command is a bare update and
    // not a batch.
    ASSERT_TRUE(std::holds_alternative<edit::UpdateBoard>(*bare));
    const auto drawing = rotate::turn_command(
        a, EditTarget{EditTarget::Shape{Selection::Kind::Drawing, 0}}, 90, std::nullopt);
    ASSERT_TRUE(drawing);
    ASSERT_TRUE(std::holds_alternative<edit::UpdateDrawing>(*drawing));
    const std::vector<Vec2> &board = std::get<edit::UpdateBoard>(*bare).board.outline;
    const std::vector<Vec2> &points = std::get<edit::UpdateDrawing>(*drawing).drawing.points;
    for (std::size_t i = 0; i < turned.size(); ++i)
        for (const Vec2 &got : {board[i], points[i]}) {
            EXPECT_NEAR(got.x, turned[i].x, 1e-9) << i;
            EXPECT_NEAR(got.y, turned[i].y, 1e-9) << i;
        }

    a.selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 0, .at = 0};
    ASSERT_TRUE(rotate::turn_selection(a, 90));
    // The batch goes through the session as a single entry under its own name, so one undo takes
    // back board and track together.
    EXPECT_EQ(a.session.undo_labels().back(), "Turn board with its track");
    EXPECT_NEAR(node_by_id(a.layout(), "n0")->pos.x, 50, 1e-6);
}

TEST_F(Rotate, AShiftDragOfTheHandleTurnsInWholeStepsAsOneUndoStep) {
    App &a = plain(with_building(0));
    a.selection = Selection{.kind = Selection::Kind::Building, .id = "b1", .index = 0, .at = 0};
    const std::size_t steps = a.session.undo_steps();
    // From straight above the centre to 50° past it: 15° steps give 45°,
    // then on to 95° (90°); a pointer within 1 mm of the centre is ignored.
    const double r = 60;
    auto at = [&](double deg) {
        // Degrees count from straight above the centre, hence the 90 taken off: at(0) is (500,
        // 440). Plan y grows downwards, so larger angles run clockwise on screen. The radius of 60
        // differs from the 51 of the press, as the turn depends on the direction alone.
        const double a_ = (deg - 90) * std::numbers::pi / 180;
        return Vec2{500 + r * std::cos(a_), 500 + r * std::sin(a_)};
    };
    drag(a, {at(50), Vec2{500.5, 500}, at(95)}, true);
    EXPECT_DOUBLE_EQ(a.layout().buildings[0].heading, 90);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_FALSE(a.rotate_drag);
    // A single undo returns to 0 and not to the 45° passed on the way.
    ASSERT_TRUE(a.undo().ok());
    EXPECT_DOUBLE_EQ(a.layout().buildings[0].heading, 0);
}

TEST_F(Rotate, TheAngleKeepsCountingRoundTheCentre) {
    App &a = plain(with_building(0));
    a.selection = Selection{.kind = Selection::Kind::Building, .id = "b1", .index = 0, .at = 0};
    (void)a.tool_gesture(frame(press, true, true));
    // Each move is 45°, well under half a turn, so its direction is unambiguous. The last pointer
    // is again straight above the centre, where a bare angle would read 0, but the summed turn has
    // to read 360. No release is sent, so the drag can still be inspected.
    for (int deg = 45; deg <= 360; deg += 45) {
        const double r = (deg - 90) * std::numbers::pi / 180;
        (void)a.tool_gesture(frame({500 + 80 * std::cos(r), 500 + 80 * std::sin(r)}, false, true));
    }
    ASSERT_TRUE(a.rotate_drag);
    EXPECT_NEAR(a.rotate_drag->applied_deg, 360, 1e-9);
    // The remainder is compared because a full turn may be stored as 0 or as 360.
    EXPECT_NEAR(std::fmod(a.layout().buildings[0].heading, 360), 0, 1e-6);
}

TEST_F(Rotate, APressAwayFromTheHandleStartsNoTurn) {
    App &a = plain(with_building(0));
    a.selection = Selection{.kind = Selection::Kind::Building, .id = "b1", .index = 0, .at = 0};
    press = {500, 430}; // 19 points above the handle
    (void)a.tool_gesture(frame(press, true, true));
    EXPECT_FALSE(a.rotate_drag);
    // The offset from the handle is (6, -6), a distance of about 8.5 points, which is inside the
    // grab radius.
    press = {506, 443}; // within 9 points
    (void)a.tool_gesture(frame(press, true, true));
    EXPECT_TRUE(a.rotate_drag);
    // Changing the tool in mid-drag ends it: the next frame is not consumed and the drag's state
    // is dropped.
    a.tool = Tool::Draw;
    EXPECT_FALSE(rotate::rotate_canvas(a, frame(press, false, true)));
    EXPECT_FALSE(a.rotate_drag);
}

TEST_F(Rotate, ABuildingOfAnUnknownKitStandsAsABlockThatCanBeRemoved) {
    Layout l = chain(1);
    Building b;
    b.id = "b9";
    b.maker = "Nobody";
    b.part_no = "000";
    b.pos = {500, 500};
    l.buildings.push_back(b);
    App &a = plain(l);
    // The maker and part number match no kit, yet the footprint still has four corners, which
    // gives the pointer something to hit.
    EXPECT_EQ(buildings::footprint(a.layout(), a.layout().buildings[0]).size(), 4u);
    // The fallback block reaches from (400, 440) to (600, 560), so this point is 10 mm inside its
    // far corner.
    CanvasInput in = frame({590, 550}, false, false); // inside 200 x 120
    // A click is a release that ended no drag, so the frame built for a drag's end is changed
    // accordingly.
    in.drag_stopped = false;
    in.clicked = true;
    in.clicks = 1;
    (void)a.tool_gesture(in);
    ASSERT_EQ(a.selection.kind, Selection::Kind::Building);
    CanvasInput del;
    del.delete_pressed = true;
    (void)a.tool_gesture(del);
    EXPECT_TRUE(a.layout().buildings.empty());
}

TEST(RotateText, AngleShowsItsSignAndWholeDegrees) {
    // The sign is chosen after rounding: -0.4 becomes 0 and takes the plus. Negative angles use
    // the true minus sign U+2212, not the ASCII hyphen.
    const std::pair<double, std::string> cases[] = {
        {15, "+15\u00b0"}, {-90, "\u221290\u00b0"}, {0, "+0\u00b0"}, {-0.4, "+0\u00b0"}, {29.6, "+30\u00b0"}};
    for (const auto &[deg, text] : cases)
        EXPECT_EQ(rotate::angle_text(deg), text) << deg;
}

} // namespace
} // namespace cv::gui::test
