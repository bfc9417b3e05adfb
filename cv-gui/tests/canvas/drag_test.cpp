// Drags on the plan as the canvas hands them over: panning, the selection
// frame, moving pieces with snapping and joining, and the release of a
// flex handle, driven through plain canvas input on an App.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/track/drag.hpp"
#include "app/core/tool_hint.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/edit.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "plan_fixture.hpp"

namespace cv::gui::test {
namespace {

// Straights a (0,0)–(100,0) and c (200,0)–(300,0), and the piece b between
// `from` and `to`, each a piece of its own and open at both ends.
Layout gap_and_piece(Vec2 from, Vec2 to) {
    Layout l;
    plans::add_node(l, "a0", {0, 0});
    plans::add_node(l, "a1", {100, 0});
    plans::add_node(l, "c0", {200, 0});
    plans::add_node(l, "c1", {300, 0});
    plans::add_node(l, "b0", from);
    plans::add_node(l, "b1", to);
    // The last argument differs for each straight, which keeps the three apart as pieces: dragging
    // one must not take another along.
    l.edges.push_back(plans::straight("a", "a0", "a1", {0, 0}, {100, 0}, 1));
    l.edges.push_back(plans::straight("c", "c0", "c1", {200, 0}, {300, 0}, 3));
    // b is added last, so it is edges[2]. The test with pinned track relies on that position.
    l.edges.push_back(plans::straight("b", "b0", "b1", from, to, 2));
    tidy_nodes(l);
    return l;
}

class Drags : public PlanAppTest {
  protected:
    // The plan at zoom 1 with no pan: screen points are plan mm.
    App &open(Layout l) {
        App &a = with(std::move(l));
        // With this view a distance in screen points equals the same number of mm, so the snap and
        // pick distances can be read straight from the coordinates.
        a.view.pan = {0, 0};
        a.view.zoom = 1;
        // No frame is drawn between opening and pressing, so the drawn plan is refreshed by hand.
        // A test that changes the layout and presses again has to do the same.
        a.drawn.refresh(a.layout(), a.layout_revision);
        return a;
    }
    void press(Vec2 at, CanvasInput mods = {}) {
        mods.press = mods.pointer = last = at;
        mods.drag_started = mods.dragging = true;
        // The primary button counts as held unless the test asked for the secondary one.
        mods.primary_down = mods.primary_down || !secondary;
        // Keeps the modifiers for the whole drag, so that to() and release() carry the same shift
        // or space key as the press.
        held = mods;
        (void)app->tool_drag(mods);
    }
    void to(Vec2 p) {
        CanvasInput in = held;
        in.drag_started = false;
        in.pointer = p;
        // The movement since the previous call, not since the press. Panning adds up these steps,
        // so `last` has to be updated after each one.
        in.delta = p - last;
        last = p;
        (void)app->tool_drag(in);
    }
    void release() {
        CanvasInput in = held;
        // The last input of a drag: all buttons are up, drag_stopped is set, and the pointer stays
        // where it was last moved.
        in.drag_started = in.dragging = in.primary_down = false;
        in.drag_stopped = true;
        in.pointer = last;
        (void)app->tool_drag(in);
    }
    // Dereferences the lookup without a check, so the id must exist in the layout.
    const Edge &edge(std::string_view id) { return *edge_by_id(app->layout(), id); }
    Vec2 node_at(std::string_view id) {
        for (const Node &n : app->layout().nodes)
            if (n.id == id)
                return n.pos.xy();
        // NaN is unequal to everything, itself included, so a node that is missing fails the
        // comparison and does not pass for one at some real place.
        return Vec2{NAN, NAN};
    }

