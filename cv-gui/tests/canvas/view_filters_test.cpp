// What the view shows and lets the user pick, the level summary and the
// measures beside edges and outlines.

#include <limits>

#include <gtest/gtest.h>

#include "app/canvas/view/filters.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::view {
namespace {

using test::add_straight;

Layer layer(std::string name, bool hidden, bool locked) {
    Layer x;
    x.name = std::move(name);
    x.hidden = hidden;
    x.locked = locked;
    return x;
}

TEST(ViewFilters, EdgeShownAndPickable) {
    Layout l;
    // An edge with an empty layer name matches neither of these layers, so the cases that leave
    // the name empty test the filter alone.
    l.layers = {layer("off", true, false), layer("fixed", false, true)};
    // One edge serves the whole table through this reference, and nothing is added to the layout
    // after it.
    Edge &e = add_straight(l, "e", {0, 0}, {100, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::string layer;
        double ha, hb;
        bool tunnel;
        ViewFilters filter;
        bool shown, pickable;
    };
    // In a filter the first value is an optional height band and the second shows hidden track
    // only. The band test is an overlap with both ends included: 15 to 30 meets 10 to 20, 20 to 40
    // touches it at 20, and 25 to 30 misses it. A height that is not a number does not hide the
    // edge.
    const Case cases[] = {
        {"plain", "", 0, 0, false, {}, true, true},
        {"hidden layer", "off", 0, 0, false, {}, false, false},
        {"locked layer", "fixed", 0, 0, false, {}, true, false},
        {"above the band", "", 25, 30, false, {{{10, 20}}, false}, false, false},
        {"into the band", "", 15, 30, false, {{{10, 20}}, false}, true, true},
        {"band at its edge", "", 20, 40, false, {{{10, 20}}, false}, true, true},
        {"one height not a number", "", nan, 15, false, {{{10, 20}}, false}, true, true},
        {"hidden only, open track", "", 0, 0, false, {{}, true}, false, false},
        {"hidden only, tunnel", "", 0, 0, true, {{}, true}, true, true},
    };
    // Each case sets all four fields, so nothing carries over from the case before.
    for (const Case &c : cases) {
        e.layer = c.layer;
        e.height_a = c.ha;
        e.height_b = c.hb;
        e.tunnel = c.tunnel;
        EXPECT_EQ(edge_shown(c.filter, l, e), c.shown) << c.what;
        EXPECT_EQ(edge_pickable(c.filter, l, e), c.pickable) << c.what;
    }
}

TEST(ViewFilters, BoardsByTheirOwnLevelDrawingsAfterMerges) {
    Layout l;
    l.layers = {layer("off", true, false), layer("fixed", false, true)};
    Board b;
    // A board that names no layer can be edited; a locked layer and a hidden one each prevent it.
    EXPECT_TRUE(board_editable(l, b));
    b.layer = "fixed";
    EXPECT_FALSE(board_editable(l, b));
    b.layer = "off";
    EXPECT_FALSE(board_editable(l, b));
    Drawing d;
    d.layer = "fixed";
    EXPECT_TRUE(drawing_shown(l, d)); // locked is still shown
    d.layer = "off";
    EXPECT_FALSE(drawing_shown(l, d));
}

TEST(ViewFilters, LevelSummaryRowsAndOrder) {
    Layout l;
    auto at = [&](std::string id, std::string plan, std::string layer_name, double ha, double hb) {
        Edge &e = add_straight(l, id, {0, 0}, {10, 0});
        e.source.plan = std::move(plan);
        e.layer = std::move(layer_name);
        e.height_a = ha;
        e.height_b = hb;
    };
    at("e1", "p", "z-high", 40, 45);
    at("e2", "p", "a-low", 0, 0);
    at("e3", "p", "m-mid", 20, 25);
    at("e4", "p", "a-low", 40, 60);
    at("e5", "", "b", 100, 100);
    const std::vector<LevelSummary> rows = level_summary(l);
    ASSERT_EQ(rows.size(), 4u);
    // The row without a plan comes first although its heights are the largest, so the plan is
    // compared before the heights.
    EXPECT_EQ(rows[0], (LevelSummary{{"", "b"}, 1, 100, 100}));
    // e2 at 0 and e4 at 40 to 60 share plan and layer and merge into one row: two edges, lowest 0,
    // highest 60.
    EXPECT_EQ(rows[1], (LevelSummary{{"p", "a-low"}, 2, 0, 60}));
    // Within plan p the layer names and the lowest heights (0, 20, 40) give the same order.
    EXPECT_EQ(rows[2].level.layer, "m-mid");
    EXPECT_EQ(rows[3].level.layer, "z-high");
}

TEST(ViewFilters, EdgeSpotAndRingDistance) {
    Edge e = test::edge("e", "a", "b", Straight{{0, 0}, {100, 0}});
    // The pointer lies 30 past the end and 40 to the side. The position along the edge stops at
    // 100, the distance is measured to that end, √(30² + 40²) = 50, and the offset stays the
    // sideways 40.
    const EdgeSpot beyond = edge_spot(e, {130, 40});
    EXPECT_DOUBLE_EQ(beyond.along, 100);
    EXPECT_DOUBLE_EQ(beyond.distance, 50);
    EXPECT_DOUBLE_EQ(beyond.offset, 40);
    EXPECT_EQ(beyond.edge, "e");

    const std::vector<Vec2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // The closing side counts: (−5, 50) is 5 from the side back to corner 0.
    const auto [tag, d] = ring_distance(Vec2{-5, 50}, std::size_t{7}, square);
    // The tag comes back unchanged beside the distance, so a caller can tell which outline was
    // measured.
    EXPECT_EQ(tag, 7u);
    EXPECT_DOUBLE_EQ(d, 5);
    // A point inside the outline still gets its distance to the nearest side, here 40 to y = 0,
    // and not zero.
    EXPECT_DOUBLE_EQ(ring_distance({50, 40}, square), 40);
    // An outline without points is infinitely far away, so it loses to one at a finite distance.
    EXPECT_EQ(ring_distance({0, 0}, {}), std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace cv::gui::view
