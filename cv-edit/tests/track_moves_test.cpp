#include "ops/track_moves.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/edit.hpp"
#include "session/frame.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {
namespace {

Result<EditOutcome> through_frame(Layout &l, const OperationFn &op) {
    return apply_frame(l, test::library(), Guard::guarded, op);
}

// Three straights m1..m3 in a line along x, one placed piece each, m3 pinned.
Layout line3() {
    Layout l;
    for (int i = 1; i <= 3; ++i) {
        Edge &e = test::add_straight(l, "m" + std::to_string(i), "k" + std::to_string(i - 1),
                                     "k" + std::to_string(i), {100.0 * (i - 1), 0}, {100.0 * i, 0});
        e.source = {static_cast<std::size_t>(i), "2200", std::nullopt, ""};
    }
    l.edges[2].pinned = true;
    return l;
}

TEST(TrackMoves, MoveWithTheStrandUpToPinnedTrack) {
    Layout l = line3();
    auto out =
        through_frame(l, [](Layout &x) { return transform::move(x, {"m1"}, 3, 4, 0, true); });
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Move 2 pieces 5 mm");
    EXPECT_EQ(out->key, "ed-move");
    EXPECT_EQ(out->args, (IssueArgs{{"n", IssueNum{2, 0}}, {"mm", IssueNum{5, 0}}}));
    EXPECT_EQ(out->changed, (std::vector<std::string>{"m1", "m2"}));
    // Cut from the pinned piece, which keeps its node and place.
    EXPECT_EQ(edge_by_id(l, "m3")->a, "k2");
    EXPECT_EQ(node_by_id(l, "k2")->pos, (Vec3{200, 0, 0}));
    EXPECT_EQ(std::get<Straight>(edge_by_id(l, "m2")->geometry).to, (Vec2{203, 4}));
}

TEST(TrackMoves, AMovedStrandCountsARepeatedIdOnce) {
    // Two edges named m2 of different pieces: as everywhere else, the id
    // counts as its first edge's piece.
    Layout l = line3();
    l.edges[2].pinned = false;
    l.edges[2].id = "m2";
    auto out = transform::move(l, {"m1"}, 3, 4, 0, true);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Move 2 pieces 5 mm");
    EXPECT_EQ(std::get<Straight>(l.edges[2].geometry).to, (Vec2{303, 4}));
}

TEST(TrackMoves, AStrandMovesItsNodesHoweverItsEdgesRun) {
    // s1..s5 along x through k0..k5, each meeting the edge before it at a
    // different end: s2 starts where s1 ends, s3 ends where s2 ends, s4 ends
    // where s3 starts, s5 starts where s4 starts. Each node is listed once
    // per edge end. A loose straight and a node on no edge stay put.
    Layout l;
    const std::pair<int, int> runs[] = {{0, 1}, {1, 2}, {3, 2}, {4, 3}, {4, 5}};
    std::size_t index = 0;
    for (auto [from, to] : runs) {
        Edge &e = test::add_straight(l, "s" + std::to_string(++index), "k" + std::to_string(from),
                                     "k" + std::to_string(to), {100.0 * from, 0}, {100.0 * to, 0});
        e.source = {index, "2200", std::nullopt, ""};
    }
    test::add_straight(l, "x", "x0", "x1", {0, 500}, {100, 500}).source = {9, "2200", std::nullopt, ""};
    test::add_node(l, "z", 900, 900);
    const Layout before = l;
    auto out = transform::move(l, {"s1"}, 3, 4, 0, true);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Move 5 pieces 5 mm");
    ASSERT_EQ(l.nodes.size(), before.nodes.size());
    for (std::size_t k = 0; k < l.nodes.size(); ++k) {
        const Vec3 was = before.nodes[k].pos;
        const bool moves = l.nodes[k].id.front() == 'k';
        const Vec3 want = moves ? Vec3{was.x + 3, was.y + 4, was.z} : was;
        EXPECT_EQ(l.nodes[k].pos, want) << l.nodes[k].id;
    }
    EXPECT_EQ(std::get<Straight>(edge_by_id(l, "s4")->geometry).from, (Vec2{403, 4}));
    EXPECT_EQ(std::get<Straight>(edge_by_id(l, "x")->geometry).from, (Vec2{0, 500}));

    // Beyond pinned pieces at k5, track listed just after them meets them
    // at their far ends only, and stays.
    l = before;
    auto add = [&](std::string id, std::string a, std::string b, Vec2 from, Vec2 to, bool pinned) {
        Edge &e = test::add_straight(l, std::move(id), std::move(a), std::move(b), from, to);
        e.source = {++index, "2200", std::nullopt, ""};
        e.pinned = pinned;
    };
    add("p", "k5", "k6", {500, 0}, {600, 0}, true);
    add("q", "k6", "k7", {600, 0}, {700, 0}, false);
    add("u", "k9", "k5", {500, -100}, {500, 0}, true);
    add("w", "k9", "k10", {500, -100}, {500, -200}, false);
    out = transform::move(l, {"s1"}, 3, 4, 0, true);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->changed, (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5"}));

    // Ids alike in their first sixteen bytes and longer: the same strand.
    const std::string yard = "a_yard_of_modules:";
    Layout y;
    index = 0;
    for (auto [from, to] : runs) {
        Edge &e = test::add_straight(y, yard + "s" + std::to_string(++index), yard + "k" + std::to_string(from),
                                     yard + "k" + std::to_string(to), {100.0 * from, 0}, {100.0 * to, 0});
        e.source = {index, "2200", std::nullopt, ""};
    }
    test::add_straight(y, yard + "x", yard + "x0", yard + "x1", {0, 500}, {100, 500}).source = {9, "2200", std::nullopt, ""};
    const Layout y_before = y;
    out = transform::move(y, {yard + "s1"}, 3, 4, 0, true);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Move 5 pieces 5 mm");
    std::vector<std::string> strand;
    for (int k = 1; k <= 5; ++k)
        strand.push_back(yard + "s" + std::to_string(k));
    EXPECT_EQ(out->changed, strand);
    for (std::size_t k = 0; k < y.nodes.size(); ++k) {
        const Vec3 was = y_before.nodes[k].pos;
        const bool moves = y.nodes[k].id.starts_with(yard + "k");
        const Vec3 want = moves ? Vec3{was.x + 3, was.y + 4, was.z} : was;
        EXPECT_EQ(y.nodes[k].pos, want) << y.nodes[k].id;
    }
}

TEST(TrackMoves, PinnedTrackHoldsAMoveUntilUnpinned) {
    Layout l = line3();
    const Layout before = l;
    auto move_all = [](Layout &x) { return transform::move(x, {"m2", "m3"}, 3, 4, 0, false); };
    auto out = through_frame(l, move_all);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "pinned: m3");
    EXPECT_EQ(l, before);
    auto missing = through_frame(l, [](Layout &x) {
        return transform::rotate(x, {"m1", "nope"}, {}, 90, true);
    });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "no such piece: nope");
    EXPECT_EQ(l, before);