    CanvasInput held;
    Vec2 last{};
    bool secondary = false;
};

TEST_F(Drags, AnEndBroughtNearAnOpenEndPullsOnItAndJoinsBothEndsInOneStep) {
    // b is exactly as long as the gap between a and c.
    App &a = open(gap_and_piece({500, 50}, {600, 50}));
    const std::size_t steps = a.session.undo_steps();
    // The middle of b is grabbed, 50 mm from its start. The offset of the drag is the pointer's
    // way from here.
    press({550, 50});
    ASSERT_TRUE(a.drag.as<Drag::Move>());
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"b"}));
    to({180, 0}); // b's a end 30 mm from a's b end: beyond the pull of 24 mm
    ASSERT_TRUE(a.drag.as<Drag::Move>()->snap);
    EXPECT_FALSE(a.drag.as<Drag::Move>()->snap->joins); // the overlay only shows it
    EXPECT_EQ(tool_hint(a), i18n::tr("hint-snap-far", {{"mm", "30.0"}, {"deg", "0.0"}}));
    to({153, 2}); // b's a end 3 mm and 2 mm off a's b end
    // The pointer went (-397, -48), which puts b's start at (103, 2). The pull corrects the offset
    // to (-400, -50), so that it lies on (100, 0).
    const Drag::Move &m = *a.drag.as<Drag::Move>();
    ASSERT_TRUE(m.snap);
    EXPECT_TRUE(m.snap->joins);
    EXPECT_EQ(m.snap->target, (EdgeEnd{"a", End::B}));
    EXPECT_EQ(m.offset, (Vec2{-400, -50})); // exactly onto the end
    // The hint tells the distance before the pull: 3 mm and 2 mm give the root of 13, about 3.6.
    EXPECT_EQ(tool_hint(a), i18n::tr("hint-snap-join", {{"mm", "3.6"}, {"deg", "0.0"}}));
    release();
    EXPECT_TRUE(a.drag.none());
    EXPECT_FALSE(a.drag_guides);
    EXPECT_TRUE(a.drag_samples.empty());
    // The move and the joins at both ends are one step, so a single undo brings b back to (500,
    // 50).
    ASSERT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(a.session.undo_labels().back(), "Move and join");
    // Joined ends share a node, so equal node ids prove the join where equal positions alone would
    // not.
    EXPECT_EQ(edge("b").a, edge("a").b);
    EXPECT_EQ(edge("b").b, edge("c").a); // the far end met c within tolerance
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(node_at("b0"), (Vec2{500, 50}));
}

TEST_F(Drags, TheSnapTurnsThePieceAboutTheTargetWhenTheHeadingsDiffer) {
    // The rise of a 100 mm straight at 10°, about 17.4 mm. The piece is therefore still 100 mm
    // long, only tilted.
    const double k = std::sin(deg_to_rad(10)) * 100;
    App &a = open(gap_and_piece({500, 50}, {500 + std::cos(deg_to_rad(10)) * 100, 50 + k}));
    press({510, 50 + k / 10});
    // The way is (-398, -48), which brings b's start to (102, 2), near enough to the end of a at
    // (100, 0) to join.
    to({112, 2 + k / 10});
    ASSERT_TRUE(a.drag.as<Drag::Move>()->snap);
    EXPECT_NEAR(a.drag.as<Drag::Move>()->snap->turn_deg, -10, 1e-9);
    release();
    EXPECT_EQ(a.session.undo_labels().back(), "Move and join");
    EXPECT_EQ(edge("b").a, edge("a").b);
    const auto far = end_pose(a.layout(), EdgeEnd{"b", End::B});
    ASSERT_TRUE(far);
    // Turned by -10° about (100, 0), the 100 mm piece lies level and its far end is at (200, 0).
    EXPECT_NEAR(far->y, 0, 1e-6);
    EXPECT_NEAR(far->x, 200, 1e-6);
}

