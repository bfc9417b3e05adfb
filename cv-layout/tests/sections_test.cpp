/*
 * Tests how gaps divide track into electrical sections. Gaps are gathered into a table by edge,
 * which cuts an edge into segments; a walk from a point then crosses nodes until gaps stop it and
 * gives the intervals it reached. Sections store such intervals: some are put together piece by
 * piece, others grow from a point to the gaps around it. After gaps or edges change, the stored
 * intervals are stale until the split or refresh function is called. Removing a section also takes
 * its id out of the blocks.
 */
#include "cv/layout/sections.hpp"

#include <gtest/gtest.h>

#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;

// A chain n0 - e1 - n1 - e2 - n2 - e3 - n3, each edge 100 mm and its own piece.
Layout chain() {
    Layout l;
    l.nodes = {node("n0"), node("n1", 100, 0), node("n2", 200, 0), node("n3", 300, 0)};
    l.edges = {straight("e1", "n0", "n1", {0, 0}, {100, 0}),
               straight("e2", "n1", "n2", {100, 0}, {200, 0}),
               straight("e3", "n2", "n3", {200, 0}, {300, 0})};
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        l.edges[i].source.index = i;
    return l;
}

// Closed: a square loop of four 100 mm edges.
Layout loop() {
    Layout l;
    l.nodes = {node("a"), node("b", 100, 0), node("c", 100, 100), node("d", 0, 100)};
    l.edges = {
        straight("e1", "a", "b", {0, 0}, {100, 0}), straight("e2", "b", "c", {100, 0}, {100, 100}),
        straight("e3", "c", "d", {100, 100}, {0, 100}), straight("e4", "d", "a", {0, 100}, {0, 0})};
    return l;
}

// Gap offsets are clamped to the edge, so 150 on a 100 mm edge becomes 100 and -5 becomes 0. An
// unknown edge gives 0, as if it had no length. Ids take the lowest free number, so g2 is used
// again after its removal.
TEST(Gaps, IdsAndClamping) {
    Layout l = chain();
    EXPECT_EQ(add_gap(l, "e1", 150, Rail::both), "g1");
    EXPECT_EQ(l.gaps.back().offset_mm, 100);
    add_gap(l, "e1", -5, Rail::left);
    EXPECT_EQ(l.gaps.back().offset_mm, 0);
    add_gap(l, "nope", 30, Rail::both);
    EXPECT_EQ(l.gaps.back().offset_mm, 0);
    remove_gap(l, "g2");
    EXPECT_EQ(add_gap(l, "e2", 50, Rail::both), "g2");
    EXPECT_EQ(add_point_sensor(l, "e1", 150), "p1");
    // Unlike a gap, a point sensor keeps its offset even beyond the end of the edge.
    EXPECT_EQ(l.point_sensors.back().offset_mm, 150);
}

TEST(Gaps, TableMergesNearOffsetsAndSegmentsCloseEnds) {
    Layout l = chain();
    l.gaps = {{"g1", "e1", 50.0000005, Rail::both},
              {"g2", "e1", 50, Rail::both},
              {"g3", "e1", 20, Rail::both}};
    auto t = gaps_by_edge(l);
    // The offsets come out sorted, and two that differ by less than a small tolerance count as one
    // gap.
    EXPECT_EQ(t["e1"], (std::vector<double>{20, 50}));

    // The two flags tell whether the start and the end are open to the neighbouring edge. A gap at
    // 0 makes no empty segment but closes the start, so the first segment is shut at both ends and
    // the second is open at 100.
    auto s = edge_segments(100, {0, 40});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (EdgeSegment{0, 40, false, false}));
    EXPECT_EQ(s[1], (EdgeSegment{40, 100, false, true}));
    EXPECT_EQ(edge_segments(100, {100}), (std::vector<EdgeSegment>{{0, 100, true, false}}));
}

