// Height profiles and what they lean on: the monotone interpolation, the
// outline geometry, fixed points where lines cross features, merged and
// matched profile heights, ray casts and the profile field of the ground.

#include "cv/layout/terrain/profile_points.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/ray_cast.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using PP = std::vector<ProfilePoint>;

// Two points leave no bend to shape, so the cubic is the straight line: 5 halfway. A position a
// hair past the end still counts as the end, while 101 has a value only when clamped.
TEST(ProfileInterpolation, MonotoneCubic) {
    PP line{{0, 0}, {100, 10}};
    struct Case {
        const PP *p;
        double s;
        bool clamp;
        std::optional<double> want;
    } cases[] = {
        {&line, 50, false, 5.0},         {&line, 100, false, 10.0},
        {&line, 100.0000005, false, 10.0}, {&line, 101, false, std::nullopt},
        {&line, 101, true, 10.0},        {&line, -1, false, std::nullopt},
    };
    for (const Case &c : cases) {
        auto v = terrain::interpolate_points(*c.p, c.s, c.clamp);
        ASSERT_EQ(v.has_value(), c.want.has_value()) << c.s;
        if (v) {
            EXPECT_NEAR(*v, *c.want, 1e-9) << c.s;
        }
    }
    EXPECT_FALSE(terrain::interpolate_points({}, 0, true));
    // The slope turns from 0.1 to −0.1 at the middle point, so a monotone cubic makes its tangent
    // there zero; an ordinary spline could rise above the given points.
    PP peak{{0, 0}, {100, 10}, {200, 0}};
    EXPECT_NEAR(*terrain::interpolate_points(peak, 100, false), 10, 1e-12);
    for (double s : {90.0, 99.0, 101.0, 110.0})
        EXPECT_LT(*terrain::interpolate_points(peak, s, false), 10) << "flat at the peak, no overshoot";

    // Positions wrap before the lookup: 1050 becomes 50, 1200 becomes 200 and −100 becomes 900. A
    // single point holds all round, and a ring of length 0 gives no value.
    EXPECT_NEAR(*terrain::interpolate_periodic(line, 1000, 1050), 5, 1e-9);
    PP loop{{0, 0}, {200, 20}, {900, 90}};
    EXPECT_NEAR(*terrain::interpolate_periodic(loop, 1000, 1200), 20, 1e-9);
    EXPECT_NEAR(*terrain::interpolate_periodic(loop, 1000, -100), 90, 1e-9);
    EXPECT_EQ(*terrain::interpolate_periodic({{5, 7}}, 1000, 333), 7);
    EXPECT_FALSE(terrain::interpolate_periodic(loop, 0, 5));
}