TEST_F(Drags, ReleasesThatMoveWithoutJoining) {
    struct Case {
        const char *what;
        Vec2 to;
        std::string typed;
        bool shift;
        Vec2 moved; // of b's a end
    };
    // The way of the pointer gives the result. (-100, 30) with shift keeps the larger, horizontal
    // part and ends at (400, 50). (30, 30) has equal parts and counts as vertical, ending at (500,
    // 80).
    const Case cases[] = {
        {"far from every end", {300, 150}, "", false, {250, 150}},
        {"typed 100 along the drag, near an end", {153, 2}, "100", false, {0, 0}},
        {"shift keeps it horizontal", {450, 80}, "", true, {400, 50}},
        {"shift with equal parts moves vertically", {580, 80}, "", true, {500, 80}},
    };
    for (const Case &c : cases) {
        App &a = open(gap_and_piece({500, 50}, {600, 50}));
        CanvasInput mods;
        mods.shift = c.shift;
        press({550, 50}, mods);
        to(c.to);
        // Typed after the pull has taken hold and before the release, which is when the value is
        // used and then cleared.
        a.typed_value = c.typed;
        release();
        EXPECT_EQ(a.session.undo_labels().back(), "Move") << c.what;
        EXPECT_NE(edge("b").a, edge("a").b) << c.what;
        Vec2 want = c.moved;
        if (!c.typed.empty()) {
            // Along the drag as the pull left it, the snap not used.
            const Vec2 d{-400, -50};
            // The direction (-400, -50) is about 403.1 long. Scaled to 100 it is about (-99.2,
            // -12.4), so b's start ends near (400.8, 37.6).
            want = Vec2{500, 50} + d * (100 / d.length());
        }
        EXPECT_NEAR(node_at(edge("b").a).x, want.x, 1e-9) << c.what;
        EXPECT_NEAR(node_at(edge("b").a).y, want.y, 1e-9) << c.what;
        EXPECT_TRUE(a.typed_value.empty());
    }
}

TEST_F(Drags, AnEndBroughtToAModulePlateSnapsToItsTrackOrAlongIt) {
    struct Case {
        const char *what;
        std::string standard;
        Vec2 at; // where b's far end lands
    };
    // A known profile fixes where the track crosses the plate, here its middle at y = 0. Without
    // one the end only has to meet the plate and keeps its own y of 2.
    const Case cases[] = {
        {"a profile's track point", "H0-B96", {400, 0}},
        {"a plate of no known profile, anywhere along it", "", {400, 2}},
    };
    for (const Case &c : cases) {
        // The module's board ends at x = 400 in plate A; b lies on the board.
        Layout l;
        plans::add_node(l, "b0", {250, 40});
        plans::add_node(l, "b1", {350, 40});
        l.edges.push_back(plans::straight("b", "b0", "b1", {250, 40}, {350, 40}, 2));
        Module m;
        m.id = "m";
        m.standard = c.standard;
        // The plate runs from (400, -250) to (400, 250), along the right edge of the board.
        m.plates.push_back(EndPlate{"A", {400, -250}, {400, 250}, "", false, std::nullopt});
        l.modules.push_back(m);
        Board board;
        board.outline = {{0, -250}, {400, -250}, {400, 250}, {0, 250}};
        board.module = "m";
        l.boards.push_back(board);
        tidy_nodes(l);
        App &a = open(l);
        press({300, 40});
        to({340, 2}); // b's far end at (390, 2)
        const Drag::Move &move = *a.drag.as<Drag::Move>();
        ASSERT_TRUE(move.snap) << c.what;
        EXPECT_EQ(move.snap->plate, "A") << c.what;
        EXPECT_TRUE(move.snap->joins) << c.what;
        release();
        // The snap says it joins, but a plate has no track end to connect to, so the step is a
        // plain "Move".
        EXPECT_EQ(a.session.undo_labels().back(), "Move") << c.what;
        EXPECT_NEAR(node_at(edge("b").b).x, c.at.x, 1e-9) << c.what;
        EXPECT_NEAR(node_at(edge("b").b).y, c.at.y, 1e-9) << c.what;
        // Drops the App, so the next case begins with a new one.
        app.reset();
    }
}

