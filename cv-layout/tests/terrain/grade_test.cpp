// Run profile points and the subtraction of stretches along a run.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/terrain/grade.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Nodes and distances are paired by position and the shorter list sets the count, so "ghost"
// yields no point in the first call. The last argument holds stretches, and a point's blend is the
// index of one that contains it.
TEST(Grade, ProfilePoints) {
    Layout l;
    l.nodes = {test::node("a", 0, 0, 5), test::node("b", 0, 0, 7)};
    l.height_locks = {{"b", true, 0.02}, {"b", false, std::nullopt}};
    auto pts = grade::profile_points(l, {"a", "b", "ghost"}, {100, 150}, {{100.0000005, 200}});
    ASSERT_EQ(pts.size(), 2u) << "one point per distance";
    // The point at 100 lies 0.0000005 mm before the stretch and still counts as inside it. In the
    // second call a gap of 0.00001 mm is too wide, and the point falls to stretch 1 instead.
    EXPECT_EQ(pts[0], (grade::RunPoint{{}, 0, "a", 100, 5, false}));
    EXPECT_EQ(pts[1], (grade::RunPoint{0.02, 0, "b", 150, 7, true})) << "the first lock counts";
    auto none = grade::profile_points(l, {"ghost", "a"}, {100, std::nan("")},
                                      {{100.00001, 200}, {-1, 1e9}});
    EXPECT_EQ(none[0].z_mm, 0) << "a node the layout lacks has height 0";
    EXPECT_EQ(none[0].blend, 1u);
    EXPECT_FALSE(none[1].blend) << "NaN lies in no blend";
}

TEST(Grade, SubtractStretches) {
    using S = std::vector<grade::Stretch>;
    // A case cuts its removals out of one stretch from 0 to 100. In the last, the 0.0000005 mm
    // left over is too short to keep and vanishes.
    struct Case {
        S removals;
        S want;
    } cases[] = {
        {{{20, 30}}, {{0, 20}, {30, 100}}}, {{{-10, 5}}, {{5, 100}}}, {{{0, 100}}, {}},
        {{{100, 150}}, {{0, 100}}},         {{{0.0000005, 100}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grade::subtract_stretches({{{0, 100}}}, {c.removals}), std::vector<S>{c.want});
    auto sorted = grade::subtract_stretches({{{50, 60}, {10, 20}}, {{1, 2}}}, {{}});
    ASSERT_EQ(sorted.size(), 1u) << "pairs up to the shorter list";
    EXPECT_EQ(sorted[0], (S{{10, 20}, {50, 60}}));
}

} // namespace
} // namespace cv