    auto unpin = through_frame(
        l, [](Layout &x) -> Result<EditOutcome> { return transform::pin(x, {"m3"}, false); });
    ASSERT_TRUE(unpin.ok()) << unpin.error();
    EXPECT_EQ(unpin->label, "Unpin");
    EXPECT_EQ(unpin->key, "ed-unpin");
    out = through_frame(l, move_all);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Move 2 pieces 5 mm");
}

TEST(TrackMoves, RotateAndMirror) {
    // Alone on the plan: the turn goes about the centroid of its nodes.
    Layout l;
    test::add_straight(l, "e", "a", "b", {0, 0}, {10, 0});
    auto out =
        through_frame(l, [](Layout &x) { return transform::rotate(x, {"e"}, {}, 90, true); });
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Rotate 90°");
    EXPECT_EQ(out->args, (IssueArgs{{"deg", IssueNum{90, 0}}}));
    auto s = std::get<Straight>(l.edges[0].geometry);
    EXPECT_NEAR(s.from.x, 5, 1e-9);
    EXPECT_NEAR(s.from.y, -5, 1e-9);

    // A piece joined to nothing is mirrored across the axis given.
    Layout m;
    test::add_straight(m, "m1", "k0", "k1", {100, 0}, {200, 10});
    out = through_frame(m, [](Layout &x) { return transform::mirror(x, {"m1"}, Vec2{0, 0}, 90); });
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Mirror");
    EXPECT_EQ(out->changed, (std::vector<std::string>{"m1"}));
    auto t = std::get<Straight>(edge_by_id(m, "m1")->geometry);
    EXPECT_NEAR(t.from.x, -100, 1e-9);
    EXPECT_NEAR(t.to.x, -200, 1e-9);
    EXPECT_NEAR(t.to.y, 10, 1e-9);

    // The mirror takes the selected piece alone, never its strand, and
    // leaves it on its joints or not at all.
    m = line3();
    m.edges[2].pinned = false;
    const Layout before = m;
    out = through_frame(m, [](Layout &x) { return transform::mirror(x, {"m2"}, Vec2{0, 0}, 90); });
    ASSERT_FALSE(out.ok());
    // The pieces and joints by the ids and part numbers the user sees, never by node ids.
    EXPECT_EQ(out.error(),
              "m2 (2200) is joined to m1 (2200) and m3 (2200): mirrored across the axis through "
              "(0.0, 0.0) at 90°, it would leave its joint with m1 (2200) by 200.0 mm; detach it "
              "first to mirror it on its own");
    EXPECT_EQ(m, before);
}