TEST_F(Drags, WhatMovesIsTheSelectionWhenThePieceIsInItElseThePieceAlone) {
    App &a = open(gap_and_piece({500, 50}, {600, 50}));
    // b is not in this selection. Pressing on b replaces the selection with b alone, and a must
    // stay where it was.
    a.selected_edges = {"a", "c"};
    press({550, 50});
    to({550, 150});
    release();
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"b"}));
    EXPECT_EQ(node_at("a0"), (Vec2{0, 0}));
    EXPECT_EQ(node_at(edge("b").a), (Vec2{500, 150}));

    a.selected_edges = {"a", "c"};
    // b has moved since the plan was opened, so the drawn plan has to catch up before the next
    // press.
    a.drawn.refresh(a.layout(), a.layout_revision);
    press({50, 0});
    ASSERT_TRUE(a.drag.as<Drag::Move>());
    EXPECT_EQ(a.drag.as<Drag::Move>()->group, (std::set<std::string>{"a", "c"}));
    to({50, -200});
    release();
    // The press was on a, but c moves along because both are selected: its far end goes from (300,
    // 0) to (300, -200).
    EXPECT_EQ(node_at(edge("c").b), (Vec2{300, -200}));
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"a", "c"}));
}

TEST_F(Drags, NothingHappensWithoutMovementOrOnPinnedTrack) {
    App &a = open(gap_and_piece({500, 50}, {600, 50}));
    const std::size_t steps = a.session.undo_steps();
    press({550, 50});
    // A drag that ends where it began changes nothing and must not leave an empty step to undo.
    to({550, 50});
    release();
    EXPECT_EQ(a.session.undo_steps(), steps);

    Layout pinned = gap_and_piece({500, 50}, {600, 50});
    pinned.edges[2].pinned = true;
    App &b = open(pinned);
    b.selected_edges = {"a"};
    press({550, 50});
    // A press on pinned track turns into a pan and tells why in the status. The selection is not
    // touched, so a stays selected and b is not added.
    EXPECT_TRUE(b.drag.as<Drag::Pan>());
    EXPECT_EQ(b.status, i18n::tr("status-pinned"));
    EXPECT_EQ(b.selected_edges, (std::set<std::string>{"a"}));
    to({500, 0});
    release();
    EXPECT_EQ(b.session.undo_steps(), steps);
}

TEST_F(Drags, OtherButtonsSpaceAndOtherToolsPanEvenOverAPiece) {
    struct Case {
        const char *what;
        bool secondary, space;
        Tool tool;
        bool run_mode = false;
    };
    const Case cases[] = {
        {"secondary button", true, false, Tool::Select},
        {"space held", false, true, Tool::Select},
        {"the Gap tool", false, false, Tool::Gap},
        {"run mode", false, false, Tool::Select, true},
    };
    for (const Case &c : cases) {
        App &a = open(gap_and_piece({500, 50}, {600, 50}));
        a.tool = c.tool;
        a.run_mode = c.run_mode;
        // Read by press(), which otherwise holds the primary button down.
        secondary = c.secondary;
        CanvasInput mods;
        mods.space = c.space;
        press({550, 50}, mods);
        EXPECT_TRUE(a.drag.as<Drag::Pan>()) << c.what;
        to({560, 70});
        // The plan follows the pointer, so the pan goes the other way: 10 right and 20 down give
        // (-10, -20) at zoom 1.
        EXPECT_EQ(a.view.pan, (Vec2{-10, -20})) << c.what;
        release();
        EXPECT_EQ(node_at("b0"), (Vec2{500, 50})) << c.what;
    }
}

