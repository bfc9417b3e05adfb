// Values typed over the plan, the tools' hints, the reset of what is
// pending, and the small actions on open ends and the selection.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/core/tool_hint.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Finds a node by id in a linear search and returns a reference into the layout passed in, so the
// result must not outlive that layout. An unknown id fails the test but still yields the first
// node, which needs a layout with at least one.
const Node &node_of(const Layout &l, std::string_view id) {
    for (const Node &n : l.nodes)
        if (n.id == id)
            return n;
    // ADD_FAILURE records the failure and carries on; the fatal macros return without a value and
    // would not compile in a function that returns a reference.
    ADD_FAILURE() << "no node " << id;
    return l.nodes.front();
}

// Builds one frame's input that carries text and nothing else. With keys false the text must not
// reach the typed value.
CanvasInput typing(std::string text, bool keys = true) {
    CanvasInput in;
    in.text = std::move(text);
    in.keys = keys;
    return in;
}

class Typed : public PlanAppTest {
  protected:
    // Collects each of `frames` as one frame's typed text.
    std::string type(App &ed, std::initializer_list<const char *> frames) {
        // Each piece goes through its own collect_typed call because what is kept depends on what
        // the value already holds: "-" is dropped on an empty value but kept after "5".
        for (const char *f : frames)
            ed.collect_typed(typing(f));
        return ed.typed_value;
    }
};

TEST_F(Typed, ValuesBeginWithADigitAndKeepOnlyTheirCharacters) {
    struct Case {
        DrawShape shape;
        std::initializer_list<const char *> frames;
        const char *kept;
    };
    const Case cases[] = {
        {DrawShape::Line, {"-", "5"}, "5"},          // a minus cannot start a value
        {DrawShape::Line, {"5", "-", "2"}, "5-2"},   // but stands inside one
        {DrawShape::Line, {"+*/", "1,5 cm"}, "1,5"}, // letters and spaces dropped
        {DrawShape::Line, {"200x100"}, "200100"},    // x only for a rectangle
        {DrawShape::Rect, {"200x100"}, "200x100"},
        {DrawShape::Rect, {"x2", "2", "\u00D7", "3"}, "2\u00D73"}, // "x2" is dropped whole
        {DrawShape::Rect,
         {"\xff"
          "7\xc3"},
         "7"}, // bytes that are no UTF-8
    };
    for (const Case &c : cases) {
        // Each expected text assumes that the case starts with an empty typed value, so with() has
        // to leave none over from the case before.
        App &a = with(chain(1));
        a.tool = Tool::Draw;
        a.draw_shape = c.shape;
        // A rectangle takes a typed size only while its first corner is unset, so its points stay
        // empty. The line needs one point to measure its side from.
        a.draw_tool.points =
            c.shape == DrawShape::Rect ? std::vector<Vec2>{} : std::vector<Vec2>{{0, 0}};
        EXPECT_EQ(type(a, c.frames), c.kept) << *c.frames.begin();
    }
}

TEST_F(Typed, AFocusedFieldTakesTheDigitsAndNoKindEmptiesTheValue) {
    App &a = with(chain(1));
    a.selected_edges = {"e1"};
    // The same text is offered twice with the same piece selected, so the keys flag alone explains
    // why only the second is taken.
    a.collect_typed(typing("12", false));
    EXPECT_EQ(a.typed_value, "");
    EXPECT_EQ(type(a, {"12"}), "12");
    a.selected_edges.clear(); // nothing to turn, no end: no kind
    // The value held "12" before this. Without a kind, collecting does more than ignore the "3":
    // it also throws away what was typed earlier.
    a.collect_typed(typing("3"));
    EXPECT_EQ(a.typed_value, "");
}

