// NEM clearance and spacing values read at plan scales, from the tables'
// columns, the nearest scale and the narrow-gauge rows.

#include "cv/layout/nem.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace cv::nem {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(Nem, NearestScale) {
    struct Case {
        double ratio;
        const char *name;
        double factor;
    };
    // The factor is the table scale's ratio divided by the plan's: 1:100 is nearest to H0, giving
    // 87 / 100 = 0.87. Zero, negative, infinite and NaN ratios fall back to H0 with factor 1, so
    // no caller gets a useless factor.
    for (const Case &c :
         {Case{87, "H0", 1}, Case{100, "H0", 0.87}, Case{76, "H0", 87.0 / 76},
          Case{150, "N", 160.0 / 150}, Case{120, "TT", 1}, Case{0, "H0", 1}, Case{-87, "H0", 1},
          Case{kInf, "H0", 1}, Case{kNaN, "H0", 1}, Case{22.5, "II", 1}}) {
        Nearest n = scale_for(c.ratio);
        EXPECT_EQ(n.scale.name, c.name) << c.ratio;
        EXPECT_DOUBLE_EQ(n.factor, c.factor) << c.ratio;
    }
    EXPECT_EQ(scale_for(87).scale.gauge_mm, 16.5);
    // The match allows for rounding but not for a real difference: 87.00001 passes and 87.1 does
    // not.
    EXPECT_TRUE(is_nem_scale(87));
    EXPECT_TRUE(is_nem_scale(87.00001));
    EXPECT_FALSE(is_nem_scale(87.1));
}

TEST(Nem, ColumnsKeepTheirRowsWithValues) {
    auto h0a = spacing_points(9);
    ASSERT_EQ(h0a.size(), 19u) << "H0 A starts at 350";
    EXPECT_EQ(h0a.front(), (std::pair{350.0, 55.0}));
    EXPECT_EQ(h0a.back(), (std::pair{4000.0, 46.0}));
    auto w = widening_points(0);
    ASSERT_EQ(w.size(), 27u) << "Z A has every row; 0 is a value";
    EXPECT_EQ(w[9], (std::pair{400.0, 0.0}));
    EXPECT_EQ(widening_points(23).front(), (std::pair{1800.0, 47.0}));
    // Column 23 is the last one; an index beyond it gives an empty list.
    EXPECT_TRUE(spacing_points(24).empty());
    // Both tables start a column at the same radius, and values never grow.
    for (std::size_t col = 0; col < 24; ++col) {
        auto s = spacing_points(col), wd = widening_points(col);
        ASSERT_FALSE(s.empty()) << col;
        EXPECT_EQ(s.front().first, wd.front().first) << col;
        EXPECT_EQ(s.size(), wd.size()) << col;
        for (std::size_t i = 1; i < s.size(); ++i)
            EXPECT_LE(s[i].second, s[i - 1].second) << col << " row " << i;
    }
}

TEST(Nem, SpacingInCurves) {
    struct Case {
        double ratio, radius;
        char32_t group;
        double want;
    };
    // Values between rows are interpolated: 375 lies halfway from 350 (55) to 400 (53), giving 54.
    // Radii outside the column take its nearest end, and an unknown group reads as A. At 1:100 the
    // radius is scaled too: 304.5 / 0.87 = 350, whose 55 is then multiplied by 0.87.
    for (const Case &c :
         {Case{87, 350, U'A', 55}, Case{87, 375, U'A', 54}, Case{87, 300, U'A', 55},
          Case{87, 10000, U'A', 46}, Case{87, kInf, U'A', 46}, Case{87, kNaN, U'A', 46},
          Case{87, 0, U'A', 55}, Case{87, 400, U'C', 61}, Case{87, 400, U'c', 61},
          Case{87, 400, U'b', 59}, Case{87, 400, U'X', 53}, Case{100, 304.5, U'A', 55 * 0.87}}) {
        EXPECT_NEAR(curve_track_spacing(c.ratio, c.radius, c.group), c.want, 1e-9)
            << c.ratio << " R" << c.radius;
    }
    EXPECT_NEAR(track_spacing(100).first, 46 * 0.87, 1e-12);
}

TEST(Nem, WideningAndNarrowGauge) {
    EXPECT_EQ(curve_widening(87, 16.5, 350, U'A'), 8);
    EXPECT_EQ(curve_widening(87, 16.5, 4000, U'A'), 0);
    // A radius that describes no curve needs no widening, unlike curve_track_spacing, where radius
    // 0 takes the value of the tightest row.
    for (double r : {0.0, -5.0, kInf, kNaN})
        EXPECT_EQ(curve_widening(87, 16.5, r, U'A'), 0) << r;

    auto ng = narrow_gauge(87, 12);
    ASSERT_TRUE(ng);
    EXPECT_EQ(*ng, (std::pair{48.0, 38.0}));
    // Half of the pair's second value, 38.
    EXPECT_EQ(lineside_half_width(87, 12, false), 19);
    EXPECT_EQ(narrow_gauge(87, 10.5), ng) << "a tie takes the metre-gauge row";
    EXPECT_FALSE(narrow_gauge(87, 14.85)) << "the bound is standard gauge";
    EXPECT_FALSE(narrow_clearance_height(87, 16.5));
    EXPECT_EQ(lineside_half_width(87, 16.5, false), 24);
    // Half of a 14 m length at 1:87 is about 80.46 mm. The widening is how far a chord of twice
    // that length lies inside the curve at its middle: 300 - sqrt(300² - 80.46²) is about 10.99.
    double e = 14.0 * 1000 / 87 / 2;
    EXPECT_NEAR(curve_widening(87, 12, 300, U'A'), 300 - std::sqrt(300 * 300 - e * e), 1e-12);
    EXPECT_NEAR(curve_widening(87, 12, 300, U'A'), 10.99, 0.01);
    // With radius 80 below the half length of 80.46 the root would be of a negative number, so the
    // widening is the whole radius.
    EXPECT_EQ(curve_widening(87, 12, 80, U'A'), 80);
}

} // namespace
} // namespace cv::nem
