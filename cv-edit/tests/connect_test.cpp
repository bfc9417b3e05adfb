#include "ops/connect.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "connect_fixtures.hpp"

namespace cv::edit::connect {
namespace {

using test::curve;
using test::straight;

tracklib::PartEntry turnout(std::string no) {
    tracklib::PartEntry e = straight(std::move(no), 188, "Turnout");
    tracklib::PartDef &d = *e.def;
    d.kind = tracklib::PartKind::Turnout;
    const double t = 30 * std::numbers::pi / 180.0;
    d.points.push_back({360 * std::sin(t), 360 * (1 - std::cos(t)), 30, true});
    d.roads.push_back({"diverging", 0, 2, {tracklib::SegArc{360, 30}}, std::nullopt});
    return e;
}

// "Test": feeder 188 (listed first), s188, s94, c30 (R360 30°), w1 (turnout);
// "Play": s188 with 0.5 mm / 0.5° of joint play.
const tracklib::Library &library() {
    static const tracklib::Library lib = [] {
        tracklib::SystemFile f = test::system_file(
            "test", "Test",
            {straight("f188", 188, "Straight with feeder"), straight("s188", 188),
             straight("s94", 94), curve("c30", 360, 30), turnout("w1")});
        tracklib::SystemFile p = test::system_file("play", "Play", {straight("s188", 188)});
        p.joint_play = tracklib::JointPlay{0.5, 0.5};
        return test::make_library({f, p});
    }();
    return lib;
}

std::vector<std::string> part_numbers(const std::vector<PieceMove> &moves) {
    std::vector<std::string> out;
    for (const PieceMove &m : moves)
        out.push_back(m.part_no);
    return out;
}

TEST(PartAvoidFlags, DescriptionAndNote) {
    struct Case {
        const char *description;
        const char *note;
        int flags;
    };
    for (const Case &c : std::vector<Case>{{"Straight 188 mm", "", 0},
                                           {"Straight with FEEDER", "", 2},
                                           {"Entkupplungsgleis", "", 2},
                                           {"Buffer stop", "Discontinued 2010", 3},
                                           {"Curve", "discontinued", 1}}) {
        tracklib::PartEntry e;
        e.description = c.description;
        e.note = c.note;
        EXPECT_EQ(part_avoid_flags(e), c.flags) << c.description;
    }
}

TEST(Candidates, OneMovePerGeometryInPreferenceOrder) {
    const std::vector<PieceMove> moves = candidates(library(), "Test", {});
    // The feeder straight is listed first but stands behind s188, which
    // takes its geometry; both ways through a straight are one move; the
    // curve turns either way; the turnout is left out.
    EXPECT_EQ(part_numbers(moves), (std::vector<std::string>{"s188", "s94", "c30", "c30"}));
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_NEAR(moves[0].dx, 188, 1e-9);
    EXPECT_NEAR(moves[0].length, 188, 1e-9);
    EXPECT_NEAR(moves[2].turn, 30, 1e-6);
    EXPECT_EQ(moves[2].port, 0u);
    EXPECT_EQ(moves[2].exit_point, 1u);
    EXPECT_NEAR(moves[3].turn, -30, 1e-6);
    EXPECT_EQ(moves[3].port, 1u);
    EXPECT_EQ(moves[3].exit_point, 0u);
    EXPECT_NEAR(moves[3].dy, -360 * (1 - std::cos(std::numbers::pi / 6)), 1e-6);
    EXPECT_NEAR(moves[2].length, 360 * std::numbers::pi / 6, 0.05);

    SolveOptions with_turnouts;
    with_turnouts.turnouts = true;
    with_turnouts.only = {"w1"};
    // Both roads from the common end, and back from the diverging end; back
    // from the straight end is the same geometry as the way in.
    const std::vector<PieceMove> w = candidates(library(), "Test", with_turnouts);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[1].turn, 30, 1e-6);
    EXPECT_EQ(w[2].port, 2u);
    EXPECT_NEAR(w[2].turn, -30, 1e-6);

    SolveOptions only;
    only.only = {"f188", "nope"};
    EXPECT_EQ(part_numbers(candidates(library(), "Test", only)), std::vector<std::string>{"f188"});
    EXPECT_TRUE(candidates(library(), "Missing", {}).empty());
    EXPECT_TRUE(candidates(library(), "test", {}).empty()) << "names match exactly";
}

Pose end_facing_back(double x, double y, double heading_in) {
    return {{x, y}, normalise_deg(heading_in + 180)};
}

TEST(SolvePieces, OneStraightStopsDeepening) {
    const SolveResult r =
        solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(188, 0, 0), 1.0, 1.0, {});
    EXPECT_FALSE(r.budget_stop);
    ASSERT_FALSE(r.solutions.empty());
    // 2 × s94 also closes the gap, but the search stops after one piece.
    for (const Solution &s : r.solutions)
        EXPECT_EQ(s.pieces.size(), 1u);
    EXPECT_EQ(r.solutions[0].parts,
              (std::vector<std::pair<std::string, std::size_t>>{{"s188", 0}}));
    EXPECT_EQ(r.solutions[0].fit, Fit::Exact);
    EXPECT_EQ(fit_text(r.solutions[0]), "exact");
    EXPECT_NEAR(r.solutions[0].distance_mm, 0, 1e-9);
    EXPECT_NEAR(r.solutions[0].length_mm, 188, 1e-9);
}

