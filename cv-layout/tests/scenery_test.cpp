/*
 * Checks the scenery types: placeholders as shapes and as short text codes, boards with their
 * bounds, sides and corner heights, and the defaults of photos and drawings. Placeholder outlines
 * are built around their own centre, then turned and moved into place. Board queries check their
 * index and give an error text that names the board, and check_sides tests the height and wall
 * lists against the outline as a whole.
 */
#include "cv/layout/scenery.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(Placeholder, Outline) {
    Placeholder round{"", 100, 50, 30, true};
    auto pts = round.outline(0, 0, 0);
    // 48 points are 7.5 degrees apart, so index 12 is at 90 degrees; the half axes are 50 along
    // the length and 25 along the width.
    ASSERT_EQ(pts.size(), 48u);
    EXPECT_NEAR(pts[0].x, 50, 1e-12);
    EXPECT_NEAR(pts[0].y, 0, 1e-12);
    EXPECT_NEAR(pts[12].x, 0, 1e-12); // 90 degrees: the width axis
    EXPECT_NEAR(pts[12].y, 25, 1e-12);

    Placeholder box{"", 100, 50, 30, false};
    auto b = box.outline(10, 20, 90);
    ASSERT_EQ(b.size(), 4u);
    // (-50, -25) turned by 90 degrees is (25, -50), then moved.
    EXPECT_NEAR(b[0].x, 35, 1e-9);
    EXPECT_NEAR(b[0].y, -30, 1e-9);
}

// The name is not part of the code, and a zero decimal is dropped, so 100.04 becomes 100. A tie
// goes up: 12.25 gives 12.3.
TEST(Placeholder, CodeRoundsToTenths) {
    EXPECT_EQ((Placeholder{"n", 100.04, 50, 30, false}.code()), "box 100x50x30");
    EXPECT_EQ((Placeholder{"", 12.25, 10, 5, true}.code()), "round 12.3x10x5");
    EXPECT_EQ((Placeholder{"", 12.5, 0.04, 1, false}.code()), "box 12.5x0x1");
}

TEST(Placeholder, ParseCode) {
    auto box = Placeholder::parse_code("box 100x50x30");
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (Placeholder{"", 100, 50, 30, false}));
    auto round = Placeholder::parse_code("round 100x50x30");
    ASSERT_TRUE(round);
    EXPECT_TRUE(round->round);
    EXPECT_EQ(Placeholder::parse_code("round 12.3x10x5")->length_mm, 12.3);
    // The form is strict: lower-case shape, one space, exactly three sizes without units or inner
    // spaces, and neither a zero nor a negative size among these.
    for (const char *bad : {"box 100x50", "box 0x50x30", "Box 100x50x30", "box 100 x 50 x 30",
                            "box", "box ", "box 1x2x3x4", "box 1x-2x3", "box 1xx3", "box 1x2x3mm"})
        EXPECT_FALSE(Placeholder::parse_code(bad)) << bad;
}

TEST(Board, BoundsAndRectangle) {
    EXPECT_FALSE(Board{}.bounds());
    Board r = Board::rectangle("main", 200, 100);
    EXPECT_EQ(r.name, "main");
    EXPECT_EQ(r.outline, (std::vector<Vec2>{{0, 0}, {200, 0}, {200, 100}, {0, 100}}));
    EXPECT_EQ(r.bounds(), (Bounds2{{0, 0}, {200, 100}}));
    Board plain;
    plain.outline = r.outline;
    plain.name = "main";
    EXPECT_EQ(r, plain); // every other field zero, false, empty or absent

    Board nan;
    // A coordinate that is not a number is skipped by itself, not with its point: the second point
    // still gives y = 5 and the third x = -3.
    nan.outline = {{1, 2}, {std::nan(""), 5}, {-3, std::nan("")}};
    EXPECT_EQ(nan.bounds(), (Bounds2{{-3, 2}, {1, 5}}));
}

TEST(Board, SideAndCornerIndicesAreChecked) {
    Board b = Board::rectangle("b1", 100, 50);
    // The last side closes the outline, from corner 3 back to corner 0.
    auto s = b.side(3);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, (BoardSide{{0, 50}, {0, 0}}));
    auto bad = b.side(4);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "board b1 has no side 4: its outline has 4 sides");

    b.z_mm = 80;
    EXPECT_EQ(*b.corner_ground_z(2), 80);
    // Heights belong to corners, and one left absent falls back to the board's z_mm, as does an
    // empty list. A list that is present but too short is an error for the corner it does not
    // reach.
    b.edge_z_mm = {5.0, std::nullopt, 7.5};
    EXPECT_EQ(*b.corner_ground_z(0), 5);
    EXPECT_EQ(*b.corner_ground_z(1), 80);
    auto short_list = b.corner_ground_z(3);
    ASSERT_FALSE(short_list.ok());
    EXPECT_EQ(short_list.error(), "board b1 has 3 edge heights for 4 corners");
    EXPECT_FALSE(b.corner_ground_z(4).ok());

    EXPECT_FALSE(b.check_sides().ok());
    b.edge_z_mm.push_back(1.0);
    EXPECT_TRUE(b.check_sides().ok());
    // Side 0 is valid, so the error names the first index outside the outline.
    b.wall_sides = {0, 7};
    auto walls = b.check_sides();
    ASSERT_FALSE(walls.ok());
    EXPECT_EQ(walls.error(), "board b1 names wall side 7, but its outline has 4 sides");
}

TEST(Scenery, Defaults) {
    PhotoRef p;
    EXPECT_EQ(p.fov_deg, 40);
    EXPECT_EQ(p.opacity, 0.5);
    Drawing d;
    EXPECT_FALSE(d.closed);
}

} // namespace
} // namespace cv
