// End snapping of moved track and the guides of a drag: the pair rule,
// the choice among candidates, the grid the drag searches through, facing
// ends and parallel track at standard spacings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/canvas/track/guides.hpp"
#include "app/canvas/track/snap.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "plan_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

using tools::PlateEdge;
using tools::PlatePoint;
using tools::SnapTarget;

OpenEnd end_at(std::string edge, Vec2 p, double heading, End e = End::A) {
    return OpenEnd{EdgeEnd{std::move(edge), e}, p, heading};
}

TEST(OpenEndPoses, AreTheLayoutsOpenEndsOnceWithTheirPoses) {
    // A turnout without toe, a buffer, an end met twice in the list and
    // ends of a chain; the answer is the one the layout's own lookups give.
    Layout l = plans::turnout_layout();
    Layout c = chain(3, 5);
    for (Node &n : c.nodes)
        l.nodes.push_back(n);
    for (Edge &e : c.edges)
        l.edges.push_back(e);
    l.track_ends = {{"n1", false}, {"n2", true}, {"n0", false}};
    for (const TrackEnd &te : c.track_ends)
        l.track_ends.push_back(te);
    l.track_ends.push_back(c.track_ends.front());
    std::vector<OpenEnd> want;
    for (const std::string &node : open_end_nodes(l)) {
        const auto e = open_end_at(l, node);
        if (!e ||
            std::any_of(want.begin(), want.end(), [&](const OpenEnd &w) { return w.end == *e; }))
            continue;
        if (const auto p = end_pose(l, *e))
            want.push_back(OpenEnd{*e, {p->x, p->y}, p->heading});
    }
    ASSERT_GE(want.size(), 6u);
    EXPECT_EQ(tools::open_end_poses(l), want);
}

TEST(SnapCandidate, TurnAndOffFollowTheFacings) {
    struct Case {
        double h, g, turn, off;
    };
    // f = g + 180; turn = f − h into (−180, 180]; off = |h − f| folded.
    const Case cases[] = {
        {0, 180, 0, 0},                         // head-on
        {0, 0, 180, 180},                       // both the same way: f − h = 180 stays 180
        {180, -180, 180, 180},                  // f − h = −180 becomes 180
        {0, 360, 180, 180},                     // f − h = 540
        {10, 170, -20, 20},    {-1, 179, 0, 0}, // −360 leaves no remainder
    };
    for (const Case &c : cases) {
        const auto r = tools::snap_candidate(end_at("m", {0, 0}, c.h), {3, 4}, {0, 0}, c.g,
                                             std::nullopt, std::nullopt);
        EXPECT_DOUBLE_EQ(r.turn_deg, c.turn) << c.h << " " << c.g;
        EXPECT_DOUBLE_EQ(r.off_deg, c.off) << c.h << " " << c.g;
        EXPECT_DOUBLE_EQ(r.distance_mm, 5);
        EXPECT_FALSE(r.joins);
    }
}

TEST(BestSnap, AcceptsAtTheLimitsAndKeepsTheEarlierOfEqualDistances) {
    const OpenEnd m = end_at("m", {0, 0}, 0);
    // 10 mm away and exactly 90° off: accepted at radius 10.
    const std::vector<SnapTarget> edge_case{{{"f", End::B}, {10, 0}, 90, 7}};
    auto r = tools::best_snap({&m, 1}, {}, edge_case, {}, {}, 10);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->other);
    EXPECT_EQ(r->other->tag, 7u);
    EXPECT_DOUBLE_EQ(r->off_deg, 90);
    EXPECT_FALSE(tools::best_snap({&m, 1}, {}, edge_case, {}, {}, 9.999));
    // Facing the same way is never accepted, however near.
    const std::vector<SnapTarget> same_way{{{"f", End::B}, {0, 0}, 0, 0}};
    EXPECT_FALSE(tools::best_snap({&m, 1}, {}, same_way, {}, {}, 100));

    // An end, a plate point and a plate edge all 5 mm from the shifted end:
    // the end wins; without it the plate point; the earlier moving end
    // before a later one at the same distance.
    const std::vector<SnapTarget> ends{{{"f", End::A}, {15, 0}, 180, 0}};
    const std::vector<PlatePoint> points{{"P1", {10, 5}, 180}};
    const std::vector<PlateEdge> edges{{"mod", "P2", {10, -5}, {20, -5}, 0}};
    const Vec2 shift{10, 0};
    r = tools::best_snap({&m, 1}, shift, ends, points, edges, 6);
    ASSERT_TRUE(r && r->other);
    EXPECT_EQ(r->other->end.edge, "f");
    r = tools::best_snap({&m, 1}, shift, {}, points, edges, 6);
    ASSERT_TRUE(r && r->plate);
    EXPECT_EQ(*r->plate, "P1");
    const std::vector<OpenEnd> two{end_at("m", {0, 0}, 0), end_at("n", {10, 0}, 180)};
    const std::vector<SnapTarget> middle{{{"f", End::A}, {5, 0}, 180, 0},
                                         {{"g", End::A}, {5, 0}, 0, 1}};
    r = tools::best_snap(two, {}, middle, {}, {}, 6);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->end.edge, "m");
    EXPECT_EQ(r->other->tag, 0u);
    EXPECT_FALSE(tools::best_snap({}, {}, middle, points, edges, 100));
}