// PIKO A: the left turnout p1 (R907.98, 15°) laid at (0, 0) heading 0,
// its toe joined to a straight before it, and more straights at the ends
// of the legs named in `joined` ("straight", "diverging").
struct TurnoutLine {
    Layout layout;
    Vec2 diverging_end; // of p1, before any mirror
};

Result<EditOutcome> apply_to(Layout &l, const EditCommand &c) {
    Layout work = l;
    auto r = apply_command(work, tracklib::Library::global(), Extensions{}, c);
    if (r)
        l = std::move(work);
    return r;
}

// The open end whose node lies within 0.5 mm of `p`.
std::optional<EdgeEnd> open_end_near(const Layout &l, Vec2 p) {
    for (const std::string &id : open_end_nodes(l))
        if (const Node *n = node_by_id(l, id); n && Vec2::distance(n->pos.xy(), p) < 0.5)
            return open_end_at(l, id);
    return std::nullopt;
}

TurnoutLine turnout_line(const std::vector<std::string> &joined) {
    TurnoutLine out;
    Layout &l = out.layout;
    AddPiece t{"PIKO A", "55220", std::nullopt, 0, Pose{{0, 0}, 0}, std::nullopt};
    EXPECT_TRUE(apply_to(l, EditCommand(t)).ok());
    for (const Edge &e : l.edges)
        if (e.id == "p1.diverging")
            out.diverging_end = node_by_id(l, e.b)->pos.xy();
    const std::optional<EdgeEnd> toe = open_end_near(l, {0, 0});
    EXPECT_TRUE(toe);
    EXPECT_TRUE(apply_to(l, EditCommand(AddPiece{"PIKO A", "55200", toe, 0, std::nullopt, std::nullopt})).ok());
    for (const std::string &leg : joined) {
        const Vec2 at = leg == "straight" ? Vec2{239.07, 0} : out.diverging_end;
        const std::optional<EdgeEnd> end = open_end_near(l, at);
        EXPECT_TRUE(end) << leg;
        EXPECT_TRUE(apply_to(l, EditCommand(AddPiece{"PIKO A", "55200", end, 0, std::nullopt, std::nullopt})).ok())
            << leg;
    }
    return out;
}

std::vector<std::string> turnout_edges(const Layout &l) {
    std::vector<std::string> out;
    for (const Edge &e : l.edges)
        if (e.id.starts_with("p1."))
            out.push_back(e.id);
    return out;
}

