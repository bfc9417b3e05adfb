// Clicks on the plan: what the Select and developer tools pick and make,
// what a secondary click records, run-mode turnout and turntable clicks,
// and a viewer hearing of a selection made by a click.

#include <cmath>
#include <numeric>
#include <tuple>

#include <gtest/gtest.h>

#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/plan_objects/turntable.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/join.hpp"
#include "cv/server/core_sim.hpp"
#include "harness/driver.hpp"
#include "harness/net.hpp"
#include "plan_app.hpp"
#include "ui/canvas/canvas_kept.hpp"

namespace cv::gui::test {
namespace {

using K = Selection::Kind;
using T = CanvasTarget;

// Zoom 1: the pick radius is 12 mm.
void ready(App &ed) {
    // These tests call canvas_click without drawing a frame, so the drawn data that clicks read,
    // such as turnout marks and paths, is rebuilt here. Call this again after the layout or the
    // mode changes, or a click is judged against the old drawing.
    ed.view.zoom = 1;
    ed.drawn.refresh(ed.layout(), ed.layout_revision);
    ed.drawn.refresh_filters(ed.layout(), ed.view_filters);
}

// e1 … e6 along x; a turnout whose first leg is e2 (drawn at its middle,
// (150, 0)), a rail gap at (250, 0), a point sensor at (350, 0), a section
// over e5; track ends at n0 and n6.
Layout select_plan() {
    // Each piece is 100 mm long, so eN runs from x = 100 (N - 1) to 100 N, between the nodes
    // n(N-1) and nN. Offsets along a piece follow from that: g1 at 50 on e3 lies at 200 + 50 =
    // 250.
    Layout l = chain(6);
    Turnout t;
    t.id = "w";
    t.node = "n1";
    // Toe and leg meet at n1: the toe is the far end of e1, the leg begins at the near end of e2.
    t.toe = EdgeEnd{"e1", End::B};
    t.legs = {{"straight", {"e2", End::A}}};
    t.positions = {{"straight", 0, {}}};
    l.turnouts.push_back(t);
    l.gaps.push_back(Gap{"g1", "e3", 50, Rail::both});
    PointSensor p;
    p.id = "p1";
    p.edge = "e4";
    p.offset_mm = 50;
    l.point_sensors.push_back(p);
    Section s;
    s.id = "s1";
    // The interval covers the whole of e5, x = 400 to 500, and leaves e6 free, so the same kind of
    // click gives a section on one piece and a piece on the next.
    s.intervals = {{"e5", 0, 100}};
    l.sections.push_back(s);
    return l;
}

using CanvasClick = PlanAppTest;

TEST_F(CanvasClick, SelectTakesTheFirstObjectThatApplies) {
    struct Case {
        const char *what;
        Vec2 at;
        Selection expected;
    };
    // With p = 12 the turnout reaches 14.4 mm and a track end 18 mm. (163, 0) is 13 mm from the
    // mark at 150, outside the plain radius and right on e2, yet the turnout wins. (615, 0) is 15
    // mm past n6, too far for a piece but not for the end. (540, 3) lies 40 mm along e6, which
    // starts at 500.
    const std::vector<Case> cases{
        {"a turnout within 1.2 p beats the nearer piece", {163, 0}, {K::Turnout, "w", 0}},
        {"a point sensor", {355, 2}, {K::PointSensor, "p1", 0}},
        {"a gap", {250, 1}, {K::Gap, "g1", 0}},
        {"a track end within 1.5 p", {615, 0}, {K::TrackEnd, "n6", 0}},
        {"track in a section selects the section", {450, 2}, {K::Section, "s1", 0}},
        {"a piece with the offset along it", {540, 3}, {K::Piece, "e6", 0, 40}},
        {"nothing", {300, 80}, {}},
    };
    App &a = with(select_plan());
    ready(a);
    for (const Case &c : cases) {
        // A leftover selection goes in before each click, so a click that did nothing would show;
        // the click on empty plan must clear it too.
        a.selection = Selection{K::Other, "before", 0};
        canvas_click::primary(a, c.at);
        EXPECT_EQ(a.selection.kind, c.expected.kind) << c.what;
        EXPECT_EQ(a.selection.id, c.expected.id) << c.what;
        EXPECT_NEAR(a.selection.at, c.expected.at, 1e-9) << c.what;
    }
    // The last case hit nothing and emptied the selection, yet the set of selected edges still
    // holds e6, the piece under the click before it.
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e6"}));
}

TEST_F(CanvasClick, GapToolSelectsAnExistingGapAndAddsOneElsewhere) {
    App &a = with(select_plan());
    a.tool = Tool::Gap;
    ready(a);
    // 1 mm from g1, within the pick radius: the gap is selected and the plan stays as it was, so
    // no undo step appears.
    canvas_click::primary(a, {251, 0});
    EXPECT_EQ(a.selection, (Selection{K::Gap, "g1", 0}));
    EXPECT_EQ(a.layout().gaps.size(), 1u);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    // 20 mm from g1 is out of its reach, so a gap is added on e3 at 270 - 200 = 70 mm.
    canvas_click::primary(a, {270, 0});
    ASSERT_EQ(a.layout().gaps.size(), 2u);
    EXPECT_EQ(a.selection.kind, K::Gap);
    // The new gap is appended, so it is found at index 1. Its id is read back from the layout,
    // since the edit chooses it.
    EXPECT_EQ(a.selection.id, a.layout().gaps[1].id);
    EXPECT_NEAR(a.layout().gaps[1].offset_mm, 70, 1e-9);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    // Off the track: nothing.
    ready(a);
    canvas_click::primary(a, {270, 90});
    EXPECT_EQ(a.layout().gaps.size(), 2u);
}

TEST_F(CanvasClick, PlacingAConsistTwiceKeepsOnlyTheNewerPlacement) {
    App &a = with(select_plan());
    a.tool = Tool::PlaceTrain;
    ready(a);
    // The click is on track, at e6, so only the empty consist name can keep the placement from
    // being made.
    canvas_click::primary(a, {540, 0});
    EXPECT_TRUE(a.trains.placements.empty()) << "no consist chosen";
    a.place_consist = "c1";
    a.place_heading = Dir::BtoA;
    // Another consist's placement stands in the list first, to show that placing c1 again replaces
    // c1's entry and no other.
    a.trains.placements.push_back(Placement{"other", TrackPos{"e1", 10, Dir::AtoB}, {}});
    // These clicks fall 20 and 60 mm along e6. Only the 60 may remain, in the entry after "other".
    canvas_click::primary(a, {520, 0});
    canvas_click::primary(a, {560, 0});
    ASSERT_EQ(a.trains.placements.size(), 2u);
    EXPECT_EQ(a.trains.placements[0].consist, "other");
    EXPECT_EQ(a.trains.placements[1].consist, "c1");
    EXPECT_EQ(a.trains.placements[1].front.edge, "e6");
    EXPECT_NEAR(a.trains.placements[1].front.offset_mm, 60, 1e-9);
    EXPECT_EQ(a.trains.placements[1].front.heading, Dir::BtoA);
    EXPECT_TRUE(a.trains_dirty && a.sim_stale && a.vehicles_stale);
    EXPECT_EQ(a.status, "Placed c1");
}

TEST_F(CanvasClick, SecondaryClickTargetsInTheirOrder) {
    // Two pieces 3 mm apart (a near gap at 101.5), a board below them.
    Layout l = chain(2, 3);
    Board b;
    b.outline = {{0, 200}, {300, 200}, {300, 500}, {0, 500}};
    l.boards.push_back(b);
    App &a = with(l);
    ready(a);
    const std::string n0 = a.layout().nodes.front().id;
    struct Case {
        const char *what;
        bool run;
        Vec2 at;
        T expected;
    };
    // The expected near gap is taken from find_gaps(), so that its distance, angle, height and
    // middle compare equal as a whole with the target the click records.
    const NearGap gap = find_gaps(a.layout()).at(0);
    // At x = 101.5 the ends of e1 (100) and e2 (103) are equally far, and run mode reports e1's.
    // The point (2, 0) is on e1 as well as near its end, and the end wins. (150, 203) is 3 mm
    // inside the board's first side, which runs along y = 200.
    const std::vector<Case> cases{
        {"a near gap",
         false,
         {101.5, 1},
         {T::NearGap{gap.first, gap.second, gap.distance_mm, gap.angle_deg, gap.height_mm,
                     gap.middle}}},
        {"in run mode no near gap: the open end",
         true,
         {101.5, 1},
         {T::OpenEnd{EdgeEnd{"e1", End::B}, "n1"}}},
        {"an open end before its piece", false, {2, 0}, {T::OpenEnd{EdgeEnd{"e1", End::A}, n0}}},
        {"a piece", false, {50, 5}, {T::Piece{"e1", 50}}},
        {"a board side", false, {150, 203}, {T::BoardSide{0, 0}}},
        {"nothing", false, {800, 800}, {}},
    };
    for (const Case &c : cases) {
        // The flag is set directly, not through set_run_mode(), so the cases differ in the flag
        // and the point alone.
        a.run_mode = c.run;
        canvas_click::secondary(a, c.at);
        // The target is set even when nothing was hit: it then holds an empty value. The optional
        // tells that a click was recorded, the value inside tells what it met.
        ASSERT_TRUE(a.context_target) << c.what;
        EXPECT_EQ(*a.context_target, c.expected) << c.what;
        EXPECT_EQ(a.context_point, c.at);
        EXPECT_EQ(a.side_point, c.at);
    }
}

TEST_F(CanvasClick, BoardSidesOfHiddenOrLockedBoardsAreNotPicked) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {300, 0}, {300, 300}};
    b.layer = "top";
    l.boards.push_back(b);
    Layer top;
    top.name = "top";
    l.layers.push_back(top);
    // The point clicked is 4 mm from the first side, well within 12 mm, so the layer's flags alone
    // decide. Either flag by itself is enough to keep the side from being picked.
    for (auto [hidden, locked, found] :
         {std::tuple{false, false, true}, {false, true, false}, {true, false, false}}) {
        l.layers[0].hidden = hidden;
        l.layers[0].locked = locked;
        // The layout is handed over anew in each round, because the flags were changed in the
        // local copy and not in the app's plan.
        App &a = with(l);
        ready(a);
        EXPECT_EQ(pick::board_side(a, {150, 4}, 12).has_value(), found) << hidden << locked;
        canvas_click::secondary(a, {150, 4});
        EXPECT_EQ(std::holds_alternative<T::BoardSide>(a.context_target->value), found);
    }
}

