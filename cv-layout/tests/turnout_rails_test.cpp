#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/turnout_rails.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using namespace test;

Turnout two_legs(EdgeEnd a, EdgeEnd b) {
    Turnout t;
    t.id = "t1";
    t.node = "n0";
    t.legs = {Leg{"straight", std::move(a)}, Leg{"branch", std::move(b)}};
    return t;
}

// A straight leg of `len` along +x and a left branch of radius 500, both from (0, 0).
Layout regular(double len, double sweep = 20) {
    Layout l;
    Edge s = straight("s", "n0", "n1", {0, 0}, {len, 0});
    Edge b = arc("b", "n0", "n2", {0, 0}, 0, 500, sweep);
    l.nodes = {node("n0"), node("n1", len), node("n2", arc_end(b).x, arc_end(b).y)};
    l.edges = {s, b};
    return l;
}

TEST(TurnoutRails, RegularTurnoutHasTwelvePartsInOrder) {
    Layout l = regular(200);
    auto parts = turnout_rail_parts(l, two_legs({"s", End::A}, {"b", End::A}), 16.5);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 12u);
    const RailKind want[] = {RailKind::stock, RailKind::stock,   RailKind::blade,
                             RailKind::blade, RailKind::closure, RailKind::closure,
                             RailKind::nose,  RailKind::nose,    RailKind::wing,
                             RailKind::wing,  RailKind::check,   RailKind::check};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ((*parts)[i].kind, want[i]) << i;
        EXPECT_EQ((*parts)[i].open.has_value(), want[i] == RailKind::blade) << i;
    }
    EXPECT_EQ(rail_kind_name((*parts)[6].kind), "nose");
    // The branch turns left, so it is the plus leg: the first blade serves it.
    EXPECT_EQ((*parts)[2].leg, 1u);
    EXPECT_EQ((*parts)[3].leg, 0u);
    // Both flanks of the frog start at the crossing point.
    EXPECT_EQ((*parts)[6].points.front().x, (*parts)[7].points.front().x);
    EXPECT_EQ((*parts)[6].points.front().y, (*parts)[7].points.front().y);
    // The minus stock rail runs on the straight leg's right: y = -g/2.
    EXPECT_NEAR((*parts)[0].points.front().y, -8.25, 1e-9);
    EXPECT_NEAR((*parts)[0].points.back().x, 200, 1e-9);
    // The blade opens 2 mm at its tip and meets its closed position at its end.
    const RailPart &blade = (*parts)[2];
    EXPECT_NEAR(Vec2::distance(blade.points.front().xy(), blade.open->front().xy()), 2, 1e-9);
    EXPECT_NEAR(Vec2::distance(blade.points.back().xy(), blade.open->back().xy()), 0, 1e-9);
    // Check rails: 36 mm body plus 6 mm flares on each side, inside the track.
    const RailPart &check = (*parts)[10];
    EXPECT_NEAR(check.points.back().x - check.points.front().x, 36 + 12, 1.6);
    EXPECT_NEAR(check.points[1].y, -8.25 + 2, 1e-9);
}

TEST(TurnoutRails, RailsShrinkWithTheGauge) {
    Layout l = regular(120);
    double g = 1435.5 / 160;
    auto parts = turnout_rail_parts(l, two_legs({"s", End::A}, {"b", End::A}), g);
    ASSERT_TRUE(parts);
    const RailPart &blade = (*parts)[2];
    EXPECT_NEAR(Vec2::distance(blade.points.front().xy(), blade.open->front().xy()), 2 * g / 16.5,
                1e-9);
}

TEST(TurnoutRails, NoCrossingGivesSixParts) {
    Layout l = regular(30, 30.0 / 500 * 180 / 3.141592653589793);
    auto parts = turnout_rail_parts(l, two_legs({"s", End::A}, {"b", End::A}), 16.5);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 6u);
    EXPECT_EQ((*parts)[4].kind, RailKind::closure);
    EXPECT_EQ((*parts)[5].kind, RailKind::closure);
}

TEST(TurnoutRails, AbsentUnlessTwoLegsWithEdges) {
    Layout l = regular(200);
    Turnout t = two_legs({"s", End::A}, {"b", End::A});
    Turnout one = t;
    one.legs.pop_back();
    Turnout three = t;
    three.legs.push_back(Leg{"x", {"s", End::A}});
    Turnout missing = two_legs({"s", End::A}, {"zz", End::A});
    for (const Turnout *bad : {&one, &three, &missing}) {
        EXPECT_FALSE(turnout_rail_parts(l, *bad, 16.5));
        EXPECT_FALSE(turnout_hand(l, *bad));
    }
}

