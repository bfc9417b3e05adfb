#include "cv/layout/edit.hpp"

#include <gtest/gtest.h>

#include "cv/layout/index.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::link;
using test::node;

Layout merge_fixture() {
    Layout l;
    l.nodes = {node("K", 0, 0, 10), node("R", 1, 0, 20), node("x"), node("y"), node("z")};
    l.edges = {link("e1", "K", "x"), link("e2", "K", "y"), link("e3", "z", "R")};
    l.turnouts = {test::turnout("t", "K", std::nullopt, {{"e1", End::A}, {"e2", End::A}})};
    l.track_ends = {TrackEnd{"K", false}, TrackEnd{"R", true}, TrackEnd{"z", true}};
    return l;
}

TEST(MergeNodes, IntoItselfChangesNothing) {
    Layout l = merge_fixture();
    Layout before = l;
    ASSERT_TRUE(merge_nodes(l, "K", "K", Vec3{5, 5, 5}).ok());
    EXPECT_EQ(l, before);
}

TEST(MergeNodes, RemovedNodeDisappearsAndToeIsInferred) {
    Layout l = merge_fixture();
    ASSERT_TRUE(merge_nodes(l, "K", "R").ok());
    EXPECT_EQ(node_by_id(l, "R"), nullptr);
    EXPECT_EQ(l.edges[2].b, "K");
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{TrackEnd{"z", true}}));
    EXPECT_EQ(l.turnouts[0].toe, (EdgeEnd{"e3", End::B}));
    // Heights at K follow its z.
    EXPECT_EQ(l.edges[0].height_a, 10);
    EXPECT_EQ(l.edges[2].height_b, 10);
    EXPECT_TRUE(LayoutIndex::build(l).ok());
}

TEST(MergeNodes, NewPositionAndTurnoutsFollow) {
    Layout l = merge_fixture();
    l.turnouts[0].node = "R";
    l.turnouts[0].legs = {{"only", {"e3", End::B}}};
    ASSERT_TRUE(merge_nodes(l, "K", "R", Vec3{7, 8, 40}).ok());
    EXPECT_EQ(node_by_id(l, "K")->pos, (Vec3{7, 8, 40}));
    EXPECT_EQ(l.turnouts[0].node, "K");
    EXPECT_EQ(l.turnouts[0].toe, (EdgeEnd{"e1", End::A}));
    for (const Edge &e : l.edges) {
        if (e.a == "K") {
            EXPECT_EQ(e.height_a, 40) << e.id;
        }
        if (e.b == "K") {
            EXPECT_EQ(e.height_b, 40) << e.id;
        }
    }
}

TEST(MergeNodes, AllEndsAreLegsKeepsNoToe) {
    Layout l;
    l.nodes = {node("K"), node("R"), node("x"), node("y")};
    l.edges = {link("e1", "K", "x"), link("e2", "R", "y")};
    l.turnouts = {test::turnout("t", "K", std::nullopt, {{"e1", End::A}, {"e2", End::A}})};
    ASSERT_TRUE(merge_nodes(l, "K", "R").ok());
    EXPECT_FALSE(l.turnouts[0].toe);
}

TEST(MergeNodes, MissingKeptNodeIsRefused) {
    Layout l = merge_fixture();
    Layout before = l;
    auto r = merge_nodes(l, "ghost", "R");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "cannot merge node R into node ghost: node ghost does not exist");
    EXPECT_EQ(l, before);
}

TEST(TidyNodes, RebuildsTrackEnds) {
    Layout l;
    l.nodes = {node("a2"), node("a10"), node("mid"),  node("lone"),
               node("tn"), node("tab"), node("tab2"), node("buf")};
    l.edges = {link("e1", "a2", "mid"), link("e2", "mid", "a10"), link("e3", "mid", "tn"),
               link("bridge", "tab", "tab2"), link("e4", "buf", "tab2")};
    l.turnouts = {test::turnout("t", "tn", std::nullopt, {{"e3", End::B}})};
    Table table;
    table.positions = {{"p", "bridge", {}}, {"ghost", "nope", {}}};
    l.tables = {table};
    l.track_ends = {TrackEnd{"mid", false}, TrackEnd{"buf", true}, TrackEnd{"lone", false}};
    tidy_nodes(l);
    EXPECT_EQ(node_by_id(l, "lone"), nullptr);
    std::vector<TrackEnd> want = {TrackEnd{"a10", false}, TrackEnd{"a2", false},
                                  TrackEnd{"buf", true}};
    EXPECT_EQ(l.track_ends, want);
}

// A turnout standing on a node that tidying drops goes with it, so that the
// layout still indexes.
TEST(TidyNodes, TurnoutOnDroppedNodeIsRemoved) {
    Layout l;
    l.nodes = {node("a"), node("b"), node("orphan")};
    l.edges = {link("e", "a", "b")};
    l.turnouts = {test::turnout("t", "orphan", std::nullopt, {{"e", End::A}})};
    tidy_nodes(l);
    EXPECT_TRUE(l.turnouts.empty());
    EXPECT_TRUE(LayoutIndex::build(l).ok());
}

Layout positions_fixture() {
    Layout l;
    Turnout t;
    t.id = "t";
    t.legs = {{"s", {"e1", End::A}}, {"c", {"e2", End::A}}};
    t.positions = {{"straight", 0, {PortColor::green, PortColor::red}},
                   {"curve", 1, {PortColor::red}},
                   {"straight", 1, {}}};
    l.turnouts = {t, t};
    l.turnouts[1].id = "u";
    return l;
}

TEST(TurnoutPositions, SwapPositionLegs) {
    Layout l = positions_fixture();
    swap_position_legs(l, {"t"}, "straight", "curve");
    EXPECT_EQ(l.turnouts[0].positions[0].leg, 1u);
    EXPECT_EQ(l.turnouts[0].positions[1].leg, 0u);
    EXPECT_EQ(l.turnouts[0].positions[2].leg, 1u); // every "straight" gets the first "curve"'s leg
    EXPECT_EQ(l.turnouts[1], positions_fixture().turnouts[1]);

    Layout same = positions_fixture();
    swap_position_legs(same, {"t", "u"}, "straight", "straight");
    swap_position_legs(same, {"t", "u"}, "straight", "nope");
    EXPECT_EQ(same, positions_fixture());
}

TEST(TurnoutPositions, FlipPort) {
    Layout l = positions_fixture();
    flip_turnout_port(l, "t", 0);
    EXPECT_EQ(l.turnouts[0].positions[0].ports,
              (std::vector<PortColor>{PortColor::red, PortColor::red}));
    EXPECT_EQ(l.turnouts[0].positions[1].ports, (std::vector<PortColor>{PortColor::green}));
    EXPECT_TRUE(l.turnouts[0].positions[2].ports.empty());
    Layout before = positions_fixture();
    Layout far = before;
    flip_turnout_port(far, "t", 5);
    flip_turnout_port(far, "nope", 0);
    EXPECT_EQ(far, before);
}

} // namespace
} // namespace cv
