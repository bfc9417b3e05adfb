// The ground mesh: grid blocks, lines kept as triangle edges, heights,
// water, and triangles only on the boards, in a canonical order.

#include "cv/layout/terrain/ground_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// nx × ny nodes from (0, 0) at cell c with heights h(x, y).
HeightField field(std::size_t nx, std::size_t ny, double c,
                  const std::function<double(double, double)> &h) {
    // Heights go in row by row with x running fastest, so node (i, j) sits at index i + j·nx.
    HeightField f;
    f.nx = nx;
    f.ny = ny;
    f.cell_mm = c;
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i)
            f.heights.push_back(h(c * i, c * j));
    return f;
}

Layout boarded(double w, double d) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", w, d));
    return l;
}

bool has_point(const GroundMesh &m, Vec3 p, double tol = 1e-9) {
    return std::any_of(m.points.begin(), m.points.end(), [&](const Vec3 &q) {
        return std::abs(q.x - p.x) <= tol && std::abs(q.y - p.y) <= tol &&
               std::abs(q.z - p.z) <= tol;
    });
}

// Every triangle counter-clockwise, its centroid on a board.
void expect_sound(const Layout &l, const GroundMesh &m) {
    for (const auto &t : m.triangles) {
        Vec3 a = m.points[t[0]], b = m.points[t[1]], c = m.points[t[2]];
        // The cross product is twice the signed area, so asking for more than zero also rules out
        // triangles collapsed to a line.
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0);
        Vec2 g{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        bool on = false;
        // The check is a box from (0, 0) to the third outline corner. That is enough for
        // rectangles left at the origin, as `boarded` makes them; a shifted or slanted board would
        // need a real inside test.
        for (const Board &bd : l.boards)
            on = on || (g.x >= 0 && g.y >= 0 && g.x <= bd.outline[2].x && g.y <= bd.outline[2].y);
        EXPECT_TRUE(on) << g.x << ", " << g.y;
    }
}

TEST(GroundMesh, UnusableFieldsAndNoBoards) {
    auto flat = field(17, 17, 10, [](double, double) { return 5.0; });
    // A layout without boards still gives a mesh, an empty one, while a field that cannot be used
    // gives no mesh at all. Callers can tell the two apart.
    auto none = GroundMesh::build(Layout{}, flat);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->points.empty());
    EXPECT_TRUE(none->triangles.empty());
    // One column of nodes spans no cell, so there is nothing to build triangles on.
    EXPECT_FALSE(
        GroundMesh::build(boarded(100, 100), field(1, 5, 10, [](double, double) { return 0.0; })));
    // One height fewer than nx · ny makes the field unusable, even though its sizes still read 17
    // × 17.
    HeightField shortf = flat;
    shortf.heights.pop_back();
    EXPECT_FALSE(GroundMesh::build(boarded(100, 100), shortf));
}

TEST(GroundMesh, FlatBlockGivesItsCornersAndTheBoardLine) {
    Layout l = boarded(160, 160);
    auto m = GroundMesh::build(l, field(17, 17, 10, [](double, double) { return 5.0; }));
    ASSERT_TRUE(m);
    // The board line every 2 cells: 32 points, the grid's corners among them.
    EXPECT_EQ(m->points.size(), 32u);
    // With the 32 points all on the outline and none inside, a triangulation has 32 − 2 = 30
    // triangles.
    EXPECT_EQ(m->triangles.size(), 30u);
    for (const Vec3 &p : m->points)
        EXPECT_EQ(p.z, 5);
    expect_sound(l, *m);
    // A second build must match the first exactly, points and triangles in the same order.
    EXPECT_EQ(*GroundMesh::build(l, field(17, 17, 10, [](double, double) { return 5.0; })), *m);
}

