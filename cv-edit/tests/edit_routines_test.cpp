/*
 * Checks the building blocks behind the edit commands: finding partner ends, filling lengths with
 * straights, flex track handles, joining, removal, sorting and warnings. Most tests take a small
 * layout from test::chain, change a node, edge or id, and compare what one routine returns. The
 * joining tests pass in fakes for the pair search and the play, so that they control which ends
 * are offered and how much gap is allowed. Where a routine changes its layout, a copy is taken
 * first if the starting state is needed again.
 */
#include "ops/edit_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ops/join_new_piece.hpp"
#include "orders.hpp"
#include "ops/removal.hpp"
#include "session/request_services.hpp"
#include "cv/layout/join.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

TEST(EditRoutines, PartnerEnd) {
    EndPose e{0, 0, 10, 0};
    std::vector<join::EndCandidate> c{
        {"x", {3, 0}, 0}, {"a", {0, 2}, 190}, {"b", {2, 0}, 0}, {"far", {2.5, 0}, 0}};
    auto p = join::partner_end(e, c, {"x"}, 2);
    ASSERT_TRUE(p);
    // The index counts in the full list, with the excluded x at 0.
    EXPECT_EQ(p->index, 1u); // at the tolerance counts; the earlier of equal distances wins
    EXPECT_EQ(p->angle, 0);  // 10° and 190° face each other
    EXPECT_FALSE(join::partner_end(e, c, {"x", "a", "b"}, 2));
}

// An empty list and no value mean different things. 0.5 is within 1 mm of nothing, so it is solved
// with no pieces; -2 and 100 cannot be reached at all. 540 takes the fewest pieces, longest first.
TEST(EditRoutines, FillStraight) {
    std::vector<templates::Straight> s{{"180", 180}, {"360", 360}};
    EXPECT_EQ(templates::fill_straight(540, 1, s), (std::vector<std::string>{"360", "180"}));
    EXPECT_EQ(templates::fill_straight(0.5, 1, s), std::vector<std::string>{});
    EXPECT_FALSE(templates::fill_straight(-2, 1, s));
    EXPECT_FALSE(templates::fill_straight(100, 1, s));
    // Nearest the length among equal counts: 360 is 1 off 361, 180 × 2 too.
    EXPECT_EQ(templates::fill_straight(361, 2, s), (std::vector<std::string>{"360"}));
    // Beyond 200 m there is no solution, and no table that long is built.
    EXPECT_FALSE(templates::fill_straight(200000.5, 1, s));
    EXPECT_FALSE(templates::fill_straight(1e300, 1, s));
    // The tolerance reaches down to zero here, so the empty list fits although the length is far
    // over the limit.
    EXPECT_EQ(templates::fill_straight(1e300, 1e300, s), std::vector<std::string>{}); // within tolerance
    EXPECT_FALSE(templates::fill_straight(std::nan(""), 1, s));
    // 555 pieces of 360 make 199800, just inside the limit.
    EXPECT_TRUE(templates::fill_straight(199800, 1, s));
}

TEST(EditRoutines, FlexHandles) {
    using P = flex::PinPose;
    auto h = flex::handle_lengths({P{0, 0, 0}, P{90, 0, 0}, P{90, 100, 180}});
    ASSERT_EQ(h.size(), 2u);
    // A straight span of 90 has handles of a third of its length.
    EXPECT_DOUBLE_EQ(h[0], 30);
    // For an arc the handle is 4/3 · tan(turn/4) · radius: with 180° and radius 50 that is 4/3 · 1
    // · 50 = 66.67.
    EXPECT_DOUBLE_EQ(h[1], 100.0 * 2 / 3); // a half circle
    EXPECT_TRUE(flex::handle_lengths({P{}}).empty());

    // Only the middle pose comes back as a pin. It takes its incoming handle from the span before
    // it and its outgoing one from the span after.
    auto pins = flex::pins_from_poses({P{0, 0, 0}, P{1, 0, 0}, P{2, 0, 0}}, {5, 6}, 1, 2);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].x, 1);
    EXPECT_EQ(pins[0].h_in, 5);
    EXPECT_EQ(pins[0].h_out, 6);
}

TEST(EditRoutines, ToeEnds) {
    Layout l = test::chain(2); // n1 joins e1.B and e2.A
    Turnout t;
    t.node = "n1";
    t.legs = {Leg{"straight", {"e2", End::A}}};
    // The toe is what remains at the turnout's node once the ends used by legs are taken away.
    // When a leg claims e1.B as well, nothing is left.
    EXPECT_EQ(add_piece::toe_ends(l, t), (std::vector<EdgeEnd>{{"e1", End::B}}));
    t.legs.push_back(Leg{"back", {"e1", End::B}});
    EXPECT_TRUE(add_piece::toe_ends(l, t).empty());
}