namespace cv {
namespace {

// n0 … n4 every 100 mm along x, heights given per node; each edge its own
// piece, so that a turnout covers only the edges named for it.
Layout chain(const std::vector<double> &z) {
    Layout l;
    for (std::size_t i = 0; i < z.size(); ++i)
        l.nodes.push_back(test::node("n" + std::to_string(i), 100.0 * i, 0, z[i]));
    for (std::size_t i = 0; i + 1 < z.size(); ++i) {
        Edge e = test::straight("e" + std::to_string(i + 1), "n" + std::to_string(i),
                                "n" + std::to_string(i + 1), {100.0 * i, 0}, {100.0 * i + 100, 0});
        // The source number decides which edges form one piece; distinct numbers keep a turnout on
        // one edge from holding its neighbour.
        e.source.index = i + 1;
        e.height_a = z[i];
        e.height_b = z[i + 1];
        l.edges.push_back(e);
    }
    return l;
}

TEST(GradeSlopes, ShapePreserving) {
    using Fixed = std::vector<std::optional<double>>;
    struct Case {
        std::vector<double> x, z;
        // Slopes imposed on single points; the list may be shorter than x, and points it lacks or
        // leaves empty are computed.
        Fixed fixed;
        std::vector<double> want;
    };
    for (const Case &c : {
             // The ends take the slope of the secant beside them. Inside, secants of 0.1 and 0.2
             // over equal lengths give the harmonic mean 2 * 0.1 * 0.2 / 0.3 = 2 / 15; a level
             // secant or a change of sign gives 0, so the curve makes no new high or low.
             Case{{0, 100, 200}, {0, 10, 30}, {}, {0.1, 2.0 / 15, 0.2}},
             Case{{0, 100, 200, 300}, {0, 10, 10, 20}, {}, {0.1, 0, 0, 0.1}},
             Case{{0, 100, 200}, {0, 10, 0}, {}, {0.1, 0, -0.1}},
             Case{{0, 100, 200}, {0, 10, 30}, {{}, 0.5}, {0.1, 0.5, 0.2}},
             Case{{0}, {7}, {0.25}, {0.25}},
             Case{{0}, {7}, {}, {0}},
         }) {
        auto m = grade::monotone_slopes(c.x, c.z, c.fixed);
        ASSERT_EQ(m.size(), c.want.size());
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_NEAR(m[i], c.want[i], 1e-12) << i;
    }
    // Fritsch–Carlson's harmonic mean keeps a gentle start from overshooting.
    auto g = grade::monotone_slopes({0, 100, 200}, {0, 1, 30}, {});
    // That is about 0.019, close to the gentle secant 0.01, where the plain mean of the two would
    // be 0.15.
    EXPECT_NEAR(g[1], 3 * 200 / (300 / 0.01 + 300 / 0.29), 1e-15);
    EXPECT_LE(g[0], 3 * 0.01);
    // Two points at one distance: a secant over 1e-9 mm.
    auto s = grade::monotone_slopes({5, 5}, {0, 1e-9}, {});
    EXPECT_NEAR(s[0], 1, 1e-12);
    EXPECT_TRUE(grade::monotone_slopes({}, {}, {}).empty());
}

TEST(GradeBlends, TurnoutsHoldTheTrackLevel) {
    Layout l = chain({0, 10, 20, 30, 40});
    auto run = grade::track_runs(l).at(0);
    ASSERT_EQ(run.steps.size(), 4u);
    // Turnouts on e2 and e3: widened by 60 mm they overlap and merge, at
    // the height of the first.
    l.turnouts = {test::turnout("tA", "n1", std::nullopt, {{"e2", End::A}}),
                  test::turnout("tB", "n3", std::nullopt, {{"e3", End::B}})};
    // e2 covers 100 to 200 and e3 200 to 300; 60 mm more on both sides gives 40 to 260 and 140 to
    // 360, which join into 40 to 360 at the height of n1, 10.
    auto b = grade::turnout_blends(l, run, 60);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], (grade::TurnoutBlend{{"tA", "tB"}, 40, 360, 10}));
    // A turnout with a grade allowance no longer holds the track level, so it drops out of the
    // blends and only tB is left.
    l.turnouts[0].grade_allowance_pct = 2;
    b = grade::turnout_blends(l, run, 60);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].turnouts, std::vector<std::string>{"tB"});

    // A turnout off the run that stands at its last node: the run's last
    // blend length, at that node's height; clamped on a short run.
    Layout t = chain({0, 10, 20});
    // x carries its own source number, so the turnout's piece has no edge on the run and only
    // touches it at n2.
    t.edges.push_back(test::straight("x", "n2", "n9", {200, 0}, {300, 50}));
    t.edges.back().source.index = 9;
    t.nodes.push_back(test::node("n9", 300, 50, 20));
    t.turnouts = {test::turnout("t", "n2", std::nullopt, {{"x", End::A}})};
    auto r = grade::track_runs(t).at(0);
    // The run is 200 mm long, so its last 50 mm are 150 to 200; a length of 500 stops at the run's
    // start.
    EXPECT_EQ(grade::turnout_blends(t, r, 50),
              (std::vector<grade::TurnoutBlend>{{{"t"}, 150, 200, 20}}));
    EXPECT_EQ(grade::turnout_blends(t, r, 500),
              (std::vector<grade::TurnoutBlend>{{{"t"}, 0, 200, 20}}));
    t.settings.scale = 160;
    // The default length scales with 87 / scale, 27.1875 mm here; a set blend_mm is used as it is.
    EXPECT_DOUBLE_EQ(grade::blend_length_mm(t), 50 * 87.0 / 160);
    t.settings.blend_mm = 12;
    EXPECT_EQ(grade::blend_length_mm(t), 12);
}

