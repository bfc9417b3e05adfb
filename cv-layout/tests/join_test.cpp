/*
 * Tests the edits that connect and remove track: finding open ends and gaps, joining two ends,
 * marking a gap as left open, numbering flex track and deleting pieces. A test builds a small
 * layout, often the two facing straights, changes it in place and then looks at both the track and
 * plan_edits, where the edits are recorded. Several tests finish by building a LayoutIndex, which
 * fails if an edge or turnout still names something that was removed.
 */
#include "cv/layout/join.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/flex.hpp"
#include "cv/layout/index.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;

// Both ends are free, so the flex needs no other track to attach to. A max_len shorter than the
// flex makes it several edges, with ids such as flex1.2.
FlexEdit flex(std::string id, Vec2 from, Vec2 to, std::optional<double> max_len = {}) {
    FlexEdit f;
    f.id = std::move(id);
    f.free_start = FreeEnd{from.x, from.y, 0};
    f.free_end = FreeEnd{to.x, to.y, 0};
    f.max_len_mm = max_len;
    return f;
}

Section section(std::string id, std::vector<Interval> intervals) {
    Section s;
    s.id = std::move(id);
    s.intervals = std::move(intervals);
    return s;
}

Table table(std::string id, std::string edge) {
    Table t;
    t.id = std::move(id);
    t.positions = {{"p1", std::move(edge), std::nullopt}};
    return t;
}

AddedPiece added_piece(std::string id) {
    AddedPiece a;
    a.id = std::move(id);
    return a;
}

// Two straights on the x axis: e1 from n0 to n1, e2 from n2 to n3, with
// their inner ends n1 and n2 open.
Layout two_straights(Vec2 n2_pos = {110, 0}) {
    Layout l;
    l.nodes = {node("n0"), node("n1", 100, 0), node("n2", n2_pos.x, n2_pos.y),
               node("n3", n2_pos.x + 100, n2_pos.y)};
    l.edges = {straight("e1", "n0", "n1", {0, 0}, {100, 0}),
               straight("e2", "n2", "n3", n2_pos, n2_pos + Vec2{100, 0})};
    // The index makes e2 a different piece from e1. Ends of one piece are never offered as a gap.
    l.edges[1].source.index = 1;
    // The flag true stands for a buffer stop, which ends the track for good, so only n1 and n2 are
    // open to joining.
    l.track_ends = {{"n0", true}, {"n1", false}, {"n2", false}, {"n3", true}};
    return l;
}

TEST(OpenEnds, WhatCountsAsOpen) {
    Layout l = two_straights();
    l.track_ends.push_back({"lonely", false});
    EXPECT_FALSE(open_end_at(l, "n0")); // buffer stop
    EXPECT_EQ(open_end_at(l, "n1"), (EdgeEnd{"e1", End::B}));
    EXPECT_FALSE(open_end_at(l, "lonely")); // no edge there

    l.turnouts = {test::turnout("t1", "n1", EdgeEnd{"e1", End::B}, {{"e1", End::B}})};
    EXPECT_FALSE(open_end_at(l, "n1")); // toe connected, track end or not
    // Two turnouts share n2, and then a missing toe does not count as an open end.
    l.turnouts = {test::turnout("t1", "n2", std::nullopt, {{"e2", End::A}}),
                  test::turnout("t2", "n2", std::nullopt, {{"e2", End::A}})};
    auto nodes = open_end_nodes(l);
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "n2"), 1); // from the track end only
    // A turnout alone at its node with its toe open is an open end; one id
    // listed twice is still one turnout there.
    l.turnouts.push_back(test::turnout("t3", "n0", std::nullopt, {{"e1", End::A}}));
    l.turnouts.push_back(test::turnout("t3", "n0", std::nullopt, {{"e1", End::A}}));
    nodes = open_end_nodes(l);
    // The track end at n0 is a buffer stop and adds nothing; n0 comes once for each of the two t3
    // entries.
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "n0"), 2);
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "n2"), 1);
    EXPECT_EQ(end_node(l, {"e2", End::B}), "n3");
    EXPECT_FALSE(end_node(l, {"e9", End::B}));
}

