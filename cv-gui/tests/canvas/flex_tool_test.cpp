// The Flex tool's clicks and preview, the handles and joints of a selected
// flex, the wheel turn and adoption, on small plans.

#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using FlexTool = PlanAppTest;

// A flex with both ends free, its start node added as the editor does.
void add_free_flex(Layout &l, const std::string &id, FreeEnd start, FreeEnd end,
                   std::vector<FlexPin> pins = {}, std::optional<double> radius = {}) {
    FlexEdit f;
    f.id = id;
    f.free_start = start;
    f.free_end = end;
    f.pins = std::move(pins);
    f.radius_mm = radius;
    l.nodes.push_back(Node{f.start_node_id(), Vec3{start.x, start.y, 0}});
    Status s = add_flex(l, f);
    ASSERT_TRUE(s.ok()) << s.error();
}

void select_flex(App &ed, const std::string &id) {
    const auto edges = flex_edges(ed.layout(), id);
    ed.selected_edges = std::set<std::string>(edges.begin(), edges.end());
}

TEST_F(FlexTool, TwoClicksOnFacingEndsLayOneFlexAsOneStep) {
    App &a = with(facing_ends());
    a.tool = Tool::Flex;
    flex_tool::click(a, {102, 3});
    ASSERT_EQ(a.flex_start, (EdgeEnd{"e1", End::B}));
    EXPECT_EQ(a.status, i18n::tr("hint-flex-second"));

    flex_tool::click(a, {598, -2});
    EXPECT_EQ(a.status, "Flex laid");
    EXPECT_FALSE(a.flex_start);
    ASSERT_EQ(a.layout().plan_edits.flex.size(), 1u);
    const FlexEdit &f = a.layout().plan_edits.flex[0];
    EXPECT_EQ(f.to, (EdgeEnd{"e2", End::A}));
    const auto edges = flex_edges(a.layout(), f.id);
    EXPECT_EQ(a.selected_edges, std::set<std::string>(edges.begin(), edges.end()));
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // The laid flex is picked by a click on it and selected for shaping.
    a.selected_edges.clear();
    flex_tool::click(a, {350, 1});
    EXPECT_EQ(a.selected_edges, std::set<std::string>(edges.begin(), edges.end()));
    EXPECT_EQ(a.status, i18n::tr("hint-flex-selected"));
    ASSERT_TRUE(tools::selected_flex(a));
    EXPECT_EQ(tools::selected_flex(a)->id, f.id);
}

TEST_F(FlexTool, TheStartClickedAgainCancelsAndEmptyPlanClearsTheSelection) {
    App &a = with(facing_ends());
    flex_tool::click(a, {100, 0});
    flex_tool::click(a, {101, 1});
    EXPECT_FALSE(a.flex_start);
    EXPECT_EQ(a.status, "Flex cancelled");
    EXPECT_TRUE(a.layout().plan_edits.flex.empty());
    EXPECT_EQ(a.session.undo_steps(), 0u);

    a.selected_edges = {"e1"};
    flex_tool::click(a, {300, 400});
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_EQ(a.status, i18n::tr("hint-flex"));
}

TEST_F(FlexTool, AdoptingAPieceThatIsNoFlexIsRefusedAndChangesNothing) {
    App &a = with(facing_ends());
    const Layout before = a.layout();
    a.selected_edges = {"e2"};
    tools::adopt_flex(a, "e1");
    EXPECT_EQ(a.layout(), before);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
    EXPECT_FALSE(a.status.empty());
    EXPECT_NE(a.status, i18n::tr("hint-flex-selected"));
}

TEST_F(FlexTool, PreviewColoursAndLabels) {
    App &a = with(facing_ends());
    a.flex_start = EdgeEnd{"e1", End::B};
    EXPECT_FALSE(a.pointer);
    auto none = flex_tool::preview_shape(a);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->line.empty());

    struct Case {
        Vec2 pointer;
        bool good;
        std::string label_has;
    };
    const Case cases[] = {
        // Facing ends, a straight between them.
        {{600, 0}, true, "500 mm, straight, 0.0 %"},
        // A free end straight ahead.
        {{400, 0}, true, "300 mm, straight (free end)"},
        // Behind the start.
        {{-300, 0}, false, "The free end must lie ahead"},
        // Back onto the start's own piece: e1's end A faces away.
        {{0, 0}, false, "The ends do not face each other"},
    };
    for (const Case &c : cases) {
        a.pointer = c.pointer;
        auto s = flex_tool::preview_shape(a);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->good, c.good) << c.label_has;
        EXPECT_NE(s->label.find(c.label_has), std::string::npos) << s->label;
    }

    // A bend tighter than the layout's minimum radius is bad but labelled.
    a.pointer = Vec2{200, 150};
    auto tight = flex_tool::preview_shape(a);
    ASSERT_TRUE(tight);
    EXPECT_FALSE(tight->good);
    EXPECT_NE(tight->label.find("R min "), std::string::npos) << tight->label;
}

