/*
 * Checks the arithmetic on trains and locomotives with small made-up values: consist lengths,
 * joints between vehicle bodies, speed along a curve, couplers recognised by function name, and
 * curves built from a speed table.
 */
#include <gtest/gtest.h>

#include "cv/layout/consist.hpp"

namespace cv {
namespace {

Vehicle vehicle(std::string id, double length) {
    Vehicle v;
    v.id = std::move(id);
    v.length_over_buffers_mm = length;
    return v;
}

TEST(Consist, ConsistLengthSkipsUnknownVehicles) {
    TrainsFile f;
    f.vehicles = {vehicle("v1", 200), vehicle("v2", 150)};
    f.consists = {Consist{"c1", "", {{"v1"}, {"ghost"}, {"v2", Facing::reversed}}, std::nullopt},
                  Consist{"c2", "", {{"ghost"}}, std::nullopt},
                  Consist{"c1", "dup", {}, std::nullopt}};
    // 200 + 150, with the unknown vehicle adding nothing. Of two consists with the same id the
    // first wins; the empty duplicate would give 0.
    EXPECT_DOUBLE_EQ(consist_length(f, "c1"), 350);
    EXPECT_DOUBLE_EQ(consist_length(f, "c2"), 0);
    EXPECT_DOUBLE_EQ(consist_length(f, "none"), 0);
    EXPECT_EQ(consist_by_id(f, "c1"), &f.consists[0]);
    EXPECT_EQ(vehicle_by_id(f, "v2"), &f.vehicles[1]);
    EXPECT_EQ(vehicle_by_id(f, "x"), nullptr);
}

TEST(Consist, BodyJoints) {
    Vehicle v = vehicle("v", 80);
    v.bodies_mm = {10, 20, 10};
    // The bodies add up to 40 and are stretched to the length of 80, so the joints after 10 and 30
    // move to 20 and 60. Bodies adding up to zero cannot be stretched and give no joints.
    EXPECT_EQ(body_joints(v), (std::vector<double>{20, 60}));
    v.bodies_mm = {10};
    EXPECT_TRUE(body_joints(v).empty());
    v.bodies_mm = {0, 0};
    EXPECT_TRUE(body_joints(v).empty());
}

TEST(Consist, SpeedAlongTheCurve) {
    LocoSpec s;
    s.v_max_mm_s = 100;
    s.curve = {{50, 0.8}};
    // Below the first point the curve rises from zero: 0.8 * 40 / 50 = 0.64. Beyond the last point
    // it stays level.
    EXPECT_DOUBLE_EQ(speed_at(s, 40), 64);
    EXPECT_DOUBLE_EQ(speed_at(s, 50), 80);
    EXPECT_DOUBLE_EQ(speed_at(s, 75), 80);
    EXPECT_DOUBLE_EQ(speed_at(s, -5), 0);
    s.curve.clear();
    EXPECT_DOUBLE_EQ(speed_at(s, 75), 75);
    EXPECT_DOUBLE_EQ(speed_at(s, 150), 100);
    s.curve = {{50, 0.4}, {50, 0.6}, {100, 1}};
    EXPECT_DOUBLE_EQ(speed_at(s, 50), 40); // the first point at or beyond 50
}

TEST(Consist, CouplersFromFunctionNames) {
    struct Case {
        const char *name;
        std::optional<CouplerKind> kind;
    };
    // Blanks around the name and letter case do not matter, but extra words or a noise function
    // rule a coupler out.
    for (Case c :
         {Case{"Kupplung vorne", CouplerKind::Electric}, Case{"coupler", CouplerKind::Electric},
          Case{"  Uncouple ", CouplerKind::Electric}, Case{"Walzer", CouplerKind::Waltz},
          Case{"Kupplungsgeräusch", std::nullopt}, Case{"KUPPLUNGSGERÄUSCH", std::nullopt},
          Case{"uncouple all", std::nullopt}, Case{"Licht", std::nullopt}}) {
        auto got = coupler_from_function(7, c.name);
        EXPECT_EQ(got.has_value(), c.kind.has_value()) << c.name;
        if (got && c.kind) {
            EXPECT_EQ(got->kind, *c.kind) << c.name;
            EXPECT_EQ(got->function, 7);
        }
    }
}

TEST(Consist, SpeedCurveFromOrvintaTable) {
    auto two = speed_curve_from_table({{100, 120}, {50, 60}}, 87);
    ASSERT_TRUE(two);
    // 120 km/h is 120 * 1000 / 3.6 / 87 in model mm/s. The exact comparison also fixes the order
    // of the calculation.
    EXPECT_EQ(two->v_max_mm_s, 383.1417624521073);
    EXPECT_EQ(two->curve, (std::vector<CurvePoint>{{50, 0.5}, {100, 1}}));
    auto one = speed_curve_from_table({{50, 60}}, 87);
    ASSERT_TRUE(one);
    // A single point is extended in proportion: 60 at step 50 means 120 at 100.
    EXPECT_DOUBLE_EQ(one->v_max_mm_s, 120 * 1000 / 3.6 / 87);
    EXPECT_EQ(one->curve, (std::vector<CurvePoint>{{50, 0.5}, {100, 1.0}}));
    EXPECT_FALSE(speed_curve_from_table({{0, 10}, {120, 50}}, 87));
    EXPECT_FALSE(speed_curve_from_table({}, 87));
    // Falling speeds extrapolate to a non-positive top speed.
    EXPECT_FALSE(speed_curve_from_table({{40, 100}, {60, 10}}, 87));
}

} // namespace
} // namespace cv
