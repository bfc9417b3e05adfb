/*
 * Checks how far track lies from the places an operator can reach from: hatches, and board sides
 * that are neither walls nor joints between boards. The distance at a point feeds the searches
 * along an edge for its worst or first unreachable sample. These in turn stand behind the report
 * of hidden track out of reach and the proposals for access points. With nothing to reach from,
 * the distance is infinite.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/reach.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using namespace test;

Board board(std::vector<Vec2> outline) {
    Board b;
    b.outline = std::move(outline);
    return b;
}

TEST(Reach, HatchesAndBoardSides) {
    Layout l;
    Hatch h;
    h.outline = reach::hatch_square(0, 0);
    l.hatches.push_back(h);
    // The hatch spans -150 to 150 on both axes, so a point inside is at distance 0 and x = 200 is
    // 50 outside.
    EXPECT_DOUBLE_EQ(reach_distance(l, 10, 10), 0);
    EXPECT_DOUBLE_EQ(reach_distance(l, 200, 0), 50);
    Hatch tiny;
    // Two points enclose no area, so this hatch gives no reach, even at its own corner.
    tiny.outline = {{0, 0}, {1, 1}};
    Layout only_tiny;
    only_tiny.hatches.push_back(tiny);
    EXPECT_TRUE(std::isinf(reach_distance(only_tiny, 0, 0)));

    // Two boards sharing the side x = 1000: the joint is no operator edge.
    Layout b;
    b.boards = {board({{0, 0}, {1000, 0}, {1000, 2000}, {0, 2000}}),
                board({{1000, 0}, {2000, 0}, {2000, 2000}, {1000, 2000}})};
    EXPECT_DOUBLE_EQ(reach_distance(b, 1000, 1000), 1000);
    EXPECT_DOUBLE_EQ(reach_distance(b, 100, 1000), 100);
    b.boards[0].wall_sides = {0, 1, 2, 3};
    b.boards[1].wall_sides = {0, 1, 2, 3};
    EXPECT_TRUE(std::isinf(reach_distance(b, 100, 1000)));
}

TEST(Reach, UnreachableTunnelTrackAndAccessPoints) {
    Layout l;
    l.edges = {straight("t1", "a", "b", {0, 0}, {1000, 0}),
               straight("t2", "c", "d", {0, 0}, {0, 0}),
               straight("open", "e", "f", {0, 0}, {500, 0})};
    l.edges[0].tunnel = true;
    l.edges[1].tunnel = true;
    // Just tunnel edges are looked at, so "open" is left out although it is as far from reach. The
    // zero-length t2 still counts.
    auto far = unreachable_hidden_track(l);
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(far[0].edge, "t1");
    EXPECT_TRUE(std::isinf(far[0].distance_mm));
    EXPECT_EQ(far[1].edge, "t2");

    // A board side 650 mm away from the whole edge: exactly at the limit, not reported.
    Layout b;
    b.boards = {board({{-5000, -650}, {5000, -650}, {5000, -3000}, {-5000, -3000}})};
    // Side i runs from corner i to the next, so this leaves side 0, at y = -650, as the only one
    // to reach from.
    b.boards[0].wall_sides = {1, 2, 3};
    b.edges = {straight("t1", "a", "b", {0, 0}, {1000, 0})};
    b.edges[0].tunnel = true;
    EXPECT_TRUE(unreachable_hidden_track(b).empty());
    auto worst = worst_reach_point(b, b.edges[0], 20);
    ASSERT_TRUE(worst);
    EXPECT_EQ(worst->k, 0u); // the first of equal maxima
    b.edges[0] = straight("t1", "a", "b", {0, 100}, {1000, 100});
    b.edges[0].tunnel = true;
    // At y = 100 all samples are 750 mm away, so k = 3 shows that the search begins at the sample
    // passed in, not at 0.
    auto first = first_unreachable_point(b, b.edges[0], 20, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->k, 3u);
    EXPECT_NEAR(first->distance_mm, 750, 1e-9);

    // Far samples within 800 mm of each other give one proposal, at the worst.
    Layout h;
    Hatch hatch;
    // The hatch ends at x = -850, so the track is 850 mm away at its start and 1450 mm at its far
    // end.
    hatch.outline = reach::hatch_square(-1000, 0);
    h.hatches.push_back(hatch);
    h.edges = {straight("t1", "a", "b", {0, 0}, {600, 0})};
    h.edges[0].tunnel = true;
    auto pts = access_points(h);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].x, 600, 1e-9);
}

TEST(Reach, ProposalsAreBounded) {
    Layout l;
    for (int i = 0; i < 60; ++i) {
        // Rows 1000 mm apart are too far from each other to share a proposal, so only the cap
        // holds the number down.
        double y = 1000.0 * i;
        l.edges.push_back(straight("t" + std::to_string(i), "a", "b", {0, y}, {10, y}));
        l.edges.back().tunnel = true;
    }
    EXPECT_EQ(access_points(l).size(), reach::kMaxProposals);
}

TEST(Reach, HatchSquare) {
    EXPECT_EQ(reach::hatch_square(0, 0),
              (std::vector<Vec2>{{-150, -150}, {150, -150}, {150, 150}, {-150, 150}}));
}

} // namespace
} // namespace cv
