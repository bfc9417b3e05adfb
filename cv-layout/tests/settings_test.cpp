/*
 * Checks how LayoutSettings, whose fields may be left unset, resolves into concrete Limits, a
 * gauge and a scale factor, and how construction records are looked up by preset name. A test sets
 * a few fields, then calls limits(), gauge_mm() or scale_factor(), which derive their results from
 * the settings as they stand at that call. Unset lengths come from the 1:87 defaults, scaled by 87
 * / scale.
 */
#include "cv/layout/settings.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/construction.hpp"

namespace cv {
namespace {

TEST(Limits, DefaultsAtH0) {
    Limits l = LayoutSettings{}.limits();
    EXPECT_EQ(l, Limits{});
    EXPECT_EQ(l.tolerance_mm, 5);
    EXPECT_EQ(l.min_radius_mm, 360);
    EXPECT_TRUE(l.plan_lengths_follow_grade);
}

TEST(Limits, ScaleDependentDefaults) {
    LayoutSettings s;
    s.scale = 160;
    Limits l = s.limits();
    EXPECT_DOUBLE_EQ(l.scale, 160);
    // Lengths shrink by 87 / 160 = 0.54375, so the 5 mm tolerance becomes 2.71875 mm and the 360
    // mm radius 195.75 mm.
    EXPECT_DOUBLE_EQ(l.tolerance_mm, 2.71875);
    EXPECT_DOUBLE_EQ(l.clearance_mm, 43.5);
    EXPECT_DOUBLE_EQ(l.min_vertical_radius_mm, 1359.375);
    EXPECT_DOUBLE_EQ(l.height_step_mm, 2.71875);
    EXPECT_DOUBLE_EQ(l.min_radius_mm, 195.75);
    EXPECT_DOUBLE_EQ(l.turnout_level_margin_mm, 27.1875);
    // Degrees and percentages do not shrink with the scale.
    EXPECT_EQ(l.tolerance_deg, 2);
    EXPECT_EQ(l.warn_grade_pct, 2.5);
    EXPECT_EQ(l.max_grade_pct, 4);
}

TEST(Limits, InvalidScalesFallBackTo87) {
    for (double bad : {0.0, -87.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        LayoutSettings s;
        s.scale = bad;
        EXPECT_EQ(s.limits(), Limits{}) << bad;
        EXPECT_EQ(s.gauge_mm(), 16.5) << bad;
        EXPECT_EQ(s.scale_factor(), 1.0) << bad;
    }
}

TEST(Limits, SetValuesAreUsedUnchanged) {
    LayoutSettings s;
    s.scale = 45;
    s.tolerance_mm = 12;
    // The scaled default at 1:45 would be 5 * 87 / 45, about 9.67 mm; a set value is not scaled.
    EXPECT_EQ(s.limits().tolerance_mm, 12);
    s.plan_lengths_follow_grade = false;
    EXPECT_FALSE(s.limits().plan_lengths_follow_grade);
}

TEST(Limits, TinyScaleHasNoLowerBoundButFactorHas) {
    LayoutSettings s;
    s.scale = 0.5;
    EXPECT_DOUBLE_EQ(s.limits().tolerance_mm, 870);
    // 87 / 0.5 would be 174, but the factor stops at 87, which makes the gauge 16.5 * 87 = 1435.5
    // mm. The tolerance has no such stop: 5 * 174 = 870.
    EXPECT_DOUBLE_EQ(s.scale_factor(), 87);
    EXPECT_DOUBLE_EQ(s.gauge_mm(), 1435.5);
    s.scale = 87;
    EXPECT_DOUBLE_EQ(s.gauge_mm(), 16.5);
    s.scale = 160;
    EXPECT_DOUBLE_EQ(s.scale_factor(), 87.0 / 160.0);
}

TEST(Settings, IsDefault) {
    LayoutSettings s;
    EXPECT_TRUE(s.is_default());
    s.plan_lengths_follow_grade = true; // present is not absent
    EXPECT_FALSE(s.is_default());
    s = {};
    s.car_guide_painted = true;
    EXPECT_FALSE(s.is_default());
}

TEST(Construction, Presets) {
    auto st = Construction::preset_named("stationary");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->preset, "stationary");
    EXPECT_EQ(st->roadbed_thickness_mm, 12);
    EXPECT_FALSE(st->metal_profiles);
    EXPECT_EQ(*st, Construction::standard());

    auto p = Construction::preset_named("portable");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame_material, "Poplar plywood");
    EXPECT_EQ(p->riser_interval_mm, 250);
    EXPECT_EQ(p->shell_thickness_mm, 5);

    auto m = Construction::preset_named("metal");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->metal_profiles);
    EXPECT_EQ(m->riser_material, "Aluminium profile");
    EXPECT_EQ(m->frame_interval_mm, 600);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // pair.
    EXPECT_EQ(m->sheet_mm, (std::pair<double, double>{2500, 1250}));

    for (const char *bad : {"Stationary", "", "own"})
        EXPECT_FALSE(Construction::preset_named(bad)) << bad;

    // A default record is what a file record fills missing keys from:
    // the stationary values with no preset name.
    Construction plain;
    plain.preset = "stationary";
    EXPECT_EQ(plain, Construction::standard());
    EXPECT_EQ(LayoutSettings{}.effective_construction(), Construction::standard());
}

} // namespace
} // namespace cv
