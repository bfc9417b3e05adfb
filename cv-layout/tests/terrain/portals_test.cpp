// Tunnel portals at the mouths of tunnel track, their wing walls, the
// scaled terrain defaults, water split into reaches and the flattened terrain.

#include "cv/layout/terrain/portals.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/water.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// An open edge a → m along +x (100 mm), then the tunnel m → t.
Layout mouth_at_m(double y = 0, const std::string &p = "") {
    // The prefix keeps the ids of two such layouts apart, so that they can be joined into one; y
    // sets the tracks side by side.
    Layout l;
    l.nodes = {test::node(p + "a", 0, y), test::node(p + "m", 100, y), test::node(p + "t", 400, y)};
    l.edges = {test::straight(p + "open", p + "a", p + "m", {0, y}, {100, y}),
               test::straight(p + "tun", p + "m", p + "t", {100, y}, {400, y})};
    l.edges[1].tunnel = true;
    return l;
}

TEST(TunnelPortals, DefaultsShiftsAndMatching) {
    Layout l = mouth_at_m();
    auto p = tunnel_portals(l);
    // The far end t is also an end of the tunnel, but no open track meets it there, so it gets no
    // portal.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].node, "m");
    EXPECT_EQ(p[0].pos, (Vec2{100, 0}));
    EXPECT_DOUBLE_EQ(p[0].heading, 180) << "facing out, along the open track";
    EXPECT_EQ(p[0].width_mm, 70);
    EXPECT_EQ(p[0].height_mm, 91);
    EXPECT_EQ(p[0].style, WallStyle::natural_stone);

    l.terrain.emplace();
    l.terrain->portal_style = WallStyle::brick;
    // Two records for the same node. A positive shift moves the portal out along the open track:
    // 100 - 250 would be x = -150, so it is held at the edge's end, x = 0.
    l.terrain->portals = {Portal{"m", 250, 50.0, {}, {}, 0.0, {}},
                          Portal{"m", 0, 99.0, {}, {}, {}, {}}};
    p = tunnel_portals(l);
    EXPECT_EQ(p[0].pos, (Vec2{0, 0})) << "a shift past the open edge stops at its far end";
    EXPECT_EQ(p[0].width_mm, 50) << "the first record wins";
    EXPECT_EQ(p[0].style, WallStyle::brick);
    EXPECT_FALSE(p[0].cliff_mm) << "0 is no cliff";
    // A negative shift goes into the tunnel: 100 + 30 = 130. The heading must not turn round with
    // it.
    l.terrain->portals[0].shift_mm = -30;
    p = tunnel_portals(l);
    EXPECT_EQ(p[0].pos, (Vec2{130, 0}));
    EXPECT_DOUBLE_EQ(p[0].heading, 180) << "inside the tunnel, still facing out";

    // The mouth the other way round: a heading of -90 becomes 270.
    Layout d;
    d.nodes = {test::node("a", 0, 100), test::node("m", 0, 0), test::node("t", 0, -300)};
    // Here the open edge starts at the mouth and the tunnel edge ends there, the reverse of
    // mouth_at_m in neither case but the first, so edge direction must not decide which way is
    // out.
    d.edges = {test::straight("open", "m", "a", {0, 0}, {0, 100}),
               test::straight("tun", "t", "m", {0, -300}, {0, 0})};
    d.edges[1].tunnel = true;
    d.terrain.emplace();
    // Ten millimetres inside, the heading is read from the tunnel edge, which runs towards the
    // mouth along +y.
    d.terrain->portals = {Portal{"m", -10, {}, {}, {}, {}, {}}};
    EXPECT_DOUBLE_EQ(tunnel_portals(d).at(0).heading, 90);
    d.terrain->portals[0].shift_mm = 0;
    // With no shift the heading comes from the open edge, now along -y. Headings are kept from 0
    // up to 360.
    d.edges[0] = test::straight("open", "m", "a", {0, 0}, {0, -100});
    EXPECT_DOUBLE_EQ(tunnel_portals(d).at(0).heading, 270);
}

