/*
 * Exercises the edits that lay flex track into a layout, pin it and split it. Laying turns an edit
 * into edges, nodes and track ends and stores the edit in the plan; splitting finds a stored edit
 * by id and lays two flexes in its place. Most tests compare the layout's lists directly, and some
 * also build an index from it to show that edges and nodes still fit together. Failed edits are
 * checked against a copy taken beforehand, since they must change nothing.
 */
#include "cv/layout/flex.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Lays the flex straight from one point to the other. Both free ends carry the direction of
// travel, so the two headings are equal, unlike end poses, where the far heading points back into
// the gap.
FlexEdit free_flex(std::string id, Vec2 from, Vec2 to, std::optional<double> max_len = {}) {
    FlexEdit f;
    f.id = std::move(id);
    f.free_start = FreeEnd{from.x, from.y, heading_of(to - from)};
    f.free_end = FreeEnd{to.x, to.y, heading_of(to - from)};
    f.max_len_mm = max_len;
    return f;
}

std::vector<std::string> edge_ids(const Layout &l) {
    std::vector<std::string> out;
    for (const Edge &e : l.edges)
        out.push_back(e.id);
    return out;
}

TEST(AddFlex, FreeFlexIsOneEdgeWithTwoOpenEnds) {
    Layout l;
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {100, 0})));
    ASSERT_EQ(l.edges.size(), 1u);
    const Edge &e = l.edges[0];
    EXPECT_EQ(e.id, "flex1");
    EXPECT_EQ(e.a, "flex1:start");
    EXPECT_EQ(e.b, "flex1:end");
    EXPECT_NEAR(e.length_mm, 100, 1e-9);
    EXPECT_EQ(e.source.part_no, "flex");
    ASSERT_EQ(l.track_ends.size(), 2u);
    // The comparison goes by position, so the order of the two ends is checked as well. The false
    // flag marks an end that more track may be joined to.
    EXPECT_EQ(l.track_ends[0], (TrackEnd{"flex1:end", false}));
    EXPECT_EQ(l.track_ends[1], (TrackEnd{"flex1:start", false}));
    ASSERT_EQ(l.plan_edits.flex.size(), 1u);
    EXPECT_TRUE(LayoutIndex::build(l));
}

TEST(AddFlex, PiecesByMaxLength) {
    struct Case {
        double len;
        std::size_t pieces;
    };
    // An excess under half a millimetre leaves a flex whole: 500.4 is one piece and 500.6 is two.
    // That slack applies only to not cutting at all, since 1000.4 / 500 = 2.0008 is rounded up to
    // 3 pieces.
    for (Case c : {Case{500.6, 2}, Case{500.4, 1}, Case{1000.4, 3}}) {
        Layout l;
        ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {c.len, 0}, 500)));
        ASSERT_EQ(l.edges.size(), c.pieces) << c.len;
        for (const Edge &e : l.edges)
            EXPECT_NEAR(e.length_mm, c.len / static_cast<double>(c.pieces), 1e-6);
    }
}

TEST(AddFlex, TinyMaxLengthIsRefusedAndChangesNothing) {
    Layout l;
    Layout before = l;
    // 1000 / 0.01 = 100000 pieces, ten times the limit. The count has to be checked before
    // anything is added, or the layout would differ from its copy.
    auto r = add_flex(l, free_flex("flex1", {0, 0}, {1000, 0}, 0.01));
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error(),
        "flex flex1 of 1000 mm would be cut into 100000 pieces of at most 0.01 mm; at most 10000 "
        "are allowed");
    EXPECT_EQ(l, before);
}

