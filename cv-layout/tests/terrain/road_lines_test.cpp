// Drivable areas, wall heights, level crossings, guide samples, painted road
// lines and the small line tests they lean on.

#include "cv/layout/terrain/road_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/edge_grid.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

Road straight_road(Vec2 a, Vec2 b, double width) {
    Road r;
    r.points = {a, b};
    r.width_mm = width;
    return r;
}

// A road path along x at height z, one sample every 10 mm.
std::vector<RoadPathPoint> path_along_x(double x0, double x1, double y, double z) {
    std::vector<RoadPathPoint> out;
    // The slack keeps the sample at x1 should the sum end a hair above it; 0 to 400 gives 41
    // points.
    for (double x = x0; x <= x1 + 1e-9; x += 10)
        out.push_back({x, y, z, false});
    return out;
}

TEST(LineTests, HandlesRingsRunsCrossingsPoses) {
    EXPECT_TRUE(terrain::is_zero({{0, 0}, {1e-10, 0}}));
    EXPECT_FALSE(terrain::is_zero({{0, 0}, {1e-8, 0}}));
    EXPECT_FALSE(terrain::is_closed_ring({{0, 0}, {1, 0}, {0, 0}}));
    EXPECT_TRUE(terrain::is_closed_ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));

    // Never given a value, so it stands for a missing point. A gap ends the run before it, and a
    // run of one point is dropped because it draws no line.
    std::optional<Vec3> gap;
    auto runs = terrain::point_runs({Vec3{0, 0, 0}, Vec3{1, 0, 0}, gap, Vec3{2, 0, 0},
                                     Vec3{3, 0, 0}, Vec3{4, 0, 0}},
                                    RoadLineStyle::centre);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].points.size(), 2u);
    EXPECT_EQ(runs[1].points.size(), 3u);
    EXPECT_EQ(runs[1].style, RoadLineStyle::centre);
    EXPECT_TRUE(terrain::point_runs({Vec3{}, gap, Vec3{}}, RoadLineStyle::edge).empty());

    // Origin, direction, normal and the range 0 to 100 along it. Both edges below touch the line
    // at 5, but only the one on the normal's side counts; counting both would give a corner on the
    // line twice.
    TestLine line{{0, 0}, {1, 0}, {0, 1}, 0, 100};
    EXPECT_FALSE(geom::edge_line_crossing({{5, 0}, {5, -3}}, 0, line)) << "touching, the rest below";
    EXPECT_EQ(*geom::edge_line_crossing({{5, 0}, {5, 3}}, 0, line), 5);
    // Direction is compared without regard to sense: 170° is 10° off the line and passes, 20° does
    // not. At 120 the pose is past the range.
    EXPECT_EQ(*terrain::pose_on_line({20, 2}, 170, line), 20);
    EXPECT_FALSE(terrain::pose_on_line({20, 2}, 20, line));
    EXPECT_FALSE(terrain::pose_on_line({120, 0}, 0, line));

    Profile p;
    p.sampled = {0, 100};
    p.heights = {{0, 5}, {50, 7}, {100, 9}};
    // Only what differs from the sampled state is kept: 0 was sampled and still reads 5, so it
    // goes; 100 was sampled but changed to 12, so it stays, as does 50, never sampled. The marks
    // are cleared, so the next call keeps its list whole.
    set_profile_heights(p, {{0, 5}, {50, 8}, {100, 12}});
    EXPECT_EQ(p.heights, (std::vector<ProfilePoint>{{50, 8}, {100, 12}}));
    EXPECT_TRUE(p.sampled.empty());
    set_profile_heights(p, {{0, 5}});
    EXPECT_EQ(p.heights.size(), 1u) << "not sampled: taken whole";
}