// The steps build on each other: the marked end and the selection stay set to the last line. Later
// kinds therefore also show that another tool ignores them, as Flex does until it has its own
// start.
TEST_F(Typed, KindFollowsToolAndState) {
    App &a = with(chain(1));
    EXPECT_EQ(a.typed_kind(), std::nullopt);
    a.marked_end = EdgeEnd{"e1", End::B};
    EXPECT_EQ(a.typed_kind(), TypedKind::Height);
    a.selected_edges = {"e1"};
    EXPECT_EQ(a.typed_kind(), TypedKind::Turn); // the selection before the end
    // The selection is still there, so run mode itself is what takes the kind away.
    a.set_run_mode(true);
    EXPECT_EQ(a.typed_kind(), std::nullopt);
    a.set_run_mode(false);
    a.tool = Tool::Flex;
    EXPECT_EQ(a.typed_kind(), std::nullopt);
    a.flex_start = EdgeEnd{"e1", End::B};
    EXPECT_EQ(a.typed_kind(), TypedKind::Radius);
    a.tool = Tool::Draw;
    a.draw_shape = DrawShape::Rect;
    EXPECT_EQ(a.typed_kind(), TypedKind::Rectangle);
    // One point has opposite effects by shape: it ends the typing of a rectangle's size, but gives
    // the polygon below a corner from which a side can be typed.
    a.draw_tool.points = {{0, 0}}; // the first corner is set
    EXPECT_EQ(a.typed_kind(), std::nullopt);
    a.draw_shape = DrawShape::Polygon;
    EXPECT_EQ(a.typed_kind(), TypedKind::Side);
    a.draw_shape = DrawShape::Circle;
    EXPECT_EQ(a.typed_kind(), std::nullopt);
    a.tool = Tool::Terrain;
    a.terrain_tool = TerrainTool::Smooth; // mode 3
    EXPECT_EQ(a.typed_kind(), std::nullopt);
    a.terrain_tool = TerrainTool::Contour; // mode 4
    EXPECT_EQ(a.typed_kind(), TypedKind::TerrainHeight);
    a.tool = Tool::Connect;
    EXPECT_EQ(a.typed_kind(), std::nullopt);
}

TEST_F(Typed, BackspaceTakesAWholeCharacterAndLeavesAnEmptyValueAlone) {
    App &a = with(chain(1));
    // The multiplication sign is two bytes in UTF-8. Taking a single byte would leave half a
    // character behind the 2.
    a.typed_value = "2\u00D7";
    EXPECT_TRUE(a.typed_backspace());
    EXPECT_EQ(a.typed_value, "2");
    EXPECT_TRUE(a.typed_backspace());
    // False means there was nothing to take away, so the key is free for another use.
    EXPECT_FALSE(a.typed_backspace());
    // The Delete action then does its own work: the selected piece goes.
    a.selected_edges = {"e1"};
    a.run_action(Action::Delete);
    EXPECT_TRUE(a.layout().edges.empty());
}

TEST_F(Typed, EnterTurnsTheSelectionByTheTypedDegrees) {
    App &a = with(chain(1));
    a.selected_edges = {"e1"};
    a.typed_value = "15";
    // Counted before the commit, since the whole turn has to be undone in one step.
    const auto steps = a.session.undo_steps();
    ASSERT_TRUE(a.commit_typed()) << a.status;
    EXPECT_EQ(a.typed_value, "");
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    const Vec3 p = node_of(a.layout(), "n0").pos, q = node_of(a.layout(), "n1").pos;
    // The chain lies along x, so the piece starts at 0° and the angle from n0 to n1 is the turn
    // itself. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::abs(rad_to_deg(std::atan2(q.y - p.y, q.x - p.x))), 15, 1e-6);
}

TEST_F(Typed, EnterSetsTheCurrentEndsHeight) {
    App &a = with(chain(1));
    a.marked_end = EdgeEnd{"e1", End::B};
    // A typed value may be a sum to work out: 10*3 sets the end to 30 mm.
    a.typed_value = "10*3";
    ASSERT_TRUE(a.commit_typed()) << a.status;
    EXPECT_DOUBLE_EQ(node_of(a.layout(), "n1").pos.z, 30);
    EXPECT_EQ(a.typed_value, "");
}

