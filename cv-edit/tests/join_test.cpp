#include "cv/edit/join.hpp"

#include <gtest/gtest.h>

#include "cv/layout/edit.hpp"
#include "drc_fixtures.hpp"

namespace cv::edit {
namespace {

// The piece "p" from (0, 0) to (100, 0) among loose straights: "t" starts
// on p's end A, "s" 10 mm before it, "r" 1.4 mm from p's end B at a right
// angle and "q" 3 mm beyond it, facing it.
Layout loose_ends() {
    Layout l;
    test::add_straight(l, "p", "a1", "a2", {0, 0}, {100, 0});
    test::add_straight(l, "q", "q1", "q2", {103, 0}, {203, 0});
    test::add_straight(l, "r", "r1", "r2", {101, 1}, {101, 101});
    test::add_straight(l, "s", "s1", "s2", {-10, 0}, {-110, 0});
    test::add_straight(l, "t", "t1", "t2", {0, 0}, {0, -100});
    tidy_nodes(l);
    return l;
}

TEST(CloseEndPairs, NearestOtherEndWithinTheTolerance) {
    const Layout l = loose_ends();
    auto pairs = join::close_end_pairs(l, {"p"}, 20);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].piece_end, (EdgeEnd{"p", End::A}));
    EXPECT_EQ(pairs[0].other, (EdgeEnd{"t", End::A}));
    EXPECT_EQ(pairs[0].distance_mm, 0);
    EXPECT_EQ(pairs[1].piece_end, (EdgeEnd{"p", End::B}));
    EXPECT_EQ(pairs[1].other, (EdgeEnd{"r", End::A}));
    EXPECT_NEAR(pairs[1].distance_mm, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(pairs[1].angle_deg, 90, 1e-9); // reported, not tested

    // A tolerance of 0 pairs only ends on the same spot; no edges, nothing.
    auto exact = join::close_end_pairs(l, {"p"}, 0);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].other, (EdgeEnd{"t", End::A}));
    EXPECT_TRUE(join::close_end_pairs(l, {}, 20).empty());

    // A buffer stop is no open end; ends of the same set never pair.
    Layout buffered = l;
    for (TrackEnd &te : buffered.track_ends)
        if (te.node == "t1")
            te.buffer = true;
    auto past = join::close_end_pairs(buffered, {"p", "r"}, 20);
    ASSERT_EQ(past.size(), 3u);
    EXPECT_EQ(past[0].piece_end, (EdgeEnd{"r", End::A})); // 2.2 mm from q
    EXPECT_EQ(past[0].other, (EdgeEnd{"q", End::A}));
    EXPECT_EQ(past[1].piece_end, (EdgeEnd{"p", End::B})); // q again
    EXPECT_EQ(past[1].other, (EdgeEnd{"q", End::A}));
    EXPECT_EQ(past[1].angle_deg, 0);
    EXPECT_EQ(past[2].piece_end, (EdgeEnd{"p", End::A}));
    EXPECT_EQ(past[2].other, (EdgeEnd{"s", End::A}));
    EXPECT_EQ(past[2].distance_mm, 10);
}

TEST(JoinAngles, Normalise) {
    struct Case {
        double in, out;
    } cases[] = {{359, -1}, {-181, 179}, {180, 180}, {-180, 180}, {540, 180}, {-360, 0}, {10, 10}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(join::normalise(c.in), c.out) << c.in;
}

} // namespace
} // namespace cv::edit
