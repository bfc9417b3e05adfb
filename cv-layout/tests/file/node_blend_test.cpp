/*
 * Checks lookups around track nodes on small hand-built layouts: which edge ends meet at a node,
 * the point of a table position on its edge, and how an edge's colour blends into those of its end
 * nodes. Each test builds its own edges through `straight`, so no state passes between tests. Edge
 * ends are named by index into `l.edges`, so the order of that list fixes the expected values.
 */
#include "cv/layout/file/node_blend.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

Edge straight(std::string id, std::string a, std::string b, double len) {
    return test::straight(std::move(id), std::move(a), std::move(b), {0, 0}, {len, 0});
}

TEST(LayoutFileNodeBlend, EdgeEndsByNodeInEdgeOrder) {
    Layout l;
    l.edges = {straight("e0", "P", "Q", 10), straight("e1", "Q", "R", 10),
               straight("e2", "S", "S", 1)};
    EdgeEndsByNode m = edge_ends_by_node(l);
    using V = std::vector<std::pair<std::size_t, End>>;
    EXPECT_EQ(m.at("P"), (V{{0, End::A}}));
    EXPECT_EQ(m.at("Q"), (V{{0, End::B}, {1, End::A}}));
    EXPECT_EQ(m.at("R"), (V{{1, End::B}}));
    EXPECT_EQ(m.at("S"), (V{{2, End::A}, {2, End::B}}));
    EXPECT_TRUE(edge_ends_by_node(Layout{}).empty());
}

// The map for the nodes a flagged edge reaches is the full map cut down to
// those nodes, every end there included, flagged or not.
TEST(LayoutFileNodeBlend, EdgeEndsByNodeOnlyWhereAFlaggedEdgeReaches) {
    Layout l;
    // Flagging e1 (Q to R) and e3 (a loop at S) keeps Q, R and S; P, T and U drop out.
    l.edges = {straight("e0", "P", "Q", 10), straight("e1", "Q", "R", 10),
               straight("e2", "R", "T", 10), straight("e3", "S", "S", 1),
               straight("e4", "Q", "U", 10)};
    EXPECT_TRUE(edge_ends_by_node(l, &Edge::tunnel).empty());
    l.edges[1].tunnel = true;
    l.edges[3].tunnel = true;
    EdgeEndsByNode full = edge_ends_by_node(l);
    EdgeEndsByNode want;
    for (std::string_view n : {"Q", "R", "S"})
        want[n] = full.at(n);
    EXPECT_EQ(edge_ends_by_node(l, &Edge::tunnel), want);
    EXPECT_TRUE(edge_ends_by_node(l, &Edge::bridge).empty());
}

TEST(LayoutFileNodeBlend, TablePositionPoint) {
    std::vector<Edge> edges = {straight("x", "a", "b", 100)};
    // Position 0 gives the middle of its edge, 100 / 2 = 50; an unknown edge, an index past the
    // list or an empty edge list gives no point.
    std::vector<TablePosition> pos = {{"p0", "x", std::nullopt}, {"p1", "missing", std::nullopt}};
    EXPECT_EQ(table_position_point(pos, edges, 0), (Vec2{50, 0}));
    EXPECT_FALSE(table_position_point(pos, edges, 1));
    EXPECT_FALSE(table_position_point(pos, edges, 2));
    EXPECT_FALSE(table_position_point(pos, {}, 0));
}

TEST(LayoutFileNodeBlend, ColoursMoveToTheNodesWithinTheBlendLength) {
    NodeColourBlend blend;
    blend.blend_mm = 50;
    blend.colours = {{"a", {1, 0, 0}}, {"b", {0, 0, 1}}};
    Edge e = straight("e", "a", "b", 300);
    Colour own{0, 1, 0};
    Colour near_a = blend.colour_at(e, own, 10);
    // At 10 of 50 the node's weight is 1 - 10/50 = 0.8, which leaves 0.2 of the edge's own green.
    EXPECT_NEAR(near_a[0], 0.8, 1e-12);
    EXPECT_NEAR(near_a[1], 0.2, 1e-12);
    EXPECT_EQ(near_a[2], 0);
    EXPECT_EQ(blend.colour_at(e, own, 150), own);
    EXPECT_EQ(blend.colour_at(e, own, 300), (Colour{0, 0, 1}));
    EXPECT_TRUE(blend.differs_at_ends(e, own));
    // 5e-7 off the own colour counts as equal, and b, now without a colour, adds no difference.
    blend.colours = {{"a", {0, 1.0000005, 0}}};
    EXPECT_FALSE(blend.differs_at_ends(e, own));
    // A zero length turns blending off, even at the node itself.
    blend.blend_mm = 0;
    blend.colours = {{"a", {1, 0, 0}}};
    EXPECT_EQ(blend.colour_at(e, own, 0), own);
    EXPECT_FALSE(blend.differs_at_ends(e, own));
}

} // namespace
} // namespace cv
