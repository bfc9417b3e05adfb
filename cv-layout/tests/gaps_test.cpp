// Gap finding over open ends bucketed in the plan: pairs across cells,
// and places where more ends lie together than the search will compare.
#include <gtest/gtest.h>

#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;
using test::add_open_flex_end;

TEST(GapSearch, PairsAcrossCellBordersAndNearestFirst) {
    Layout l;
    // 24.9 mm apart across the border of two 25 mm cells, facing each other.
    add_open_flex_end(l, "l1", {24.95, 3}, 180);
    add_open_flex_end(l, "r1", {49.85, 3}, 0);
    // A closer pair elsewhere comes first.
    add_open_flex_end(l, "l2", {1000, 1000}, 180);
    add_open_flex_end(l, "r2", {1010, 1000}, 0);
    auto gaps = find_gaps(l);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].first.edge, "l2");
    EXPECT_EQ(gaps[1].first.edge, "l1");
    EXPECT_EQ(gaps[1].second.edge, "r1");
    EXPECT_NEAR(gaps[1].distance_mm, 24.9, 1e-9);
}

TEST(GapSearch, CrowdedCellIsReportedNotSearched) {
    Layout l;
    for (std::size_t i = 0; i < kGapMaxEndsPerCell + 1; ++i)
        add_open_flex_end(l, "c" + std::to_string(i), {5, 5}, i % 2 ? 0.0 : 180.0);
    add_open_flex_end(l, "l", {1000, 0}, 180);
    add_open_flex_end(l, "r", {1010, 0}, 0);
    GapSearch s = search_gaps(l);
    ASSERT_EQ(s.gaps.size(), 1u);
    EXPECT_EQ(s.gaps[0].first.edge, "l");
    EXPECT_EQ(s.crowded, (std::vector<CrowdedEnds>{{0, {5, 5}, kGapMaxEndsPerCell + 1}}));
    EXPECT_EQ(find_gaps(l), s.gaps);

    // One end fewer is searched as usual: the closest pairs, each end once.
    l = Layout{};
    for (std::size_t i = 0; i < kGapMaxEndsPerCell; ++i)
        add_open_flex_end(l, "c" + std::to_string(i), {5, 5}, i % 2 ? 0.0 : 180.0);
    s = search_gaps(l);
    EXPECT_TRUE(s.crowded.empty());
    EXPECT_EQ(s.gaps.size(), kGapMaxEndsPerCell / 2);
}

TEST(GapSearch, EndsOfOnePieceNeverPair) {
    // A piece is its plan and index, or a flex's id: a plan piece's key
    // ("<plan>:<index>", or the index alone) can name a flex too.
    struct Side {
        std::string id, part_no, plan;
        std::size_t index;
    };
    struct Case {
        Side left, right;
        bool pairs;
    };
    const Case cases[] = {
        {{"l", "2200", "p", 3}, {"r", "2200", "p", 3}, false},
        {{"l", "2200", "p", 3}, {"r", "2200", "q", 3}, true},
        {{"l", "2200", "", 3}, {"r", "2200", "", 4}, true},
        {{"l", "2200", "", 7}, {"7", "flex", "", 0}, false},
        {{"l", "2200", "a", 12}, {"a:12", "flex", "", 0}, false},
        {{"a:12", "flex", "", 0}, {"r", "2200", "a", 1}, true},
        {{"7", "flex", "", 0}, {"8", "flex", "", 0}, true},
    };
    for (const Case &c : cases) {
        Layout l;
        add_open_flex_end(l, c.left.id, {0, 0}, 180);
        add_open_flex_end(l, c.right.id, {10, 0}, 0);
        for (std::size_t k = 0; k < 2; ++k) {
            const Side &s = k == 0 ? c.left : c.right;
            l.edges[k].source.part_no = s.part_no;
            l.edges[k].source.plan = s.plan;
            l.edges[k].source.index = s.index;
        }
        EXPECT_EQ(find_gaps(l).size(), c.pairs ? 1u : 0u) << c.left.id << " " << c.right.id;
    }
}

TEST(GapSearch, AnEndIsItsEdgesIdAndSide) {
    // Two straights named "d" facing each other 10 mm apart: an end is
    // found by its edge's id, so both ends are the first "d"'s end A, at
    // its place, and never pair.
    Layout l;
    l.nodes = {node("p", 0, 0), node("p2", -100, 0), node("q", 10, 0), node("q2", 110, 0)};
    l.edges = {straight("d", "p", "p2", {0, 0}, {-100, 0}), straight("d", "q", "q2", {10, 0}, {110, 0})};
    l.track_ends = {{"p", false}, {"q", false}};
    EXPECT_TRUE(find_gaps(l).empty());

    // An end listed twice pairs once: "e" is nearest, and "f" finds no
    // second copy of "d" left.
    l = Layout{};
    add_open_flex_end(l, "d", {0, 0}, 180);
    add_open_flex_end(l, "e", {10, 0}, 0);
    add_open_flex_end(l, "d", {0, 0}, 180);
    add_open_flex_end(l, "f", {12, 0}, 0);
    auto gaps = find_gaps(l);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].first.edge, "d");
    EXPECT_EQ(gaps[0].second.edge, "e");
}

TEST(GapSearch, EndsThatAreNotFiniteNeverPair) {
    Layout l;
    add_open_flex_end(l, "a", {5, 5}, 180);
    add_open_flex_end(l, "b", {5, 5}, 0);
    l.nodes[0].pos.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(find_gaps(l).empty());
}

} // namespace
} // namespace cv