// e1 … e6 with a branch x at n3; runs end at the turnouts. t1's piece is
// e2 and e3, t2 stands on the branch, t3 on flex e5 (e6 is flex of the
// same number), and t4's leg names no edge.
Layout branched_chain() {
    Layout l = chain({0, 10, 20, 30, 40, 50, 60});
    l.settings.blend_mm = 20;
    // e3 takes the number of e2, which makes the two one piece.
    l.edges[2].source.index = 2;
    l.edges[4].source.part_no = kFlexPartNo;
    l.edges[5].source.part_no = kFlexPartNo;
    l.edges[5].source.index = 5;
    l.edges.push_back(test::straight("x", "n3", "n9", {300, 0}, {400, 60}));
    l.edges.back().source.index = 9;
    l.nodes.push_back(test::node("n9", 400, 60, 30));
    l.turnouts = {test::turnout("t1", "n1", std::nullopt, {{"e2", End::A}}),
                  test::turnout("t2", "n3", std::nullopt, {{"x", End::A}}),
                  test::turnout("t3", "n4", std::nullopt, {{"e5", End::A}}),
                  test::turnout("t4", "n6", std::nullopt, {{"gone", End::A}})};
    return l;
}

TEST(GradeBlends, ProfilesOfManyRunsAsOfEachAlone) {
    Layout l = branched_chain();
    std::vector<TrackRun> runs = grade::track_runs(l);
    std::vector<grade::RunProfile> all = grade::run_profiles_blended(l, runs);
    ASSERT_EQ(all.size(), runs.size());
    // Finds a blend by its exact list of turnouts; -1 stands for no such blend and can match none
    // of the lengths expected below.
    auto stretch = [](const grade::RunProfile &p, std::vector<std::string> turnouts) {
        for (const grade::TurnoutBlend &b : p.blends)
            if (b.turnouts == turnouts)
                return b.end_mm - b.start_mm;
        return -1.0;
    };
    int seen = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(all[i], grade::run_profile_blended(l, runs[i])) << i;
        const auto &steps = runs[i].steps;
        auto on = [&](const char *edge) {
            return std::any_of(steps.begin(), steps.end(), [&](const RunStep &s) { return s.edge == edge; });
        };
        if (on("e2")) {
            // t1 held over the whole of e2 and e3, t2's end stretch within it.
            EXPECT_EQ(all[i].blends.size(), 1u);
            // This run starts at n1, where t1 stands, and ends at n3, so the 20 mm widening is cut
            // off at both ends and 200 mm remain. The 20 mm that t2 holds at the end merge into
            // it.
            EXPECT_DOUBLE_EQ(stretch(all[i], {"t1", "t2"}), 200);
            ++seen;
        } else if (on("e5")) {
            // t3 over e5 alone and 20 mm on; t4 at its node.
            EXPECT_EQ(all[i].blends.size(), 2u);
            // e5 opens the run, so it is widened on its far side only: 100 + 20 = 120 mm.
            EXPECT_DOUBLE_EQ(stretch(all[i], {"t3"}), 120);
            EXPECT_DOUBLE_EQ(stretch(all[i], {"t4"}), 20);
            ++seen;
        }
    }
    // Without this count the test would pass even if neither run were found.
    EXPECT_EQ(seen, 2);
}