TEST(BestSnap, PlateEdgesMeasureFromTheirNearestPointAndTheirOwnFacing) {
    // The moving end must point the way the plate faces to be laid on it.
    const OpenEnd m = end_at("m", {-3, 4}, 0);
    const std::vector<PlateEdge> plate{{"mod", "A1", {0, -10}, {0, 10}, 0}};
    auto r = tools::best_snap({&m, 1}, {}, {}, {}, plate, 10);
    ASSERT_TRUE(r && r->plate);
    EXPECT_EQ(r->point, (Vec2{0, 4}));
    EXPECT_DOUBLE_EQ(r->distance_mm, 3);
    EXPECT_DOUBLE_EQ(r->off_deg, 0);
    // Beyond the edge the nearest point is its end; a plate of no length
    // measures from its point a.
    const OpenEnd far = end_at("m", {-3, 14}, 0);
    r = tools::best_snap({&far, 1}, {}, {}, {}, plate, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->point, (Vec2{0, 10}));
    const std::vector<PlateEdge> dot{{"mod", "A2", {2, 2}, {2, 2}, 0}};
    r = tools::best_snap({&m, 1}, {}, {}, {}, dot, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->point, (Vec2{2, 2}));
}

// A fixed pseudo-random scatter, negative coordinates and cell borders
// included, so that the grid's search must find what the full walk finds.
std::vector<OpenEnd> scatter(std::size_t n, std::uint32_t seed, const char *prefix) {
    std::vector<OpenEnd> out;
    std::uint32_t s = seed;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / double(1u << 24);
    };
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 p{next() * 2000 - 1000, next() * 2000 - 1000};
        if (i % 7 == 0)
            p = Vec2{std::round(p.x / 100) * 100, std::round(p.y / 100) * 100};
        out.push_back(end_at(prefix + std::to_string(i), p, next() * 360 - 180));
    }
    return out;
}

TEST(MoveSnap, FindsThroughItsGridWhatTheFullWalkFinds) {
    const std::vector<OpenEnd> fixed = scatter(800, 7, "f");
    const std::vector<OpenEnd> moving = scatter(40, 99, "m");
    const tools::PointGrid grid(std::vector<Vec2>([&] {
                                    std::vector<Vec2> p;
                                    for (const OpenEnd &e : fixed)
                                        p.push_back(e.pos);
                                    return p;
                                }()),
                                100);
    std::vector<SnapTarget> targets;
    for (std::size_t i = 0; i < fixed.size(); ++i)
        targets.push_back({fixed[i].end, fixed[i].pos, fixed[i].heading, i});
    const PlatePoint point{"P", {33, -71}, 90};
    std::size_t found = 0;
    for (const double radius : {0.0, 5.0, 48.0, 100.0, 250.0, 5000.0})
        for (const Vec2 offset : {Vec2{0, 0}, Vec2{-37.5, 12.25}, Vec2{100, -100}}) {
            const auto want = tools::best_snap(moving, offset, targets, {&point, 1}, {}, radius);
            const auto got = move_snap(moving, fixed, grid, {&point, 1}, {}, offset, radius);
            ASSERT_EQ(want.has_value(), got.has_value()) << radius;
            if (!want)
                continue;
            ++found;
            EXPECT_EQ(*got, to_move_snap(*want)) << radius << " " << offset.x;
        }
    EXPECT_GT(found, 10u); // the scatter is dense enough to find snaps
}