TEST(MirrorOnItsJoints, ATurnoutInALineTurnsAboutItsStraightRoad) {
    for (const auto &joined : {std::vector<std::string>{}, std::vector<std::string>{"straight"}}) {
        TurnoutLine line = turnout_line(joined);
        Layout &l = line.layout;
        const Layout before = l;
        auto r = apply_to(l, EditCommand(Mirror{turnout_edges(l), std::nullopt, 0}));
        ASSERT_TRUE(r.ok()) << joined.size() << ": " << r.error();
        EXPECT_EQ(r->label, "Mirror");
        // Joined where it was: the same nodes, at the same places, no new ones.
        EXPECT_EQ(l.nodes.size(), before.nodes.size());
        EXPECT_EQ(open_end_count(l), open_end_count(before));
        for (const Node &n : before.nodes) {
            if (n.pos.xy() == line.diverging_end)
                continue;
            EXPECT_LT(Vec2::distance(node_by_id(l, n.id)->pos.xy(), n.pos.xy()), 1e-9) << n.id;
        }
        // The diverging road now leaves to the other side of the line.
        const Edge *div = edge_by_id(l, "p1.diverging");
        const Vec2 end = node_by_id(l, div->b)->pos.xy();
        EXPECT_NEAR(end.x, line.diverging_end.x, 1e-6);
        EXPECT_NEAR(end.y, -line.diverging_end.y, 1e-6);
        EXPECT_GT(std::abs(end.y), 20);
    }
}

TEST(MirrorOnItsJoints, WhatNoAxisKeepsIsRefusedAsItWas) {
    struct Case {
        Layout layout;
        std::vector<std::string> edges;
        const char *message;
    };
    // A curve between two straights.
    Layout curve;
    const Vec2 end = test::arc_end(test::add_arc(curve, "c", "c0", "c1", {0, 0}, 0, 360, 30));
    test::add_node(curve, "q", -100, 0);
    curve.edges.push_back(test::straight("s0", "q", "c0", {-100, 0}, {0, 0}));
    test::add_node(curve, "r", end.x + 100, end.y);
    curve.edges.push_back(test::straight("s1", "c1", "r", end, {end.x + 100, end.y}));
    for (std::size_t i = 0; i < curve.edges.size(); ++i)
        curve.edges[i].source = {i + 1, "x", std::nullopt, ""}; // three pieces
    Layout both = turnout_line({"diverging"}).layout;
    const Case cases[] = {
        {both, turnout_edges(both),
         "p1 (55220) is joined to p2 (55200) and p3 (55200): mirrored along its track at its joint "
         "with p2 "
         "(55200), it would leave its joint with p3 (55200) by "},
        {curve,
         {"c"},
         "c (x) is joined to s0 (x) and s1 (x): mirrored along its track at its joint with s0 (x), "
         "it would leave its joint with s1 (x) by "},
    };
    for (const Case &c : cases) {
        Layout l = c.layout;
        auto r = apply_to(l, EditCommand(Mirror{c.edges, std::nullopt, 0}));
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_TRUE(r.error().starts_with(c.message)) << r.error();
        EXPECT_TRUE(r.error().ends_with("; detach it first to mirror it on its own")) << r.error();
        EXPECT_EQ(l, c.layout);
    }
}

TEST(TrackMoves, DetachAndPin) {
    Layout l = line3();
    auto out = through_frame(l, [](Layout &x) -> Result<EditOutcome> {
        return transform::detach(x, {"m2", "zz"});
    });
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Detach");
    EXPECT_TRUE(out->changed.empty());
    EXPECT_EQ(edge_by_id(l, "m2")->a, "k1:s1");
    EXPECT_EQ(edge_by_id(l, "m2")->b, "k2:s1");
    out = through_frame(
        l, [](Layout &x) -> Result<EditOutcome> { return transform::pin(x, {"m1"}, true); });
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Pin");
    EXPECT_TRUE(edge_by_id(l, "m1")->pinned);
}

TEST(TrackMoves, CommandsRunTheirArms) {
    Layout l = line3();
    const Layout before = l;
    const Extensions ext;
    auto held = apply_command(l, test::library(), ext, EditCommand(Move{{"m3"}, 3, 4, 0, true}));
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error(), "pinned: m3");
    EXPECT_EQ(l, before);
    auto moved = apply_command(l, test::library(), ext, EditCommand(Move{{"m1"}, 3, 4, 0, false}));
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(moved->label, "Move 1 pieces 5 mm");
    for (const EditCommand &c : {EditCommand(Rotate{{"m1"}, std::nullopt, 90, true}),
                                 EditCommand(Mirror{{"m1"}, Vec2{0, 0}, 90}),
                                 EditCommand(Unjoin{{"m2"}}), EditCommand(Pin{{"m2"}, true})}) {
        auto r = apply_command(l, test::library(), ext, c);
        EXPECT_TRUE(r.ok()) << c.op_name() << ": " << r.error();
    }
}

