/*
 * Checks the rope geometry of a cable car between two stations and what is derived from it. Each
 * case builds a cable and a ground sampler, turns them into a rope line, then reads masts, points,
 * cabins or clearance conflicts from that line. Heights stack up from ground to station to rope,
 * with cabins hanging below, so the expected values are sums of those offsets. Oversized mast and
 * cabin counts must be capped, because they set the size of the result.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/cable_car.hpp"
#include "cv/layout/layout.hpp"

namespace cv {
namespace {

// Station heights stay unset, so the ground sampler decides them. No mast count means automatic
// spacing, while an explicit 0 means a rope without masts.
CableCar car(double length, std::optional<u64> masts = std::nullopt) {
    CableCar c;
    c.id = "cc1";
    c.stations = {CableStation{{0, 0}, std::nullopt}, CableStation{{length, 0}, std::nullopt}};
    c.masts = masts;
    return c;
}

HeightSampler flat(double h) {
    return [h](double, double) -> std::optional<double> { return h; };
}

TEST(CableCar, MastsEvery900ScaledMillimetres) {
    Layout l;
    auto r = cable_rope_line(l, car(1800), flat(0));
    ASSERT_EQ(r.mast_feet.size(), 1u);
    EXPECT_DOUBLE_EQ(r.mast_feet[0].x, 900);
    // 1800 mm is exactly two spans of 900 and needs one mast; one millimetre more rounds up to
    // three spans of about 600.33 mm.
    auto r2 = cable_rope_line(l, car(1801), flat(0));
    ASSERT_EQ(r2.mast_feet.size(), 2u);
    EXPECT_NEAR(r2.mast_feet[0].x, 1801.0 / 3, 1e-9);
    EXPECT_TRUE(cable_rope_line(l, car(0), flat(0)).mast_feet.empty());
    EXPECT_TRUE(cable_rope_line(l, car(5000, 0), flat(0)).mast_feet.empty());
    // A damaged count is bounded.
    EXPECT_EQ(cable_rope_line(l, car(5000, 1ull << 60), flat(0)).mast_feet.size(), kMaxCableMasts);

    Layout n;
    n.settings.scale = 160;
    double k = 87.0 / 160;
    EXPECT_DOUBLE_EQ(k, 0.54375);
    auto rn = cable_rope_line(n, car(1000), flat(0));
    ASSERT_EQ(rn.mast_feet.size(), 2u); // 1000 / 489.375 → 3 spans
    // The station height shrinks with the scale as well: 90 * 0.54375 = 48.9375.
    EXPECT_NEAR(rn.points.front().z, 90 * k, 1e-9);
    EXPECT_NEAR(rn.points.front().z, 48.94, 0.01);
}

TEST(CableCar, StationAndMastHeights) {
    Layout l;
    CableCar c = car(1800);
    c.stations[0].z = 50;
    auto r = cable_rope_line(l, c, flat(10));
    // The rope sits 90 above its station: 50 + 90 with a set height, 10 + 90 where the ground
    // decides.
    EXPECT_DOUBLE_EQ(r.points.front().z, 140);
    EXPECT_DOUBLE_EQ(r.points.back().z, 100);
    EXPECT_DOUBLE_EQ(r.points[1].z, 120); // straight line above low ground
    auto high = cable_rope_line(l, car(1800), [](double x, double) -> std::optional<double> {
        return x > 800 && x < 1000 ? std::optional<double>(200) : std::optional<double>(0);
    });
    // A mast needs 60 above its foot, so ground at 200 lifts the rope to 260. Over ground at 10
    // that is only 70, and the straight line at 120 wins.
    EXPECT_DOUBLE_EQ(high.points[1].z, 260);
    // No ground anywhere: stations at 0, the mast foot interpolated.
    auto none = cable_rope_line(l, car(1800), nullptr);
    EXPECT_DOUBLE_EQ(none.mast_feet[0].z, 0);
}

TEST(CableCar, PointsOnTheSaggingRope) {
    Layout l;
    auto r = cable_rope_line(l, car(1000, 0), flat(0));
    EXPECT_EQ(r.point_at(0), r.points.front());
    EXPECT_NEAR(r.point_at(1).x, 1000, 1e-6);
    // The sag at mid-span is 3 percent of the span, so 30 of 1000 mm.
    EXPECT_NEAR(r.point_at(0.5).z, 90 - 0.03 * 1000, 1e-9);
    EXPECT_EQ(r.samples(100).size(), 11u);
    // A step of 0 acts like 1 mm: 1000 intervals, hence 1001 points.
    EXPECT_EQ(r.samples(0).size(), 1001u);
}

TEST(CableCar, Cabins) {
    Layout l;
    CableCar c = car(1000, 0);
    auto r = cable_rope_line(l, c, flat(0));
    auto at0 = cable_cabins_at(l, c, r, 0);
    ASSERT_EQ(at0.size(), 2u);
    EXPECT_DOUBLE_EQ(at0[0].t, 0);
    EXPECT_DOUBLE_EQ(at0[1].t, 1);
    EXPECT_DOUBLE_EQ(at0[0].pos.z, 90 - 45);
    // After one full crossing the two cabins have swapped ends.
    auto later = cable_cabins_at(l, c, r, 1000 / c.speed_mm_s);
    EXPECT_DOUBLE_EQ(later[0].t, 1);
    EXPECT_DOUBLE_EQ(later[1].t, 0);
    c.cabins = 7;
    // This kind runs two cabins even when 7 are requested.
    EXPECT_EQ(cable_cabins_at(l, c, r, 3).size(), 2u);
    c.kind = CableKind::circulating;
    c.cabins = 4;
    auto circ = cable_cabins_at(l, c, r, 0);
    ASSERT_EQ(circ.size(), 4u);
    // Four cabins share a loop of two spans, at 0, 0.5, 1 and 1.5. The last one is on its way
    // back, so its t is 2 - 1.5 = 0.5.
    EXPECT_DOUBLE_EQ(circ[0].t, 0);
    EXPECT_DOUBLE_EQ(circ[1].t, 0.5);
    EXPECT_DOUBLE_EQ(circ[2].t, 1);
    EXPECT_DOUBLE_EQ(circ[3].t, 0.5);
    c.cabins = 1ull << 62;
    EXPECT_EQ(cable_cabins_at(l, c, r, 0).size(), kMaxCableCabins);
    c.cabins = 0;
    EXPECT_EQ(cable_cabins_at(l, c, r, 0).size(), 1u);
}

TEST(CableCar, ClearanceConflictsMergeAndSkipTheStations) {
    Layout l;
    auto r = cable_rope_line(l, car(1000, 0), flat(0));
    // A 40 mm ridge in the middle: the cabins need 76 mm below the rope.
    auto ridge = [](double x, double) -> std::optional<double> {
        return x > 450 && x < 550 ? std::optional<double>(40) : std::nullopt;
    };
    auto c = cable_clearance_conflicts(l, r, ridge);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0].pos.x, 500, 1e-6);
    // The rope hangs at 90 - 30 = 60 in the middle, so the cabins are 56 mm short there.
    EXPECT_NEAR(c[0].missing_mm, 40 + 76 - 60, 1e-9);
    // High ground everywhere: nothing within 40 mm of a station.
    auto all = cable_clearance_conflicts(l, r, flat(100));
    ASSERT_FALSE(all.empty());
    EXPECT_GE(all.front().t * 1000, 40 - 1e-9);
    EXPECT_LE(all.back().t * 1000, 1000 - 40 + 20 + 1e-9);
}

} // namespace
} // namespace cv