TEST(TurnoutRails, LegSampling) {
    Layout l;
    l.edges = {straight("s", "n0", "n1", {0, 0}, {2, 0}),
               straight("r", "n1", "n0", {100, 0}, {0, 0})};
    std::vector<Leg> legs{{"a", {"s", End::A}}, {"b", {"r", End::B}}};
    auto shortleg = turnout_rails::sample_leg(l.edges, legs, 0);
    ASSERT_TRUE(shortleg);
    EXPECT_EQ(shortleg->distance.size(), 3u);
    // Entered at end B: sampled from B towards A with the heading turned round.
    auto back = turnout_rails::sample_leg(l.edges, legs, 1);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->points.front().x, 0, 1e-9);
    EXPECT_NEAR(back->headings.front(), 180 + 180, 1e-9);
    EXPECT_FALSE(turnout_rails::sample_leg(l.edges, {{"c", {"zz", End::A}}}, 0));
}

TEST(TurnoutRails, BladeEndFallsBackToHalfTheLeg) {
    std::vector<Vec2> inner{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    std::vector<Vec2> stock{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    EXPECT_EQ(turnout_rails::blade_end(1, inner, stock, {0, 1, 2, 3, 4}), 2u);
}

TEST(TurnoutHand, EitherEndOfTheBranchAtTheToe) {
    Layout l = regular(200);
    EXPECT_EQ(turnout_hand(l, two_legs({"s", End::A}, {"b", End::A})), "right");
    // The same branch drawn from its far end back to the toe.
    const Edge fwd = l.edges[1];
    Vec2 far = arc_end(fwd);
    Edge rev = arc("b", "n2", "n0", far, 20 + 180, 500, -20);
    l.edges[1] = rev;
    EXPECT_NEAR(arc_end(rev).x, 0, 1e-9);
    EXPECT_EQ(turnout_hand(l, two_legs({"s", End::A}, {"b", End::B})), "right");
    const EdgesById by_id(l.edges);
    EXPECT_EQ(turnout_hand(l, two_legs({"s", End::A}, {"b", End::B}), &by_id), "right");
    // And the straight leg drawn towards the toe.
    l.edges[0] = straight("s", "n1", "n0", {200, 0}, {0, 0});
    EXPECT_EQ(turnout_hand(l, two_legs({"s", End::B}, {"b", End::B})), "right");
    // A branch to the other side.
    Layout r = regular(200, -20);
    EXPECT_EQ(turnout_hand(r, two_legs({"s", End::A}, {"b", End::A})), "left");
    const EdgesById r_by_id(r.edges);
    EXPECT_EQ(turnout_hand(r, two_legs({"s", End::A}, {"b", End::A}), &r_by_id), "left");
    // The far end exactly on the first leg's line.
    Layout on = regular(200);
    on.edges[1] = straight("b", "n0", "n2", {0, 0}, {150, 0});
    EXPECT_EQ(turnout_hand(on, two_legs({"s", End::A}, {"b", End::A})), "left");
}

TEST(TurnoutSleepers, CommonNearTheToeThenOnePerLeg) {
    Layout l = regular(200);
    Edge right = arc("c", "n0", "n3", {0, 0}, 0, 500, -20);
    l.edges.push_back(right);
    Turnout t = two_legs({"s", End::A}, {"b", End::A});
    t.legs.push_back(Leg{"right", {"c", End::A}});
    auto sl = turnout_sleepers(l, t, 15, 7.2);
    ASSERT_FALSE(sl.empty());
    // The first sleeper is common, across the straight leg.
    EXPECT_NEAR(sl.front().first.x, 3.6, 1e-9);
    EXPECT_NEAR(sl.front().second.x, 3.6, 1e-9);
    EXPECT_LT(sl.front().first.y, -15 + 1e-9);
    // At the far end each leg gets its own: the last three are one row.
    const auto &last = sl.back();
    EXPECT_NEAR(std::hypot(last.first.x - last.second.x, last.first.y - last.second.y), 30, 1e-9);
    EXPECT_TRUE(turnout_sleepers(l, t, 15, 0).empty());
    EXPECT_TRUE(turnout_sleepers(l, two_legs({"x", End::A}, {"y", End::A}), 15, 7.2).empty());
}

TEST(TurnoutSleepers, NoStraightLegUsesTheMeanDirection) {
    Layout l;
    Edge left = arc("l", "n0", "n1", {0, 0}, 0, 500, 20);
    Edge right = arc("r", "n0", "n2", {0, 0}, 0, 500, -20);
    l.edges = {left, right};
    auto sl = turnout_sleepers(l, two_legs({"l", End::A}, {"r", End::A}), 15, 7.2);
    ASSERT_FALSE(sl.empty());
    // Symmetric legs: the mean direction is +x, so the first sleeper lies along y.
    EXPECT_NEAR(sl.front().first.x, sl.front().second.x, 1e-9);
}

} // namespace
} // namespace cv