TEST(TunnelPortals, DoubleTrackMergesIntoOneArch) {
    Layout l = mouth_at_m(0, "");
    Layout two = mouth_at_m(50, "x");
    l.nodes.insert(l.nodes.end(), two.nodes.begin(), two.nodes.end());
    l.edges.insert(l.edges.end(), two.edges.begin(), two.edges.end());
    // Raises the second open track by 10 mm. The shared arch stands at the lower track, z 0, and
    // gains the difference in height: 91 + 10 = 101.
    l.edges[2].height_a = l.edges[2].height_b = 10;
    l.terrain.emplace();
    // One record naming its partner is enough. The arch sits midway between the tracks, y = 25,
    // and its width grows by their distance: 70 + 50 = 120.
    l.terrain->portals = {Portal{"m", 0, {}, {}, {}, {}, std::string("xm")}};
    auto p = tunnel_portals(l);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].node, "m");
    EXPECT_EQ(p[0].pos, (Vec2{100, 25}));
    EXPECT_DOUBLE_EQ(p[0].width_mm, 120);
    EXPECT_EQ(p[0].z_mm, 0);
    EXPECT_EQ(p[0].height_mm, 101);
    // Now each mouth names the other. The pair must still end up as one arch, not as two and not
    // as none.
    l.terrain->portals.push_back(Portal{"xm", 0, {}, {}, {}, {}, std::string("m")});
    p = tunnel_portals(l);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].node, "xm") << "the first by id loses its partner and is absorbed";
    // A partner that does not exist is ignored: both mouths keep their own portal, and the link is
    // empty in the result.
    l.terrain->portals = {Portal{"m", 0, {}, {}, {}, {}, std::string("nowhere")}};
    p = tunnel_portals(l);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FALSE(p[0].with);
}

TEST(TunnelPortals, WingWallsAndDefaults) {
    Layout l = mouth_at_m();
    l.terrain.emplace();
    l.terrain->portals = {Portal{"m", 0, {}, {}, {}, 70.0, {}}};
    EXPECT_TRUE(portal_wing_walls(l).empty()) << "70 ≤ 1 + 35 + 35";
    // Of the 100 mm, 35 and 35 are taken off as above, which leaves the 30 mm checked as the
    // length of the wing.
    l.terrain->portals[0].cliff_mm = 100;
    // The terrain's own wall keeps index 0 and the two wings follow it, so indices into the
    // terrain's walls stay valid in the longer list.
    l.terrain->walls = {Wall{}};
    auto w = walls_with_wing_walls(l, *l.terrain);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].points.size(), 2u);
    EXPECT_NEAR(Vec2::distance(w[1].points[0], w[1].points[1]), 30, 1e-9);
    EXPECT_EQ(w[1].style, WallStyle::rock);

    Layout n;
    n.settings.scale = 160;
    // Sizes are given for 1:87 and scaled by 87 / 160: the width becomes about 38.1 mm. The 11 mm
    // within the height is a fixed part and does not shrink.
    EXPECT_EQ(default_portal_size(n), (std::pair{70 * 87.0 / 160, 11 + 80 * 87.0 / 160}));
    Layout bare;
    EXPECT_EQ(roadbed_half_mm(bare), 25);
    EXPECT_EQ(ground_cell_mm(bare), (std::pair{20.0, 20.0}));
    EXPECT_EQ(wall_thickness_mm(bare, Wall{}), 15);
    bare.terrain.emplace();
    // A negative cell size is not usable as a grid step and falls back to 20.
    bare.terrain->cell_mm = -4;
    EXPECT_EQ(ground_cell_mm(bare).first, 20);
    Layout half;
    // For the roadbed a scale below 1 counts as 1, so the result stays at 25 · 87 = 2175 mm and
    // does not double.
    half.settings.scale = 0.5;
    EXPECT_EQ(roadbed_half_mm(half), 25 * 87.0);
    EXPECT_EQ(default_portal_size(half), (std::pair{70 * 87.0, 11 + 80 * 87.0 / 0.5}));
}

TEST(WallFaces, HeldHeightsThenTheGroundBeside) {
    Layout l;
    Wall w;
    w.points = {{0, 0}, {50, 0}, {100, 0}};
    // Heights are held at the two ends. The middle point lies halfway between them and gets (20 +
    // 40) / 2 = 30.
    w.top = {{0, 20}, {100, 40}};
    auto f = wall_face_heights(l, w, nullptr);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1], (WallFace{{50, 0}, 0, 30})) << "no foot, no field: 0 on that side";
    w.top.clear();
    EXPECT_EQ(wall_face_heights(l, w, nullptr)[0], (WallFace{{0, 0}, 0, 0}));
    // Ground falling towards +y; the high side is towards -y: read 7.5 mm
    // (half the wall) plus a cell out.
    HeightField g;
    g.nx = g.ny = 5;
    g.cell_mm = 100;
    g.origin = {-200, -200};
    // Row j lies at y = -200 + 100 · j, so the ground's height is simply -y. Reading 107.5 mm to
    // either side of the wall therefore gives ±107.5.
    for (std::size_t j = 0; j < 5; ++j)
        for (std::size_t i = 0; i < 5; ++i)
            g.heights.push_back(200.0 - 100.0 * j);
    auto h = wall_face_heights(l, w, &g);
    EXPECT_NEAR(h[1].upper, 107.5, 1e-9);
    EXPECT_NEAR(h[1].lower, -107.5, 1e-9);
    // A foot height set on the wall takes the place of the ground read on the low side.
    w.low_mm = 5;
    EXPECT_NEAR(wall_face_heights(l, w, &g)[1].lower, 5, 1e-9);
    // A single point has no direction and so no sides to read the ground from; the wall's own
    // height is used as it stands.
    Wall one;
    one.points = {{0, 0}};
    one.high_mm = 3;
    EXPECT_EQ(wall_face_heights(l, one, nullptr), (std::vector<WallFace>{{{0, 0}, 0, 3}}));
}