// The lean profiles the grade check reads give the heights, held points,
// slopes and vertical radii of the full ones: on the plan above, with every
// edge one piece holding all the turnouts (a plan whose pieces carry no
// numbers), with a turnout allowed its grade, and with turnouts standing at
// the ends of runs.
TEST(GradeBlends, HeightProfilesAsTheBlendedOnes) {
    auto plan = [](int variant) {
        Layout l = branched_chain();
        // Variants build on each other: 2 also has its sources cleared. Equal, empty sources make
        // the edges one piece, so a turnout holds edges far from where it stands.
        if (variant >= 1)
            for (Edge &e : l.edges)
                e.source = {};
        if (variant >= 2) {
            l.turnouts[1].grade_allowance_pct = 2.0;
            l.turnouts.push_back(test::turnout("t5", "n0", std::nullopt, {{"e1", End::A}}));
            l.turnouts.push_back(test::turnout("t6", "n9", std::nullopt, {{"x", End::B}}));
            l.turnouts.push_back(test::turnout("t7", "n2", std::nullopt, {{"e3", End::A}}));
            l.height_locks.push_back({"n2", true, 0.05});
        }
        return l;
    };
    // Values must match exactly, infinite radii included; NaN needs its own case because it never
    // equals itself.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (int variant = 0; variant < 3; ++variant) {
        const Layout l = plan(variant);
        const std::vector<TrackRun> runs = grade::track_runs(l);
        const std::vector<grade::RunProfile> full = grade::run_profiles_blended(l, runs),
                                             lean = grade::run_height_profiles(l, runs);
        ASSERT_EQ(lean.size(), full.size());
        std::size_t held = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << ", run " << r);
            const grade::RunProfile &f = full[r], &k = lean[r];
            ASSERT_EQ(k.points.size(), f.points.size());
            const std::vector<double> fs = grade::fit_slopes(f), ks = grade::fit_slopes(k);
            ASSERT_EQ(ks.size(), fs.size());
            for (std::size_t i = 0; i < f.points.size(); ++i) {
                EXPECT_EQ(k.points[i].blend.has_value(), f.points[i].blend.has_value()) << i;
                held += f.points[i].blend.has_value();
                EXPECT_TRUE(same(k.effective_z(i), f.effective_z(i))) << i;
                EXPECT_TRUE(same(ks[i], fs[i])) << i;
                EXPECT_TRUE(same(k.min_vertical_radius_at(ks, i), f.min_vertical_radius_at(fs, i))) << i;
            }
        }
        // Makes sure the plan does hold some points; otherwise the comparison would prove nothing
        // about blends.
        EXPECT_GT(held, 0u) << variant;
    }
}

TEST(GradeProfile, WritesBackInEachEdgesDirection) {
    Layout l = chain({0, 10, 30});
    std::swap(l.edges[1].a, l.edges[1].b); // e2 runs n2 → n1
    auto run = grade::track_runs(l).at(0);
    ASSERT_FALSE(run.steps[1].forward);
    // refit_run writes heights and slopes into the edges as well as returning the profile. For an
    // edge run backwards the ends trade places and the slopes change sign: the run's 0.2 at n2
    // becomes slope_a = -0.2.
    auto p = grade::refit_run(l, run);
    auto m = grade::fit_slopes(p);
    const Edge &e2 = l.edges[1];
    EXPECT_EQ(e2.height_a, 30);
    EXPECT_EQ(e2.height_b, 10);
    EXPECT_NEAR(*e2.slope_a, -0.2, 1e-12);
    EXPECT_NEAR(e2.slope_at(0), -m[2], 1e-12);
    EXPECT_NEAR(*e2.slope_b, -2.0 / 15, 1e-12);
    EXPECT_NEAR(*l.edges[0].slope_b, 2.0 / 15, 1e-12);

    EXPECT_EQ(p.height_at(m, -5), 0);
    EXPECT_EQ(p.height_at(m, 100), 10);
    EXPECT_EQ(p.height_at(m, 900), 30);
    // 150 mm along the run is the middle of e2, 50 mm from either end, so the edge's direction
    // does not matter here.
    EXPECT_NEAR(p.height_at(m, 150), e2.height_at(50), 1e-9);
    // Secants of 0.1 and 0.2 meet at point 1, so the track bends there; on an even grade with
    // matching slopes there is no bend and the radius is infinite.
    EXPECT_TRUE(std::isfinite(p.min_vertical_radius_at(m, 1)));
    EXPECT_TRUE(std::isinf(grade::run_profile(chain({0, 10, 20}), run, false)
                               .min_vertical_radius_at({0.1, 0.1, 0.1}, 1)));
    grade::RunProfile one;
    // A single point has no neighbour to bend towards, so its radius is infinite; a profile
    // without points has height 0.
    one.points.resize(1);
    EXPECT_TRUE(std::isinf(one.min_vertical_radius_at({0}, 0)));
    EXPECT_EQ(grade::RunProfile{}.height_at({}, 3), 0);
}