TEST_F(CanvasClick, HoverLabelNamesThePieceUnderThePointer) {
    Layout l = chain(2); // pieces of the part 24188
    // e2 gets a number that no part library has. Its label keeps the number and the two separating
    // blanks, with an empty name after them.
    l.edges[1].source.part_no = "no-such-part";
    App &a = with(l);
    ready(a);
    struct Case {
        const char *what;
        bool developer;
        Vec2 at;
        std::optional<std::string> expected;
    };
    // In developer mode the label gives the edge id, the part number, and the offset over the
    // piece's length, here 50 of 100 mm.
    const std::vector<Case> cases{
        {"the part and its name", false, {50, 3}, "24188  Straight 188.3 mm"},
        {"a part no system has", false, {150, 3}, "no-such-part  "},
        {"developer mode", true, {50, 3}, "e1 (24188) 50/100 mm"},
        {"off the track", false, {50, 30}, std::nullopt},
    };
    for (const Case &c : cases) {
        a.developer = c.developer;
        EXPECT_EQ(pick::hover_label(a, c.at, 12, a.layout_systems()), c.expected) << c.what;
    }
}

// The piece under the pointer is the first in the plan's order within the
// radius, also where a later one lies nearer; a later piece is found where
// it alone is in reach, and none where no piece is.
TEST_F(CanvasClick, PieceUnderThePointerIsTheFirstWithinTheRadius) {
    Layout l = chain(3, 10); // e1 0..100, e2 110..210, e3 220..320 along x
    App &a = with(l);
    ready(a);
    struct Case {
        const char *what;
        Vec2 at;
        std::optional<pick::PieceAt> expected;
    };
    // (108, 0) is 8 mm past e1 and 2 mm before e2: both are in reach and e1 comes first. Its
    // offset stops at the piece's end, 100. The plan ends at 320, so 331 is 11 mm off and still
    // finds e3, while 333 is 13 mm off and finds nothing.
    const std::vector<Case> cases{
        {"on the first piece", {50, 3}, pick::PieceAt{"e1", 50}},
        {"between two, the later nearer", {108, 0}, pick::PieceAt{"e1", 100}},
        {"the last piece alone in reach", {270, -5}, pick::PieceAt{"e3", 50}},
        {"beyond the last piece's end", {331, 0}, pick::PieceAt{"e3", 100}},
        {"off the track", {150, 30}, std::nullopt},
        {"past the plan's end", {333, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<pick::PieceAt> got = pick::piece(a, c.at, 12);
        // This must stop the test on a mismatch: the block below reads the expected value whenever
        // a piece was found.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->edge, c.expected->edge) << c.what;
            EXPECT_NEAR(got->at, c.expected->at, 1e-6) << c.what;
        }
    }
}

// ---- run mode ----------------------------------------------------------------------

std::string turnout_position(App &ed, std::size_t k) {
    // The position is read from the simulator core, not from the app's layout. The cast to a
    // reference throws if the running simulator is of another kind.
    auto &core = dynamic_cast<server::CoreSim &>(*ed.sim_server->sim).core();
    const Turnout &t = core.layout.turnouts.at(k);
    const std::size_t p = core.turnouts.at(k).position;
    // An index with no named position, as for a turnout without positions, reads as "?" instead of
    // going past the list.
    return p < t.positions.size() ? t.positions[p].name : "?";
}

// Frames of 20 ms until `done` holds (the demo's turnout takes 300 ms).
void run_until(AppTest &, App &ed, FakePlatform &platform, const std::function<bool()> &done) {
    // At most 200 frames, or 4 s on the fake clock. The condition is tested before each frame, so
    // one that already holds costs no time. Running out is not reported, so callers check the
    // result themselves.
    for (int i = 0; i < 200 && !done(); ++i) {
        platform.advance(std::chrono::milliseconds(20));
        ed.logic();
    }
}

TEST_F(CanvasClick, RunModeClickSwitchesTheDemoTurnoutBothWays) {
    App &a = start({"--demo", "--run"});
    ready(a);
    ASSERT_EQ(a.layout().turnouts.at(0).id, "t1");
    // The mark comes from the drawn data, so ready() has to run before this.
    const Vec2 t1 = a.drawn.turnout_marks.at(0);
    ASSERT_EQ(turnout_position(a, 0), "straight");
    canvas_click::primary(a, t1);
    run_until(*this, a, platform, [&] { return turnout_position(a, 0) == "turnout"; });
    // A viewer's `state` query tells the other position.
    LineClient viewer(a.sim_server->listen_addr->port);
    viewer.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})");
    viewer.send(R"({"type":"Query","what":"state"})");
    std::optional<json::Value> state;
    // The app's own logic() has to keep running while the viewer waits, since the server belongs
    // to this app. Lines of other types are read and dropped.
    wait_until([&] {
        a.logic();
        while (auto line = viewer.poll_line()) {
            auto v = json::parse(*line);
            if (v.ok() && v->find("type")->as_string() == "QueryResult")
                state = *v;
        }
        return state.has_value();
    });
    ASSERT_TRUE(state);
    const json::Value turnout = state->find("data")->find("turnouts")->as_array()[0];
    EXPECT_EQ(turnout.find("id")->as_string(), "t1");
    EXPECT_EQ(turnout.find("position")->as_string(), "turnout");
    // Its legs are named "straight" and "diverging": the set leg still
    // finds the position that selects it, so the next click switches back.
    canvas_click::primary(a, t1);
    run_until(*this, a, platform, [&] { return turnout_position(a, 0) == "straight"; });
    EXPECT_EQ(turnout_position(a, 0), "straight");
}

