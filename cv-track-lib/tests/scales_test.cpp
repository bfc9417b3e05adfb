// Scale designations, their labels, sort keys and the narrow-gauge test.

#include <gtest/gtest.h>

#include "cv/tracklib/scales.hpp"

using namespace cv::tracklib;

namespace {
SystemFile with_scale(std::string scale, double gauge = 16.5) {
    SystemFile s;
    s.scale = std::move(scale);
    s.gauge_mm = gauge;
    return s;
}
// A failed lookup returns null; "(none)" lets the tables below state it as ordinary text.
std::string designation(std::string_view text) {
    const ScaleDesignation *d = find_designation(text);
    return d ? std::string(d->designation) : "(none)";
}
} // namespace

TEST(TrackLibScales, Tables) {
    // The count and the two positions pin the order of the table, so an entry inserted or removed
    // shows up here.
    ASSERT_EQ(scale_designations().size(), 88u);
    EXPECT_EQ(scale_designations()[11].designation, "H0e");
    EXPECT_EQ(scale_designations()[79].designation, "HOn3");
    for (const ScaleDesignation &d : scale_designations())
        EXPECT_TRUE(model_scale(d.scale)) << d.scale;
}

TEST(TrackLibScales, FindDesignation) {
    // Blanks are trimmed, digits lead to Roman numerals, and a letter O can stand for the zero and
    // the reverse. This has limits: case matters, as "Hom" shows, and "0n3" finds nothing although
    // "H0n3" does.
    const std::pair<const char *, const char *> cases[] = {
        {"H0e", "H0e"}, {" 2f ", "IIi"}, {"10m", "Xm"}, {"HO", "H0"}, {"0n3", "(none)"},
        {"H0n3", "HOn3"}, {"1", "I"}, {"7p", "VIIp"}, {"Hom", "(none)"}, {"O", "0"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(designation(text), want) << text;
}

TEST(TrackLibScales, NamesAndLabels) {
    // Without a scale the gauge decides: 16.4 is near enough to H0, 16.8 is not and is shown in
    // millimetres.
    EXPECT_EQ(scale_name(with_scale("", 16.4)), "H0");
    EXPECT_EQ(scale_name(with_scale("", 16.8)), "16.8 mm");
    EXPECT_EQ(scale_name(with_scale("", 45)), "I");
    EXPECT_EQ(scale_label(with_scale("H0e")), "H0e \u00B7 1:87 \u00B7 9 mm \u00B7 narrow gauge (650\u2013850 mm)");
    EXPECT_EQ(scale_label(with_scale("H0m")), "H0m \u00B7 1:87 \u00B7 12 mm \u00B7 metre gauge (850\u20131250 mm)");
    EXPECT_EQ(scale_label(with_scale("Gauge Q")), "Gauge Q");
    EXPECT_EQ(display_system_name("Maerklin H0 C"), "M\u00E4rklin H0 C");
    // Only the first occurrence gets its umlaut.
    EXPECT_EQ(display_system_name("Maerklin Maerklin"), "M\u00E4rklin Maerklin");
}

TEST(TrackLibScales, NarrowGauge) {
    for (const char *s : {"H0m", "On30", "009"})
        EXPECT_TRUE(is_narrow_gauge(with_scale(s))) << s;
    // A designation that is not in the table counts as not narrow.
    for (const char *s : {"H0", "P4", "EM", "Gauge Q"})
        EXPECT_FALSE(is_narrow_gauge(with_scale(s))) << s;
}

TEST(TrackLibScales, SortKeyOrdersByDescendingRatio) {
    auto key = [](std::string scale, std::string maker = "m") {
        SystemFile s = with_scale(std::move(scale));
        s.manufacturer = std::move(maker);
        return scale_sort_key(s);
    };
    EXPECT_LT(key("Z"), key("N"));
    EXPECT_LT(key("N"), key("TT"));
    EXPECT_LT(key("H0"), key("0"));
    // At the same ratio of 1:87 the standard gauge comes before the metre gauge.
    EXPECT_LT(key("H0"), key("H0m"));
    EXPECT_LT(key("X"), key("unknown"));
    // An unknown scale gets the largest possible key and so sorts behind the known ones.
    EXPECT_EQ(key("unknown").scale_key, ~cv::u64{0});
    EXPECT_EQ(key("H0", "M\u00C4RKLIN").manufacturer, "m\u00E4rklin");
}
