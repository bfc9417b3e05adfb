/*
 * Checks how Straight, Arc and Polyline shapes are measured, walked, sampled and projected onto,
 * then how an Edge lays its own length, heights and slopes over such a shape. The first group
 * calls free functions with a distance along the shape. The second goes through Edge members,
 * whose distances count in length_mm and are scaled to the shape. The tests share no state, and
 * their expected numbers can be worked out by hand.
 */
#include "cv/layout/geom.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "cv/layout/track.hpp"

namespace cv {
namespace {

constexpr double kEps = 1e-9;

// Headings are compared as plain numbers, so 180 and -180 count as different here.
void expect_pose(Pose p, double x, double y, double h) {
    EXPECT_NEAR(p.pos.x, x, 1e-9);
    EXPECT_NEAR(p.pos.y, y, 1e-9);
    EXPECT_NEAR(p.heading, h, 1e-9);
}

TEST(Geometry, StraightPoseClampsToEnds) {
    Geometry g = Straight{{0, 0}, {100, 0}};
    EXPECT_DOUBLE_EQ(length(g), 100);
    expect_pose(pose_at(g, 50), 50, 0, 0);
    expect_pose(pose_at(g, -5), 0, 0, 0);
    expect_pose(pose_at(g, 150), 100, 0, 0);
}

// An arc is given by centre, radius, start heading and signed sweep in degrees. At heading 0 a
// left turn has its centre to the left, so it starts at (0, -100), and a right turn starts at (0,
// 100). Both end at (100, 0).
TEST(Geometry, ArcLeftAndRight) {
    Geometry left = Arc{{0, 0}, 100, 0, 90};
    EXPECT_NEAR(length(left), 50 * std::numbers::pi, 1e-9);
    expect_pose(pose_at(left, 0), 0, -100, 0);
    expect_pose(pose_at(left, length(left)), 100, 0, 90);

    Geometry right = Arc{{0, 0}, 100, 0, -90};
    expect_pose(pose_at(right, 0), 0, 100, 0);
    expect_pose(pose_at(right, length(right)), 100, 0, -90);
}

TEST(Geometry, DegenerateShapes) {
    // A sweep of zero leaves only the start point, here (50, -86.6), and it keeps the arc's
    // heading of 30.
    Geometry flat = Arc{{0, 0}, 100, 30, 0};
    EXPECT_EQ(length(flat), 0);
    expect_pose(pose_at(flat, 10), 100 * std::sin(std::numbers::pi / 6),
                -100 * std::cos(std::numbers::pi / 6), 30);

    // A single point has no segment to take a heading from, so the heading is 0.
    Geometry one = Polyline{{{3, 4}}};
    expect_pose(pose_at(one, 7), 3, 4, 0);
    Geometry none = Polyline{};
    EXPECT_EQ(length(none), 0);
    expect_pose(pose_at(none, 7), 0, 0, 0);
}

TEST(Geometry, PolylineWalksSegmentsAndStopsAtEnd) {
    Geometry g = Polyline{{{0, 0}, {10, 0}, {10, 10}}};
    EXPECT_DOUBLE_EQ(length(g), 20);
    expect_pose(pose_at(g, 5), 5, 0, 0);
    // Exactly on the corner the segment that ends there gives the heading: 0, not 90.
    expect_pose(pose_at(g, 10), 10, 0, 0);
    expect_pose(pose_at(g, 15), 10, 5, 90);
    expect_pose(pose_at(g, 99), 10, 10, 90);
    expect_pose(pose_at(g, -3), 0, 0, 0);
    // A zero-length segment gives its point and the heading of (0, 0).
    Geometry dup = Polyline{{{1, 1}, {1, 1}}};
    expect_pose(pose_at(dup, 1), 1, 1, 0);
}

TEST(Geometry, SamplePoints) {
    // Length 10 with step 20: n is raised to 2, so three points.
    Geometry arc = Arc{{0, 0}, 10 / (std::numbers::pi / 2), 0, 90};
    EXPECT_EQ(sample_points(arc, 20).size(), 3u);
    // The radius makes the quarter circle 10 mm long, so steps of 1 mm give ten steps and eleven
    // points.
    EXPECT_EQ(sample_points(arc, 1).size(), 11u);
    // An absurd step count is capped.
    EXPECT_EQ(sample_points(arc, 0).size(), 100001u);
    // The step does not matter for a straight: its two ends describe it fully.
    EXPECT_EQ(sample_points(Straight{{0, 0}, {5, 5}}, 1).size(), 2u);
}

TEST(Geometry, ProjectOntoShapes) {
    Projection p = project(Straight{{0, 0}, {100, 0}}, {30, 4});
    EXPECT_NEAR(p.distance, 4, kEps);
    EXPECT_NEAR(p.along, 30, kEps);

    // On an arc the distance along is measured on the true geometry.
    Geometry arc = Arc{{0, 0}, 100, 0, 90};
    Pose mid = pose_at(arc, length(arc) / 2);
    Projection q = project(arc, mid.pos);
    // At radius 100 a 2 mm chord leaves the arc by at most 2 * 2 / (8 * 100) = 0.005 mm.
    EXPECT_NEAR(q.distance, 0, 0.01); // chord sag of the 2 mm samples
    EXPECT_NEAR(q.along, length(arc) / 2, 1e-3);

    // With no segment to project onto, the infinite distance can never win a search for the
    // nearest shape.
    Projection none = project(Polyline{{{1, 1}}}, {0, 0});
    EXPECT_TRUE(std::isinf(none.distance));
    EXPECT_EQ(none.along, 0);
}

// The range is above -180 up to and including 180, so a half turn has just one value, 180.
TEST(Geometry, HeadingDiffReducesIntoHalfOpenRange) {
    EXPECT_DOUBLE_EQ(heading_diff(190, 0), -170);
    EXPECT_DOUBLE_EQ(heading_diff(-180, 0), 180);
    EXPECT_DOUBLE_EQ(heading_diff(180, 0), 180);
    EXPECT_DOUBLE_EQ(heading_diff(720 + 10, 0), 10);
}

Edge straight_edge(double length_mm, double geom_len) {
    Edge e;
    e.id = "e";
    e.geometry = Straight{{0, 0}, {geom_len, 0}};
    e.length_mm = length_mm;
    return e;
}

TEST(EdgeGeometry, NominalLengthScalesToGeometry) {
    Edge e = straight_edge(100, 102);
    // Distances are multiplied by 102 / 100, so the nominal end at 100 reaches the shape's end at
    // 102.
    expect_pose(e.pose_at(100), 102, 0, 0);
    expect_pose(e.pose_at(50), 51, 0, 0);
    // Within 1e-9 the distances are taken as they are.
    Edge same = straight_edge(100, 100 + 1e-10);
    EXPECT_DOUBLE_EQ(same.geometry_distance(40), 40);
}

TEST(EdgeGeometry, EndShiftBlendsLinearly) {
    Edge e = straight_edge(100, 100);
    std::optional<EndShift> shift = EndShift{{0, 2}, {0, 4}};
    expect_pose(e.pose_at(0, shift), 0, 2, 0);
    // Halfway, the offsets 2 and 4 blend to 3. The heading stays that of the unshifted shape,
    // although the shifted line is slightly turned.
    expect_pose(e.pose_at(50, shift), 50, 3, 0);
    expect_pose(e.pose_at(100, shift), 100, 4, 0);
    expect_pose(e.pose_at(100), 100, 0, 0);
}

TEST(EdgeGeometry, HeightsAndSlopes) {
    Edge e = straight_edge(100, 100);
    e.height_b = 10;
    EXPECT_DOUBLE_EQ(e.height_at(50), 5);
    EXPECT_DOUBLE_EQ(e.slope_at(0), 0.1);
    EXPECT_DOUBLE_EQ(e.slope_at(77), 0.1);
    EXPECT_DOUBLE_EQ(e.max_slope(), 0.1);

    // Hermite with the mean slope at both ends is the same straight line.
    e.slope_a = 0.1;
    e.slope_b = 0.1;
    for (double s : {0.0, 25.0, 50.0, 90.0, 100.0}) {
        EXPECT_NEAR(e.height_at(s), s / 10, 1e-12) << s;
        EXPECT_NEAR(e.slope_at(s), 0.1, 1e-12) << s;
    }

    // Level ends with a rise: an S-curve, steepest in the middle (1.5 x mean).
    e.slope_a = 0;
    e.slope_b = 0;
    EXPECT_NEAR(e.height_at(50), 5, 1e-12);
    EXPECT_NEAR(e.slope_at(0), 0, 1e-12);
    EXPECT_NEAR(e.slope_at(50), 0.15, 1e-12);
    EXPECT_NEAR(e.max_slope(), 0.15, 1e-12);

    // Only one slope set: the other end takes the mean slope.
    e.slope_b.reset();
    EXPECT_NEAR(e.slope_at(100), 0.1, 1e-12);
}

// Without a length there is no rise per millimetre, so the height stays at height_a and the slopes
// are 0 even with slope_a set.
TEST(EdgeGeometry, ZeroLengthEdge) {
    Edge e = straight_edge(0, 0);
    e.height_a = 3;
    e.height_b = 9;
    e.slope_a = 0.5;
    EXPECT_EQ(e.height_at(10), 3);
    EXPECT_EQ(e.slope_at(10), 0);
    EXPECT_EQ(e.max_slope(), 0);
}

TEST(EdgeGeometry, SampleRange) {
    Edge e = straight_edge(100, 100);
    e.height_b = 10;
    auto pts = e.sample_range(0, 100, 1);
    ASSERT_EQ(pts.size(), 2u); // a straight needs only its ends
    EXPECT_DOUBLE_EQ(pts[1].z, 10);

    Edge arc;
    arc.geometry = Arc{{0, 0}, 100, 0, 90};
    arc.length_mm = length(arc.geometry);
    EXPECT_EQ(arc.sample_range(0, 10, 1).size(), 11u);
    EXPECT_EQ(arc.sample_range(0, 10, 0.01).size(), 101u); // never finer than 0.1 mm
    // An empty range still gives both its ends.
    EXPECT_EQ(arc.sample_range(5, 5, 1).size(), 2u);
    // The range is not cut to the arc's 157 mm before the steps are counted, so the cap of 100000
    // steps applies.
    EXPECT_EQ(arc.sample_range(0, 1e9, 0.1).size(), 100001u);
}

// The piece id ends at the first dot, and an id without a dot is returned whole.
TEST(Ids, PieceIdOf) {
    EXPECT_EQ(piece_id_of("p12.3"), "p12");
    EXPECT_EQ(piece_id_of("flex4"), "flex4");
    EXPECT_EQ(piece_id_of("a.b.c"), "a");
}

} // namespace
} // namespace cv
