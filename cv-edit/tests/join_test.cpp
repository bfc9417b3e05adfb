/*
 * Exercises joining open track ends, spreading a gap over the joints of a strand, and deleting
 * pieces with or without closing the hole. The helpers build small straight and circular layouts
 * with round coordinates, so that gaps and results can be worked out by hand. Commands go through
 * one helper that changes the given layout in place; the functions in join and play are also
 * called directly for details a command does not return. A join may move a free strand, bend the
 * track or use the joints' play, and several tests compare a refused layout with a copy taken
 * beforehand.
 */
#include "ops/join.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "checks/play.hpp"
#include "cv/layout/edit.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

// "Play": 2200 with the system's play of 0.6 mm and 1°, 2500 with its own
// 0.1 mm and 0.1°.
const tracklib::Library &play_library() {
    // Built on first use and kept for the whole run, so the returned reference stays valid. A
    // failure throws because the ASSERT macros of GoogleTest cannot be used in a function that
    // returns a value.
    static const tracklib::Library lib = [] {
        tracklib::PartEntry p25 = test::part("2500");
        p25.joint_play = tracklib::JointPlay{0.1, 0.1};
        tracklib::SystemFile f = test::system_file("play", "Play", {test::part("2200"), p25});
        f.joint_play = tracklib::JointPlay{0.6, 1};
        auto r = tracklib::Library::resolve({f});
        if (!r.ok())
            throw std::runtime_error(r.error().text());
        return std::move(*r);
    }();
    return lib;
}

// The layout is changed in place, so a test that runs several commands on one layout builds on the
// result of the one before.
Result<EditOutcome> run(Layout &l, EditCommand c) {
    static const Extensions ext;
    return apply_command(l, play_library(), ext, c);
}

// The edge must exist and be a straight: a missing edge would be dereferenced as null, and another
// geometry makes std::get throw. The reference points into the layout, so it must not be kept
// across a command.
const Vec2 &from_of(const Layout &l, const std::string &edge) {
    return std::get<Straight>(edge_by_id(l, edge)->geometry).from;
}

// The index tells pieces apart: two edges with the same index count as one piece. The part number
// decides the joint play and is what the delete labels show.
void place(Edge &e, std::size_t index, const std::string &part) {
    e.source = {index, part, std::nullopt, ""};
}

// Straights m1, m2, ... of 100 mm along x from (0, 0), one piece each, m<i>
// from node k<i-1> to k<i>; the ends open.
Layout line(int n, const std::string &part = "2200") {
    Layout l;
    for (int i = 1; i <= n; ++i) {
        Edge e = test::straight("m" + std::to_string(i), "k" + std::to_string(i - 1), "k" + std::to_string(i),
                                {100.0 * (i - 1), 0}, {100.0 * i, 0});
        place(e, static_cast<std::size_t>(i), part);
        l.edges.push_back(e);
        // Only the first piece adds the node at its start; each later one starts on the node its
        // predecessor added, and adding it again would duplicate the id.
        if (i == 1)
            test::add_node(l, e.a, 0, 0);
        test::add_node(l, e.b, 100.0 * i, 0);
    }
    tidy_nodes(l);
    return l;
}

// Two loose straights: e1 from (0, 0) to (100, 0), e2 from `gap` mm
// further on, facing it.
Layout two_runs(double gap) {
    Layout l;
    place(test::add_straight(l, "e1", "a1", "a2", {0, 0}, {100, 0}), 1, "2200");
    place(test::add_straight(l, "e2", "b1", "b2", {100 + gap, 0}, {200 + gap, 0}), 2, "2200");
    tidy_nodes(l);
    return l;
}

// A circle of n arcs c1 ... cn about (0, 0), radius 300, one piece each,
// from node r0 at (300, 0) round; the last arc falls `short_deg` short and
// ends on node "z" (on r0 itself when it does not fall short).
Layout ring(int n, double short_deg, const std::string &part) {
    Layout l;
    const double sweep = 360.0 / n;
    test::add_node(l, "r0", 300, 0);
    for (int i = 1; i <= n; ++i) {
        Edge e;
        e.id = "c" + std::to_string(i);
        e.a = "r" + std::to_string(i - 1);
        e.b = i == n ? (short_deg == 0 ? "r0" : "z") : "r" + std::to_string(i);
        double s = i == n ? sweep - short_deg : sweep;
        // The third value is the heading at the arc's start. At (300, 0) a counter-clockwise
        // circle heads 90°, and each arc starts one sweep further on, so c2 of four starts at
        // 180°.
        e.geometry = Arc{{0, 0}, 300, 90 + sweep * (i - 1), s};
        e.length_mm = 300 * s * std::numbers::pi / 180.0;
        place(e, static_cast<std::size_t>(i), part);
        // The node is placed from the edge's own end, so the two agree exactly. A full ring's last
        // arc ends on r0, which was added before the loop.
        Vec2 end = e.pose_at(e.length_mm).pos;
        if (i < n || short_deg != 0)
            test::add_node(l, e.b, end.x, end.y);
        l.edges.push_back(e);
    }
    tidy_nodes(l);
    return l;
}

