// The club plans the benchmarks run on: closed, joined track that loads
// back from its file and checks clean, with the counts the benchmarks'
// notes give.

#include "cv/testing/club_plan.hpp"

#include <gtest/gtest.h>

#include "cv/layout/check.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/temp_dir.hpp"

namespace cv {
namespace {

TEST(ClubPlan, LoadsChecksCleanAndHasTheCountsOfItsCopies) {
    struct Case {
        int copies;
        bool scenery;
    };
    test::TempDir dir("cv-club-plan");
    for (const Case c : {Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.copies);
        const auto path = test::write_club_plan(dir.path(), {c.copies, c.scenery});
        auto loaded = load_layout_file(path);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        const Layout &l = *loaded;
        EXPECT_EQ(l, test::club_plan({c.copies, c.scenery})); // the same plan each time

        const auto n = static_cast<std::size_t>(c.copies);
        EXPECT_EQ(l.plan_edits.added.size(), n * test::kClubPiecesPerCopy);
        EXPECT_EQ(l.turnouts.size(), n * test::kClubTurnoutsPerCopy);
        EXPECT_EQ(l.edges.size(), n * (test::kClubPiecesPerCopy + test::kClubTurnoutsPerCopy));
        // Every joint joined: the ovals closed, the loops back on the main;
        // the only track ends are the stub sidings' buffer stops.
        EXPECT_EQ(open_end_count(l), 0u);
        EXPECT_EQ(l.track_ends.size(), n);
        EXPECT_GE(l.blocks.size(), n * 20);
        EXPECT_GE(l.sections.size(), 2 * l.blocks.size());
        EXPECT_FALSE(l.gaps.empty());
        for (const Issue &i : check::check_layout(l))
            EXPECT_LT(i.severity, Severity::warning) << i.object << ": " << i.message;

        EXPECT_EQ(l.boards.size(), c.scenery ? n : 0u);
        ASSERT_EQ(l.terrain.has_value(), c.scenery);
        if (c.scenery) {
            EXPECT_EQ(l.terrain->contours.size(), n);
            EXPECT_EQ(l.terrain->waters.size(), n);
            EXPECT_EQ(l.terrain->forests.size(), n);
            EXPECT_EQ(l.terrain->roads.size(), n);
        }
    }
}

} // namespace
} // namespace cv
