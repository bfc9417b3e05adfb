/*
 * Exercises runs, which are chains of edges between turnouts or track ends, and what is built on
 * them. A run lists its steps, the nodes they pass and the distance along the run at those nodes;
 * a position is first located in a step and then turned into a pose on the edge. Paths between
 * nodes use the same form but may cross a turnout between toe and leg. Bridges are stored by edge
 * and offset, resolved to a stretch of a run, and cut back into intervals on the edges. Many
 * layouts hold an edge laid against the direction of travel, because offsets and headings have to
 * be mirrored there.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/bridges.hpp"
#include "cv/layout/runs.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using namespace test;

// Two 100 mm steps along +x; the second edge runs from x = 200 back to 100.
struct TwoSteps : ::testing::Test {
    Layout l;
    TrackRun run;
    void SetUp() override {
        l.nodes = {node("n0", 0, 0), node("n1", 100, 0), node("n2", 200, 0)};
        l.edges = {straight("e1", "n0", "n1", {0, 0}, {100, 0}),
                   straight("e2", "n2", "n1", {200, 0}, {100, 0})};
        l.edges[0].layer = "Main";
        // The flag is true when the step goes from the edge's a end to its b end; e2 is laid from
        // n2 to n1, so the run passes it backwards.
        run.steps = {{"e1", true}, {"e2", false}};
        run.nodes = {"n0", "n1", "n2"};
        // Distances are cumulative and there is one more than there are steps, so the last one is
        // the length of the run.
        run.along_mm = {0, 100, 200};
    }
};

TEST_F(TwoSteps, LocateFallsIntoTheStepEndingAtAnInnerNode) {
    struct Case {
        double d;
        std::size_t step;
        double offset;
    };
    for (Case c : {Case{-5, 0, 0}, Case{100, 0, 100}, Case{100.5, 1, 0.5}, Case{250, 1, 100}}) {
        auto at = run.locate(c.d);
        ASSERT_TRUE(at) << c.d;
        EXPECT_EQ(at->step, c.step) << c.d;
        EXPECT_DOUBLE_EQ(at->offset_mm, c.offset) << c.d;
    }
    EXPECT_FALSE(TrackRun{}.locate(0));
}

TEST_F(TwoSteps, PoseUsesToleranceAndTurnsAgainstTheEdge) {
    // The tiny excess still counts as being at n1, so the pose comes from the step that ends there
    // and has heading 0. Without the tolerance it would come from e2 and read 360.
    auto p = run.pose_at(l, 100 + 1e-10);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->point.x, 100, 1e-9);
    EXPECT_DOUBLE_EQ(p->heading, 0);
    // Just into the second step: near the edge's b end, heading + 180.
    auto q = run.pose_at(l, 100.5);
    ASSERT_TRUE(q);
    EXPECT_NEAR(q->point.x, 100.5, 1e-9);
    // e2 itself heads 180, and passing it backwards adds 180 without bringing the sum into a
    // range, so callers can see 360.
    EXPECT_DOUBLE_EQ(q->heading, 180 + 180);
    // The run keeps only edge ids, so a pose on a step whose edge has left the layout is absent.
    l.edges.pop_back();
    EXPECT_FALSE(run.pose_at(l, 150));
    EXPECT_FALSE(TrackRun{}.pose_at(l, 0));
}

TEST_F(TwoSteps, LabelNamesLayerAndLength) {
    EXPECT_EQ(run.label(l), "Main, 0.20 m");
    l.edges[0].layer.clear();
    // The length is read from the run's own distances; the edges in the layout are still 100 mm
    // long here.
    run.along_mm = {0, 12000, 12340};
    EXPECT_EQ(run.label(l), "12.34 m");
    EXPECT_EQ(TrackRun{}.label(l), "0.00 m");
    EXPECT_TRUE(run.contains_edge("e2"));
    EXPECT_FALSE(run.contains_edge("e3"));
}

TEST_F(TwoSteps, BridgeSpanSamplesAndIntervals) {
    BridgeSpan span{Bridge{}, run, 0, 45};
    // 20 is the largest spacing: 45 mm needs three equal parts of 15 mm, which makes four points
    // with both ends included.
    auto pts = span.sample(l, 20);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_NEAR(pts[1].x, 15, 1e-9);
    EXPECT_NEAR(pts[3].x, 45, 1e-9);
    // A span of no length still yields its two end points.
    span.end_mm = 0;
    EXPECT_EQ(span.sample(l, 20).size(), 2u);

    // Two 200 mm steps, the second against its edge.
    l.nodes = {node("n0", 0, 0), node("n1", 200, 0), node("n2", 400, 0)};
    l.edges = {straight("e1", "n0", "n1", {0, 0}, {200, 0}),
               straight("e2", "n2", "n1", {400, 0}, {200, 0})};
    run.along_mm = {0, 200, 400};
    // The span covers the last 50 mm of e1 and the first 50 mm of the second step. That step
    // enters e2 at its b end, so 0 to 50 along the step becomes 200 - 50 = 150 to 200 on the edge.
    BridgeSpan s2{Bridge{}, run, 150, 250};
    auto iv = s2.edge_intervals(l);
    ASSERT_EQ(iv.size(), 2u);
    EXPECT_EQ(iv[0], (Interval{"e1", 150, 200}));
    EXPECT_EQ(iv[1], (Interval{"e2", 150, 200}));
    s2.start_mm = std::numeric_limits<double>::quiet_NaN(); // keeps the step bounds
    EXPECT_EQ(s2.edge_intervals(l).front(), (Interval{"e1", 0, 200}));
}

TEST(RunProfile, SegmentRadius) {
    // Equal heights and zero slopes at both ends make a level line, which has no curvature and so
    // an infinite radius.
    EXPECT_TRUE(std::isinf(run_profile_segment_radius(0, 5, 0, 100, 5, 0, true)));
    // y = x² / 2000 sampled over 0..100: y'' = 1/1000, slope 0 at the start.
    double r = run_profile_segment_radius(0, 0, 0, 100, 5, 0.1, true);
    // The inputs fit the parabola: 100² / 2000 = 5 is the end height and 100 / 1000 = 0.1 the end
    // slope. Where the slope is 0 the radius is simply 1 / y'' = 1000.
    EXPECT_NEAR(r, 1000, 1e-6);
}

// An offer is taken only if it is strictly cheaper than the best one for the same state, so an
// equal cost is refused. The dearer entry is not removed: after 400 the queue also holds 500, and
// the cheapest comes out first.
TEST(PathQueue, OffersOnlyImprovements) {
    PathQueue q;
    EXPECT_TRUE(q.offer(3, 1, 500));
    EXPECT_FALSE(q.offer(3, 1, 500));
    EXPECT_EQ(q.queue.size(), 1u);
    EXPECT_TRUE(q.offer(3, 1, 400));
    EXPECT_EQ(q.queue.size(), 2u);
    EXPECT_EQ(std::get<0>(q.queue.top()), 400u);
}

TEST(TrackRuns, StopAtTurnoutsAndCoverEveryEdgeOnce) {
    Layout l;
    // n0 - e1 - n1 - e2 - n2(turnout) - e3 - n3, and a branch n2 - e4 - n4; e2 reversed.
    l.nodes = {node("n0"), node("n1", 100), node("n2", 200), node("n3", 300), node("n4", 300, 50)};
    l.edges = {straight("e1", "n0", "n1", {0, 0}, {100, 0}),
               straight("e2", "n2", "n1", {200, 0}, {100, 0}),
               straight("e3", "n2", "n3", {200, 0}, {300, 0}),
               straight("e4", "n2", "n4", {200, 0}, {300, 50})};
    // The turnout has no toe or legs here; naming the node is enough to end the runs there.
    Turnout t;
    t.id = "t1";
    t.node = "n2";
    l.turnouts.push_back(t);
    auto runs = grade::track_runs(l);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].steps, (std::vector<RunStep>{{"e1", true}, {"e2", false}}));
    EXPECT_EQ(runs[0].nodes, (std::vector<std::string>{"n0", "n1", "n2"}));
    EXPECT_EQ(runs[0].along_mm, (std::vector<double>{0, 100, 200}));
    EXPECT_EQ(runs[1].steps, (std::vector<RunStep>{{"e3", true}}));
    EXPECT_EQ(runs[2].steps, (std::vector<RunStep>{{"e4", true}}));
}

TEST(TrackRuns, ClosedLoopBeginsAndEndsAtOneNode) {
    Layout l;
    l.nodes = {node("a"), node("b", 100), node("c", 50, 80)};
    l.edges = {straight("e1", "a", "b", {0, 0}, {100, 0}),
               straight("e2", "b", "c", {100, 0}, {50, 80}),
               straight("e3", "c", "a", {50, 80}, {0, 0})};
    auto runs = grade::track_runs(l);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].steps.size(), 3u);
    // The first node is listed again at the end, so three steps have four nodes, as in an open
    // run.
    EXPECT_EQ(runs[0].nodes.front(), runs[0].nodes.back());
    EXPECT_TRUE(grade::track_runs(Layout{}).empty());
}

} // namespace
} // namespace cv

namespace cv {
namespace {

using namespace test;

// n0 —e1— n1 (turnout: toe e1, legs e2 and e3) —e2— n2, and —e3— n3.
struct Junction : ::testing::Test {
    Layout l;
    void SetUp() override {
        l.nodes = {node("n0"), node("n1", 100), node("n2", 200), node("n3", 200, 50)};
        l.edges = {straight("e1", "n0", "n1", {0, 0}, {100, 0}),
                   straight("e2", "n1", "n2", {100, 0}, {200, 0}),
                   straight("e3", "n1", "n3", {100, 0}, {200, 50})};
        // The toe is the b end of e1 and both legs begin at their a ends, so trains can pass
        // between e1 and either leg.
        l.turnouts = {
            test::turnout("t1", "n1", EdgeEnd{"e1", End::B}, {{"e2", End::A}, {"e3", End::A}})};
    }
};

TEST_F(Junction, RunOfEdge) {
    // Unlike a path, a run ends at the turnout, so e3 stands alone although it connects to e1.
    auto r = grade::run_of_edge(l, "e3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->steps, (std::vector<RunStep>{{"e3", true}}));
    EXPECT_FALSE(grade::run_of_edge(l, "e9"));
    EXPECT_FALSE(grade::run_of_edge(Layout{}, "e1"));
}

TEST_F(Junction, PathRespectsTheTurnout) {
    // Both edges are laid away from n0, so the way back passes them backwards: leg e3 first, then
    // out through the toe.
    auto p = grade::path_between(l, "n3", "n0");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->steps, (std::vector<RunStep>{{"e3", false}, {"e1", false}}));
    EXPECT_EQ(p->nodes, (std::vector<std::string>{"n3", "n1", "n0"}));
    EXPECT_DOUBLE_EQ(p->along_mm.back(), 100 + std::hypot(100, 50));
    EXPECT_FALSE(grade::path_between(l, "n2", "n3")) << "leg to leg is no way";
    EXPECT_FALSE(grade::path_between(l, "n0", "n0"));
    EXPECT_FALSE(grade::path_between(l, "n0", "nx"));
    EXPECT_FALSE(grade::path_between(Layout{}, "a", "b"));
}

TEST(TrackPaths, ShortestOfTwoAndFreeBadLengths) {
    // Two ways from a to b: e1 direct (150 mm), e2 + e3 via c (2 × 50 mm).
    Layout l;
    l.nodes = {node("a"), node("b", 100), node("c", 50, 10)};
    l.edges = {straight("e1", "a", "b", {0, 0}, {100, 0}),
               straight("e2", "a", "c", {0, 0}, {50, 10}),
               straight("e3", "c", "b", {50, 10}, {100, 0})};
    // Costs come from the stored lengths, not the coordinates. Drawn, e1 would win with 100 mm
    // against about 102; as stored, the way via c costs 50 + 50 = 100 and beats 150.
    l.edges[0].length_mm = 150;
    l.edges[1].length_mm = l.edges[2].length_mm = 50;
    auto p = grade::path_between(l, "a", "b");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->steps.size(), 2u);
    l.edges[0].length_mm = std::nan("");
    p = grade::path_between(l, "a", "b");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->steps, (std::vector<RunStep>{{"e1", true}})) << "a NaN length costs nothing";
    // Equal costs: the state that leaves the queue first, lower edge first.
    l.edges[0].length_mm = 100;
    p = grade::path_between(l, "a", "b");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->steps, (std::vector<RunStep>{{"e1", true}}));
}

TEST(BridgeSpans, ResolveOnRuns) {
    // One run of 3 × 100 mm; e2 is passed backwards.
    Layout l;
    l.nodes = {node("n0"), node("n1", 100), node("n2", 200), node("n3", 300)};
    l.edges = {straight("e1", "n0", "n1", {0, 0}, {100, 0}),
               straight("e2", "n2", "n1", {200, 0}, {100, 0}),
               straight("e3", "n2", "n3", {200, 0}, {300, 0})};
    // The offset is the middle of the bridge, measured from the edge's own a end, and half the
    // length goes to either side. On e2, 10 mm from a lies at 200 - 10 = 190 in the run, so 20 mm
    // gives 180 to 200. A stretch that sticks out is moved in before it is shortened: 5 with 40 mm
    // would be -15 to 25 and becomes 0 to 40.
    struct Case {
        const char *edge;
        double offset, length;
        std::optional<std::pair<double, double>> want;
    };
    for (const Case &c : {
             Case{"e1", 5, 40, std::pair{0.0, 40.0}},     // shifted in at the run's start
             Case{"e2", 10, 20, std::pair{180.0, 200.0}}, // backwards: 10 mm before end A
             Case{"e1", 500, 20, std::pair{90.0, 110.0}}, // offset clamped to the edge
             Case{"e3", 50, 0, std::pair{249.5, 250.5}},  // at least 1 mm
             Case{"e3", 50, 1000, std::pair{0.0, 300.0}}, // longer than the run
             Case{"e9", 50, 10, std::nullopt},
         }) {
        Bridge b{"bridge1", {}, c.edge, c.offset, c.length};
        auto s = BridgeSpan::resolve(l, b, grade::track_runs(l));
        ASSERT_EQ(s.has_value(), c.want.has_value()) << c.edge;
        if (s) {
            EXPECT_DOUBLE_EQ(s->start_mm, c.want->first) << c.edge << " " << c.offset;
            EXPECT_DOUBLE_EQ(s->end_mm, c.want->second) << c.edge << " " << c.offset;
        }
    }
    EXPECT_TRUE(bridge_spans(l).empty());
    using Stretches = std::vector<std::pair<double, double>>;
    // The result has one list per edge in layout order, empty where there is no bridge.
    EXPECT_EQ(bridge_intervals(l), std::vector<Stretches>(3));
    EXPECT_EQ(next_bridge_id(l), "bridge1");
    // The first bridge is centred at 200 - 50 = 150 in the run and covers 50 to 250, so it touches
    // all three edges. The second names an unknown edge and gets no span. The next id is the
    // lowest free number, not one past the highest.
    l.bridges = {{"bridge1", {}, "e2", 50, 200}, {"bridge3", {}, "e9", 0, 10}};
    EXPECT_EQ(next_bridge_id(l), "bridge2");
    ASSERT_EQ(bridge_spans(l).size(), 1u);
    auto iv = bridge_intervals(l);
    EXPECT_EQ(iv, (std::vector<Stretches>{{{50, 100}}, {{0, 100}}, {{0, 50}}}));
}

} // namespace
} // namespace cv
