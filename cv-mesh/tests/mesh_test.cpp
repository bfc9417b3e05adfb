// The mesh's transforms, the placeholder prism and the footprint outline.

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/mesh/mesh.hpp"

namespace cv::mesh {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance takes up the rounding of sines and cosines, which leave a tiny remainder where 0
// is wanted. A NaN coordinate fails the check.
void expect_near(const Point &got, const Point &want) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-9) << k;
}

// A polygon of n corners gives n - 2 triangles, all starting at its first corner; fewer than three
// corners give none.
TEST(MeshFan, SharesTheFirstCorner) {
    struct Case {
        std::vector<std::uint32_t> corners;
        std::vector<Triangle> want;
    };
    const Case cases[] = {
        {{}, {}},
        {{4, 7}, {}},
        {{0, 1, 2}, {{0, 1, 2}}},
        {{9, 1, 2, 3, 4}, {{9, 1, 2}, {9, 2, 3}, {9, 3, 4}}},
    };
    for (const Case &c : cases) {
        // The list starts with a triangle already in it, to show that `fan` appends and does not
        // replace.
        std::vector<Triangle> got{{5, 5, 5}};
        formats::fan(c.corners, got);
        std::vector<Triangle> want{{5, 5, 5}};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(got, want) << c.corners.size();
    }
}

TEST(MeshCheckIndices, FindsTheFirstMissingPoint) {
    Mesh m{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}};
    EXPECT_TRUE(formats::check_indices(m).ok());
    EXPECT_TRUE(formats::check_indices(Mesh{}).ok());
    // With three points the highest valid index is 2, so 3 is the first one past the end.
    m.triangles.push_back({0, 3, 1});
    auto st = formats::check_indices(m);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "a face names a point the file does not have");
}

TEST(MeshTransforms, ToZUpMillimetres) {
    // The triangle names points the mesh does not hold, so the transform has to carry indices over
    // without looking them up.
    const Mesh m{{{1, 2, 3}}, {{0, 1, 2}}};
    struct Case {
        UpAxis up;
        double to_mm;
        Point point;
        Triangle triangle;
    };
    // From y up, (x, y, z) becomes (x, -z, y), a rotation that keeps the winding. From left-handed
    // y up it becomes (x, z, y), which mirrors the model, so two corners are swapped to keep the
    // faces pointing the same way.
    const Case cases[] = {
        {UpAxis::ZUp, 25.4, {25.4, 50.8, 76.2}, {0, 1, 2}},
        {UpAxis::YUp, 1000, {1000, -3000, 2000}, {0, 1, 2}},
        {UpAxis::YUpLeftHanded, 1000, {1000, 3000, 2000}, {0, 2, 1}},
    };
    for (const Case &c : cases) {
        Mesh got = m.to_z_up_mm(c.up, c.to_mm);
        expect_near(got.points[0], c.point);
        EXPECT_EQ(got.triangles[0], c.triangle);
    }
    EXPECT_EQ(m.points[0], (Point{1, 2, 3})); // the input is left alone
}

TEST(MeshTransforms, TurnStandAndMove) {
    const Mesh m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}};
    // Positive angles turn counter-clockwise seen from above: x goes to y, and y to -x.
    Mesh turned = m.turned(90);
    expect_near(turned.points[0], {0, 1, 0});
    expect_near(turned.points[1], {-1, 0, 0});
    Mesh up = m.stood_up();
    // Standing up only swaps coordinates and changes a sign, so exact equality holds, unlike after
    // a turn.
    EXPECT_EQ(up.points[1], (Point{0, 0, 1}));
    EXPECT_EQ(up.points[2], (Point{0, -1, 0}));
    Mesh moved = m.translated({10, 20, 30});
    EXPECT_EQ(moved.points[2], (Point{10, 20, 31}));
    EXPECT_EQ(moved.triangles, m.triangles);
    Mesh odd{{{kNaN, 1, 2}}, {}};
    // NaN equals nothing, itself included, hence isnan.
    EXPECT_TRUE(std::isnan(odd.turned(0).points[0][0]));
}