// line3's pieces, a turnout "w" at "c" with its toe on "p", twelve loose
// straights L0..L11 and two joined pieces J1, J2, tidied.
Layout moves_plan() {
    Layout l = line3();
    test::add_straight(l, "p", "x", "c", {-10, 100}, {0, 100}).source.index = 4;
    for (const char *leg : {"l1", "l2"}) {
        Edge &e = test::add_straight(l, leg, "c", std::string(leg) + "end", {0, 100},
                                     {10, leg[1] == '1' ? 100.0 : 102.0});
        e.source = {5, "W", std::string(leg), ""};
    }
    l.turnouts.push_back(test::turnout("w", "c", EdgeEnd{"p", End::B},
                                       {{"l1", End::A}, {"l2", End::A}}));
    for (int k = 0; k < 12; ++k) {
        const double x = 150.0 * k;
        std::string id(1, 'L');
        id += std::to_string(k);
        Edge &e = test::add_straight(l, id, id + "a", id + "b", {x, -300}, {x + 100, -300});
        e.source = {static_cast<std::size_t>(10 + k), "2200", std::nullopt, ""};
    }
    // Two pieces joined at "Jm", whose ends sort before the loose ones'.
    test::add_straight(l, "J1", "Ja", "Jm", {0, 300}, {100, 300}).source.index = 30;
    test::add_straight(l, "J2", "Jm", "Jb", {100, 300}, {200, 300}).source.index = 31;
    tidy_nodes(l);
    return l;
}

// `edges` moved `dx` along x, with the strand they lie in when `strand`.
EditCommand move_by(std::vector<std::string> edges, double dx, bool strand) {
    Move m;
    m.edges = std::move(edges);
    m.dx = dx;
    m.strand = strand;
    return EditCommand(m);
}

// The turnout's two legs of `moves_plan` turned 10 degrees about the origin.
Rotate turn_the_legs() {
    Rotate turn;
    turn.edges = {"l1", "l2"};
    turn.about = Vec2{0, 0};
    turn.deg = 10;
    turn.strand = false;
    return turn;
}

// Each edit's new open ends are the open nodes after it that were not open
// before, and undo and redo give back the layouts on either side; a failed
// edit leaves the plan and its steps as they were.
TEST(TrackMoves, SessionEditsNameNewEndsAndStepBackExactly) {
    const Rotate turn = turn_the_legs();
    Mirror flip;
    flip.edges = {"L7"};
    flip.axis_deg = 30;
    struct Case {
        const char *what;
        EditCommand command;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"a loose piece", move_by({"L5"}, 1, false), true},
        {"a piece joined at both ends", move_by({"m2"}, 5, false), true},
        {"a strand up to pinned track", move_by({"m1"}, -5, true), true},
        {"a turnout's legs, turned", EditCommand(turn), true},
        {"cut loose", EditCommand(Unjoin{{"p"}}), true},
        {"pieces cut far apart in the list of ends", move_by({"J2", "m2"}, 3, false), true},
        {"loose pieces together", move_by({"L1", "L2", "L3", "L4", "L6", "L8", "L9", "L10", "L11"}, 2, false),
         true},
        {"a loose piece mirrored", EditCommand(flip), true},
        {"pinned track", move_by({"m3"}, 1, false), false},
        {"no such piece", move_by({"nope"}, 1, false), false},
    };
    EditSession s(tracklib::Library::global(), moves_plan());
    for (const Case &c : cases) {
        const Layout before = s.layout();
        const std::size_t steps = s.undo_steps();
        auto out = s.apply(c.command);
        ASSERT_EQ(out.ok(), c.ok) << c.what << ": " << (out.ok() ? "" : out.error());
        if (!out.ok()) {
            EXPECT_EQ(s.layout(), before) << c.what;
            EXPECT_EQ(s.undo_steps(), steps) << c.what;
            continue;
        }
        const Layout after = s.layout();
        std::set<std::string> was;
        for (const std::string &n : open_end_nodes(before))
            was.insert(n);
        std::set<std::string> fresh;
        for (const std::string &n : open_end_nodes(after))
            if (!was.contains(n))
                fresh.insert(n);
        std::vector<EdgeEnd> want;
        for (const std::string &n : fresh)
            if (auto e = open_end_at(after, n))
                want.push_back(*e);
        EXPECT_EQ(out->new_ends, want) << c.what;
        Layout tidied = after;
        tidy_nodes(tidied);
        EXPECT_EQ(tidied, after) << c.what << ": left untidy";
        ASSERT_TRUE(s.undo().ok()) << c.what;
        EXPECT_EQ(s.layout(), before) << c.what << ": undone";
        ASSERT_TRUE(s.redo().ok()) << c.what;
        EXPECT_EQ(s.layout(), after) << c.what << ": redone";
    }
}

