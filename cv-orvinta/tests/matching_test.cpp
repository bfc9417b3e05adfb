// Walking Orvinta's drawn plan beside the real track from seeded switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "cv/layout/layout.hpp"
#include "cv/orvinta/matching.hpp"
#include "cv/testing/track.hpp"
#include "cv/testing/turnout.hpp"

namespace cv::ov {
namespace {

// Buffer N0 -e0- t1 at N1; its straight leg e1 runs on as e3 to an open end
// at N4, its diverging leg e2 and then e4 reach the toe of t2 at N6, whose
// legs end at a buffer stop (N7) and open (N8).
Layout laid() {
    Layout l;
    // The pieces are not laid end to end: apart from e0's far end, they restart at the origin, so
    // neighbours are joined by node names alone. The coordinates still matter for length, which
    // the pairing test reads back as 100 mm for e0 and 400 mm for e4.
    l.edges = {cv::test::straight("e0", "N0", "N1", {0, 0}, {100, 0}), cv::test::straight("e1", "N1", "N2", {0, 0}, {200, 0}),
               cv::test::straight("e3", "N2", "N4", {0, 0}, {300, 0}), cv::test::straight("e2", "N1", "N5", {0, 0}, {50, 0}),
               cv::test::straight("e4", "N5", "N6", {0, 0}, {400, 0}), cv::test::straight("e5", "N6", "N7", {0, 0}, {10, 0}),
               cv::test::straight("e6", "N6", "N8", {0, 0}, {20, 0})};
    // After the node come the toe edge, the straight leg and the diverging leg, so legs[0] is the
    // straight one. Positions in this list are the turnout numbers in seeds and pairs: t1 is 0, t2
    // is 1.
    l.turnouts = {cv::test::two_way_turnout("t1", "N1", "e0", "e1", "e2"),
                  cv::test::two_way_turnout("t2", "N6", "e4", "e5", "e6")};
    // True marks a buffer stop, false an open end. N8 is left out on purpose of the data: a node
    // with no entry and no further edge is still expected to come out as an open end.
    l.track_ends = {TrackEnd{"N0", true}, TrackEnd{"N7", true}, TrackEnd{"N4", false}};
    return l;
}

// Builds an unconnected three-port switch. Port 0 is shared by both named paths, which is what
// makes it the toe; port 1 is the straight side and port 2 the diverging one.
SchematicElement fix_switch(std::string id, std::string ref) {
    SchematicElement e;
    e.placement_id = std::move(id);
    e.element_type = "sw";
    e.ports = {"0", "1", "2"};
    e.paths = {{"center", 0, 1}, {"diverging", 0, 2}};
    // One slot per port, in the order of `ports`. The `run` helpers overwrite a slot once a run is
    // attached there.
    e.links = {NO_RUN, NO_RUN, NO_RUN};
    e.port_dirs = {CellDir::w, CellDir::e, CellDir::ne};
    e.domain_ref = std::move(ref);
    e.is_switch = true;
    return e;
}

RunEnd drawn_port(std::size_t e, std::size_t p) {
    return RunEnd{RunEnd::Port{e, p}};
}
// kLoop is used as a run's second end and means that the run comes back to its first end, which
// the reports word as "to itself".
const RunEnd kOpen{RunEnd::Open{}}, kBuffer{RunEnd::BufferStop{}}, kLoop{RunEnd::Loop{}};

// W1 and W2 drawn as t1 and t2 are laid, and two runs no switch reaches.
Schematic drawn() {
    Schematic s;
    s.elements = {fix_switch("p1", "u1"), fix_switch("p2", "u2")};
    // Adds one run and links it both ways: the run names its ports, and each port named gets the
    // run's index. The elements must already be in `s`, because the helper writes into them.
    auto run = [&s](RunEnd a, RunEnd b, std::size_t cells, std::vector<RunAttachment> at = {}) {
        // The links are written before the push, while runs.size() is still the index the new run
        // will get. After the push they would point one run too far. Ends that are no port have
        // nothing to link and are passed over.
        for (const RunEnd *end : {&a, &b})
            if (const RunEnd::Port *p = end->port())
                s.elements[p->element].links[p->port] = s.runs.size();
        s.runs.push_back(SchematicRun{a, b, std::move(at), cells});
    };
    // The order of these calls fixes the run numbers that the tests use: run 0 is W1's toe side,
    // run 2 the track between the two switches.
    run(drawn_port(0, 0), kBuffer, 3);
    run(drawn_port(0, 1), kOpen, 4);
    run(drawn_port(0, 2), drawn_port(1, 0), 2);
    // W2's two legs disagree with the track about how they end. Open here against the buffer stop
    // at N7 gives a note; the buffer stop drawn on port 2 against the open N8 is expected to give
    // neither note nor problem.
    run(drawn_port(1, 1), kOpen, 1);
    run(drawn_port(1, 2), kBuffer, 1);
    // Neither end touches a switch, so no walk can get here. The attachments are given with ub
    // before ua, and ua twice, to show that the report sorts the names and lists A once.
    run(kOpen, kOpen, 2,
        {{"ub", 0, 0, AttachmentKind::Block, AttachmentSide::Unknown},
         {"ua", 0, 0, AttachmentKind::Block, AttachmentSide::Unknown},
         {"ua", 1, 1, AttachmentKind::Sensor, AttachmentSide::Unknown}});
    // With nothing attached there is no name to report, so this run is described by its cell
    // count.
    run(kBuffer, kLoop, 5);
    return s;
}

const NameMap kNames{{"u1", "W1"}, {"u2", "W2"}, {"ua", "A"}, {"ub", "B"}};

TEST(Matching, ToePortNeedsTwoNamedRoutesThroughOnePort) {
    SchematicElement e = fix_switch("p", "u");
    EXPECT_EQ(toe_port(e), std::optional<std::size_t>(0));
    // Both paths still meet in port 0, but "*" does not count as a route name, so no toe is found.
    e.paths = {{"*", 0, 1}, {"*", 0, 2}};
    EXPECT_EQ(toe_port(e), std::nullopt);
    // Two routes of the same name cannot be told apart, so the shared port is not enough.
    e.paths = {{"center", 0, 1}, {"center", 0, 2}};
    EXPECT_EQ(toe_port(e), std::nullopt);
    // The names differ but the paths 0–1 and 2–3 have no port in common.
    e.paths = {{"a", 0, 1}, {"b", 2, 3}};
    EXPECT_EQ(toe_port(e), std::nullopt);
}

TEST(Matching, PairingSpreadsFromOneSeed) {
    const Layout l = laid();
    // The seed pairs element 0 with turnout 0. W2 and t2 are not seeded; they get paired because
    // run 2 and edge e4 arrive at both toes together.
    PlanMatch m = match_plan(drawn(), l, {Seed{0, 0}}, kNames);
    EXPECT_EQ(m.problems, std::vector<std::string>{});
    EXPECT_EQ(m.switch_pairs, (std::map<std::size_t, std::size_t>{{0, 0}, {1, 1}}));
    EXPECT_EQ(m.notes,
              std::vector<std::string>{
                  "W2 center ends open in Orvinta's plan, t2 straight reaches a buffer stop"});
    EXPECT_EQ(m.loose_runs,
              (std::vector<std::string>{"the track with A, B (an open end to an open end)",
                                        "5 cells of track (a buffer stop to itself)"}));
    // Three stretches leave W1 by ports 0, 1 and 2, then two leave W2 by ports 1 and 2. W2's toe
    // adds none, since run 2 has already been walked from W1.
    ASSERT_EQ(m.stretches.size(), 5u);
    const AgreedStretch &toe = m.stretches[0];
    EXPECT_EQ(toe.entry, TurnoutEntry::toe());
    EXPECT_EQ(toe.drawn_end, kBuffer);
    EXPECT_EQ(toe.track_end, TrackReach{TrackReach::BufferStop{"N0"}});
    // The flag is true when an edge is walked from its b end to its a end. e0 is laid from N0 to
    // N1, and the walk leaves t1 at N1, so it goes backwards.
    EXPECT_EQ(toe.edges, (std::vector<std::pair<std::string, bool>>{{"e0", true}}));
    EXPECT_EQ(toe.length_mm, 100);
    // The leg's own edge stays out of the stretch beyond it.
    const AgreedStretch &straight = m.stretches[1];
    EXPECT_EQ(straight.entry, TurnoutEntry::of_leg(0));
    EXPECT_EQ(straight.edges, (std::vector<std::pair<std::string, bool>>{{"e3", false}}));
    EXPECT_EQ(straight.track_end, TrackReach{TrackReach::OpenEnd{"N4"}});
    const AgreedStretch &between = m.stretches[2];
    // For runs the flag has the opposite sense to the one for edges: true means walked from a to
    // b. Run 2 was built from W1 to W2 and e4 from N5 to N6, so this one forward walk reads true
    // here and false for the edge.
    EXPECT_EQ(between.runs, (std::vector<std::pair<std::size_t, bool>>{{2, true}}));
    EXPECT_EQ(between.edges, (std::vector<std::pair<std::string, bool>>{{"e4", false}}));
    EXPECT_EQ(between.track_end, (TrackReach{TrackReach::Turnout{1, TurnoutEntry::toe()}}));
    // e4 alone gives the 400 mm. The 50 mm of e2, the diverging leg itself, are not counted.
    EXPECT_EQ(between.length_mm, 400);
    EXPECT_EQ(m.stretches[3].element, 1u);
    EXPECT_EQ(m.stretches[3].port, 1u);
    EXPECT_EQ(m.stretches[4].track_end, TrackReach{TrackReach::OpenEnd{"N8"}});
}

// Without a seed there is nothing to spread from, so all seven runs are reported as loose, in
// drawing order. Ports are named by role: port 0 as the toe, the others by their path.
TEST(Matching, NoSeedLeavesEveryRunLoose) {
    PlanMatch m = match_plan(drawn(), laid(), {}, kNames);
    EXPECT_TRUE(m.stretches.empty());
    EXPECT_TRUE(m.switch_pairs.empty());
    EXPECT_EQ(m.loose_runs.size(), 7u);
    EXPECT_EQ(m.loose_runs[0], "3 cells of track (W1 toe to a buffer stop)");
    EXPECT_EQ(m.loose_runs[2], "2 cells of track (W1 diverging to W2 toe)");
}

// Each case spoils one thing in a fresh copy of the matching plan and track, then compares the
// first problem reported. Later problems may follow from the first and are not checked.
TEST(Matching, DisagreementsAreNamed) {
    struct Case {
        std::string_view what;
        std::function<void(Schematic &, Layout &)> change;
        std::vector<Seed> seeds;
        std::string problem; // the first
    };
    const std::vector<Case> cases = {
        {"two seeds on one turnout",
         [](Schematic &, Layout &) {},
         {{0, 0}, {1, 0}},
         "seeds disagree on W2 and t1"},
        {"a third leg",
         [](Schematic &, Layout &l) {
             // The drawn switch has two routes, so a turnout with three legs cannot be its
             // counterpart, and the seed itself is refused.
             l.turnouts[0].legs.push_back(Leg{"x", EdgeEnd{"e6", End::B}});
         },
         {{0, 0}},
         "W1 (sw) does not fit t1 (3 legs)"},
        {"a drawn circle against open track",
         [](Schematic &s, Layout &) { s.runs[1].b = kLoop; },
         {{0, 0}},
         "W1 center reaches itself, t1 straight reaches an open end (N4)"},
        {"two edges go on without a turnout",
         [](Schematic &, Layout &l) { l.edges.push_back(cv::test::straight("e7", "N2", "N9", {0, 0}, {5, 0})); },
         {{0, 0}},
         "W1 center reaches an open end, t1 straight reaches no single track at N2"},
        {"the drawn switch lies the other way round",
         [](Schematic &s, Layout &) {
             // The two paths now meet in port 1, which moves the toe there. Run 2 still arrives at
             // port 0, now the far end of "center", while e4 still arrives at t2's toe.
             s.elements[1].paths = {{"center", 1, 0}, {"diverging", 1, 2}};
         },
         {{0, 0}},
         "W1 diverging reaches W2 center, t1 turnout reaches t2 toe"},
        {"the turnout is paired already",
         [](Schematic &s, Layout &) {
             // p3 becomes element 2 and the second seed gives it t2. When the walk from W1 then
             // arrives at W2 and t2 together, t2 is no longer free.
             s.elements.push_back(fix_switch("p3", "u3"));
             s.elements[2].links = {NO_RUN, NO_RUN, NO_RUN};
         },
         {{0, 0}, {2, 1}},
         "W1 diverging reaches W2, t1 turnout reaches t2: one of them is matched elsewhere "
         "already"},
    };
    for (const Case &c : cases) {
        Schematic s = drawn();
        Layout l = laid();
        c.change(s, l);
        PlanMatch m = match_plan(s, l, c.seeds, kNames);
        // Stops the test before problems[0] is read from an empty list.
        ASSERT_FALSE(m.problems.empty()) << c.what;
        EXPECT_EQ(m.problems[0], c.problem) << c.what;
    }
}

TEST(Matching, MissingToeOrLegEdgeEndsOpenAtTheTurnout) {
    Layout l = laid();
    // Neither "gone" nor "lost" is an edge of the layout. The walk is expected to end at t1's own
    // node N1 with no edges, rather than fail.
    l.turnouts[0].toe->edge = "gone";
    l.turnouts[0].legs[0].end.edge = "lost";
    PlanMatch m = match_plan(drawn(), l, {Seed{0, 0}}, kNames);
    ASSERT_GE(m.stretches.size(), 2u);
    EXPECT_EQ(m.stretches[0].track_end, TrackReach{TrackReach::OpenEnd{"N1"}});
    EXPECT_TRUE(m.stretches[0].edges.empty());
    EXPECT_EQ(m.stretches[1].track_end, TrackReach{TrackReach::OpenEnd{"N1"}});
}

TEST(Matching, ToelessTurnoutsOnOneNodeMeetAtOnce) {
    Layout l = laid();
    // With no toe edge on either turnout at N1, leaving t1 by its toe arrives at the other
    // turnout's toe without crossing any edge.
    l.turnouts[0].toe.reset();
    Turnout other = cv::test::two_way_turnout("t0", "N1", "e0", "e0", "e0");
    other.toe.reset();
    l.turnouts.push_back(other);
    Schematic s = drawn();
    // W2's port 0 is now the end of both run 0 and run 2. Run 0 is walked first and pairs W2 with
    // turnout 2, the one just added; run 2 then leads to W2 again, but the track leads to t2.
    s.runs[0].b = drawn_port(1, 0); // stand-in for a drawn switch at the toe
    PlanMatch m = match_plan(s, l, {Seed{0, 0}}, kNames);
    ASSERT_FALSE(m.stretches.empty());
    EXPECT_EQ(m.stretches[0].track_end, (TrackReach{TrackReach::Turnout{2, TurnoutEntry::toe()}}));
    EXPECT_TRUE(m.stretches[0].edges.empty());
    EXPECT_EQ(m.switch_pairs.at(1), 2u);
    // W2 is t0 now, so reaching it again from the diverging side disagrees.
    ASSERT_FALSE(m.problems.empty());
    EXPECT_EQ(m.problems[0], "W1 diverging reaches W2 toe, t1 turnout reaches t2 toe");
}

// A double slip laid as four turnouts on one piece, each toe one end of the
// slip: tA and tB on the straight A–B, tC and tD on the straight C–D, the
// curves A–D and C–B between them. t1's straight leg leads into tA's toe,
// tB's toe runs on to the toe of t2; the other ends are open.
Layout slip_laid() {
    Layout l;
    // Gives the four inner edges the same source index, which marks them as one piece of track. A
    // refusal case below changes it on one edge and the slip is no longer recognised.
    auto inner = [](Edge e) {
        e.source.index = 7;
        return e;
    };
    // Node names and coordinates agree here, unlike in laid(). The outer edges e1, xb, xc and xd
    // all run towards the slip, so their b ends touch it.
    l.edges = {cv::test::straight("e0", "N0", "N1", {0, 0}, {100, 0}),
               cv::test::straight("e1", "N1", "NA", {100, 0}, {200, 0}),
               cv::test::straight("e2", "N1", "N2", {100, 0}, {200, 40}),
               inner(cv::test::straight("ab", "NA", "NB", {200, 0}, {400, 0})),
               inner(cv::test::straight("cd", "NC", "ND", {200, 40}, {400, 40})),
               inner(cv::test::arc("ad", "NA", "ND", {200, 0}, 0, 500, 20)),
               inner(cv::test::arc("cb", "NC", "NB", {200, 40}, 0, 500, -20)),
               cv::test::straight("xb", "NX", "NB", {500, 0}, {400, 0}),
               cv::test::straight("xc", "NY", "NC", {100, 40}, {200, 40}),
               cv::test::straight("xd", "NZ", "ND", {500, 40}, {400, 40}),
               cv::test::straight("f1", "NX", "N3", {500, 0}, {600, 0}),
               cv::test::straight("f2", "NX", "N4", {500, 0}, {600, 30})};
    // Every slip turnout has its toe at the B end of its outer edge.
    auto slip = [](std::string id, std::string node, std::string toe, std::string straight,
                   End s_end, std::string turn, End t_end) {
        Turnout t = cv::test::two_way_turnout(std::move(id), std::move(node), std::move(toe),
                                              std::move(straight), std::move(turn));
        // Each inner edge is a leg of two turnouts, one at either end, so the end must be set per
        // turnout: ab is touched at A by tA and at B by tB.
        t.legs[0].end.end = s_end;
        t.legs[1].end.end = t_end;
        return t;
    };
    // The order gives the turnout numbers the tests expect: t1 0, tA 1, tB 2, tC 3, tD 4, t2 5.
    l.turnouts = {cv::test::two_way_turnout("t1", "N1", "e0", "e1", "e2"),
                  slip("tA", "NA", "e1", "ab", End::A, "ad", End::A),
                  slip("tB", "NB", "xb", "ab", End::B, "cb", End::B),
                  slip("tC", "NC", "xc", "cd", End::A, "cb", End::A),
                  slip("tD", "ND", "xd", "cd", End::B, "ad", End::B)};
    Turnout t2 = cv::test::two_way_turnout("t2", "NX", "xb", "f1", "f2");
    // xb starts at NX, so t2 holds its A end while tB holds its B end.
    t2.toe->end = End::A;
    l.turnouts.push_back(std::move(t2));
    return l;
}

// W1 as t1; its center meets the slip's port 0 (track A–B drawn w–e, C–D
// sw–ne); the slip's port 1 meets W2's toe.
Schematic slip_drawn() {
    Schematic s;
    SchematicElement slip;
    slip.placement_id = "ps";
    slip.element_type = "dks";
    slip.ports = {"0", "1", "2", "3"};
    // Ports 0 to 3 stand for A, B, C and D, so these are the roads A–B, C–D, A–D and C–B, the same
    // four as the inner edges. Neither port 0 and 2 nor port 1 and 3 are joined.
    slip.paths = {{"straight", 0, 1}, {"straight", 2, 3}, {"turn", 0, 3}, {"turn", 2, 1}};
    slip.links = {NO_RUN, NO_RUN, NO_RUN, NO_RUN};
    slip.port_dirs = {CellDir::w, CellDir::e, CellDir::sw, CellDir::ne};
    slip.domain_ref = "us";
    slip.is_switch = true;
    // The slip sits between the switches as element 1, so W2 is element 2 here and not 1 as in
    // drawn().
    s.elements = {fix_switch("p1", "u1"), std::move(slip), fix_switch("p2", "u2")};
    auto run = [&s](RunEnd a, RunEnd b) {
        for (const RunEnd *end : {&a, &b})
            if (const RunEnd::Port *p = end->port())
                s.elements[p->element].links[p->port] = s.runs.size();
        s.runs.push_back(SchematicRun{a, b, {}, 1});
    };
    run(drawn_port(0, 0), kOpen);
    run(drawn_port(0, 1), drawn_port(1, 0));
    run(drawn_port(0, 2), kOpen);
    run(drawn_port(1, 1), drawn_port(2, 0));
    run(drawn_port(1, 2), kOpen);
    run(drawn_port(1, 3), kOpen);
    run(drawn_port(2, 1), kOpen);
    run(drawn_port(2, 2), kOpen);
    return s;
}

TEST(Matching, DoubleSlipPairsThroughTheDrawnPlan) {
    const NameMap names{{"u1", "W1"}, {"u2", "W2"}, {"us", "DKW"}};
    PlanMatch m = match_plan(slip_drawn(), slip_laid(), {Seed{0, 0}}, names);
    EXPECT_EQ(m.problems, std::vector<std::string>{});
    // The slip is paired with the turnout reached first, W2 through tB.
    EXPECT_EQ(m.switch_pairs, (std::map<std::size_t, std::size_t>{{0, 0}, {1, 1}, {2, 5}}));
    EXPECT_TRUE(m.loose_runs.empty());
    // Each slip port is walked from the toe of its own turnout: 1 tB, 2 tC, 3 tD.
    std::map<std::size_t, std::size_t> from_slip;
    // Port 0 is missing from the result because the run to it was already walked from W1. The
    // other three ports show that the one drawn slip leaves by different turnouts, although
    // switch_pairs holds just tA for it.
    for (const AgreedStretch &st : m.stretches)
        if (st.element == 1) {
            EXPECT_EQ(st.entry, TurnoutEntry::toe());
            from_slip[st.port] = st.turnout;
        }
    EXPECT_EQ(from_slip, (std::map<std::size_t, std::size_t>{{1, 2}, {2, 3}, {3, 4}}));
    const auto to_w2 = std::find_if(m.stretches.begin(), m.stretches.end(),
                                    [](const AgreedStretch &st) { return st.element == 1 && st.port == 1; });
    ASSERT_NE(to_w2, m.stretches.end());
    EXPECT_EQ(to_w2->track_end, (TrackReach{TrackReach::Turnout{5, TurnoutEntry::toe()}}));
    // True because xb is laid from NX to NB and the walk goes from tB at NB out to t2 at NX.
    EXPECT_EQ(to_w2->edges, (std::vector<std::pair<std::string, bool>>{{"xb", true}}));
}

TEST(Matching, DoubleSlipRefusalsAreNamed) {
    const NameMap names{{"u1", "W1"}, {"u2", "W2"}, {"us", "DKW"}};
    // All the cases fail at the same spot, where W1's center and t1's straight leg arrive at the
    // slip, so the messages differ only after this prefix.
    const std::string reach = "W1 center reaches DKW 0, t1 straight reaches tA toe: ";
    struct Case {
        std::string_view what;
        std::function<void(Schematic &, Layout &)> change;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"a drawn crossing with a path of plain track",
         [](Schematic &s, Layout &) { s.elements[1].paths[1].name = "*"; },
         "DKW (dks) is no double slip: not matched yet"},
        {"two ports drawn straight across from one",
         [](Schematic &s, Layout &) { s.elements[1].port_dirs[3] = CellDir::e; },
         "DKW (dks) is no double slip: not matched yet"},
        {"one of the four on another piece",
         [](Schematic &, Layout &l) {
             // With cd on piece 8, the four inner edges no longer share one source index.
             for (Edge &e : l.edges)
                 if (e.id == "cd")
                     e.source.index = 8;
         },
         "tA is no double slip"},
        {"a curve laid straight",
         [](Schematic &, Layout &l) {
             for (Edge &e : l.edges)
                 if (e.id == "ad")
                     e.geometry = Straight{{200, 0}, {400, 40}};
         },
         "tA is no double slip"},
        {"both curves of tA lead to tB",
         [](Schematic &, Layout &l) {
             // Swapping the curves makes tA's legs ab and cb, both of which end at tB, and tC's
             // legs cd and ad, both of which end at tD. The drawing joins port 0 to ports 1 and 3,
             // so the roads cannot be matched up.
             l.turnouts[1].legs[1].end.edge = "cb";
             l.turnouts[3].legs[1].end.edge = "ad";
         },
         "the roads of DKW and tA differ"},
    };
    for (const Case &c : cases) {
        Schematic s = slip_drawn();
        Layout l = slip_laid();
        c.change(s, l);
        PlanMatch m = match_plan(s, l, {Seed{0, 0}}, names);
        ASSERT_FALSE(m.problems.empty()) << c.what;
        EXPECT_EQ(m.problems[0], reach + c.problem) << c.what;
        // A refused slip must stay out of the pairs, not just be reported.
        EXPECT_FALSE(m.switch_pairs.contains(1)) << c.what;
    }
}

} // namespace
} // namespace cv::ov