TEST_F(FlexTool, PieceCountsAndTicks) {
    App &a = with(Layout{});
    EXPECT_EQ(flex_tool::pieces_text(a, 900), "");
    a.flex_card = FlexCard{"2205", 900};
    struct Case {
        double length;
        std::string text;
        std::size_t ticks;
    };
    const Case cases[] = {
        {900.5, ", 1 × 2205, 900 mm each", 0},
        {900.6, ", 2 × 2205, 450 mm each", 1},
        {2000, ", 3 × 2205, 667 mm each", 2},
        {100, ", 1 × 2205, 100 mm each", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(flex_tool::pieces_text(a, c.length), c.text);
        const auto ticks = flex_tool::tick_points(a.flex_card, {{0, 0}, {c.length, 0}});
        EXPECT_EQ(ticks.size(), c.ticks) << c.length;
    }
    // Equal pieces: the ticks of 2000 mm at 666.7 and 1333.3, across a bent line too.
    const auto ticks = flex_tool::tick_points(a.flex_card, {{0, 0}, {1000, 0}, {1000, 1000}});
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[0].at.x, 2000.0 / 3, 1e-9);
    EXPECT_NEAR(ticks[1].at.y, 1000.0 / 3, 1e-9);
    EXPECT_NEAR(ticks[1].along.y, 1, 1e-12);
}

TEST_F(FlexTool, HandlesFollowTheFlexKind) {
    Layout l;
    add_free_flex(l, "flex1", {0, 0, 0}, {900, 0, 0});
    add_free_flex(l, "flex2", {0, 500, 0}, {900, 500, 0}, {{450, 500, 0, {}, {}}}, 1000.0);
    App &a = with(l);

    // No pins: tangents a third of the way, both free ends, one add-pin point.
    const auto h1 = tools::flex_handles(a.layout(), a.layout().plan_edits.flex[0]);
    ASSERT_EQ(h1.size(), 5u);
    EXPECT_EQ(h1[0].handle, Handle::StartTangent);
    EXPECT_NEAR(h1[0].pos.x, 300, 1e-6);
    EXPECT_EQ(h1[1].handle, Handle::EndTangent);
    EXPECT_NEAR(h1[1].pos.x, 600, 1e-6);
    EXPECT_EQ(h1[2].handle, Handle::FreeStart);
    EXPECT_EQ(h1[3].handle, Handle::FreeEnd);
    EXPECT_EQ(h1[4].handle, Handle::AddPin);
    EXPECT_NEAR(h1[4].pos.x, 450, 1);

    // A fixed radius: no tangents and no add-pin points, but the free ends and the pin.
    std::vector<Handle> kinds;
    for (const FlexHandle &h : tools::flex_handles(a.layout(), a.layout().plan_edits.flex[1]))
        kinds.push_back(h.handle);
    EXPECT_EQ(kinds, (std::vector<Handle>{Handle::FreeStart, Handle::FreeEnd, Handle::Pin,
                                          Handle::PinIn, Handle::PinOut}));
}

TEST_F(FlexTool, AFreeEndWithAPieceJoinedIsNeitherHandledNorTurned) {
    Layout l;
    add_free_flex(l, "flex1", {0, 0, 0}, {900, 0, 0});
    l.nodes.push_back(node("p.b", 1000, 0));
    l.edges.push_back(edge("p", "flex1:end", "p.b", Straight{{900, 0}, {1000, 0}}));
    App &a = with(l);
    select_flex(a, "flex1");
    for (const FlexHandle &h : tools::flex_handles(a.layout(), *tools::selected_flex(a)))
        EXPECT_NE(h.handle, Handle::FreeEnd);
    EXPECT_FALSE(tools::wheel_turn_free_end(a, {900, 0}, 40, 10, 1.0));
    EXPECT_EQ(a.session.undo_steps(), 0u);
    // Its free start still turns.
    EXPECT_TRUE(tools::wheel_turn_free_end(a, {0, 0}, 40, 10, 1.0)) << a.status;
}