TEST(WaterReaches, SplitByStepLines) {
    std::vector<Vec2> rect{{0, 0}, {300, 0}, {300, 50}, {0, 50}};
    auto one = terrain::split_by_lines(rect, {}, 40);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].outline, rect);
    EXPECT_EQ(one[0].level_mm, 40);
    // Two short steps across: three reaches, levels from the first point on.
    std::vector<WaterStep> steps{{{Vec2{100, 15}, Vec2{100, 35}}, 30},
                                 {{Vec2{200, 35}, Vec2{200, 15}}, 20}};
    auto three = terrain::split_by_lines(rect, steps, 40);
    ASSERT_EQ(three.size(), 3u);
    // The order of the pieces is not part of the promise, so each is known by its smallest x and
    // the list is sorted before comparing.
    std::vector<std::pair<double, double>> x_level;
    for (const auto &p : three) {
        double lo = 1e9;
        for (Vec2 v : p.outline)
            lo = std::min(lo, v.x);
        x_level.emplace_back(lo, p.level_mm);
    }
    std::sort(x_level.begin(), x_level.end());
    EXPECT_EQ(x_level, (std::vector<std::pair<double, double>>{{0, 40}, {100, 30}, {200, 20}}));
    // Each piece carries one entry per outline edge; the two lists are read by the same index.
    for (const auto &p : three)
        EXPECT_EQ(p.outline.size(), p.edges.size());
    // Outside, of length 0, or along an edge: no cut.
    for (const WaterStep &s : {WaterStep{{Vec2{500, 20}, Vec2{500, 30}}, 1},
                               WaterStep{{Vec2{100, 20}, Vec2{100, 20}}, 1},
                               WaterStep{{Vec2{100, 0.5}, Vec2{120, 0.5}}, 1}})
        EXPECT_EQ(terrain::split_by_lines(rect, {s}, 40).size(), 1u);
    // Through a vertex: one crossing there, not two.
    std::vector<Vec2> diamond{{0, -50}, {50, 0}, {0, 50}, {-50, 0}};
    // The line y = 0 meets the diamond right at the corners (50, 0) and (-50, 0), where two edges
    // share each point.
    auto halves = terrain::split_by_lines(diamond, {{{Vec2{-10, 0}, Vec2{10, 0}}, 5}}, 9);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].outline.size(), 4u);
    EXPECT_EQ(halves[1].outline.size(), 4u);
}

TEST(FlatTerrain, CopiesOnlyWhatChanges) {
    Terrain t;
    t.contours = {Contour{{{0, 0}, {100, 0}, {100, 100}, {0, 0}}, {}, 5, false}};
    t.waters = {Water{{{0, 0}, {300, 0}, {300, 50}, {0, 50}}, {}, 40, {}, {}}};
    // With no curves and no steps there is nothing to flatten, so get() hands back the very
    // terrain passed in. That terrain must outlive the object.
    terrain::FlatTerrain same(t);
    EXPECT_FALSE(same.is_copy());
    EXPECT_EQ(&same.get(), &t);
    EXPECT_FALSE(same.cut(0, 1));

    t.waters[0].steps = {{{Vec2{100, 15}, Vec2{100, 35}}, 30}};
    // The new corner goes in before the repeated first point, so that the contour stays closed.
    t.contours[0].points.insert(t.contours[0].points.begin() + 3, Vec2{0, 100});
    // The second entry bends the line at (100, 0); the corners after it have no entry and stay
    // sharp.
    t.contours[0].handles = {{}, {{0, -20}, {0, 20}}};
    terrain::FlatTerrain flat(t);
    ASSERT_TRUE(flat.is_copy());
    const Terrain &f = flat.get();
    ASSERT_EQ(f.waters.size(), 2u);
    // One step turns the single water into two, and cut() is asked with the indices of the
    // flattened waters. Each half has the step as exactly one of its edges.
    for (std::size_t w = 0; w < 2; ++w) {
        int cuts = 0;
        for (std::size_t e = 0; e < f.waters[w].outline.size(); ++e)
            cuts += flat.cut(w, e);
        EXPECT_EQ(cuts, 1) << w;
    }
    // A closed contour is recognised by its repeated first point, so flattening has to put that
    // point back at the end.
    EXPECT_TRUE(terrain::contour_closed(f.contours[0]));
    EXPECT_EQ(f.contours[0].points.front(), f.contours[0].points.back());
    EXPECT_GT(f.contours[0].points.size(), 5u);
    // The points already follow the curve. Handles left in place would bend it a second time.
    EXPECT_TRUE(f.contours[0].handles.empty());
}

} // namespace
} // namespace cv
