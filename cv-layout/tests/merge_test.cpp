// Merging imported plans: prefixes, offsets, joining and seams.

#include "cv/layout/merge.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "cv/testing/track.hpp"

namespace cv {
namespace {

// One straight track from (x0, y) to (x1, y) at height z, open at both ends.
Layout track(double x0, double x1, double y = 0, double z = 0) {
    Layout l;
    l.nodes = {test::node("n1", x0, y, z), test::node("n2", x1, y, z)};
    l.edges = {test::straight("e1", "n1", "n2", {x0, y}, {x1, y})};
    l.edges[0].height_a = l.edges[0].height_b = z;
    l.track_ends = {{"n1", false}, {"n2", false}};
    return l;
}

const MergeOptions kEditor{5.0, 2.0, 10.0, 500.0};

TEST(MergePlans, PrefixesOffsetsAndSources) {
    Layout a = track(0, 100);
    a.source = SourceInfo{"a.any", "anyrail", 7, "", 0};
    a.drawings = {Drawing{}};
    a.signals = {Signal{}};
    auto m = merge_plans("a+b", {{a, "a", 0}, {track(1000, 1100), "b", 50}}, kEditor);
    ASSERT_TRUE(m.ok()) << m.error();
    const Layout &l = m->layout;
    EXPECT_EQ(l.name, "a+b");
    ASSERT_EQ(l.sources.size(), 2u);
    EXPECT_EQ(l.sources[0], (SourceInfo{"a.any", "anyrail", 7, "a", 0}));
    EXPECT_EQ(l.sources[1], (SourceInfo{"", "", 0, "b", 50}));
    ASSERT_EQ(l.nodes.size(), 4u);
    EXPECT_EQ(l.nodes[0].id, "a:n1");
    EXPECT_EQ(l.nodes[2].pos.z, 50);
    EXPECT_EQ(l.edges[0].id, "a:e1");
    EXPECT_EQ(l.edges[0].a, "a:n1");
    EXPECT_EQ(l.edges[0].source.plan, "a");
    EXPECT_EQ(l.edges[1].height_b, 50);
    EXPECT_EQ(l.drawings[0].plan, "a");
    EXPECT_TRUE(l.signals.empty());
    EXPECT_TRUE(m->joined.empty());
}

TEST(MergePlans, JoinsEndsThatMeetStrictlyWithinTheTolerances) {
    // b starts 3 mm after a ends, 4 mm higher: joined.
    auto joined = merge_plans("x", {{track(-1000, 100), "a", 0}, {track(103, 1200, 0, 4), "b", 0}}, kEditor);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined->joined, (std::vector<JoinedEnds>{{"a:n2", "b:n1"}}));
    const Layout &l = joined->layout;
    EXPECT_EQ(l.nodes.size(), 3u);
    const Node *kept = node_by_id(l, "a:n2");
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->pos.x, 101.5);
    EXPECT_DOUBLE_EQ(kept->pos.z, 2);
    EXPECT_EQ(l.edges[1].a, "a:n2");
    EXPECT_EQ(l.track_ends.size(), 2u);
    EXPECT_TRUE(joined->seams.empty());

    // Exactly 5 mm apart: not joined, a seam instead.
    auto apart = merge_plans("x", {{track(-1000, 100), "a", 0}, {track(105, 1200), "b", 0}}, kEditor);
    ASSERT_TRUE(apart.ok());
    EXPECT_TRUE(apart->joined.empty());
    ASSERT_EQ(apart->seams.size(), 1u);
    EXPECT_EQ(apart->seams[0], (Seam{"a:n2", "b:n1", 5, 0, 0, true}));
}

TEST(MergePlans, SamePlanEndsNeverMeetAndHeadingsMustOppose) {
    Layout one = track(0, 100);
    Layout two = track(0, 100, 2); // lies beside: both ends point the same way
    auto same = merge_plans("x", {{one, "a", 0}, {two, "b", 0}}, kEditor);
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same->joined.empty());
    ASSERT_FALSE(same->seams.empty());
    EXPECT_DOUBLE_EQ(same->seams[0].deg, 180);
    EXPECT_FALSE(same->seams[0].facing);
    auto alone = merge_plans("x", {{track(0, 3), "a", 0}}, kEditor);
    ASSERT_TRUE(alone.ok());
    EXPECT_TRUE(alone->joined.empty());
    EXPECT_TRUE(alone->seams.empty());
}