TEST(Drivable, AreasContainsAndStretches) {
    Layout l;
    EXPECT_TRUE(drivable_areas(l).roads.empty());
    Edge e = test::straight("e", "a", "b", {0, 0}, {12, 0});
    EXPECT_EQ(drivable_areas(l).stretches_outside(e), (std::vector<std::pair<double, double>>{{0, 12}}));

    Terrain &t = l.terrain.emplace();
    // The edge is judged at samples 2 mm apart, so one stretch ends at the last sample outside, 6,
    // and the next starts at 10. The road's bounds reach half its width past the points, also at
    // the ends.
    t.roads.push_back(straight_road({8, -50}, {8, 50}, 1)); // covers only x = 8 of the edge
    t.squares.push_back({{{100, 100}, {200, 100}, {200, 200}, {100, 200}}, {}, 0, {}});
    DrivableAreas a = drivable_areas(l);
    ASSERT_EQ(a.roads.size(), 1u);
    EXPECT_EQ(a.roads[0].min, (Vec2{7.5, -50.5}));
    EXPECT_EQ(a.stretches_outside(e), (std::vector<std::pair<double, double>>{{0, 6}, {10, 12}}));
    EXPECT_TRUE(a.contains({7.5, 0}, std::nullopt, 0)) << "on the band's bound";
    EXPECT_FALSE(a.contains({7.5, 0}, 0, 0)) << "that road skipped";
    EXPECT_TRUE(a.contains({102, 150}, std::nullopt, 0));
    EXPECT_FALSE(a.contains({102, 150}, std::nullopt, 3)) << "2 mm inside, margin 3";

    Wall w;
    // With no top line the wall has one height all along; once given, the line rules, and past its
    // last point, at 500, that point's 20 holds.
    w.high_mm = 30;
    EXPECT_EQ(wall_heights_at(w, 5), (WallHeights{30.0, std::nullopt}));
    w.top = {{0, 10}, {100, 20}};
    EXPECT_EQ(*wall_heights_at(w, 500).top, 20);
}

TEST(LevelCrossings, RunsRailsAndEnds) {
    Layout l;
    l.settings.scale = 87;
    l.nodes = {test::node("a", 200, -200), test::node("b", 200, 200)};
    l.edges = {test::straight("t", "a", "b", {200, -200}, {200, 200})};
    Road r = straight_road({0, 0}, {400, 0}, 40);
    // The road meets the track level at 1.2 above the track's height; 0.4 off still makes a
    // crossing, 0.6 off does not.
    auto on = path_along_x(0, 400, 0, 1.2 + 0.4);
    auto c = road_level_crossings(l, r, on);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].rails.size(), 1u);
    EXPECT_NEAR(c[0].rails[0].x, 200, 1e-6);
    EXPECT_NEAR(c[0].rails[0].heading, 90, 1e-6);
    EXPECT_GT(200 - c[0].start.x, 33) << "beyond 25 + 8 mm";
    EXPECT_NEAR(c[0].start.heading, 180, 1e-9) << "pointing back along the road";
    EXPECT_NEAR(c[0].end.heading, 0, 1e-9);
    EXPECT_EQ(c[0].width_mm, 40);
    EXPECT_TRUE(road_level_crossings(l, r, path_along_x(0, 400, 0, 1.2 + 0.6)).empty());
    l.edges[0].tunnel = true;
    EXPECT_TRUE(road_level_crossings(l, r, on).empty());
    EXPECT_TRUE(open_edge_indices(l).empty());

    // The tunnel flag is taken back first, or no crossing would be found. The path starts 10 mm
    // before the track, so the usual 33 mm do not fit and the crossing starts with the road.
    l.edges[0].tunnel = false;
    auto starts = road_level_crossings(l, r, path_along_x(190, 400, 0, 1.2));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].start.x, 190) << "a road that starts on the track";
}