TEST_F(CanvasClick, PlacingInTheRunningSimulationReportsItsError) {
    App &a = start({"--demo", "--run"});
    ready(a);
    a.tool = Tool::PlaceTrain;
    a.place_consist = "nobody";
    // Copies of the file and of its first placement are taken before the clicks, to prove that the
    // refused one changes neither the file nor its dirty flag.
    const TrainsFile before = a.trains;
    const Placement p = a.trains.placements.at(0);
    // The middle of the first path is surely on track, so the first click can fail only over the
    // consist's name.
    const Vec2 on = a.drawn.paths.at(0).point_at(a.drawn.paths[0].total / 2);
    canvas_click::primary(a, on);
    EXPECT_TRUE(a.status.starts_with("Cannot place nobody: unknown ")) << a.status;
    EXPECT_EQ(a.trains, before);
    EXPECT_FALSE(a.trains_dirty);
    // The demo's own consist moves to the click, in the simulation and the file.
    a.place_consist = p.consist;
    canvas_click::primary(a, on);
    EXPECT_EQ(a.status, "Placed " + p.consist + " in the running simulation");
    EXPECT_TRUE(a.trains_dirty);
    // After a placement in the running simulation, the file's list must match the simulator's, not
    // just contain the consist that moved.
    EXPECT_EQ(a.trains.placements, a.sim_server->sim->placements());
}

