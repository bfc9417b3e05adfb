/*
 * Tests the lookups built over a layout: positions by id, which edge ends a train can pass between
 * at a node, and searches by piece, section or place. LayoutIndex is a snapshot that answers with
 * positions in the layout's lists and refuses to build when a reference leads nowhere. LayoutIds
 * is handed the current layout with each question, so it can be tested against a layout changed
 * after it was built. The star layout and the end constants that go with it serve most of the
 * index and passing tests, and tests that change a layout work on their own copy.
 */
#include "cv/layout/index.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::link;
using test::node;

// Node N with a toe edge x (end B at N), legs l1, l2 (end A at N) and a
// free edge f (end B at N).
Layout star(bool with_toe) {
    Layout l;
    // The order of these lists fixes the numbers used in the tests: N is node 0 and f0 node 4, x
    // is edge 0 and f edge 3.
    l.nodes = {node("N"), node("x0"), node("l1b"), node("l2b"), node("f0")};
    l.edges = {link("x", "x0", "N"), link("l1", "N", "l1b"), link("l2", "N", "l2b"),
               link("f", "f0", "N")};
    std::optional<EdgeEnd> toe;
    if (with_toe)
        toe = EdgeEnd{"x", End::B};
    // Without a toe, x still ends at N but belongs to no turnout, just like f.
    l.turnouts = {test::turnout("t", "N", toe, {{"l1", End::A}, {"l2", End::A}})};
    return l;
}

// Meant for layouts that should build; the test of bad references calls LayoutIndex::build itself
// to look at the error.
LayoutIndex build(const Layout &l) {
    auto r = LayoutIndex::build(l);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return std::move(r).value();
}

// These are positions in star()'s edge list, together with the end that lies at N, so they have to
// follow that list's order.
constexpr EndRef X{0, End::B}, L1{1, End::A}, L2{2, End::A}, F{3, End::B};