TEST(MoveSnap, KeepsTheMoveWordsOfTheCandidate) {
    const OpenEnd m = end_at("m", {0, 0}, 0, End::B);
    const std::vector<OpenEnd> fixed{end_at("f", {13, 1}, 175)};
    const tools::PointGrid grid(std::vector<Vec2>{fixed[0].pos}, 50);
    const auto s = move_snap({&m, 1}, fixed, grid, {}, {}, {10, 1}, 10);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->moved, (EdgeEnd{"m", End::B}));
    EXPECT_EQ(s->target, (EdgeEnd{"f", End::A}));
    EXPECT_FALSE(s->plate);
    EXPECT_DOUBLE_EQ(s->gap_mm, 3);
    EXPECT_NEAR(s->angle_deg, 5, 1e-12);
    EXPECT_NEAR(s->turn_deg, -5, 1e-12);
    EXPECT_EQ(s->pos, (Vec2{13, 1}));
}

TEST(FacingGuides, PairsAheadOnTheLineFacingBack) {
    struct Case {
        const char *what;
        Vec2 q;
        double heading;
        std::size_t guides;
        bool found;
        Vec2 offset;
    };
    // The fixed end at the origin points along +x; t = 5.
    const Case cases[] = {
        {"on the line", {100, 0}, 180, 1, true, {0, 0}},
        {"4 mm aside", {100, 4}, 180, 1, true, {0, -4}},
        {"10 mm aside", {100, 10}, 180, 1, false, {}},
        {"16 mm aside", {100, 16}, 180, 0, false, {}},
        {"same way", {100, 0}, 0, 0, false, {}},
        {"behind", {-100, 0}, 180, 0, false, {}},
        {"within t ahead", {5, 0}, 180, 0, false, {}},
        {"3 degrees off", {100, 0}, 183, 1, true, {0, 0}},
        {"3.5 degrees off", {100, 0}, 183.5, 0, false, {}},
    };
    const std::vector<OpenEnd> fixed{end_at("f", {0, 0}, 0)};
    for (const Case &c : cases) {
        const std::vector<OpenEnd> moving{end_at("m", c.q, c.heading)};
        const auto r = tools::facing_guides(moving, fixed, 5);
        EXPECT_EQ(r.guides.size(), c.guides) << c.what;
        EXPECT_EQ(r.found, c.found) << c.what;
        if (r.found) {
            EXPECT_EQ(r.offset, c.offset) << c.what;
        }
        if (!r.guides.empty()) {
            EXPECT_EQ(r.guides[0][0], (Vec2{0, 0}));
            EXPECT_EQ(r.guides[0][1], (Vec2{c.q.x, 0})) << c.what;
        }
    }
    EXPECT_FALSE(tools::facing_guides({}, fixed, 5).found);
    // Of two candidates the one nearer the line gives the offset.
    const std::vector<OpenEnd> two{end_at("m", {100, 3}, 180), end_at("n", {50, -1}, 180)};
    const auto r = tools::facing_guides(two, fixed, 5);
    EXPECT_EQ(r.guides.size(), 2u);
    EXPECT_EQ(r.offset, (Vec2{0, 1}));
}

// The rule walked plainly over every pair, for comparison.
tools::FacingGuides facing_reference(const std::vector<OpenEnd> &moving,
                                     const std::vector<OpenEnd> &fixed, double t) {
    tools::FacingGuides out;
    double best = INFINITY;
    for (const OpenEnd &q : moving)
        for (const OpenEnd &r : fixed) {
            const Vec2 d = dir(r.heading), v = q.pos - r.pos;
            const double along = d.dot(v);
            if (!(along > t) || !(std::fabs(tools::wrap_deg(q.heading - (r.heading + 180))) <= 3))
                continue;
            const double lateral = std::fabs(v.y * d.x - v.x * d.y);
            if (!(lateral <= 3 * t))
                continue;
            out.guides.push_back({r.pos, r.pos + along * d});
            if (lateral <= t && (!out.found || lateral < best)) {
                out.found = true;
                best = lateral;
                out.offset = r.pos + along * d - q.pos;
            }
        }
    return out;
}

