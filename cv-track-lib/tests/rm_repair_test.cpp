// The repairs of library drawings: slip curves rebuilt through the crossing
// angle, and straights moved onto the free end of the curve they continue.

#include <gtest/gtest.h>

#include <cmath>

#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/rm_convert.hpp"
#include "cv/tracklib/rm_drawing.hpp"

using namespace cv;
using namespace cv::tracklib;
using namespace cv::tracklib::rmlib;

namespace {

// A 24.3° double slip's two tracks crossing at (94.15, 0), and one curve
// from point 0 to point 3 as drawn: one arc of `radius` turning `sweep`,
// leaving point 0 at `heading`.
PartDef slip(double radius, double sweep, double heading, double second_track = 24.3) {
    PartDef d;
    d.kind = PartKind::DoubleSlip;
    // Both tracks are 188.3 mm long and halved by the crossing point. Point 2 lies 94.15 mm back
    // along the second track, at about (8.34, -38.74) for 24.3°, and point 3 is its mirror image
    // through the crossing point. An angle of 0 puts the second track onto the first.
    const double h = second_track * kDegToRad;
    const Vec2 p2{94.15 - 94.15 * std::cos(h), -94.15 * std::sin(h)};
    d.points = {{0, 0, 180, true},
                {188.3, 0, 0, true},
                {p2.x, p2.y, second_track - 180, true},
                {188.3 - p2.x, -p2.y, second_track, true}};
    d.roads = {{"straight1", 0, 1, {SegStraight{188.3}}, std::nullopt},
               {"straight2", 2, 3, {SegStraight{188.3}}, std::nullopt},
               {"curve2", 0, 3, {SegArc{radius, sweep}}, heading}};
    return d;
}

// The far end is computed from the segment, so both poses agree. By default the start is
// unconnected and the far end connected, which leaves the start as the end that may move.
DrawnRoad straight(Pose a, double len, bool connect_a = false) {
    const Seg s = SegStraight{len};
    return {s, a, seg_advance(s, a), connect_a, true};
}

} // namespace

TEST(RmSlipCurves, RebuiltThroughTheCrossingAngle) {
    // The drawn arc leaves at -6.74° and arrives at -6.74 + 37.78 = 31.04°, so it misses both
    // track directions by the same 6.74°.
    PartDef d = slip(284.2672, 37.78, -6.74);
    const SlipOutcome out = rebuild_slip_curves(d);
    ASSERT_TRUE(out.rebuilt_turn);
    EXPECT_DOUBLE_EQ(*out.rebuilt_turn, 37.78);
    EXPECT_FALSE(out.no_fit);
    const Road &c = d.roads[2];
    ASSERT_EQ(c.segs.size(), 3u);
    // Tangent length R·tan(12.15°) short of the crossing point.
    const double lead = 94.15 - 284.2672 * std::tan(12.15 * kDegToRad);
    EXPECT_NEAR(std::get<SegStraight>(c.segs[0]).len, lead, 0.0001);
    // The radius is kept; only the turn is replaced by the crossing angle.
    EXPECT_EQ(std::get<SegArc>(c.segs[1]), (SegArc{284.2672, 24.3}));
    EXPECT_NEAR(std::get<SegStraight>(c.segs[2]).len, lead, 0.0001);
    // The road now begins along the first track, in the direction of its point, so a start heading
    // of its own is no longer needed.
    EXPECT_FALSE(c.start_heading);
    const auto end = road_end_pose(d, c);
    EXPECT_LT(Vec2::distance(end->pos, Vec2{d.points[3].x, d.points[3].y}), 0.001);
}

TEST(RmSlipCurves, LeftAloneOrReported) {
    struct Case {
        std::string what;
        PartDef def;
        bool changed;
        bool no_fit;
    };
    // A turn of 24.33° counts as equal to the crossing angle of 24.3°. Radius 1000 needs a tangent
    // length of 215.3 mm where 94.15 are available, and this is the only case reported; the others
    // are passed over silently.
    const Case cases[] = {
        {"parallel tracks", slip(284.2672, 37.78, -6.74, 0), false, false},
        {"already turning the crossing angle", slip(437.3, 24.33, 0), false, false},
        {"connection ends inside the tangent points", slip(1000, 37.78, -6.74), false, true},
        {"curve turning the other way", slip(284.2672, -37.78, -6.74), false, false},
    };
    for (const Case &c : cases) {
        PartDef d = c.def;
        const SlipOutcome out = rebuild_slip_curves(d);
        EXPECT_EQ(d != c.def, c.changed) << c.what;
        EXPECT_EQ(out.no_fit.has_value(), c.no_fit) << c.what;
        EXPECT_FALSE(out.rebuilt_turn) << c.what;
        if (out.no_fit) {
            EXPECT_DOUBLE_EQ(out.no_fit->turn, 37.78);
            EXPECT_NEAR(out.no_fit->crossing, 24.3, 1e-9);
            EXPECT_EQ(out.no_fit->radius, 1000);
        }
    }
    // The same geometry under another kind is not touched, so the repair depends on the part being
    // a slip.
    PartDef turnout = slip(284.2672, 37.78, -6.74);
    turnout.kind = PartKind::Turnout;
    EXPECT_FALSE(rebuild_slip_curves(turnout).rebuilt_turn);
}