TEST_F(Drags, AFrameFromEmptyPlanPicksWhatItTouches) {
    App &a = open(gap_and_piece({500, 50}, {600, 50}));
    a.selected_edges = {"c"};
    press({90, -20}); // nothing within 12 mm
    ASSERT_TRUE(a.drag.as<Drag::Band>());
    EXPECT_EQ(tool_hint(a), i18n::tr("hint-band"));
    // The frame covers x from 90 to 110, only the last 10 mm of a. Touching is enough, and without
    // shift the earlier selection of c is replaced.
    to({110, 20}); // only the tip of a
    release();
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"a"}));
    CanvasInput shift;
    shift.shift = true;
    // With shift the frame adds to the selection. It starts at x = 520, so it holds only a part of
    // b, and a stays selected.
    press({520, 30}, shift);
    to({700, 70});
    release();
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"a", "b"}));
}

TEST_F(Drags, EscapeDropsTheMoveAndTheRestPans) {
    App &a = open(gap_and_piece({500, 50}, {600, 50}));
    press({550, 50});
    to({153, 2});
    EXPECT_TRUE(a.cancel_pending());
    EXPECT_TRUE(a.drag.none());
    // The button is still held after Escape. From here on the movement pans, 10 mm in this step,
    // and must not pick the piece up again.
    to({163, 2});
    EXPECT_EQ(a.view.pan, (Vec2{-10, 0}));
    release();
    EXPECT_EQ(node_at("b0"), (Vec2{500, 50}));
}

TEST_F(Drags, MovedTrackSnapsToAStandardSpacingBesideParallelTrack) {
    Layout l;
    Edge &low = add_straight(l, "low", {0, 0}, {400, 0});
    // Different source indices keep the two straights separate pieces. As one piece, low would
    // move along with high and could not serve as the parallel track.
    low.source.index = 1;
    Edge &high = add_straight(l, "high", {0, 200}, {400, 200});
    high.source.index = 2;
    tidy_nodes(l);
    App &a = open(l);
    const std::vector<double> spacings = tools::parallel_spacings(a.layout());
    ASSERT_FALSE(spacings.empty());
    // The first standard spacing is taken from the layout's own list, so no figure has to be
    // repeated here.
    const double want = spacings.front();
    press({200, 200});
    to({200, want + 1.2}); // within 3 mm of the spacing at zoom 1
    ASSERT_TRUE(a.drag_guides);
    ASSERT_FALSE(a.drag_guides->marks.empty());
    EXPECT_TRUE(a.drag_guides->marks.front().fits);
    EXPECT_DOUBLE_EQ(a.drag_guides->marks.front().value_mm, want);
    release();
    // The drag ended 1.2 mm too far, and the release puts the track exactly on the spacing.
    EXPECT_NEAR(node_at("high.a").y, want, 1e-9);
}

// A flex laid free from (0, 0) to (300, 0), as the plan stores it.
FlexEdit stored_flex() {
    FlexEdit f;
    f.id = "fx1";
    f.free_start = FreeEnd{0, 0, 0};
    f.free_end = FreeEnd{300, 0, 180};
    f.part_no = "flex";
    return f;
}

TEST(HandleRelease, SendsNothingForAnUnchangedFlexAndOneUpdateOrBatchOtherwise) {
    Layout l;
    l.plan_edits.flex.push_back(stored_flex());
    FlexEdit neighbour = stored_flex();
    neighbour.id = "fx2";
    l.plan_edits.flex.push_back(neighbour);

    // The handle carries its own copy of the flex. On release that copy is compared with the
    // stored flex, and equal ones give no command.
    Drag::Handle h{stored_flex(), flex_handle::kStartTangent, 0, std::nullopt};
    EXPECT_FALSE(handle_release_command(l, h));
    h.neighbour = neighbour;
    EXPECT_FALSE(handle_release_command(l, h)); // the neighbour as stored too

    // Only the neighbour differs now. Both flexes still go out together, the dragged one first, so
    // the joint between them is one step to undo.
    h.neighbour->handle_to_mm = 40;
    auto c = handle_release_command(l, h);
    ASSERT_TRUE(c);
    const auto *batch = std::get_if<edit::Batch>(&*c);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->name, i18n::tr("undo-flex-joint"));
    ASSERT_EQ(batch->commands.size(), 2u);
    EXPECT_EQ(std::get<edit::UpdateFlex>(batch->commands[0]).id, "fx1");
    EXPECT_EQ(std::get<edit::UpdateFlex>(batch->commands[1]).handle_to_mm, 40);

    // Without a neighbour a changed flex is sent as a plain update, not as a batch of one.
    h.neighbour.reset();
    h.flex.handle_from_mm = 25;
    c = handle_release_command(l, h);
    ASSERT_TRUE(c);
    EXPECT_EQ(std::get<edit::UpdateFlex>(*c).handle_from_mm, 25);
}