TEST_F(CanvasClick, RunModeSwitchesTurnoutsWhoseToeIsOpenOrMeetsAnother) {
    // Two C-track turnouts joined toe to toe, and a third alone: none has a toe.
    App &a = with(Layout{});
    const std::string sys = "Maerklin H0 C";
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddPiece{sys, "24611", {}, 0, Pose{{0, 0}, 0}, {}})));
    // The second turnout is laid at the A end of the first one's straight leg, which is its toe;
    // that puts both turnouts on one node, as checked below.
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddPiece{sys, "24612", EdgeEnd{"p1.straight", End::A}, 0, {}, {}})));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddPiece{sys, "24611", {}, 0, Pose{{0, 600}, 0}, {}})));
    ASSERT_EQ(a.layout().turnouts.size(), 3u);
    for (const Turnout &t : a.layout().turnouts)
        ASSERT_FALSE(t.toe) << t.id;
    ASSERT_EQ(a.layout().turnouts[0].node, a.layout().turnouts[1].node);
    // Entering run mode must give a simulator that matches the plan just built; if it were stale,
    // the clicks below would prove nothing.
    a.set_run_mode(true);
    ASSERT_FALSE(a.sim_stale);
    ready(a);
    // The first two turnouts share a node. Checking that each still stands at "straight" before
    // its own click shows that switching one did not take its neighbour along.
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(turnout_position(a, k), "straight") << k;
        canvas_click::primary(a, a.drawn.turnout_marks.at(k));
        run_until(*this, a, platform, [&] { return turnout_position(a, k) == "turnout"; });
        EXPECT_EQ(turnout_position(a, k), "turnout") << a.layout().turnouts[k].id;
    }
    // In edit mode a click on the mark selects it.
    a.set_run_mode(false);
    ready(a);
    canvas_click::primary(a, a.drawn.turnout_marks.at(1));
    EXPECT_EQ(a.selection, (Selection{K::Turnout, a.layout().turnouts[1].id, 0}));
}