TEST(EditRoutines, OpenEndsOnEdgesAndMovedEnds) {
    Layout l = test::chain(1);
    // An id that is not in the layout is skipped without an error.
    auto ends = parallel::open_ends_on(l, {"e1", "nothing"});
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].end, (EdgeEnd{"e1", End::A}));
    EXPECT_EQ(ends[1].end, (EdgeEnd{"e1", End::B}));

    // Without an anchor there is no telling which end moved, so there is no answer even though
    // both ends are open.
    EXPECT_FALSE(command::moved_open_end({"n0", "n1"}, {"e1"}, l, std::nullopt));
    auto m = command::moved_open_end({"n0", "n1"}, {"e1"}, l, Vec2{0, 0});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->end, (EdgeEnd{"e1", End::B})); // the end at the anchor is passed over
    EXPECT_TRUE(m->straight);
    // Whether the end counts as straight follows from the id: a road suffix other than "straight"
    // makes it false, while an id without a suffix counts as straight.
    for (auto [id, straight] : {std::pair{"p1.straight", true}, {"p1", true}, {"p1.curve", false}}) {
        Layout k = test::chain(1);
        k.edges[0].id = id;
        auto mk = command::moved_open_end({"n1"}, {id}, k, Vec2{0, 0});
        ASSERT_TRUE(mk) << id;
        EXPECT_EQ(mk->straight, straight) << id;
    }
}

TEST(EditRoutines, PieceValueEdgesAndMembership) {
    Layout l = test::chain(1);
    // With a single road the edge is looked up as "p3", without a suffix, so "p3.straight" alone
    // is not found. With two roads each edge needs its suffix, and the first one missing is named
    // in the error.
    l.edges[0].id = "p3.straight";
    // One road names the piece itself.
    EXPECT_FALSE(command::piece_value_edges(l, "p3", {"straight"}).ok());
    l.edges.push_back(l.edges[0]);
    l.edges.back().id = "p3";
    EXPECT_EQ(*command::piece_value_edges(l, "p3", {"straight"}), std::vector<std::string>{"p3"});
    auto miss = command::piece_value_edges(l, "p3", {"straight", "curve"});
    ASSERT_FALSE(miss.ok());
    EXPECT_EQ(miss.error(), "p3.curve is missing: the piece was changed since it was placed");
    EXPECT_TRUE(command::in_piece("p3.curve", "p3"));
    EXPECT_TRUE(command::in_piece("p3", "p3"));
    // The piece id must be the whole id or end at a dot; a plain prefix test would wrongly take
    // p31 into p3.
    EXPECT_FALSE(command::in_piece("p31", "p3"));
}

TEST(EditRoutines, AnchorAndSideEnds) {
    Layout l = test::chain(2);
    l.nodes[2].pos = {-5, 3, 0};
    EXPECT_EQ(combos::anchor_end({"n0", "n2", "n1"}, l), 1u);
    auto none = combos::attach_end({}, {}, l);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "the selection has no end to attach it by");
    EXPECT_EQ(*combos::attach_end({}, {"n1", "n2"}, l), "n2");
    // Points 1 and 2 lie equally far from the x axis, on opposite sides; the one at +30 is taken.
    EXPECT_EQ(combos::side_end({{0, 0}, {5, -30}, {9, 30}, {0.5, 0.5}}, 0), 2u);
}

// Joins of a new piece, with the joining work given as fakes.
TEST(JoinNewPiece, ClosestWithinPlayFirstAndStopsOnFailure) {
    Layout l = test::chain(2);
    l.edges[1].a = "m"; // e2 loose from e1: n1 and m are open ends
    l.nodes.push_back(test::node("m", 100.4, 0));
    l.track_ends.push_back({"n1", false});
    l.track_ends.push_back({"m", false});
    // The fake offers its pair on the first call only, so the counter must go back to 0 before the
    // second joining.
    int calls = 0;
    auto pairs = [&](const Layout &, const std::set<std::string> &, double max) {
        EXPECT_EQ(max, 20);
        ++calls;
        return calls == 1 ? std::vector<command::EndPair>{{{"e2", End::A}, {"e1", End::B}, 0.4, 0}}
                          : std::vector<command::EndPair>{};
    };
    auto play = [](double mm) {
        return [mm](const Layout &, const Edge &) { return command::Play{mm, 1}; };
    };
    // Joining changes the layout, so the run that must fail gets its own copy. Its gap of 0.4 mm
    // is over the play of 0.3 and nothing is joined; with 0.5 the same pair joins.
    Layout loose = l;
    auto none = command::join_new_piece(loose, {"e2"}, pairs, play(0.3));
    EXPECT_TRUE(none.empty());
    calls = 0;
    auto joined = command::join_new_piece(l, {"e2"}, pairs, play(0.5));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0], (command::JoinRecord{0.4, 0, 0.5, 1}));
    EXPECT_EQ(warning_texts(command::join_warnings(joined)),
              (std::vector<std::string>{"joined within play (0.4 of 0.5 mm, 0.0 of 1.0°)"}));
    // Gaps this small are joined without a word, even though they are not zero.
    EXPECT_TRUE(command::join_warnings({{0.05, 0.02, 1, 1}}).empty());
    // A pair whose join fails ends the joining.
    auto bad = [](const Layout &, const std::set<std::string> &, double) {
        return std::vector<command::EndPair>{{{"e2", End::A}, {"e1", End::A}, 0, 0}}; // n1 is no open end
    };
    Layout closed = test::chain(2);
    EXPECT_TRUE(command::join_new_piece(closed, {"e2"}, bad, play(1)).empty());
}