TEST(MergePlans, TheFirstPartnerInOrderWinsNotTheNearest) {
    auto m = merge_plans("x", {{track(0, 100), "a", 0}, {track(104, 200), "b", 0}, {track(101, 300, 50), "c", 0}},
                         kEditor);
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m->joined.size(), 1u);
    EXPECT_EQ(m->joined[0].removed, "b:n1");
}

TEST(MergePlans, EndsAcrossCellBordersAndFarApartStillJoinAndSeam) {
    // Ends found near each other however the plane is cut up: just under
    // the join distance across zero, and a seam just under its radius.
    const MergeOptions wide{5.0, 2.0, 10.0, 500.0};
    auto m = merge_plans("x",
                         {{track(-100, -0.001), "a", 0},
                          {track(4.998, 100), "b", 0},
                          {track(599.9, 700), "c", 0}},
                         wide);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->joined, (std::vector<JoinedEnds>{{"a:n2", "b:n1"}}));
    ASSERT_EQ(m->seams.size(), 2u);
    EXPECT_EQ(m->seams[0], (Seam{"a:n1", "b:n2", 200, 0, 0, false}));
    EXPECT_EQ(m->seams[1].a, "b:n2");
    EXPECT_EQ(m->seams[1].b, "c:n1");
    EXPECT_NEAR(m->seams[1].mm, 499.9, 1e-9);
    EXPECT_TRUE(m->seams[1].facing);

    // A join distance that is no size at all searches every pair: the
    // outer ends, which point the opposite ways, join first.
    auto any = merge_plans("x", {{track(0, 100), "a", 0}, {track(5000, 6000), "b", 0}},
                           MergeOptions{std::numeric_limits<double>::infinity(), 2.0, 10.0, 500.0});
    ASSERT_TRUE(any.ok());
    EXPECT_EQ(any->joined, (std::vector<JoinedEnds>{{"a:n1", "b:n2"}, {"a:n2", "b:n1"}}));
}

TEST(MergePlans, JoinsFollowEachOtherInOrder) {
    // b's ends meet a's and c's; c's other end meets a's start after the
    // ring is closed: every reference ends at the node that is kept.
    auto m = merge_plans("x", {{track(0, 100), "a", 0}, {track(102, 200), "b", 0}, {track(202, 300), "c", 0}},
                         kEditor);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->joined, (std::vector<JoinedEnds>{{"a:n2", "b:n1"}, {"b:n2", "c:n1"}}));
    const Layout &l = m->layout;
    ASSERT_EQ(l.edges.size(), 3u);
    EXPECT_EQ(l.edges[1].a, "a:n2");
    EXPECT_EQ(l.edges[2].a, "b:n2");
    EXPECT_EQ(l.nodes.size(), 4u);
    EXPECT_DOUBLE_EQ(node_by_id(l, "b:n2")->pos.x, 201);
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"a:n1", false}, {"c:n2", false}}));
}

TEST(MergePlans, AJoinedToeBecomesTheTurnoutsToe) {
    Layout a;
    a.nodes = {test::node("t", 0, 0), test::node("s", 100, 0), test::node("d", 100, 20)};
    a.edges = {test::straight("e1", "t", "s", {0, 0}, {100, 0}), test::straight("e2", "t", "d", {0, 0}, {100, 20})};
    a.turnouts = {test::turnout("w1", "t", std::nullopt, {{"e1", End::A}, {"e2", End::A}})};
    Layout b = track(-100, -2);
    auto m = merge_plans("x", {{a, "a", 0}, {b, "b", 0}}, kEditor);
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_EQ(m->joined.size(), 1u);
    const Turnout &w = m->layout.turnouts[0];
    ASSERT_TRUE(w.toe);
    EXPECT_EQ(*w.toe, (EdgeEnd{"b:e1", End::B}));
}

TEST(MergePlans, OnlyFreshPlansAndUniquePrefixes) {
    Layout blocked = track(0, 1);
    blocked.blocks = {Block{}};
    auto fresh = merge_plans("x", {{track(0, 1), "a", 0}, {blocked, "b", 0}}, kEditor);
    EXPECT_EQ(fresh.error(), "b: only freshly imported plans can be merged (it has gaps, sections, sensors or blocks)");
    auto twice = merge_plans("x", {{track(0, 1), "x", 0}, {track(5, 6), "x", 0}}, kEditor);
    EXPECT_EQ(twice.error(), "prefix x used twice");
    auto first = merge_plans("x", {{blocked, "x", 0}, {track(5, 6), "x", 0}}, kEditor);
    EXPECT_EQ(first.error(), "x: only freshly imported plans can be merged (it has gaps, sections, sensors or blocks)");
}

} // namespace
} // namespace cv