TEST_F(CanvasClick, RunModeTurnoutsWithoutPositionsAreIgnored) {
    // A lone turnout without positions, and a slip of two turnouts of one
    // piece, neither with positions.
    Layout l = chain(4);
    // e1 and e2 become piece 1, e3 and e4 piece 2. The turnouts x.1 and x.2 both lie on piece 2,
    // which makes them the slip.
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        l.edges[i].source.index = i < 2 ? 1 : 2;
    for (auto [id, node, toe, leg] : {std::tuple{"w", "n1", "e1", "e2"},
                                      {"x.1", "n3", "e3", "e4"},
                                      {"x.2", "n3", "e3", "e4"}}) {
        Turnout t;
        t.id = id;
        t.node = node;
        t.toe = EdgeEnd{toe, End::B};
        t.legs = {{"straight", {leg, End::A}}};
        l.turnouts.push_back(t);
    }
    App &a = with(l);
    a.set_run_mode(true);
    ASSERT_FALSE(a.sim_stale);
    ready(a);
    // The drawn pieces count from 0, so 1 is the second piece. Without this check the slip case
    // could pass as two unrelated turnouts.
    ASSERT_EQ(a.drawn.piece_turnouts(1).size(), 2u);
    // A command would show up as a new event, so an unchanged count after both clicks means that
    // nothing reached the simulator.
    const std::size_t events = a.sim_server->sim->events().size();
    canvas_click::primary(a, {100, 0});
    canvas_click::primary(a, {300, 0});
    EXPECT_EQ(a.sim_server->sim->events().size(), events) << "no command was sent";
}