TEST(GroundMesh, BlocksSplitDownToABump) {
    // The bump is 1 mm at node (5, 5), above the 0.4 mm tolerance passed below, so the blocks
    // around it have to split down to single cells.
    auto f = field(17, 17, 10, [](double x, double y) { return x == 50 && y == 50 ? 1.0 : 0.0; });
    std::vector<Vec2> pts;
    // The arguments are the first node (0, 0) and the block's size in cells, 16 × 16.
    ground_mesh::grid_points(f, 0, 0, 16, 16, 0.4, pts);
    EXPECT_NE(std::find(pts.begin(), pts.end(), Vec2{50, 50}), pts.end());
    for (Vec2 n : {Vec2{40, 50}, Vec2{60, 50}, Vec2{50, 40}, Vec2{50, 60}})
        EXPECT_NE(std::find(pts.begin(), pts.end(), n), pts.end()) << n.x << ", " << n.y;
    EXPECT_EQ(std::find(pts.begin(), pts.end(), Vec2{130, 130}), pts.end())
        << "the far quarter stays one block";
    std::vector<Vec2> flat;
    ground_mesh::grid_points(field(17, 17, 10, [](double x, double) { return x / 3; }), 0, 0, 16,
                             16, 0.4, flat);
    EXPECT_EQ(flat.size(), 4u) << "a plane is flat";
    // Index 3 is node (3, 0), at x = 30. The cell asked for next starts at node (2, 0), so this is
    // one of its four corners.
    f.heights[3] = std::nan("");
    std::vector<Vec2> cell;
    ground_mesh::grid_points(f, 2, 0, 1, 1, 0.4, cell);
    EXPECT_EQ(cell, (std::vector<Vec2>{{20, 0}, {20, 10}, {30, 10}})) << "finite corners only";

    auto r = ground_mesh::resample({{0, 0}, {25, 0}}, false, 10);
    // Four points cut the 25 mm into three equal pieces of 25/3 mm, so no step is longer than the
    // 10 mm asked for and both ends are kept.
    ASSERT_EQ(r.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i].x, 25.0 * i / 3, 1e-12);
    EXPECT_EQ(ground_mesh::resample({{0, 0}, {10, 0}, {10, 10}}, true, 10).size(), 4u);
}

TEST(GroundMesh, WallFacesTakeTheGroundBeyondThem) {
    // Ground rising with y; a wall 10 mm thick along y = 100.
    Layout l = boarded(320, 320);
    l.terrain.emplace();
    Wall w;
    w.points = {{20, 100}, {140, 100}};
    w.thickness_mm = 10;
    l.terrain->walls = {w};
    // The height equals y, so a mesh point's z tells where the ground was read. The faces lie at y
    // = 95 and 105, and their heights 65 and 135 come from 30 mm beyond each, one and a half 20 mm
    // cells.
    auto m = GroundMesh::build(l, field(17, 17, 20, [](double, double y) { return y; }));
    ASSERT_TRUE(m);
    EXPECT_TRUE(has_point(*m, {60, 105, 135}));
    EXPECT_TRUE(has_point(*m, {60, 95, 65}));
    expect_sound(l, *m);
}

TEST(GroundMesh, PondBanksAndBed) {
    Layout l = boarded(320, 320);
    l.terrain.emplace();
    Water pond;
    pond.outline = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    pond.level_mm = 50;
    l.terrain->waters = {pond};
    // The ground is already at the water level, so the 0.3 mm steps down and up beside the shore
    // come from the mesh and not from the field.
    auto m = GroundMesh::build(l, field(17, 17, 20, [](double, double) { return 50.0; }));
    ASSERT_TRUE(m);
    EXPECT_TRUE(has_point(*m, {150, 100, 50}));
    EXPECT_TRUE(has_point(*m, {150, 110, 49.7}, 1e-12)) << "the water line, half a cell in";
    EXPECT_TRUE(has_point(*m, {150, 90, 50.3}, 1e-12)) << "the land line, half a cell out";
    // The margin of 1e-6 leaves out the shore itself, whose points stand at the level of 50 and
    // would fail the limit of 49.7.
    for (const Vec3 &p : m->points)
        if (p.x > 100 + 1e-6 && p.x < 200 - 1e-6 && p.y > 100 + 1e-6 && p.y < 200 - 1e-6) {
            EXPECT_LE(p.z, 49.7 + 1e-12) << p.x << ", " << p.y;
        }
    expect_sound(l, *m);
}

TEST(GroundMesh, RoadbedBesideOpenTrackOnly) {
    Layout l = boarded(320, 320);
    l.nodes = {test::node("a", 40, 160), test::node("b", 280, 160)};
    l.edges = {test::straight("e", "a", "b", {40, 160}, {280, 160})};
    auto f = field(17, 17, 20, [](double, double) { return 0.0; });
    auto m = GroundMesh::build(l, f);
    ASSERT_TRUE(m);
    for (double y : {160.0, 135.0, 185.0, 132.0, 188.0})
        EXPECT_TRUE(has_point(*m, {100, y, 0})) << y;
    expect_sound(l, *m);
    // The same track in a tunnel must leave no roadbed line at y = 135; the field is reused so
    // that the flag is the sole difference.
    l.edges[0].tunnel = true;
    auto hidden = GroundMesh::build(l, f);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(has_point(*hidden, {100, 135, 0}));
}

} // namespace
} // namespace cv
