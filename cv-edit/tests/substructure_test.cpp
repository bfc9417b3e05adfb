/*
 * Checks when edge_above_boards takes an edge as raised: more than 0.5 mm over the board top, or
 * over 0 where no board holds it, or on a grade, but not for a bridge or a zero length. Each case
 * builds a fresh layout with one straight edge and asks about that edge.
 */
#include "ops/substructure.hpp"

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

struct Case {
    const char *name;
    double board_z; // NaN: no board under the edge
    double height;
    double slope_end;
    bool bridge;
    double length;
    bool raised;
};

TEST(EdgeAboveBoards, Cases) {
    const double none = std::nan("");
    const Case cases[] = {
        {"0.5 above the board", 10, 10.5, 0, false, 100, false},
        {"0.6 above the board", 10, 10.6, 0, false, 100, true},
        {"off the boards, 0.4", none, 0.4, 0, false, 100, false},
        {"off the boards, 1", none, 1, 0, false, 100, true},
        {"slight grade", 0, 0, 0.02, false, 100, true},
        {"bridge", none, 80, 0, true, 100, false},
        {"length 0", 10, 10, 0, false, 0, false},
    };
    for (const Case &c : cases) {
        Layout l;
        Edge &e = test::add_straight(l, "e", "a", "b", {10, 10}, {10 + c.length, 10});
        e.height_a = c.height;
        // A rise of 0.02 mm along the 100 mm edge already counts as raised, although it is far
        // inside the 0.5 mm allowed for a level one.
        e.height_b = c.height + c.slope_end;
        e.bridge = c.bridge;
        if (!std::isnan(c.board_z)) {
            l.boards.push_back(Board::rectangle("small", 1, 1)); // never holds the edge
            Board b = Board::rectangle("under", 500, 500);
            b.z_mm = c.board_z;
            l.boards.push_back(b);
            Board higher = b;
            higher.z_mm = 100; // overlaps: the first board gives the top
            l.boards.push_back(higher);
        }
        EXPECT_EQ(edge_above_boards(l, l.edges[0]), c.raised) << c.name;
    }
}

TEST(EdgeAboveBoards, IgnoresDegenerateBoardsAndTestsTheFarEnd) {
    Layout l;
    Edge &e = test::add_straight(l, "e", "a", "b", {10, 10}, {110, 10});
    e.height_a = e.height_b = 5;
    Board line;
    // Two points enclose no area, so this board cannot carry the edge and the track stands 5 mm
    // over nothing.
    line.outline = {{0, 0}, {500, 500}};
    line.z_mm = 5;
    l.boards.push_back(line);
    EXPECT_TRUE(edge_above_boards(l, l.edges[0]));

    // Only the far end leaves the board.
    Layout m;
    Edge &f = test::add_straight(m, "e", "a", "b", {10, 10}, {110, 10});
    f.height_a = f.height_b = 5;
    // The far end lies at x 110: a board 109 mm wide misses it by 1 mm, one of 111 mm holds it.
    Board b = Board::rectangle("b", 109, 500);
    b.z_mm = 5;
    m.boards.push_back(b);
    EXPECT_TRUE(edge_above_boards(m, m.edges[0]));
    m.boards[0] = Board::rectangle("b", 111, 500);
    m.boards[0].z_mm = 5;
    EXPECT_FALSE(edge_above_boards(m, m.edges[0]));
}

} // namespace
} // namespace cv::edit
