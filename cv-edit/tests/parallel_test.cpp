#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "ops/connect.hpp"
#include "ops/edit_routines.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/runs.hpp"
#include "cv/testing/track.hpp"
#include "connect_fixtures.hpp"

namespace cv::edit::parallel_track {
namespace {

// "Test": s188, c30 (R360, 30°) and the flex track fx (470 mm pieces).
const tracklib::Library &library() {
    static const tracklib::Library lib = test::make_library({test::system_file(
        "test", "Test",
        {test::straight("s188", 188), test::curve("c30", 360, 30),
         test::flex_part("fx", 470)})});
    return lib;
}

Edge &add_edge(Layout &l, std::string id, std::string a, std::string b, Geometry g) {
    Edge &e = l.edges.emplace_back(cv::test::edge(std::move(id), std::move(a), std::move(b), std::move(g)));
    e.source.part_no = "x";
    return e;
}

void add_node(Layout &l, std::string id, Vec2 p, double z = 0) {
    l.nodes.push_back({std::move(id), {p.x, p.y, z}});
}

// One edge alone, from n0 to n1, open at both ends.
Layout single(Geometry g) {
    Layout l;
    const Edge &e = add_edge(l, "e1", "n0", "n1", std::move(g));
    add_node(l, "n0", pose_at(e.geometry, 0).pos);
    add_node(l, "n1", pose_at(e.geometry, length(e.geometry)).pos);
    l.track_ends = {{"n0", false}, {"n1", false}};
    return l;
}

Result<EditOutcome> run(Layout &l, const EditCommand &c) {
    return test::apply_on_copy(l, library(), c);
}

std::vector<Vec2> node_positions(const Layout &l, const std::vector<std::string> &edges) {
    std::vector<Vec2> out;
    for (const std::string &id : edges) {
        const Edge *e = edge_by_id(l, id);
        out.push_back(node_by_id(l, e->a)->pos.xy());
        out.push_back(node_by_id(l, e->b)->pos.xy());
    }
    return out;
}

void expect_near(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.y, want.y, 1e-6);
}

TEST(ParallelTrack, StraightGetsItsPieceOnlyWithinTwoTenths) {
    for (auto [len, piece] : {std::pair{188.19, true}, std::pair{187.81, true},
                              std::pair{188.2, false}, std::pair{187.8, false}}) {
        Layout l = single(Straight{{0, 0}, {len, 0}});
        ASSERT_TRUE(grade::run_of_edge(l, "e1")->steps[0].forward);
        auto r = run(l, EditCommand(Parallel{"e1", 1, 50, "Test"}));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->label, "Parallel track at 50.0 mm");
        EXPECT_EQ(r->key, "ed-parallel");
        EXPECT_EQ(r->args, (IssueArgs{{"mm", IssueNum{50, 1}}}));
        ASSERT_EQ(r->changed.size(), 1u);
        if (piece) {
            EXPECT_EQ(r->changed[0], "p1") << len;
            EXPECT_TRUE(r->warnings.empty());
        } else {
            EXPECT_EQ(r->changed[0], "flex1") << len;
            EXPECT_EQ(warning_texts(r->warnings),
                      (std::vector<std::string>{"1 piece(s) have no counterpart in Test and are flex"}));
        }
        // Laid free at the offset start; both its ends stay open.
        auto at = node_positions(l, r->changed);
        expect_near(at.front(), {0, 50});
        EXPECT_NEAR(at.back().y, 50, 1e-6);
        EXPECT_EQ(parallel::open_ends_on(l, r->changed).size(), 2u);
    }
}

TEST(ParallelTrack, SideSignPicksTheSide) {
    for (auto [side, y] : {std::pair{1.0, 40.0}, std::pair{0.0, 40.0}, std::pair{-1.0, -40.0},
                           std::pair{-0.5, -40.0}}) {
        Layout l = single(Straight{{0, 0}, {188, 0}});
        auto r = connect::parallel(l, library(), "e1", side, 40, "Test");
        ASSERT_TRUE(r.ok()) << r.error();
        expect_near(node_positions(l, r->changed).front(), {0, y});
    }
}

