// Track samples with their kind, tunnel stretches moved by portals, and the
// steepest grade over sample windows.

#include "cv/layout/terrain/track_samples.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"
#include "terrain/track_samples_near.hpp"

namespace cv {
namespace {

using Stretches = std::vector<std::pair<double, double>>;

// open (30 mm) from n0 to the mouth n1, then tunnel (300 mm) from n2 to n1.
Layout mouth(std::vector<double> shifts) {
    Layout l;
    l.nodes = {test::node("n0"), test::node("n1", 30), test::node("n2", 330)};
    // Both edges start at the end away from n0, so the mouth n1 is at 0 mm on "open" but at 300 mm
    // on "tun". The intervals below are measured from each edge's own start.
    l.edges = {test::straight("open", "n1", "n0", {30, 0}, {0, 0}),
               test::straight("tun", "n2", "n1", {330, 0}, {30, 0})};
    l.edges[1].tunnel = true;
    l.terrain.emplace();
    for (double s : shifts)
        l.terrain->portals.push_back(Portal{"n1", s, {}, {}, {}, {}, {}});
    return l;
}

TEST(TunnelIntervals, PortalsMoveTheHiddenStretch) {
    struct Case {
        std::vector<double> shifts;
        std::vector<Stretches> want;
    };
    // A negative shift shortens the tunnel: 300 - 50 = 250. Of two portals at one mouth the
    // further one counts, 300 - 80 = 220, and the shifts are not added. A shift of 40 runs out
    // into the open edge but ends with its 30 mm. A shift that is not a number moves nothing.
    for (const Case &c : {
             Case{{}, {{}, {{0, 300}}}},
             Case{{-50}, {{}, {{0, 250}}}},
             Case{{-50, -80}, {{}, {{0, 220}}}},
             Case{{40}, {{{0, 30}}, {{0, 300}}}},
             Case{{std::nan("")}, {{}, {{0, 300}}}},
         }) {
        EXPECT_EQ(tunnel_intervals(mouth(c.shifts)), c.want) << c.shifts.size();
    }
    Layout bare = mouth({});
    // Without terrain there are no portals to read, and the edge's tunnel flag alone decides.
    bare.terrain.reset();
    EXPECT_EQ(tunnel_intervals(bare), (std::vector<Stretches>{{}, {{0, 300}}}));
}

TEST(TrackSamples, KindsAndSpacing) {
    Layout l = mouth({-50});
    auto s = track_samples(l, 30);
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[1].size(), 11u);
    EXPECT_EQ(s[1][8].kind, TrackSampleKind::tunnel) << "240 mm";
    EXPECT_EQ(s[1][9].kind, TrackSampleKind::open) << "270 mm, in front of the portal";
    EXPECT_EQ(s[0].front().kind, TrackSampleKind::open);

    Layout b;
    b.nodes = {test::node("a"), test::node("b", 100)};
    b.edges = {test::straight("e", "a", "b", {0, 0}, {100, 0})};
    b.edges[0].height_b = 10;
    // The spacing is an upper limit: 100 mm at 30 takes four equal steps of 25, so that both ends
    // get a sample. The height at 25 mm is 10 * 25 / 100 = 2.5.
    auto four = track_samples(b, 30)[0];
    ASSERT_EQ(four.size(), 5u);
    EXPECT_EQ(four[1], (TrackSample{25, 0, 2.5, TrackSampleKind::open}));
    // The span is centred on 50 mm and 50 mm long, so it covers 25 to 75 with both ends included.
    b.bridges = {{"bridge1", {}, "e", 50, 50}};
    auto on = track_samples(b, 25)[0];
    EXPECT_EQ(on[0].kind, TrackSampleKind::open);
    EXPECT_EQ(on[1].kind, TrackSampleKind::bridge) << "exactly at the span's start";
    EXPECT_EQ(on[3].kind, TrackSampleKind::bridge);
    EXPECT_EQ(on[4].kind, TrackSampleKind::open);
    EXPECT_TRUE(track_samples(b, 0.5)[0].empty()) << "below 1 mm";
    // Only the stated length changes. It would ask for 1e12 steps, so the count is held at the
    // limit, plus one sample for the far end.
    b.edges[0].length_mm = 1e12;
    EXPECT_EQ(track_samples(b, 1)[0].size(), kMaxEdgeSamples + 1);
}

TEST(TrackSamples, SteepestWindow) {
    std::vector<TrackSample> s;
    for (int i = 0; i < 6; ++i)
        s.push_back({40.0 * i, 0, 2.0 * i, TrackSampleKind::open});
    EXPECT_DOUBLE_EQ(steepest_window_grade(s), 5);
    // Five samples span just 160 mm, too short for a window, so the grade is 0 although the slope
    // is still 5 percent.
    s.pop_back();
    EXPECT_EQ(steepest_window_grade(s), 0);
}

TEST(TrackSamples, NearABoxKeepsEveryEdgeThatCanReachIt) {
    Layout l;
    l.nodes = {test::node("a"), test::node("b", 200), test::node("c", 5000)};
    // A half circle from (0, 0) to (0, 200) bulging out to x = 100.
    l.edges = {test::arc("bend", "a", "b", {0, 0}, 0, 100, 180),
               test::straight("far", "b", "c", {5000, 0}, {5100, 0})};
    const auto all = track_samples(l, 5);
    // The first box lies around x = 95 while the bend's ends are at x = 0, so looking at end
    // points alone would lose the edge.
    struct Case {
        PlanBox box;
        bool bend, far;
    } cases[] = {
        {box_around({{95, 100}}, 3), true, false},  // only the arc's bulge is near
        {box_around({{5050, 2}}, 1), false, true},
        {box_around({{2000, 2000}}, 1), false, false},
        {box_around({{0, 0}}, std::nan("")), true, true}, // no bound
    };
    for (const Case &c : cases) {
        const auto near = track_samples_near(l, 5, c.box);
        // An edge left out keeps an empty list, so an index still names the same edge as in the
        // layout.
        ASSERT_EQ(near.size(), 2u);
        EXPECT_EQ(near[0], c.bend ? all[0] : std::vector<TrackSample>{}) << c.box.lo.x;
        EXPECT_EQ(near[1], c.far ? all[1] : std::vector<TrackSample>{}) << c.box.lo.x;
    }
}

} // namespace
} // namespace cv
