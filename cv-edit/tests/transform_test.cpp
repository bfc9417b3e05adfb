#include "ops/transform.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"
#include "id_sort.hpp"

namespace cv::edit {
namespace {

using test::add_straight;

void expect_near(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

Transform make(double rotate_deg, Vec2 translate, Vec2 pivot, double dz, bool mirror) {
    Transform t;
    t.rotate_deg = rotate_deg;
    t.translate = translate;
    t.pivot = pivot;
    t.dz = dz;
    t.mirror = mirror;
    return t;
}

TEST(Transform, PointAndHeadingMaps) {
    Transform turn = make(90, {}, {}, 0, false);
    expect_near(turn.point({10, 0}), {0, 10});
    EXPECT_DOUBLE_EQ(turn.heading(170), -100);

    Transform full = make(360, {}, {5, 5}, 0, false);
    expect_near(full.point({12, -3}), {12, -3});
    EXPECT_EQ(Transform{}.heading(-180), 180);
    EXPECT_EQ(full.heading(-180), 180);

    Transform m = make(0, {}, {}, 0, true);
    expect_near(m.point({3, 4}), {3, -4});
    EXPECT_DOUBLE_EQ(m.heading(45), -45);
    expect_near(m.point(m.point({3, 4})), {3, 4});

    // About the vertical axis x maps to -x.
    Transform v = Transform::mirror_about({0, 0}, 90);
    expect_near(v.point({7, 2}), {-7, 2});
    EXPECT_DOUBLE_EQ(v.heading(0), 180);

    Transform shift = make(90, {1, 2}, {10, 0}, 0, false);
    expect_near(shift.point({20, 0}), {11, 12});
}

TEST(Transform, MovesGroupNodesFlexAndTables) {
    Layout l;
    add_straight(l, "e1", "n1", "n2", {0, 0}, {10, 0});
    Edge arc;
    arc.id = "flex1.1";
    arc.a = "n2";
    arc.b = "n3";
    arc.source.part_no = std::string(kFlexPartNo);
    arc.geometry = Arc{{10, 100}, 100, 10, 30};
    arc.length_mm = 52;
    l.edges.push_back(arc);
    test::add_node(l, "n3", 0, 0);
    add_straight(l, "other", "n4", "n5", {50, 50}, {60, 50});
    FlexEdit f;
    f.id = "flex1";
    f.free_end = FreeEnd{1, 2, 45};
    f.pins = {{3, 4, 45, 7.0, std::nullopt}};
    l.plan_edits.flex.push_back(f);
    Table t;
    t.id = "t1";
    t.centre = Vec2{1, 1};
    t.outline = {{0, 1}};
    t.positions = {{"1", "e1", 30.0}, {"2", "none", std::nullopt}};
    l.tables.push_back(t);
    Table untouched = t;
    untouched.id = "t2";
    untouched.positions = {{"1", "other", 30.0}};
    l.tables.push_back(untouched);

    Layout before = l;
    transform::transform(l, {"e1", "flex1.1", "missing"}, make(0, {}, {}, 5, true));

    auto s = std::get<Straight>(l.edges[0].geometry);
    expect_near(s.to, {10, 0});
    EXPECT_EQ(l.edges[0].height_a, 5);
    EXPECT_EQ(l.edges[0].height_b, 5);
    EXPECT_EQ(l.edges[0].length_mm, before.edges[0].length_mm);
    auto a = std::get<Arc>(l.edges[1].geometry);
    EXPECT_DOUBLE_EQ(a.start_deg, -10);
    EXPECT_DOUBLE_EQ(a.sweep_deg, -30);
    expect_near(a.centre, {10, -100});
    EXPECT_EQ(a.radius, 100);
    EXPECT_EQ(node_by_id(l, "n2")->pos.z, 5);
    EXPECT_EQ(*node_by_id(l, "n4"), *node_by_id(before, "n4"));
    EXPECT_EQ(l.edges[2], before.edges[2]);

    const FlexEdit &g = l.plan_edits.flex[0];
    EXPECT_EQ(*g.free_end, (FreeEnd{1, -2, -45}));
    EXPECT_EQ(g.pins[0], (FlexPin{3, -4, -45, 7.0, std::nullopt}));
    EXPECT_EQ(*l.tables[0].centre, (Vec2{1, -1}));
    EXPECT_EQ(l.tables[0].outline[0], (Vec2{0, -1}));
    EXPECT_EQ(l.tables[0].positions[0].angle_deg, -30.0);
    EXPECT_EQ(l.tables[1], before.tables[1]);

    // The same mirror again restores every position.
    transform::transform(l, {"e1", "flex1.1"}, make(0, {}, {}, -5, true));
    EXPECT_EQ(l, before);
}

// A line of five straights s1..s5, s3 pinned, s2 and s3 one placed piece
// when `pieces` is set.
Layout line(bool pieces) {
    Layout l;
    for (int i = 1; i <= 5; ++i) {
        Edge &e = add_straight(l, "s" + std::to_string(i), "n" + std::to_string(i - 1),
                               "n" + std::to_string(i), {10.0 * (i - 1), 0}, {10.0 * i, 0});
        e.source.index = static_cast<std::size_t>(pieces && i == 3 ? 2 : i);
        e.source.part_no = "2200";
    }
    l.edges[2].pinned = true;
    return l;
}

TEST(Transform, Selection) {
    Layout l = line(false);
    using S = std::set<std::string>;
    EXPECT_EQ(transform::connected_track(l, {"s1"}, true), (S{"s1", "s2"}));
    EXPECT_EQ(transform::connected_track(l, {"s3"}, true), (S{"s1", "s2", "s3", "s4", "s5"}));
    EXPECT_EQ(transform::connected_track(l, {"s1"}, false).size(), 5u);
    EXPECT_EQ(transform::boundary_nodes(l, {"s3"}), (std::vector<std::string>{"n2", "n3"}));
    EXPECT_TRUE(transform::boundary_nodes(l, {"s1", "s2", "s3", "s4", "s5"}).empty());

    auto g = transform::selection_group(l, {"s4"}, true);
    EXPECT_EQ(g.group, (S{"s4", "s5"}));
    EXPECT_TRUE(g.pinned.empty());
    g = transform::selection_group(l, {"s3", "s5"}, false);
    EXPECT_EQ(g.pinned, (std::vector<std::string>{"s3"}));

    // Attached at one end only: the pivot is that end; touching nothing: the centroid.
    expect_near(transform::default_pivot(l, {"s5"}), {40, 0});
    expect_near(transform::default_pivot(l, {"s1", "s2", "s3", "s4", "s5"}), {25, 0});
    expect_near(transform::default_pivot(l, {"nothing"}), {0, 0});

    Layout p = line(true);
    EXPECT_EQ(transform::expand_to_pieces(p, {"s3"}), (S{"s2", "s3"}));
    EXPECT_EQ(transform::expand_to_pieces(p, {"nothing"}), S{});
    p.edges[0].source.part_no = std::string(kFlexPartNo);
    p.edges[1].source.index = 1;
    EXPECT_EQ(transform::expand_to_pieces(p, {"s1"}), S{"s1"});
}

TEST(Transform, UnjoinMakesFreshNodes) {
    Layout l = line(false);
    l.edges[2].pinned = false;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(transform::unjoin(l, {"s3"}), (Pairs{{"n2", "n2:s1"}, {"n3", "n3:s1"}}));
    EXPECT_EQ(edge_by_id(l, "s3")->a, "n2:s1");
    EXPECT_EQ(edge_by_id(l, "s2")->b, "n2");
    EXPECT_EQ(node_by_id(l, "n2:s1")->pos, node_by_id(l, "n2")->pos);
    // A later cut at n2 while n2:s1 is in use.
    add_straight(l, "s6", "n2", "n6", {10, 0}, {10, 10});
    EXPECT_EQ(transform::unjoin(l, {"s2"}), (Pairs{{"n1", "n1:s1"}, {"n2", "n2:s2"}}));
    EXPECT_EQ(transform::unjoin(l, {"nothing"}), Pairs{});
}

// A turnout "w" at node "c" with legs l1, l2 and its toe on plain track "p".
Layout turnout_at_toe() {
    Layout l;
    add_straight(l, "p", "x", "c", {-10, 0}, {0, 0}).source.index = 1;
    for (const char *leg : {"l1", "l2"}) {
        Edge &e = add_straight(l, leg, "c", std::string(leg) + "end", {0, 0},
                               {10, leg[1] == '1' ? 0.0 : 2.0});
        e.source = {7, "W", std::string(leg), ""};
    }
    Turnout t;
    t.id = "w";
    t.node = "c";
    t.toe = EdgeEnd{"p", End::B};
    t.legs = {{"straight", {"l1", End::A}}, {"branch", {"l2", End::A}}};
    l.turnouts.push_back(t);
    return l;
}

TEST(Transform, UnjoinAtATurnout) {
    Layout l = turnout_at_toe();
    transform::unjoin(l, {"l1", "l2"});
    EXPECT_EQ(l.turnouts[0].node, "c:s1");
    EXPECT_FALSE(l.turnouts[0].toe);
    EXPECT_EQ(edge_by_id(l, "l2")->a, "c:s1");
    EXPECT_EQ(edge_by_id(l, "p")->b, "c");

    l = turnout_at_toe();
    transform::unjoin(l, {"p"});
    EXPECT_EQ(l.turnouts[0].node, "c");
    EXPECT_FALSE(l.turnouts[0].toe);
    EXPECT_EQ(edge_by_id(l, "p")->b, "c:s1");

    // Partly selected: the turnout is never split.
    l = turnout_at_toe();
    transform::unjoin(l, {"l1"});
    EXPECT_EQ(edge_by_id(l, "l1")->a, "c");
    EXPECT_EQ(l.turnouts[0].node, "c");
}

// The joints of a group of a few edges, found by comparison, are those of
// every node numbered: at a turnout, at a node an edge names without a
// record, at a loop, across groups of up to and past the few.
TEST(Transform, BoundaryOfFewEdgesAgreesWithTheNumberedOne) {
    Layout t = turnout_at_toe();
    add_straight(t, "loop", "q", "q", {20, 0}, {20, 0});
    add_straight(t, "tail", "l1end", "q", {10, 0}, {20, 0});
    add_straight(t, "ghost", "nowhere", "x", {-20, 0}, {-10, 0});
    // Forty straights in a row, each joined to the next.
    Layout chain;
    for (int i = 0; i < 40; ++i) {
        std::string id(1, 'e'), from(1, 'n'), to(1, 'n');
        id += std::to_string(i);
        from += std::to_string(i);
        to += std::to_string(i + 1);
        add_straight(chain, id, from, to, {10.0 * i, 0}, {10.0 * (i + 1), 0});
    }
    using S = std::set<std::string>;
    std::set<std::string> many;
    for (std::size_t i = 3; i < 25; ++i)
        many.insert(chain.edges[i].id);
    const std::vector<std::pair<const Layout *, S>> cases = {
        {&t, {"p"}},         {&t, {"l1"}},          {&t, {"l1", "l2"}}, {&t, {"loop"}},
        {&t, {"ghost"}},     {&t, {"tail", "loop"}}, {&t, {}},           {&t, {"none"}},
        {&chain, {chain.edges[5].id}}, {&chain, many},
    };
    for (const auto &[l, ids] : cases) {
        std::string named;
        for (const std::string &id : ids)
            named += id + " ";
        EXPECT_EQ(transform::boundary_nodes(*l, ids), transform::boundary_nodes_numbered(*l, ids)) << named;
    }
}

// Enough ids for the radix path: long shared prefixes, ids that are
// prefixes of others, ids of sixteen bytes and longer that differ only
// after their sixteenth, bytes above 0x7f, NUL bytes, the empty id and
// repeats. Sorted as strings, made into strings once each, and found again.
TEST(Transform, SortIdsOrdersAsStrings) {
    std::vector<std::string> texts = {"", "", std::string("ab\0", 3), "ab", std::string("\0", 1),
                                      "\xff", "\x80z", "zz", "e1_2", "e1_2",
                                      "abcdefghijklmnop", std::string("abcdefghijklmnop\0", 17),
                                      "abcdefghijklmnopq", "abcdefghijklmnopq"};
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string((i * 7919) % 400);
        texts.push_back("e" + n);
        texts.push_back("link" + n);
        texts.push_back("module_a:e" + n + "_" + std::to_string(i % 3));
        texts.push_back("abcdefgh" + n);
        texts.push_back("module_plan_abcd:e" + n); // alike in the first sixteen bytes
    }
    std::vector<std::string_view> ids(texts.begin(), texts.end());
    for (std::size_t size : {ids.size(), std::size_t{40}}) {
        std::vector<std::string_view> got(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<std::string_view> expected = got;
        std::sort(expected.begin(), expected.end());
        detail::sort_ids(got);
        EXPECT_EQ(got, expected) << size << " ids";

        std::vector<detail::HeadedId> headed;
        for (std::string_view id : got)
            headed.push_back(detail::HeadedId::of(id));
        std::reverse(headed.begin(), headed.end());
        detail::sort_headed(headed);
        std::vector<std::string> unique(expected.begin(), expected.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        EXPECT_EQ(detail::unique_texts(headed), unique) << size << " ids";
        for (std::string_view id : expected)
            EXPECT_TRUE(std::binary_search(headed.begin(), headed.end(), detail::HeadedId::of(id),
                                           detail::id_before))
                << id;
        EXPECT_FALSE(std::binary_search(headed.begin(), headed.end(),
                                        detail::HeadedId::of("abcdefghijklmnopr"), detail::id_before));
    }
}

TEST(Transform, MoveGroup) {
    Layout l = line(false);
    Layout before = l;
    auto bad = transform::move_group(l, {"s1", "zz"}, true);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "no such piece: zz");
    EXPECT_EQ(transform::move_group(l, {"zz", "s1", "yy"}, true).error(), "no such piece: yy")
        << "the first missing id in order";
    auto pinned = transform::move_group(l, {"s3", "s4"}, true);
    ASSERT_FALSE(pinned.ok());
    EXPECT_EQ(pinned.error(), "pinned: s3");

    // The strand stops at the pinned piece and is cut from it there; the
    // pinned track keeps the old node.
    auto g = transform::move_group(l, {"s4"}, true);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(g->ids, (std::set<std::string>{"s4", "s5"}));
    EXPECT_EQ(g->in, (std::vector<char>{0, 0, 0, 1, 1})) << "one flag per edge, in edge order";
    EXPECT_EQ(edge_by_id(l, "s3")->b, "n3");
    EXPECT_EQ(edge_by_id(l, "s4")->a, "n3:s1");

    // Without strand one piece in the middle is cut at both ends.
    l = before;
    l.edges[2].pinned = false;
    g = transform::move_group(l, {"s2"}, false);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(edge_by_id(l, "s2")->a, "n1:s1");
    EXPECT_EQ(edge_by_id(l, "s2")->b, "n2:s1");
    EXPECT_EQ(edge_by_id(l, "s1")->b, "n1");
}

TEST(Transform, EdgesBetween) {
    using S = std::set<std::string>;
    Layout l = line(true); // pieces s1, s2+s3, s4, s5
    EXPECT_EQ(transform::edges_between(l, "s2", "s3"), (S{"s2", "s3"}));
    EXPECT_EQ(transform::edges_between(l, "s1", "s2"), (S{"s1", "s2", "s3"}));
    EXPECT_EQ(transform::edges_between(l, "s5", "s2"), (S{"s2", "s3", "s4", "s5"}));
    EXPECT_EQ(transform::edges_between(l, "s1", "zz"), std::nullopt);
    add_straight(l, "far", "q1", "q2", {0, 50}, {10, 50});
    EXPECT_EQ(transform::edges_between(l, "s1", "far"), std::nullopt);

    // Ids longer than sixteen bytes, alike in their first sixteen, sort and
    // come back whole.
    Layout long_ids = line(true);
    long_ids.edges[1].id = "siding-track-piece-two";
    long_ids.edges[2].id = "siding-track-piece-three";
    EXPECT_EQ(transform::edges_between(long_ids, "s5", "siding-track-piece-two"),
              (S{"s4", "s5", "siding-track-piece-three", "siding-track-piece-two"}));

    // An id on the route that an earlier edge elsewhere also has stands for
    // that edge, whose piece comes too, as when widening the route's ids.
    Layout dup = line(true);
    add_straight(dup, "s4", "f0", "f1", {0, 90}, {10, 90}).source.index = 9;
    add_straight(dup, "t", "f2", "f3", {0, 99}, {10, 99}).source.index = 9;
    std::rotate(dup.edges.begin(), dup.edges.end() - 2, dup.edges.end());
    EXPECT_EQ(transform::edges_between(dup, "s5", "s2"), (S{"s2", "s3", "s4", "s5", "t"}));

    // Pieces are told apart by plan and number: equal numbers of two plans
    // are two pieces, and one piece's edges need not lie together.
    Layout plans;
    add_straight(plans, "p1", "m0", "m1", {0, 0}, {10, 0}).source.index = 1;
    add_straight(plans, "q1", "m1", "m2", {10, 0}, {20, 0}).source = {1, "", std::nullopt, "other"};
    add_straight(plans, "p2", "m2", "m3", {20, 0}, {30, 0}).source.index = 2;
    add_straight(plans, "p1b", "m3", "m4", {30, 0}, {40, 0}).source.index = 1;
    EXPECT_EQ(transform::edges_between(plans, "p1", "q1"), (S{"p1", "p1b", "q1"}));
    EXPECT_EQ(transform::edges_between(plans, "q1", "p2"), (S{"p2", "q1"}));
    EXPECT_EQ(transform::edges_between(plans, "p1b", "p1"), (S{"p1", "p1b"}));

    // A loop: the short way round wins, whichever way it lies.
    Layout loop;
    add_straight(loop, "a", "n0", "n1", {0, 0}, {10, 0});
    add_straight(loop, "short", "n1", "n2", {10, 0}, {10, 10});
    add_straight(loop, "b", "n2", "n3", {10, 10}, {0, 10});
    add_straight(loop, "long", "n3", "n0", {0, 10}, {0, 0}).length_mm = 500;
    for (std::size_t i = 0; i < loop.edges.size(); ++i)
        loop.edges[i].source.index = i + 1;
    EXPECT_EQ(transform::edges_between(loop, "a", "b"), (S{"a", "b", "short"}));
    loop.edges[1].length_mm = 1000;
    EXPECT_EQ(transform::edges_between(loop, "a", "b"), (S{"a", "b", "long"}));
    // A length too large for the cost saturates instead of wrapping round.
    loop.edges[1].length_mm = 1e300;
    loop.edges[3].length_mm = 1e15;
    EXPECT_EQ(transform::edges_between(loop, "a", "b"), (S{"a", "b", "long"}));

    // From the turnout's straight leg to the track behind its branch; but
    // a route never turns back through the frog from one leg to the other.
    Layout w = turnout_at_toe();
    add_straight(w, "behind1", "l1end", "z1", {10, 0}, {20, 0}).source.index = 8;
    add_straight(w, "behind2", "l2end", "z2", {10, 2}, {20, 4}).source.index = 9;
    EXPECT_EQ(transform::edges_between(w, "l1", "behind2"), (S{"behind2", "l1", "l2"}));
    EXPECT_EQ(transform::edges_between(w, "behind1", "behind2"), std::nullopt);
    EXPECT_EQ(transform::edges_between(w, "p", "behind2"), (S{"behind2", "l1", "l2", "p"}));
}

} // namespace
} // namespace cv::edit
