/*
 * Checks how a path is laid over the track graph and moved along it. choose_next names the edge
 * end that follows a given one, next_step turns that choice into a step plus a list of outcomes,
 * and a Path grows at its front or rear under the same route rules. The route state lives beside
 * the index: set leg and trailing rule by turnout, closed flag by edge. Growing returns the
 * distance really covered, and trimming the other end by that amount keeps the length. The last
 * tests turn stretches of path into clashes and points in space.
 */
#include <gtest/gtest.h>

#include "cv/sim/path.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::Plan;

// n0 —a— n1 —b— n2 (open end), and c from n1 to n3 (open end); turnout t at
// n1 with its toe on a, legs b (0) and c (1).
struct Junction {
    Layout layout;
    LayoutIndex index;
    // legs and trailing hold one entry per turnout, closed one per edge, so the sizes must match
    // the layout. Tests change these lists and call route() again for the next query.
    std::vector<std::size_t> legs{0};
    std::vector<Trailing> trailing{Trailing::switch_over};
    std::vector<bool> closed;

    Junction() {
        Plan p;
        p.node("n0", 0, 0).node("n1", 100, 0).node("n2", 300, 0).node("n3", 300, 60);
        p.edge("a", "n0", "n1").edge("b", "n1", "n2").edge("c", "n1", "n3");
        p.turnout("t", "n1", EdgeEnd{"a", End::B}, {{"b", {"b", End::A}}, {"c", {"c", End::A}}});
        layout = p.layout;
        index = LayoutIndex::build(layout).value();
        closed.assign(layout.edges.size(), false);
    }
    RouteContext route() const { return {legs, trailing, closed}; }
    std::size_t e(const char *id) const { return *index.edge(id); }
};

TEST(ChooseNext, FromTheToeTheSetLegIsTaken) {
    Junction j;
    const EndRef toe{j.e("a"), End::B};
    // The front leaves a at its end B, which is the toe of t. Set leg 0 is b, so the path enters b
    // at its end A; leg 1 leads to c instead.
    EXPECT_EQ(choose_next(j.index, j.route(), toe), StepChoice(step::Continue{{j.e("b"), End::A}}));
    j.legs = {1};
    EXPECT_EQ(choose_next(j.index, j.route(), toe), StepChoice(step::Continue{{j.e("c"), End::A}}));
    j.legs = {7}; // past the last leg: the last leg
    EXPECT_EQ(choose_next(j.index, j.route(), toe), StepChoice(step::Continue{{j.e("c"), End::A}}));
}

TEST(ChooseNext, TrailingIntoALeg) {
    Junction j;
    EXPECT_EQ(choose_next(j.index, j.route(), {j.e("b"), End::A}),
              StepChoice(step::Continue{{j.e("a"), End::B}}));
    // c is leg 1 while leg 0 is set. choose_next does not decide what happens then: it reports
    // turnout 0 and the toe end the path would go on to, and next_step applies the trailing rule.
    EXPECT_EQ(choose_next(j.index, j.route(), {j.e("c"), End::A}),
              StepChoice(step::Against{0, EndRef{j.e("a"), End::B}}));
}

TEST(NextStep, TrailingRulesAgainstTheSetLeg) {
    Junction j;
    const EndRef from{j.e("c"), End::A};
    struct Case {
        Trailing rule;
        bool continues;
        std::vector<PathOutcome> outcomes;
    };
    // RunThrough names turnout 0 and the trailed leg 1; its flag is true under switch_over and
    // false under short_. Only short_ ends the path, with a second outcome, Short. merge passes
    // without any outcome, as if the leg were set.
    const Case cases[] = {
        {Trailing::switch_over, true, {outcome::RunThrough{0, true, 1}}},
        {Trailing::short_, false, {outcome::RunThrough{0, false, 1}, outcome::Short{0}}},
        {Trailing::merge, true, {}},
    };
    for (const Case &c : cases) {
        j.trailing = {c.rule};
        std::vector<PathOutcome> out;
        auto next = next_step(j.index, j.route(), from, out);
        EXPECT_EQ(next.has_value(), c.continues);
        if (next) {
            EXPECT_EQ(*next, (EndRef{j.e("a"), End::B}));
        }
        EXPECT_EQ(out, c.outcomes);
    }
}

