// The vertical section along a drawn line: samples of ground and boards,
// and the track, walls, water and roads it meets.

#include "cv/layout/terrain/section.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

TEST(Section, SamplingAndLimits) {
    Layout l;
    // One point, or two equal ones, give a line without length. The section then stays empty
    // instead of holding a single sample at 0.
    for (auto line : {std::vector<Vec2>{{1, 1}}, std::vector<Vec2>{{1, 1}, {1, 1}}}) {
        LineSection s = section_along(l, line, nullptr, 5);
        EXPECT_EQ(s.length_mm, 0);
        EXPECT_TRUE(s.ground.empty() && s.boards.empty() && s.tracks.empty());
    }
    // At the asked 1 mm this line would need 100001 samples. The step is widened to 100000 / 20000
    // = 5 mm instead, which bounds the work for a long line.
    LineSection far = section_along(l, {{0, 0}, {100000, 0}}, nullptr, 1);
    ASSERT_EQ(far.ground.size(), 20001u);
    EXPECT_DOUBLE_EQ(far.ground[1].at_mm, 5);
    EXPECT_EQ(section_along(l, {{0, 0}, {10, 0}}, nullptr, 0.2).ground.size(), 11u)
        << "0.2 mm counts as 1 mm";

    l.boards.push_back(Board::rectangle("b", 50, 50));
    l.boards[0].z_mm = 3;
    HeightField f;
    f.nx = f.ny = 2;
    f.cell_mm = 100;
    f.heights = {1, 1, 1, 1};
    LineSection s = section_along(l, {{10, 10}, {90, 10}}, &f, 10);
    EXPECT_EQ(s.ground[0].height_mm, 1.0);
    EXPECT_EQ(s.boards[0].height_mm, 3.0);
    // The last sample is at x = 90, beyond the 50 mm board, so it has no board height at all; a 0
    // would read as a real surface.
    EXPECT_FALSE(s.boards.back().height_mm);
}

TEST(Section, TracksWallsWatersRoads) {
    Layout l;
    l.settings.scale = 87;
    l.nodes = {test::node("a", 0, 0, 7), test::node("b", 400, 0, 7)};
    l.edges = {test::straight("t", "a", "b", {0, 0}, {400, 0})};
    l.edges[0].height_a = l.edges[0].height_b = 7;
    // The crossing at 100 mm falls exactly on sample 20, where two pieces of the sampled line
    // meet. Both pieces touch the track there, yet it may be listed only once.
    LineSection s = section_along(l, {{200, -100}, {200, 100}}, nullptr, 5);
    ASSERT_EQ(s.tracks.size(), 1u) << "through a sample: once";
    EXPECT_DOUBLE_EQ(s.tracks[0].at_mm, 100);
    EXPECT_DOUBLE_EQ(s.tracks[0].height_mm, 7);
    EXPECT_DOUBLE_EQ(s.tracks[0].half_width_mm, 25);
    // The half width grows as the crossing gets shallower, by 1 / sine of the angle. At 10 degrees
    // that would be 25 / 0.174, about 144 mm; with the sine held at 0.25 or more it stops at 25 /
    // 0.25 = 100.
    Vec2 d = dir(10) * 100;
    LineSection shallow = section_along(l, {Vec2{203, 0} - d, Vec2{203, 0} + d}, nullptr, 5);
    ASSERT_EQ(shallow.tracks.size(), 1u);
    EXPECT_DOUBLE_EQ(shallow.tracks[0].half_width_mm, 100) << "the sine floored at 0.25";

    Terrain &t = l.terrain.emplace();
    Wall w;
    w.points = {{0, 50}, {400, 50}};
    w.high_mm = 40;
    w.low_mm = 10;
    t.walls.push_back(w);
    Water water;
    // The outline encloses the whole section line, so no shore is crossed and the span must come
    // from the line's ends, 0 and 200.
    water.outline = {{-10, -500}, {500, -500}, {500, 500}, {-10, 500}};
    water.level_mm = 2;
    t.waters.push_back(water);
    Road r;
    r.points = {{0, -60}, {400, -60}};
    r.width_mm = 30;
    r.heights = {9.0, 9.0};
    t.roads.push_back(r);
    s = section_along(l, {{200, -100}, {200, 100}}, nullptr, 5);
    ASSERT_EQ(s.walls.size(), 1u);
    EXPECT_DOUBLE_EQ(s.walls[0].at_mm, 150);
    EXPECT_DOUBLE_EQ(s.walls[0].low_mm, 10);
    EXPECT_DOUBLE_EQ(s.walls[0].high_mm, 40);
    ASSERT_EQ(s.waters.size(), 1u);
    EXPECT_EQ(s.waters[0], (SectionWater{0, 200, 2})) << "wholly in the water";
    EXPECT_TRUE(s.roads.empty()) << "no ground, no roads";

    // A road is listed only with a height field, even when it brings its own heights. This one
    // cell reaches from -500 to 500 both ways and so covers the line.
    HeightField f;
    f.nx = f.ny = 2;
    f.cell_mm = 1000;
    f.origin = {-500, -500};
    f.heights = {0, 0, 0, 0};
    s = section_along(l, {{200, -100}, {200, 100}}, &f, 5);
    ASSERT_EQ(s.roads.size(), 1u);
    // The road covers y = -75 to -45, its centre line plus and minus 15. Measured from the start
    // at y = -100 that is 25 to 55 mm.
    EXPECT_DOUBLE_EQ(s.roads[0].from_mm, 25);
    EXPECT_DOUBLE_EQ(s.roads[0].to_mm, 55);
    EXPECT_DOUBLE_EQ(s.roads[0].height_mm, 9);
}

