// Roads in three dimensions: centre samples, smoothed ground, set heights,
// bridges, water and level crossings; piers under road bridges.

#include "cv/layout/terrain/road_path.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/piers.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Ground 2 m × 1 m at 50 mm cells, heights h(x, y).
HeightField ground(double (*h)(double, double)) {
    // 2000 × 1000 mm at 50 takes one node more than cells each way, 41 × 21. Heights go row by row
    // with x fastest.
    HeightField f;
    f.nx = 41;
    f.ny = 21;
    f.cell_mm = 50;
    for (std::size_t j = 0; j < f.ny; ++j)
        for (std::size_t i = 0; i < f.nx; ++i)
            f.heights.push_back(h(50.0 * i, 50.0 * j));
    return f;
}

Road road(std::vector<Vec2> pts) {
    Road r;
    r.points = std::move(pts);
    r.width_mm = 40;
    return r;
}

TEST(RoadPath, CentreSamples) {
    EXPECT_TRUE(road_centre_samples(road({{0, 0}})).points.empty());
    auto two = road_centre_samples(road({{0, 0}, {5, 0}}));
    EXPECT_EQ(two.points, (std::vector<Vec2>{{0, 0}, {5, 0}}));
    EXPECT_EQ(two.first, (std::vector<std::size_t>{0, 1}));
    Road loop = road({{0, 0}, {100, 0}, {100, 100}});
    loop.closed = true;
    auto c = road_centre_samples(loop);
    EXPECT_EQ(c.segments, 3u);
    // One entry per road point, the index of its sample, and on a closed road one more for the
    // sample that returns to the start. Sides of 100 take ten steps each, hence 0, 10, 20.
    EXPECT_EQ(c.first, (std::vector<std::size_t>{0, 10, 20, c.points.size() - 1}));
    EXPECT_EQ(c.points.back(), (Vec2{0, 0}));
    EXPECT_EQ(c.segment.back(), 2u);
}

TEST(RoadPath, GroundSetHeightsAndBridges) {
    Layout l;
    auto flat = ground([](double, double) { return 7.0; });
    auto off = road_path_3d(l, road({{5000, 0}, {5100, 0}}), flat);
    ASSERT_EQ(off.size(), 11u);
    for (const auto &p : off)
        EXPECT_EQ(p.z, 0) << "off the grid: the mean of no heights";
    for (const auto &p : road_path_3d(l, road({{100, 500}, {900, 500}}), flat))
        EXPECT_NEAR(p.z, 7, 1e-9);

    // Two set heights replace the ground, 7 here, by a straight ramp: sample 10 of 20 lies halfway
    // and gives 15.
    Road two = road({{100, 500}, {300, 500}});
    two.heights = {10, 20};
    auto ramp = road_path_3d(l, two, flat);
    EXPECT_NEAR(ramp.front().z, 10, 1e-12);
    EXPECT_NEAR(ramp[10].z, 15, 1e-12);
    EXPECT_NEAR(ramp.back().z, 20, 1e-12);

    Road three = road({{100, 500}, {300, 500}, {500, 500}});
    three.heights = {10, std::nullopt, 30};
    auto set = road_path_3d(l, three, flat);
    EXPECT_NEAR(set.front().z, 10, 1e-9);
    EXPECT_NEAR(set[20].z, 7, 1e-9) << "the free point keeps the ground";
    EXPECT_NEAR(set.back().z, 30, 1e-9);

    // A dip under a bridge segment: the bridge runs straight.
    auto dip = ground([](double x, double) { return x > 250 && x < 350 ? -50.0 : 0.0; });
    Road br = road({{100, 500}, {250, 500}, {350, 500}, {500, 500}});
    br.heights = {0, 0, 0, 0};
    br.bridges = {1};
    // Samples are 10 mm apart from x = 100, so 15 is the bank at 250 and 25 the one at 350. Both
    // banks stay off the bridge; only samples strictly between count.
    auto b = road_path_3d(l, br, dip);
    for (const auto &p : b)
        EXPECT_NEAR(p.z, 0, 1e-9);
    EXPECT_FALSE(b[15].on_bridge) << "the bank sample";
    EXPECT_TRUE(b[16].on_bridge);
    EXPECT_FALSE(b[25].on_bridge);
}

TEST(RoadPath, WaterAndCrossings) {
    Layout l;
    l.terrain.emplace();
    l.terrain->waters = {Water{{{400, 0}, {600, 0}, {600, 1000}, {400, 1000}}, {}, 5, {}, {}}};
    auto flat = ground([](double, double) { return 0.0; });
    Road r = road({{100, 500}, {900, 500}});
    r.heights = {0, 0};
    auto p = road_path_3d(l, r, flat);
    // The water level is 5. Sample 40 is at x = 500; the shore is sample 30, at 400, and one step
    // before it the road has dropped from 8 to 7.2. Ten steps reach 0, long before sample 0.
    EXPECT_NEAR(p[40].z, 8, 1e-9) << "level + 3 over the water";
    EXPECT_NEAR(p[29].z, 8 - 0.8, 1e-9) << "falling 0.8 per sample outside";
    EXPECT_NEAR(p[0].z, 0, 1e-9);

    Layout t;
    t.nodes = {test::node("a", 500, 0), test::node("b", 500, 1000)};
    t.edges = {test::straight("e", "a", "b", {500, 0}, {500, 1000})};
    t.edges[0].height_a = t.edges[0].height_b = 27.8;
    // 27.8 + 1.2 is 29 above the road's own 0 and counts as a crossing; 28.8 + 1.2 is 30, and
    // there the road keeps its height.
    auto x = road_path_3d(t, r, flat);
    EXPECT_NEAR(x[40].z, 29, 1e-9) << "29 mm off: pulled to the track + 1.2";
    t.edges[0].height_a = t.edges[0].height_b = 28.8;
    EXPECT_NEAR(road_path_3d(t, r, flat)[40].z, 0, 1e-9) << "30 mm off: over or under";
}

TEST(RoadPath, PiersUnderRoadBridges) {
    Layout l;
    l.terrain.emplace();
    Road r = road({{100, 500}, {200, 500}, {1000, 500}, {1100, 500}});
    r.heights = {50, 50, 50, 50};
    r.bridges = {1};
    l.terrain->roads = {r};
    auto flat = ground([](double, double) { return 0.0; });
    // Four spans need three piers, at 400, 600 and 800, since the bridge runs from 200 to 1000 and
    // its ends get none. The pier top stays 6 below the road's 50.
    auto p = bridge_piers(l, &flat);
    ASSERT_EQ(p.size(), 3u) << "800 mm at 200 mm: 4 spans";
    EXPECT_NEAR(p[0].pos.x, 400, 1e-9);
    EXPECT_EQ(p[0].top_mm, 44);
    EXPECT_EQ(p[0].bottom_mm, 0);
    EXPECT_EQ(p[0].width_mm, 40);
    EXPECT_TRUE(bridge_piers(l, nullptr).empty()) << "no road piers without a field";
}

} // namespace
} // namespace cv
