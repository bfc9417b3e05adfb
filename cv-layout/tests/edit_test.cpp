/*
 * Checks the edits that rewrite a layout in place: merging two nodes, tidying nodes and track
 * ends, and changing turnout positions. The tidying tests hold tidy_nodes() to tidied_plainly(),
 * which spells out the same rules step by step, and then hold tidy_nodes_at() to tidy_nodes().
 * Fixtures are built anew by each call, so a second copy serves as the expected value where an
 * edit must change nothing. Some results also go through LayoutIndex::build(), which must accept
 * them.
 */
#include "cv/layout/edit.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/layout/index.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::link;
using test::node;

Layout merge_fixture() {
    Layout l;
    // K and R differ in z, 10 against 20, so the heights after a merge show which node's z was
    // taken. e3 reaches R with its b end, and the turnout at K has two legs but no toe.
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
    // K now has three edge ends, so its own track end and the one from R both go; the one at z
    // stays.
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{TrackEnd{"z", true}}));
    // e1 and e2 are legs, which leaves e3 as the sole free edge end at K and therefore the toe.
    EXPECT_EQ(l.turnouts[0].toe, (EdgeEnd{"e3", End::B}));
    // Heights at K follow its z.
    EXPECT_EQ(l.edges[0].height_a, 10);
    EXPECT_EQ(l.edges[2].height_b, 10);
    EXPECT_TRUE(LayoutIndex::build(l).ok());
}

