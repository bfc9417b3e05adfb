// Ribs and stringers of the frame grid over board outlines.

#include "cv/layout/terrain/frame_grid.hpp"

#include <gtest/gtest.h>

namespace cv::geom {
namespace {

TEST(FrameGrid, EvenMarginsOnABoard) {
    std::vector<Vec2> board{{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    auto g = polygon_grid_lines(board, 300, 200);
    ASSERT_EQ(g.size(), 7u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g[i].family, GridFamily::rib);
        EXPECT_EQ(g[i].index, i);
        EXPECT_NEAR(g[i].start.x, 150 + 300.0 * i, 1e-9);
        EXPECT_NEAR(g[i].start.y, 0, 1e-9);
        EXPECT_NEAR(g[i].end.y, 600, 1e-9);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g[4 + i].family, GridFamily::stringer);
        EXPECT_NEAR(g[4 + i].start.y, 100 + 200.0 * i, 1e-9);
        EXPECT_NEAR(std::abs(g[4 + i].end.x - g[4 + i].start.x), 1200, 1e-9);
    }
    EXPECT_TRUE(polygon_grid_lines(board, 1300, 0).empty());
    auto one = polygon_grid_lines(board, 1200, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].start.x, 600, 1e-9);
    EXPECT_TRUE(polygon_grid_lines({{0, 0}, {1, 1}}, 10, 10).empty());
}

TEST(FrameGrid, ConcaveOutlinesGivePieces) {
    // An L: 1000 along x, the arm up on the left 400 wide.
    std::vector<Vec2> ell{{0, 0}, {1000, 0}, {1000, 300}, {400, 300}, {400, 800}, {0, 800}};
    auto g = polygon_grid_lines(ell, 0, 200);
    std::size_t upper = 0;
    for (const GridLine &l : g)
        if (l.start.y > 300)
            ++upper;
    EXPECT_GT(upper, 0u);
    EXPECT_NEAR(std::abs(g[0].end.x - g[0].start.x), 1000, 1e-9) << "the base, whole";
    // A U: ribs every 300 from x = 150; the middle one stops at the notch's
    // floor, and the stringer level with that floor (y = 300) gives one
    // piece in each arm.
    std::vector<Vec2> u{{0, 0},     {900, 0},   {900, 600}, {600, 600},
                        {600, 300}, {300, 300}, {300, 600}, {0, 600}};
    auto two = polygon_grid_lines(u, 0, 200);
    std::size_t pieces = 0;
    for (const GridLine &l : two)
        pieces += l.index == 1;
    EXPECT_EQ(pieces, 2u);
    auto ribs = polygon_grid_lines(u, 300, 0);
    std::size_t middle = 0;
    for (const GridLine &l : ribs)
        middle += l.index == 1;
    EXPECT_EQ(middle, 1u) << "the middle rib stops at the notch's floor";
    std::size_t sides = 0;
    for (const GridLine &l : ribs)
        sides += l.index != 1;
    EXPECT_EQ(sides, 2u);
}

TEST(FrameGrid, DistancesClearOfCrossings) {
    std::vector<ProfilePoint> pts{{0, 1}, {0.5, 1}, {40, 2}, {49.5, 3}, {60, 4}, {100, 5}};
    auto kept = distances_clear_of_crossings({0, 0}, {100, 0}, {{{50, -10}, {50, 10}}}, pts);
    EXPECT_EQ(kept, (std::vector<double>{40, 60})) << "not at the ends, nor within 1 mm of a crossing";
}

} // namespace
} // namespace cv::geom