TEST(LayoutIndex, Structure) {
    Layout l = star(true);
    LayoutIndex x = build(l);
    ASSERT_EQ(x.edge_nodes.size(), 4u);
    // Edge l1 runs from N, node 0, to l1b, node 2.
    EXPECT_EQ(x.edge_nodes[1], (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(x.node_ends[0], (std::vector<EndRef>{X, L1, L2, F}));
    // The list for an end covers its whole node, including the end that was asked about.
    EXPECT_EQ(x.ends_at(L1), x.node_ends[0]);
    EXPECT_EQ(x.node_turnout[0], 0u);
    EXPECT_EQ(x.node_turnouts[0], (std::vector<std::size_t>{0}));
    EXPECT_EQ(x.turnout_toe[0], X);
    EXPECT_EQ(x.turnout_legs[0], (std::vector<EndRef>{L1, L2}));
    EXPECT_EQ(x.edge("l2"), 2u);
    EXPECT_EQ(x.node("f0"), 4u);
    EXPECT_EQ(x.turnout("t"), 0u);
    EXPECT_EQ(x.edge("zz"), std::nullopt);
    EXPECT_EQ(x.edge_lengths[0], 10);
    // A position past the last edge gives an empty list instead of an error.
    EXPECT_TRUE(x.ends_at(EndRef{99, End::A}).empty());
}

TEST(LayoutIndex, SelfLoopIsListedTwiceAndDuplicatesKeepTheLater) {
    Layout l;
    l.nodes = {node("n"), node("n")};
    l.edges = {link("loop", "n", "n")};
    LayoutIndex x = build(l);
    // The id n stands for the second node, so the first gets no ends and the second gets both ends
    // of the loop, A before B.
    EXPECT_EQ(x.node_ends[0].size(), 0u);
    EXPECT_EQ(x.node_ends[1], (std::vector<EndRef>{{0, End::A}, {0, End::B}}));
}

// An edit counts as the same when it touches only what the index does not keep, such as shapes,
// heights, places and names. Ids, order, end nodes, lengths, toes and legs all matter. A wrong
// true would let a stale index live on, so for those cases the built indexes are compared as well.
TEST(LayoutIndex, BuildsTheSameOnlyWhileEveryRecordItReadsIsTheSame) {
    const Layout start = star(true);
    const struct {
        const char *what;
        void (*edit)(Layout &);
        bool same;
    } cases[] = {
        {"nothing changed", [](Layout &) {}, true},
        {"an edge's shape",
         [](Layout &l) {
             l.edges[3].geometry = Straight{{0, 5}, {10, 5}};
         },
         true},
        {"an edge's height", [](Layout &l) { l.edges[3].height_b = 4; }, true},
        {"a node's place", [](Layout &l) { l.nodes[2].pos.x += 1; }, true},
        {"a leg's name", [](Layout &l) { l.turnouts[0].legs[1].name = "branch"; }, true},
        {"a turnout's part", [](Layout &l) { l.turnouts[0].part_no = "x"; }, true},
        {"an edge's length", [](Layout &l) { l.edges[3].length_mm += 1e-9; }, false},
        {"an edge's id", [](Layout &l) { l.edges[3].id = "y"; }, false},
        {"an edge's end A", [](Layout &l) { l.edges[3].a = "l1b"; }, false},
        {"an edge's end B", [](Layout &l) { l.edges[1].b = "f0"; }, false},
        {"an edge more", [](Layout &l) { l.edges.push_back(link("g", "f0", "l1b")); }, false},
        {"two edges in the other order", [](Layout &l) { std::swap(l.edges[1], l.edges[2]); },
         false},
        {"a node's id", [](Layout &l) { l.nodes[4].id = "y"; }, false},
        {"a node more", [](Layout &l) { l.nodes.push_back(node("y")); }, false},
        {"a turnout's id", [](Layout &l) { l.turnouts[0].id = "y"; }, false},
        {"a turnout's node", [](Layout &l) { l.turnouts[0].node = "f0"; }, false},
        {"a turnout's toe", [](Layout &l) { l.turnouts[0].toe->end = End::A; }, false},
        {"a turnout without its toe", [](Layout &l) { l.turnouts[0].toe.reset(); }, false},
        {"a leg's edge", [](Layout &l) { l.turnouts[0].legs[1].end.edge = "f"; }, false},
        {"a leg's end", [](Layout &l) { l.turnouts[0].legs[1].end.end = End::B; }, false},
        {"a leg more", [](Layout &l) { l.turnouts[0].legs.push_back(l.turnouts[0].legs[0]); },
         false},
        {"no turnout", [](Layout &l) { l.turnouts.clear(); }, false},
    };
    for (const auto &c : cases) {
        Layout l = start;
        c.edit(l);
        EXPECT_EQ(LayoutIndex::builds_same(start, l), c.same) << c.what;
        // Asked the other way round too, because a record more in one layout is a record fewer in
        // the other.
        EXPECT_EQ(LayoutIndex::builds_same(l, start), c.same) << c.what;
        if (c.same) {
            EXPECT_EQ(build(l), build(start)) << c.what;
        }
    }
    // A zero length and a negative zero one are told apart, as the index
    // keeps the length as it is.
    Layout zero = start, negative = start;
    zero.edges[0].length_mm = 0.0;
    negative.edges[0].length_mm = -0.0;
    // Comparing with == would find 0.0 and -0.0 equal, so the lengths need a stricter comparison
    // than that.
    EXPECT_FALSE(LayoutIndex::builds_same(zero, negative));
    EXPECT_TRUE(LayoutIndex::builds_same(zero, zero));
}

TEST(LayoutIndex, BadReferencesAreErrorsNotCrashes) {
    struct Case {
        const char *what;
        void (*damage)(Layout &);
        const char *message;
    };
    const Case cases[] = {
        {"edge node", [](Layout &l) { l.edges[1].b = "gone"; },
         "edge l1 names node gone at end B, which does not exist"},
        {"turnout node", [](Layout &l) { l.turnouts[0].node = "gone"; },
         "turnout t stands on node gone, which does not exist"},
        {"toe edge", [](Layout &l) { l.turnouts[0].toe->edge = "gone"; },
         "turnout t toe names edge gone (end B), which does not exist"},
        {"leg edge", [](Layout &l) { l.turnouts[0].legs[1].end.edge = "gone"; },
         "turnout t leg leg1 names edge gone (end A), which does not exist"},
    };
    // Each case breaks a single reference in a sound layout. The whole message is compared, so it
    // has to name the record that holds the reference and the id that was not found.
    for (const Case &c : cases) {
        Layout l = star(true);
        c.damage(l);
        auto r = LayoutIndex::build(l);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.message);
    }
}

// The lookups answer as the linear searches do: the first of a repeated
// id, also when asked with a layout changed since the index was built.
TEST(LayoutIds, AnswerAsTheLinearSearchesBeforeAndAfterChanges) {
    Layout l = star(true);
    l.edges.push_back(link("l1", "x0", "f0")); // a second l1, after the first
    // For LayoutIds the first N counts, while in LayoutIndex the later of two nodes with one id
    // takes its place. The two lookups cannot be swapped where ids repeat.
    l.nodes.push_back(node("N"));
    l.sections.resize(3);
    l.sections[0].id = l.sections[1].id = "s1";
    l.sections[1].circuit = "second";
    l.sections[2].id = "s2";
    l.blocks.resize(2);
    l.blocks[0].id = l.blocks[1].id = "b1";
    l.blocks[1].ov_id = "second";

    // Besides ids that occur once or twice, the list has q, which no record has until a change
    // brings it in, and the empty id.
    const std::vector<std::string> ids{"x", "l1", "l2", "f", "N", "x0", "s1", "s2", "b1", "q", ""};
    auto same = [&ids](const Layout &now, const LayoutIds &x, std::string_view what) {
        for (const std::string &id : ids) {
            EXPECT_EQ(x.edge(now, id), edge_by_id(now, id)) << what << " edge " << id;
            EXPECT_EQ(x.node(now, id), node_by_id(now, id)) << what << " node " << id;
            EXPECT_EQ(x.section(now, id), section_by_id(now, id)) << what << " section " << id;
            const auto block = std::find_if(now.blocks.begin(), now.blocks.end(),
                                            [&](const Block &b) { return b.id == id; });
            // Blocks are compared by address, so a copy or the second block named b1 would fail.
            EXPECT_EQ(x.block(now, id), block == now.blocks.end() ? nullptr : &*block)
                << what << " block " << id;
        }
    };
    const LayoutIds x = LayoutIds::build(l);
    same(l, x, "built");

    // `stale_ok`: the index built before the change still answers right. A
    // rename, which keeps the count of records, it cannot see: its owner
    // builds it again after every change.
    struct Change {
        std::string_view what;
        void (*edit)(Layout &);
        bool stale_ok = true;
    };
    // After the first l1 is renamed to q there are still five edges, and the old index knows
    // nothing of q, so it cannot answer for it. Reversing or swapping records keeps the count as
    // well, yet there the old index has to stay right, so comparing counts alone would not be
    // enough.
    const Change changes[] = {
        {"first l1 renamed", [](Layout &m) { m.edges[1].id = "q"; }, false},
        {"first l1 renamed to l2", [](Layout &m) { m.edges[1].id = "l2"; }, false},
        {"first l1 removed", [](Layout &m) { m.edges.erase(m.edges.begin() + 1); }},
        {"edge added in front", [](Layout &m) { m.edges.insert(m.edges.begin(), link("q", "N", "f0")); }},
        {"node list reversed", [](Layout &m) { std::reverse(m.nodes.begin(), m.nodes.end()); }},
        {"sections swapped", [](Layout &m) { std::swap(m.sections[0], m.sections[2]); }},
        {"section renamed", [](Layout &m) { m.sections[2].id = "q"; }, false},
        {"blocks cleared", [](Layout &m) { m.blocks.clear(); }},
    };
    for (const Change &c : changes) {
        Layout changed = l;
        c.edit(changed);
        if (c.stale_ok)
            same(changed, x, c.what);
        // An index built after the change has to be right in all cases, renames included.
        same(changed, LayoutIds::build(changed), c.what);
    }
}

TEST(CanPass, NodeWithoutTurnoutsPassesEverything) {
    Layout l = star(true);
    l.turnouts.clear();
    LayoutIndex x = build(l);
    // The pairs include an end with itself, which also passes when no turnout stands at the node.
    for (EndRef a : {X, L1, L2, F})
        for (EndRef b : {X, L1, L2, F})
            EXPECT_TRUE(x.can_pass(a, b));
}

TEST(CanPass, TurnoutWithToe) {
    LayoutIndex x = build(star(true));
    struct Case {
        EndRef from, to;
        bool pass;
    };
    // Trains pass between the toe and a leg in both directions, but not from leg to leg. F belongs
    // to no turnout and lies on the toe's side: it connects with X but not with L1.
    const Case cases[] = {
        {X, L1, true},   {X, L2, true}, {L1, X, true},  {L2, X, true},  {L1, L2, false},
        {L2, L1, false}, {X, F, true},  {L1, F, false}, {F, L1, false}, {F, X, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(x.can_pass(c.from, c.to), c.pass) << c.from.edge << "->" << c.to.edge;
}

TEST(CanPass, TurnoutWithoutToe) {
    LayoutIndex x = build(star(false));
    // The legs still exclude each other without a toe, while ends outside the turnout now reach
    // them directly.
    EXPECT_FALSE(x.can_pass(L1, L2));
    EXPECT_TRUE(x.can_pass(L1, F));
    EXPECT_TRUE(x.can_pass(F, L1));
    EXPECT_TRUE(x.can_pass(X, L1)); // x is free now
    // An edge position that does not exist simply cannot pass.
    EXPECT_FALSE(x.can_pass(EndRef{42, End::A}, L1));
}

TEST(CanPass, TwoTurnoutsAtOneNode) {
    Layout l;
    l.nodes = {node("N"), node("a"), node("b"), node("c"), node("d"), node("e")};
    l.edges = {link("a1", "N", "a"), link("a2", "N", "b"), link("b1", "N", "c"),
               link("b2", "N", "d"), link("toe", "e", "N")};
    l.turnouts = {test::turnout("ta", "N", std::nullopt, {{"a1", End::A}, {"a2", End::A}}),
                  test::turnout("tb", "N", std::nullopt, {{"b1", End::A}, {"b2", End::A}})};
    EndRef A1{0, End::A}, B1{2, End::A};
    // Neither turnout has a toe edge, so a leg of one is an outside end for the other, and both
    // let the move through.
    EXPECT_TRUE(build(l).can_pass(A1, B1));
    EXPECT_TRUE(build(l).can_pass(B1, A1));
    l.turnouts[1].toe = EdgeEnd{"toe", End::B};
    // Now tb's legs can be reached only from its toe. That rules out a1, although ta alone would
    // still allow the move.
    EXPECT_FALSE(build(l).can_pass(A1, B1));
    EXPECT_FALSE(build(l).can_pass(B1, A1));
}

// Four of the five edges have index 1, so the index alone does not tell pieces apart. p1.1 and
// p1.2 belong together, flex1 differs by its part, and y1.1 by its plan.
Layout pieces() {
    Layout l;
    auto piece = [](std::string id, std::string plan, std::size_t index, std::string part) {
        Edge e = link(std::move(id), "n", "n");
        e.source = {index, std::move(part), std::nullopt, std::move(plan)};
        return e;
    };
    l.nodes = {node("n")};
    l.edges = {piece("p1.1", "", 1, "W1"), piece("p2.1", "", 2, "W1"),
               piece("flex1", "", 1, "flex"), piece("p1.2", "", 1, "W1"),
               piece("y1.1", "yard", 1, "W1")};
    return l;
}

TEST(PieceLookups, PieceEdges) {
    Layout l = pieces();
    EXPECT_EQ(piece_edges(l, "p1.2"), (std::vector<std::string>{"p1.1", "p1.2"}));
    EXPECT_EQ(piece_edges(l, "flex1"), (std::vector<std::string>{"flex1"}));
    EXPECT_EQ(piece_edges(l, "y1.1"), (std::vector<std::string>{"y1.1"}));
    EXPECT_TRUE(piece_edges(l, "nope").empty());
}

TEST(PieceLookups, PieceTurnouts) {
    Layout l = pieces();
    auto t = [](std::string id, std::string edge, std::string leg_name) {
        Turnout x;
        x.id = std::move(id);
        x.legs = {Leg{std::move(leg_name), {std::move(edge), End::A}}};
        return x;
    };
    // Turnouts belong together when their legs lie on the same piece and the leg names agree up to
    // the dot. So a and b match through p1 and dkw, while d, on the same piece, has the prefix
    // other. The edge of e does not exist, so e stands alone in spite of its dkw name.
    l.turnouts = {t("a", "p1.1", "dkw.l1"),  t("b", "p1.2", "dkw.l2"), t("c", "p1.2", "plain"),
                  t("d", "p1.1", "other.l"), t("e", "gone", "dkw.l1"), t("f", "p1.1", "plain2")};
    Turnout nolegs;
    nolegs.id = "g";
    l.turnouts.push_back(nolegs);
    EXPECT_EQ(piece_turnouts(l, "a"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(piece_turnouts(l, "c"), (std::vector<std::string>{"c", "f"})); // no "." on either
    EXPECT_EQ(piece_turnouts(l, "e"), (std::vector<std::string>{"e"}));
    EXPECT_EQ(piece_turnouts(l, "g"), (std::vector<std::string>{"g"}));
    EXPECT_TRUE(piece_turnouts(l, "zz").empty());
    // The whole layout at once agrees turnout by turnout, also for a
    // repeated id, which stands for the first turnout with it.
    l.turnouts.push_back(t("a", "p2.1", "x.y"));
    const std::vector<std::vector<std::string>> each = piece_turnouts_each(l);
    ASSERT_EQ(each.size(), l.turnouts.size());
    // The last turnout is a second a lying on p2, yet its entry must be the first one's group, a
    // and b.
    for (std::size_t i = 0; i < l.turnouts.size(); ++i)
        EXPECT_EQ(each[i], piece_turnouts(l, l.turnouts[i].id)) << l.turnouts[i].id;
}

TEST(PieceLookups, SectionAt) {
    Layout l;
    Section s1;
    s1.id = "s1";
    // An interval may be written from its far end: 80 to 20 covers the same stretch as 20 to 80.
    s1.intervals = {{"e", 80, 20}};
    Section s2;
    s2.id = "s2";
    s2.intervals = {{"e", 0, 100}, {"f", std::nan(""), 5}};
    l.sections = {s1, s2};
    // Both sections cover 50, and the one earlier in the list is returned.
    EXPECT_EQ(section_at(l, "e", 50)->id, "s1");
    EXPECT_EQ(section_at(l, "e", 20 - 1e-6)->id, "s1");
    EXPECT_EQ(section_at(l, "e", 80 + 1e-6)->id, "s1");
    // Intervals reach 1e-6 past their ends but not 1e-5, so here s1 no longer covers the place and
    // s2, with 0 to 100, does.
    EXPECT_EQ(section_at(l, "e", 80 + 1e-5)->id, "s2");
    EXPECT_EQ(section_at(l, "e", 100 + 1e-5), nullptr);
    // With a start that is not a number, the interval still holds its other end, 5, but not 6.
    EXPECT_EQ(section_at(l, "f", 5)->id, "s2");
    EXPECT_EQ(section_at(l, "f", 6), nullptr);
}

TEST(PieceLookups, NearestEdge) {
    Layout l;
    l.edges = {test::straight("e1", "a", "b", {0, 0}, {100, 0}),
               test::straight("e2", "a", "b", {0, 10}, {100, 10}),
               test::straight("e3", "a", "b", {0, 30}, {100, 30})};
    // The point lies 5 mm from both e1 and e2. With the limit at 4 mm neither is near enough and
    // there is no answer.
    auto n = nearest_edge(l, 50, 5, 20);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->edge, "e1"); // tie: the earlier edge
    EXPECT_NEAR(n->offset_mm, 50, 1e-9);
    EXPECT_NEAR(n->distance_mm, 5, 1e-9);
    EXPECT_EQ(nearest_edge(l, 50, 5, 4), std::nullopt);
    // The point is past the ends of all three edges, so the distance runs to an end point: about
    // 50.01 mm to e3 against 54.2 mm to e2. The offset stops at the edge's length.
    auto beyond = nearest_edge(l, 150, 31, 100);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->edge, "e3");
    EXPECT_DOUBLE_EQ(beyond->offset_mm, 100);
}

} // namespace
} // namespace cv