TEST(JoinEnds, MergesIntoTheMidpointAndRecordsThePairOnce) {
    Layout l = two_straights();
    // The gap is marked open with its ends in the other order, and joining must still find and
    // clear that mark.
    l.plan_edits.open_gaps = {{{"e2", End::A}, {"e1", End::B}}};
    ASSERT_TRUE(join_ends(l, {{"e1", End::B}, {"e2", End::A}}));
    // The nodes lay at 100 and 110, so they meet at 105. The node of the first end named is the
    // one that stays, and e2 is moved over to it.
    EXPECT_EQ(node_by_id(l, "n1")->pos, (Vec3{105, 0, 0}));
    EXPECT_FALSE(node_by_id(l, "n2"));
    EXPECT_EQ(l.edges[1].a, "n1");
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"n0", true}, {"n3", true}}));
    EXPECT_TRUE(l.plan_edits.open_gaps.empty());
    ASSERT_EQ(l.plan_edits.bridges.size(), 1u);
    // The build would fail if an edge still named n2.
    EXPECT_TRUE(LayoutIndex::build(l));
}

TEST(JoinEnds, Errors) {
    Layout l = two_straights();
    const Layout before = l;
    struct Case {
        plan_edit::Bridge pair;
        std::string error;
    };
    for (const Case &c : {Case{{{"x", End::B}, {"e2", End::A}}, "first end not found"},
                          Case{{{"e1", End::B}, {"x", End::A}}, "second end not found"},
                          Case{{{"e1", End::B}, {"e1", End::B}}, "both ends are the same"},
                          Case{{{"e1", End::A}, {"e2", End::A}}, "e1.A is not an open end; its open end is e1.B"}}) {
        auto r = join_ends(l, c.pair);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        // A refused join must leave the whole layout as it was, which also gives the next case the
        // same start.
        EXPECT_EQ(l, before);
    }
}

TEST(JoinEnds, TurnoutToeBecomesTheOtherEnd) {
    Layout l = two_straights();
    // n1 is missing from the track ends, so only the turnout without a toe makes it open. Joining
    // then fills in the toe, and after that n1 is no longer open.
    l.track_ends = {{"n0", true}, {"n2", false}, {"n3", true}};
    l.turnouts = {test::turnout("t1", "n1", std::nullopt, {{"e1", End::B}})};
    ASSERT_TRUE(join_ends(l, {{"e1", End::B}, {"e2", End::A}}));
    EXPECT_EQ(l.turnouts[0].toe, (EdgeEnd{"e2", End::A}));
    // Joining the same pair again the other way round finds no open end any more.
    EXPECT_FALSE(join_ends(l, {{"e2", End::A}, {"e1", End::B}}));
}

TEST(JoinEnds, PinnedTrackKeepsItsJoint) {
    Layout l = two_straights();
    l.edges[0].pinned = true;
    // The pair starts with e2, so n2 is the node that stays, but it has to move from 110 to 100
    // because e1 is pinned there.
    ASSERT_TRUE(join_ends(l, {{"e2", End::A}, {"e1", End::B}}));
    // The pinned end's node stays put; the free end comes to it.
    EXPECT_EQ(node_by_id(l, "n2")->pos, (Vec3{100, 0, 0}));

    Layout both = two_straights();
    // With both sides pinned, meeting at any point would move pinned track, so the join is
    // refused.
    both.edges[0].pinned = both.edges[1].pinned = true;
    auto r = join_ends(both, {{"e1", End::B}, {"e2", End::A}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "n1 and n2 are both on pinned track, 10 mm apart; unpin one of them to join");
}

TEST(FindGaps, LimitsAreStrict) {
    struct Case {
        Vec2 offset;
        double turn_deg, dz;
        bool found;
    };
    // Each limit is tried just below and exactly at its value: 25 mm apart, 5 degrees of turn and
    // 20 mm of height. Reaching the limit already counts as too far.
    for (Case c :
         {Case{{24.9, 0}, 0, 0, true}, Case{{25, 0}, 0, 0, false}, Case{{10, 0}, 4.9, 0, true},
          Case{{10, 0}, 5, 0, false}, Case{{10, 0}, 0, 19.9, true}, Case{{10, 0}, 0, 20, false}}) {
        Layout l = two_straights({100 + c.offset.x, c.offset.y});
        Vec2 p = {100 + c.offset.x, 0};
        // The turn is made in the shape of e2 only, while its height difference comes from the
        // node.
        l.edges[1].geometry = Straight{p, p + 100 * dir(c.turn_deg)};
        node_by_id(l, "n2")->pos.z = c.dz;
        auto gaps = find_gaps(l);
        ASSERT_EQ(gaps.size(), c.found ? 1u : 0u) << c.offset.x << " " << c.turn_deg << " " << c.dz;
        if (c.found) {
            EXPECT_EQ(gaps[0].first, (EdgeEnd{"e1", End::B}));
            // The middle lies halfway along the offset, for example at 100 + 24.9 / 2 = 112.45.
            EXPECT_NEAR(gaps[0].middle.x, 100 + c.offset.x / 2, 1e-9);
        }
    }
}

TEST(FindGaps, ClosestPairWinsAndPiecesAndOpenGapsAreSkipped) {
    Layout l = two_straights({105, 0});
    // A third end 2 mm beyond n2, facing e1 too.
    l.nodes.push_back(node("m0", 107, 0));
    l.nodes.push_back(node("m1", 207, 0));
    l.edges.push_back(straight("e3", "m0", "m1", {107, 0}, {207, 0}));
    l.edges.back().source.index = 2;
    l.track_ends.push_back({"m0", false});
    // From e1's end at 100 it is 5 mm to e2 and 7 mm to e3. An end is used once, so e3 is left
    // without a partner.
    auto gaps = find_gaps(l);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].second, (EdgeEnd{"e2", End::A}));

    mark_gap_open(l, {{"e2", End::A}, {"e1", End::B}});
    // The same pair the other way round is already marked and adds no second record.
    mark_gap_open(l, {{"e1", End::B}, {"e2", End::A}});
    EXPECT_EQ(l.plan_edits.open_gaps.size(), 1u);
    gaps = find_gaps(l);
    ASSERT_EQ(gaps.size(), 1u);
    // With the 5 mm pair ruled out, e1 is free for the next one, e3 at 7 mm.
    EXPECT_EQ(gaps[0].second, (EdgeEnd{"e3", End::A}));

    // Ends of one imported piece never pair up.
    Layout one = two_straights();
    one.edges[1].source.index = 0;
    EXPECT_TRUE(find_gaps(one).empty());
}