// The pointer gives the first corner and the typed text the two sides. "200*2x100" works out to
// 400 by 100, so from (10, 20) the opposite corner is (410, 120). A comma counts as a decimal
// point; a missing or zero side is refused.
TEST_F(Typed, RectanglesAreDrawnAtThePointer) {
    struct Case {
        const char *typed;
        bool ok;
        Vec2 size;
    };
    const Case cases[] = {
        {"200x100", true, {200, 100}},  {"200*2x100", true, {400, 100}},
        {"1,5\u00D72", true, {1.5, 2}}, {"200x", false, {}},
        {"200x0", false, {}},           {"200", false, {}},
    };
    for (const Case &c : cases) {
        App &a = with(chain(1));
        a.tool = Tool::Draw;
        a.draw_shape = DrawShape::Rect;
        a.pointer = Vec2{10, 20};
        a.typed_value = c.typed;
        EXPECT_EQ(a.commit_typed(), c.ok) << c.typed;
        if (!c.ok) {
            // A refused value stays typed and is quoted in the status, and the plan gets no
            // drawing.
            EXPECT_EQ(a.typed_value, c.typed);
            EXPECT_EQ(a.status, std::string("Not understood: ") + c.typed);
            EXPECT_TRUE(a.layout().drawings.empty());
            continue;
        }
        ASSERT_EQ(a.layout().drawings.size(), 1u) << c.typed;
        const Drawing &d = a.layout().drawings.front();
        EXPECT_TRUE(d.closed);
        EXPECT_EQ(d.points.front(), (Vec2{10, 20}));
        // Going round from the first corner, index 2 is the one diagonally opposite, so it checks
        // both sides at once.
        EXPECT_EQ(d.points[2], (Vec2{10 + c.size.x, 20 + c.size.y})) << c.typed;
    }
}

TEST_F(Typed, ASideGoesTowardsThePointerAndALineEndsAtTwoPoints) {
    App &a = with(chain(1));
    a.tool = Tool::Draw;
    a.draw_shape = DrawShape::Line;
    a.draw_tool.points = {{0, 0}};
    a.pointer = Vec2{0, 0}; // on the last point: no direction
    a.typed_value = "50";
    EXPECT_FALSE(a.commit_typed());
    EXPECT_EQ(a.typed_value, "50");
    // (30, 40) lies exactly 50 mm from (0, 0), so the typed length ends on the pointer itself.
    a.pointer = Vec2{30, 40};
    ASSERT_TRUE(a.commit_typed());
    ASSERT_EQ(a.layout().drawings.size(), 1u);
    EXPECT_FALSE(a.layout().drawings.front().closed);
    EXPECT_EQ(a.layout().drawings.front().points.back(), (Vec2{30, 40}));
    // The second point completes a line, so the commit stores the drawing and also empties the
    // tool's points.
    EXPECT_TRUE(a.draw_tool.points.empty());
}

// The value 30 is a good number; the commit fails because the piece lies on a locked layer. The
// message is the same as for text that cannot be read.
TEST_F(Typed, AFailedHeightSaysNotUnderstoodAndKeepsTheValue) {
    Layout l = chain(1);
    l.layers.push_back(Layer{});
    l.layers.back().name = "base";
    l.layers.back().locked = true;
    for (Edge &e : l.edges)
        e.layer = "base";
    App &a = with(std::move(l));
    a.marked_end = EdgeEnd{"e1", End::B};
    a.typed_value = "30";
    // A copy, not a reference, or the comparison at the end would set the layout against itself.
    const Layout before = a.layout();
    EXPECT_FALSE(a.commit_typed());
    EXPECT_EQ(a.status, "Not understood: 30");
    EXPECT_EQ(a.typed_value, "30");
    EXPECT_EQ(a.layout(), before);
}