TEST(GapBounded, LoopStaysWholeAndGapsBound) {
    Layout l = loop();
    // The walk must stop when it comes back to track already visited, or a loop without gaps would
    // not end.
    auto whole = gap_bounded_intervals(l, "e1", 50);
    EXPECT_EQ(whole.size(), 4u);
    // One gap in a loop: still the whole loop, e2's two sides merged into one interval.
    l.gaps = {{"g1", "e2", 30, Rail::both}};
    auto around = gap_bounded_intervals(l, "e1", 50);
    ASSERT_EQ(around.size(), 4u);
    EXPECT_EQ(around[1], (Interval{"e2", 0, 100}));
    // Two gaps cut the loop.
    l.gaps.push_back({"g2", "e4", 50, Rail::both});
    // From e1 the walk goes through b into e2 up to 30, and the other way through a into e4, whose
    // far end is at a, back to 50. e3 lies between the two gaps and is left out.
    auto part = gap_bounded_intervals(l, "e1", 50);
    EXPECT_EQ(part, (std::vector<Interval>{{"e1", 0, 100}, {"e2", 0, 30}, {"e4", 50, 100}}));
    // The last argument lists the edges the walk may enter; the start edge is taken even when the
    // list is empty.
    EXPECT_EQ(gap_bounded_intervals(l, "e1", 50, std::vector<std::string>{}),
              (std::vector<Interval>{{"e1", 0, 100}}));
    EXPECT_TRUE(gap_bounded_intervals(l, "nope", 0).empty());
    // A gap at an edge's very end closes that end.
    Layout c = chain();
    // The gap is stored on e2 but lies at the shared node, so it stops a walk that comes from e1.
    c.gaps = {{"g1", "e2", 0, Rail::both}};
    EXPECT_EQ(gap_bounded_intervals(c, "e1", 10), (std::vector<Interval>{{"e1", 0, 100}}));
}

TEST(Intervals, JoinedAndCut) {
    Layout l = chain();
    auto edges = edge_table(l);
    GapTable none, at50{{"e1", {50}}};
    // Intervals are joined where their ends touch with no gap between, on one edge or across a
    // node. Overlapping ones, such as 0 to 60 and 40 to 100, do not count as joined.
    EXPECT_TRUE(intervals_joined(edges, none, {"e1", 0, 50}, {"e1", 50, 100}));
    EXPECT_FALSE(intervals_joined(edges, at50, {"e1", 0, 50}, {"e1", 50, 100}));
    EXPECT_FALSE(intervals_joined(edges, none, {"e1", 0, 60}, {"e1", 40, 100}));
    EXPECT_TRUE(intervals_joined(edges, none, {"e1", 0, 100}, {"e2", 0, 10}));
    EXPECT_FALSE(intervals_joined(edges, GapTable{{"e2", {0}}}, {"e1", 0, 100}, {"e2", 0, 10}));

    EXPECT_EQ(cut_ranges({{0, 100}}, {40, 60}), (std::vector<Range>{{0, 40}, {60, 100}}));
    EXPECT_EQ(cut_ranges({{0, 100}}, {200, 300}), (std::vector<Range>{{0, 100}}));
    // The 0.0000005 mm left over is below the tolerance and is dropped, not kept as a sliver.
    EXPECT_TRUE(cut_ranges({{0, 100}}, {0, 99.9999995}).empty());
}

TEST(PieceIntervals, GapsLimitThePiece) {
    Layout l = chain();
    for (Edge &e : l.edges)
        e.source.index = 0; // one piece of three edges
    // The piece is the limit even without gaps. With the gap at 50, the side holding offset 10
    // runs back to e1, and e3 beyond the gap is lost.
    EXPECT_EQ(piece_intervals(l, "e2", 10).size(), 3u);
    l.gaps = {{"g1", "e2", 50, Rail::both}};
    EXPECT_EQ(piece_intervals(l, "e2", 10), (std::vector<Interval>{{"e1", 0, 100}, {"e2", 0, 50}}));
}