// The nodes of the two ends exist beforehand with heights 0 and 30, and laying the flex takes the
// heights from them. Three pieces of 500 mm put the joints at one and two thirds of the way, so at
// heights 10 and 20.
TEST(AddFlex, JointHeightsAreInterpolated) {
    Layout l;
    l.nodes.push_back(test::node("flex1:start", 0, 0, 0));
    l.nodes.push_back(test::node("flex1:end", 0, 0, 30));
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {1500, 0}, 500)));
    // A flex cut into pieces numbers its edges from 1 and its joints likewise, while a flex of one
    // piece uses the bare id for its edge.
    EXPECT_EQ(edge_ids(l), (std::vector<std::string>{"flex1.1", "flex1.2", "flex1.3"}));
    EXPECT_NEAR(node_by_id(l, "flex1:j1")->pos.z, 10, 1e-9);
    EXPECT_NEAR(node_by_id(l, "flex1:j2")->pos.z, 20, 1e-9);
    EXPECT_NEAR(l.edges[1].height_a, 10, 1e-9);
    EXPECT_NEAR(l.edges[2].height_b, 30, 1e-9);
    // The node stood at (0, 0) before. Laying the flex moves an existing end node to the new end
    // and keeps its height.
    EXPECT_EQ(node_by_id(l, "flex1:end")->pos.xy(), (Vec2{1500, 0}));
}

// Edits are matched by id. The old flex1 is taken out and the new one goes to the back, so flex2
// moves to the front and must stay untouched.
TEST(AddFlex, RelayingReplacesTheStoredEdit) {
    Layout l;
    l.plan_edits.flex.push_back(free_flex("flex1", {0, 0}, {5, 0}));
    l.plan_edits.flex.push_back(free_flex("flex2", {0, 0}, {5, 0}));
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {100, 0})));
    ASSERT_EQ(l.plan_edits.flex.size(), 2u);
    EXPECT_EQ(l.plan_edits.flex[0].id, "flex2");
    EXPECT_EQ(l.plan_edits.flex[1].free_end->x, 100);
}

TEST(AddFlex, StartAtATurnoutWithoutToeSetsTheToe) {
    Layout l;
    l.nodes = {test::node("n0"), test::node("n1", 100, 0)};
    l.edges = {test::straight("e1", "n0", "n1", {0, 0}, {100, 0})};
    // The only leg is the end of e1 at n1, and the toe is empty. No track end is listed for n1,
    // yet the flex may start there.
    l.turnouts = {test::turnout("t1", "n1", std::nullopt, {{"e1", End::B}})};
    FlexEdit f = free_flex("flex1", {0, 0}, {300, 0});
    f.free_start.reset();
    f.from = {"e1", End::B};
    ASSERT_TRUE(add_flex(l, f));
    // The flex takes the open toe with its start, end A, and uses the turnout's own node n1
    // instead of making a new one.
    EXPECT_EQ(l.turnouts[0].toe, (EdgeEnd{"flex1", End::A}));
    EXPECT_EQ(l.edges[1].a, "n1");
}

TEST(AddFlex, Errors) {
    Layout l;
    l.nodes = {test::node("n0"), test::node("n1", 100, 0), test::node("n2", 200, 0),
               test::node("n3", 300, 0)};
    l.edges = {test::straight("e1", "n0", "n1", {0, 0}, {100, 0}),
               test::straight("e2", "n2", "n3", {200, 0}, {300, 0})};
    // The end n0 is flagged true and n3 is not listed at all; the cases below expect both to be
    // refused as ends for a flex.
    l.track_ends = {{"n0", true}, {"n1", false}, {"n2", false}};
    const Layout before = l;
    // Builds an edit that starts at existing track and ends at other track, at a free point or,
    // with both left empty, nowhere.
    auto from = [&](EdgeEnd start, std::optional<EdgeEnd> to, std::optional<FreeEnd> free_end) {
        FlexEdit f;
        f.id = "flex1";
        f.from = start;
        f.to = to;
        f.free_end = free_end;
        return f;
    };
    struct Case {
        FlexEdit edit;
        std::string error;
    };
    // The free end (100, 50) lies right beside the start at (100, 0), which heads along x. It is 0
    // mm ahead, and that is not enough.
    const Case cases[] = {
        {from({"nope", End::B}, {}, FreeEnd{500, 0, 0}), "start end not found"},
        {from({"e1", End::A}, {}, FreeEnd{-500, 0, 180}), "e1.A is not an open end; its open end is e1.B"},
        {from({"e1", End::B}, EdgeEnd{"nope", End::A}, {}), "end not found"},
        {from({"e1", End::B}, EdgeEnd{"e1", End::B}, {}), "both ends are the same"},
        {from({"e1", End::B}, EdgeEnd{"e2", End::B}, {}), "e2.B is not an open end; its open end is e2.A"},
        {from({"e1", End::B}, {}, FreeEnd{100, 50, 90}),
         "the free end must lie ahead of the start"},
        {from({"e1", End::B}, {}, {}), "flex needs an end"},
    };
    for (const Case &c : cases) {
        auto r = add_flex(l, c.edit);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        // Checking after every case also keeps the cases independent, because they share this one
        // layout.
        EXPECT_EQ(l, before);
    }
    // Ends that do not face each other.
    l.track_ends.push_back({"n3", false});
    // The flex would leave n3 at x = 300 heading right, while the other end, n1, lies at x = 100
    // and faces right as well.
    auto r = add_flex(l, from({"e2", End::B}, EdgeEnd{"e1", End::B}, {}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "the ends do not face each other (one lies behind the other); the track would loop");
    // Facing ends join into one track with the end's toe and track ends gone.
    ASSERT_TRUE(add_flex(l, from({"e1", End::B}, EdgeEnd{"e2", End::A}, {})));
    EXPECT_EQ(l.edges.back().a, "n1");
    EXPECT_EQ(l.edges.back().b, "n2");
    // Only the two joined ends leave the list. The end n3 is still there because it was added
    // above for the failing case.
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"n0", true}, {"n3", false}}));
}