TEST(ChooseNext, PlainNodesAndDeadEnds) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 10, 0).node("n2", 20, 0).node("n3", 20, 10);
    p.edge("x", "n0", "n1").edge("y", "n1", "n2").edge("z", "n1", "n3");
    auto index = LayoutIndex::build(p.layout).value();
    std::vector<std::size_t> legs;
    std::vector<Trailing> trailing;
    std::vector<bool> closed(3, false);
    RouteContext route{legs, trailing, closed};
    // Indices follow the order of adding: edges x, y, z are 0, 1, 2 and n1 is node 1. The path
    // comes off x at n1, where no turnout decides.
    const EndRef from{0, End::B};
    EXPECT_EQ(choose_next(index, route, from), StepChoice(step::Continue{{1, End::A}}));
    // The route built above sees this change, so it refers to the list and does not copy it. With
    // y closed the next open edge, z, is taken; with both closed n1 is a dead end, which next_step
    // reports as Overrun.
    closed[1] = true;
    EXPECT_EQ(choose_next(index, route, from), StepChoice(step::Continue{{2, End::A}}));
    closed[2] = true;
    EXPECT_EQ(choose_next(index, route, from), StepChoice(step::DeadEnd{1}));
    std::vector<PathOutcome> out;
    EXPECT_FALSE(next_step(index, route, from, out));
    EXPECT_EQ(out, (std::vector<PathOutcome>{outcome::Overrun{1}}));
}

TEST(ChooseNext, TurnoutsWithoutToeOrLegs) {
    // Two toeless turnouts at one node: the set leg of one leads to the set
    // leg of the other. A turnout without legs leads nowhere.
    Plan p;
    p.node("n0", 0, 0).node("m", 10, 0).node("n2", 20, 0).node("n3", 20, 10).node("n4", 0, 10);
    p.edge("u", "n0", "m").edge("v", "m", "n2").edge("w", "m", "n3").edge("q", "n4", "m");
    p.turnout("t0", "m", std::nullopt, {{"u", {"u", End::B}}, {"q", {"q", End::B}}});
    p.turnout("t1", "m", std::nullopt, {{"v", {"v", End::A}}, {"w", {"w", End::A}}});
    p.turnout("bare", "n2", std::nullopt, {});
    auto index = LayoutIndex::build(p.layout).value();
    // t0 is set to u and t1 to w. Coming off u, the path passes t0 on its set leg and leaves by w,
    // which is edge 2. Coming off v it reaches n2, node 2, where the turnout has no legs.
    std::vector<std::size_t> legs{0, 1, 0};
    std::vector<Trailing> trailing(3, Trailing::switch_over);
    std::vector<bool> closed(4, false);
    RouteContext route{legs, trailing, closed};
    EXPECT_EQ(choose_next(index, route, {0, End::B}), StepChoice(step::Continue{{2, End::A}}));
    EXPECT_EQ(choose_next(index, route, {1, End::B}), StepChoice(step::DeadEnd{2}));
}

TEST(Path, AdvancingOntoATrackEndStopsAtIt) {
    Junction j;
    Path p = Path::at(j.e("a"), false, 50);
    std::vector<PathOutcome> out;
    // 50 mm are left on a and b adds 200, so 250 of the 1000 mm are covered and the front stops at
    // n2.
    EXPECT_DOUBLE_EQ(p.advance_front(1000, j.index, j.route(), out), 250);
    EXPECT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.front_pos(j.index), (IndexedPos{j.e("b"), 200, Dir::AtoB}));
    EXPECT_EQ(out, (std::vector<PathOutcome>{outcome::Overrun{*j.index.node("n2")}}));
}

TEST(Path, ExtendingPastTheTrackBehindStopsAtItsEnd) {
    Junction j;
    Path p = Path::at(j.e("b"), false, 150);
    std::vector<PathOutcome> out;
    // The rear goes back 150 mm on b and 100 on a. Its position heads away from the front, hence
    // BtoA although the path runs AtoB.
    EXPECT_DOUBLE_EQ(p.extend_rear(1000, j.index, j.route(), out), 250);
    EXPECT_DOUBLE_EQ(p.rear_mm, 0);
    EXPECT_EQ(p.rear_pos(j.index), (IndexedPos{j.e("a"), 0, Dir::BtoA}));
    EXPECT_DOUBLE_EQ(p.length(j.index), 250);
}

