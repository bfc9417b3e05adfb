// The flex-rich module plan the benchmarks run on: N-scale track joined
// all round, its flex laid as the system's own and cut at its length, that
// loads back from its file and checks clean, with the counts its header
// gives.

#include "cv/testing/flex_yard_plan.hpp"

#include <gtest/gtest.h>

#include "cv/edit/extensions.hpp"
#include "cv/layout/check.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/temp_dir.hpp"

namespace cv {
namespace {

TEST(FlexYardPlan, LoadsChecksCleanAndHasTheCountsOfItsModules) {
    test::TempDir dir("cv-flex-yard");
    constexpr int kModules = 3;
    const auto path = test::write_flex_yard_plan(dir.path(), kModules);
    auto loaded = load_layout_file(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const Layout &l = *loaded;
    EXPECT_EQ(l, test::flex_yard_plan(kModules)); // the same plan each time
    EXPECT_EQ(l.settings.limits().scale, 160);

    const std::size_t n = kModules;
    const std::size_t flex = n * test::kFlexYardFlexPerModule;
    EXPECT_EQ(l.plan_edits.flex.size(), flex);
    EXPECT_EQ(l.plan_edits.added.size(), n * test::kFlexYardPiecesPerModule - flex);
    EXPECT_EQ(l.turnouts.size(), n * test::kFlexYardTurnoutsPerModule);
    for (const FlexEdit &f : l.plan_edits.flex)
        EXPECT_EQ(f.part_no, "14501") << f.id;
    for (int m = 0; m < kModules; ++m) {
        const Edge *straight = edge_by_id(l, test::flex_yard_straight(m));
        ASSERT_NE(straight, nullptr) << test::flex_yard_straight(m);
        EXPECT_TRUE(std::holds_alternative<Straight>(straight->geometry));
        EXPECT_NEAR(straight->length_mm, 112.6, 0.01);
    }
    // Every joint joined; the only track ends are the sidings' buffer stops.
    EXPECT_EQ(open_end_count(l), 0u);
    EXPECT_EQ(l.track_ends.size(), n * 4);
    EXPECT_GE(l.blocks.size(), n * 8);
    EXPECT_FALSE(l.gaps.empty());
    for (const Issue &i : check::check_layout(l))
        EXPECT_LT(i.severity, Severity::warning) << i.object << ": " << i.message;
    const edit::Extensions ext = edit::Extensions::make();
    for (const Issue &i : ext.run_checks(l, tracklib::Library::global()))
        EXPECT_NE(i.check, "radius") << i.object << ": " << i.message;

    EXPECT_EQ(l.boards.size(), n);
    ASSERT_TRUE(l.terrain.has_value());
    EXPECT_EQ(l.terrain->contours.size(), n);
    EXPECT_EQ(l.terrain->waters.size(), n);
    EXPECT_EQ(l.terrain->forests.size(), n);
    EXPECT_EQ(l.terrain->roads.size(), n);
}

} // namespace
} // namespace cv