TEST(OutlineGeometry, NearestMitreCrossings) {
    std::vector<Vec2> sq{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Running length at each corner. The closing side starts at 300, so only the closed lookup
    // finds the left side, at 300 + 50; the open one ends at the last corner.
    std::vector<double> cum{0, 100, 200, 300};
    auto open = geom::nearest_on_polyline(sq, cum, {-10, 150}, false);
    EXPECT_DOUBLE_EQ(open.along, 300);
    auto closed = geom::nearest_on_polyline(sq, cum, {-10, 50}, true);
    EXPECT_DOUBLE_EQ(closed.along, 350);
    EXPECT_DOUBLE_EQ(closed.distance, 10);

    // The width is divided by the cosine of half the turn, 2 / cos 45° here. Near a reversal that
    // grows without bound, so it stops at three times the width; an end point keeps the plain
    // width.
    EXPECT_NEAR(geom::mitre_width({{0, 0}, {10, 0}, {10, 10}}, 1, 2), 2 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(geom::mitre_width({{0, 0}, {10, 0}, {0, 0.0001}}, 1, 2), 6, 1e-6);
    EXPECT_EQ(geom::mitre_width({{0, 0}, {10, 0}, {10, 10}}, 0, 2), 2);

    EXPECT_EQ(geom::segment_crossings({0, 0}, {10, 0}, {}), (std::vector<double>{0, 10}));
    // Both ends belong to the cuts. One too close to the cut before it is dropped, 0.4 after 0
    // here, and so is the far end of a segment only 0.5 long.
    EXPECT_EQ(geom::segment_crossings({0, 0}, {10, 0}, {{{0.4, -1}, {0.4, 1}}, {{5, -1}, {5, 1}}}),
              (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(geom::segment_crossings({0, 0}, {0.5, 0}, {}), (std::vector<double>{0}));
}

TEST(OutlineGeometry, BoardEdgeHeightsAndChords) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 100, 100));
    EXPECT_FALSE(board_edge_height_at(l, {50, 50})) << "no edge heights";
    l.boards[0].edge_z_mm = {0.0, 0.0, 10.0, 10.0};
    EXPECT_DOUBLE_EQ(*board_edge_height_at(l, {50, 10}), 0) << "the nearest side, not a blend";
    EXPECT_DOUBLE_EQ(*board_edge_height_at(l, {50, 90}), 10);
    EXPECT_DOUBLE_EQ(*board_edge_height_at(l, {95, 50}), 5);
    EXPECT_FALSE(board_edge_height_at(l, {150, 50}));
    l.boards[0].edge_z_mm.clear();
    l.boards[0].edge_profile = {{0, 0}, {200, 20}};
    // 150 along the ring of 400: flat slopes at both points (the ring's
    // neighbours fall away), so 20 × (3t² − 2t³) at t = 0.75.
    EXPECT_NEAR(board_edge_height_at(l, {99, 50}).value_or(0), 16.875, 1e-9);

    auto chord = board_chord(l, {-50, 30}, {150, 30}, {0, 10});
    ASSERT_TRUE(chord);
    EXPECT_NEAR((*chord)[0].x, 0, 1e-9);
    EXPECT_NEAR((*chord)[1].x, 100, 1e-9);
    EXPECT_NEAR((*chord)[0].y, 40, 1e-9) << "moved by the part of the shift across the line";
    EXPECT_FALSE(board_chord(l, {0, 0}, {0, 0}, {0, 0}));
    EXPECT_FALSE(board_chord(l, {200, 0}, {300, 0}, {0, 0}));
}

TEST(FreeBoardEdge, FreeFlagSidesAndSpans) {
    Board b = Board::rectangle("b", 400, 100); // perimeter 1000
    EXPECT_FALSE(board_free_at(b, {200, 1}));
    b.free_edge = true;
    EXPECT_TRUE(board_free_at(b, {200, 50}));
    b.free_edge = false;
    b.free_sides = {2};
    EXPECT_TRUE(board_free_at(b, {200, 99}));
    EXPECT_FALSE(board_free_at(b, {200, 1}));
    b.free_sides.clear();
    // A span may start before 0: this one covers 950 to 1000 and 0 to 30. Below, 0 to 1000 wraps
    // to one place, yet stands for the whole ring and not for nothing.
    b.free_spans = {{-50, 30}};
    EXPECT_TRUE(board_free_at(b, {20, 0}));
    EXPECT_TRUE(board_free_at(b, {0, 40})) << "960 along the ring";
    EXPECT_FALSE(board_free_at(b, {100, 0}));
    b.free_spans = {{0, 1000}};
    EXPECT_TRUE(board_free_at(b, {100, 0}));
}

TEST(RayCast, NearestHitLookThroughAndTies) {
    Layout l;
    std::vector<std::vector<ProfilePoint>> heights{{{0, 5}, {10, 5}}};
    // The profile line is met 5 mm from its start; the offset of 50 makes that 55, where the
    // profile has no height, so the ray goes on to 10.
    std::vector<terrain::FeatureLine> lines{
        {{10, -5}, {10, 5}, terrain::FeatureKind::fixed, 1, 0, 0},
        {{10, -5}, {10, 5}, terrain::FeatureKind::fixed, 2, 0, 0},
        {{5, -5}, {5, 5}, terrain::FeatureKind::profile, 0, 0, 50}, // heights end at 10
        {{0, -5}, {50, -5}, terrain::FeatureKind::fixed, 9, 0, 0},  // along the ray
    };
    // The context holds pointers, so a change to the lines or the layout counts at the next cast,
    // and both must outlive it.
    terrain::CastContext c{&lines, 1e-6, 100, &heights, &l};
    auto hit = terrain::cast_ray(c, 0, 0, 1, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->height_mm, 1) << "the earlier of two at the same distance; the profile seen through";
    EXPECT_DOUBLE_EQ(hit->distance_mm, 10);
    EXPECT_FALSE(terrain::cast_ray(c, 0, 0, -1, 0));
    lines[2].offset_mm = 0;
    EXPECT_EQ(terrain::cast_ray(c, 0, 0, 1, 0)->height_mm, 5);

    l.boards.push_back(Board::rectangle("b", 100, 100));
    l.boards[0].z_mm = 7;
    std::vector<terrain::FeatureLine> edge{
        {{100, 0}, {100, 100}, terrain::FeatureKind::board_edge, 7, 0, 0}};
    terrain::CastContext e{&edge, 1e-6, 200, &heights, &l};
    EXPECT_EQ(terrain::cast_ray(e, 50, 50, 1, 0)->height_mm, 7);
    l.boards[0].free_sides = {1};
    EXPECT_FALSE(terrain::cast_ray(e, 50, 50, 1, 0)) << "a free edge is looked through";
}

TEST(ProfilePoints, NormalizeAndMerge) {
    PP p{{10, 1}, {NAN, 2}, {5, 3}, {10.3, 4}};
    // The NaN has to go, as it has no place in an order; of 10 and 10.3, nearly the same place,
    // the lower position stays.
    terrain::normalize_profile_points(p);
    EXPECT_EQ(p, (PP{{5, 3}, {10, 1}}));

    Layout l;
    l.settings.scale = 87;
    PP own{{0, 10}, {100, 20}, {104, 25}};
    // A fixed height pushes out own points near it, within a distance that shrinks as the scale
    // number grows: at 87 those 5 mm and 1 mm away go, at 160 only the one at 1 mm.
    std::vector<FixedPoint> fixed{{105, 30, FixedPointKind::track}};
    EXPECT_EQ(terrain::merge_fixed_heights(l, own, fixed), (PP{{0, 10}, {105, 30}}));
    l.settings.scale = 160;
    EXPECT_EQ(terrain::merge_fixed_heights(l, own, fixed), (PP{{0, 10}, {100, 20}, {105, 30}}));
    EXPECT_TRUE(terrain::merge_fixed_heights(l, {}, fixed).empty());
}

TEST(ProfilePoints, FixedPointsWhereTheLineCrosses) {
    Layout l;
    l.settings.scale = 87;
    l.nodes = {test::node("a", 0, 0, 12), test::node("b", 400, 0, 12)};
    l.edges = {test::straight("e", "a", "b", {0, 0}, {400, 0})};
    l.edges[0].height_a = l.edges[0].height_b = 12;
    // The track is met 100 along; a fixed point 25 mm to each side holds the profile level across
    // it.
    auto right = fixed_points_along(l, {{200, -100}, {200, 100}});
    ASSERT_EQ(right.size(), 2u);
    EXPECT_NEAR(right[0].at_mm, 75, 1e-9);
    EXPECT_NEAR(right[1].at_mm, 125, 1e-9);
    EXPECT_EQ(right[0].height_mm, 12);
    EXPECT_EQ(right[0].kind, FixedPointKind::track);
    // 10° off the track: the sine is floored at 0.25, 100 mm either side.
    Vec2 d = dir(10) * 300;
    auto flat = fixed_points_along(l, {Vec2{200, 0} - d, Vec2{200, 0} + d});
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_NEAR(flat[0].at_mm, 200, 1e-6);
    l.edges[0].tunnel = true;
    EXPECT_TRUE(fixed_points_along(l, {{200, -100}, {200, 100}}).empty());

    Layout b;
    b.settings.scale = 87;
    b.boards.push_back(Board::rectangle("b", 500, 500));
    b.boards[0].z_mm = 4;
    // The line ends 10 mm short of the top side, near enough to get a fixed point there; its start
    // is 250 from each side and gets none.
    auto end = fixed_points_along(b, {{250, 250}, {250, 490}});
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].kind, FixedPointKind::board_edge);
    EXPECT_DOUBLE_EQ(end[0].at_mm, 240);
    b.boards[0].free_edge = true;
    EXPECT_TRUE(fixed_points_along(b, {{250, 250}, {250, 490}}).empty());
}