// ---- turntables --------------------------------------------------------------------

// A turntable of piece "tt": pit radius 100 about (0, 0), stops at 0° and
// 180° (the first listed last), bridge edge tt.bridge, ring tracks 0 … 11,
// and outside track joined to ring tracks 0 (by its a end) and 1 (by b).
Layout turntable_plan() {
    Layout l;
    // All tracks share one dummy line and all nodes one point: ring tracks are told by their ids
    // and connections by shared nodes, so the tests need no real geometry here.
    auto add = [&](std::string id, std::string a, std::string b) {
        l.nodes.push_back(node(a, 0, 0));
        l.nodes.push_back(node(b, 0, 0));
        l.edges.push_back(edge(id, a, b, Straight{{0, 0}, {1, 0}}));
    };
    add("tt.bridge", "tt.b.a", "tt.b.b");
    for (int n = 0; n < 12; ++n)
        add("tt.ring" + std::to_string(n), "r" + std::to_string(n) + ".a",
            "r" + std::to_string(n) + ".b");
    l.nodes.push_back(node("o0", 0, 0));
    l.nodes.push_back(node("o1", 0, 0));
    // out0 begins at its ring track and out1 ends at its own, which gives one connection of each
    // direction.
    l.edges.push_back(edge("out0", "r0.b", "o0", Straight{{0, 0}, {1, 0}}));
    l.edges.push_back(edge("out1", "o1", "r1.b", Straight{{0, 0}, {1, 0}}));
    Table t;
    t.id = "tt";
    t.kind = TableKind::turn;
    t.centre = Vec2{0, 0};
    t.outline = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
    // The order matters: west is index 0 and east index 1, and the simulator's current and target
    // stops are such indices.
    t.positions = {{"west", "tt.bridge", 180.0}, {"east", "tt.bridge", 0.0}};
    t.default_position = "east";
    l.tables.push_back(t);
    return l;
}