TEST(MeshTransforms, SizeIgnoresNotANumber) {
    EXPECT_EQ((Mesh{{{5, 5, 5}}, {}}.size()), (Point{0, 0, 0}));
    // Without points the extent is minus infinity on each axis, not 0, so a caller can tell an
    // empty mesh from a single point.
    EXPECT_EQ(Mesh{}.size(), (Point{-kInf, -kInf, -kInf}));
    // Only the coordinate that is NaN is skipped, not its whole point: x runs from -1 to 2, y from
    // 3 to 4, z from 1 to 5.
    Mesh m{{{0, kNaN, 1}, {2, 3, kNaN}, {-1, 4, 5}}, {}};
    EXPECT_EQ(m.size(), (Point{3, 1, 4}));
}

TEST(MeshTransforms, FootCentreAveragesTheBase) {
    // A mast: base points at z 0 and 0.4, an arm reaching out at z 60.
    Mesh mast{{{0, 0, 0}, {4, 0, 0.4}, {4, 4, 0.4}, {0, 4, 0.4}, {40, 0, 60}, {kNaN, kNaN, kNaN}},
              {}};
    // The argument is the height above the lowest point that still counts as base. At 0.5 the four
    // base points average to (2, 2); at 0.1 only the first is left. The arm and the NaN point do
    // not count.
    EXPECT_EQ(mast.foot_centre(0.5), (PlanPoint{2, 2}));
    EXPECT_EQ(mast.foot_centre(0.1), (PlanPoint{0, 0}));
    EXPECT_EQ(Mesh{}.foot_centre(0.5), (PlanPoint{0, 0}));
}

TEST(MeshPrism, BoxPointsAndFaces) {
    Mesh box = Mesh::prism(40, 20, 10, false);
    // Four bottom corners, four top corners, then the centres of bottom (8) and top (9). Each side
    // adds four triangles in order: two for the wall, one on the top, one on the bottom.
    ASSERT_EQ(box.points.size(), 10u);
    ASSERT_EQ(box.triangles.size(), 16u);
    const std::vector<Point> points{{-20, -10, 0},  {20, -10, 0},  {20, 10, 0},  {-20, 10, 0},
                                    {-20, -10, 10}, {20, -10, 10}, {20, 10, 10}, {-20, 10, 10},
                                    {0, 0, 0},      {0, 0, 10}};
    EXPECT_EQ(box.points, points);
    const std::vector<Triangle> first{{0, 1, 5}, {0, 5, 4}, {9, 4, 5}, {8, 1, 0}};
    EXPECT_EQ(std::vector<Triangle>(box.triangles.begin(), box.triangles.begin() + 4), first);
    EXPECT_EQ(box.triangles.back(), (Triangle{8, 0, 3})); // the last side wraps to corner 0
}

// Every face of both prisms points out of the solid: its normal points away
// from the prism's middle.
TEST(MeshPrism, FacesPointOutward) {
    for (bool round : {false, true}) {
        Mesh m = Mesh::prism(30, 18, 12, round);
        for (const Triangle &t : m.triangles) {
            const Point &a = m.points[t[0]], &b = m.points[t[1]], &c = m.points[t[2]];
            Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                    u[0] * v[1] - u[1] * v[0]};
            // The centre of the face relative to the middle of the prism, which is 12 high and
            // stands on z = 0, hence the 6. The solid is convex, so an outward normal has a
            // positive product with this vector; a face without area would give 0 and fail.
            Point mid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                      (a[2] + b[2] + c[2]) / 3 - 6};
            EXPECT_GT(n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2], 0) << round;
        }
    }
}

TEST(MeshPrism, RoundRings) {
    Mesh m = Mesh::prism(30, 30, 5, true);
    // Two rings of 48 points and two centres; 48 sides of four triangles. Point 12 is a quarter of
    // the way round, at 90 degrees.
    ASSERT_EQ(m.points.size(), 98u);
    ASSERT_EQ(m.triangles.size(), 192u);
    expect_near(m.points[12], {0, 15, 0});
    expect_near(m.points[24], {-15, 0, 0});
    expect_near(m.points[48 + 36], {0, -15, 5});
    // The last side's triangles wrap to index 0 of each ring.
    EXPECT_EQ(m.triangles[4 * 47], (Triangle{47, 0, 48}));
    EXPECT_EQ(m.triangles[4 * 47 + 1], (Triangle{47, 48, 95}));
}