TEST(Removal, StepsTakeEveryMatch) {
    Layout l;
    l.buildings.resize(3);
    l.buildings[0].id = "b1";
    l.buildings[1].id = "b2";
    l.buildings[2].id = "b1";
    l.outputs = {Output{"light1", "", {}, {}, {"b1"}, std::nullopt},
                 Output{"light2", "", {}, {}, {"b2"}, std::nullopt},
                 Output{"light3", "", {}, {}, {}, std::nullopt},
                 Output{"light4", "", {}, {}, {"b1"}, std::string("ov7")},
                 Output{"out5", "", {}, {}, {"b1"}, std::nullopt}};
    Layout lit = l;
    // light4 also names b1 but carries "ov7", and out5 is no light by its id, so both stay.
    EXPECT_EQ(removal::release_light(lit, "b1"), 1u); // only light1
    std::vector<std::string> kept;
    for (const auto &o : lit.outputs)
        kept.push_back(o.id);
    EXPECT_EQ(kept, (std::vector<std::string>{"light2", "light3", "light4", "out5"}));

    // Both buildings called b1 go, and the outputs stay with the reference taken out. An unknown
    // id removes nothing and returns 0.
    EXPECT_EQ(removal::remove_building(l, "b1"), 2u);
    EXPECT_EQ(l.outputs[0].buildings, std::vector<std::string>{});
    EXPECT_EQ(removal::remove_building(l, "b9"), 0u);

    // Only runs of neighbours shrink; the last 1 stays because a 3 stands between it and the
    // first.
    std::vector<std::size_t> idx{1, 1, 3, 3, 3, 1};
    removal::drop_repeated_neighbours(idx);
    EXPECT_EQ(idx, (std::vector<std::size_t>{1, 3, 1}));

    Layout t = test::chain(2);
    t.templates = {PlacedTemplate{"tpl1", "helix", {}, {}, {}, {"e1"}},
                   PlacedTemplate{"tpl2", "oval", {}, {}, {}, {"e1", "e9"}}};
    // tpl2 goes because e9 is not in the layout, though its other piece e1 is.
    EXPECT_EQ(removal::drop_templates_without_pieces(t), 1u);
    EXPECT_EQ(t.templates[0].id, "tpl1");
}

TEST(Orders, TotalOrderAndLowerCase) {
    // Plain < calls -0.0 and 0.0 equal and has no place for NaN, which breaks the ordering that
    // sorting relies on. Here each value has a place: negative NaN lowest, positive NaN highest.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(order::total_less(-0.0, 0.0));
    EXPECT_FALSE(order::total_less(0.0, -0.0));
    EXPECT_TRUE(order::total_less(1e308, nan));
    EXPECT_TRUE(order::total_less(-nan, -1e308));
    EXPECT_TRUE(order::total_less(-2, -1));
    std::vector<std::string> names{"beta", "Alpha", "alpha"};
    // Lowered, "Alpha" and "alpha" are equal, so the stable sort keeps them in the order they
    // came.
    order::stable_sort_by(names.begin(), names.end(), [](const std::string &s) { return s; },
                          order::lowered_less);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    // Bytes are compared without folding case, and 'Z' is 0x5A, below 'a' at 0x61.
    EXPECT_TRUE(order::bytes_less("Zeta", "alpha"));
    EXPECT_TRUE(order::bytes_less("ab", "abc"));
}

TEST(RequestServices, RuleSetAndShorterRunWarning) {
    Layout l;
    QueryRuleSet q;
    EXPECT_FALSE(q.set);
    // A reference into the rule set holder: the write through it must be seen by the next call.
    auto &s = q.get_or_load(l);
    s.wagon_group = U'B';
    EXPECT_EQ(q.get_or_load(l).wagon_group, U'B'); // kept, not loaded again
    EXPECT_EQ(default_rule_set_id(), "home");

    EditOutcome o = EditOutcome::make("Grade");
    // A difference equal to the limit gives no warning; 2.26 is over it and is shown rounded to
    // 2.3.
    warn_shorter_run(2, 2, o);
    EXPECT_TRUE(o.warnings.empty());
    warn_shorter_run(2.26, 2, o);
    EXPECT_EQ(warning_texts(o.warnings),
              (std::vector<std::string>{
                  "on the grade this run is 2.3 mm shorter in plan view than drawn; check closed loops"}));
}

} // namespace
} // namespace cv::edit
