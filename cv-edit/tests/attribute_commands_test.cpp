/*
 * Checks the commands that set the look and support of track, and the one that turns a placed
 * piece to its next port. Each command goes through apply_command with the real operations, so
 * labels, keys, changed ids and new ends are those a session would get. An attribute command names
 * edges but acts on whole pieces, which are the edges that share a source index. Turning works
 * from the stored plan edit of a piece, so the second half first places pieces with add_piece and
 * then alters the layout to provoke each refusal.
 */
#include "ops/attribute_commands.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "arm_fixtures.hpp"
#include "cv/testing/piece_library.hpp"
#include "ops/add_piece.hpp"
#include "template_fixtures.hpp"

namespace cv::edit {
namespace {

using cv::test::expect_label;
using cv::test::expect_refused;
using cv::test::run;

const KitRef kRamp{"Märklin", "7268"};

// e1 (piece 1) beside a turnout piece 2 of legs t.straight and t.branch.
Layout turnout_plan() {
    Layout l;
    cv::test::add_straight(l, "e1", "n1", "n2", {0, 0}, {100, 0}).source.index = 1;
    // Both legs get index 2, and that shared index is what makes them one piece.
    cv::test::add_straight(l, "t.straight", "n2", "n3", {100, 0}, {200, 0}).source.index = 2;
    cv::test::add_straight(l, "t.branch", "n2", "n4", {100, 0}, {200, 20}).source.index = 2;
    return l;
}

TEST(TrackAttributes, WholePiecesGetTheValue) {
    struct Case {
        EditCommand cmd;
        std::string label, key;
        std::function<bool(const Edge &)> has; // the command's value is on the edge
    };
    // Each command names only t.branch, yet t.straight must change with it, while e1 stays as it
    // was although it meets them at n2. Setting a support has to set the bridge mark too, so its
    // check looks at both.
    const std::vector<Case> cases{
        {SetTrackClass{{"t.branch"}, TrackClass::siding}, "Set the track class", "ed-track-class",
         [](const Edge &e) { return e.track_class == TrackClass::siding; }},
        {SetBallast{{"t.branch"}, BallastColour::none}, "Ballast", "ed-ballast",
         [](const Edge &e) { return e.ballast == BallastColour::none; }},
        {SetSleepers{{"t.branch"}, SleeperKind::concrete}, "Sleepers", "ed-sleepers",
         [](const Edge &e) { return e.sleepers == SleeperKind::concrete; }},
        {SetRails{{"t.branch"}, RailLook::rusty}, "Rails", "ed-rails",
         [](const Edge &e) { return e.rails == RailLook::rusty; }},
        {SetBridge{{"t.branch"}, true}, "Put on a bridge", "ed-bridge", [](const Edge &e) { return e.bridge; }},
        {SetSupport{{"t.branch"}, kRamp}, "On Märklin 7268", "ed-support",
         [](const Edge &e) { return e.support == kRamp && e.bridge; }},
    };
    for (const Case &c : cases) {
        Layout l = turnout_plan();
        auto out = cv::test::run(l, c.cmd);
        expect_label(out, c.label, c.key);
        // Attribute commands succeed without listing the edges they touched.
        EXPECT_TRUE(out->changed.empty());
        EXPECT_TRUE(c.has(l.edges[1])) << c.label;
        EXPECT_TRUE(c.has(l.edges[2])) << c.label;
        EXPECT_FALSE(c.has(l.edges[0])) << c.label;
    }
    Layout l = turnout_plan();
    auto out = run(l, SetSupport{{"e1"}, kRamp});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->args, (IssueArgs{{"kit", IssueText{"Märklin 7268"}}}));
}

TEST(TrackAttributes, AbsentValuesClear) {
    Layout marked = turnout_plan();
    for (Edge &e : marked.edges) {
        e.track_class = TrackClass::hidden;
        e.ballast = BallastColour::rust;
        e.sleepers = SleeperKind::wood;
        e.rails = RailLook::used;
        e.support = kRamp;
        e.bridge = true;
    }
    Layout l = marked;
    ASSERT_TRUE(run(l, SetTrackClass{{"e1"}, std::nullopt}).ok());
    // The class main is stored as no value at all: after this command neither leg of the turnout
    // has a class, just like e1, which was cleared with nullopt.
    ASSERT_TRUE(run(l, SetTrackClass{{"t.straight"}, TrackClass::main}).ok());
    ASSERT_TRUE(run(l, SetBallast{{"e1"}, std::nullopt}).ok());
    ASSERT_TRUE(run(l, SetSleepers{{"e1"}, std::nullopt}).ok());
    ASSERT_TRUE(run(l, SetRails{{"e1"}, std::nullopt}).ok());
    for (const Edge &e : l.edges)
        EXPECT_FALSE(e.track_class) << e.id;
    EXPECT_FALSE(l.edges[0].ballast || l.edges[0].sleepers || l.edges[0].rails);
    // Clearing e1 must not reach the other piece, which keeps the ballast it was marked with.
    EXPECT_EQ(l.edges[1].ballast, BallastColour::rust);

    // On a bridge the support stays; off it, it goes.
    ASSERT_TRUE(run(l, SetBridge{{"e1"}, true}).ok());
    EXPECT_EQ(l.edges[0].support, kRamp);
    expect_label(run(l, SetBridge{{"e1"}, false}), "Take off the bridge", "ed-no-bridge");
    EXPECT_FALSE(l.edges[0].support);
    EXPECT_FALSE(l.edges[0].bridge);
    // Clearing the support also takes the piece off its bridge, under the same label and key as
    // SetBridge with false. The command names t.straight, and the checks look at the other leg.
    expect_label(run(l, SetSupport{{"t.straight"}, std::nullopt}), "Take off the bridge", "ed-no-bridge");
    EXPECT_FALSE(l.edges[2].support);
    EXPECT_FALSE(l.edges[2].bridge);

    // A kit that is no bridge or ramp changes no edge; ids that name nothing are no error.
    expect_refused(marked, SetSupport{{"e1"}, KitRef{"Märklin", "7250"}},
                   "Märklin 7250 is no bridge or ramp piece in the library");
    // The number exists under another maker, so this shows that maker and number have to match
    // together.
    expect_refused(marked, SetSupport{{"e1"}, KitRef{"Faller", "7268"}},
                   "Faller 7268 is no bridge or ramp piece in the library");
    l = marked;
    ASSERT_TRUE(run(l, SetBallast{{"nope"}, std::nullopt}).ok());
    EXPECT_EQ(l, marked);
}

TEST(TrackAttributes, ReferenceParts) {
    Layout l = turnout_plan();
    l.settings.reference_parts = {RefPart{"24188", 3}};
    // The new list replaces the old one instead of being merged with it. Entries whose number is
    // empty or only white space are dropped, but a number that is kept is not trimmed: " 24130"
    // keeps its leading space.
    auto out = run(l, SetReferenceParts{{RefPart{"  \t", 2}, RefPart{" 24130", 4}, RefPart{"", 1}}});
    expect_label(out, "Reference parts list", "ed-reference-parts");
    EXPECT_EQ(l.settings.reference_parts, (std::vector<RefPart>{RefPart{" 24130", 4}}));
    ASSERT_TRUE(run(l, SetReferenceParts{{}}).ok());
    EXPECT_TRUE(l.settings.reference_parts.empty());
}

} // namespace
} // namespace cv::edit