TEST(MergeNodes, NewPositionAndTurnoutsFollow) {
    Layout l = merge_fixture();
    l.turnouts[0].node = "R";
    // With e3 as the turnout's leg, e1 and e2 both have a free end at K after the merge. The toe
    // goes to e1, the earlier edge.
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
    // a10 sorts before a2 because ids compare as text. mid loses its end since three edges meet
    // there, and lone goes with its node. tn and tab get none, because a turnout stands on one and
    // a table's track ends at the other. The buffer flag at buf survives.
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

// Tidying as it reads, with ordered maps: the form the quick one is
// held to.
Layout tidied_plainly(Layout l) {
    // Counts edge ends, not edges: an edge with both ends on one node counts twice, so that node
    // is no track end.
    std::map<std::string, unsigned> uses;
    for (const Edge &e : l.edges) {
        ++uses[e.a];
        ++uses[e.b];
    }
    auto used = [&](const std::string &id) {
        auto it = uses.find(id);
        return it == uses.end() ? 0u : it->second;
    };
    // Nodes go first, because the turnout pass looks its node up in the list already pruned; in
    // the other order a turnout on an unused node would stay.
    std::erase_if(l.nodes, [&](const Node &n) { return used(n.id) == 0; });
    std::erase_if(l.turnouts, [&](const Turnout &t) { return node_by_id(l, t.node) == nullptr; });
    std::erase_if(l.track_ends, [&](const TrackEnd &te) { return used(te.node) != 1; });
    // Nodes that need no new end: those of table tracks, of kept ends and of the remaining
    // turnouts. Being in this set blocks a new end but does not remove a kept one.
    std::set<std::string> taken;
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            if (const Edge *e = edge_by_id(l, p.edge)) {
                taken.insert(e->a);
                taken.insert(e->b);
            }
    for (const TrackEnd &te : l.track_ends)
        taken.insert(te.node);
    for (const Turnout &t : l.turnouts)
        taken.insert(t.node);
    std::set<std::string> added;
    for (const Edge &e : l.edges)
        for (const std::string &id : {e.a, e.b})
            if (used(id) == 1 && !taken.contains(id) && added.insert(id).second)
                l.track_ends.push_back(TrackEnd{id, false});
    // The sort must be stable, so that two kept ends on one node, one with a buffer and one
    // without, stay in their order.
    std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                     [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
    return l;
}

TEST(TidyNodes, AgreesWithThePlainForm) {
    struct Case {
        const char *what;
        Layout l;
    };
    std::vector<Case> cases;
    {
        // Kept ends in order, new ones falling between and after them.
        Layout l;
        l.nodes = {node("b"), node("c"), node("d"), node("f"), node("g"), node("h")};
        l.edges = {link("e1", "b", "c"), link("e2", "d", "f"), link("e3", "g", "h")};
        l.track_ends = {TrackEnd{"b", true}, TrackEnd{"f", false}, TrackEnd{"g", true}};
        cases.push_back({"sorted kept ends", l});
    }
    {
        // Kept ends out of order, two of them on one node (a buffer and not).
        Layout l;
        l.nodes = {node("m"), node("a"), node("z"), node("q")};
        l.edges = {link("e1", "m", "a"), link("e2", "z", "q")};
        // gone has no edge and is dropped, while a and q are new, so the result is a, m, m, q, z
        // with the buffer m first.
        l.track_ends = {TrackEnd{"z", false}, TrackEnd{"m", true}, TrackEnd{"m", false},
                        TrackEnd{"gone", false}};
        cases.push_back({"unsorted kept ends", l});
    }
    {
        // In order, with equal ends kept in their order and a new end among them.
        Layout l;
        l.nodes = {node("a"), node("b"), node("c"), node("d")};
        l.edges = {link("e1", "a", "b"), link("e2", "c", "d")};
        l.track_ends = {TrackEnd{"a", true}, TrackEnd{"c", false}, TrackEnd{"c", true}};
        cases.push_back({"equal kept ends", l});
    }
    {
        // Node records in no edge order, one twice, one unused; an edge
        // naming a node with no record, with a turnout there and one on a
        // used node; a joint between two edges.
        Layout l;
        l.nodes = {node("y"), node("unused"), node("x"), node("w"), node("x"), node("t1")};
        l.edges = {link("e1", "w", "x"), link("e2", "x", "y"), link("e3", "ghost", "t1")};
        // Turnout t goes because ghost has no record, so ghost, with one edge end, gets a new
        // track end. Turnout u keeps t1 from getting one, and v goes with the unused node. x has
        // two edge ends and loses its track end.
        l.turnouts = {test::turnout("t", "ghost", std::nullopt, {{"e3", End::A}}),
                      test::turnout("u", "t1", std::nullopt, {{"e3", End::B}}),
                      test::turnout("v", "unused", std::nullopt, {})};
        l.track_ends = {TrackEnd{"x", false}, TrackEnd{"y", true}};
        cases.push_back({"nodes out of order", l});
    }
    {
        // A table's track needs no new ends.
        Layout l;
        l.nodes = {node("p"), node("q"), node("r"), node("s")};
        l.edges = {link("deck", "p", "q"), link("e", "r", "s")};
        Table table;
        table.positions = {{"one", "deck", {}}};
        l.tables = {table};
        cases.push_back({"table", l});
    }
    for (const Case &c : cases) {
        Layout quick = c.l;
        tidy_nodes(quick);
        EXPECT_EQ(quick, tidied_plainly(c.l)) << c.what;
        Layout again = quick;
        tidy_nodes(again);
        EXPECT_EQ(again, quick) << c.what << ": tidied twice";
    }
}

// A tidy plan: a line into a turnout at n3, and a loose piece with a
// buffer at n6.
Layout tidy_fixture() {
    Layout l;
    l.nodes = {node("n1"), node("n2"), node("n3"), node("n4"), node("n5"), node("n6"), node("n7")};
    l.edges = {link("e1", "n1", "n2"), link("e2", "n2", "n3"), link("e3", "n3", "n4"),
               link("e4", "n3", "n5"), link("e5", "n6", "n7")};
    l.turnouts = {
        test::turnout("t", "n3", EdgeEnd{"e2", End::B}, {{"e3", End::A}, {"e4", End::A}})};
    l.track_ends = {TrackEnd{"n6", true}};
    // tidy_nodes_at() is given just the touched nodes, so the rest of the plan must be tidy
    // beforehand. This pass adds ends at n1, n4, n5 and n7 beside the buffer at n6.
    tidy_nodes(l);
    return l;
}

// Edits at a few nodes of a tidy plan, tidied at those nodes alone and by
// the whole pass: the same plan.
TEST(TidyNodesAt, AgreesWithTheWholePass) {
    struct Case {
        const char *what;
        std::function<void(Layout &)> edit;
        std::vector<std::string> touched;
    };
    const std::vector<Case> cases{
        {"a joint cut, its new end sorting between kept ones",
         [](Layout &l) {
             // n2 and n2:s1 are left with one edge end each; their new track ends belong between
             // those of n1 and n4.
             l.nodes.push_back(node("n2:s1"));
             l.edges[0].b = "n2:s1";
         },
         {"n2", "n2:s1"}},
        {"two ends joined, a buffer end closed",
         [](Layout &l) { l.edges[0].a = "n6"; },
         {"n1", "n6"}},
        {"a fresh node left without track",
         [](Layout &l) { l.nodes.push_back(node("n3:s1")); },
         {"n3", "n3:s1"}},
        {"a turnout's legs cut off: its node keeps one end, taken by the turnout",
         [](Layout &l) {
             // n3 keeps e2 alone, which would make it a track end but for the turnout still
             // standing there.
             l.nodes.push_back(node("x"));
             l.edges[2].a = l.edges[3].a = "x";
         },
         {"n3", "x"}},
        {"a turnout moved with its legs",
         [](Layout &l) {
             l.nodes.push_back(node("x"));
             l.edges[2].a = l.edges[3].a = "x";
             // With the turnout gone as well, n3 does become a track end; x has two edge ends and
             // gets none.
             l.turnouts[0].node = "x";
         },
         {"n3", "x"}},
        {"a piece deleted", [](Layout &l) { l.edges.pop_back(); }, {"n6", "n7"}},
        {"a node named twice among the touched",
         [](Layout &l) { l.edges[0].a = "n6"; },
         {"n1", "n6", "n1"}},
        {"an edge onto a node with no record",
         [](Layout &l) { l.edges[4].b = "ghost"; },
         {"n7", "ghost"}},
        {"a table's track",
         [](Layout &l) {
             // e5 becomes the table's track from n6 to n8, so n8 gets no new end, yet the buffer
             // already kept at n6 stays.
             Table table;
             table.positions = {{"one", "e5", {}}};
             l.tables = {table};
             l.edges[4].b = "n8";
             l.nodes.push_back(node("n8"));
         },
         {"n7", "n8"}},
    };
    for (const Case &c : cases) {
        Layout whole = tidy_fixture();
        c.edit(whole);
        // Copied after the edit and before any tidying, so both passes start from the same plan.
        Layout local = whole;
        tidy_nodes(whole);
        tidy_nodes_at(local, c.touched);
        EXPECT_EQ(local, whole) << c.what;
    }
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
    // straight had leg 0 and curve leg 1, so they become 1 and 0. Writing one before reading the
    // other would leave both on the same leg.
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
    // The color at index 0 changes in the positions that have one: green, red becomes red, red,
    // and a single red becomes green. The port at index 1 and the empty list stay as they are. An
    // index past the list or an unknown turnout id changes nothing.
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