TEST_F(CanvasClick, TurntableClickSelectsItsTracks) {
    struct Case {
        const char *what;
        TableKind kind;
        bool positions;
        Vec2 at;
        bool hit;
    };
    const std::vector<Case> cases{
        {"just outside the pit, within 10 %", TableKind::turn, true, {0, 109}, true},
        {"beyond 110 %", TableKind::turn, true, {0, 111}, false},
        {"a transfer table", TableKind::transfer, true, {0, 0}, false},
        {"a turntable without positions", TableKind::turn, false, {0, 0}, false},
    };
    for (const Case &c : cases) {
        Layout l = turntable_plan();
        l.tables[0].kind = c.kind;
        if (!c.positions)
            l.tables[0].positions.clear();
        App &a = with(l);
        a.selection = Selection{K::Other, "x", 0};
        // The pit radius is 100, so a click counts up to 110 from the centre: 109 hits and 111
        // misses.
        EXPECT_EQ(turntable::click(a, a.sim_server.get(), c.at), c.hit) << c.what;
        // A hit clears the single selection in favour of the selected edges; a miss must leave the
        // earlier selection alone, so that the click can still go to something else.
        EXPECT_EQ(a.selection.kind, c.hit ? K::None : K::Other) << c.what;
        if (c.hit) {
            // 13 is the bridge and the 12 ring tracks. The outside tracks joined to the ring do
            // not belong to it.
            EXPECT_EQ(a.selected_edges.size(), 13u) << c.what;
            EXPECT_TRUE(a.selected_edges.contains("tt.bridge"));
            EXPECT_FALSE(a.selected_edges.contains("out0"));
        }
    }
}

TEST_F(CanvasClick, TurntableClickTurnsToTheNearestStopOnlyWithACurrentSimulator) {
    App &a = with(turntable_plan());
    a.set_run_mode(true);
    ASSERT_FALSE(a.sim_stale) << a.status;
    auto &core = dynamic_cast<server::CoreSim &>(*a.sim_server->sim).core();
    ASSERT_EQ(core.tables.size(), 1u);
    // A copy, not a reference: the state in the core changes under the clicks and is compared with
    // this one.
    const sim::TableState before = core.tables[0];
    ASSERT_EQ(before.current, 1u) << "standing at east";
    a.sim_stale = true;
    // (-50, 1) is nearest to west while the bridge stands at east, so a current simulator would
    // have to turn. The click still counts as taken.
    EXPECT_TRUE(turntable::click(a, a.sim_server.get(), {-50, 1}));
    EXPECT_EQ(core.tables[0], before) << "a stale simulator is left alone";
    // At 90° both stops are 90° off: the first listed ("west") is chosen.
    a.sim_stale = false;
    EXPECT_TRUE(turntable::click(a, a.sim_server.get(), {0, 50}));
    EXPECT_EQ(core.tables[0].to, 0u);
}

TEST(TurntableRing, TracksAndConnections) {
    Layout l = turntable_plan();
    const Table &t = l.tables[0];
    std::vector<std::size_t> twelve(12);
    std::iota(twelve.begin(), twelve.end(), 0);
    // The search is asked for numbers up to 24, but only the 12 tracks that exist come back.
    EXPECT_EQ(turntable::ring_tracks(l, t, 0, 24), twelve);
    EXPECT_TRUE(turntable::ring_track_exists(l, t, 11));
    EXPECT_FALSE(turntable::ring_track_exists(l, t, 12));
    // The last field tells which end of the outside track meets the ring: false for its a end,
    // true for its b end.
    EXPECT_EQ(turntable::ring_connection(l, t, "tt", 0),
              (turntable::RingConnection{0, "out0", false}));
    EXPECT_EQ(turntable::ring_connection(l, t, "tt", 1),
              (turntable::RingConnection{1, "out1", true}));
    // Track 2 exists but nothing outside joins it, and track 12 does not exist; both give no
    // connection.
    EXPECT_EQ(turntable::ring_connection(l, t, "tt", 2), std::nullopt);
    EXPECT_EQ(turntable::ring_connection(l, t, "tt", 12), std::nullopt);
    // Without positions the table has no piece, so no ring tracks.
    Table bare = t;
    // Only this copy loses its positions. The ring edges are still in the layout, so the empty
    // results come from the table alone.
    bare.positions.clear();
    EXPECT_FALSE(turntable::ring_track_exists(l, bare, 0));
    EXPECT_TRUE(turntable::ring_tracks(l, bare, 0, 24).empty());
    EXPECT_EQ(turntable::ring_connection(l, bare, "tt", 0), std::nullopt);
}

// ---- the canvas with a watching viewer ---------------------------------------------------