// The gap a ring's last arc leaves when it falls `short_deg` short.
double ring_gap(double short_deg) {
    // This is the chord 2·r·sin(angle / 2) with r = 300, and dividing by 360 halves the angle
    // while turning it into radians. For 0.4° it gives 600·sin(0.2°), about 2.1 mm.
    return 600 * std::sin(short_deg * std::numbers::pi / 360.0);
}

const EdgeEnd ring_first{"c1", End::A};
EdgeEnd ring_last(int n) {
    return {"c" + std::to_string(n), End::B};
}

// The piece "p" from (0, 0) to (100, 0) among loose straights: "t" starts
// on p's end A, "s" 10 mm before it, "r" 1.4 mm from p's end B at a right
// angle and "q" 3 mm beyond it, facing it.
Layout loose_ends() {
    // Although t starts on the same spot as p, it has a node of its own there, so both ends are
    // open and can be paired.
    Layout l;
    test::add_straight(l, "p", "a1", "a2", {0, 0}, {100, 0});
    test::add_straight(l, "q", "q1", "q2", {103, 0}, {203, 0});
    test::add_straight(l, "r", "r1", "r2", {101, 1}, {101, 101});
    test::add_straight(l, "s", "s1", "s2", {-10, 0}, {-110, 0});
    test::add_straight(l, "t", "t1", "t2", {0, 0}, {0, -100});
    tidy_nodes(l);
    return l;
}

TEST(CloseEndPairs, NearestOtherEndWithinTheTolerance) {
    const Layout l = loose_ends();
    // Pairs come nearest first. For p's end B, r at 1.4 mm wins over q at 3 mm, although r stands
    // at a right angle and q is in line.
    auto pairs = join::close_end_pairs(l, {"p"}, 20);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].piece_end, (EdgeEnd{"p", End::A}));
    EXPECT_EQ(pairs[0].other, (EdgeEnd{"t", End::A}));
    EXPECT_EQ(pairs[0].distance_mm, 0);
    EXPECT_EQ(pairs[1].piece_end, (EdgeEnd{"p", End::B}));
    EXPECT_EQ(pairs[1].other, (EdgeEnd{"r", End::A}));
    EXPECT_NEAR(pairs[1].distance_mm, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(pairs[1].angle_deg, 90, 1e-9); // reported, not tested

    // A tolerance of 0 pairs only ends on the same spot; no edges, nothing.
    auto exact = join::close_end_pairs(l, {"p"}, 0);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].other, (EdgeEnd{"t", End::A}));
    EXPECT_TRUE(join::close_end_pairs(l, {}, 20).empty());

    // A buffer stop is no open end; ends of the same set never pair.
    Layout buffered = l;
    for (TrackEnd &te : buffered.track_ends)
        if (te.node == "t1")
            te.buffer = true;
    // With r in the set, p's end B can no longer take it and falls back to q, which r takes too:
    // one outside end may serve several pairs. The buffer on t leaves s, 10 mm off, for p's end A.
    auto past = join::close_end_pairs(buffered, {"p", "r"}, 20);
    ASSERT_EQ(past.size(), 3u);
    EXPECT_EQ(past[0].piece_end, (EdgeEnd{"r", End::A})); // 2.2 mm from q
    EXPECT_EQ(past[0].other, (EdgeEnd{"q", End::A}));
    EXPECT_EQ(past[1].piece_end, (EdgeEnd{"p", End::B})); // q again
    EXPECT_EQ(past[1].other, (EdgeEnd{"q", End::A}));
    EXPECT_EQ(past[1].angle_deg, 0);
    EXPECT_EQ(past[2].piece_end, (EdgeEnd{"p", End::A}));
    EXPECT_EQ(past[2].other, (EdgeEnd{"s", End::A}));
    EXPECT_EQ(past[2].distance_mm, 10);
}