TEST(GradeRefit, ChordsWithinToleranceLocksAndLevelRuns) {
    Layout l = chain({0, 10.5, 20});
    Layout strict = l;
    EXPECT_EQ(grade::refit_layout(strict, 0), 2u);
    EXPECT_EQ(strict.nodes[1].pos.z, 10.5) << "tolerance 0 moves no height";
    EXPECT_TRUE(strict.edges[0].slope_a);

    Layout loose = l;
    EXPECT_EQ(grade::refit_layout(loose, 1), 2u);
    // The chord from 0 to 20 passes n1 at 10; its 10.5 is off by 0.5, within the tolerance of 1,
    // so the node moves onto the chord and the edge heights follow it.
    EXPECT_DOUBLE_EQ(loose.nodes[1].pos.z, 10);
    EXPECT_DOUBLE_EQ(loose.edges[1].height_a, 10);
    EXPECT_NEAR(*loose.edges[0].slope_b, 0.1, 1e-12);

    Layout locked = l;
    locked.height_locks = {{"n1", true, 0.3}};
    grade::refit_layout(locked, 1);
    EXPECT_EQ(locked.nodes[1].pos.z, 10.5);
    EXPECT_NEAR(*locked.edges[0].slope_b, 0.3, 1e-12) << "the lock's tangent is kept";

    Layout level = chain({5, 5, 5});
    // The result counts edges given a slope; a level run needs none and its slopes stay empty.
    EXPECT_EQ(grade::refit_layout(level, 1), 0u);
    EXPECT_FALSE(level.edges[0].slope_a);
    Layout none;
    EXPECT_EQ(grade::refit_layout(none, 1), 0u);
    EXPECT_NEAR(grade::steepest_pct(loose, grade::track_runs(loose)[0]), 10, 1e-9);
}