TEST(FlexIds, NextIdSkipsEdgesAndEdits) {
    Layout l;
    ASSERT_TRUE(add_flex(l, flex("flex1", {0, 0}, {100, 0})));
    ASSERT_TRUE(add_flex(l, flex("flex3", {0, 50}, {100, 50})));
    // The lowest free number is taken, not the one after the highest.
    EXPECT_EQ(next_flex_id(l), "flex2");
    l.plan_edits.flex.push_back(flex("flex2", {0, 0}, {1, 0}));
    // flex2 has no edge, but its edit already uses the id, and flex3 is taken too, so the next is
    // flex4.
    EXPECT_EQ(next_flex_id(l), "flex4");
    EXPECT_EQ(flex_edges(l, "flex3"), (std::vector<std::string>{"flex3"}));
    EXPECT_EQ(flex_id(l.edges[0]), "flex1");
    EXPECT_FALSE(flex_id(straight("e1", "a", "b", {}, {1, 0})));
}

TEST(DeletePiece, FlexWithoutPartNumber) {
    Layout l;
    ASSERT_TRUE(add_flex(l, flex("flex1", {0, 0}, {1000, 0}, 400)));
    // Naming one edge removes the whole flex, with its edit, nodes and track ends. The result is
    // the part number, or the word Flex when there is none.
    auto r = delete_piece(l, "flex1.2");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "Flex");
    EXPECT_TRUE(l.edges.empty());
    EXPECT_TRUE(l.nodes.empty());
    EXPECT_TRUE(l.plan_edits.flex.empty());
    EXPECT_TRUE(l.track_ends.empty());
    EXPECT_FALSE(delete_piece(l, "flex1"));
}

