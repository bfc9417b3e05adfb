#include "cv/edit/attribute_commands.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "arm_fixtures.hpp"

namespace cv::edit {
namespace {

using test::expect_label;
using test::expect_refused;
using test::run;

const KitRef kRamp{"Märklin", "7268"};

// e1 (piece 1) beside a turnout piece 2 of legs t.straight and t.branch.
Layout turnout_plan() {
    Layout l;
    test::add_straight(l, "e1", "n1", "n2", {0, 0}, {100, 0}).source.index = 1;
    test::add_straight(l, "t.straight", "n2", "n3", {100, 0}, {200, 0}).source.index = 2;
    test::add_straight(l, "t.branch", "n2", "n4", {100, 0}, {200, 20}).source.index = 2;
    return l;
}

TEST(TrackAttributes, WholePiecesGetTheValue) {
    struct Case {
        EditCommand cmd;
        std::string label, key;
        std::function<bool(const Edge &)> has; // the command's value is on the edge
    };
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
        auto out = test::run(l, c.cmd);
        expect_label(out, c.label, c.key);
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
    ASSERT_TRUE(run(l, SetTrackClass{{"t.straight"}, TrackClass::main}).ok());
    ASSERT_TRUE(run(l, SetBallast{{"e1"}, std::nullopt}).ok());
    ASSERT_TRUE(run(l, SetSleepers{{"e1"}, std::nullopt}).ok());
    ASSERT_TRUE(run(l, SetRails{{"e1"}, std::nullopt}).ok());
    for (const Edge &e : l.edges)
        EXPECT_FALSE(e.track_class) << e.id;
    EXPECT_FALSE(l.edges[0].ballast || l.edges[0].sleepers || l.edges[0].rails);
    EXPECT_EQ(l.edges[1].ballast, BallastColour::rust);

    // On a bridge the support stays; off it, it goes.
    ASSERT_TRUE(run(l, SetBridge{{"e1"}, true}).ok());
    EXPECT_EQ(l.edges[0].support, kRamp);
    expect_label(run(l, SetBridge{{"e1"}, false}), "Take off the bridge", "ed-no-bridge");
    EXPECT_FALSE(l.edges[0].support);
    EXPECT_FALSE(l.edges[0].bridge);
    expect_label(run(l, SetSupport{{"t.straight"}, std::nullopt}), "Take off the bridge", "ed-no-bridge");
    EXPECT_FALSE(l.edges[2].support);
    EXPECT_FALSE(l.edges[2].bridge);

    // A kit that is no bridge or ramp changes no edge; ids that name nothing are no error.
    expect_refused(marked, SetSupport{{"e1"}, KitRef{"Märklin", "7250"}},
                   "Märklin 7250 is no bridge or ramp piece in the library");
    expect_refused(marked, SetSupport{{"e1"}, KitRef{"Faller", "7268"}},
                   "Faller 7268 is no bridge or ramp piece in the library");
    l = marked;
    ASSERT_TRUE(run(l, SetBallast{{"nope"}, std::nullopt}).ok());
    EXPECT_EQ(l, marked);
}

TEST(TrackAttributes, ReferenceParts) {
    Layout l = turnout_plan();
    l.settings.reference_parts = {RefPart{"24188", 3}};
    auto out = run(l, SetReferenceParts{{RefPart{"  \t", 2}, RefPart{" 24130", 4}, RefPart{"", 1}}});
    expect_label(out, "Reference parts list", "ed-reference-parts");
    EXPECT_EQ(l.settings.reference_parts, (std::vector<RefPart>{RefPart{" 24130", 4}}));
    ASSERT_TRUE(run(l, SetReferenceParts{{}}).ok());
    EXPECT_TRUE(l.settings.reference_parts.empty());
}

} // namespace
} // namespace cv::edit
