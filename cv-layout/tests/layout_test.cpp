/*
 * Checks the layout as a plain value and the geometry helpers that read it. Copies, equality and
 * the JSON round trip come first, then lookups by id. The later tests fit track ends to their
 * nodes, find a point along an edge and choose a partner for an open end; fitting runs both on the
 * bare layout and through a LayoutIndex, which must agree.
 */
#include "cv/layout/layout.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/fit_ends.hpp"
#include "cv/layout/merge.hpp"
#include "cv/layout/trains.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

TEST(Layout, EmptyLayoutIsAValue) {
    Layout a;
    EXPECT_EQ(a.format_version, 1u);
    a.name = "x";
    Layout b = a;
    b.nodes.push_back(test::node("n"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.settings.is_default());
    EXPECT_TRUE(a.plan_edits.empty());
}

TEST(Layout, NewLayoutIsEmptyAndReadsBackFromItsFile) {
    const Layout l = new_layout("Shed");
    EXPECT_EQ(l.name, "Shed");
    Layout empty;
    empty.name = "Shed";
    // Only the name sets a new layout apart from a default one, so a field that new_layout filled
    // in would fail here.
    EXPECT_EQ(l, empty);
    auto back = layout_from_json(layout_to_json(l));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, l);
}

TEST(TrainsFile, EqualityIsExactAndInOrder) {
    TrainsFile base;
    base.vehicles.resize(2);
    base.vehicles[0].id = "v1";
    base.vehicles[1].id = "v2";
    base.vehicles[1].length_over_buffers_mm = 120.0;
    TrainsFile swapped = base;
    std::swap(swapped.vehicles[0], swapped.vehicles[1]);
    EXPECT_NE(swapped, base);

    TrainsFile minus_zero = base;
    // Doubles compare by value, so -0.0 equals the default length of 0; a comparison of bytes
    // would tell them apart.
    minus_zero.vehicles[0].length_over_buffers_mm = -0.0;
    EXPECT_EQ(minus_zero, base);

    TrainsFile nan = base;
    // NaN is unequal to itself, so even an untouched copy differs from its source.
    nan.vehicles[1].length_over_buffers_mm = std::numeric_limits<double>::quiet_NaN();
    const TrainsFile nan_copy = nan;
    EXPECT_NE(nan_copy, nan);

    TrainsFile weighed = base;
    // A mass of 0 g is not the same as a mass that was left unset.
    weighed.vehicles[0].mass_g = 0.0;
    EXPECT_NE(weighed, base);
}

TEST(Layout, LookupsTakeTheFirstMatch) {
    Layout l;
    l.nodes = {test::node("n", 1), test::node("n", 2)};
    l.edges = {test::link("e", "n", "n"), test::link("e", "n", "n")};
    l.edges[1].length_mm = 99;
    EXPECT_EQ(node_by_id(l, "n")->pos.x, 1);
    // Comparing addresses shows that the lookup returns the stored edge itself, not a copy.
    EXPECT_EQ(edge_by_id(l, "e"), &l.edges[0]);
    EXPECT_EQ(edge_by_id(l, "f"), nullptr);
    EXPECT_EQ(turnout_by_id(l, "t"), nullptr);
    EXPECT_FALSE(has_guide_edges(l));
    l.edges[1].guide = true;
    EXPECT_TRUE(has_guide_edges(l));
}

TEST(Layout, FitEdgeEnds) {
    Layout l;
    l.nodes = {test::node("a", 0, 0), test::node("b", 104, 0), test::node("c", 111, 0),
               test::node("d", 100, 0)};
    // The drawn tracks all end at x = 100, so the node positions alone decide the result: b at 104
    // needs a shift of 4, d at 100 needs none, and zz does not exist.
    l.edges = {test::straight("near", "a", "b", {0, 0}, {100, 0}),
               test::straight("far", "a", "c", {0, 0}, {100, 0}),
               test::straight("exact", "a", "d", {0, 0}, {100, 0}),
               test::straight("lost", "a", "zz", {0, 0}, {100, 0})};
    auto shifts = fit_edge_ends(l);
    ASSERT_EQ(shifts.size(), 4u);
    ASSERT_TRUE(shifts[0]);
    EXPECT_EQ(shifts[0]->b, (Vec2{4, 0}));
    EXPECT_EQ(l.edges[0].pose_at(100, shifts[0]).pos, (Vec2{104, 0}));
    EXPECT_FALSE(shifts[1]); // 11 mm: the gap shows
    EXPECT_FALSE(shifts[2]);
    EXPECT_FALSE(shifts[3]);
}

TEST(Layout, FitEdgeEndsThroughTheIndexFindsTheSameNodes) {
    Layout l;
    // "b" twice: the later one counts, both ways.
    l.nodes = {test::node("a", 0, 0), test::node("b", 50, 0), test::node("c", 111, 0),
               test::node("d", 100, 0), test::node("b", 104, 0)};
    l.edges = {test::straight("near", "a", "b", {0, 0}, {100, 0}),
               test::straight("far", "a", "c", {0, 0}, {100, 0}),
               test::straight("exact", "a", "d", {0, 0}, {100, 0})};
    auto index = LayoutIndex::build(l);
    ASSERT_TRUE(index.ok()) << index.error();
    // The later b at 104 gives the shift of 4; the first, at 50, would be 50 mm off and too far to
    // fit. This is the reverse of node_by_id, which takes the first match.
    const auto by_ids = fit_edge_ends(l);
    ASSERT_TRUE(by_ids[0]);
    EXPECT_EQ(by_ids[0]->b, (Vec2{4, 0}));
    EXPECT_EQ(fit_edge_ends(l, *index), by_ids);
}

TEST(Layout, PointAlong) {
    Layout l;
    l.edges = {test::straight("e", "a", "b", {0, 0}, {100, 0})};
    EXPECT_FALSE(point_along(l, "nope", 0, 0));
    auto p = point_along(l, "e", 30, 10);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 30, 1e-12);
    EXPECT_NEAR(p->y, 10, 1e-12);
    EXPECT_NEAR(point_along(l, "e", 500, 0)->x, 100, 1e-12);
    l.edges[0].length_mm = -1; // outside the data model, must not throw off the clamp
    EXPECT_NEAR(point_along(l, "e", 50, 0)->x, 0, 1e-12);
}

TEST(Merge, NearestOpenEnd) {
    using merge::OpenEnd;
    std::vector<OpenEnd> c = {
        {"p1", {5, 0, 0}, 0},                         // same plan as the end
        {"p2", {6.5, 0, 0}, 0},                       // used
        {"p2", {6, 0, 150}, 0},                       // too high
        {"p3", {7, 0, 0}, 0},   {"p3", {0, 7, 0}, 0}, // same distance, later
        {"p2", {40, 0, 0}, 0},                        // beyond the tolerance
    };
    // The list may be shorter than the candidates: those past its end count as free. Candidate 1
    // is 6.5 away and would beat the two at 7 if it were not marked, as the last check shows with
    // an empty list.
    std::vector<bool> used = {false, true};
    OpenEnd end{"p1", {0, 0, 0}, 0};
    EXPECT_EQ(merge::nearest_open_end(c, used, end, 30), 3u);
    EXPECT_EQ(merge::nearest_open_end(c, used, end, 7),
              std::nullopt); // strictly below the tolerance
    EXPECT_EQ(merge::nearest_open_end(c, {}, end, 30), 1u);
}

} // namespace
} // namespace cv
