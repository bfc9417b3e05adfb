/*
 * Checks the helpers that place points, handles, strips and lines along sampled paths, each on
 * input small enough to work out by hand. Results come back as values, except where cross-sections
 * become lines, which writes to both arguments. The tests share no state, but some change their
 * data between calls, so the order of those steps matters.
 */
#include "cv/layout/terrain/sampling.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/testing/track.hpp"

namespace cv {
namespace {

using namespace sampling;

TEST(Sampling, FreeIndexNearTriesOutwards) {
    std::vector<Vec2> samples;
    for (int i = 0; i < 20; ++i)
        samples.push_back({i * 10.0, 0});
    // Existing points near samples 10 and 11; the order tried is 10, 10, 11, 9.
    auto idx = free_index_near(samples, 10, 8, 12, 3, {{100, 1}, {110, 1}}, 5);
    EXPECT_EQ(idx, 9u);
    // The bounds themselves are not offered: between 9 and 11 only 10 is left, and it is taken.
    EXPECT_FALSE(free_index_near(samples, 10, 9, 11, 3, {{100, 1}}, 5));
    EXPECT_EQ(free_index_near(samples, 10, 8, 12, 3, {}, 5), 10u);
}

TEST(Sampling, OffsetsAndPolygonSides) {
    auto off = offset_polyline({{0, 0}, {0, 0}, {10, 0}}, 2, 0, 3);
    ASSERT_EQ(off.size(), 3u);
    EXPECT_EQ(off[0], (Vec2{0, 0})); // coincident neighbours: no movement
    EXPECT_EQ(off[2], (Vec2{10, 2}));
    EXPECT_EQ(nearest_polygon_edge({{1, 1}}, {5, 5}), 0u);
    EXPECT_FALSE(nearest_polygon_edge({}, {5, 5}));
    EXPECT_EQ(nearest_polygon_edge({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {9, 5}), 1u);
}

TEST(Sampling, HandlesNearBoardEdges) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    l.boards = {b};
    // Returns the same marked handles whatever it is given, so the result shows whether it was
    // used. At 4.9 mm from the board edge it is not, at 5.1 it is.
    auto deflt = [](const std::vector<Vec2> &, std::size_t, bool) {
        return Handles{{1, 1}, {2, 2}};
    };
    auto h = outline_handles(l, {{50, 4.9}, {50, 5.1}}, false, deflt);
    EXPECT_EQ(h[0], Handles{});
    EXPECT_EQ(h[1], (Handles{{1, 1}, {2, 2}}));
}

TEST(Sampling, SideHeights) {
    std::vector<std::pair<Vec2, double>> path{{{0, 0}, 0}, {{10, 0}, 10}};
    // One side reads its list by distance along the path, the other holds a fixed 3. A side with
    // neither takes the ground 4 mm out.
    SideSpec listed{HeightList{{0, 5}, {10, 7}}, std::nullopt}, fixed{std::nullopt, 3.0};
    auto r = side_heights(path, 4, listed, fixed, {});
    EXPECT_EQ(r[0], (SideHeight{0, 0, 3, 5}));
    EXPECT_EQ(r[1], (SideHeight{10, 0, 3, 7}));
    auto ground = [](Vec2 p) -> std::optional<double> { return p.y; };
    auto g = side_heights(path, 4, {}, {}, ground);
    EXPECT_EQ(g[0].low, -4); // the right side lies at −y
    EXPECT_EQ(g[0].high, 4);
}

TEST(Sampling, Strips) {
    Grid grid{{0, 0}, 1, 3};
    // Cells (0,0), (1,0), (2,0): along 0, 1, 2 of a strip at the origin heading +x.
    std::vector<bool> mask{true, true, true};
    Strip s{{0, 0}, 0, 10, 7, std::nullopt};
    auto in = strip_cells(grid, mask, {s}, 0.5, 0.5, 1);
    EXPECT_EQ(in, (std::vector<bool>{true, true, false}));
    // Starts 0.1 past the first cell, which is thus behind the strip and stays out.
    Strip behind{{0.1, 0}, 0, 10, 7, std::nullopt};
    EXPECT_FALSE(strip_cells(grid, mask, {behind}, 0.5, 0.5, 1)[0]);
    // Where strips overlap the lowest counts, 2 and not 7.
    auto floor = strip_floor(grid, mask, {s, Strip{{0, 0}, 0, 10, 2, std::nullopt}}, 0.5, 0.5);
    EXPECT_EQ(floor[0], (std::pair{true, 2.0}));
    // The blend rises with the distance past the strip's start: 10 mm of 40 gives 0.25.
    auto blend = strip_blend(Grid{{0, 0}, 10, 4}, {true, true, true, true},
                             {Strip{{0, 0}, 0, 10, 0, std::nullopt}}, 1000, 40, 1);
    EXPECT_EQ(blend[0], 0);
    EXPECT_DOUBLE_EQ(blend[1], 0.25);
    EXPECT_DOUBLE_EQ(blend[2], 0.5);
}

TEST(Sampling, GapsWeightsAndRows) {
    std::vector<Vec3> path{{0, 0, 1}, {10, 0, 1}};
    // The gap from 10 to 25 is 15 wide: enough for 12, with its middle at 17.5, but not for 30.
    auto mids = narrowest_gap_midpoints(path, {{0, 10, 25}, {0, 10, 25}}, 12);
    ASSERT_TRUE(mids[0].found);
    EXPECT_NEAR(mids[0].point.y, 17.5, 1e-12);
    EXPECT_FALSE(narrowest_gap_midpoints(path, {{0, 10, 25}}, 30)[0].found);

    std::vector<SmoothVertex> v(3);
    v[0] = {true, 2, {1, 2, 0, 0}};
    v[1].count = 2;
    v[2].count = 4;
    EXPECT_DOUBLE_EQ(smoothing_weights(v, 0.5)[0], 2.3125);
    EXPECT_EQ(smoothing_weights(v, 0.5)[1], 1);

    // A 3 × 2 block on the plane z = x + 2y, stride 4.
    std::vector<double> h(4 * 3);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            h[r * 4 + c] = double(c) + 2.0 * double(r);
    // Heights at the block's corners, x + 2y at (0, 0), (3, 0), (0, 2) and (3, 2). Blending them
    // gives back the plane, so each row fits with no tolerance.
    std::array<double, 4> corners{0, 3, 4, 7};
    for (std::size_t j = 0; j <= 2; ++j)
        EXPECT_TRUE(grid_row_fits(h, 4, 0, 0, 3, 2, corners, 0, j));
    h[1] += 0.2;
    EXPECT_FALSE(grid_row_fits(h, 4, 0, 0, 3, 2, corners, 0.1, 0));
    EXPECT_TRUE(grid_row_fits(h, 4, 0, 0, 3, 2, corners, 0.2 + 1e-12, 0));
    // A NaN fits no tolerance, however wide.
    h[1] = std::nan("");
    EXPECT_FALSE(grid_row_fits(h, 4, 0, 0, 3, 2, corners, 1e9, 0));
    EXPECT_FALSE(grid_row_fits(h, 4, 2, 0, 3, 2, corners, 1e9, 0)); // past the row
}

TEST(Sampling, CrossSectionsAndLines) {
    std::vector<std::array<Vec3, 5>> sections(3);
    std::vector<std::vector<Vec3>> lines;
    // Turns 3 sections of 5 points into 5 lines of 3 and empties the sections. A single section
    // adds no line but is emptied too.
    section_lines(sections, lines);
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].size(), 3u);
    EXPECT_TRUE(sections.empty());
    sections.resize(1);
    section_lines(sections, lines);
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_TRUE(sections.empty());

    auto frames = section_frames({{0, 0}, {10, 0}}, {{{1, 5}, 170}, {{1, 5}, 90}, {{5, 5}, 0}}, 20);
    EXPECT_EQ(frames[0], (std::vector<double>{5}));
    EXPECT_EQ(two_point_line({1, 1}, {1, 0}, -2, 3), (std::vector<Vec2>{{-1, 1}, {4, 1}}));
}

TEST(Sampling, NearestCandidateEdge) {
    Layout l;
    l.nodes = {test::node("a"), test::node("b", 100, 0), test::node("c", 0, 50)};
    l.edges = {test::straight("e1", "a", "b", {0, 0}, {100, 0}),
               test::straight("e2", "a", "c", {0, 0}, {0, 50})};
    // Index 7 is past the edges and is passed over. e1 is 4 mm away; e2 is 30 away, beyond the
    // limit of 10, so alone it gives no hit.
    auto hit = nearest_candidate_edge(l, {0, 1, 7}, {30, 4}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->edge, 0u);
    EXPECT_NEAR(hit->offset_mm, 30, 1e-9);
    EXPECT_FALSE(nearest_candidate_edge(l, {1}, {30, 4}, 10));
}

} // namespace
} // namespace cv