// The drag gives the direction and the typed value the length. A drag of (3, 4) is 5 long, so
// typing 100 scales it by 20 to (60, 80).
TEST_F(Typed, MoveVectorIsTheDragScaledToTheTypedLength) {
    struct Case {
        const char *typed;
        Vec2 drag, moved;
    };
    const Case cases[] = {
        {"100", {3, 4}, {60, 80}},     {"50+50", {0, -7}, {0, -100}},
        {"", {3, 4}, {3, 4}},          // nothing typed: as dragged
        {"5-", {3, 4}, {3, 4}},        // not a value: as dragged
        {"100", {0, 1e-7}, {0, 1e-7}}, // no direction to scale
    };
    App &a = with(chain(1));
    for (const Case &c : cases) {
        a.typed_value = c.typed;
        const Vec2 v = tools::typed_move_vector(a, c.drag.x, c.drag.y);
        EXPECT_NEAR(v.x, c.moved.x, 1e-9) << c.typed;
        EXPECT_NEAR(v.y, c.moved.y, 1e-9) << c.typed;
    }
}

TEST_F(Typed, TypingDuringAMoveMovesExactlyThatFarAlongTheDragAndJoinsNothing) {
    // e1 0–100, e2 250–350 along x. Dragged by 140, e1's end at 240 comes
    // within reach of e2's at 250, which a release would join.
    App &a = with(chain(2, 150));
    // At zoom 1 without a pan, pointer positions are plan millimetres.
    a.view = View{.pan = {0, 0}, .zoom = 1};
    a.drawn.refresh(a.layout(), a.layout_revision);
    CanvasInput in;
    in.press = in.pointer = {50, 0};
    // The first frame presses on the middle of e1 without any distance yet, which is enough to
    // make the drag a move.
    in.drag_started = in.dragging = in.primary_down = true;
    a.tool_gesture(in);
    ASSERT_EQ(tools::drag_kind(a), tools::DragKind::Move);
    EXPECT_EQ(a.typed_kind(), TypedKind::Distance);
    // The start flag belongs to one frame only; the frames that follow continue the same drag.
    in.drag_started = false;
    in.pointer = {190, 0};
    // Here the text arrives through the gesture. The leading "-" is dropped, and "1" and "00" from
    // separate frames add up to "100".
    for (const char *typed : {"-", "1", "00"}) {
        in.text = typed;
        a.tool_gesture(in);
    }
    EXPECT_EQ(a.typed_value, "100");
    EXPECT_EQ(a.tool_hint(), "Move 100 mm along the drag · release");
    // Text left in the input would be collected once more in the release frame and change the
    // distance.
    in.text.clear();
    in.dragging = in.primary_down = false;
    in.drag_stopped = in.primary_released = true;
    EXPECT_TRUE(a.tool_gesture(in));
    EXPECT_EQ(a.typed_value, "");
    // The pointer went 140 mm but the typed 100 wins: e1 now spans 100 to 200, leaving 50 mm to e2
    // at 250.
    EXPECT_NEAR(node_of(a.layout(), "n0").pos.x, 100, 1e-9);
    EXPECT_NEAR(node_of(a.layout(), "n1").pos.x, 200, 1e-9);
    EXPECT_NEAR(node_of(a.layout(), "n1").pos.y, 0, 1e-9);
    // Joined pieces would share a node, so two different ids here show that the release joined
    // nothing.
    EXPECT_EQ(a.layout().edges[1].a, "n1b"); // still an end of its own
    EXPECT_EQ(a.layout().edges[0].b, "n1");
}

TEST_F(Typed, HintsSayWhatIsGoingOn) {
    App &a = with(chain(1));
    EXPECT_EQ(a.tool_hint(), std::nullopt);
    a.selected_edges = {"e1"};
    a.typed_value = "15";
    EXPECT_EQ(a.tool_hint(), "Turn 15° · Enter");
    EXPECT_EQ(gui::tool_hint(a), "Turn 15° · Enter"); // the status bar's
    a.selected_edges.clear();
    a.typed_value.clear();
    a.tool = Tool::Connect;
    // The connect tool keeps its first end in its own state, not in marked_end, and the hint reads
    // it there.
    connect_tool_state::first(a).end = EdgeEnd{"e1", End::A};
    EXPECT_EQ(a.tool_hint(), "Click the second open end");
    a.tool = Tool::Flex;
    a.flex_start = EdgeEnd{"e1", End::A};
    EXPECT_EQ(a.tool_hint(),
              "Click another open end, or anywhere for a free end · Type a radius · Esc");
    // The typed value replaces the offer to type a radius with the radius that the next click will
    // use.
    a.typed_value = "450";
    EXPECT_EQ(a.tool_hint(), "Radius 450 mm: click the end to go to · Esc");
}