TEST(ParallelTrack, LeftTurningCurveIsPlacedThroughItsSecondPort) {
    // R437.5 turning by −30°; 77.5 mm to its outside gives R360.
    Layout l = single(Arc{{0, -437.5}, 437.5, 0, -30});
    auto r = run(l, EditCommand(Parallel{"e1", -1, 77.5, "Test"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->warnings.empty());
    ASSERT_EQ(l.plan_edits.added.size(), 1u);
    EXPECT_EQ(l.plan_edits.added[0].part_no, "c30");
    EXPECT_EQ(l.plan_edits.added[0].port, 1u);
    const Arc want{{0, -437.5}, 360, 0, -30};
    std::vector<Vec2> ends{pose_at(want, 0).pos, pose_at(want, length(want)).pos};
    for (const Vec2 &p : node_positions(l, r->changed)) {
        const double d = std::min(Vec2::distance(p, ends[0]), Vec2::distance(p, ends[1]));
        EXPECT_LT(d, 1e-6) << p.x << ", " << p.y;
    }
}

TEST(ParallelTrack, ChainTakesHeightsAndLayerOfTheRun) {
    // e1 straight 188 (10 → 20 mm high, layer "upper"), then e2 a drawn
    // line (no counterpart: flex) on to (400, 0) at 30 mm.
    Layout l;
    Edge &e1 = add_edge(l, "e1", "n0", "n1", Straight{{0, 0}, {188, 0}});
    e1.height_a = 10;
    e1.height_b = 20;
    e1.layer = "upper";
    Edge &e2 = add_edge(l, "e2", "n1", "n2", Polyline{{{188, 0}, {300, 0}, {400, 0}}});
    e2.height_a = 20;
    e2.height_b = 30;
    e2.layer = "other";
    add_node(l, "n0", {0, 0}, 10);
    add_node(l, "n1", {188, 0}, 20);
    add_node(l, "n2", {400, 0}, 30);
    l.track_ends = {{"n0", false}, {"n2", false}};

    auto r = run(l, EditCommand(Parallel{"e2", 1, 50, "Test"}));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->changed.size(), 2u);
    EXPECT_EQ(r->changed[0], "p1");
    EXPECT_EQ(r->changed[1], "flex1");
    EXPECT_EQ(warning_texts(r->warnings),
              (std::vector<std::string>{"1 piece(s) have no counterpart in Test and are flex"}));
    // The flex goes on from the piece's end; only the chain's two far ends are open.
    ASSERT_EQ(l.plan_edits.flex.size(), 1u);
    EXPECT_EQ(l.plan_edits.flex[0].from, (EdgeEnd{"p1", End::B}));
    EXPECT_EQ(l.plan_edits.flex[0].part_no, "fx");
    EXPECT_EQ(parallel::open_ends_on(l, r->changed).size(), 2u);
    for (const std::string &id : r->changed) {
        const Edge *e = edge_by_id(l, id);
        EXPECT_EQ(e->layer, "upper") << id;
        for (End end : {End::A, End::B}) {
            const Node *n = node_by_id(l, e->node_at(end));
            const double want = n->pos.x < 1 ? 10 : (n->pos.x < 189 ? 20 : 30);
            EXPECT_DOUBLE_EQ(n->pos.z, want) << n->id;
            EXPECT_DOUBLE_EQ(end == End::A ? e->height_a : e->height_b, want) << id;
        }
    }
}

TEST(ParallelTrack, FailuresLeaveTheLayoutUnchanged) {
    struct Case {
        Layout layout;
        Parallel command;
        const char *message;
    };
    const Case cases[] = {
        {single(Straight{{0, 0}, {188, 0}}), {"nope", 1, 50, "Test"}, "no run at nope"},
        // R360 turning toward +90°, offset 400 mm toward its centre.
        {single(Arc{{0, 360}, 360, 0, 30}), {"e1", 1, 400, "Test"},
         "e1: the parallel track's radius would be -40 mm"},
        {single(Straight{{0, 0}, {188, 0}}),
         {"e1", 1, std::numeric_limits<double>::quiet_NaN(), "Test"},
         "spacing nan mm: it must be a finite number"},
    };
    for (const Case &c : cases) {
        Layout l = c.layout;
        auto r = run(l, EditCommand(c.command));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
        EXPECT_EQ(l, c.layout);
    }
}

} // namespace
} // namespace cv::edit::parallel_track
