// Telegraph poles along pole lines and contour lines of the ground.

#include "cv/layout/terrain/poles.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/contour_lines.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

Layout two_edges() {
    Layout l;
    l.nodes = {test::node("a"), test::node("b", 100), test::node("c", 200)};
    l.edges = {test::straight("e1", "a", "b", {0, 0}, {100, 0}),
               test::straight("e2", "b", "c", {100, 0}, {200, 0})};
    // Only e2 is raised, so a pole's z tells which edge it was read from.
    l.edges[1].height_a = l.edges[1].height_b = 7;
    l.terrain.emplace();
    return l;
}

// The poles' x, to a micrometre.
std::vector<double> xs(const std::vector<PolePlacement> &p) {
    std::vector<double> out;
    for (const auto &x : p)
        out.push_back(std::round(x.pos.x * 1000) / 1000);
    return out;
}

TEST(Poles, SpacingRunsAcrossJoints) {
    Layout l = two_edges();
    // The first pole stands half a spacing in, then one follows every 40 mm along the joined 200
    // mm. The unknown edge is skipped without restarting the count.
    l.terrain->pole_lines = {PoleLine{{{"e1", true}, {"gone", true}, {"e2", true}}, 40, false}};
    auto p = pole_positions(l, nullptr);
    EXPECT_EQ(xs(p), (std::vector<double>{20, 60, 100, 140, 180}));
    EXPECT_NEAR(p[0].pos.y, -40, 1e-12) << "right of the track: 25 + 15 mm";
    EXPECT_EQ(p[3].z_mm, 7);
    EXPECT_EQ(p[3].line, 0u);
    // Poles in the tunnel are dropped but their distance still counts, so the rest stay at 140 and
    // 180. The pole at 100, right on the joint, belongs to e1.
    l.edges[0].tunnel = true;
    EXPECT_EQ(xs(pole_positions(l, nullptr)), (std::vector<double>{140, 180}));
    l.edges[0].tunnel = false;
    // Run backwards, e2 starts at x = 200. With the spacing raised to 20 the first pole is 10 mm
    // in, at 190, and the last at 110.
    l.terrain->pole_lines = {PoleLine{{{"e2", false}}, 10, true}};
    p = pole_positions(l, nullptr);
    ASSERT_EQ(p.size(), 5u) << "10 counts as 20";
    EXPECT_NEAR(p[0].pos.x, 190, 1e-12);
    EXPECT_NEAR(p[0].pos.y, -40, 1e-12) << "left of travel against the edge";
    EXPECT_DOUBLE_EQ(p[0].heading, 180);
    HeightField f;
    f.nx = f.ny = 2;
    f.cell_mm = 1000;
    f.origin = {0, -500};
    f.heights = {3, 3, 3, 3};
    // With a ground field the pole stands on the ground at 3, not at the track's height of 7.
    EXPECT_EQ(pole_positions(l, &f)[0].z_mm, 3);
    EXPECT_TRUE(pole_positions(Layout{}, nullptr).empty());
}

// Both rows are alike, so the ground rises along x alone and a contour crosses the strip as one
// straight piece.
HeightField ramp(std::size_t n, double step) {
    HeightField f;
    f.nx = n;
    f.ny = 2;
    f.cell_mm = 10;
    for (std::size_t j = 0; j < 2; ++j)
        for (std::size_t i = 0; i < n; ++i)
            f.heights.push_back(step * i);
    return f;
}

TEST(ContourLines, LevelsBetweenLowAndHigh) {
    // The heights run from 0 to 100. Levels at the lowest and highest ground are left out, which
    // leaves 25, 50 and 75.
    auto levels = contour_lines(ramp(5, 25), 25);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].height, 25);
    EXPECT_EQ(levels[2].height, 75);
    ASSERT_EQ(levels[1].segments.size(), 1u);
    // Cut at 50.05, just beside the node at 50.
    EXPECT_NEAR(levels[1].segments[0][0].x, 20.02, 1e-9);
    EXPECT_TRUE(contour_lines(ramp(5, 25), 0).empty());
    EXPECT_TRUE(contour_lines(ramp(2, 4), 10).empty()) << "0 … 4 holds no multiple of 10";
    // A step of 0.01 would give 999 levels between 0 and 10; the count is held to 400.
    EXPECT_EQ(contour_lines(ramp(2, 10), 0.01).size(), 400u);
    HeightField hole = ramp(5, 25);
    // Node 6 is the second of the upper row and spoils the cells from x = 0 to 20. Level 25 runs
    // through there, level 75 beyond x = 30.
    hole.heights[6] = std::nan("");
    auto cut = contour_lines(hole, 25);
    EXPECT_TRUE(cut[0].segments.empty()) << "the cell beside the hole is passed over";
    EXPECT_EQ(cut[2].segments.size(), 1u);
}

} // namespace
} // namespace cv