TEST_F(Typed, DragHintsTellTheSnap) {
    using tools::DragKind;
    using tools::SnapHint;
    // A SnapHint holds the end plate's name if there is one, whether the release joins, the
    // distance in mm and the angle in degrees. Both numbers show one decimal: 45.26 becomes 45.3,
    // and 1.25, an exact tie, goes to the even digit as 1.2.
    struct Case {
        DragKind kind;
        std::optional<SnapHint> snap;
        std::optional<std::string> hint;
    };
    const Case cases[] = {
        {DragKind::Pan, std::nullopt, std::nullopt},
        {DragKind::Band, std::nullopt, "Pieces inside the frame are selected"},
        {DragKind::Move, std::nullopt,
         "Moving · Shift: keep straight · release over an end to join"},
        {DragKind::Move, SnapHint{std::nullopt, true, 0.04, 1.25},
         "Joins: 0.0 mm, 1.2° · release to join"},
        {DragKind::Move, SnapHint{std::nullopt, false, 45.26, 3}, "45.3 mm, 3.0°: too far to join"},
        {DragKind::Move, SnapHint{"P1", false, 2, 4.5},
         "On end plate P1: release to lay it on the track point (4.5° off square)"},
    };
    start({"--no-start"});
    for (const Case &c : cases)
        EXPECT_EQ(tools::drag_hint(c.kind, c.snap), c.hint);
}

// Each Cancel takes back one stage only, so three are needed here: the flex start, then the tool,
// then the selection, which survives the first two.
TEST_F(Typed, EscForgetsThePendingThenLeavesTheToolThenTheSelection) {
    App &a = with(chain(1));
    a.tool = Tool::Flex;
    a.flex_start = EdgeEnd{"e1", End::A};
    a.selected_edges = {"e1"};
    a.run_action(Action::Cancel);
    EXPECT_FALSE(a.flex_start);
    EXPECT_EQ(a.tool, Tool::Flex);
    a.run_action(Action::Cancel);
    EXPECT_EQ(a.tool, Tool::Select);
    EXPECT_FALSE(a.selected_edges.empty());
    a.run_action(Action::Cancel);
    EXPECT_TRUE(a.selected_edges.empty());

    a.tool = Tool::Draw;
    a.draw_tool.points = {{1, 2}};
    a.connect = ConnectSetup{};
    a.typed_value = "3";
    // One call clears the draw points, the connect setup and the typed value together. It returns
    // whether anything was pending, hence false the second time.
    EXPECT_TRUE(a.cancel_pending());
    EXPECT_TRUE(a.draw_tool.points.empty());
    EXPECT_FALSE(a.connect);
    EXPECT_EQ(a.typed_value, "");
    EXPECT_FALSE(a.cancel_pending());
}

// Ends at (0, 0) and (200, 0) of a chain, and (200, -50), (50, -50) of a
// straight below it.
Layout four_ends() {
    Layout l = chain(2);
    add_straight(l, "s", {200, -50}, {50, -50});
    tidy_nodes(l);
    return l;
}

