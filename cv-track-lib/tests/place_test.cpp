// Placing parts: sampled roads, edge shapes and the switches they bring.

#include <gtest/gtest.h>

#include <string>

#include "cv/tracklib/place.hpp"

using namespace cv::tracklib;

namespace {

// Turns small hand-built parts into placed track and checks the result at three stages. Roads are
// sampled into poses with a shape hint, the poses and hint become edge geometry, and road ends
// that share a point become switches with ordered legs. Most parts carry just the fields their
// stage needs, so many roads have no segments at all. The callbacks built here supply the switch,
// edge and node names, which lets the later tests compare ids as plain text.
SwitchNames names() {
    return SwitchNames{
        [](std::optional<std::size_t> p) { return p ? "tP." + std::to_string(*p) : std::string("tP"); },
        [](std::string_view r) { return "P." + std::string(r); },
        [](std::size_t p) { return "P:n" + std::to_string(p); }};
}

std::vector<std::string> leg_names(const PlacedSwitch &s) {
    std::vector<std::string> out;
    for (const auto &l : s.legs)
        out.push_back(l.name);
    return out;
}

} // namespace

// The part has one point and each road starts and ends on it, so the sample count depends on the
// segments alone. The leading 1 in the expected sums is the starting pose.
TEST(TrackLibPlace, RoadPoseCounts) {
    PartDef d;
    d.points = {{0, 0, 180, true}};
    auto count = [&](std::vector<Seg> segs) {
        Road r{"r", 0, 0, std::move(segs), std::nullopt};
        return road_poses(d, r).first.size();
    };
    const double deg_per_mm = 180.0 / M_PI / 100.0; // sweep for 1 mm of arc at r=100
    // The arc counts fit one sample per started 5 mm: 7 mm gives 2, 12 mm gives 3, and the quarter
    // circle at radius 100 is 157.08 mm long and gives 32. A straight adds one pose however long
    // it is.
    EXPECT_EQ(count({SegArc{100, 7 * deg_per_mm}}), 1u + 2u);
    EXPECT_EQ(count({SegArc{100, 12 * deg_per_mm}}), 1u + 3u);
    EXPECT_EQ(count({SegArc{100, 90}}), 1u + 32u);
    EXPECT_EQ(count({SegStraight{50}}), 2u);
    EXPECT_EQ(count({SegStraight{50}, SegArc{100, 90}}), 1u + 1u + 32u);
    // An arc of this size would ask for an unbounded number of samples, so the count stops at the
    // cap.
    EXPECT_EQ(count({SegArc{1e300, 360}}), 1u + kMaxSamplesPerSegment);

    Road one{"r", 0, 0, {SegStraight{50}}, std::nullopt};
    EXPECT_TRUE(std::holds_alternative<ShapeStraight>(road_poses(d, one).second));
    // Two straights in line still become a polyline; the simple shape is kept for a road of one
    // segment.
    Road two{"r", 0, 0, {SegStraight{50}, SegStraight{5}}, std::nullopt};
    EXPECT_TRUE(std::holds_alternative<ShapePolyline>(road_poses(d, two).second));
}

TEST(TrackLibPlace, PlaceGeometryRotatesAboutAnchor) {
    PartDef d;
    d.points = {{0, 0, 180, true}, {100, 0, 0, true}};
    d.roads = {{"s", 0, 1, {SegStraight{100}}, std::nullopt}};
    // The 90 is the turn applied to the whole part, not the new heading of point 0: local (100, 0)
    // becomes (0, 100) and lands on (500, 300).
    auto g = place_geometry(d, 0, 500, 200, 90);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->points[1].x, 500, 1e-9);
    EXPECT_NEAR(g->points[1].y, 300, 1e-9);
    // Point 0 faces outwards at 180, so the road leaves it at 360, and the turn of 90 makes 450.
    EXPECT_NEAR(g->roads[0].poses.back().heading, 450, 1e-9); // not normalised
    // The part has points 0 and 1, so anchor 2 gives an empty result instead of a placement.
    EXPECT_FALSE(place_geometry(d, 2, 0, 0, 0));
}

TEST(TrackLibPlace, RoadGeometry) {
    // The second pose does not fit the arc on purpose: the result comes from the first pose, the
    // radius and the sweep. A negative sweep puts the centre 100 below the start, at y = 20 - 100
    // = -80.
    auto arc = road_geometry({{{10, 20}, 0}, {{1, 1}, -30}}, ShapeArc{100, -30});
    const auto &a = std::get<cv::Arc>(arc);
    EXPECT_NEAR(a.centre.x, 10, 1e-9);
    EXPECT_NEAR(a.centre.y, -80, 1e-9);
    // This is the heading at the start, not the angle seen from the centre, which would be 90
    // here.
    EXPECT_EQ(a.start_deg, 0);
    EXPECT_EQ(a.sweep_deg, -30);

    // Two poses give four points, because an extra one is set 0.01 in from either end.
    auto poly = std::get<cv::Polyline>(road_geometry({{{0, 0}, 0}, {{10, 0}, 0}}, ShapePolyline{}));
    ASSERT_EQ(poly.points.size(), 4u);
    EXPECT_NEAR(poly.points[1].x, 0.01, 1e-12);
    EXPECT_NEAR(poly.points[2].x, 9.99, 1e-12);
    // With ends 0.02 apart both extra points would fall on 0.01, so they are left out.
    auto near =
        std::get<cv::Polyline>(road_geometry({{{0, 0}, 0}, {{0.02, 0}, 0}}, ShapePolyline{}));
    EXPECT_EQ(near.points.size(), 2u);
    EXPECT_TRUE(std::get<cv::Polyline>(road_geometry({}, ShapePolyline{})).points.empty());
}