// Every edge the grid leaves out of a point's list is farther than the
// reach; the listed ones come in ascending order, each with its samples.
TEST(EdgeGrid, ListsEveryEdgeWithinReachInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Layout l;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same layout each
    // run. The shift drops the low bits, which repeat soonest in such a generator.
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 100000) / 100000.0;
    };
    for (int k = 0; k < 120; ++k) {
        // The draws sit in braced lists, which are evaluated left to right, so compilers agree on
        // which number goes where.
        const Vec2 at{next() * 4000 - 500, next() * 3000 - 200};
        const std::string id = "e" + std::to_string(k);
        if (k % 3 == 0)
            l.edges.push_back(test::edge(id, "a", "b",
                                         Arc{at, 50 + next() * 350, next() * 360, next() * 180 - 90}));
        else if (k % 3 == 1)
            l.edges.push_back(test::straight(id, "a", "b", at, at + Vec2{next() * 600, next() * 80}));
        else
            l.edges.push_back(test::edge(id, "a", "b",
                                         Polyline{{at, at + Vec2{30, 40}, at + Vec2{90, -10}}}));
    }
    // Not finite, very long, a point, and one left out of the list asked for.
    l.edges.push_back(test::straight("nan", "a", "b", {nan, 0}, {100, 100}));
    l.edges.push_back(test::straight("long", "a", "b", {-1e6, 10}, {1e6, 20}));
    l.edges.push_back(test::straight("dot", "a", "b", {700, 700}, {700, 700}));
    l.edges.push_back(test::straight("inf", "a", "b", {0, 0}, {inf, 5}));
    // Indices 5, 22, 39 and so on are left out, and the grid must not list them. The four odd
    // edges above, 120 to 123, are all asked for.
    std::vector<std::size_t> asked;
    for (std::size_t e = 0; e < l.edges.size(); ++e)
        if (e % 17 != 5)
            asked.push_back(e);

    std::vector<Vec2> points{{nan, 3}, {inf, 0}, {-1e7, -1e7}, {1e7, 1e7}, {700, 700}, {0, 15}};
    for (int k = 0; k < 250; ++k)
        points.push_back({next() * 5000 - 1000, next() * 4000 - 700});
    // With a reach of NaN or −1 no distance compares as within it, so nothing has to be listed,
    // but the grid still has to take such input.
    for (double reach : {0.0, 6.0, 40.0, 150.0, 1e7, inf, nan, -1.0}) {
        const EdgeGrid grid(l, asked, reach);
        std::size_t total = 0;
        for (const Vec2 &p : points) {
            std::vector<std::size_t> listed;
            grid.near(p, [&](const EdgeGrid::Shape &s) {
                const std::vector<Vec2> want = sample_points(l.edges[s.edge].geometry, 2.0);
                const double len = length(l.edges[s.edge].geometry);
                // Bit for bit: the edge with a NaN has NaN samples.
                EXPECT_TRUE(s.samples.size() == want.size() &&
                            std::memcmp(s.samples.data(), want.data(), want.size() * sizeof(Vec2)) == 0);
                // Compared by bytes, since a NaN length would not equal itself.
                EXPECT_EQ(std::memcmp(&s.length, &len, sizeof len), 0);
                listed.push_back(s.edge);
            });
            total += listed.size();
            // Strictly ascending, so no edge comes twice; the binary search below relies on that
            // order.
            for (std::size_t k = 1; k < listed.size(); ++k)
                ASSERT_LT(listed[k - 1], listed[k]);
            for (std::size_t e : listed)
                EXPECT_NE(e % 17, 5u);
            // One-sided: an edge within reach must be listed, but a farther one may be listed too.
            // For short reaches the count below holds the list to a quarter of 256 points times
            // 117 edges.
            for (std::size_t e : asked)
                if (project(l.edges[e].geometry, p).distance <= reach) {
                    EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), e))
                        << l.edges[e].id << " at " << p.x << ", " << p.y << " reach " << reach;
                }
        }
        // A short reach lists few edges a point: the grid does narrow.
        if (reach >= 0 && reach <= 40) {
            EXPECT_LT(total, points.size() * asked.size() / 4) << reach;
        }
    }
}

TEST(LaneLines, GuidesEdgesAndCentre) {
    Layout l;
    l.settings.scale = 87;
    auto guide = [&](const std::string &id, double y) {
        l.nodes.push_back(test::node(id + "a", 0, y));
        l.nodes.push_back(test::node(id + "b", 400, y));
        l.edges.push_back(test::straight(id, id + "a", id + "b", {0, y}, {400, y}));
        l.edges.back().guide = true;
    };
    Road r = straight_road({0, 0}, {400, 0}, 60);
    auto path = path_along_x(0, 400, 0, 5);
    DrivableAreas none;
    EXPECT_TRUE(road_lane_lines(l, r, 0, path, none).empty()) << "no guide: no lines";

    guide("g1", -20);
    auto one = road_lane_lines(l, r, 0, path, none);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].style, RoadLineStyle::edge);
    EXPECT_NEAR(one[0].points[0].y, -28.5, 1e-9) << "the negative side first, 1.5 mm in";

    guide("g2", 20);
    // Edge lines come first, then the centre line, midway between guides 40 mm apart.
    auto two = road_lane_lines(l, r, 0, path, none);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].style, RoadLineStyle::centre);
    EXPECT_NEAR(two[2].points[5].y, 0, 1e-9);

    // The second guide moved to 30 mm from the first.
    l.edges.back().geometry = Straight{{0, 10}, {400, 10}};
    EXPECT_EQ(road_lane_lines(l, r, 0, path, none).size(), 2u) << "30 mm apart: no centre line";

    // Both guides become legs here, so no guide is left to sample.
    l.turnouts.push_back(test::turnout("w", "g1a", std::nullopt, {{"g1", End::A}, {"g2", End::A}}));
    EXPECT_TRUE(guide_samples(l).empty()) << "legs of a turnout are never counted";
}

} // namespace
} // namespace cv