TEST(JoinAngles, Normalise) {
    struct Case {
        // Results lie above -180 and up to 180 inclusive, which is why -180 and 540 both become
        // 180.
        double in, out;
    } cases[] = {{359, -1}, {-181, 179}, {180, 180}, {-180, 180}, {540, 180}, {-360, 0}, {10, 10}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(join::normalise(c.in), c.out) << c.in;
}

TEST(JoinEnds, AFreeStrandMovesOntoTheOtherEnd) {
    Layout l = two_runs(3);
    auto out = run(l, Join{{"e1", End::B}, {"e2", End::A}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Join ends");
    EXPECT_EQ(out->key, "ed-join");
    // The strand of the second end is the one that moves: e2 slides 3 mm back. The joint keeps the
    // first end's node a2, and b1 disappears.
    EXPECT_EQ(out->deviation, (Deviation{3, 0}));
    EXPECT_EQ(from_of(l, "e2"), (Vec2{100, 0}));
    EXPECT_EQ(edge_by_id(l, "e2")->a, "a2");
    EXPECT_EQ(node_by_id(l, "b1"), nullptr);

    // The second end's own edge pinned: the first strand moves instead.
    Layout held = two_runs(3);
    held.edges[1].pinned = true;
    out = run(held, Join{{"e1", End::B}, {"e2", End::A}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Join ends");
    EXPECT_EQ(from_of(held, "e1"), (Vec2{3, 0}));
    EXPECT_EQ(from_of(held, "e2"), (Vec2{103, 0}));

    // A free strand is never spread, and never bent beyond the tolerance.
    Layout far = two_runs(12);
    const Layout before = far;
    out = run(far, Join{{"e1", End::B}, {"e2", End::A}});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "the ends are 12.0 mm apart, more than the tolerance of 5 mm");
    EXPECT_EQ(far, before);
}

// The sentence names the measure beyond the tolerance, never one that reads
// as equal to it.
TEST(JoinEnds, TheToleranceSentenceNamesWhatFailed) {
    struct Case {
        double gap_mm, bend_deg;
        const char *message;
    };
    // 5.04 mm gets a second decimal because one would print 5.0, the tolerance itself. At 3 mm and
    // 2.5° the gap is within 5 mm, so the angle alone is named; at 9 mm and 3° both are.
    const Case cases[] = {
        {5.04, 0, "the ends are 5.04 mm apart, more than the tolerance of 5 mm"},
        {5.0004, 0, "the ends are 5.000 mm apart, more than the tolerance of 5 mm"},
        {3, 2.5, "the ends are 2.5° out of line, more than the tolerance of 2°"},
        {9, 3, "the ends are 9.0 mm apart and 3.0° out of line, more than the tolerance of 5 mm and 2°"},
    };
    for (const Case &c : cases) {
        Layout l = two_runs(c.gap_mm);
        Straight &s = std::get<Straight>(l.edges[1].geometry);
        const double t = c.bend_deg * std::numbers::pi / 180;
        // e2 is turned about its start, keeping its 100 mm, so the gap stays as given and just the
        // angle changes.
        s.to = s.from + Vec2{100 * std::cos(t), 100 * std::sin(t)};
        auto out = run(l, Join{{"e1", End::B}, {"e2", End::A}});
        ASSERT_FALSE(out.ok()) << c.message;
        EXPECT_EQ(out.error(), c.message);
    }
}

TEST(JoinEnds, AMovingStrandLeavesPinnedTrackWhereItIs) {
    // e0 pinned before e1, e2 pinned beyond the gap: e1 alone may move.
    Layout l = two_runs(3);
    place(test::add_straight(l, "e0", "x", "a1", {-100, 0}, {0, 0}), 3, "2200");
    // The straight e0 brought a second node a1 to the one e1 already had. One of the two has to
    // go, since ids must be unique.
    l.nodes.erase(std::find_if(l.nodes.begin(), l.nodes.end(),
                               [](const Node &n) { return n.id == "a1"; }));
    tidy_nodes(l);
    l.edges[1].pinned = true;
    l.edges[2].pinned = true;
    auto out = run(l, Join{{"e1", End::B}, {"e2", End::A}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Join ends");
    // e1 moves 3 mm towards e2 and so parts from e0. The pinned track keeps its nodes a1 and b1;
    // e1 gets the new node a1:s1 at its start and takes over b1 at its end.
    EXPECT_EQ(from_of(l, "e1"), (Vec2{3, 0}));
    EXPECT_EQ(edge_by_id(l, "e0")->b, "a1");
    EXPECT_EQ(node_by_id(l, "a1")->pos, (Vec3{0, 0, 0}));
    EXPECT_EQ(edge_by_id(l, "e1")->a, "a1:s1");
    EXPECT_EQ(edge_by_id(l, "e1")->b, "b1");
}

TEST(JoinEnds, OneStrandClosesByBendingOrWithinThePlay) {
    // Both ends on one loop: nothing may move as a whole.
    struct Case {
        // 0.005° leaves a gap of about 0.03 mm, which is bent away without a warning even though
        // the part has play. At 0.4° the gap is about 2.1 mm: the part with play spreads it over
        // its joints and warns, while flex is bent.
        double short_deg;
        std::string part, label, key;
        bool warned;
    } cases[] = {
        {0.005, "2200", "Close by bending", "ed-join-bend", false},
        {0.4, "flex", "Close by bending", "ed-join-bend", false}, // no play: bent within the tolerance
        {0.4, "2200", "Close within the joints' play", "ed-join-play", true},
    };
    for (const Case &c : cases) {
        Layout l = ring(4, c.short_deg, c.part);
        auto out = run(l, Join{ring_first, ring_last(4)});
        ASSERT_TRUE(out.ok()) << c.short_deg << " " << c.part << ": " << out.error();
        EXPECT_EQ(out->label, c.label);
        EXPECT_EQ(out->key, c.key);
        EXPECT_NEAR(out->deviation->mm, ring_gap(c.short_deg), 1e-9);
        EXPECT_NEAR(out->deviation->deg, c.short_deg, 1e-9);
        EXPECT_EQ(out->warnings.size(), c.warned ? 1u : 0u);
        EXPECT_EQ(edge_by_id(l, "c4")->b, edge_by_id(l, "c1")->a);
        if (!c.warned)
            continue;
        // The 2.1 mm is the chord of 0.4°, and the 2.4 mm is four joints of 0.6 mm: the three
        // between the arcs and the one being closed.
        EXPECT_TRUE(out->warnings[0].text.starts_with(
            "fits within play (2.1 mm, 0.40° of 2.4 mm over 4 joints; the most one joint uses: "))
            << out->warnings[0].text;
        // Every joint is left within its play.
        for (const play::Joint &j : play::joints(l, play_library())) {
            EXPECT_LE(j.offset_mm, j.play_mm + 1e-6) << j.node;
            EXPECT_LE(j.angle_deg, j.play_deg + 1e-6) << j.node;
        }
    }

    // Both ways out fail here. A shortfall of 1.6° opens 600·sin(0.8°), about 8.4 mm, beyond the 5
    // mm tolerance, and the part's own play of 0.1 mm replaces the system's 0.6 mm, so four joints
    // offer 0.4 mm.
    Layout far = ring(4, 1.6, "2500");
    const Layout before = far;
    auto out = run(far, Join{ring_first, ring_last(4)});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "the ends are 8.4 mm apart, more than the tolerance of 5 mm, and the "
                           "joints cannot take it up: beyond the joints' play: 8.4 mm over 4 joints "
                           "with 0.4 mm play");
    EXPECT_EQ(far, before);
}

TEST(JoinEnds, EndsThatCannotBeJoined) {
    Layout l = line(2);
    const Layout before = l;
    struct Case {
        // m1 and m2 meet at k1, so the inner end of either is already joined. The error then names
        // the open end of the same piece, which an unknown edge does not have.
        EdgeEnd a, b;
        std::string error;
    } cases[] = {
        {{"m1", End::B}, {"m2", End::B}, "m1.B is not an open end; its open end is m1.A"},
        {{"m1", End::A}, {"m2", End::A}, "m2.A is not an open end; its open end is m2.B"},
        {{"nope", End::A}, {"m2", End::B}, "no end nope.A (no such edge, or that end is not open)"},
    };
    for (const Case &c : cases) {
        auto out = run(l, Join{c.a, c.b});
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error(), c.error);
        EXPECT_EQ(l, before);
    }
    Layout apart = two_runs(3);
    apart.edges[0].pinned = apart.edges[1].pinned = true;
    // The function is called directly to see its own refusal, without the other ways a join
    // command may try.
    EXPECT_EQ(join::join_free_strand(apart, {"e1", End::B}, {"e2", End::A}).error(),
              "neither strand can move");
}

TEST(SpreadGap, ChainOfJoints) {
    Layout l = ring(11, 0.4, "2200");
    auto r = play::spread_gap(l, play_library(), ring_first, ring_last(11));
    ASSERT_TRUE(r.ok()) << r.error();
    // Ten joints between the arcs and the closing one make eleven, and 11 × 0.6 mm gives the 6.6
    // mm of play. The largest share stays at or below 1 when no joint goes beyond its own play.
    EXPECT_EQ(r->joints, 11u);
    EXPECT_NEAR(r->offset_mm, ring_gap(0.4), 1e-9);
    EXPECT_NEAR(r->play_mm, 6.6, 1e-9);
    EXPECT_GT(r->max_share, 0);
    EXPECT_LE(r->max_share, 1.000001);
    EXPECT_EQ(edge_by_id(l, "c11")->b, edge_by_id(l, "c1")->a);

    // A siding hanging off c2 moves with c2, not with c3 beyond the joint.
    Layout siding = ring(4, 0.4, "2200");
    const Vec3 r2 = node_by_id(siding, "r2")->pos;
    place(test::add_straight(siding, "s", "r2", "s2", r2.xy(), r2.xy() + Vec2{-100, 0}), 9, "2200");
    siding.nodes.erase(siding.nodes.end() - 2); // r2 itself is there already
    ASSERT_TRUE(play::spread_gap(siding, play_library(), ring_first, ring_last(4)).ok());
    auto end_of = [&](const char *edge, double s) { return edge_by_id(siding, edge)->pose_at(s).pos; };
    // The spread opens a small offset at r2. The siding must still start exactly where c2 ends,
    // while the start of c3 has to lie measurably apart, or the check would pass without any
    // movement.
    EXPECT_LT(Vec2::distance(end_of("s", 0), end_of("c2", edge_by_id(siding, "c2")->length_mm)), 1e-9);
    EXPECT_GT(Vec2::distance(end_of("s", 0), end_of("c3", 0)), 1e-6);

    // The first end's piece pinned never moves; one beyond it stops the spread.
    Layout first_held = ring(4, 0.4, "2200");
    first_held.edges[0].pinned = true;
    const Edge c1 = first_held.edges[0];
    ASSERT_TRUE(play::spread_gap(first_held, play_library(), ring_first, ring_last(4)).ok());
    // c1 stays as it was while c2 differs from a freshly built ring, so the other pieces took up
    // the gap.
    EXPECT_EQ(first_held.edges[0].geometry, c1.geometry);
    EXPECT_NE(first_held.edges[1].geometry, ring(4, 0.4, "2200").edges[1].geometry);
}

TEST(SpreadGap, GapsTheJointsCannotTake) {
    struct Case {
        Layout l;
        EdgeEnd a, b;
        std::string error;
    };
    Layout same = ring(4, 0.4, "2200");
    // Giving c4 the index of c1 makes the two a single piece, and a piece cannot move against
    // itself.
    same.edges[3].source.index = 1;
    Layout pinned = ring(4, 0.4, "2200");
    // c3 and c4 are both pinned; the error names c3, the nearer to the first end along the strand.
    pinned.edges[2].pinned = pinned.edges[3].pinned = true;
    Case cases[] = {
        {ring(4, 0.4, "flex"), ring_first, ring_last(4), "these pieces have no joint play"},
        {same, ring_first, ring_last(4), "both ends are on one piece"},
        {two_runs(2), {"e1", End::B}, {"e2", End::A}, "the ends are not on one strand"},
        {pinned, ring_first, ring_last(4), "c3 is pinned"},
        {ring(4, 0.4, "2200"), {"c9", End::A}, ring_last(4),
         "no end c9.A (no such edge, or that end is not open)"},
    };
    for (Case &c : cases) {
        const Layout before = c.l;
        auto r = play::spread_gap(c.l, play_library(), c.a, c.b);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(c.l, before) << c.error; // every check comes before the first move
    }
}

TEST(DeleteCloseUp, TheRunSlidesUpToCloseTheHole) {
    Layout l = line(3);
    // The id given twice counts once, so the label names a single piece. m3 slides from 200 back
    // to 100 and joins m1 at k1.
    auto out = run(l, Delete{{"m2", "m2"}, true});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Delete 2200 and close up");
    EXPECT_EQ(out->key, "ed-delete-close");
    EXPECT_EQ(out->args, (IssueArgs{{"what", IssueText{"2200"}}}));
    EXPECT_TRUE(out->warnings.empty());
    EXPECT_EQ(from_of(l, "m3"), (Vec2{100, 0}));
    EXPECT_EQ(edge_by_id(l, "m3")->a, "k1");

    // The second end's side pinned: the first side slides; beyond it pinned
    // track keeps its node.
    Layout held = line(4);
    // m3 has to stay at 200, so m1 moves 100 mm forward to meet it.
    held.edges[2].pinned = true; // m3
    out = run(held, Delete{{"m2"}, true});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Delete 2200 and close up");
    EXPECT_EQ(from_of(held, "m1"), (Vec2{100, 0}));
    EXPECT_EQ(from_of(held, "m3"), (Vec2{200, 0}));

    Layout beside = line(4);
    // m3 is free and slides back to 100, but m4 may not follow. The two come apart, and k3 stays
    // with m4 at 300, so the hole now lies between them.
    beside.edges[3].pinned = true; // m4
    out = run(beside, Delete{{"m2"}, true});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Delete 2200 and close up");
    EXPECT_EQ(from_of(beside, "m3"), (Vec2{100, 0}));
    EXPECT_EQ(from_of(beside, "m4"), (Vec2{300, 0}));
    EXPECT_EQ(edge_by_id(beside, "m4")->a, "k3");
    EXPECT_EQ(node_by_id(beside, "k3")->pos, (Vec3{300, 0, 0}));
}

TEST(DeleteCloseUp, GapsLeftOpen) {
    Layout fixed = line(3);
    fixed.edges[0].pinned = fixed.edges[2].pinned = true;
    Layout curve = line(1);
    {
        Edge &arc = test::add_arc(curve, "m2", "k1", "k2", {100, 0}, 0, 100, 90);
        // This comes before the next straight is added, because a growing list of edges may move
        // the element that arc refers to.
        place(arc, 2, "2200");
        Edge &up = test::add_straight(curve, "m3", "k2", "k3", {200, 100}, {200, 200});
        place(up, 3, "2200");
        tidy_nodes(curve);
    }
    Layout three = line(3);
    place(test::add_straight(three, "s", "k1", "k9", {100, 0}, {100, 100}), 9, "2200");
    tidy_nodes(three);
    struct Case {
        std::string name;
        // In turn: neither neighbour may move; the ends left by the arc head in different
        // directions; three pieces met m2 instead of two; and both ends of the opened ring belong
        // to one strand, which cannot move towards itself.
        Layout l;
    } cases[] = {{"both sides pinned", fixed},
                 {"not facing", curve},
                 {"three new ends", three},
                 {"loop", ring(4, 0, "2200")}};
    for (Case &c : cases) {
        const std::string id = c.name == "loop" ? "c2" : "m2";
        const std::size_t edges = c.l.edges.size();
        auto out = run(c.l, Delete{{id}, true});
        // Failing to close the gap does not undo the deletion: the command succeeds with the label
        // of a plain delete, and a warning reports the gap.
        ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
        EXPECT_EQ(out->label, "Delete 2200") << c.name;
        EXPECT_EQ(out->key, "ed-delete");
        EXPECT_EQ(warning_texts(out->warnings), (std::vector<std::string>{
                                     "the gap could not be closed up (not straight, or both sides fixed)"}));
        EXPECT_EQ(c.l.edges.size(), edges - 1) << c.name;
    }
}

TEST(DeletePieces, NamesAndCounts) {
    Layout l = line(4);
    l.templates.push_back(PlacedTemplate{"tpl1", "helix", {}, std::nullopt, std::nullopt, {"m1"}});
    const Layout before = l;
    // When none of the ids exists, the command fails, names the first and changes nothing. An
    // empty list is accepted, and an unknown or repeated id beside a known one is skipped.
    auto out = run(l, Delete{{"zz", "yy"}, false});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "no such piece: zz");
    EXPECT_EQ(l, before);

    out = run(l, Delete{{}, false});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Delete 0 pieces");
    EXPECT_EQ(out->args, (IssueArgs{{"n", IssueNum{0, 0}}}));

    out = run(l, Delete{{"m1", "zz", "m1"}, false});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Delete 2200");
    EXPECT_EQ(out->key, "ed-delete");
    EXPECT_TRUE(l.templates.empty()); // its piece is gone

    // One piece is named by its part number, several by their count, and the key changes with the
    // wording.
    out = run(l, Delete{{"m2", "m3", "m4"}, false});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Delete 3 pieces");
    EXPECT_EQ(out->key, "ed-delete-n");
    EXPECT_TRUE(l.edges.empty());
}

} // namespace
} // namespace cv::edit