TEST(Path, StretchesBehindTheFront) {
    Junction j;
    // One reversed step: ascending ends, rear to front.
    Path one = Path::at(j.e("b"), true, 150); // at 50 mm from end A
    std::vector<PathOutcome> out;
    one.extend_rear(100, j.index, j.route(), out);
    // On a reversed step distances count from end B: 150 of b's 200 mm is 50 from end A. The rear
    // lies 100 mm nearer to end B, at 150, and the interval still comes out with its lower end
    // first.
    EXPECT_EQ(one.intervals_between(j.index, 0, one.length(j.index)),
              (std::vector<EdgeInterval>{{j.e("b"), 50, 150}}));

    // Across the joint at n1: a point on the joint lies on the step nearer the front.
    Path two = Path::at(j.e("b"), false, 30);
    two.extend_rear(80, j.index, j.route(), out);
    // Distances count back from the front. The first 30 mm use up b, the other 50 lie on a from
    // 100 down to 50. Intervals are listed from the front backwards.
    EXPECT_EQ(two.intervals_between(j.index, 0, 80),
              (std::vector<EdgeInterval>{{j.e("b"), 0, 30}, {j.e("a"), 50, 100}}));
    EXPECT_EQ(two.intervals_between(j.index, 30, 30),
              (std::vector<EdgeInterval>{{j.e("b"), 0, 0}}));
    // 40 behind the front is 10 mm into a, at 90. The far limit 500 is cut to the length of 80,
    // which is a at 50.
    EXPECT_EQ(two.intervals_between(j.index, 40, 500),
              (std::vector<EdgeInterval>{{j.e("a"), 50, 90}}));
    EXPECT_TRUE(two.passes_node(j.index, *j.index.node("n1")));
    EXPECT_FALSE(two.passes_node(j.index, *j.index.node("n2")));
}

TEST(Path, TrimmingDropsTheStepsLeft) {
    Junction j;
    Path p = Path::at(j.e("b"), false, 30);
    std::vector<PathOutcome> out;
    p.extend_rear(80, j.index, j.route(), out); // a 50 … 100, b 0 … 30
    p.advance_front(60, j.index, j.route(), out);
    // The front is now at 90 on b. Trimming 60 takes the 50 mm on a, whose step is dropped, and 10
    // of b, so rear_mm becomes 10 and the length is 80 again.
    p.trim_rear(60, j.index);
    EXPECT_EQ(p.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(p.rear_mm, 10);
    EXPECT_DOUBLE_EQ(p.length(j.index), 80);

    p.extend_rear(40, j.index, j.route(), out); // back over the joint
    // The rear went back 10 mm on b and 30 on a, making 120 mm. Taking 40 off the front moves it
    // from 90 to 50 and leaves both steps in place.
    p.trim_front(40, j.index);
    EXPECT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.front_pos(j.index), (IndexedPos{j.e("b"), 50, Dir::AtoB}));
    EXPECT_DOUBLE_EQ(p.length(j.index), 80);
}

