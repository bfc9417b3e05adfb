// Finding plan objects near a point: the nearest qualifying candidate, the
// earlier one on ties, and what each query leaves out.

#include <limits>

#include <gtest/gtest.h>

#include "app/canvas/view/picks.hpp"
#include "cv/layout/cars.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::view {
namespace {

using test::add_straight;

Turnout turnout_at(std::string id, std::string node, std::string first_leg_edge, End end = End::A) {
    Turnout t;
    t.id = std::move(id);
    t.node = std::move(node);
    t.toe = EdgeEnd{"toe", End::B};
    t.legs.push_back(Leg{"straight", EdgeEnd{std::move(first_leg_edge), end}});
    return t;
}

TEST(PickTurnout, NearestFirstOnTiesAndWhatIsLeftOut) {
    Layout l;
    add_straight(l, "e1", {0, 0}, {100, 0});
    for (const char *id : {"t1", "t2", "t3", "t4"})
        l.turnouts.push_back(turnout_at(id, std::string(id) + ".n", "e1"));
    l.turnouts[2].toe.reset();
    const std::vector<Vec2> marks{{10, 0}, {-10, 0}, {0, 1}, {0, 2}};
    const std::set<std::string> none;
    // t3 has no toe and is picked all the same; t1 and t2 are both 10 mm
    // away: the earlier wins.
    auto pick = nearest_turnout(l, marks, none, {0, 0}, 12, false);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->turnout, 2u);
    l.turnouts[2].node = "hidden";
    l.turnouts[3].node = "hidden";
    pick = nearest_turnout(l, marks, {"hidden"}, {0, 0}, 12, false);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->turnout, 0u);
    EXPECT_DOUBLE_EQ(pick->distance, 10);
    // Exactly at the radius is within reach; markers missing for the last
    // turnouts leave them out.
    EXPECT_TRUE(nearest_turnout(l, marks, none, {0, 0}, 10, false));
    EXPECT_FALSE(nearest_turnout(l, std::span(marks).first(2), none, {0, 0}, 9.99, false));
}

TEST(PickTurnout, CarSystemTurnoutReachesAsFarAsItsCircle) {
    // A guide 78 mm long from the turnout's node: centre (39, 0), radius 40.
    Layout l;
    Edge &guide = add_straight(l, "g", {0, 0}, {78, 0});
    guide.guide = true;
    l.turnouts.push_back(turnout_at("t", "g.a", "g"));
    const auto circle = view::turnout_circle(l, l.turnouts[0]);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->centre, (Vec2{39, 0}));
    EXPECT_DOUBLE_EQ(circle->radius, 40);
    const std::vector<Vec2> marks{circle->centre};
    const Vec2 far{39, 35};
    struct Case {
        std::optional<Trailing> trailing;
        bool run_mode;
        Vec2 at;
        bool picked;
    };
    const Case cases[] = {
        {std::nullopt, false, far, true},
        {Trailing::switch_over, true, far, true},
        {Trailing::merge, false, far, false},
        {Trailing::merge, false, {39, 5}, true},
        {Trailing::merge, true, {39, 0}, false}, // never in run mode
    };
    for (const Case &c : cases) {
        l.turnouts[0].trailing = c.trailing;
        EXPECT_EQ(nearest_turnout(l, marks, {}, c.at, 10, c.run_mode).has_value(), c.picked)
            << c.at.y << " run " << c.run_mode;
    }
}

TEST(PickEnds, TrackEndsAndTheEndNodesOfPieces) {
    Layout l;
    add_straight(l, "b", {0, 0}, {100, 0});
    add_straight(l, "a", {100, 0}, {0, 0}); // its a lies where b's b does
    l.track_ends = {{"gone", false}, {"b.a", true}, {"a.b", false}};
    const std::set<std::string> none;
    // b.a and a.b are both at the origin: the first listed wins; a node
    // that no pickable edge touches is never found.
    auto end = nearest_track_end(l, none, {0, 3}, 3);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->node, "b.a");
    EXPECT_EQ(nearest_track_end(l, std::set<std::string>{"b.a"}, {0, 3}, 3)->node, "a.b");
    EXPECT_FALSE(nearest_track_end(l, std::set<std::string>{"b.a", "a.b"}, {0, 3}, 3));
    EXPECT_FALSE(nearest_track_end(l, none, {0, 3}, 2.9));

    // Ids in ascending order: piece a first, its a before its b.
    auto node = nearest_end_node(l, {"b", "a", "missing"}, {100, 0});
    ASSERT_TRUE(node);
    EXPECT_EQ(node->node, "a.a");
    EXPECT_EQ(nearest_end_node(l, {"b"}, {1e6, 0})->node, "b.b");
    EXPECT_FALSE(nearest_end_node(l, {"missing"}, {0, 0}));
}