TEST(DeletePiece, ImportedTurnoutGoesWholeWithEverythingOnIt) {
    Layout l;
    l.nodes = {node("a"), node("b", 100, 0), node("c", 100, 20), node("d", 200, 0)};
    l.edges = {straight("t5.1", "a", "b", {0, 0}, {100, 0}),
               straight("t5.2", "a", "c", {0, 0}, {100, 20}),
               straight("x", "b", "d", {100, 0}, {200, 0})};
    for (Edge &e : l.edges)
        e.source = {5, "W15", std::nullopt, "plan"};
    // The loop put all three edges into piece 5, so x is moved to piece 6 and survives the
    // deletion.
    l.edges[2].source = {6, "G1", std::nullopt, "plan"};
    l.turnouts = {test::turnout("t5", "a", std::nullopt, {{"t5.1", End::A}, {"t5.2", End::A}})};
    l.gaps = {{"g1", "t5.1", 10, Rail::both}};
    l.sections = {section("s1", {{"t5.1", 0, 100}}), section("s2", {{"x", 0, 100}})};
    l.blocks.resize(1);
    l.blocks[0].id = "B1";
    l.blocks[0].sections = {"s1", "s2"};
    // The enter list mixes section and sensor ids. Both s1 and p1 lie on the deleted turnout, so
    // only s2 may remain.
    l.blocks[0].side_a.enter = {"s1", "p1", "s2"};
    PointSensor ps;
    ps.id = "p1";
    ps.edge = "t5.2";
    l.point_sensors = {ps};
    l.track_ends = {{"d", true}};
    auto r = delete_piece(l, "t5.2");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "W15");
    EXPECT_EQ(l.edges.size(), 1u);
    EXPECT_TRUE(l.turnouts.empty());
    EXPECT_TRUE(l.gaps.empty());
    // The only interval of s1 was on the deleted track, and a section left with no intervals is
    // removed.
    ASSERT_EQ(l.sections.size(), 1u);
    EXPECT_EQ(l.blocks[0].sections, (std::vector<std::string>{"s2"}));
    EXPECT_EQ(l.blocks[0].side_a.enter, (std::vector<std::string>{"s2"}));
    EXPECT_TRUE(l.point_sensors.empty());
    // An imported piece is recorded as deleted by its plan and index.
    EXPECT_EQ(l.plan_edits.deleted, (std::vector<std::string>{"plan:5"}));
    // At b the turnout met x. Now x ends there alone, so b becomes an open track end, while d
    // keeps its buffer stop.
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"b", false}, {"d", true}}));
    EXPECT_TRUE(LayoutIndex::build(l));

    Layout added;
    added.nodes = {node("a"), node("b", 100, 0)};
    added.edges = {straight("p3", "a", "b", {0, 0}, {100, 0})};
    // The index above kAddedPieceIndexBase marks a piece that was added rather than imported.
    // Deleting it takes its entry out of the added list and records nothing under deleted.
    added.edges[0].source = {kAddedPieceIndexBase + 3, "G1", std::nullopt, ""};
    added.plan_edits.added = {added_piece("p3"), added_piece("p4")};
    ASSERT_TRUE(delete_piece(added, "p3"));
    ASSERT_EQ(added.plan_edits.added.size(), 1u);
    EXPECT_EQ(added.plan_edits.added[0].id, "p4");
    EXPECT_TRUE(added.plan_edits.deleted.empty());
}

TEST(RemoveEdges, TurnoutOnALoneNodeAndTableTracks) {
    Layout l;
    l.nodes = {node("a"), node("b", 100, 0), node("c", 200, 0)};
    l.edges = {straight("e1", "a", "b", {0, 0}, {100, 0}),
               straight("e2", "b", "c", {100, 0}, {200, 0}),
               straight("bridge", "c", "a", {200, 0}, {0, 0})};
    // A turnout whose legs lie elsewhere but that stands on a node that goes.
    l.turnouts = {test::turnout("t1", "a", EdgeEnd{"e1", End::A}, {{"bridge", End::B}})};
    l.tables = {table("tt", "bridge")};
    remove_edges(l, {"e1", "bridge"});
    EXPECT_TRUE(l.turnouts.empty());
    // The table's only position used the removed bridge, so the table goes too.
    EXPECT_TRUE(l.tables.empty());
    // The remaining e2 has lost its neighbour at both ends: e1 at b and the bridge at c.
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"b", false}, {"c", false}}));
    EXPECT_TRUE(LayoutIndex::build(l));

    Layout t;
    t.nodes = {node("a"), node("b", 100, 0), node("c", 200, 0)};
    t.edges = {straight("e1", "a", "b", {0, 0}, {100, 0}),
               straight("bridge", "b", "c", {100, 0}, {200, 0})};
    t.tables = {table("tt", "bridge")};
    t.turnouts = {test::turnout("t9", "a", EdgeEnd{"e1", End::A}, {{"e1", End::A}})};
    // Without legs, only the toe and the node still tie the turnout to e1.
    t.turnouts[0].legs.clear();
    remove_edges(t, {"e1"});
    EXPECT_TRUE(t.track_ends.empty()); // b and c are ends of the table's track
    EXPECT_TRUE(t.turnouts.empty());   // its node went with e1
}

} // namespace
} // namespace cv