TEST(RmSlipCurves, ShortLeadsGiveNoStraights) {
    // The tangent points 0.005 mm inside the connection ends.
    const double radius = (94.15 - 0.005) / std::tan(12.15 * kDegToRad);
    PartDef d = slip(radius, 37.78, -6.74);
    ASSERT_TRUE(rebuild_slip_curves(d).rebuilt_turn);
    ASSERT_EQ(d.roads[2].segs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SegArc>(d.roads[2].segs[0]));
}

TEST(RmSlipCurves, InnerCurveMovesOntoTheTangentPoints) {
    PartDef d = slip(284.2672, 37.78, -6.74);
    // Points 4 and 5 are inner points used by this curve alone. The repair may therefore move them
    // to the tangent points, x = 94.15 - 61.20 = 32.95 for the first, and the road needs no leads.
    d.points.push_back({30, 1, 180, false});
    d.points.push_back({150, 30, 20, false});
    d.roads[2] = {"curve2", 4, 5, {SegArc{284.2672, 30}}, std::nullopt};
    ASSERT_TRUE(rebuild_slip_curves(d).rebuilt_turn);
    const double t = 284.2672 * std::tan(12.15 * kDegToRad);
    EXPECT_NEAR(d.points[4].x, 94.15 - t, 0.0001);
    EXPECT_EQ(d.points[4].y, 0);
    EXPECT_EQ(d.points[4].heading, 180);
    EXPECT_EQ(d.points[5].heading, 24.3);
    EXPECT_EQ(d.roads[2].segs, (std::vector<Seg>{SegArc{284.2672, 24.3}}));
    // With an end shared by another road the same curve stays as it is.
    d.points[5] = {150, 30, 20, false};
    d.roads[2] = {"curve2", 4, 5, {SegArc{284.2672, 30}}, std::nullopt};
    // The spur also ends at point 5, so moving that point would displace it too; the whole
    // definition has to stay equal to the copy.
    d.roads.push_back({"spur", 5, 1, {SegStraight{10}}, std::nullopt});
    const PartDef before = d;
    EXPECT_FALSE(rebuild_slip_curves(d).rebuilt_turn);
    EXPECT_EQ(d, before);
}

TEST(RmFreeStraights, MovedOntoTheFreeEndOfACurve) {
    // A curve whose free end b is at (100, 0) heading 10°.
    const DrawnRoad curve{SegArc{300, 10}, Pose{{47.9, -4.2}, 0}, Pose{{100, 0}, 10}, true, false};
    struct Case {
        std::string what;
        double gap;
        double turn;
        bool touching;
        bool moved;
    };
    // Distance and angle each have a limit that is itself excluded: 8 mm and 0.5° from the curve's
    // 10° are already too much.
    const Case cases[] = {
        {"7.9 mm", 7.9, 0, false, true},
        {"8 mm", 8, 0, false, false},
        {"0.49° off", 5, 0.49, false, true},
        {"0.5° off", 5, 0.5, false, false},
        {"touching another end", 5, 0, true, false},
    };
    for (const Case &c : cases) {
        const Pose start{{100, c.gap}, 10 + c.turn};
        std::vector<DrawnRoad> roads{curve, straight(start, 100)};
        // The third road starts 0.03 mm from the straight's start. That end then counts as joined
        // to something and is no longer free to move.
        if (c.touching)
            roads.push_back(straight(Pose{start.pos + Vec2{0.03, 0}, 200}, 50));
        const std::vector<DrawnRoad> before = roads;
        snap_free_straights(roads);
        // A moved start must match the curve's end exactly, not just closely. The heading is never
        // adjusted, so a difference of 0.49° remains.
        EXPECT_EQ(roads[1].a.pos == curve.b.pos, c.moved) << c.what;
        EXPECT_EQ(roads[1].a.heading, before[1].a.heading) << c.what;
        if (!c.moved) {
            EXPECT_EQ(roads, before) << c.what;
        }
    }
}
