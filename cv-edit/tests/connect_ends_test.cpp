/*
 * Joins the open ends of two edges, by a flex track or by a chain of library pieces, and checks
 * the outcome's label, changed ids, warnings and effect on the layout. Small layouts built in code
 * leave a gap of known size between end B of e1 and end A of e2, so the expected pieces and
 * deviations can be worked out by hand. Most tests send a command through the frame, while the
 * radius warnings call connect_ends directly. Failed commands are compared with a copy taken
 * before, since they have to leave the layout as it was.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "ops/connect.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"
#include "connect_fixtures.hpp"

namespace cv::edit::connect {
namespace {

// e1 ends at (100, 0) heading +x; e2 starts at (600, 400) heading +y, so a
// flex from e1's end B to e2's end A turns through 90°.
Layout two_ends() {
    Layout l;
    l.nodes = {{"n0", {0, 0, 0}}, {"n1", {100, 0, 0}}, {"n2", {600, 400, 0}}, {"n3", {600, 500, 0}}};
    Edge e1;
    e1.id = "e1";
    e1.a = "n0";
    e1.b = "n1";
    e1.geometry = Straight{{0, 0}, {100, 0}};
    e1.length_mm = 100;
    // The copy also takes over length_mm, which stays right because e2 runs from y 400 to 500 and
    // is 100 long too.
    Edge e2 = e1;
    e2.id = "e2";
    e2.a = "n2";
    e2.b = "n3";
    e2.geometry = Straight{{600, 400}, {600, 500}};
    l.edges = {e1, e2};
    // The two nodes to be joined, n1 and n2, are marked false and the outer two true.
    l.track_ends = {{"n0", true}, {"n1", false}, {"n2", false}, {"n3", true}};
    return l;
}

// The ends used throughout: kA lies at node n1 and kB at node n2, the nodes later checked for open
// ends.
const EdgeEnd kA{"e1", End::B};
const EdgeEnd kB{"e2", End::A};

// On success l holds the changed layout, which the tests then inspect. On failure it has to equal
// what was passed in.
Result<EditOutcome> run(Layout &l, const EditCommand &c) {
    return test::apply_on_copy(l, tracklib::Library::global(), c);
}

// A flex of a given radius with the easement switched off.
ConnectFlex fixed(double radius) {
    ConnectFlex f;
    f.radius_mm = radius;
    f.easement = false;
    return f;
}

TEST(ConnectEnds, WithFlexThroughTheFrame) {
    Layout l = two_ends();
    // A ConnectFlex left at its defaults gives a flex with automatic handles. Naming a radius, as
    // in the second half, turns them off.
    auto r = run(l, EditCommand(Connect{kA, kB, ConnectFlex{}}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Connect with flex");
    EXPECT_EQ(r->key, "ed-connect-flex");
    EXPECT_TRUE(r->args.empty());
    EXPECT_EQ(r->changed, (std::vector<std::string>{"flex1"}));
    EXPECT_FALSE(r->deviation);
    ASSERT_EQ(l.plan_edits.flex.size(), 1u);
    EXPECT_TRUE(l.plan_edits.flex[0].auto_handles);
    EXPECT_EQ(l.plan_edits.flex[0].to, kB);
    // Both ends are taken: no open end is left at the joints.
    EXPECT_FALSE(open_end_at(l, "n1"));
    EXPECT_FALSE(open_end_at(l, "n2"));

    // Starts again from a fresh layout, because the first command has already taken both ends.
    l = two_ends();
    r = run(l, EditCommand(Connect{kA, kB, fixed(380)}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(l.plan_edits.flex[0].auto_handles);
    EXPECT_TRUE(r->warnings.empty());
}

// two_ends sets no minimum radius, so the 360 in the warning is the value a default layout
// carries.
TEST(ConnectEnds, WarnsOnlyBelowTheLayoutsMinimumRadius) {
    Layout l = two_ends();
    auto r = connect_ends(l, tracklib::Library::global(), kA, kB, fixed(300));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(warning_texts(r->warnings), (std::vector<std::string>{"R 300 < 360"}));

    // A minimum equal to the flex's smallest radius is no warning.
    l = two_ends();
    // The flex is laid on a copy first, only to learn its smallest radius as measured. That value
    // becomes the minimum, which tests the exact boundary without assuming that the measured
    // radius is precisely 300.
    Layout probe = l;
    // Has to succeed before the next line, which reads the first flex of the probe.
    ASSERT_TRUE(connect_ends(probe, tracklib::Library::global(), kA, kB, fixed(300)).ok());
    l.settings.min_radius_mm = flex_shape::measure(probe, probe.plan_edits.flex[0])->min_radius_mm;
    r = connect_ends(l, tracklib::Library::global(), kA, kB, fixed(300));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->warnings.empty());
}

// The first case has two bad ends and expects only a to be named, which fixes the order of the
// checks. In the last case both ends are good, so the radius alone is refused.
TEST(ConnectEnds, FailuresLeaveTheLayoutUnchanged) {
    const Layout before = two_ends();
    struct Case {
        EdgeEnd a, b;
        ConnectHow how;
        const char *message;
    };
    const Case cases[] = {
        // End a is reported before end b is looked at.
        {{"nope", End::A}, {"gone", End::B}, ConnectFlex{},
         "no end nope.A (no such edge, or that end is not open)"},
        {kA, {"gone", End::B}, ConnectFlex{}, "no end gone.B (no such edge, or that end is not open)"},
        {kA, kB, fixed(0), "radius 0 mm: it must be more than 0"},
    };
    for (const Case &c : cases) {
        Layout l = before;
        auto r = run(l, EditCommand(Connect{c.a, c.b, c.how}));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
        EXPECT_EQ(l, before);
    }
}

// ---- with pieces -------------------------------------------------------------

// "Test": s188 and s94; "Play": s188 with 0.5 mm and 0.5° of joint play.
const tracklib::Library &pieces_library() {
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid for all tests.
    static const tracklib::Library lib = [] {
        tracklib::SystemFile f = test::system_file(
            "test", "Test", {test::straight("s188", 188), test::straight("s94", 94)});
        tracklib::SystemFile p =
            test::system_file("play", "Play", {test::straight("s188", 188)});
        // The play counts for each joint. Two pieces between two edges make three joints, so the
        // chain may take up 3 × 0.5 = 1.5 mm, the figure in the warnings below.
        p.joint_play = tracklib::JointPlay{0.5, 0.5};
        return test::make_library({f, p});
    }();
    return lib;
}

// e1 ends at (100, 0) heading +x; e2 goes on along +x from `gap` further.
Layout facing(double gap) {
    // Node positions and edge geometry have to move together, or the edge would no longer meet its
    // nodes. A gap of 376 puts e2 from x 476 to 576.
    Layout l = two_ends();
    l.nodes[2].pos = {100 + gap, 0, 0};
    l.nodes[3].pos = {200 + gap, 0, 0};
    l.edges[1].geometry = Straight{{100 + gap, 0}, {200 + gap, 0}};
    return l;
}

// index picks one of the solutions found, counted from 0, and the default takes the first.
Result<EditOutcome> run_pieces(Layout &l, const std::string &system, std::uint64_t index = 0) {
    ConnectPieces how;
    how.system = system;
    how.index = index;
    return test::apply_on_copy(l, pieces_library(), EditCommand(Connect{kA, kB, how}));
}

// The gap of 376 is exactly 2 × 188. Chains using s94 would fill it as well, so this also fixes
// that the first solution is the one with two s188.
TEST(ConnectEnds, WithPiecesPlacesTheChainAndJoinsIt) {
    Layout l = facing(376);
    auto r = run_pieces(l, "Test");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Connect with s188 + s188");
    EXPECT_EQ(r->key, "ed-connect");
    EXPECT_EQ(r->args, (IssueArgs{{"parts", IssueText{"s188 + s188"}}}));
    EXPECT_EQ(r->changed, (std::vector<std::string>{"p1", "p2"}));
    ASSERT_TRUE(r->deviation);
    EXPECT_LT(r->deviation->mm, 1e-6);
    EXPECT_TRUE(r->warnings.empty());
    // Closed: no open end is left between e1 and e2.
    for (const char *n : {"n1", "n2", "p1:n0", "p1:n1", "p2:n1"})
        EXPECT_FALSE(open_end_at(l, n)) << n;
}

TEST(ConnectEnds, WithinPlayWarnsWithTheFit) {
    // Two s188 cover 376 of the 376.6 mm, which leaves 0.6 mm to the joints.
    Layout l = facing(376.6);
    auto r = run_pieces(l, "Play");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Connect with s188 + s188");
    EXPECT_EQ(warning_texts(r->warnings), (std::vector<std::string>{"fits within play (0.6 of 1.5 mm)"}));
    EXPECT_NEAR(r->deviation->mm, 0.6, 1e-6);

    // Beyond the join tolerance the chain's strand slides the rest of the way.
    l = facing(376.6);
    // Now smaller than the 0.6 mm left over, so the chain no longer meets e2 closely enough as it
    // lies. The warning still has to give the original misfit.
    l.settings.tolerance_mm = 0.3;
    r = run_pieces(l, "Play");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(warning_texts(r->warnings), (std::vector<std::string>{"fits within play (0.6 of 1.5 mm)"}));
    EXPECT_FALSE(open_end_at(l, "n2"));
}

TEST(ConnectEnds, WithPiecesFailuresLeaveTheLayoutUnchanged) {
    // An index at the number of solutions names none of them.
    const Layout before = facing(376);
    // The solver is asked directly, so the test does not depend on a fixed number of solutions.
    // The poses repeat facing(376): the start is e1's end at x 100, the target is at 100 + 376 =
    // 476 and faces back at 180°. The remaining arguments have to give the same count as the
    // command's own search, since the count appears in the message.
    const std::size_t count = solve_pieces(pieces_library(), "Test", Pose{{100, 0}, 0},
                                           Pose{{476, 0}, 180}, 5, 2, SolveOptions{})
                                  .solutions.size();
    // With no solutions the command would be refused for the gap instead, and the index would go
    // untested.
    ASSERT_GT(count, 0u);
    Layout l = before;
    auto r = run_pieces(l, "Test", count);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "only " + std::to_string(count) + " solutions");
    EXPECT_EQ(l, before);

    // 50 mm is shorter than the shortest piece, 94 mm, so no chain fits.
    const Layout apart = facing(50);
    l = apart;
    r = run_pieces(l, "Test");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no combination of pieces closes this gap");
    EXPECT_EQ(l, apart);
}

// The commands as a client sends them, decoded and applied in the frame.
TEST(ConnectEnds, CommandsFromTheirJson) {
    struct Case {
        const char *json;
        const char *label;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {R"({"op":"connect","a":{"edge":"e1","end":"B"},"b":{"edge":"e2","end":"A"},)"
         R"("how":{"with":"pieces","system":"Test"}})",
         "Connect with s188 + s188", {"p1", "p2"}},
        {R"({"op":"connect","a":{"edge":"e1","end":"B"},"b":{"edge":"e2","end":"A"},)"
         R"("how":{"with":"flex","radius_mm":1000}})",
         "Connect with flex", {"flex1"}},
        {R"({"op":"parallel","edge":"e1","side":-1,"spacing_mm":45,"system":"Test"})",
         "Parallel track at 45.0 mm", {"flex1"}},
    };
    for (const Case &c : cases) {
        // The pieces command leaves out index and is read all the same, taking the first solution.
        auto cmd = json::from_text<EditCommand>(c.json);
        ASSERT_TRUE(cmd.ok()) << cmd.error();
        // Each case gets its own layout, so new ids start again at p1 and flex1.
        Layout l = facing(376);
        auto r = apply_command(l, pieces_library(), Extensions{}, *cmd);
        ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
        EXPECT_EQ(r->label, c.label);
        EXPECT_EQ(r->changed, c.changed) << c.json;
    }
}

} // namespace
} // namespace cv::edit::connect