TEST_F(FlexTool, TheWheelTurnsAFreeEndAndFoldsStepsWithinASecond) {
    Layout l;
    add_free_flex(l, "flex1", {0, 0, 0}, {900, 0, 10});
    App &a = with(l);
    select_flex(a, "flex1");
    a.tool = Tool::Flex;
    a.flex_start = EdgeEnd{"x", End::A};
    EXPECT_FALSE(tools::wheel_turn_free_end(a, {900, 0}, 40, 10, 1.0)); // laying a flex
    a.flex_start.reset();
    EXPECT_FALSE(tools::wheel_turn_free_end(a, {900, 0}, 40, 0, 1.0));
    EXPECT_FALSE(tools::wheel_turn_free_end(a, {450, 0}, 40, 10, 1.0)); // over no free end

    ASSERT_TRUE(tools::wheel_turn_free_end(a, {905, 0}, 40, 10, 1.0)) << a.status;
    ASSERT_TRUE(tools::selected_flex(a)) << a.status;
    EXPECT_NEAR(a.layout().plan_edits.flex[0].free_end->heading, 10 - 0.2, 1e-9);
    select_flex(a, "flex1");
    ASSERT_TRUE(tools::wheel_turn_free_end(a, {905, 0}, 40, 10, 1.5));
    EXPECT_NEAR(a.layout().plan_edits.flex[0].free_end->heading, 10 - 0.4, 1e-9);
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// flex2 ends free at (300, 0) and flex3 at (600, 0); flex1 was laid from
// the one to the other, so both are joints of flex1.
Layout three_flexes() {
    Layout l;
    add_free_flex(l, "flex2", {0, 0, 0}, {300, 0, 0});
    add_free_flex(l, "flex3", {900, 0, 180}, {600, 0, 180});
    auto end_at = [&](const std::string &flex, const std::string &node) {
        for (const std::string &id : flex_edges(l, flex)) {
            const Edge *e = edge_by_id(l, id);
            if (e->a == node)
                return EdgeEnd{id, End::A};
            if (e->b == node)
                return EdgeEnd{id, End::B};
        }
        ADD_FAILURE() << "no edge of " << flex << " at " << node;
        return EdgeEnd{};
    };
    FlexEdit f1;
    f1.id = "flex1";
    f1.from = end_at("flex2", "flex2:end");
    f1.to = end_at("flex3", "flex3:end");
    Status s = add_flex(l, f1);
    EXPECT_TRUE(s.ok()) << s.error();
    return l;
}

TEST_F(FlexTool, JointsAreGrabbedByNearnessAndHandlesWinTies) {
    App &a = with(three_flexes());
    select_flex(a, "flex1");
    const std::optional<FlexEdit> f1 = tools::selected_flex(a);
    ASSERT_TRUE(f1);
    const auto joints = tools::flex_joints(a.layout(), *f1);
    ASSERT_EQ(joints.size(), 2u);
    EXPECT_EQ(joints[0].flex.id, "flex2");
    EXPECT_EQ(joints[1].flex.id, "flex3");
    EXPECT_EQ(joints[1].handle, Handle::FreeEnd);

    struct Case {
        double zoom;
        Vec2 point;
        std::optional<std::string> flex;
        Handle handle;
    };
    const Case cases[] = {
        {1, {303, 2}, "flex2", Handle::FreeEnd},
        {1, {596, 0}, "flex3", Handle::FreeEnd},
        // The start tangent lies 100 mm in, at (400, 0): as near as the joint.
        {0.1, {350, 0}, "flex1", Handle::StartTangent},
        {1, {450, 0}, std::nullopt, Handle::StartTangent},
    };
    for (const Case &c : cases) {
        const std::optional<FlexGrab> g = tools::grab_at(a, c.zoom, c.point);
        ASSERT_EQ(g.has_value(), c.flex.has_value()) << c.point.x;
        if (g) {
            EXPECT_EQ(g->flex.id, *c.flex) << c.point.x;
            EXPECT_EQ(g->handle, c.handle) << c.point.x;
        }
    }

    // Bending: the neighbour at the start turns toward the point; not on the node itself.
    const auto bent = tools::bend_joint(a.layout(), *f1, 0, {300, 100});
    ASSERT_TRUE(bent);
    EXPECT_EQ(bent->id, "flex2");
    EXPECT_NEAR(bent->free_end->heading, 90, 1e-9);
    EXPECT_FALSE(tools::bend_joint(a.layout(), *f1, 0, {300, 0}));
    const auto at_end = tools::bend_joint(a.layout(), *f1, 1, {600, -50});
    ASSERT_TRUE(at_end);
    EXPECT_EQ(at_end->id, "flex3");
    EXPECT_NEAR(at_end->free_end->heading, -90, 1e-9);
    // Nothing selected, or two flex tracks: no grab.
    a.selected_edges.insert(flex_edges(a.layout(), "flex2").front());
    EXPECT_FALSE(tools::selected_flex(a));
    EXPECT_FALSE(tools::grab_at(a, 1, {303, 2}));
}

TEST_F(FlexTool, DraggingHandles) {
    Layout l;
    add_free_flex(l, "flex1", {0, 0, 0}, {900, 0, 0}, {{450, 100, 0, {}, {}}});
    App &a = with(l);
    const FlexEdit f = a.layout().plan_edits.flex[0];
    const Layout &lay = a.layout();

    FlexEdit s = tools::drag_handle(lay, f, Handle::StartTangent, 0, {0, 2});
    EXPECT_NEAR(s.free_start->heading, 90, 1e-9);
    EXPECT_EQ(s.handle_from_mm, 5.0); // at least 5 mm
    FlexEdit e = tools::drag_handle(lay, f, Handle::EndTangent, 0, {800, 0});
    EXPECT_NEAR(e.free_end->heading, 0, 1e-9); // from the point to the end
    EXPECT_NEAR(*e.handle_to_mm, 100, 1e-9);
    FlexEdit in = tools::drag_handle(lay, f, Handle::PinIn, 0, {450, 0});
    EXPECT_NEAR(in.pins[0].heading, 90, 1e-9);
    EXPECT_NEAR(*in.pins[0].h_in, 100, 1e-9);
    FlexEdit out = tools::drag_handle(lay, f, Handle::PinOut, 0, {450, 0});
    EXPECT_NEAR(out.pins[0].heading, -90, 1e-9);
    FlexEdit moved = tools::drag_handle(lay, f, Handle::Pin, 0, {400, 50});
    EXPECT_EQ((Vec2{moved.pins[0].x, moved.pins[0].y}), (Vec2{400, 50}));
    // A pin index past the list and the add-pin point change nothing.
    EXPECT_EQ(tools::drag_handle(lay, f, Handle::Pin, 3, {1, 1}), f);
    EXPECT_EQ(tools::drag_handle(lay, f, Handle::AddPin, 0, {1, 1}), f);
}

TEST_F(FlexTool, SamplesEveryTwentyMillimetres) {
    Layout l;
    add_free_flex(l, "flex1", {0, 0, 0}, {50, 0, 0});
    App &a = with(l);
    const auto samples = tools::flex_samples(a.layout(), a.layout().plan_edits.flex[0]);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 4u); // 0, 20, 40 and the last point
    EXPECT_NEAR((*samples)[1][0], 20, 1e-6);
    EXPECT_NEAR((*samples)[2][0], 40, 1e-6);
    EXPECT_NEAR((*samples)[3][0], 50, 1e-6);
    EXPECT_NEAR((*samples)[3][2], 0, 1e-6);
    FlexEdit gone = a.layout().plan_edits.flex[0];
    gone.free_start.reset();
    gone.from = EdgeEnd{"nothing", End::A};
    EXPECT_FALSE(tools::flex_samples(a.layout(), gone));
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

// Where a plan point shows on the canvas.
ImVec2 screen_of(const App &ed, Vec2 p) {
    return ImVec2(static_cast<float>(ed.canvas_rect.x + (p.x - ed.view.pan.x) * ed.view.zoom),
                  static_cast<float>(ed.canvas_rect.y + (p.y - ed.view.pan.y) * ed.view.zoom));
}

void click_at(Driver &d, Vec2 p) {
    d.move_to(screen_of(d.app, p));
    d.mouse(true);
    d.frame();
    d.mouse(false);
    d.frame();
}

TEST_F(FlexTool, OnTheCanvasTwoClicksLayAFlexAndTheWheelTurnsItsFreeEnd) {
    App &a = with(facing_ends());
    a.tool = Tool::Flex;
    Driver d(a);
    d.frames(2);
    // The whole of 0 … 1000 mm in view.
    a.view = View{.pan = {-100, -300}, .zoom = 0.6f};
    d.frame();
    click_at(d, {100, 0});
    ASSERT_EQ(a.flex_start, (EdgeEnd{"e1", End::B})) << a.status;
    click_at(d, {600, 0});
    EXPECT_EQ(a.status, "Flex laid");
    EXPECT_EQ(a.session.undo_steps(), 1u);
    ASSERT_EQ(a.layout().plan_edits.flex.size(), 1u);

    // A flex to a free end, selected: the wheel over its end turns it, not the view.
    click_at(d, {700, 0});
    click_at(d, {900, 0});
    ASSERT_EQ(a.layout().plan_edits.flex.size(), 2u) << a.status;
    const FlexEdit laid = a.layout().plan_edits.flex[1];
    ASSERT_TRUE(laid.free_end);
    select_flex(a, laid.id);
    const float zoom = a.view.zoom;
    d.move_to(screen_of(a, {900, 0}));
    ImGui::GetIO().MouseWheel = 1;
    d.frame();
    EXPECT_EQ(a.view.zoom, zoom);
    EXPECT_NE(a.layout().plan_edits.flex[1].free_end->heading, laid.free_end->heading);
}

// Clicks on the selected flex: one on an add handle splits its curve there
// without changing the shape, Alt on a pin removes it, a double click on
// the shape adds a point; each one undo step.
TEST_F(FlexTool, ClicksOnTheSelectedFlexSplitAddAndRemoveShapePoints) {
    Layout l;
    add_free_flex(l, "flex1", {0, 0, 0}, {900, 300, 180});
    App &a = with(l);
    a.view = View{.pan = {0, 0}, .zoom = 1};
    a.drawn.refresh(a.layout(), a.layout_revision);
    select_flex(a, "flex1");
    auto click = [&](Vec2 at, int clicks, bool alt = false) {
        CanvasInput in;
        in.pointer = in.press = at;
        in.hovered = in.clicked = true;
        in.clicks = clicks;
        in.alt = alt;
        return a.tool_gesture(in);
    };
    const FlexEdit before = *tools::selected_flex(a);
    const EndPose s = *before.start_pose(a.layout()), e = *before.end_pose(a.layout());
    const CubicSegment whole = flex_shape::segments(s, e, before).at(0);
    EXPECT_FALSE(tools::split_segment(s, e, before, 1)) << "one segment only";

    std::optional<Vec2> add;
    for (const FlexHandle &h : tools::flex_handles(a.layout(), before))
        if (h.handle == Handle::AddPin)
            add = h.pos;
    ASSERT_TRUE(add);
    ASSERT_TRUE(click(*add, 1));
    const FlexEdit split = *tools::selected_flex(a);
    ASSERT_EQ(split.pins.size(), 1u);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    const std::vector<CubicSegment> halves = flex_shape::segments(s, e, split);
    ASSERT_EQ(halves.size(), 2u);
    for (const auto &[seg, t, whole_t] : {std::tuple{0, 0.5, 0.25}, {0, 1.0, 0.5}, {1, 0.5, 0.75}})
        EXPECT_LT(Vec2::distance(halves[seg].at(t), whole.at(whole_t)), 1e-6) << whole_t;

    ASSERT_TRUE(click({split.pins[0].x, split.pins[0].y}, 1, true));
    EXPECT_TRUE(tools::selected_flex(a)->pins.empty());
    EXPECT_EQ(a.session.undo_steps(), 2u);

    // The pin's arms stay halved: the shape is the bare flex's now.
    const FlexEdit bare = *tools::selected_flex(a);
    const Vec2 on_shape = flex_shape::segments(s, e, bare).at(0).at(0.3);
    ASSERT_TRUE(click(on_shape, 2));
    const FlexEdit added = *tools::selected_flex(a);
    ASSERT_EQ(added.pins.size(), 1u);
    EXPECT_LT(Vec2::distance({added.pins[0].x, added.pins[0].y}, on_shape), 5.0);
    EXPECT_FALSE(added.pins[0].h_in);
    EXPECT_EQ(a.session.undo_steps(), 3u);
}

} // namespace
} // namespace cv::gui::test