TEST(AssignPiece, AddRemoveAndMove) {
    Layout l = chain();
    // Without a current section a new one is made. With one, the call works as a toggle: a piece
    // that touches the section joins it, a piece already in it leaves, and one that does not touch
    // starts another section.
    std::string s1 = assign_piece_to_section(l, std::nullopt, "e1", 10);
    EXPECT_EQ(s1, "s1");
    EXPECT_EQ(assign_piece_to_section(l, s1, "e2", 10), "s1"); // touches: joins
    EXPECT_TRUE(l.sections[0].by_pieces);
    EXPECT_EQ(l.sections[0].intervals.size(), 2u);
    EXPECT_EQ(assign_piece_to_section(l, s1, "e2", 10), "s1"); // again: leaves
    EXPECT_EQ(l.sections[0].intervals, (std::vector<Interval>{{"e1", 0, 100}}));

    // e3 does not touch s1: a new section; then taking e1 into s2 empties s1.
    std::string s2 = assign_piece_to_section(l, s1, "e3", 10);
    EXPECT_EQ(s2, "s2");
    EXPECT_EQ(assign_piece_to_section(l, s2, "e2", 10), "s2");
    l.blocks.resize(1);
    l.blocks[0].sections = {"s1", "s2"};
    // e1 still belongs to s1 but touches e2, now in s2, so it moves over. That leaves s1 empty,
    // and an empty piece section is deleted and dropped from the block.
    EXPECT_EQ(assign_piece_to_section(l, s2, "e1", 10), "s2");
    ASSERT_EQ(l.sections.size(), 1u);
    EXPECT_EQ(l.blocks[0].sections, (std::vector<std::string>{"s2"}));
    // Clicking the only piece of a section one by one ends with the section gone.
    assign_piece_to_section(l, s2, "e1", 10);
    assign_piece_to_section(l, s2, "e2", 10);
    // The empty id tells the caller that no current section is left.
    EXPECT_EQ(assign_piece_to_section(l, s2, "e3", 10), "");
    EXPECT_TRUE(l.sections.empty());
    EXPECT_TRUE(l.blocks[0].sections.empty());
}

TEST(SplitSections, NewGapSplitsAPieceSection) {
    Layout l = chain();
    std::string s = assign_piece_to_section(l, std::nullopt, "e1", 10);
    assign_piece_to_section(l, s, "e2", 10);
    l.sections[0].address = 7;
    // A gap at the very end of e1 lies at the node shared with e2 and so parts the two intervals.
    l.gaps = {{"g1", "e1", 100, Rail::both}};
    // The count is of sections added. The first part keeps its place in the list, and the new one
    // gets a free id but no address, so that two sections do not answer to the same one.
    EXPECT_EQ(split_sections_at_gaps(l), 1u);
    ASSERT_EQ(l.sections.size(), 2u);
    EXPECT_EQ(l.sections[0].intervals, (std::vector<Interval>{{"e1", 0, 100}}));
    EXPECT_EQ(l.sections[1].id, "s2");
    EXPECT_FALSE(l.sections[1].address);

    // Pieces that never touched split too, gap or not.
    Layout apart = chain();
    Section two;
    two.id = "s1";
    two.by_pieces = true;
    two.intervals = {{"e1", 0, 100}, {"e3", 0, 100}};
    apart.sections = {two};
    EXPECT_EQ(split_sections_at_gaps(apart), 1u);
}

TEST(RefreshSections, PointSectionsFollowGaps) {
    Layout l = chain();
    EXPECT_EQ(section_at_or_new(l, "e2", 50), "s1");
    EXPECT_EQ(l.sections[0].intervals.size(), 3u);
    // The section made from e2 already covers the whole chain, so a point on e3 finds it and no
    // second one is made.
    EXPECT_EQ(section_at_or_new(l, "e3", 50), "s1");
    l.gaps = {{"g1", "e2", 60, Rail::both}};
    // The intervals are worked out again from the track: the gap at 60 leaves the side with e1 and
    // the first part of e2, where the section was made at 50.
    refresh_piece_sections(l);
    EXPECT_EQ(l.sections[0].intervals, (std::vector<Interval>{{"e1", 0, 100}, {"e2", 0, 60}}));
    // Its edge deleted: the section stays, empty.
    l.edges.erase(l.edges.begin());
    // No edge e0 exists, so the refresh has nothing to start from. Point sections outlive this,
    // while piece sections are removed when they become empty.
    l.sections[0].intervals = {{"e0", 0, 10}};
    refresh_piece_sections(l);
    ASSERT_EQ(l.sections.size(), 1u);
    EXPECT_TRUE(l.sections[0].intervals.empty());
    // An unknown section id is answered with false, not treated as an error.
    EXPECT_TRUE(piece_touches_section(chain(), "s9", "e1", 0) == false);
}

} // namespace
} // namespace cv
