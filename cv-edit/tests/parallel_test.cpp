/*
 * Checks the command that lays new track beside an existing run: which catalogue piece or flex it
 * picks, on which side, at what heights, and with which warnings or errors. A test builds a small
 * layout from bare edges and nodes or from a catalogue piece, applies a command to it, then uses
 * the ids in the outcome's changed list to find the new edges in that same layout. The early tests
 * use a tiny library of one straight, one curve and one flex part, so the expected piece follows
 * from simple arithmetic. The later ones use the global catalogue and compare mostly end poses,
 * since the shape between them may consist of other pieces.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/extensions.hpp"
#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "ops/edit_routines.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/runs.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "connect_fixtures.hpp"

namespace cv::edit::parallel_track {
namespace {

// "Test": s188, c30 (R360, 30°) and the flex track fx (470 mm pieces).
const tracklib::Library &library() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and the tests share one library.
    static const tracklib::Library lib = test::make_library({test::system_file(
        "test", "Test",
        {test::straight("s188", 188), test::curve("c30", 360, 30),
         test::flex_part("fx", 470)})});
    return lib;
}

// The returned reference points into l.edges, so adding another edge may invalidate it. Finish
// setting heights and layer on one edge before adding the next; adding nodes does not disturb it.
Edge &add_edge(Layout &l, std::string id, std::string a, std::string b, Geometry g) {
    Edge &e = l.edges.emplace_back(cv::test::edge(std::move(id), std::move(a), std::move(b), std::move(g)));
    // No part of the test library is called "x", so a counterpart found for such an edge has to
    // come from its geometry and not from its part number.
    e.source.part_no = "x";
    return e;
}

// Adds the node alone. An edge keeps its own end heights, so a test with heights has to set both
// the z here and the edge's height_a and height_b.
void add_node(Layout &l, std::string id, Vec2 p, double z = 0) {
    l.nodes.push_back({std::move(id), {p.x, p.y, z}});
}

// One edge alone, from n0 to n1, open at both ends.
Layout single(Geometry g) {
    Layout l;
    const Edge &e = add_edge(l, "e1", "n0", "n1", std::move(g));
    add_node(l, "n0", pose_at(e.geometry, 0).pos);
    add_node(l, "n1", pose_at(e.geometry, length(e.geometry)).pos);
    l.track_ends = {{"n0", false}, {"n1", false}};
    return l;
}

// The tests read the result from `l` itself after a success, so whoever needs the earlier plan has
// to copy it first.
Result<EditOutcome> run(Layout &l, const EditCommand &c) {
    return test::apply_on_copy(l, library(), c);
}

// Gives two positions for each edge, its a node and then its b node, in the order of the ids. So
// front() is the first edge's a end and back() the last edge's b end. Each id must name an edge of
// `l` whose nodes exist, as the lookups are dereferenced directly.
std::vector<Vec2> node_positions(const Layout &l, const std::vector<std::string> &edges) {
    std::vector<Vec2> out;
    for (const std::string &id : edges) {
        const Edge *e = edge_by_id(l, id);
        out.push_back(node_by_id(l, e->a)->pos.xy());
        out.push_back(node_by_id(l, e->b)->pos.xy());
    }
    return out;
}

void expect_near(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.y, want.y, 1e-6);
}

// The bound itself is excluded: 188.19 and 187.81 are 0.19 mm off the 188 mm straight and still
// get it, while 188.2 and 187.8 are 0.2 mm off and become flex.
TEST(ParallelTrack, StraightGetsItsPieceOnlyWithinTwoTenths) {
    for (auto [len, piece] : {std::pair{188.19, true}, std::pair{187.81, true},
                              std::pair{188.2, false}, std::pair{187.8, false}}) {
        Layout l = single(Straight{{0, 0}, {len, 0}});
        // The side is counted along the run's direction. Were the run walked from n1 to n0, side 1
        // would mean y = -50 and the positions expected below would not hold.
        ASSERT_TRUE(grade::run_of_edge(l, "e1")->steps[0].forward);
        auto r = run(l, EditCommand(Parallel{"e1", 1, 50, "Test"}));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->label, "Parallel track at 50.0 mm");
        EXPECT_EQ(r->key, "ed-parallel");
        EXPECT_EQ(r->args, (IssueArgs{{"mm", IssueNum{50, 1}}}));
        ASSERT_EQ(r->changed.size(), 1u);
        if (piece) {
            // Pieces and flex are numbered separately, so the first new one of either kind ends in
            // 1.
            EXPECT_EQ(r->changed[0], "p1") << len;
            EXPECT_TRUE(r->warnings.empty());
        } else {
            EXPECT_EQ(r->changed[0], "flex1") << len;
            EXPECT_EQ(warning_texts(r->warnings),
                      (std::vector<std::string>{"1 piece(s) have no counterpart in Test and are flex"}));
        }
        // Laid free at the offset start; both its ends stay open.
        auto at = node_positions(l, r->changed);
        expect_near(at.front(), {0, 50});
        // Only y is compared at the far end, because x depends on what was laid: beside a source
        // of 188.19 mm the straight piece ends after 188 mm.
        EXPECT_NEAR(at.back().y, 50, 1e-6);
        EXPECT_EQ(parallel::open_ends_on(l, r->changed).size(), 2u);
    }
}

TEST(ParallelTrack, SideSignPicksTheSide) {
    // Only the sign counts, not the size: -0.5 gives the full 40 mm to the negative side, not 20.
    // Zero is taken as positive.
    for (auto [side, y] : {std::pair{1.0, 40.0}, std::pair{0.0, 40.0}, std::pair{-1.0, -40.0},
                           std::pair{-0.5, -40.0}}) {
        Layout l = single(Straight{{0, 0}, {188, 0}});
        // Calls the routine beneath the command directly, so `l` is changed in place without the
        // copying that run() goes through.
        auto r = connect::parallel(l, library(), "e1", side, 40, "Test");
        ASSERT_TRUE(r.ok()) << r.error();
        expect_near(node_positions(l, r->changed).front(), {0, y});
    }
}

TEST(ParallelTrack, LeftTurningCurveIsPlacedThroughItsSecondPort) {
    // R437.5 turning by −30°; 77.5 mm to its outside gives R360.
    Layout l = single(Arc{{0, -437.5}, 437.5, 0, -30});
    // The arc starts at the origin with heading 0 and its centre at negative y. Side -1 also
    // points to negative y, so the new radius is 437.5 - 77.5 = 360, exactly that of c30.
    auto r = run(l, EditCommand(Parallel{"e1", -1, 77.5, "Test"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->warnings.empty());
    ASSERT_EQ(l.plan_edits.added.size(), 1u);
    EXPECT_EQ(l.plan_edits.added[0].part_no, "c30");
    // Entered through its first port c30 turns by +30°, so an arc of -30° can only be had by
    // laying it from the other end, port 1.
    EXPECT_EQ(l.plan_edits.added[0].port, 1u);
    const Arc want{{0, -437.5}, 360, 0, -30};
    std::vector<Vec2> ends{pose_at(want, 0).pos, pose_at(want, length(want)).pos};
    // Laying the piece through port 1 swaps which of its ends lies at the arc's start, so each
    // node may match either end of the wanted arc.
    for (const Vec2 &p : node_positions(l, r->changed)) {
        const double d = std::min(Vec2::distance(p, ends[0]), Vec2::distance(p, ends[1]));
        EXPECT_LT(d, 1e-6) << p.x << ", " << p.y;
    }
}

TEST(ParallelTrack, ChainTakesHeightsAndLayerOfTheRun) {
    // e1 straight 188 (10 → 20 mm high, layer "upper"), then e2 a drawn
    // line (no counterpart: flex) on to (400, 0) at 30 mm.
    Layout l;
    Edge &e1 = add_edge(l, "e1", "n0", "n1", Straight{{0, 0}, {188, 0}});
    e1.height_a = 10;
    e1.height_b = 20;
    e1.layer = "upper";
    Edge &e2 = add_edge(l, "e2", "n1", "n2", Polyline{{{188, 0}, {300, 0}, {400, 0}}});
    e2.height_a = 20;
    e2.height_b = 30;
    e2.layer = "other";
    add_node(l, "n0", {0, 0}, 10);
    add_node(l, "n1", {188, 0}, 20);
    add_node(l, "n2", {400, 0}, 30);
    l.track_ends = {{"n0", false}, {"n2", false}};

    // The command names e2, yet the new track starts beside e1: without a list of chosen edges the
    // whole run is followed, and the changed ids come in the run's order.
    auto r = run(l, EditCommand(Parallel{"e2", 1, 50, "Test"}));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->changed.size(), 2u);
    EXPECT_EQ(r->changed[0], "p1");
    EXPECT_EQ(r->changed[1], "flex1");
    EXPECT_EQ(warning_texts(r->warnings),
              (std::vector<std::string>{"1 piece(s) have no counterpart in Test and are flex"}));
    // The flex goes on from the piece's end; only the chain's two far ends are open.
    ASSERT_EQ(l.plan_edits.flex.size(), 1u);
    EXPECT_EQ(l.plan_edits.flex[0].from, (EdgeEnd{"p1", End::B}));
    EXPECT_EQ(l.plan_edits.flex[0].part_no, "fx");
    EXPECT_EQ(parallel::open_ends_on(l, r->changed).size(), 2u);
    for (const std::string &id : r->changed) {
        const Edge *e = edge_by_id(l, id);
        // Both new edges take the layer of e1, where the run starts, even though the command named
        // e2 and that one lies on "other".
        EXPECT_EQ(e->layer, "upper") << id;
        for (End end : {End::A, End::B}) {
            const Node *n = node_by_id(l, e->node_at(end));
            // The source runs along x, so its offset keeps the same x values: the new nodes lie
            // near 0, 188 and 400. The limits 1 and 189 sort them into the three heights 10, 20
            // and 30.
            const double want = n->pos.x < 1 ? 10 : (n->pos.x < 189 ? 20 : 30);
            EXPECT_DOUBLE_EQ(n->pos.z, want) << n->id;
            // The height is stored twice, at the node and at the edge's end, and both have to
            // agree.
            EXPECT_DOUBLE_EQ(end == End::A ? e->height_a : e->height_b, want) << id;
        }
    }
}

TEST(ParallelTrack, FailuresLeaveTheLayoutUnchanged) {
    struct Case {
        Layout layout;
        Parallel command;
        const char *message;
    };
    // Three different reasons to refuse: an edge that does not exist, an offset larger than the
    // radius (360 - 400 = -40), and a spacing that is not a finite number.
    const Case cases[] = {
        {single(Straight{{0, 0}, {188, 0}}), {"nope", 1, 50, "Test"}, "no run at nope: the plan has no edge nope"},
        // R360 turning toward +90°, offset 400 mm toward its centre.
        {single(Arc{{0, 360}, 360, 0, 30}), {"e1", 1, 400, "Test"},
         "e1: the parallel track's radius would be -40 mm"},
        {single(Straight{{0, 0}, {188, 0}}),
         {"e1", 1, std::numeric_limits<double>::quiet_NaN(), "Test"},
         "spacing nan mm: it must be a finite number"},
    };
    for (const Case &c : cases) {
        // Works on a copy so that the untouched c.layout remains to compare with. The comparison
        // covers the whole layout, so even a leftover node or a half-laid piece would show.
        Layout l = c.layout;
        auto r = run(l, EditCommand(c.command));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
        EXPECT_EQ(l, c.layout);
    }
}

// Edges e01, e02, … joined end to end through n0, n1, …; a closed chain
// ends at n0 again.
Layout chain_of(const std::vector<Geometry> &pieces, bool closed = false) {
    // Needs at least one piece, and each piece has to start where the one before it ended, since a
    // joint's node is placed from the end of the earlier piece alone.
    Layout l;
    add_node(l, "n0", pose_at(pieces.front(), 0).pos);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // In a closed chain the last edge ends at the existing n0 and no further node is added. A
        // second node at the same spot would leave the loop open in the graph although it looks
        // closed in the plan.
        const bool last = closed && i + 1 == pieces.size();
        const std::string b = last ? "n0" : fmt::format("n{}", i + 1);
        add_edge(l, fmt::format("e{:02}", i + 1), fmt::format("n{}", i), b, pieces[i]);
        if (!last)
            add_node(l, b, pose_at(pieces[i], length(pieces[i])).pos);
    }
    return l;
}

TEST(ParallelTrack, BesideTheChosenEdgesOnlyEachUnbrokenStretchAsOneTrack) {
    std::vector<Geometry> straights;
    for (int i = 0; i < 4; ++i)
        straights.push_back(Straight{{188.0 * i, 0}, {188.0 * (i + 1), 0}});
    // Twelve R410 30° curves round (0, 410): 50 mm inside them lie the c30s.
    std::vector<Geometry> circle;
    // Each arc starts at the heading where the previous one ended, 30° further on, so twelve of
    // them make the full 360°.
    for (int i = 0; i < 12; ++i)
        circle.push_back(Arc{{0, 410}, 410, 30.0 * i, 30});
    struct Case {
        const char *what;
        Layout layout;
        std::string edge;
        std::vector<std::string> only;
        std::size_t pieces, open_ends;
    };
    // An empty list means the whole run; otherwise the listed edges are added to the named one.
    // Open ends count the separate tracks: e01 and e03 with a gap between them give two tracks and
    // four ends, e12, e01 and e02 join across n0 into one track with two ends, and the full circle
    // closes on itself and has none.
    const Case cases[] = {
        {"the whole run", chain_of(straights), "e02", {}, 4, 2},
        {"two pieces in the middle", chain_of(straights), "e02", {"e03"}, 2, 2},
        {"two pieces apart", chain_of(straights), "e01", {"e03"}, 2, 4},
        {"over a loop's start", chain_of(circle, true), "e12", {"e01", "e02"}, 3, 2},
        {"a whole loop", chain_of(circle, true), "e05",
         {"e01", "e02", "e03", "e04", "e06", "e07", "e08", "e09", "e10", "e11", "e12"}, 12, 0},
    };
    for (const Case &c : cases) {
        Layout l = c.layout;
        auto r = run(l, EditCommand(Parallel{c.edge, 1, 50, "Test", c.only}));
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        EXPECT_EQ(r->changed.size(), c.pieces) << c.what;
        EXPECT_EQ(parallel::open_ends_on(l, r->changed).size(), c.open_ends) << c.what;
        // Each new piece lies 50 mm beside one it follows, none beside the others.
        std::set<std::string> followed(c.only.begin(), c.only.end());
        followed.insert(c.edge);
        for (const std::string &id : r->changed) {
            // The middle of the new piece is used, as its ends lie beside a joint and would belong
            // to two source edges equally.
            const Vec2 mid = pose_at(edge_by_id(l, id)->geometry, length(edge_by_id(l, id)->geometry) / 2).pos;
            std::string beside;
            for (const Edge &e : c.layout.edges)
                if (std::abs(project(e.geometry, mid).distance - 50) < 1e-3 &&
                    project(e.geometry, mid).along > 1 && project(e.geometry, mid).along < length(e.geometry) - 1)
                    beside = e.id;
            // With no list of chosen edges every edge of the run is allowed, so this is skipped.
            // Otherwise a piece beside no source edge leaves the name empty and fails too.
            EXPECT_TRUE(c.only.empty() || followed.contains(beside)) << c.what << ": " << id << " beside " << beside;
        }
    }
    // An edge that is no track is named.
    Layout l = chain_of(straights);
    // One unknown id among the chosen edges refuses the whole command, although e01 and e02 could
    // be followed.
    auto r = run(l, EditCommand(Parallel{"e01", 1, 50, "Test", {"e02", "gone"}}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no run at gone: the plan has no edge gone");
}

// ---- the built-in catalogue --------------------------------------------------------

double heading_gap(double a, double b) {
    // Adding 540 makes the inner remainder positive before the second one is taken, so the result
    // is the shorter way round, from 0 to 180. For 350 and 10: 340 + 540 = 880, which leaves 160,
    // less 180 is -20, so the gap is 20.
    const double d = std::fmod(std::fmod(a - b, 360.0) + 540.0, 360.0) - 180.0;
    return std::abs(d);
}

// The pose `s` mm to the right of the run's end (or start), heading on:
// where a true parallel curve ends, whatever the shape between.
Pose beside(const Layout &l, const RunStep &step, bool at_end, double s) {
    const Edge *e = edge_by_id(l, step.edge);
    const double len = length(e->geometry);
    // A run may pass an edge from B to A. Its start is then the edge's far end, so the far end is
    // wanted when both flags are true or both are false.
    const bool far = at_end == step.forward;
    Pose p = pose_at(e->geometry, far ? len : 0);
    // The edge's own pose heads from A to B, so it is turned round when the run goes the other
    // way.
    if (!step.forward)
        p.heading += 180;
    // At heading 0 this normal is (0, 1), so a positive `s` moves toward positive y and a negative
    // one to the other side. The heading itself stays as it was.
    const double h = p.heading * std::numbers::pi / 180;
    p.pos = p.pos + Vec2{-std::sin(h), std::cos(h)} * s;
    return p;
}

// One catalogue piece "p1" laid free at (0, 0) heading 0 through `port`.
Layout one_piece(const char *system, const char *part, std::size_t port = 0) {
    Layout l;
    AddedPiece source;
    source.id = "p1";
    source.system = system;
    source.part_no = part;
    source.port = port;
    source.pose = Pose{{0, 0}, 0};
    // A fatal gtest assertion needs a function returning void, so a piece that cannot be laid is
    // reported here and the caller still gets the layout.
    EXPECT_TRUE(add_piece::add_piece(l, tracklib::Library::global(), source).ok()) << part;
    return l;
}

TEST(ParallelTrackInTheCatalogue, CurvesAndTurnoutsOfSeveralSystemsGetConcentricTrack) {
    struct Case {
        const char *system;
        const char *part;
        std::size_t port; // through which the source piece is laid: 1 turns a curve the other way
        const char *edge;
        double spacing;
    };
    const Case cases[] = {
        {"Maerklin H0 C", "24130", 0, "p1", 77.5},
        {"Maerklin H0 C", "24130", 1, "p1", 77.5},
        {"Maerklin H0 C", "24611", 0, "p1.diverging", 77.5},
        {"Maerklin H0 C", "24612", 0, "p1.diverging", 77.5},
        {"Roco Line H0", "42423", 0, "p1", 61.6},
        {"Roco Line H0", "42423", 1, "p1", 61.6},
        {"Roco Line H0", "42440", 0, "p1.diverging", 61.6},
        {"Roco Line H0", "42441", 0, "p1.diverging", 61.6},
        {"PIKO A", "55212", 0, "p1", 61.88},
        {"PIKO A", "55212", 1, "p1", 61.88},
        {"PIKO A", "55220", 0, "p1.diverging", 61.88},
        {"PIKO A", "55221", 0, "p1.diverging", 61.88},
        {"Peco H0 SeTrack", "ST-225", 0, "p1", 67},
        {"Peco H0 SeTrack", "ST-225", 1, "p1", 67},
        {"Peco H0 SeTrack", "ST-240", 0, "p1.diverging", 67},
        {"Peco H0 SeTrack", "ST-241", 0, "p1.diverging", 67},
    };
    const tracklib::Library &lib = tracklib::Library::global();
    // Each source is tried on both sides, so the offset once widens the curve and once tightens
    // it.
    for (const Case &c : cases)
        for (double side : {1.0, -1.0}) {
            const std::string what = fmt::format("{} {} port {} side {}", c.system, c.part, c.port, side);
            Layout l = one_piece(c.system, c.part, c.port);
            // The run must be this one edge alone, or its start and end would not be those of the
            // curve under test.
            const std::optional<TrackRun> along = grade::run_of_edge(l, c.edge);
            ASSERT_TRUE(along && along->steps.size() == 1) << what;
            const double s = side * c.spacing;
            // Both target poses are taken before the command runs, because it changes `l`.
            const Pose start = beside(l, along->steps[0], false, s);
            const Pose end = beside(l, along->steps[0], true, s);

            auto r = test::apply_on_copy(l, lib, EditCommand(Parallel{c.edge, side, c.spacing, c.system}));
            ASSERT_TRUE(r.ok()) << what << ": " << r.error();
            const std::vector<parallel::OpenEnd> ends = parallel::open_ends_on(l, r->changed);
            ASSERT_EQ(ends.size(), 2u) << what;
            bool began = false, ended = false;
            // The open ends are told apart by position, within 0.5 mm, so their order does not
            // matter.
            for (const parallel::OpenEnd &o : ends) {
                const Vec2 at{o.pose.x, o.pose.y};
                if (Vec2::distance(at, start.pos) < 0.5) {
                    began = true;
                    // An open end heads outward, away from its track. At the start that is against
                    // the run's direction, hence the 180°; at the other end it is the run's own
                    // heading.
                    EXPECT_LT(heading_gap(o.pose.heading, start.heading + 180), 0.5) << what;
                }
                if (Vec2::distance(at, end.pos) < 0.5) {
                    ended = true;
                    EXPECT_LT(heading_gap(o.pose.heading, end.heading), 0.5) << what;
                }
            }
            EXPECT_TRUE(began) << what << ": starts beside the source's start";
            EXPECT_TRUE(ended) << what << ": ends at (" << end.pos.x << ", " << end.pos.y << ") heading "
                               << end.heading;
        }
}

TEST(ParallelTrackInTheCatalogue, BesideTheCTrackCurveLiesItsNeighbourInTheSameArc) {
    const tracklib::Library &lib = tracklib::Library::global();
    Layout l = one_piece("Maerklin H0 C", "24130");
    // The source curve bends toward negative y round (0, -360), so side 1 is its outside and the
    // new radius is 360 + 77.5 = 437.5.
    auto r = test::apply_on_copy(l, lib, EditCommand(Parallel{"p1", 1, 77.5, "Maerklin H0 C"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->warnings.empty());
    ASSERT_EQ(l.plan_edits.added.size(), 2u);
    EXPECT_EQ(l.plan_edits.added[1].part_no, "24230");
    const Arc *arc = std::get_if<Arc>(&edge_by_id(l, "p2")->geometry);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->centre.x, 0, 1e-6);
    EXPECT_NEAR(arc->centre.y, -360, 1e-6);
    EXPECT_NEAR(arc->radius, 437.5, 1e-6);
    const std::vector<parallel::OpenEnd> ends = parallel::open_ends_on(l, r->changed);
    ASSERT_EQ(ends.size(), 2u);
    // The end with the larger x is the far one. On the arc of 437.5 mm round (0, -360) it lies at
    // x = 437.5 · sin 30° = 218.75 and y = 437.5 · cos 30° - 360, about 18.9.
    const EndPose far = ends[0].pose.x > ends[1].pose.x ? ends[0].pose : ends[1].pose;
    EXPECT_NEAR(far.x, 218.75, 0.05);
    EXPECT_NEAR(far.y, 18.9, 0.05);
    EXPECT_LT(heading_gap(far.heading, -30), 1e-6);
}

TEST(ParallelTrackInTheCatalogue, StretchesMeetingAtATurnoutKeepOneSide) {
    // PIKO A: the turnout p1 at (0, 0) heading 0 and the straight p2 laid
    // from its toe the other way, so that p2's run leaves the toe as the
    // turnout's straight road does, in the opposite direction.
    const tracklib::Library &lib = tracklib::Library::global();
    Layout l = one_piece("PIKO A", "55220");
    // The toe was laid at the origin, so it is the open end of the straight road found there; the
    // new straight is then joined to that end.
    std::optional<EdgeEnd> toe;
    for (const parallel::OpenEnd &o : parallel::open_ends_on(l, {"p1.straight"}))
        if (std::hypot(o.pose.x, o.pose.y) < 0.5)
            toe = o.end;
    ASSERT_TRUE(toe);
    ASSERT_TRUE(test::apply_on_copy(l, lib, EditCommand(AddPiece{"PIKO A", "55200", toe, 0, {}, {}})).ok());
    for (double side : {-1.0, 1.0}) {
        Layout with = l;
        auto r = test::apply_on_copy(with, lib,
                                     EditCommand(Parallel{"p1.straight", side, 61.88, "PIKO A", {"p2"}}));
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_EQ(r->changed.size(), 2u);
        // Both on the side that p1's straight road names, x either side of the toe.
        for (const std::string &id : r->changed) {
            const Edge *e = edge_by_id(with, id);
            const Vec2 mid = pose_at(e->geometry, length(e->geometry) / 2).pos;
            // Were the side read along each stretch's own direction, the track beside p2 would
            // land at y = -61.88 for side 1, opposite the one beside p1.
            EXPECT_NEAR(mid.y, side * 61.88, 1e-3) << id << " side " << side;
        }
    }
}

// Beside a car system's guide lies another guide, whatever railway system
// is chosen: of the guide's own tape, flagged, with no railway warning, and
// the car rules then find the two lanes too close for trucks to pass.
TEST(ParallelTrackInTheCatalogue, BesideAGuideLiesAGuide) {
    const tracklib::Library &lib = tracklib::Library::global();
    Layout l;
    AddFlex tape;
    tape.free_start = FreeEnd{0, 0, 0};
    tape.free_end = FreeEnd{600, 0, 0};
    tape.part_no = "tape";
    auto laid = apply_command(l, lib, Extensions{}, EditCommand(tape));
    ASSERT_TRUE(laid.ok()) << laid.error();
    ASSERT_TRUE(l.edges.front().guide);
    auto r = apply_command(l, lib, Extensions{},
                           EditCommand(Parallel{l.edges.front().id, 1, 30, "Maerklin H0 C"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front().text;
    ASSERT_FALSE(r->changed.empty());
    for (const std::string &id : r->changed) {
        const Edge *e = edge_by_id(l, id);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->guide) << id;
        // The new lane is tape as well, although the command named a railway system with flex
        // track of its own.
        EXPECT_EQ(e->source.leg, "tape") << id;
    }
    ASSERT_EQ(l.plan_edits.flex.size(), 2u);
    EXPECT_TRUE(l.plan_edits.flex.back().guide);
    std::size_t pinches = 0;
    // The minimum radius rules must stay quiet for both lanes, while the violations of the passing
    // rules are added up: the pair counts once, not once for each lane.
    for (const drc::RuleResult &res : drc::check(l, lib, std::nullopt, nullptr).results) {
        EXPECT_TRUE(res.rule.kind != drc::RuleKind::min_radius || res.violations.empty())
            << res.scope;
        if (res.rule.kind == drc::RuleKind::car_passing)
            pinches += res.violations.size();
    }
    EXPECT_EQ(pinches, 1u) << "two lanes 30 mm apart";
}

TEST(ParallelTrack, TrackLaidOverOtherTrackIsReported) {
    // e1 along x, e2 77.5 mm to its right: a parallel at 77.5 mm to the
    // right lies on e2, one to the left lies free.
    Layout l = single(Straight{{0, 0}, {188, 0}});
    const Edge &e2 = add_edge(l, "e2", "m0", "m1", Straight{{0, 77.5}, {188, 77.5}});
    add_node(l, "m0", pose_at(e2.geometry, 0).pos);
    add_node(l, "m1", pose_at(e2.geometry, 188).pos);
    l.track_ends.push_back({"m0", false});
    l.track_ends.push_back({"m1", false});
    // Copied before the first command, so that the second one starts without the track just laid
    // over e2.
    Layout free = l;
    auto r = run(l, EditCommand(Parallel{"e1", 1, 77.5, "Test"}));
    ASSERT_TRUE(r.ok()) << r.error();
    // The warning is the checks' own finding.
    ASSERT_EQ(r->warnings.size(), 1u);
    EXPECT_EQ(r->warnings.front().key, "issue-over-track");
    EXPECT_TRUE(r->warnings.front().text.starts_with("p1 lies over e2 at (")) << r->warnings.front().text;
    // The checks run on the plan as the command left it, and must give the very text the command
    // warned with.
    const std::vector<Issue> found = Extensions::make().run_checks(l, library());
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Issue &i) {
        return i.check == "over_track" && i.message == r->warnings.front().text;
    }));
    // To the left the new track lies at y = -77.5, which is 155 mm from e2 and so clear of it.
    r = run(free, EditCommand(Parallel{"e1", -1, 77.5, "Test"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front().text;
}

} // namespace
} // namespace cv::edit::parallel_track