TEST(PickGuides, GuideWithinFifteenMmAndItsSpot) {
    Layout l;
    add_straight(l, "track", {0, 0}, {100, 0});
    add_straight(l, "g", {0, 0}, {100, 0}).guide = true;
    auto on = nearest_guide(l, {50, 15.0});
    ASSERT_TRUE(on);
    EXPECT_EQ(on->edge, "g");
    EXPECT_NEAR(on->along, 50, 1e-9);
    EXPECT_FALSE(nearest_guide(l, {50, 15.01}));
    // Beyond the end the length along stops at the edge's length.
    EXPECT_DOUBLE_EQ(nearest_guide(l, {110, 0})->along, 100);

    auto spot = guide_spot_near(l, {30, 8}, 10);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->edge, "g");
    EXPECT_NEAR(spot->offset, 8, 1e-9); // left of the direction of travel
    EXPECT_NEAR(guide_spot_near(l, {30, -8}, 10)->offset, -8, 1e-9);
    EXPECT_FALSE(guide_spot_near(l, {30, 8}, 7.9));
}

TEST(PickCatenary, NearestCatenaryTrackHoweverFar) {
    Layout l;
    add_straight(l, "plain", {0, 0}, {100, 0});
    add_straight(l, "c1", {0, 500}, {100, 500}).catenary = true;
    add_straight(l, "c2", {0, 900}, {100, 900}).catenary = true;
    auto pick = nearest_catenary_piece(l, {40, 0});
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->index, 1u);
    EXPECT_NEAR(pick->distance, 500, 1e-9);
    EXPECT_NEAR(pick->along, 40, 1e-9);
    EXPECT_FALSE(nearest_catenary_piece(Layout{}, {0, 0}));
}

TEST(PickBoardEdge, SidesOfTheBoardsLetThrough) {
    Layout l;
    Board repeated;
    repeated.outline = {{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}};
    l.boards.push_back(repeated);
    Board twin = repeated;
    l.boards.push_back(twin);
    auto all = [](std::size_t) { return true; };
    // Off the corner, side 0 and the zero-length side 1 (corner 1 to
    // corner 2, which measures to that corner) are as near: the first
    // side of the first board wins.
    auto pick = canvas::nearest_board_edge(l, all, {105, -3}, 10);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->board, 0u);
    EXPECT_EQ(pick->edge, 0u);
    EXPECT_DOUBLE_EQ(pick->distance, std::hypot(5, 3));
    EXPECT_DOUBLE_EQ(segment_distance({105, -3}, {100, 0}, {100, 0}), std::hypot(5, 3));
    // The closing side, from the last corner back to the first.
    EXPECT_EQ(canvas::nearest_board_edge(l, all, {-2, 50}, 10)->edge, 4u);
    auto second_only = [](std::size_t b) { return b == 1; };
    EXPECT_EQ(canvas::nearest_board_edge(l, second_only, {50, 2}, 10)->board, 1u);
    EXPECT_FALSE(canvas::nearest_board_edge(l, all, {50, 50}, 10));
}

TEST(PickCarItems, PolesBeforeOutputsAndAFloorOfFourMm) {
    Layout l;
    add_straight(l, "g", {0, 0}, {200, 0}).guide = true;
    Magnet m;
    m.id = "m1";
    m.edge = "g";
    m.offset_mm = 100;
    m.code = "N";
    l.magnets.push_back(m);
    const auto poles = magnet_pole_points(l, m);
    ASSERT_EQ(poles.size(), 1u);
    ASSERT_TRUE(poles[0].second);
    const Vec2 pole = *poles[0].second;

    IrModule ir;
    ir.id = "ir1";
    IrOutput lost, out;
    lost.edge = "missing";
    out.edge = "g";
    out.offset_mm = pole.x;
    out.lateral_mm = pole.y; // at the pole's own spot
    ir.outputs = {lost, out};
    l.ir_modules.push_back(ir);

    auto item = view::car_item_near(l, pole, 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "m1");
    EXPECT_FALSE(item->output);
    l.magnets.clear();
    item = view::car_item_near(l, pole + Vec2{0, 3.9}, 1); // within the 4 mm floor
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "ir1");
    EXPECT_EQ(item->output, std::optional<std::size_t>(1));
    EXPECT_FALSE(view::car_item_near(l, pole + Vec2{0, 4.1}, 1));
}

TEST(PickNodeSets, GuideAndEdgeNodes) {
    Layout l;
    add_straight(l, "g", {0, 0}, {10, 0}).guide = true;
    add_straight(l, "t", {0, 0}, {10, 0});
    l.edges.push_back(l.edges[0]); // a repeated guide adds nothing new
    EXPECT_EQ(guide_node_ids(l), (std::set<std::string>{"g.a", "g.b"}));
    EXPECT_EQ(edge_node_ids(l), (std::set<std::string>{"g.a", "g.b", "t.a", "t.b"}));
}

TEST(PickOrder, TotalOrderOfDistances) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(nearer(1, 2));
    EXPECT_FALSE(nearer(2, 2));
    EXPECT_TRUE(nearer(std::numeric_limits<double>::infinity(), nan));
    EXPECT_FALSE(nearer(nan, 1e300));
    EXPECT_TRUE(nearer(-0.0, 0.0));
}

} // namespace
} // namespace cv::gui::view