TEST(ProfilePoints, CrossingsMismatchesAndMatching) {
    Terrain t;
    Profile a, b, c;
    a.points = {{-100, 0}, {100, 0}};
    a.heights = {{0, 0}, {47, 6}, {200, 10}};
    b.points = {{0, -100}, {0, 100}};
    b.heights = {{0, 0}, {95, 3}, {200, 0}};
    c.points = {{-50, 0}, {50, 0}}; // along a: never crosses it
    t.profiles = {a, b, c};
    auto x = terrain::profile_crossings(t, 0);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].other, 1u);
    EXPECT_NEAR(x[0].at_mm, 100, 1e-9);
    EXPECT_NEAR(x[0].other_at_mm, 100, 1e-9);
    EXPECT_TRUE(terrain::profile_crossings(t, 7).empty());
    EXPECT_EQ(terrain::profile_crossings(t, 1).size(), 2u) << "a and c both cross b";

    auto m = terrain::profile_mismatches(t);
    ASSERT_EQ(m.size(), 1u) << "c has no heights";
    EXPECT_EQ(m[0].first, 0u);
    EXPECT_EQ(m[0].second, 1u);

    // The crossing is at 100: a's point at 97 slides onto it and keeps 6, and b's at 95 slides too
    // and gives up its 3 for that 6, so both agree there.
    t.profiles[0].heights = {{0, 0}, {97, 6}, {200, 10}};
    terrain::match_profile_crossings(t, 0, 1);
    EXPECT_EQ(t.profiles[0].heights[1], (ProfilePoint{100, 6})) << "the near point moved onto it";
    EXPECT_EQ(t.profiles[1].heights, (PP{{0, 0}, {100, 6}, {200, 0}}));
}