TEST_F(Drags, AnUnchangedHandleReleaseMakesNoStep) {
    Layout l = gap_and_piece({500, 50}, {600, 50});
    l.plan_edits.flex.push_back(stored_flex());
    App &a = open(l);
    const std::size_t steps = a.session.undo_steps();
    const Layout before = a.layout();
    // The drag is put in place directly, as if a handle had been grabbed and not moved. Its flex
    // equals the stored one.
    a.drag.state = Drag::Handle{stored_flex(), flex_handle::kPin, 0, std::nullopt};
    release();
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_EQ(a.layout(), before);
    EXPECT_TRUE(a.drag.none());
}

// The canvas as the window runs it: the toolkit's drags reach the drag
// stage, the primary button's moving track, the secondary button's panning.
TEST_F(Drags, TheCanvasHandsItsDragsToTheDragStage) {
    // Opened without fixing pan and zoom, since the window chooses its own view here. The checks
    // below therefore convert with the real zoom.
    App &a = with(gap_and_piece({500, 50}, {600, 50}));
    Driver d(a);
    d.frames(3);
    // Turns a plan point into a screen point: take off the pan, multiply by the zoom, add the
    // corner of the canvas.
    auto screen = [&](Vec2 p) {
        return ImVec2(a.canvas_rect.x + static_cast<float>((p.x - a.view.pan.x) * a.view.zoom),
                      a.canvas_rect.y + static_cast<float>((p.y - a.view.pan.y) * a.view.zoom));
    };
    // Moves in four steps with a frame for each, because the toolkit reports a drag only after the
    // pointer has gone some way with the button down. Two more frames let the release arrive.
    auto drag = [&](int button, ImVec2 from, ImVec2 by) {
        d.move_to(from);
        ImGui::GetIO().MouseDown[button] = true;
        d.frame();
        for (int i = 1; i <= 4; ++i)
            d.move_to(ImVec2(from.x + by.x * i / 4, from.y + by.y * i / 4));
        ImGui::GetIO().MouseDown[button] = false;
        d.frames(2);
    };
    const double zoom = a.view.zoom;
    drag(0, screen({550, 50}), ImVec2(0, 80));
    EXPECT_EQ(a.session.undo_labels().back(), "Move");
    // 80 screen points are 80 / zoom mm on the plan, so the expected place follows whatever zoom
    // was chosen.
    EXPECT_NEAR(node_at("b0").y, 50 + 80 / zoom, 1e-3);
    EXPECT_EQ(node_at("a0"), (Vec2{0, 0}));

    const Vec2 pan = a.view.pan;
    const std::size_t steps = a.session.undo_steps();
    // The press is aimed at b where it lies now. Even over a piece the secondary button only pans,
    // so the number of steps stays the same.
    drag(1, screen({550, 50 + 80 / zoom}), ImVec2(60, -40));
    EXPECT_NEAR(a.view.pan.x, pan.x - 60 / zoom, 1e-3);
    EXPECT_NEAR(a.view.pan.y, pan.y + 40 / zoom, 1e-3);
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_TRUE(a.drag.none() || a.drag.as<Drag::Pan>());
}

} // namespace
} // namespace cv::gui::test