namespace cv::edit {
namespace {

// Placing and turning have to use the same library, because turning looks the part up again by its
// number.
const tracklib::Library &lib() { return test::template_library(); }

// Leaves both the pose and the end unset; the caller has to fill in one of them before placing the
// piece.
AddedPiece test_piece(std::string id, std::string part, std::size_t port) {
    AddedPiece p;
    p.id = std::move(id);
    p.system = "Test";
    p.part_no = std::move(part);
    p.port = port;
    return p;
}

// A free piece at the origin heading along +x.
Layout posed(std::string part, std::size_t port) {
    Layout l;
    AddedPiece p = test_piece("p1", std::move(part), port);
    p.pose = Pose{{0, 0}, 0};
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a Layout.
    EXPECT_TRUE(add_piece::add_piece(l, lib(), p).ok());
    return l;
}

// p1 attached by its port to the end B of a straight "e" from (0, 0) to (100, 0).
Layout attached(std::string part, std::size_t port) {
    Layout l;
    cv::test::add_straight(l, "e", "u", "v", {0, 0}, {100, 0}).source.index = 7;
    l.track_ends = {{"u", false}, {"v", false}};
    AddedPiece p = test_piece("p1", std::move(part), port);
    p.at = EdgeEnd{"e", End::B};
    EXPECT_TRUE(add_piece::add_piece(l, lib(), p).ok());
    return l;
}

TEST(TurnPiece, NextPortInPlace) {
    // A turnout by its third end turns to its first.
    Layout l = posed("wr", 2);
    // The layer is changed after placing, so the plan edit does not know about it. Turning must
    // carry it over from the edges that are there.
    for (Edge &e : l.edges)
        e.layer = "yard";
    auto out = cv::test::run(l, TurnPiece{"p1.diverging"}, lib());
    expect_label(out, "Turn wr", "ed-turn");
    EXPECT_EQ(out->args, (IssueArgs{{"part", IssueText{"wr"}}}));
    EXPECT_EQ(out->changed, (std::vector<std::string>{"p1.straight", "p1.diverging"}));
    ASSERT_EQ(l.plan_edits.added.size(), 1u);
    EXPECT_EQ(l.plan_edits.added[0].port, 0u);
    // The pose stays put and only the port that lies on it changes.
    EXPECT_EQ(l.plan_edits.added[0].pose, (Pose{{0, 0}, 0}));
    for (const Edge &e : l.edges)
        EXPECT_EQ(e.layer, "yard") << e.id;
    // Now the toe lies at the pose: the far ends are new, the straight road's first.
    ASSERT_EQ(out->new_ends.size(), 2u);
    EXPECT_EQ(out->new_ends[0].edge, "p1.straight");
    EXPECT_EQ(out->new_ends[1].edge, "p1.diverging");

    // Attached: the piece turns about the end it hangs on and stays joined there.
    l = attached("s188", 0);
    out = cv::test::run(l, TurnPiece{"p1"}, lib());
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(l.plan_edits.added[0].port, 1u);
    // The stored end must still be e.B with port 1 now on it, so that the piece can be turned
    // again from the same record.
    EXPECT_EQ(l.plan_edits.added[0].at, (EdgeEnd{"e", End::B}));
    const Edge *p1 = edge_by_id(l, "p1");
    ASSERT_NE(p1, nullptr);
    EXPECT_TRUE(p1->a == "v" || p1->b == "v");
    ASSERT_EQ(out->new_ends.size(), 1u);
    EXPECT_EQ(out->new_ends[0].edge, "p1");
}

TEST(TurnPiece, Refusals) {
    Layout joined = posed("s188", 0);
    AddedPiece next = test_piece("p2", "s188", 0);
    // One neighbour on end B is enough for a piece lying at a pose to be refused.
    next.at = EdgeEnd{"p1", End::B};
    ASSERT_TRUE(add_piece::add_piece(joined, lib(), next).ok());

    Layout loose = attached("s188", 0);
    // The stored edit still names e.B as the place to attach, but that edge is gone.
    std::erase_if(loose.edges, [](const Edge &e) { return e.id == "e"; });

    Layout unknown = posed("s188", 0);
    // The track stays as placed and only the stored part number changes, so the library lookup is
    // what fails.
    unknown.plan_edits.added[0].part_no = "X1";

    Layout imported = attached("s188", 0);
    // The track of p1 remains without its stored edit, which makes it look like any track that was
    // not placed in the editor, such as e.
    imported.plan_edits.added.clear();

    struct Case {
        Layout l;
        std::string edge, message;
    };
    for (const Case &c : std::vector<Case>{
             {joined, "p1", "the piece is joined at more than one end: detach it first"},
             {attached("s188", 0), "e", "only pieces placed in the editor can be turned"},
             {imported, "p1", "only pieces placed in the editor can be turned"},
             {unknown, "p1", "part not in the library"},
             {posed("b1", 0), "p1", "this part has one end only"},
             {loose, "p1", "the piece is no longer attached where it was placed"},
         })
        expect_refused(c.l, TurnPiece{c.edge}, c.message, lib());
}

} // namespace
} // namespace cv::edit
