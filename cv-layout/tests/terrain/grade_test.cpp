// Run profile points and the subtraction of stretches along a run.

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/terrain/grade.hpp"
#include "fixtures.hpp"

namespace cv {
namespace {

TEST(Grade, ProfilePoints) {
    Layout l;
    l.nodes = {test::node("a", 0, 0, 5), test::node("b", 0, 0, 7)};
    l.height_locks = {{"b", true, 0.02}, {"b", false, std::nullopt}};
    auto pts = grade::profile_points(l, {"a", "b", "ghost"}, {100, 150}, {{100.0000005, 200}});
    ASSERT_EQ(pts.size(), 2u) << "one point per distance";
    EXPECT_EQ(pts[0], (grade::RunPoint{{}, 0, "a", 100, 5, false}));
    EXPECT_EQ(pts[1], (grade::RunPoint{0.02, 0, "b", 150, 7, true})) << "the first lock counts";
    auto none = grade::profile_points(l, {"ghost", "a"}, {100, std::nan("")},
                                      {{100.00001, 200}, {-1, 1e9}});
    EXPECT_EQ(none[0].z_mm, 0) << "a node the layout lacks has height 0";
    EXPECT_EQ(none[0].blend, 1u);
    EXPECT_FALSE(none[1].blend) << "NaN lies in no blend";
}

TEST(Grade, SubtractStretches) {
    using S = std::vector<grade::Stretch>;
    struct Case {
        S removals;
        S want;
    } cases[] = {
        {{{20, 30}}, {{0, 20}, {30, 100}}}, {{{-10, 5}}, {{5, 100}}}, {{{0, 100}}, {}},
        {{{100, 150}}, {{0, 100}}},         {{{0.0000005, 100}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grade::subtract_stretches({{{0, 100}}}, {c.removals}), std::vector<S>{c.want});
    auto sorted = grade::subtract_stretches({{{50, 60}, {10, 20}}, {{1, 2}}}, {{}});
    ASSERT_EQ(sorted.size(), 1u) << "pairs up to the shorter list";
    EXPECT_EQ(sorted[0], (S{{10, 20}, {50, 60}}));
}

} // namespace
} // namespace cv