TEST(ProfileField, ModesAndBlends) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 600, 100));
    // Free edges give the rays no height, so the blend below comes from the profiles alone.
    l.boards[0].free_edge = true;
    Terrain t;
    EXPECT_FALSE(terrain::profile_field(l, t, 61, 11, 0, 0, 10));
    Profile one;
    one.points = {{0, 0}};
    one.heights = {{0, 1}};
    t.profiles = {one};
    EXPECT_FALSE(terrain::profile_field(l, t, 61, 11, 0, 0, 10)) << "one point";

    // Two profiles across a frame running along x, at x = 100 and 500.
    Profile frame, p1, p2;
    frame.points = {{0, 50}, {600, 50}};
    frame.frame = true;
    frame.heights = {{0, 0}}; // usable, but its line lies along the rays
    p1.points = {{100, -10}, {100, 110}};
    p1.heights = {{0, 40}, {120, 40}};
    p2.points = {{500, -10}, {500, 110}};
    p2.heights = {{0, 80}, {120, 80}};
    t.profiles = {frame, p1, p2};
    // Nodes are stored row by row, so (200, 50) is 20 + 5 · 61. Each profile weighs by the
    // distance to the other: 300/400 for p1 and 100/400 for p2, which gives 50.
    auto f = terrain::profile_field(l, t, 61, 11, 0, 0, 10);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 61u * 11u);
    // Node (200, 50): 100 mm from p1, 300 from p2; across, the board edges
    // are free and no line is seen.
    EXPECT_NEAR((*f)[20 + 5 * 61], 0.75 * 40 + 0.25 * 80, 1e-9);
    EXPECT_TRUE(std::isnan((*f)[60 + 5 * 61])) << "off the board";

    // Start and end coincide, so the vector between them is zero and cannot set the direction of
    // the rays.
    t.profiles[0].points = {{0, 50}, {50, 90}, {0, 50}};
    auto g = terrain::profile_field(l, t, 61, 11, 0, 0, 10);
    ASSERT_TRUE(g) << "a closed frame gives no direction: undirected";
    EXPECT_NEAR((*g)[30 + 5 * 61], 60, 1.0) << "half-way between the two";
}

} // namespace
} // namespace cv
