// Terrain lines as polylines, default handles, walking along polylines and
// ear clipping.

#include "cv/layout/terrain/outline.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"

namespace cv {
namespace {

using terrain::outline_polyline;

TEST(Outline, StraightLinesComeBackAsTheyAre) {
    std::vector<Vec2> tri{{0, 0}, {100, 0}, {0, 100}};
    // The limit for a handle that counts lies between these 1e-10 mm and the 1e-9 mm of the road
    // below, which already makes a curve.
    std::vector<Handles> tiny(3, Handles{{1e-10, 0}, {0, 1e-10}});
    EXPECT_EQ(outline_polyline(tri, tiny, true), tri);
    EXPECT_EQ(outline_polyline(tri, {}, false), tri);
    EXPECT_FALSE(terrain::has_curves(tiny));
    Terrain t;
    t.walls.push_back(Wall{tri, tiny, {}, {}, {}, {}, {}, {}});
    EXPECT_FALSE(terrain::has_curves(t));
    // One handle entry for three points: the list may be shorter than the line.
    t.roads.push_back(Road{tri, {{{0, 0}, {0, 1e-9}}}, 10, {}, false, {}, {}, {}});
    EXPECT_TRUE(terrain::has_curves(t));
}

TEST(Outline, CurvesStepByTheirControlPolygon) {
    // A 10 mm edge with a small handle: 4 steps; a 400 mm one: 64.
    auto shortc = outline_polyline({{0, 0}, {10, 0}}, {{{}, {0, 0.001}}}, false);
    // Each step adds a point to the starting one, hence 4 steps and 5 points.
    EXPECT_EQ(shortc.size(), 5u);
    EXPECT_EQ(shortc.back(), (Vec2{10, 0})) << "ends on its last point";
    auto longc = outline_polyline({{0, 0}, {400, 0}}, {{{}, {0, 0.001}}}, false);
    EXPECT_EQ(longc.size(), 65u);
    std::vector<Vec2> tri{{0, 0}, {100, 0}, {0, 100}};
    std::vector<Handles> h;
    for (std::size_t i = 0; i < 3; ++i)
        h.push_back(terrain::auto_handles(tri, i, true));
    for (const Handles &x : h)
        EXPECT_GT(x.ahead.length(), 1) << "every corner of a closed triangle";
    // In a closed ring the last edge leads back to the start, so its end point is left out and the
    // final point stops one step short.
    auto ring = outline_polyline(tri, h, true);
    EXPECT_GT(ring.size(), 12u);
    EXPECT_EQ(ring.front(), tri[0]);
    EXPECT_NE(ring.back(), tri[0]) << "the closing point is not repeated";
    // The ends of an open line have a neighbour on one side and so get no handles.
    EXPECT_EQ(terrain::auto_handles(tri, 0, false), Handles{});
    EXPECT_EQ(terrain::auto_handles(tri, 2, false), Handles{});
    // The neighbours lie level, so the handles run along x. Each is a third as long as its edge:
    // √1800 / 3 ≈ 14.14 mm.
    Handles mid = terrain::auto_handles({{0, 0}, {30, 30}, {60, 0}}, 1, false);
    EXPECT_NEAR(mid.ahead.x, std::hypot(30, 30) / 3, 1e-12);
    EXPECT_NEAR(mid.back.x, -std::hypot(30, 30) / 3, 1e-12);
}

TEST(Outline, BoardEdgesKeepCorners) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 1000, 500));
    std::vector<Vec2> pts{{100, 5}, {200, 5.01}, {300, 50}, {400, 5.01}};
    // Taken as closed, so the first point has neighbours on both sides and stays bare just because
    // of the board's edge: 5 mm away still counts as on it, 5.01 mm does not.
    auto h = terrain::auto_handles_all(l, pts, true);
    EXPECT_EQ(h[0], Handles{});
    EXPECT_NE(h[1], Handles{});
}

TEST(Outline, WalkAndRing) {
    // The doubled first point makes an edge of length 0, which shows up as a repeated 0 in the
    // lengths.
    std::vector<Vec2> p{{0, 0}, {0, 0}, {10, 0}, {10, 10}};
    auto len = geom::cumulative_lengths(p);
    EXPECT_EQ(len, (std::vector<double>{0, 0, 10, 20}));
    // Distances before the start or past the end are held to the end points.
    EXPECT_EQ(geom::point_at_distance(p, len, -5).first, (Vec2{0, 0}));
    EXPECT_EQ(geom::point_at_distance(p, len, 50).first, (Vec2{10, 10}));
    // 15 mm is 5 mm into the last edge, which starts at length 10 and runs along +y.
    EXPECT_EQ(geom::point_at_distance(p, len, 15), (std::pair{Vec2{10, 5}, Vec2{0, 1}}));
    // A line without length has no direction of its own; (1, 0) stands in, where dividing by the
    // length would give NaN.
    std::vector<Vec2> z{{3, 3}, {3, 3}};
    EXPECT_EQ(geom::point_at_distance(z, geom::cumulative_lengths(z), 0).second, (Vec2{1, 0}));
    EXPECT_EQ(geom::point_at_distance({}, {}, 3), (std::pair{Vec2{0, 0}, Vec2{1, 0}}));
    auto r = geom::closed_ring_lengths({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(r.points.size(), 4u);
    EXPECT_NEAR(r.perimeter, 20 + std::hypot(10, 10), 1e-12);
    // The letters have no zero digit, so the count starts afresh at each length: 26 single
    // letters, then 26 · 26 = 676 pairs up to index 701.
    EXPECT_EQ(terrain::column_letters(0), "A");
    EXPECT_EQ(terrain::column_letters(25), "Z");
    EXPECT_EQ(terrain::column_letters(26), "AA");
    EXPECT_EQ(terrain::column_letters(27), "AB");
    EXPECT_EQ(terrain::column_letters(701), "ZZ");
    EXPECT_EQ(terrain::column_letters(702), "AAA");
}

TEST(Outline, EarClipping) {
    using Tri = std::array<std::size_t, 3>;
    std::vector<Vec2> ccw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<Vec2> cw(ccw.rbegin(), ccw.rend());
    // Both windings must give counterclockwise triangles, so the indices of the clockwise list run
    // backwards. The exact lists also pin the order in which ears are cut.
    EXPECT_EQ(geom::triangulate_polygon(ccw), (std::vector<Tri>{{3, 0, 1}, {1, 2, 3}}));
    EXPECT_EQ(geom::triangulate_polygon(cw), (std::vector<Tri>{{0, 3, 2}, {2, 1, 0}}));
    // The corner at (10, 10) points inwards. A triangle laid across the notch would spoil the sum
    // of 20 · 10 + 10 · 10 = 300.
    std::vector<Vec2> ell{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    auto t = geom::triangulate_polygon(ell);
    ASSERT_EQ(t.size(), 4u);
    double area = 0;
    for (const Tri &x : t) {
        // Half the cross product of two sides is the signed area, positive for a counterclockwise
        // triangle.
        double a = ((ell[x[1]] - ell[x[0]]).x * (ell[x[2]] - ell[x[0]]).y -
                    (ell[x[1]] - ell[x[0]]).y * (ell[x[2]] - ell[x[0]]).x) /
                   2;
        EXPECT_GT(a, 0);
        area += a;
    }
    EXPECT_DOUBLE_EQ(area, 300);
    EXPECT_TRUE(geom::triangulate_polygon({{0, 0}, {1, 1}}).empty());
    // A bow tie has no ear after its first cut: what was found, no final triangle.
    EXPECT_LE(geom::triangulate_polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}}).size(), 2u);
}

} // namespace
} // namespace cv
