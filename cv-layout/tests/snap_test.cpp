/*
 * Builds sets of snap targets, from whole layouts or line by line, and checks what a cursor
 * position catches within a given radius. SnapSet::build turns boards, visible track and terrain
 * into points and lines; snap() then picks among points, crossings and lines, and the sort of
 * target can outweigh its distance. Several tests index points and lines directly, so they also
 * fix the order in which targets are added: a road or roadbed gives its right edge before its
 * left.
 */
#include "cv/layout/snap.hpp"

#include <gtest/gtest.h>

#include "cv/layout/terrain/outline.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

Board board(std::vector<Vec2> outline) {
    Board b;
    b.outline = std::move(outline);
    return b;
}

TEST(Snap, EmptyLayoutNeverSnaps) {
    SnapSet s = SnapSet::build(Layout{});
    EXPECT_TRUE(s.points.empty() && s.lines.empty());
    EXPECT_FALSE(s.snap({0, 0}, 100));
}

TEST(Snap, BoardCornerBeatsANearerRoadbedLine) {
    Layout l;
    l.boards = {board({{0, 0}, {1000, 0}, {1000, 600}, {0, 600}})};
    l.nodes = {test::node("a", 0, 30), test::node("b", 500, 30)};
    l.edges = {test::straight("e", "a", "b", {0, 30}, {500, 30})};
    SnapSet s = SnapSet::build(l);
    ASSERT_EQ(s.points.size(), 4u);
    ASSERT_EQ(s.lines.size(), 3u); // the board, two roadbed edges
    // The corner is about 6.7 mm away and the roadbed edge at y = 5 only 1 mm, yet the point wins
    // because it lies within the 10 mm radius.
    auto hit = s.snap({3, 6}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->how, SnapHow::point);
    EXPECT_EQ(hit->pos, (Vec2{0, 0}));
    EXPECT_EQ(hit->kind, SnapKind::board);
    // Away from corners the roadbed, 25 mm beside the track at 1:87.
    auto line = s.snap({250, 57}, 10);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->how, SnapHow::line);
    EXPECT_EQ(line->kind, SnapKind::roadbed);
    EXPECT_NEAR(line->pos.y, 55, 1e-9);
    EXPECT_EQ(snap_kind_name(SnapKind::contour), "contour");
}

TEST(Snap, RoadbedScalesAndSkipsTunnels) {
    Layout l;
    l.settings.scale = 160;
    l.nodes = {test::node("a"), test::node("b", 100, 0)};
    l.edges = {test::straight("e", "a", "b", {0, 0}, {100, 0})};
    SnapSet s = SnapSet::build(l);
    ASSERT_EQ(s.lines.size(), 2u);
    // 25 mm * 87 / 160 = 13.59375 mm; for track along +x the right edge has the negative y.
    EXPECT_NEAR(s.lines[0].points[0].y, -13.59375, 1e-9);
    EXPECT_NEAR(s.lines[1].points[0].y, 13.59375, 1e-9);
    l.terrain = Terrain{};
    l.terrain->roadbed_half_mm = 40;
    // A terrain's own half width replaces the default and is not scaled: 40 mm stays 40 mm at
    // 1:160.
    EXPECT_NEAR(SnapSet::build(l).lines[1].points[0].y, 40, 1e-9);
    l.edges[0].tunnel = true;
    EXPECT_TRUE(SnapSet::build(l).lines.empty());
}

TEST(Snap, CrossingsWithinOneMillimetreOfTheSegments) {
    SnapSet s;
    s.add_line({{{0, 0}, {100, 0}}, SnapKind::wall, SnapSource{SnapKind::wall, 0}});
    s.add_line({{{50, 2}, {50, 100}}, SnapKind::water, SnapSource{SnapKind::water, 0}});
    // The vertical line ends 2 mm above the horizontal one: beyond 1 mm, no crossing.
    auto hit = s.snap({50, 3}, 5);
    ASSERT_TRUE(hit);
    // The line's end at (50, 2) is only 1 mm from the cursor, but add_line makes no point targets,
    // so the hit is the line.
    EXPECT_EQ(hit->how, SnapHow::line);
    EXPECT_EQ(hit->kind, SnapKind::water);
    s.lines[1].points[0] = {50, 0.5};
    // Both lines go into a new set after the move, so the crossing is worked out with the shifted
    // end, now 0.5 mm short of the wall.
    SnapSet t;
    t.add_line(s.lines[0]);
    t.add_line(s.lines[1]);
    hit = t.snap({51, 3}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->how, SnapHow::crossing);
    EXPECT_NEAR(hit->pos.x, 50, 1e-9);
    EXPECT_NEAR(hit->pos.y, 0, 1e-9);
    EXPECT_EQ(hit->kind, SnapKind::water); // the nearer line's kind
}

TEST(Snap, ExcludingOneObject) {
    SnapSet s;
    s.add_outline({{0, 0}, {10, 0}}, {}, false, SnapKind::wall, 2);
    s.add_outline({{0, 5}, {10, 5}}, {}, false, SnapKind::wall, 3);
    // Without the exclusion the end of wall 2, 1 mm off, would be the hit; the next candidate is 4
    // mm away at (0, 5).
    auto hit = s.snap({0, 1}, 10, SnapSource{SnapKind::wall, 2});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->pos, (Vec2{0, 5}));
    s.add_outline({{0, 0}, {10, 0}, {10, 10}}, {}, true, SnapKind::water, 0);
    // A closed outline repeats its first point at the end of its line, but only its 3 distinct
    // points become targets, so the total below is 2 + 2 + 3 = 7.
    EXPECT_EQ(s.lines.back().points.size(), 4u);
    s.add_outline({{1, 1}}, {}, true, SnapKind::water, 1); // too short: nothing
    EXPECT_EQ(s.points.size(), 7u);
}

