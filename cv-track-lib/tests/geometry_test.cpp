// Pose arithmetic, road sampling and turnout angles.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cv/tracklib/geometry.hpp"

using namespace cv::tracklib;

namespace {

void expect_pose(const cv::Pose &p, double x, double y, double h) {
    EXPECT_NEAR(p.pos.x, x, 1e-9);
    EXPECT_NEAR(p.pos.y, y, 1e-9);
    EXPECT_NEAR(normalize_deg(p.heading - h), 0, 1e-9); // headings are not normalised
}

PartDef two_roads(std::vector<Seg> s1, std::vector<Seg> s2, double h2 = 180) {
    PartDef d;
    d.kind = PartKind::Turnout;
    d.points = {{0, 0, 180, true}, {0, 0, 0, true}, {0, 0, h2, true}};
    d.roads = {{"straight", 0, 1, std::move(s1), std::nullopt}, {"diverging", 0, 2, std::move(s2), std::nullopt}};
    return d;
}

} // namespace

TEST(TrackLibGeometry, AdvanceAlongSegments) {
    expect_pose(seg_advance(SegArc{100, 90}, {}), 100, 100, 90);
    expect_pose(seg_advance(SegArc{100, -90}, {}), 100, -100, -90);
    expect_pose(seg_advance(SegStraight{50}, {{10, 0}, 180}), -40, 0, 180);
    cv::Pose p = seg_advance(SegArc{600, 15}, {});
    EXPECT_NEAR(p.pos.x, 155.29, 0.01);
    EXPECT_NEAR(p.pos.y, 20.44, 0.01);
    // -0 turns the other way: the sign of zero picks the centre.
    cv::Pose z = seg_pose_at(SegArc{100, -0.0}, {}, 0);
    expect_pose(z, 0, 0, 0);
}

TEST(TrackLibGeometry, RoadStartAndEnd) {
    PartDef d;
    d.points = {{0, 0, 180, true}};
    Road r{"r", 0, 0, {}, std::nullopt};
    expect_pose(*road_start_pose(d, r), 0, 0, 0);
    expect_pose(*road_end_pose(d, r), 0, 0, 0); // no segments: ends where it starts
    r.start_heading = 15;
    expect_pose(*road_start_pose(d, r), 0, 0, 15);
    r.a = 3; // a missing point gives nothing rather than a read past the list
    EXPECT_FALSE(road_start_pose(d, r));
    EXPECT_TRUE(road_samples(d, r, 1).empty());
}

TEST(TrackLibGeometry, SamplePointsFromStart) {
    std::vector<cv::Pose> out;
    sample_points(SegStraight{10}, {{0, 0}, 90}, 10, 4, 1, 4, out);
    ASSERT_EQ(out.size(), 4u);
    expect_pose(out[1], 0, 5, 90);
    expect_pose(out[3], 0, 10, 90);
    sample_points(SegStraight{10}, {}, 10, 4, 3, 2, out);
    EXPECT_EQ(out.size(), 4u); // empty range
}

TEST(TrackLibGeometry, RoadSamplesAreBounded) {
    PartDef d;
    d.points = {{0, 0, 180, true}};
    Road r{"r", 0, 0, {SegStraight{10}, SegArc{100, 90}}, std::nullopt};
    auto s = road_samples(d, r, 1);
    EXPECT_EQ(s.size(), 1u + 10u + 158u);
    expect_pose(s.back(), 110, 100, 90);
    // A zero, negative or NaN step must not ask for unbounded memory.
    for (double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e-300})
        EXPECT_LE(road_samples(d, r, step).size(), 1 + 2 * kMaxSamplesPerSegment) << step;
}

TEST(TrackLibGeometry, TurnoutAngle) {
    PartDef one;
    one.points = {{0, 0, 180, true}, {10, 0, 0, true}};
    one.roads = {{"s", 0, 1, {SegStraight{10}}, std::nullopt}};
    EXPECT_FALSE(turnout_angle(one, 16.5));

    PartDef straight = two_roads({SegStraight{100}}, {SegStraight{100}});
    straight.roads[1].start_heading = 15;
    EXPECT_NEAR(*turnout_angle(straight, 16.5), 15, 1e-9);

    PartDef wide = two_roads({SegStraight{100}}, {SegArc{100, 170}});
    EXPECT_NEAR(*turnout_angle(wide, 16.5), 10, 1e-9);

    // Roads that end parallel: the angle where they are a gauge apart.
    PartDef parallel = two_roads({SegStraight{300}}, {SegArc{300, 10}, SegArc{300, -10}});
    double a = *turnout_angle(parallel, 5);
    EXPECT_GT(a, 1);
    EXPECT_LE(a, 10.5);
    EXPECT_EQ(*turnout_angle(parallel, 16.5), 0); // never a gauge apart
}

TEST(TrackLibGeometry, NumberText) {
    EXPECT_EQ(number_text(16.5), "16.5");
    EXPECT_EQ(number_text(45.0), "45");
    EXPECT_EQ(number_text(20.32), "20.32");
    EXPECT_EQ(number_text(1e21), "1000000000000000000000");
    EXPECT_EQ(normalize_deg(180), 180);
    EXPECT_EQ(normalize_deg(-180), 180);
    EXPECT_EQ(normalize_deg(540.5), -179.5);
}