TEST_F(CanvasClick, TheHoverLabelSitsInTheCanvasCorner) {
    App &a = with(chain(2));
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("hover-label"));
    // From plan to screen: subtract the pan, multiply by the zoom, add the canvas corner. The plan
    // point is (50, 0), the middle of e1.
    d.move_to(ImVec2{float((50 - a.view.pan.x) * a.view.zoom + a.canvas_rect.x),
                     float((0 - a.view.pan.y) * a.view.zoom + a.canvas_rect.y)});
    d.frames(1);
    const ui::ProbeEntry &label = d.widget("hover-label");
    EXPECT_EQ(label.value, "24188  Straight 188.3 mm");
    EXPECT_FLOAT_EQ(label.x, a.canvas_rect.x + 8);
    EXPECT_FLOAT_EQ(label.y + label.h, a.canvas_rect.y + a.canvas_rect.h - 8);
}

// The label is searched only when what it names may have changed: a still
// pointer over a still plan keeps it, an edit under it and its undo find anew.
TEST_F(CanvasClick, TheHoverLabelFollowsAnEditUnderAStillPointer) {
    App &a = with(chain(2));
    Driver d(a);
    d.frames(2);
    // The click does two things: it leaves the pointer resting over e1, and it selects e1 so that
    // the Delete key below removes it.
    d.click_plan(Vec2{50, 0});
    d.frames(1);
    ASSERT_EQ(d.widget("hover-label").value, "24188  Straight 188.3 mm");
    // The count is taken once the label is settled; three idle frames must not raise it.
    const std::uint64_t searches = d.ui.canvas->hover_label.searches;
    d.frames(3);
    EXPECT_EQ(d.ui.canvas->hover_label.searches, searches);
    d.key(Key::Delete);
    d.frames(1);
    EXPECT_FALSE(d.shown("hover-label"));
    d.key(Key::Z, Mods{.ctrl = true});
    d.frames(1);
    EXPECT_EQ(d.widget("hover-label").value, "24188  Straight 188.3 mm");
}

TEST_F(CanvasClick, ASelectClickTellsAViewerTheSelectedPiece) {
    App &a = with(select_plan());
    Driver d(a);
    d.frames(2);
    LineClient viewer(a.sim_server->listen_addr->port);
    viewer.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})");
    std::vector<json::Value> got;
    // Keeps only the Selection messages, so other traffic to the viewer does not count. A failed
    // assertion in here leaves just the lambda, not the test.
    auto drain = [&] {
        while (auto line = viewer.poll_line()) {
            auto v = json::parse(*line);
            ASSERT_TRUE(v.ok()) << *line;
            if (const json::Value *t = v->find("type"); t && t->as_string() == "Selection")
                got.push_back(*v);
        }
    };
    // Wait until the server counts the viewer as watching, or the click could come before there is
    // anyone to tell.
    wait_until([&] {
        d.frame();
        return a.sim_server->has_watchers();
    });
    // A few more frames show that merely connecting brings no Selection message, so the one
    // received later comes from the click.
    d.frames(3);
    drain();
    ASSERT_TRUE(got.empty());
    // e6's middle on the screen.
    const ImVec2 at{float((550 - a.view.pan.x) * a.view.zoom + a.canvas_rect.x),
                    float((0 - a.view.pan.y) * a.view.zoom + a.canvas_rect.y)};
    d.move_to(at);
    d.mouse(true);
    d.mouse(false);
    wait_until([&] {
        d.frame();
        drain();
        return !got.empty();
    });
    // These extra frames give a repeated message time to arrive; the count of exactly one would
    // otherwise be checked too early.
    d.frames(3);
    drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].find("from")->as_string(), "editor");
    const auto ids = got[0].find("ids")->as_array();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].as_string(), "e6");
    // Outside developer mode the select gesture takes the click: the piece
    // becomes the selected track.
    EXPECT_TRUE(a.selected_edges.contains("e6"));
}

} // namespace
} // namespace cv::gui::test