// A pin halves one cubic piece into two that trace the same curve. That works only if all four
// handles are written out and the automatic handles are switched off; otherwise each half would
// get handles chosen afresh and the curve would bulge differently.
TEST(InsertPin, KeepsTheShape) {
    EndPose s{0, 0, 0, 0}, e{400, 300, 270, 0};
    FlexEdit f;
    f.auto_handles = true;
    auto before = flex_shape::shape(s, e, f);
    auto pinned = insert_pin(s, e, f, 0);
    ASSERT_TRUE(pinned);
    EXPECT_FALSE(pinned->auto_handles);
    ASSERT_EQ(pinned->pins.size(), 1u);
    EXPECT_TRUE(pinned->handle_from_mm && pinned->handle_to_mm && pinned->pins[0].h_in &&
                pinned->pins[0].h_out);
    auto after = flex_shape::shape(s, e, *pinned);
    // Every new sample lies on the old curve.
    for (Vec2 p : *after) {
        // Measures the distance from the new point to the old polyline: the point is projected
        // onto each piece, t is clamped to the piece's ends, and the nearest result counts.
        // Comparing point with point would fail, as the two curves are sampled at different
        // places.
        double best = 1e9;
        for (std::size_t i = 1; i < before->size(); ++i) {
            Vec2 a = (*before)[i - 1], d = (*before)[i] - a;
            double t = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
            best = std::min(best, Vec2::distance(a + t * d, p));
        }
        // The old curve is known only as short chords, so even a perfect split lies slightly off
        // it.
        EXPECT_LT(best, 0.05);
    }
    // Without pins there is only piece 0, so index 1 is refused.
    EXPECT_FALSE(insert_pin(s, e, f, 1));

    FlexEdit plain;
    EndPose s2{0, 0, 0, 0}, e2{300, 0, 180, 0};
    auto halved = insert_pin(s2, e2, plain, 0);
    // Halving a cubic in the middle also halves its outer handles: the unset handle of 300 / 3 =
    // 100 becomes 50.
    EXPECT_NEAR(*halved->handle_from_mm, 50, 1e-9);
    EXPECT_NEAR(*halved->handle_to_mm, 50, 1e-9);
}

TEST(PinNear, MidpointOfTheNearestPiece) {
    // A single point has no piece to put a pin on, so the answer is empty.
    EXPECT_FALSE(pin_near({{0, 0}}, {0, 0}));
    auto p = pin_near({{0, 0}, {0, 10}}, {5, 5});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 0);
    EXPECT_EQ(p->y, 5);
    EXPECT_EQ(p->heading, 90);
    // The pin brings a place and a heading only; its handles stay unset and take their length from
    // the curve it is put into.
    EXPECT_FALSE(p->h_in);
}