// Told that the plan is tidy, moves, turns and cuts tidy only the nodes
// they cut, and say the plan is tidy after; what they leave is what the
// whole pass gives. Edits that do not say so (a join) leave the
// next edit the whole pass. A session passes the word from edit to edit,
// into the last step and across undo: its plan stays the one edited the
// whole way.
TEST(TrackMoves, ToldThePlanIsTidyTheyTidyWhatTheyCutAsTheWholePassWould) {
    const Rotate turn = turn_the_legs();
    struct Case {
        const char *what;
        std::optional<EditCommand> command; // none: undo
        bool says_tidy;
        bool folded = false; // into the last step, as a drag does
    };
    const std::vector<Case> cases = {
        {"a loose piece", move_by({"L5"}, 1, false), true},
        {"a piece joined at both ends", move_by({"m2"}, 5, false), true},
        {"a strand up to pinned track", move_by({"m1"}, -5, true), true},
        {"a turnout's legs, turned", EditCommand(turn), true},
        {"undo", std::nullopt, true},
        {"cut loose", EditCommand(Unjoin{{"p"}}), true},
        {"pieces cut far apart in the list of ends", move_by({"J2", "m2"}, 3, false), true},
        {"a piece moved onto another's end", move_by({"L1"}, -50, false), true},
        {"joined there", EditCommand(Join{{"L0", End::B}, {"L1", End::A}}), false},
        {"the joined piece moved off again", move_by({"L1"}, 40, false), true},
        {"a piece deleted", EditCommand(Delete{{"L3"}, false}), true},
        {"a piece moved after the delete", move_by({"L4"}, 2, false), true},
        {"undo", std::nullopt, true},
        {"undo", std::nullopt, true},
        {"a piece moved after the undos", move_by({"J1"}, 2, false), true},
        {"moved on, folded into its step", move_by({"J1"}, 2, false), true, true},
        {"and a joined piece, folded too", move_by({"m2"}, 2, false), true, true},
        {"undo", std::nullopt, true},
        {"a joined piece after the undo", move_by({"m2"}, -2, false), true},
    };
    const tracklib::Library &lib = tracklib::Library::global();
    const Extensions ext = Extensions::make();
    EditSession s(lib, moves_plan());
    std::vector<Layout> steps{moves_plan()}; // the plans edited the whole way
    for (const Case &c : cases) {
        if (!c.command) {
            ASSERT_TRUE(s.undo().ok()) << c.what;
            steps.pop_back();
            EXPECT_EQ(s.layout(), steps.back()) << c.what;
            continue;
        }
        Layout whole = steps.back();
        {
            auto r = apply_command(whole, lib, ext, *c.command);
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        }
        Layout told = steps.back();
        EditScope scope;
        scope.tidiness.before = true;
        ASSERT_TRUE(apply_command(told, lib, ext, *c.command, scope).ok()) << c.what;
        EXPECT_EQ(told, whole) << c.what;
        EXPECT_EQ(scope.tidiness.before, c.says_tidy)
            << c.what << ": passed on to the next command";
        ASSERT_TRUE((c.folded ? s.apply_into_last_step(*c.command) : s.apply(*c.command)).ok())
            << c.what;
        EXPECT_EQ(s.layout(), whole) << c.what << ": in the session";
        if (c.folded)
            steps.back() = std::move(whole);
        else
            steps.push_back(std::move(whole));
    }
}

} // namespace
} // namespace cv::edit
