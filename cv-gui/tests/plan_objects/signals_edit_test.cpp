// Signals' port lists and their drag on the plan, and catenary masts
// dragged and pinned, through the canvas gestures on a plain view
// (zoom 1, the plan origin at the canvas corner: screen points are mm).

#include <gtest/gtest.h>

#include "app/plan_objects/masts.hpp"
#include "app/plan_objects/signals_edit.hpp"
#include "cv/layout/catenary.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

Port port(std::uint16_t address, std::optional<std::string> interface = std::nullopt) {
    return Port{.address = address, .interface = std::move(interface)};
}

TEST(SignalPorts, AKindKeepsWhatItCanAndTakesFreeAddresses) {
    Layout l;
    Signal s;
    s.id = "sig1";
    s.ports = {port(12, "dcc")};
    l.signals.push_back(s);
    auto two = signals::ports_for_kind(l, SignalKind::main_two, s.ports);
    ASSERT_TRUE(two.ok()) << two.error();
    EXPECT_EQ(*two, (std::vector<Port>{port(12, "dcc"), port(13, "dcc")}));
    auto one = signals::ports_for_kind(l, SignalKind::main, *two);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one, std::vector<Port>{port(12, "dcc")});

    struct Case {
        SignalKind kind;
        std::vector<Port> ports;
        std::size_t index;
        std::uint16_t address;
        std::vector<Port> expected;
    };
    const Case cases[] = {
        // Port 1 of two set to 0 drops it: the other becomes port 1.
        {SignalKind::main_two, {port(12), port(13)}, 0, 0, {port(13)}},
        // Port 2 typed on a signal without ports: the empty port 1 drops.
        {SignalKind::main_two, {}, 1, 40, {port(40)}},
        {SignalKind::main, {port(5)}, 0, 7, {port(7)}},
    };
    for (const Case &c : cases) {
        Signal t;
        t.kind = c.kind;
        t.ports = c.ports;
        EXPECT_EQ(signals::with_address(t, c.index, c.address), c.expected) << c.address;
    }
}

class PlanDrag : public PlanAppTest {
  protected:
    App &plain(Layout l) {
        App &a = with(std::move(l));
        a.view = View{.pan = {0, 0}, .zoom = 1};
        return a;
    }
    static CanvasInput frame(Vec2 press, Vec2 pointer, bool started, bool dragging) {
        return drag_frame(press, pointer, started, dragging);
    }
    static void drag(App &ed, Vec2 from, Vec2 to) {
        (void)ed.tool_gesture(frame(from, from, true, true));
        (void)ed.tool_gesture(frame(from, to, false, true));
        (void)ed.tool_gesture(frame(from, to, false, false));
    }
};

TEST_F(PlanDrag, ASignalDraggedOntoTrackRunningBackFlipsAndLandsOnTheHalfMillimetre) {
    Layout l = chain(1);
    add_straight(l, "back", {300, 100}, {200, 100}); // heading 180°
    Signal s;
    s.id = "sig1";
    s.edge = "e1";
    s.offset_mm = 20;
    l.signals.push_back(s);
    App &a = plain(l);
    // The foot stands 30 mm (1:87) to the side of (20, 0).
    const auto place = signals::place_of(a.layout(), a.layout().signals[0]);
    ASSERT_TRUE(place);
    const Vec2 foot = place->foot;
    EXPECT_NEAR(Vec2::distance(foot, Vec2{20, 0}), 30, 1e-9);

    const std::size_t steps = a.session.undo_steps();
    drag(a, foot, foot); // let go where it began: no edit
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_EQ(a.selection.kind, Selection::Kind::Signal);

    drag(a, foot, {250.3, 100});
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    const Signal &moved = a.layout().signals[0];
    EXPECT_EQ(moved.edge, "back");
    EXPECT_DOUBLE_EQ(moved.offset_mm, 49.5);
    EXPECT_EQ(moved.facing, Dir::BtoA);
    EXPECT_FALSE(moved.left);
    EXPECT_FALSE(a.dragged_signal);
}

// One straight 3 m track under catenary along x at 1:87.
Layout under_catenary() {
    Layout l;
    add_straight(l, "c1", {0, 0}, {3000, 0}).catenary = true;
    tidy_nodes(l);
    return l;
}

TEST_F(PlanDrag, AMastIsPinnedWithinReachOfTheTrackAndRefusedBeyond) {
    App &a = plain(under_catenary());
    const CatenaryPlan plan = catenary_masts(a.layout());
    ASSERT_FALSE(plan.masts.empty());
    const Vec2 foot = plan.masts.front().foot;

    drag(a, foot, {1000, 151});
    EXPECT_EQ(a.status, "A mast goes beside a track under catenary: let it go nearer the track");
    EXPECT_TRUE(a.layout().mast_pins.empty());

    drag(a, foot, {1000, 150});
    ASSERT_EQ(a.layout().mast_pins.size(), 1u);
    const MastPin pin = a.layout().mast_pins[0];
    EXPECT_EQ(pin.edge, "c1");
    EXPECT_NEAR(pin.offset_mm, 1000, 2);
    EXPECT_EQ(pin.side, 1.0);
    ASSERT_TRUE(a.mast_pick);

    // The pinned mast dragged on replaces its own pin.
    drag(a, *a.mast_pick, {2000, -20});
    ASSERT_EQ(a.layout().mast_pins.size(), 1u);
    EXPECT_NEAR(a.layout().mast_pins[0].offset_mm, 2000, 2);
    EXPECT_EQ(a.layout().mast_pins[0].side, -1.0);

    // Delete puts it back to the rules' place and drops the pick.
    CanvasInput del;
    del.delete_pressed = true;
    (void)a.tool_gesture(del);
    EXPECT_TRUE(a.layout().mast_pins.empty());
    EXPECT_FALSE(a.mast_pick);
}

TEST_F(PlanDrag, WithoutCatenaryNoMastIsPicked) {
    Layout l = under_catenary();
    l.edges[0].catenary = false;
    App &a = plain(l);
    EXPECT_FALSE(masts::mast_at(a, {0, 0}, {0, 0}));
    CanvasInput click = frame({0, 0}, {0, 0}, false, false);
    click.drag_stopped = false;
    click.clicked = true;
    click.clicks = 1;
    EXPECT_FALSE(masts::mast_canvas(a, click));
}

} // namespace
} // namespace cv::gui::test
