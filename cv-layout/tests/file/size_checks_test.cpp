// The checks of sizes and counts read from files before anything is built
// from them.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/file/size_checks.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

TEST(SizeChecks, SculptSizes) {
    // The heights run row by row along x and are tenths of a millimetre. At (15, 5) the point lies
    // halfway between the columns holding 10 and 20, so 15 tenths give 1.5 mm.
    Sculpt s{{0, 0}, 10, 3, 2, {0, 10, 20, 0, 10, 20}};
    auto n = sculpt_node_count(s);
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 6u);
    EXPECT_DOUBLE_EQ(sculpt_offset_at(s, {15, 5}), 1.5);
    // Three nodes 10 mm apart end at x = 20, so x = 25 has no cell to interpolate in.
    EXPECT_EQ(sculpt_offset_at(s, {25, 5}), 0) << "outside the grid";
    struct Case {
        Sculpt s;
        const char *error;
    } cases[] = {
        {{{0, 0}, 10, 3, 2, {1, 2, 3, 4, 5}},
         "sculpt grid: 3 × 2 nodes need 6 heights, but it holds 5"},
        {{{0, 0}, 10, 1, 6, {1, 2, 3, 4, 5, 6}},
         "sculpt grid: 1 × 6 nodes; at least 2 are needed along each axis"},
        {{{0, 0}, 10, std::size_t{1} << 32, std::size_t{1} << 32, {}},
         "sculpt grid: 4294967296 × 4294967296 nodes are more than can be counted"},
        {{{0, 0}, 0, 2, 2, {1, 2, 3, 4}}, "sculpt grid: cell size 0 mm is not a positive length"},
        {{{0, 0}, std::nan(""), 2, 2, {1, 2, 3, 4}},
         "sculpt grid: cell size nan mm is not a positive length"},
    };
    // The 2^32 by 2^32 case matters because its product wraps to 0 in a 64-bit size, which would
    // agree with the empty height list. The overflow has to be found before the two are compared.
    for (const Case &c : cases) {
        EXPECT_EQ(sculpt_node_count(c.s).error(), c.error);
        // The lookup gives 0 for a grid the count refuses, so a caller gets flat ground instead of
        // a read past the heights.
        EXPECT_EQ(sculpt_offset_at(c.s, {1, 1}), 0);
    }
    Terrain t;
    // The second argument is the cell size used when the terrain states none.
    EXPECT_EQ(*terrain_cell_mm(t, 25), 25);
    t.cell_mm = -1;
    EXPECT_EQ(terrain_cell_mm(t, 25).error(), "terrain: cell size -1 mm is not a positive length");
    auto g = ground_grid_size({{0, 0}, {100, 50}}, 10);
    ASSERT_TRUE(g.ok()) << g.error();
    // Nodes are counted, not cells: 100 / 10 + 1 = 11 along x and 50 / 10 + 1 = 6 along y.
    EXPECT_EQ(*g, (GridSize{11, 6}));
    EXPECT_FALSE(ground_grid_size({{0, 0}, {1e9, 1e9}}, 1).ok());
    EXPECT_FALSE(ground_grid_size({{0, 0}, {1, 1}}, 0).ok());
}

TEST(SizeChecks, ForestRoadConsistEdgeSizes) {
    Forest f;
    // The outline is in millimetres, so this square is exactly 1 m² and the density equals the
    // tree count.
    f.outline = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    f.per_m2 = 12;
    EXPECT_EQ(*forest_tree_count(f, 1), 12u);
    f.per_m2 = 1e12;
    EXPECT_EQ(forest_tree_count(f, 2).error(), "forest 2: 1000000000000 trees per m² over 1.0 m² "
                                               "are more than the 200000 a forest may hold");
    f.per_m2 = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(forest_tree_count(f, 2).ok());
    f.per_m2 = -1;
    EXPECT_EQ(forest_tree_count(f, 3).error(),
              "forest 3: a density of -1 trees per m² is not a number of trees");

    Road r;
    r.points = {{0, 0}, {1, 0}, {2, 0}};
    // An open road of three points has stretches 0 to 1 and 1 to 2, so 0 and 1 are the valid
    // starts.
    r.bridges = {0, 1};
    EXPECT_TRUE(road_bridge_spans(r, 1).ok());
    r.bridges = {2};
    EXPECT_EQ(road_bridge_spans(r, 4).error(),
              "road 4: a bridge starts at point 2, but the open road of 3 points has 2 stretches");
    r.closed = true;
    EXPECT_TRUE(road_bridge_spans(r, 4).ok()) << "a closed road's last point starts a stretch";
    // The road is still closed and still lists bridge 2, but without points there is no stretch
    // for it to start.
    r.points.clear();
    EXPECT_FALSE(road_bridge_spans(r, 4).ok());

    // The final 1 is the lead, a zero-based index, so a single vehicle allows only 0.
    Consist c{"c1", "", {{"v1", Facing::forward}}, 1};
    EXPECT_EQ(consist_lead(c).error(), "consist c1: its lead vehicle 1 is past its 1 vehicles");
    c.lead = 0;
    EXPECT_EQ(*consist_lead(c), 0u);

    Edge e = test::link("e1", "a", "b");
    EXPECT_TRUE(check_edge_shape(e).ok());
    e.geometry = Polyline{{{0, 0}}};
    EXPECT_EQ(check_edge_shape(e).error(),
              "edge e1: its polyline has 1 points; at least 2 are needed");
    e.geometry = Arc{{0, 0}, 0, 0, 90};
    EXPECT_EQ(check_edge_shape(e).error(), "edge e1: arc radius 0 mm is not a positive length");
    // Infinity is greater than zero, so a plain sign test would let this radius through.
    e.geometry = Arc{{0, 0}, std::numeric_limits<double>::infinity(), 0, 90};
    EXPECT_FALSE(check_edge_shape(e).ok());
}

} // namespace
} // namespace cv
