// The catenary plan stays bounded on layouts no model railway has: runs
// that would need more masts than a plan may hold, scales beyond the
// range, many runs side by side.
#include <gtest/gtest.h>

#include "cv/layout/catenary.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;

Layout electrified_straight(double length) {
    Layout l;
    l.nodes = {node("a", 0, 0), node("b", length, 0)};
    l.edges = {straight("e", "a", "b", {0, 0}, {length, 0})};
    l.edges[0].catenary = true;
    return l;
}

TEST(CatenaryBounds, RunNeedingTooManyMastsGetsNoneAndAnIssue) {
    CatenaryPlan plan = catenary_masts(electrified_straight(1e12));
    EXPECT_TRUE(plan.masts.empty());
    EXPECT_TRUE(plan.spans.empty());
    EXPECT_TRUE(plan.wires.empty());
    ASSERT_EQ(plan.issues.size(), 1u);
    EXPECT_EQ(plan.issues[0].object, "e");
    EXPECT_EQ(plan.issues[0].check, kCatenaryCheck);
    EXPECT_EQ(plan.issues[0].message,
              "run 0 gets no catenary: its 1000000000000 mm would need more than 10000 masts");
}

TEST(CatenaryBounds, ScaleBeyondTheRangeGivesNoCatenary) {
    Layout l = electrified_straight(300);
    l.settings.scale = 1e300;
    CatenaryPlan plan = catenary_masts(l);
    EXPECT_TRUE(plan.masts.empty());
    ASSERT_EQ(plan.issues.size(), 1u);
    EXPECT_EQ(plan.issues[0].object, "settings");
    EXPECT_EQ(plan.issues[0].message, "scale 1:1e+300 is beyond 1:500; no catenary is placed");

    l.settings.scale = 500; // the edge of the range still gets masts
    plan = catenary_masts(l);
    EXPECT_FALSE(plan.masts.empty());
    EXPECT_TRUE(plan.issues.empty());
}

TEST(CatenaryBounds, LayoutWithoutCatenaryHasNoIssueEvenAtAnAbsurdScale) {
    Layout l = electrified_straight(300);
    l.edges[0].catenary = false;
    l.settings.scale = 1e300;
    EXPECT_EQ(catenary_masts(l), CatenaryPlan{});
}

// Long parallel runs share their mast places through the grid of samples
// exactly as a search over every sample would: the second track's masts
// stand abreast of the first's, and the pairs move to the outer sides.
TEST(CatenaryBounds, LongParallelRunsStillShareTheirPlaces) {
    Layout l;
    const double length = 100000;
    for (int i = 0; i < 2; ++i) {
        std::string n = std::to_string(i);
        double y = 46.0 * i;
        l.nodes.push_back(node("a" + n, 0, y));
        l.nodes.push_back(node("b" + n, length, y));
        l.edges.push_back(straight("e" + n, "a" + n, "b" + n, {0, y}, {length, y}));
        l.edges.back().catenary = true;
    }
    CatenaryPlan plan = catenary_masts(l);
    EXPECT_TRUE(plan.issues.empty());
    std::vector<double> first, second;
    for (const CatenaryMast &m : plan.masts)
        (m.run == 0 ? first : second).push_back(m.distance);
    ASSERT_EQ(first.size(), 279u);
    EXPECT_EQ(second, first);
    for (const CatenaryMast &m : plan.masts)
        EXPECT_EQ(m.side, m.run == 0 ? -1.0 : 1.0);
}

} // namespace
} // namespace cv