// A move that keeps both ends on their steps gives exactly what the walks
// give; one that would take an end off its step (onto the next, or past a
// joint the trim then drops) is left to them and changes nothing.
TEST(Path, ShiftWithinStepsIsTheWalkWhileTheEndsStayOnTheirSteps) {
    Junction j;
    std::vector<PathOutcome> out;
    Path two = Path::at(j.e("b"), false, 30);
    two.extend_rear(80, j.index, j.route(), out); // a 50 … 100, b 0 … 30
    Path one = Path::at(j.e("b"), false, 150);
    one.extend_rear(100, j.index, j.route(), out); // b 50 … 150
    struct Case {
        const char *what;
        const Path &path;
        double d;
        bool forward, shifts;
    };
    // two has 50 mm from its rear to the joint and 30 from its front back to it; reaching the
    // joint exactly is already refused. one may move 50 mm either way, since the outer ends of b
    // are not joints between its steps. A distance of 0 is refused too.
    for (const Case &c : {
             Case{"two steps on", two, 10, true, true},
             Case{"rear onto its joint", two, 50, true, false},
             Case{"rear past its joint", two, 60, true, false},
             Case{"two steps back", two, 20, false, true},
             Case{"front back onto its joint", two, 30, false, false},
             Case{"one step to its end", one, 50, true, true},
             Case{"one step past its end", one, 60, true, false},
             Case{"one step back to its start", one, 50, false, true},
             Case{"one step back past its start", one, 60, false, false},
             Case{"no distance", two, 0, true, false},
         }) {
        SCOPED_TRACE(c.what);
        Path walked = c.path;
        std::vector<PathOutcome> outcomes;
        std::vector<PathStep> dropped;
        // The walk to compare with: grow one end, then trim the other by the distance really
        // covered. The order matters, because the trim needs the returned value.
        if (c.forward)
            walked.trim_rear(walked.advance_front(c.d, j.index, j.route(), outcomes), j.index,
                             &dropped);
        else
            walked.trim_front(walked.extend_rear(c.d, j.index, j.route(), outcomes), j.index,
                              &dropped);
        Path shifted = c.path;
        ASSERT_EQ(shifted.shift_within_steps(c.d, c.forward, j.index), c.shifts);
        if (c.shifts) {
            EXPECT_EQ(shifted, walked);
            // Where the shift applies, the walk reports no outcome and drops no step, so nothing
            // is lost by shifting instead.
            EXPECT_TRUE(outcomes.empty() && dropped.empty());
        } else {
            EXPECT_EQ(shifted, c.path);
        }
    }
}

TEST(IntervalsClash, TouchingIsNoClashUnlessBothTouchOneAreaApart) {
    // An overlap of 1e-6 mm still counts as touching, one of 0.1 mm is a clash.
    std::vector<EdgeInterval> a{{0, 0, 100}}, touching{{0, 100 - 1e-6, 200}},
        overlapping{{0, 99.9, 200}}, elsewhere{{1, 0, 10}};
    std::vector<std::vector<EdgeInterval>> none;
    EXPECT_FALSE(intervals_clash(a, touching, none));
    EXPECT_TRUE(intervals_clash(a, overlapping, none));
    EXPECT_FALSE(intervals_clash(a, elsewhere, none));
    // An area ties together stretches of different edges. a covers its part of edge 0 and
    // elsewhere its part of edge 1, so they clash without sharing an edge.
    std::vector<std::vector<EdgeInterval>> area{{{0, 90, 100}, {1, 0, 5}}};
    EXPECT_TRUE(intervals_clash(a, elsewhere, area));
    EXPECT_FALSE(intervals_clash({}, elsewhere, area));
    std::vector<EdgeInterval> ahead{{0, 200, 300}};
    std::vector<std::vector<EdgeInterval>> long_area{{{0, 0, 300}, {1, 0, 5}}};
    EXPECT_FALSE(intervals_clash(a, ahead, long_area)) << "one edge of the area, end to end";
}

TEST(PointBehindFront, ClampedTurnedAndRounded) {
    Junction j;
    Path p = Path::at(j.e("b"), false, 30);
    std::vector<PathOutcome> out;
    p.extend_rear(80, j.index, j.route(), out);
    // The front is 30 mm into b, so 10 behind it is 20 past n1 at x = 100.
    EXPECT_EQ(point_behind_front(p, j.index, j.layout, 10), (Vec3{120, 0, 0}));
    // Past the train's length: at its rear end.
    EXPECT_EQ(point_behind_front(p, j.index, j.layout, 1000), (Vec3{50, 0, 0}));
    // On a bridge turned by 90° about (100, 0).
    TurnedTable turned{{100, 0}, j.e("b"), 90};
    // The same point lies 20 mm from the pivot, and a quarter turn moves that offset from x to y.
    EXPECT_EQ(point_behind_front(p, j.index, j.layout, 10, std::span(&turned, 1)),
              (Vec3{100, 20, 0}));
    // 10/3 mm is 3.333…; the point comes back rounded to two decimals.
    Vec3 odd = *point_behind_front(Path::at(j.e("a"), false, 10.0 / 3), j.index, j.layout, 0);
    EXPECT_DOUBLE_EQ(odd.x, 3.33);
}

} // namespace
} // namespace cv::sim
