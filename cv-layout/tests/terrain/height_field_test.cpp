// The ground height field and the sculpt grid: lookups, brushes, growth and
// the sculpt added to the ground.

#include "cv/layout/terrain/height_field.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace cv {
namespace {

// A height of NaN stands for a node without ground. NaN compares unequal even to itself, so such
// nodes are tested with std::isnan.
const double kNaN = std::nan("");

// Heights run row by row with x fastest, so node (i, j) is h[i + j * nx]. The count is not checked
// against nx * ny, which lets a test build a field that is too short.
HeightField field(std::size_t nx, std::size_t ny, double cell, std::vector<double> h) {
    HeightField f;
    f.nx = nx;
    f.ny = ny;
    f.cell_mm = cell;
    f.heights = std::move(h);
    return f;
}

TEST(Sculpt, LookupIncludesTheFarEdge) {
    // Three by two nodes at 10 mm span x 0 … 20 and y 0 … 10, so (20, 10) is the last node and
    // still belongs to the grid.
    auto s = Sculpt::create({0, 0}, 10, 3, 2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tenths, std::vector<std::int32_t>(6, 0));
    s->tenths.back() = 50;
    EXPECT_DOUBLE_EQ(s->offset_at({20, 10}), 5);
    EXPECT_EQ(s->offset_at({20.0001, 10}), 0);
    Sculpt q{{0, 0}, 10, 2, 2, {0, 10, 20, 30}};
    // The middle of a cell weighs its four corners alike: (0 + 10 + 20 + 30) / 4 = 15 tenths, or
    // 1.5 mm.
    EXPECT_DOUBLE_EQ(q.offset_at({5, 5}), 1.5);
    q.tenths.pop_back();
    EXPECT_EQ(q.offset_at({5, 5}), 0) << "a short grid adds nothing";
    // 2^40 · 2^40 wraps to 0 in a 64-bit size_t, so a check of the product alone would let this
    // size through.
    EXPECT_FALSE(Sculpt::create({0, 0}, 10, std::size_t{1} << 40, std::size_t{1} << 40));
}

TEST(Sculpt, RaiseIsARaisedCosine) {
    auto s = *Sculpt::create({0, 0}, 10, 5, 5);
    s.raise({20, 20}, 20, 2);
    EXPECT_EQ(s.tenths[2 + 2 * 5], 20);
    EXPECT_EQ(s.tenths[3 + 2 * 5], 10) << "half at half the radius";
    EXPECT_EQ(s.tenths[4 + 2 * 5], 0) << "nothing at the radius";
    EXPECT_EQ(s.tenths[3 + 3 * 5], 4) << "round(20 · (1 + cos(π·√2/2)) / 2)";

    auto z = *Sculpt::create({0, 0}, 10, 3, 3);
    // Even with radius 0 the node right under the centre is raised; 1.26 mm is 12.6 tenths and
    // rounds to 13.
    z.raise({10, 10}, 0, 1.26);
    EXPECT_EQ(z.tenths, (std::vector<std::int32_t>{0, 0, 0, 0, 13, 0, 0, 0, 0}));
    z.raise({10, 10}, 5, 0.04);
    EXPECT_EQ(z.tenths[4], 13) << "below half a tenth";
    z.raise({10, 10}, 5, 0.05);
    EXPECT_EQ(z.tenths[4], 14);
    z.raise({10, 10}, 5, 1e300);
    EXPECT_EQ(z.tenths[4], std::numeric_limits<std::int32_t>::max()) << "saturates";
    // From the maximum, a step that is itself clamped to the 32-bit range lands at -1. The second
    // stroke reaches the minimum whether the step or the sum is clamped.
    z.raise({10, 10}, 5, -1e300);
    z.raise({10, 10}, 5, -1e300);
    EXPECT_EQ(z.tenths[4], std::numeric_limits<std::int32_t>::min());
    z.raise({10, 10}, 5, kNaN);
    EXPECT_EQ(z.tenths[4], std::numeric_limits<std::int32_t>::min()) << "a NaN adds nothing";
}

TEST(Sculpt, SmoothMovesInnerNodesToTheirNeighbours) {
    Sculpt s{{0, 0}, 10, 3, 3, {0, 0, 0, 0, 40, 0, 0, 0, 0}};
    Sculpt centre = s;
    // A radius of 1e9 makes the falloff practically 1 at the node, so the strength alone decides
    // how far it moves.
    centre.smooth(nullptr, {10, 10}, 1e9, 1);
    EXPECT_EQ(centre.tenths[4], 0) << "all the way to the neighbours' mean";
    Sculpt off = s;
    off.smooth(nullptr, {15, 10}, 10, 1);
    EXPECT_EQ(off.tenths[4], 20) << "half way at half the radius";
    Sculpt half = s;
    half.smooth(nullptr, {10, 10}, 1e9, 0.5);
    EXPECT_EQ(half.tenths[4], 20);
    // Ground that rises towards +x pulls the node up.
    HeightField g = field(3, 3, 10, {0, 1, 2, 0, 1, 2, 0, 1, 2});
    Sculpt flat{{0, 0}, 10, 3, 3, std::vector<std::int32_t>(9, 0)};
    flat.smooth(&g, {10, 10}, 1e9, 1);
    EXPECT_EQ(flat.tenths[4], 0) << "on an even slope the mean is the node's own height";
    // Node 3 is the left neighbour. The other three give (1 + 2 + 1) / 3 = 1.33 mm against the
    // node's 1 mm, so the sculpt rises by 0.33 mm, or 3 tenths.
    g.heights[3] = kNaN;
    flat.smooth(&g, {10, 10}, 1e9, 1);
    EXPECT_EQ(flat.tenths[4], 3) << "the neighbour without ground is left out";
    // In a 2 × 2 grid every node lies on the rim and lacks neighbours, so smoothing leaves it
    // alone.
    Sculpt two{{0, 0}, 10, 2, 2, {0, 40, 0, 0}};
    two.smooth(nullptr, {0, 0}, 1e9, 1);
    EXPECT_EQ(two.tenths, (std::vector<std::int32_t>{0, 40, 0, 0}));
}

TEST(Sculpt, GrowToCover) {
    Sculpt s{{0, 0}, 10, 2, 2, {1, 2, 3, 4}};
    Sculpt same = s;
    same.grow_to_cover({2, 2}, {8, 8});
    EXPECT_EQ(same, s);
    // Growth goes in whole cells: -15 needs two columns on the left, 12 one more row. Old node (i,
    // j) moves to (i + 2, j) and keeps its place on the ground.
    s.grow_to_cover({-15, 0}, {10, 12});
    EXPECT_EQ(s.origin, (Vec2{-20, 0}));
    EXPECT_EQ(s.nx, 4u);
    EXPECT_EQ(s.ny, 3u);
    EXPECT_EQ(s.tenths, (std::vector<std::int32_t>{0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0}));
    Sculpt far = s;
    far.grow_to_cover({-1e9, -1e9}, {0, 0});
    EXPECT_EQ(far, s) << "past the ground grid's limit the grid stays";
}

TEST(HeightField, LookupsAndSculpt) {
    HeightField f = field(3, 2, 10, {0, 10, kNaN, 20, 30, 40});
    EXPECT_DOUBLE_EQ(*f.height_at({5, 5}), 15);
    EXPECT_FALSE(f.height_at({15, 5})) << "a corner without ground";
    EXPECT_FALSE(f.height_at({20, 0}));
    EXPECT_FALSE(f.height_at({-1, 0}));
    // Node (20, 0) is closest but has no ground. Nodes (10, 0) and (20, 10) are then equally far,
    // √82 mm, and the one earlier in the array is expected.
    EXPECT_DOUBLE_EQ(*f.height_near({19, 1}), 10) << "the nearest node with ground";
    EXPECT_DOUBLE_EQ(*f.height_near({20, 25}), 40);
    EXPECT_FALSE(f.height_near({200, 0}));
    EXPECT_FALSE(field(1, 2, 10, {0, 0}).height_at({0, 0}));
    EXPECT_FALSE(field(2, 2, 10, {0, 0, 0}).height_at({0, 0}));

    // The one weight halves the 10 mm sculpt at node 0, giving 5. Nodes past the end of the list
    // take it in full, so node 1 becomes 10 + 10.
    f.sculpt_weights = {0.5f};
    f.add_sculpt(Sculpt{{0, 0}, 10, 2, 2, {100, 100, 100, 100}});
    EXPECT_EQ(f.heights[0], 5);
    EXPECT_EQ(f.heights[1], 20);
    EXPECT_TRUE(std::isnan(f.heights[2]));
    EXPECT_EQ(f.heights[5], 40) << "outside the sculpt grid";
}

} // namespace
} // namespace cv