// The hull starts at the point with the smallest x, then smallest y, and runs counter-clockwise.
// Height is ignored, so points above one another count once, and points inside an edge are left
// out. Fewer than three corners come back as they are, sorted.
TEST(MeshFootprint, ConvexHullCounterClockwise) {
    struct Case {
        const char *name;
        std::vector<Point> points;
        std::vector<PlanPoint> want;
    };
    const Case cases[] = {
        {"unit cube",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"empty", {}, {}},
        {"one point", {{3, 4, 5}}, {{3, 4}}},
        {"two points sorted", {{5, 0, 0}, {1, 2, 0}, {5, 0, 9}}, {{1, 2}, {5, 0}}},
        {"on one line", {{2, 2, 0}, {0, 0, 0}, {1, 1, 0}, {3, 3, 0}}, {{0, 0}, {3, 3}}},
        {"collinear edge points dropped",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"points that are not finite left out",
         {{0, 0, 0}, {kNaN, 0, 0}, {1, 0, 0}, {0, kInf, 0}, {0, 1, 0}, {-kInf, 5, 0}},
         {{0, 0}, {1, 0}, {0, 1}}},
        {"only not finite", {{kNaN, 1, 0}}, {}},
    };
    for (const Case &c : cases) {
        Mesh m{c.points, {}};
        // Exact equality works because the hull picks input points and computes no new
        // coordinates.
        EXPECT_EQ(m.footprint(), c.want) << c.name;
    }
}

// The hull of many points, whose inner points are set aside before the
// sort, equals the plain monotone chain over all of them.
TEST(MeshFootprint, LargeCloudsMatchThePlainChain) {
    // Builds the lower chain from left to right, then the upper one back. It needs at least two
    // distinct points, which the clouds below provide.
    auto plain = [](std::vector<PlanPoint> p) {
        std::sort(p.begin(), p.end());
        p.erase(std::unique(p.begin(), p.end()), p.end());
        // Positive when o, a, b turn left: (0, 0), (1, 0), (1, 1) gives 1. Zero means they lie on
        // one line, and the `<= 0` below drops those middle points too.
        auto turn = [](const PlanPoint &o, const PlanPoint &a, const PlanPoint &b) {
            return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
        };
        std::vector<PlanPoint> h;
        for (const PlanPoint &q : p) {
            while (h.size() >= 2 && turn(h[h.size() - 2], h.back(), q) <= 0)
                h.pop_back();
            h.push_back(q);
        }
        // The rightmost point is taken off because the way back starts by adding it again.
        h.pop_back();
        const std::size_t k = h.size();
        for (auto it = p.rbegin(); it != p.rend(); ++it) {
            // `k + 2` keeps the way back from removing points of the finished lower chain.
            while (h.size() >= k + 2 && turn(h[h.size() - 2], h.back(), *it) <= 0)
                h.pop_back();
            h.push_back(*it);
        }
        // The way back ends at the starting point, which is already first in the list.
        h.pop_back();
        return h;
    };
    // A fixed seed gives the same clouds in every run.
    std::uint64_t seed = 7;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 53 bits and divides by 2 to the 53rd, giving a double from 0 up to but
        // not including 1. The multiplication above wraps, which is well defined for unsigned
        // numbers.
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (int shape = 0; shape < 4; ++shape) {
        Mesh m;
        for (int i = 0; i < 20000; ++i) {
            double a = next() * 6.283185307179586, r = next();
            switch (shape) {
            case 0: // a disc
                m.points.push_back({r * std::cos(a) * 50, r * std::sin(a) * 50, 0});
                break;
            case 1: // a grid, many points on each side
                // 20000 points on 40 by 40 places force many duplicates and long rows on one line.
                m.points.push_back({std::floor(next() * 40), std::floor(next() * 40), 0});
                break;
            case 2: // a sliver far from the origin
                m.points.push_back({1e6 + next() * 1000, 2e6 + next() * 1e-3, 0});
                break;
            default: // a ring
                // Every point is on the outline of an ellipse and `r` only sets the height, so
                // hardly any point is an inner one.
                m.points.push_back({std::cos(a) * 80, std::sin(a) * 30, r});
            }
        }
        std::vector<PlanPoint> all;
        for (const Point &p : m.points)
            all.push_back({p[0], p[1]});
        EXPECT_EQ(m.footprint(), plain(all)) << shape;
    }
}

} // namespace
} // namespace cv::mesh