TEST(SplitFlex, TwoFlexesMeetAtTheCut) {
    Layout l;
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {100, 0})));
    // The point lies 7 mm beside the track. The cut goes to the nearest place on the flex, (40,
    // 0), and not to the point itself.
    auto r = split_flex(l, "flex1", {40, 7});
    ASSERT_TRUE(r) << r.error();
    // The new id goes to the first half, and the old id stays with the half that keeps the old
    // end.
    EXPECT_EQ(r->new_id, "flex2");
    ASSERT_EQ(r->heights.size(), 2u);
    EXPECT_EQ(r->heights[1].first, "flex1:end");
    ASSERT_EQ(l.plan_edits.flex.size(), 2u);
    // Both halves must carry fixed handles, for the same reason as with a pin: otherwise each
    // would be shaped anew from its own shorter chord.
    for (const FlexEdit &f : l.plan_edits.flex)
        EXPECT_TRUE(f.handle_from_mm && f.handle_to_mm && !f.auto_handles);
    const Edge *first = edge_by_id(l, "flex2");
    const Edge *second = edge_by_id(l, "flex1");
    ASSERT_TRUE(first && second);
    // The halves share one node, so the cut is a joint and not a pair of open ends. That is also
    // why the layout still has two track ends below.
    EXPECT_EQ(first->b, second->a);
    EXPECT_EQ(r->heights[0].first, first->b);
    const Node *cut = node_by_id(l, first->b);
    EXPECT_NEAR(cut->pos.x, 40, 1e-3);
    EXPECT_NEAR(cut->pos.y, 0, 1e-6);
    EXPECT_TRUE(LayoutIndex::build(l));
    EXPECT_EQ(l.track_ends.size(), 2u);
}

TEST(SplitFlex, BetweenTwoTracksGivesOneHeight) {
    Layout l;
    // The ends of the gap have heights 0 and 40, and the gap runs from x = 100 to 500.
    l.nodes = {test::node("n0"), test::node("n1", 100, 0, 0), test::node("n2", 500, 0, 40), test::node("n3", 600, 0)};
    l.edges = {test::straight("e1", "n0", "n1", {0, 0}, {100, 0}),
               test::straight("e2", "n2", "n3", {500, 0}, {600, 0})};
    l.track_ends = {{"n0", true}, {"n1", false}, {"n2", false}, {"n3", true}};
    FlexEdit f;
    f.id = "flex1";
    f.from = {"e1", End::B};
    f.to = EdgeEnd{"e2", End::A};
    ASSERT_TRUE(add_flex(l, f));
    auto r = split_flex(l, "flex1", {300, 0});
    ASSERT_TRUE(r) << r.error();
    // Both outer nodes belong to other track, so only the cut is reported. It lies halfway, at x =
    // 300, which gives a height of 20.
    ASSERT_EQ(r->heights.size(), 1u);
    EXPECT_NEAR(r->heights[0].second, 20, 0.01);
    EXPECT_EQ(edge_by_id(l, "flex2")->a, "n1");
    EXPECT_EQ(edge_by_id(l, "flex1")->b, "n2");
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"n0", true}, {"n3", true}}));
    EXPECT_TRUE(LayoutIndex::build(l));
}

TEST(SplitFlex, ErrorsLeaveTheLayoutAsItWas) {
    Layout l;
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {100, 0})));
    const Layout before = l;
    auto near_end = split_flex(l, "flex1", {5, 0});
    ASSERT_FALSE(near_end);
    EXPECT_EQ(near_end.error(), "too close to an end of the flex to split there");
    EXPECT_FALSE(split_flex(l, "flex9", {50, 0}));
    EXPECT_EQ(l, before);

    Layout small;
    ASSERT_TRUE(add_flex(small, free_flex("flex1", {0, 0}, {21, 0})));
    // Here 10.5 mm remain on each side and the split is allowed, while 5 mm above was too little.
    EXPECT_TRUE(split_flex(small, "flex1", {10.5, 0}));

    FlexEdit fixed;
    fixed.radius_mm = 500;
    // Calls the step beneath split_flex directly with two end poses, so it needs no layout.
    auto r = split_at({0, 0, 0, 0}, {100, 0, 180, 0}, fixed, {50, 0});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "flex with a fixed radius cannot be split; add a pin first or reshape it");
}

} // namespace
} // namespace cv
