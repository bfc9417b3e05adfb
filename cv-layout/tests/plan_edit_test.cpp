/*
 * Checks the small values that describe edits to an imported plan, the ids made for flex track,
 * and the poses at track ends. A pose holds x, y, heading in degrees and height; a flex edit takes
 * it from the edge end it is attached to or from its own free end.
 */
#include "cv/layout/plan_edit.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

TEST(PlanEdits, BridgePairsInEitherOrder) {
    EdgeEnd x{"e1", End::A}, y{"e2", End::B};
    plan_edit::Bridge xy{x, y}, yx{y, x}, xx{x, x};
    EXPECT_TRUE(xy.same_pair(yx));
    EXPECT_TRUE(xy.same_pair(xy));
    // One shared end is not enough; both must match.
    EXPECT_FALSE(xy.same_pair(xx));
    EXPECT_FALSE(xy == yx);
}

TEST(PlanEdits, EmptyAndPieces) {
    PlanEdits p;
    EXPECT_TRUE(p.empty());
    p.deleted.push_back("7");
    EXPECT_FALSE(p.empty());

    EXPECT_EQ((PlanPiece{"", 7}.fmt()), "7");
    EXPECT_EQ((PlanPiece{"yard", 7}.fmt()), "yard:7");
    Edge e = test::link("p1.1", "a", "b");
    e.source = {12, "G231", std::nullopt, "yard"};
    EXPECT_EQ(plan_piece(e), (PlanPiece{"yard", 12}));
    // Flex track yields no piece, even with its number and plan still set.
    e.source.part_no = "flex";
    EXPECT_FALSE(plan_piece(e));

    EXPECT_EQ(flex_edge_id("flex3", 1, 1), "flex3");
    EXPECT_EQ(flex_edge_id("flex3", 2, 4), "flex3.2");
    EXPECT_EQ(flex_joint_id("flex3", 1), "flex3:j1");
}

Layout one_straight() {
    Layout l;
    // The two heights differ, so a pose shows which node it was read from.
    l.nodes = {test::node("na", 0, 0, 2), test::node("nb", 100, 0, 5)};
    l.edges = {test::straight("e", "na", "nb", {0, 0}, {100, 0})};
    return l;
}

TEST(EndPose, EdgeEndsPointOutOfTheTrack) {
    Layout l = one_straight();
    EXPECT_EQ(end_pose(l, {"e", End::B}), (EndPose{100, 0, 0, 5}));
    EXPECT_EQ(end_pose(l, {"e", End::A}), (EndPose{0, 0, 180, 2}));
    EXPECT_FALSE(end_pose(l, {"zz", End::A}));
    // The edge still has its geometry, but without the node there is no height and so no pose.
    l.nodes.pop_back();
    EXPECT_FALSE(end_pose(l, {"e", End::B}));
}

TEST(EndPose, FlexEnds) {
    Layout l = one_straight();
    FlexEdit f;
    f.id = "flex1";
    f.from = {"e", End::B};
    f.free_end = FreeEnd{300, 40, 90};
    // No node flex1:end: the end takes the start's height.
    EXPECT_EQ(f.start_pose(l), (EndPose{100, 0, 0, 5}));
    // The free end's heading is turned round, 90 to 270, while a free start keeps its own.
    EXPECT_EQ(f.end_pose(l), (EndPose{300, 40, 270, 5}));
    l.nodes.push_back(test::node("flex1:end", 300, 40, 9));
    EXPECT_EQ(f.end_pose(l)->z, 9);

    // The free start wins over from, which is still set; likewise to wins over free_end below.
    f.free_start = FreeEnd{-50, 0, 0};
    EXPECT_EQ(f.start_pose(l), (EndPose{-50, 0, 0, 0})); // no flex1:start node
    l.nodes.push_back(test::node("flex1:start", -50, 0, 3));
    EXPECT_EQ(f.start_pose(l)->z, 3);

    f.to = EdgeEnd{"e", End::A};
    EXPECT_EQ(f.end_pose(l), (EndPose{0, 0, 180, 2}));
    f.to.reset();
    f.free_end.reset();
    EXPECT_FALSE(f.end_pose(l));
}

} // namespace
} // namespace cv
