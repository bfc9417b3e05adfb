// Hits that need the drawn plan or the screen: rail gaps on drawn paths,
// bridge bands, parts under a placement and terrain outlines on screen.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/canvas/view/bridge_hits.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/canvas/view/screen_measures.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui {
namespace {

using test::add_straight;

TEST(GapPick, NearestStrictlyWithinOnShownEdges) {
    Layout l;
    add_straight(l, "e1", {0, 0}, {100, 0});
    add_straight(l, "e2", {0, 10}, {100, 10}).layer = "off";
    add_straight(l, "e3", {0, -10}, {100, -10});
    Layer off;
    off.name = "off";
    off.hidden = true;
    l.layers.push_back(off);
    l.gaps = {
        {"g-missing", "nope", 50, Rail::both},
        {"g-hidden", "e2", 50, Rail::both},  // on the point itself, but hidden
        {"g-first", "e1", 50, Rail::both},   // 5 mm away
        {"g-second", "e3", 50, Rail::both},  // as near
        {"g-clamped", "e1", 500, Rail::both}, // at the end of e1
    };
    DrawnPlan plan;
    plan.refresh(l, 1);
    plan.refresh_filters(l, ViewFilters{});
    const Vec2 at{50, 5};
    EXPECT_EQ(pick::gap(l, plan, at, 6), std::optional<std::string>("g-first"));
    EXPECT_FALSE(pick::gap(l, plan, at, 5)); // exactly at the radius is out
    // With the layer shown the gap there is nearest.
    l.layers.clear();
    plan.refresh_filters(l, ViewFilters{});
    EXPECT_EQ(pick::gap(l, plan, {50, 10}, 1), std::optional<std::string>("g-hidden"));
    EXPECT_EQ(pick::gap(l, plan, {101, 0}, 2), std::optional<std::string>("g-clamped"));
}

TEST(BridgeHits, BandOfAKitOutsideTheLibraryIs50MmWide) {
    Layout l;
    add_straight(l, "e", {0, 0}, {400, 0});
    Bridge b;
    b.id = "br1";
    b.kit = KitRef{"Nobody", "0000"};
    b.edge = "e";
    b.offset_mm = 200;
    b.length_mm = 100;
    l.bridges.push_back(b);
    EXPECT_DOUBLE_EQ(view::bridge_half_width(b), 25);
    // The middle of the band: on it, but far from its side lines.
    auto on = view::bridge_at(l, {200, 0}, 2, false);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->id, "br1");
    EXPECT_DOUBLE_EQ(on->distance, 25);
    EXPECT_FALSE(view::bridge_at(l, {200, 0}, 24.9, true));
    EXPECT_TRUE(view::bridge_at(l, {200, 0}, 25, true));
    // Near a side line, and beyond the band's reach.
    EXPECT_NEAR(view::bridge_at(l, {200, 27}, 3, true)->distance, 2, 1e-9);
    EXPECT_FALSE(view::bridge_at(l, {200, 40}, 10, false));
    // Two bridges over each other: the earlier.
    b.id = "br2";
    l.bridges.push_back(b);
    EXPECT_EQ(view::bridge_at(l, {200, 0}, 2, false)->id, "br1");
    // A bridge on an edge that is not there resolves on no run.
    l.bridges = {b};
    l.bridges[0].edge = "nope";
    EXPECT_FALSE(view::bridge_at(l, {200, 0}, 100, false));
}

TEST(ScreenMeasures, PlacedPointsAndVehicleOutlines) {
    const view::Mapping m{.pan = {10, 20}, .zoom = 2, .origin = {100, 50}};
    const view::PartPlacement turn{90, {0, 0}, {0, 0}, false};
    const Vec2 one[] = {{1, 0}};
    auto turned = view::place(turn, one[0]);
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
    const view::PartPlacement mirrored{90, {0, 0}, {0, 0}, true};
    auto back = view::place(mirrored, {1, 1});
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // Moved and turned about its own origin, then mapped.
    const view::PartPlacement moved{180, {5, 0}, {10, 20}, false};
    const Vec2 corner[] = {{15, 10}};
    const auto screen = view::placed_to_screen(m, moved, corner);
    ASSERT_EQ(screen.size(), 1u);
    // (15, 10) is (5, −10) from the origin, (−5, 10) turned: plan (10, 30).
    EXPECT_FLOAT_EQ(screen[0].x, 100);
    EXPECT_FLOAT_EQ(screen[0].y, 70);
    EXPECT_EQ(view::placed_to_screen(m, std::nullopt, corner)[0], (view::ScreenPoint{110, 30}));

    const std::array<Vec2, 4> car{{{10, 20}, {15, 10}, {15, 20}, {10, 10}}};
    const auto quads = view::outline_to_screen(m, std::span(&car, 1));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0][0], (view::ScreenPoint{100, 50}));
    EXPECT_EQ(quads[0][1], (view::ScreenPoint{110, 30}));
}

TEST(ScreenMeasures, TerrainObjectsByKind) {
    const view::Mapping m{.pan = {0, 0}, .zoom = 1, .origin = {0, 0}};
    Terrain t;
    t.roads.resize(2);
    t.roads[0].points = {{0, 0}, {100, 0}, {100, 100}};
    t.roads[1] = t.roads[0];
    t.roads[1].closed = true;
    t.profiles.resize(2);
    t.profiles[0].points = t.roads[0].points;
    t.walls.resize(1);
    t.walls[0].points = {{30, 40}};
    t.waters.resize(2);
    t.waters[1].steps.resize(2);
    t.waters[1].steps[1].line = {Vec2{0, 50}, Vec2{10, 50}};
    const view::ScreenPoint p{40, 50};
    const float inf = std::numeric_limits<float>::infinity();

    const auto roads = view::screen_distances(m, p, TerrainTool::Road, t);
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_FLOAT_EQ(roads[0], 50); // to (40, 0) on the first side
    EXPECT_FLOAT_EQ(roads[1], std::hypot(5.0f, 5.0f)); // the closing side counts
    const auto profiles = view::screen_distances(m, p, TerrainTool::Profile, t);
    EXPECT_FLOAT_EQ(profiles[0], 50); // never closed
    EXPECT_EQ(profiles[1], inf);     // no points: never picked
    EXPECT_FLOAT_EQ(view::screen_distances(m, p, TerrainTool::Wall, t)[0],
                    std::hypot(10.0f, 10.0f));
    const auto steps = view::screen_distances(m, p, TerrainTool::Step, t);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FLOAT_EQ(steps[1], 30);
    EXPECT_EQ(view::screen_distances(m, p, TerrainTool::Water, t).size(), 2u);
    EXPECT_TRUE(view::screen_distances(m, p, TerrainTool::Edit, t).empty()); // contours
}

} // namespace
} // namespace cv::gui