// Each road crossed takes the heights it has alone, held level with its
// own track where it crosses that; the section samples the track once for
// every road.
TEST(Section, RoadsKeepTheirOwnLevelCrossings) {
    Layout l;
    l.settings.scale = 87;
    l.nodes = {test::node("a", 100, -300), test::node("b", 100, 300), test::node("c", 1100, -300),
               test::node("d", 1100, 300)};
    l.edges = {test::straight("t1", "a", "b", {100, -300}, {100, 300}),
               test::straight("t2", "c", "d", {1100, -300}, {1100, 300})};
    l.edges[0].height_a = l.edges[0].height_b = 27.8;
    l.edges[1].height_a = l.edges[1].height_b = 10;
    Terrain &t = l.terrain.emplace();
    Road a, b;
    a.points = {{0, -60}, {400, -60}};
    b.points = {{900, 60}, {1300, 60}};
    a.width_mm = b.width_mm = 30;
    t.roads = {a, b};
    HeightField f;
    f.nx = f.ny = 2;
    f.cell_mm = 4000;
    f.origin = {-2000, -2000};
    f.heights = {0, 0, 0, 0};
    // The middle leg runs at y = 100, clear of both roads, whose edges reach y = 75 at most. Each
    // road is thus crossed once, a on the first leg and b on the last.
    const LineSection s =
        section_along(l, {{200, -100}, {200, 100}, {1150, 100}, {1150, -100}}, &f, 5);
    ASSERT_EQ(s.roads.size(), 2u);
    // The indices rest on path points 10 mm apart: the section meets a 200 mm from its start (20)
    // and b 250 mm from its start (25). Another spacing would compare the wrong places.
    const double alone_a = road_path_3d(l, a, f)[20].z, alone_b = road_path_3d(l, b, f)[25].z;
    EXPECT_GT(alone_a, 15) << "pulled up towards its track at 29 mm";
    EXPECT_GT(alone_b, 5) << "towards its track at 11.2 mm";
    EXPECT_NEAR(s.roads[0].height_mm, alone_a, 1e-9);
    EXPECT_NEAR(s.roads[1].height_mm, alone_b, 1e-9);
}

TEST(Section, WallFacesFollowTheMonotoneProfile) {
    Layout l;
    Wall w;
    w.points = {{0, 0}, {50, 0}, {100, 0}};
    // The profile's last point lies beyond the 100 mm wall but still shapes it: it makes 100 a
    // peak, where the slope is 0. Halfway up, with a slope of 0.1 at the start, the curve gives 5
    // + 100 * (0.1 - 0) / 8 = 6.25.
    w.top = {{0, 0}, {100, 10}, {200, 0}};
    w.low_mm = 0;
    auto faces = wall_face_heights(l, w, nullptr);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_DOUBLE_EQ(faces[1].upper, 6.25) << "flat at the peak, not the straight 5";
    EXPECT_DOUBLE_EQ(faces[2].upper, 10);
}

TEST(Section, RoadCurvePoints) {
    Road r;
    EXPECT_TRUE(road_curve_points(r).empty());
    r.points = {{0, 0}, {5, 0}};
    EXPECT_EQ(road_curve_points(r), (std::vector<Vec2>{{0, 0}, {5, 0}}));
}

} // namespace
} // namespace cv