TEST_F(Typed, CyclingStepsThroughTheEndsByPosition) {
    App &a = with(four_ends());
    // The order goes by x, then by y: (0, 0), (50, -50), (200, -50), (200, 0). The straight runs
    // backwards, so its B end comes before its A end.
    const std::vector<EdgeEnd> order{{"e1", End::A}, {"s", End::B}, {"s", End::A}, {"e2", End::B}};
    a.marked_end.reset();
    // One step more than there are ends, so the fifth has to come round to the first again.
    for (std::size_t i = 0; i <= order.size(); ++i) {
        tools::cycle_current_end(a, false);
        ASSERT_TRUE(a.marked_end);
        EXPECT_EQ(*a.marked_end, order[i % order.size()]) << i;
    }
    tools::cycle_current_end(a, true); // back over the first: the last
    EXPECT_EQ(*a.marked_end, order.back());
    a.marked_end = EdgeEnd{"nope", End::A}; // not found: the first
    tools::cycle_current_end(a, true);
    EXPECT_EQ(*a.marked_end, order.front());
    // n0 carries e1's A end; with it hidden, cycling begins at the second end of the order.
    a.hidden_nodes = {"n0"};
    a.marked_end.reset();
    tools::cycle_current_end(a, false);
    EXPECT_EQ(*a.marked_end, order[1]);
}

TEST_F(Typed, CyclingWithoutEndsClearsTheCurrentEnd) {
    App &a = with(Layout{});
    // The mark names an edge that the empty layout does not have; cycling drops it instead of
    // keeping a stale end.
    a.marked_end = EdgeEnd{"gone", End::A};
    tools::cycle_current_end(a, false);
    EXPECT_FALSE(a.marked_end);
}

TEST_F(Typed, RaisingTakesTheSelectionElseTheEndElseNothing) {
    App &a = with(chain(2));
    a.selected_edges = {"e2"};
    tools::raise_selection(a, 5);
    EXPECT_DOUBLE_EQ(node_of(a.layout(), "n2").pos.z, 5);
    a.selected_edges.clear();
    a.marked_end = EdgeEnd{"e2", End::B};
    // The amount is added to the present height: n2 stands at 5 from the step before, and -2
    // brings it to 3.
    tools::raise_selection(a, -2);
    EXPECT_DOUBLE_EQ(node_of(a.layout(), "n2").pos.z, 3);
    a.marked_end.reset();
    const auto steps = a.session.undo_steps();
    // With neither a selection nor a marked end the call must not leave an empty undo step.
    tools::raise_selection(a, 5);
    EXPECT_EQ(a.session.undo_steps(), steps);
}

TEST_F(Typed, TheNearestOpenEndWithinTheRadiusEarlierOnATie) {
    App &a = with(four_ends());
    // (1, 1) is about 1.4 mm from the end at (0, 0); (10, 10) is about 14 mm away, beyond the
    // radius of 5.
    EXPECT_EQ(tools::open_end_near(a, {1, 1}, 5)->end, (EdgeEnd{"e1", End::A}));
    EXPECT_FALSE(tools::open_end_near(a, {10, 10}, 5));
    // (200, -25) is 25 mm from both (200, 0) and (200, -50).
    const auto ends = tools::open_end_poses(a.layout());
    ASSERT_EQ(ends.size(), 4u);
    const auto at = [&](const EdgeEnd &e) {
        return std::find_if(ends.begin(), ends.end(), [&](const OpenEnd &o) { return o.end == e; });
    };
    const EdgeEnd e2{"e2", End::B}, s{"s", End::A};
    // The tie goes to whichever end comes first in the list, so the expected end is looked up
    // there and not assumed from its position.
    const EdgeEnd first = at(e2) < at(s) ? e2 : s;
    // The radius equals the distance of 25 mm, so the limit itself still counts as near.
    EXPECT_EQ(tools::open_end_near(a, {200, -25}, 25)->end, first);
}

TEST_F(Typed, GapsOfListsTheNearGaps) {
    // The second argument spaces the pieces: e1 ends at 100 and e2 starts at 110, which puts the
    // middle of the gap at 105.
    const Layout l = chain(2, 10);
    const auto gaps = gaps_of(l);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_NEAR(gaps[0].distance_mm, 10, 1e-9);
    EXPECT_NEAR(gaps[0].middle.x, 105, 1e-9);
}

} // namespace
} // namespace cv::gui::test