TEST(Snap, TerrainTargetsInOrder) {
    Layout l;
    l.terrain = Terrain{};
    Terrain &t = *l.terrain;
    Wall w;
    w.points = {{0, 0}, {100, 0}};
    Contour c;
    c.points = {{0, 0}, {50, 0}, {50, 50}, {0, 0}};
    Road r;
    r.points = {{0, 200}, {100, 200}};
    r.width_mm = 40;
    t.walls = {w};
    t.contours = {c};
    t.roads = {r};
    t.points = {{300, 300, 12}};
    SnapSet s = SnapSet::build(l);
    // Wall 2 points, contour 3 (the repeated point dropped), road 2, height point 1.
    ASSERT_EQ(s.points.size(), 8u);
    EXPECT_EQ(s.points[2].kind, SnapKind::contour);
    EXPECT_EQ(s.points[5].kind, SnapKind::road);
    EXPECT_EQ(s.points[7].source, (SnapSource{SnapKind::point, 0}));
    ASSERT_EQ(s.lines.size(), 4u); // wall, closed contour, two road edges
    EXPECT_EQ(s.lines[1].points.size(), 4u);
    EXPECT_EQ(s.lines[2].points[0], (Vec2{0, 180}));
    auto edge = s.snap({50, 219}, 5);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->kind, SnapKind::road);
    EXPECT_NEAR(edge->pos.y, 220, 1e-9);
}

// A portal moves where the hidden track begins: the roadbed follows the
// track out of the tunnel up to the portal, and no further.
TEST(Snap, RoadbedEndsAtThePortal) {
    struct Case {
        // Negative shifts open part of the tunnel edge, positive ones hide part of the open edge.
        double shift_mm;
        std::vector<std::pair<double, double>> runs; // first and last x of each run
    };
    // A shifted portal ends the run 10 mm short of where the hiding begins: 340 for a portal at
    // 350, 250 for one at 260.
    for (const Case &c : {
             Case{0, {{0, 300}}},
             Case{-50, {{0, 300}, {300, 340}}}, // set back: 50 mm of the tunnel edge open
             Case{40, {{0, 250}}},              // set forward: the open edge hidden from 260 mm
         }) {
        Layout l;
        l.nodes = {test::node("a"), test::node("b", 300, 0), test::node("c", 600, 0)};
        l.edges = {test::straight("open", "a", "b", {0, 0}, {300, 0}),
                   test::straight("tun", "b", "c", {300, 0}, {600, 0})};
        l.edges[1].tunnel = true;
        l.terrain.emplace();
        l.terrain->roadbed_half_mm = 20;
        l.terrain->portals = {Portal{"b", c.shift_mm, {}, {}, {}, {}, {}}};
        SnapSet s = SnapSet::build(l);
        ASSERT_EQ(s.lines.size(), 2 * c.runs.size()) << c.shift_mm;
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            const auto &pts = s.lines[i].points;
            EXPECT_NEAR(pts.front().x, c.runs[i / 2].first, 1e-9) << c.shift_mm;
            EXPECT_NEAR(pts.back().x, c.runs[i / 2].second, 1e-9) << c.shift_mm;
            EXPECT_NEAR(pts.front().y, i % 2 == 0 ? -20 : 20, 1e-9) << c.shift_mm;
        }
    }
}

// Snapping draws a terrain line exactly as the terrain does, curves included.
TEST(Snap, TerrainLinesAreTheTerrainsCurves) {
    const std::vector<Vec2> pts{{0, 0}, {100, 0}, {100, 80}};
    const std::vector<Handles> h{{{0, 0}, {30, 30}}, {{-30, 30}, {20, 20}}};
    Layout l;
    l.terrain.emplace();
    Terrain &t = *l.terrain;
    t.walls.resize(1);
    t.walls[0].points = pts;
    t.walls[0].handles = h;
    t.waters.resize(1);
    t.waters[0].outline = pts;
    t.waters[0].handles = h;
    t.roads.resize(1);
    t.roads[0].points = pts;
    t.roads[0].handles = h;
    t.roads[0].width_mm = 10;
    SnapSet s = SnapSet::build(l);
    const std::vector<Vec2> open = terrain::outline_polyline(pts, h, false);
    std::vector<Vec2> ring = terrain::outline_polyline(pts, h, true);
    // outline_polyline returns a closed ring without repeating its first point, while the snap
    // line does repeat it.
    ring.push_back(ring.front());
    ASSERT_GT(open.size(), pts.size()); // a curve, not the points
    ASSERT_EQ(s.lines.size(), 4u);      // wall, water, both road edges
    EXPECT_EQ(s.lines[0].points, open);
    EXPECT_EQ(s.lines[1].points, ring);
    EXPECT_EQ(s.lines[2].points, snap::offset_line(open, 5));
    EXPECT_EQ(s.lines[3].points, snap::offset_line(open, -5));
}

TEST(Snap, OffsetLineMovesRight) {
    auto r = snap::offset_line({{0, 0}, {10, 0}, {20, 0}}, 2);
    EXPECT_EQ(r[1], (Vec2{10, -2}));
    // A line of zero length has no direction to offset from, so its points stay put.
    EXPECT_EQ(snap::offset_line({{5, 5}, {5, 5}}, 2)[0], (Vec2{5, 5}));
}

} // namespace
} // namespace cv