TEST(FacingGuides, MatchTheRuleOverManyEndsAndHeadingsAroundTheTurn) {
    // Ends on a few lines, headings near 0°/360° and 180°, some off by a
    // few degrees, some beyond ±180 or not a number.
    std::vector<OpenEnd> fixed, moving;
    const double headings[] = {0, 359.5, -0.7, 2.9, 180, 177.2, 540, -183, NAN, 90.4};
    for (int i = 0; i < 60; ++i) {
        const double h = headings[i % 10];
        fixed.push_back(end_at("f" + std::to_string(i), {i * 7.0 - 200, (i % 5) * 2.0}, h));
        moving.push_back(end_at("m" + std::to_string(i), {i * 11.0 - 150, (i % 3) * 3.0 - 2},
                                headings[(i * 3) % 10] + 180));
    }
    const auto want = facing_reference(moving, fixed, 2);
    const auto got = tools::facing_guides(moving, fixed, 2);
    ASSERT_GT(want.guides.size(), 20u);
    EXPECT_EQ(got.guides, want.guides);
    EXPECT_EQ(got.found, want.found);
    EXPECT_EQ(got.offset, want.offset);
}

TEST(SamplePolylines, EveryTwentyMillimetresAndTheLastPoint) {
    const std::vector<std::vector<Vec2>> lines{{{0, 0}, {50, 0}}};
    const auto s = tools::sample_polylines(lines);
    ASSERT_EQ(s.size(), 4u);
    const double xs[] = {0, 20, 40, 50};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i].x, xs[i], 1e-9);
        EXPECT_EQ(s[i].heading, 0);
    }
    // The running distance carries over a bend; a zero-length segment is
    // passed over; a single point has no segment to sample.
    const std::vector<std::vector<Vec2>> bent{{{0, 0}, {30, 0}, {30, 0}, {30, 30}}, {{5, 5}}};
    const auto b = tools::sample_polylines(bent);
    ASSERT_GE(b.size(), 4u);
    EXPECT_NEAR(b[2].x, 30, 1e-9);
    EXPECT_NEAR(b[2].y, 10, 1e-9);
    EXPECT_EQ(b[2].heading, 90);
    EXPECT_EQ(b.back(), (tools::TrackSample{30, 30, 90}));
}

std::vector<tools::TrackSample> line_at(double y, double heading = 0, double x0 = 0) {
    std::vector<tools::TrackSample> out;
    for (double x = x0; x <= x0 + 200; x += 20)
        out.push_back({x, y, heading});
    return out;
}

TEST(ParallelGuides, SnapsTheNearestGuideToTheClosestSpacing) {
    const std::vector<double> spacings{45, 50};
    const auto moved = line_at(45.2);
    auto r = tools::parallel_guides(moved, line_at(0), spacings, 0.5);
    ASSERT_TRUE(r.snapped);
    EXPECT_NEAR(r.shift.x, 0, 1e-9);
    EXPECT_NEAR(r.shift.y, -0.2, 1e-9); // towards the other track
    EXPECT_TRUE(r.guides[0].snapped);
    EXPECT_DOUBLE_EQ(r.guides[0].distance, 45);
    EXPECT_FALSE(r.guides[1].snapped);
    EXPECT_NEAR(r.guides[1].distance, 45.2, 1e-9);

    struct Case {
        const char *what;
        std::vector<tools::TrackSample> other;
        bool guide;
    };
    const Case cases[] = {
        {"4 mm apart", line_at(41.2), false},
        {"260 mm apart", line_at(305.2), false},
        {"crossing at 10 degrees", line_at(0, 10), false},
        {"anti-parallel", line_at(0, 180), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!tools::parallel_guides(moved, c.other, spacings, 0.5).guides.empty(), c.guide)
            << c.what;
    EXPECT_FALSE(tools::parallel_guides(moved, line_at(47), spacings, 0.5).snapped);
}

TEST(ParallelGuides, WithTrackOnBothSidesOnlyTheNearestSnapsAndTheGridAgrees) {
    std::vector<tools::TrackSample> others = line_at(0);
    const auto above = line_at(96.0);
    others.insert(others.end(), above.begin(), above.end());
    const auto moved = line_at(50.6);
    const std::vector<double> spacings{45, 50};
    const auto plain = tools::parallel_guides(moved, others, spacings, 1.0);
    ASSERT_TRUE(plain.snapped);
    // 45.4 mm to the track above snaps to 45; 50.6 below stays as it is.
    EXPECT_NEAR(plain.shift.y, 0.4, 1e-9);
    std::size_t snapped = 0;
    for (const tools::Guide &g : plain.guides)
        snapped += g.snapped;
    EXPECT_EQ(snapped, 1u);
    const auto grid =
        tools::parallel_guides(moved, others, tools::sample_grid(others), spacings, 1.0);
    EXPECT_EQ(grid.guides, plain.guides);
    EXPECT_EQ(grid.shift, plain.shift);
}

} // namespace
} // namespace cv::gui::test