TEST(SolvePieces, RotatedStartAndTwoPieces) {
    // 282 mm = s188 + s94 along heading 90; straights are tried in one order.
    const SolveResult r =
        solve_pieces(library(), "Test", {{10, 20}, 90}, end_facing_back(10, 302, 90), 1.0, 1.0, {});
    ASSERT_EQ(r.solutions.size(), 1u);
    EXPECT_EQ(r.solutions[0].parts,
              (std::vector<std::pair<std::string, std::size_t>>{{"s188", 0}, {"s94", 0}}));
}

TEST(SolvePieces, FitClassesAndOrder) {
    // 0.3 mm short of 188: within the chain's play (0.5 + 0.5) in "Play".
    const SolveResult play =
        solve_pieces(library(), "Play", {{0, 0}, 0}, end_facing_back(188.3, 0, 0), 0.1, 0.1, {});
    ASSERT_EQ(play.solutions.size(), 1u);
    EXPECT_EQ(play.solutions[0].fit, Fit::WithinPlay);
    EXPECT_NEAR(play.solutions[0].play_mm, 1.0, 1e-12);
    EXPECT_NEAR(play.solutions[0].distance_mm, 0.3, 1e-9);
    EXPECT_EQ(fit_text(play.solutions[0]), "fits within play (0.3 of 1.0 mm)");

    // Without play only the tolerance takes it; outside it nothing does.
    const SolveResult tol =
        solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(188.3, 0, 0), 0.5, 0.5, {});
    ASSERT_FALSE(tol.solutions.empty());
    EXPECT_EQ(tol.solutions[0].fit, Fit::WithinTolerance);
    EXPECT_EQ(fit_text(tol.solutions[0]), "0.3 mm, 0.0° off");
    SolveOptions short_chains;
    short_chains.max_pieces = 2;
    EXPECT_TRUE(solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(188.3, 0, 0), 0.2, 0.2,
                             short_chains)
                    .solutions.empty());
}

TEST(SolvePieces, SCurvesOnlyWhenAllowed) {
    // c30 left then c30 right: a sideways shift with the heading unchanged.
    const double t = std::numbers::pi / 6;
    const double dx = 2 * 360 * std::sin(t), dy = 2 * 360 * (1 - std::cos(t));
    SolveOptions opts;
    opts.max_pieces = 2;
    opts.only = {"c30"};
    EXPECT_TRUE(solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(dx, dy, 0), 1, 1, opts)
                    .solutions.empty());
    opts.allow_s = true;
    const SolveResult r =
        solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(dx, dy, 0), 1, 1, opts);
    ASSERT_EQ(r.solutions.size(), 1u);
    EXPECT_TRUE(r.solutions[0].s_curve);
    EXPECT_EQ(r.solutions[0].parts,
              (std::vector<std::pair<std::string, std::size_t>>{{"c30", 0}, {"c30", 1}}));
    EXPECT_EQ(r.solutions[0].fit, Fit::Exact);
}

TEST(SolvePieces, LimitsAndEmptyCases) {
    const Pose start{{0, 0}, 0};
    const Pose target = end_facing_back(188, 0, 0);
    SolveOptions no_budget;
    no_budget.budget = 0;
    SolveResult r = solve_pieces(library(), "Test", start, target, 1, 1, no_budget);
    EXPECT_TRUE(r.solutions.empty());
    EXPECT_TRUE(r.budget_stop);

    SolveOptions no_pieces;
    no_pieces.max_pieces = 0;
    r = solve_pieces(library(), "Test", start, target, 1, 1, no_pieces);
    EXPECT_TRUE(r.solutions.empty());
    EXPECT_FALSE(r.budget_stop);

    r = solve_pieces(library(), "Missing", start, target, 1, 1, {});
    EXPECT_TRUE(r.solutions.empty());
    EXPECT_FALSE(r.budget_stop);

    SolveOptions foreign;
    foreign.only = {"24188"};
    EXPECT_TRUE(solve_pieces(library(), "Test", start, target, 1, 1, foreign).solutions.empty());

    // A remote client's limits are clamped: this answers at once (every
    // pass is pruned at its first step) instead of running 2^64 passes.
    SolveOptions huge;
    huge.max_pieces = std::numeric_limits<std::uint64_t>::max();
    huge.budget = std::numeric_limits<std::uint64_t>::max();
    r = solve_pieces(library(), "Test", start, end_facing_back(100000, 0, 0), 1, 1, huge);
    EXPECT_TRUE(r.solutions.empty());
    EXPECT_FALSE(r.budget_stop);
}

TEST(SolvePieces, SmallBudgetStopsDeepeningWithFlag) {
    // A gap of 6 × 188 needs six pieces. The shorter passes are pruned at
    // their first step, so 8 steps run out early in the six-piece pass.
    SolveOptions opts;
    opts.budget = 8;
    const SolveResult r =
        solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(6 * 188, 0, 0), 1, 1, opts);
    EXPECT_TRUE(r.budget_stop);
    EXPECT_TRUE(r.solutions.empty());
    opts.budget = 3000000;
    const SolveResult full =
        solve_pieces(library(), "Test", {{0, 0}, 0}, end_facing_back(6 * 188, 0, 0), 1, 1, opts);
    EXPECT_FALSE(full.budget_stop);
    ASSERT_FALSE(full.solutions.empty());
    EXPECT_EQ(full.solutions[0].pieces.size(), 6u);
    EXPECT_LE(full.solutions.size(), kSolutionsKept);
}

} // namespace
} // namespace cv::edit::connect