TEST(GradeSet, RunLinearBetweenAnchors) {
    Layout l = chain({0, 7, 3, 20});
    auto run = grade::track_runs(l).at(0);
    auto p = grade::set_run_grade(l, run, std::nullopt, std::nullopt);
    // With no end heights given, the ends keep 0 and 20 and are the only anchors; the points
    // between are set on the straight line, 20 / 3 at n1.
    EXPECT_EQ(grade::regrade_anchors(p), (std::vector<std::size_t>{0, 3}));
    EXPECT_NEAR(l.nodes[1].pos.z, 20.0 / 3, 1e-12);
    EXPECT_NEAR(l.nodes[2].pos.z, 40.0 / 3, 1e-12);

    l.height_locks = {{"n1", true, std::nullopt}};
    grade::set_run_grade(l, run, 5, 35);
    EXPECT_NEAR(l.nodes[1].pos.z, 20.0 / 3, 1e-12) << "a locked point is an anchor";
    // n2 lies halfway between the locked n1 and the new end: 6.67 + (35 - 6.67) / 2, about 20.83.
    EXPECT_NEAR(l.nodes[2].pos.z, 20.0 / 3 + (35 - 20.0 / 3) / 2, 1e-12);
    EXPECT_EQ(l.nodes[0].pos.z, 5);
    EXPECT_EQ(l.edges[2].height_b, 35);

    // A first point in a blend takes the blend with it.
    Layout b = chain({0, 10, 20});
    b.edges.push_back(test::straight("x", "n0", "n9", {0, 0}, {-100, 50}));
    b.edges.back().source.index = 9;
    b.nodes.push_back(test::node("n9", -100, 50));
    b.turnouts = {test::turnout("t", "n0", std::nullopt, {{"x", End::A}})};
    auto r = *grade::run_of_edge(b, "e1");
    auto q = grade::set_run_grade(b, r, 8, std::nullopt);
    ASSERT_EQ(q.blends.size(), 1u);
    EXPECT_EQ(q.blends[0].z, 8);
    EXPECT_EQ(b.nodes[0].pos.z, 8);
    EXPECT_EQ(b.nodes[3].pos.z, 8) << "every node of the turnout's piece";
    // edges[2] is x, which is not on the run; its end at n0 must still match the new node height.
    EXPECT_EQ(b.edges[2].height_a, 8);
}

TEST(GradeSet, PathOneSteadyGrade) {
    Layout l = chain({0, 0, 0, 0, 0});
    // The lock on n2 lies inside the path and would bend the steady grade, so grade_path removes
    // it; the lock on x is elsewhere and stays. Both ends are then locked without a slope.
    l.height_locks = {{"n2", true, 0.5}, {"x", false, std::nullopt}};
    auto path = grade::path_between(l, "n0", "n4");
    ASSERT_TRUE(path);
    auto runs = grade::grade_path(l, *path, 10, 50);
    ASSERT_TRUE(runs.ok()) << runs.error();
    EXPECT_EQ(runs->size(), 1u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(l.nodes[i].pos.z, 10 + 10.0 * i, 1e-9) << i;
    EXPECT_EQ(l.height_locks, (std::vector<HeightLock>{{"x", false, std::nullopt},
                                                       {"n0", true, std::nullopt},
                                                       {"n4", true, std::nullopt}}));
    EXPECT_NEAR(*l.edges[1].slope_a, 0.1, 1e-12) << "the old tangent no longer bends it";
}

TEST(GradeSet, PathErrorsLeaveTheLayout) {
    Layout l = chain({0, 0, 0});
    // Two records share the name t, with legs on e1 and e2, so the path meets the same turnout
    // twice.
    l.turnouts = {test::turnout("t", "n1", std::nullopt, {{"e1", End::B}}),
                  test::turnout("t", "n1", std::nullopt, {{"e2", End::A}})};
    l.settings.blend_mm = 5;
    // Kept to show that a failed call changes nothing; it is taken again below because the
    // turnouts and settings change.
    Layout before = l;
    auto path = grade::path_between(l, "n0", "n2");
    ASSERT_TRUE(path);
    auto twice = grade::grade_path(l, *path, 0, 10);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error(),
              "the stretch passes the same turnout twice: pick places that are not on one turnout");
    EXPECT_EQ(l, before);

    l.turnouts.pop_back();
    // e1 with 200 mm added covers the whole 200 mm path, so no free length is left for 10 mm of
    // climb.
    l.settings.blend_mm = 200;
    before = l;
    auto all = grade::grade_path(l, *path, 0, 10);
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error(), "the stretch is all turnouts: there is no track left to climb on");
    EXPECT_EQ(l, before);
    // Equal end heights need no climb, so a path held level throughout is accepted.
    auto level = grade::grade_path(l, *path, 4, 4);
    ASSERT_TRUE(level.ok()) << level.error();
    EXPECT_EQ(l.nodes[2].pos.z, 4);
}

} // namespace
} // namespace cv