TEST(TrackLibPlace, RoadOrder) {
    PartDef d;
    for (const char *n : {"right", "left", "straight", "diverging", "b", "a", "Straight", "left"})
        d.roads.push_back(Road{n, 0, 0, {}, std::nullopt});
    std::vector<std::size_t> idx{0, 1, 2, 3, 4, 5, 6, 7};
    order_roads(d, idx);
    // The known names come first as straight, diverging, left, right, and the rest follow in byte
    // order, so "Straight" sorts before "a". The two roads called left keep their order, 1 before
    // 7.
    EXPECT_EQ(idx, (std::vector<std::size_t>{2, 3, 1, 7, 0, 6, 5, 4}));
}

TEST(TrackLibPlace, TurnoutLegsAndPositions) {
    PartDef d;
    d.kind = PartKind::Turnout;
    d.points = {{0, 0, 180, true}, {100, 0, 0, true}, {100, 10, 10, true}};
    d.roads = {{"diverging", 0, 2, {}, std::nullopt}, {"straight", 0, 1, {}, std::nullopt}};
    // Positions refer to roads by index in the part, while the switch refers to legs after
    // sorting. Road 1 is straight and becomes leg 0, so the two numberings are swapped here.
    d.positions = {{"straight", {1}}, {"turnout", {0}}};
    d.switch_ms = 400;
    auto sw = place_part(names(), "24611", d);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].id, "tP");
    EXPECT_EQ(sw[0].node, "P:n0");
    EXPECT_EQ(leg_names(sw[0]), (std::vector<std::string>{"straight", "diverging"}));
    EXPECT_EQ(sw[0].legs[0].edge, "P.straight");
    EXPECT_FALSE(sw[0].legs[0].at_b || sw[0].legs[1].at_b);
    EXPECT_EQ(sw[0].positions, (std::vector<SwitchPosition>{{"straight", 0}, {"turnout", 1}}));
    EXPECT_EQ(sw[0].default_position, "straight");
    EXPECT_EQ(sw[0].switch_time_ms, 400u);

    d.positions.clear();
    auto bare = place_part(names(), "x", d);
    EXPECT_TRUE(bare[0].positions.empty());
    EXPECT_EQ(bare[0].default_position, "straight");
}

TEST(TrackLibPlace, DoubleSlipSwitches) {
    PartDef d;
    d.kind = PartKind::DoubleSlip;
    d.points = {{0, 0, 180, true}, {1, 0, 0, true}, {0, 1, 180, true}, {1, 1, 0, true}};
    d.roads = {{"straight1", 0, 1, {}, std::nullopt},
               {"straight2", 2, 3, {}, std::nullopt},
               {"curve1", 2, 1, {}, std::nullopt},
               {"curve2", 0, 3, {}, std::nullopt}};
    d.positions = {{"straight", {0}}, {"turnout", {1}}, {"left", {3}}, {"right", {2}}};
    auto sw = place_part(names(), "x", d);
    ASSERT_EQ(sw.size(), 4u);
    EXPECT_EQ(sw[0].id, "tP.0");
    EXPECT_EQ(leg_names(sw[0]), (std::vector<std::string>{"curve2", "straight1"}));
    // Position straight uses road 0, which is leg 1 here. Road 1 (straight2) does not touch point
    // 0, yet the switch still gets a leg: curve2, whose far end at point 3 lies on that road.
    EXPECT_EQ(sw[0].positions, (std::vector<SwitchPosition>{{"straight", 1}, {"turnout", 0}, {"left", 0}, {"right", 1}}));
    EXPECT_EQ(leg_names(sw[1]), (std::vector<std::string>{"curve1", "straight1"}));
    EXPECT_TRUE(sw[1].legs[0].at_b && sw[1].legs[1].at_b);
    auto pos = [&](const PlacedSwitch &s, const std::string &n) -> std::optional<std::size_t> {
        for (const auto &p : s.positions)
            if (p.name == n)
                return p.leg;
        return std::nullopt;
    };
    // The same rule seen from point 1: straight2 reaches point 2, the far end of curve1, and
    // curve2 reaches point 0, the far end of straight1.
    EXPECT_EQ(pos(sw[1], "turnout"), 0u);
    EXPECT_EQ(pos(sw[1], "left"), 1u);

    // The roads still share points, but a plain crossing has nothing to throw, so the kind alone
    // rules switches out.
    d.kind = PartKind::Crossing;
    EXPECT_TRUE(place_part(names(), "x", d).empty());
    d.kind = PartKind::SingleSlip;
    // These two roads have no point in common, so no point offers a choice of legs.
    d.roads = {{"a", 0, 1, {}, std::nullopt}, {"b", 2, 3, {}, std::nullopt}};
    EXPECT_TRUE(place_part(names(), "x", d).empty());
}
