#include <gtest/gtest.h>

#include <limits>

#include "cv/layout/consist.hpp"
#include "cv/sim/codecs.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::demo_sim;
using test::events_of;
using test::lines;
using test::make_sim;
using test::Plan;

Sim demo_with_train(u64 seed = 0) {
    Sim s = demo_sim(seed);
    EXPECT_FALSE(s.place(s.trains_file.placements[0]));
    return s;
}

void run(Sim &s, int ticks) {
    for (int i = 0; i < ticks; ++i)
        s.tick();
}

TEST(DemoRun, FirstTickReportsTheTrainsSection) {
    Sim s = demo_with_train();
    s.tick();
    ASSERT_FALSE(s.events.empty());
    EXPECT_EQ(event_line(s.events.front()),
              R"({"t_ms":10,"kind":"Sensor","address":1,"active":true,"sensor":"s0"})");
    EXPECT_EQ(s.events.size(), 1u);
}

TEST(DemoRun, FullThrottleReachesTopSpeedAndTheNextSection) {
    Sim s = demo_with_train();
    s.apply_command(cmd::LocoSpeed{3, 100, true, {}});
    run(s, 199);
    EXPECT_LT(s.trains[0].speed_mm_s, 200.0);
    s.tick();
    EXPECT_DOUBLE_EQ(s.trains[0].speed_mm_s, 200.0) << "100 mm/s² for 2 s";
    bool s1 = false;
    for (const event::Sensor &e : events_of<event::Sensor>(s))
        s1 |= e.sensor == "s1" && e.address == 2 && e.active;
    EXPECT_TRUE(s1);
}

TEST(DemoRun, ThrownTurnoutSendsTheTrainIntoTheSidingToItsBuffer) {
    Sim s = demo_with_train();
    s.apply_command(cmd::Accessory{10, Position::Red});
    s.apply_command(cmd::LocoSpeed{3, 100, true, {}});
    run(s, 29);
    EXPECT_TRUE(events_of<event::TurnoutMoved>(s).empty());
    s.tick();
    std::vector<std::string> at30;
    for (const SimEvent &e : s.events)
        if (e.t_ms == 300)
            at30.push_back(event_line(e));
    ASSERT_GE(at30.size(), 2u);
    EXPECT_EQ(at30[0], R"({"t_ms":300,"kind":"TurnoutMoved","turnout":"t1","position":"turnout"})");
    EXPECT_EQ(at30[1], R"({"t_ms":300,"kind":"AccessoryState","address":10,"position":"Red"})");
    run(s, 3000);
    const auto overruns = events_of<event::Overrun>(s);
    ASSERT_EQ(overruns.size(), 1u) << "held against the buffer it reports once";
    EXPECT_EQ(overruns[0].node, "n5");
    EXPECT_EQ(s.trains[0].speed_mm_s, 0);
    EXPECT_EQ(s.layout.edges[s.trains[0].path.steps.back().edge].id, "e5");
}

// A straight line a … d with one train at each end of track.
struct Line {
    Sim sim;
    explicit Line(double length = 3000) : sim(make_sim(plan(length))) {
        TrainsFile f;
        f.vehicles = {loco_vehicle("L1", 1, 200), loco_vehicle("L2", 2, 200),
                      car_vehicle("W", 150, true)};
        f.consists = {consist_from_vehicles("A", {"L1"}), consist_from_vehicles("B", {"W"}),
                      consist_from_vehicles("C", {"L2"})};
        sim.set_trains(f);
    }
    static Layout plan(double length) {
        Plan p;
        p.node("a", 0, 0).node("b", length, 0).edge("e", "a", "b");
        return p.layout;
    }
    void put(const std::string &consist, double front, Dir heading = Dir::AtoB) {
        ASSERT_FALSE(sim.place({consist, TrackPos{"e", front, heading}, {}}));
    }
    SimTrain &train(const std::string &name) {
        for (SimTrain &t : sim.trains)
            if (t.name == name)
                return t;
        ADD_FAILURE() << "no train " << name;
        return sim.trains.front();
    }
};

TEST(Collisions, FastContactStopsTheMoverOnceGentleContactCouples) {
    struct Case {
        double speed;
        Dir car_heading; // BtoA: the car faces the loco with its own front
        bool collides;
    };
    for (Case c :
         {Case{40, Dir::AtoB, true}, Case{20, Dir::AtoB, false}, Case{20, Dir::BtoA, false}}) {
        SCOPED_TRACE(c.speed);
        Line l;
        l.put("A", 1000);
        // The car 0.1 mm ahead of the loco.
        l.put("B", c.car_heading == Dir::AtoB ? 1150.1 : 1000.1, c.car_heading);
        SimTrain &a = l.train("A");
        a.throttle_pct = c.speed / 2; // straight curve: 2 mm/s per percent
        a.speed_mm_s = c.speed;
        const Path before = a.path;
        l.sim.tick();
        if (c.collides) {
            EXPECT_EQ(l.sim.trains.size(), 2u);
            EXPECT_EQ(l.train("A").path, before);
            EXPECT_EQ(l.train("A").speed_mm_s, 0);
            run(l.sim, 20);
            ASSERT_EQ(events_of<event::Collision>(l.sim).size(), 1u) << "one report per pair";
            EXPECT_EQ(events_of<event::Collision>(l.sim)[0].trains,
                      (std::vector<std::string>{"A", "B"}));
            EXPECT_TRUE(events_of<event::Coupled>(l.sim).empty());
        } else {
            ASSERT_EQ(l.sim.trains.size(), 1u);
            const SimTrain &t = l.sim.trains[0];
            EXPECT_EQ(t.name, "B") << "a lone loco takes the name of what it picks up";
            ASSERT_EQ(t.vehicles.size(), 2u);
            EXPECT_EQ(t.vehicles[0].id, "W");
            EXPECT_EQ(t.vehicles[0].reversed, c.car_heading == Dir::BtoA)
                << "turned round when it faced the loco with its own front";
            EXPECT_EQ(t.driver, 1u);
            EXPECT_EQ(t.vehicles[1].offset_mm, 150);
            EXPECT_EQ(events_of<event::Coupled>(l.sim)[0].with, "A");
            EXPECT_EQ(consist_by_id(l.sim.trains_file, "B")->lead, 1u);
        }
    }
}

// Coupled, a loco runs in the joined train: its own consist placed again
// (the server's place query, the editor's Place train) is refused with
// both named, and nothing changes; the joined train moves as one.
TEST(Collisions, ACoupledLocoIsPlacedInNoSecondTrain) {
    Line l;
    l.put("A", 1000);
    l.put("C", 1200.1); // L2 0.1 mm ahead of L1
    SimTrain &a = l.train("A");
    a.throttle_pct = 10;
    a.speed_mm_s = 20;
    l.sim.tick();
    ASSERT_EQ(l.sim.trains.size(), 1u);
    ASSERT_EQ(l.sim.trains[0].name, "A");
    ASSERT_EQ(l.sim.trains[0].vehicles.size(), 2u);
    const std::vector<SimTrain> coupled = l.sim.trains;
    EXPECT_EQ(l.sim.running_elsewhere(*consist_by_id(l.sim.trains_file, "C")),
              (std::pair<std::string, std::string>{"L2", "A"}));
    EXPECT_FALSE(l.sim.running_elsewhere(*consist_by_id(l.sim.trains_file, "A")))
        << "its own train";
    const auto refused = l.sim.place({"C", TrackPos{"e", 2500, Dir::AtoB}, {}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(to_text(*refused),
              "L2 already runs in train A: a vehicle is on the track in one train at a time");
    EXPECT_EQ(l.sim.trains, coupled);

    EXPECT_FALSE(l.sim.place({"A", TrackPos{"e", 2500, Dir::AtoB}, {}}));
    ASSERT_EQ(l.sim.trains.size(), 1u);
    EXPECT_EQ(l.sim.trains[0].vehicles.size(), 2u) << "the joined make-up, recorded as its consist";
}

// Placed again with a trains file that knows only its own consist (the
// editor's), a coupled train moves as it runs: what it picked up comes
// along, still driven by its own loco, and nothing of it leaves the track.
TEST(Collisions, ACoupledTrainPlacedAgainMovesAsItRuns) {
    Line l;
    const TrainsFile own = l.sim.trains_file;
    l.put("A", 1000);
    l.put("C", 1200.1); // L2 0.1 mm ahead of L1
    l.train("A").throttle_pct = 10;
    l.train("A").speed_mm_s = 20;
    l.sim.tick();
    ASSERT_EQ(l.sim.trains.size(), 1u);
    const SimTrain joined = l.sim.trains[0];
    EXPECT_EQ(l.sim.running_coupled(*consist_by_id(own, "A")), std::vector<std::string>{"L2"});
    EXPECT_TRUE(l.sim.running_coupled(*consist_by_id(own, "C")).empty())
        << "not the one it runs in";

    ASSERT_FALSE(l.sim.place_with_trains(own, {"A", TrackPos{"e", 2500, Dir::AtoB}, {}}));
    ASSERT_EQ(l.sim.trains.size(), 1u);
    const SimTrain &moved = l.sim.trains[0];
    EXPECT_EQ(moved.name, "A");
    EXPECT_EQ(moved.vehicles, joined.vehicles);
    EXPECT_EQ(moved.driver, joined.driver);
    EXPECT_EQ(moved.loco->address, 1);
    EXPECT_EQ(moved.length_mm, 400);
    EXPECT_NEAR(moved.path.front_pos(l.sim.index).offset_mm, 2500, 1e-9);
    EXPECT_EQ(l.sim.running_elsewhere(*consist_by_id(own, "C")),
              (std::pair<std::string, std::string>{"L2", "A"}))
        << "C is still in A, not free to place";

    // Its own loco off the track, a consist is laid as it is written.
    l.sim.remove_train("A");
    ASSERT_FALSE(l.sim.place_with_trains(own, {"A", TrackPos{"e", 2500, Dir::AtoB}, {}}));
    EXPECT_EQ(l.sim.trains[0].vehicles.size(), 1u);
}

TEST(Collisions, CombinedSpeedAboveThirtyIsAHit) {
    struct Case {
        double a, c;
        bool collides;
    };
    for (Case k : {Case{16, 15, true}, Case{15, 15, false}}) {
        Line l;
        l.put("A", 1000);
        l.put("C", 1000.1, Dir::BtoA); // fronts 0.1 mm apart, facing each other
        for (auto [name, v] : {std::pair{"A", k.a}, std::pair{"C", k.c}}) {
            SimTrain &t = l.train(name);
            t.throttle_pct = v / 2;
            t.speed_mm_s = v;
        }
        l.sim.tick();
        EXPECT_EQ(events_of<event::Collision>(l.sim).size(), k.collides ? 1u : 0u) << k.a;
        EXPECT_EQ(l.sim.trains.size(), k.collides ? 2u : 1u) << k.a;
    }
}

// A hit puts the mover back exactly where it stood, also when its move had
// entered an edge at one end and left one at the other, either way.
TEST(Collisions, AHitAcrossJointsLeavesThePathAsItWas) {
    Plan p;
    p.line(6, 100);
    struct Case {
        bool forward;
        TrackPos loco; // its front, 0.2 mm short of a joint ahead or behind
        TrackPos car;  // 0.1 mm from the loco after the next joint
    };
    for (const Case &c : {Case{true, {"e3", 99.8, Dir::AtoB}, {"e5", 50.1, Dir::AtoB}},
                          Case{false, {"e4", 0.2, Dir::AtoB}, {"e1", 99.9, Dir::AtoB}}}) {
        SCOPED_TRACE(c.forward);
        Sim s = make_sim(p.layout);
        TrainsFile f;
        f.vehicles = {loco_vehicle("L", 1, 200), car_vehicle("W", 150, true)};
        f.consists = {consist_from_vehicles("A", {"L"}), consist_from_vehicles("B", {"W"})};
        s.set_trains(f);
        ASSERT_FALSE(s.place({"A", c.loco, {}}));
        ASSERT_FALSE(s.place({"B", c.car, {}}));
        SimTrain &a = s.trains[0];
        ASSERT_EQ(a.name, "A");
        ASSERT_EQ(a.path.steps.size(), 3u);
        a.throttle_pct = 20; // 40 mm/s: 0.4 mm a tick, over both joints
        a.speed_mm_s = 40;
        a.forward = a.wanted_forward = c.forward;
        const Path before = a.path;
        s.tick();
        EXPECT_EQ(s.trains[0].path, before);
        EXPECT_EQ(s.trains[0].speed_mm_s, 0);
        EXPECT_EQ(events_of<event::Collision>(s).size(), 1u);
    }
}

// What a train stands on when another runs into it: the plan, where the
// standing car S and the moving loco M (both 100 mm) are put, the leg the
// turnout is set to first, and whether the two meet end to end on one
// track (then a gentle contact couples) or side by side where two tracks
// come too close (then it never does).
struct StandingOn {
    std::string kind;
    Layout plan;
    Placement standing, mover;
    std::optional<std::size_t> leg;
    bool end_to_end = true;
};

// Main w–j–c and a station track j–d off turnout t at j, whose legs stay
// within 45 mm of each other for the first 160 mm from j.
Layout junction_plan() {
    Plan p;
    p.node("w", -1000, 0).node("j", 0, 0).node("c", 1000, 0).node("d", 1000, 300);
    p.edge("e0", "w", "j").edge("e1", "j", "c").edge("e2", "j", "d");
    p.turnout("t", "j", EdgeEnd{"e0", End::B},
              {{"straight", EdgeEnd{"e1", End::A}}, {"turnout", EdgeEnd{"e2", End::A}}});
    return p.layout;
}

std::vector<StandingOn> standing_kinds() {
    std::vector<StandingOn> out;
    const auto add = [&](std::string kind, const Layout &plan, Placement standing, Placement mover,
                         std::optional<std::size_t> leg = std::nullopt, bool end_to_end = true) {
        out.push_back(
            {std::move(kind), plan, std::move(standing), std::move(mover), leg, end_to_end});
    };
    const auto at = [](std::string edge, double front, Dir heading = Dir::AtoB) {
        return TrackPos{std::move(edge), front, heading};
    };
    Plan line;
    line.node("a", 0, 0).node("b", 3000, 0).edge("e", "a", "b");
    add("straight", line.layout, {"S", at("e", 1000), {}}, {"M", at("e", 860), {}});

    Plan curve;
    curve.node("a", -1000, 0).node("k0", 0, 0).edge("l", "a", "k0");
    curve.layout.edges.push_back(cv::test::arc("k", "k0", "k1", {0, 0}, 0, 500, 90));
    const Vec2 k1 = cv::test::arc_end(curve.layout.edges.back());
    curve.node("k1", k1.x, k1.y);
    add("curve", curve.layout, {"S", at("k", 400), {}}, {"M", at("k", 260), {}});

    const Layout j = junction_plan();
    add("turnout, straight leg", j, {"S", at("e1", 150), {}}, {"M", at("e0", 960), {}});
    add("turnout, diverging leg", j, {"S", at("e2", 150), {}}, {"M", at("e0", 960), {}}, 1);
    add("turnout, toe", j, {"S", at("e0", 950), {}}, {"M", at("e1", 40, Dir::BtoA), {}});
    add("turnout, diverging leg beside the straight route", j, {"S", at("e2", 150), {}},
        {"M", at("e0", 960), {}}, 0, false);
    // A station track's train whose rear stands on the turnout, over its
    // node, and a train on the main coming towards it.
    add("turnout, rear over the node", j, {"S", at("e2", 60), {}},
        {"M", at("e1", 200, Dir::BtoA), {}}, 0, false);

    Plan crossing;
    crossing.node("xw", -500, 0).node("xe", 500, 0).node("xs", 0, -500).node("xn", 0, 500);
    crossing.edge("x.a", "xw", "xe").edge("x.b", "xs", "xn");
    add("crossing, the same track beyond it", crossing.layout, {"S", at("x.a", 600), {}},
        {"M", at("x.a", 440), {}});
    add("crossing, across the other track", crossing.layout, {"S", at("x.b", 550), {}},
        {"M", at("x.a", 410), {}}, std::nullopt, false);

    // A turntable's bridge b0 (w0–e0, 200 mm) lined up with the track in.
    Plan table;
    table.node("far", -400, 0).node("w0", -100, 0).node("e0", 100, 0);
    table.node("s1", 0, -100).node("n1", 0, 100);
    table.edge("in", "far", "w0").edge("b0", "w0", "e0").edge("b1", "s1", "n1");
    Table t;
    t.id = "T";
    t.kind = TableKind::turn;
    t.positions = {{"p0", "b0", 0.0}, {"p1", "b1", 90.0}};
    t.default_position = "p0";
    t.centre = Vec2{0, 0};
    table.layout.tables.push_back(t);
    add("turntable bridge", table.layout, {"S", at("b0", 150), {}}, {"M", at("in", 290), {}});
    return out;
}

// How far the train's front stands from `p` along the track; infinite on
// another edge.
double front_apart(const Sim &s, const std::string &train, const Placement &p) {
    for (const Placement &now : s.placements())
        if (now.consist == train)
            return now.front.edge == p.front.edge
                       ? std::abs(now.front.offset_mm - p.front.offset_mm)
                       : std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::infinity();
}

// The longest stretch the two trains share on one edge.
double shared_mm(const Sim &s) {
    double most = 0;
    if (s.trains.size() != 2)
        return most;
    for (const EdgeInterval &x :
         s.trains[0].path.intervals_between(s.index, 0, s.trains[0].length_mm))
        for (const EdgeInterval &y :
             s.trains[1].path.intervals_between(s.index, 0, s.trains[1].length_mm))
            if (x.edge == y.edge)
                most = std::max(most, std::min(x.to_mm, y.to_mm) - std::max(x.from_mm, y.from_mm));
    return most;
}

// A train driven at a standing one, fast or gently, for half a minute with
// the throttle left open: it stops with one Collision where it met it, or
// couples to it, and never runs through it, whatever the standing train
// stands on.
TEST(Collisions, NoTrainRunsThroughAStandingOneWhateverItStandsOn) {
    const auto drive = [](const StandingOn &k, double percent) {
        Sim s = make_sim(k.plan);
        TrainsFile f;
        f.vehicles = {loco_vehicle("M", 1, 100), car_vehicle("W", 100, true)};
        f.consists = {consist_from_vehicles("M", {"M"}), consist_from_vehicles("S", {"W"})};
        s.set_trains(f);
        if (k.leg) {
            s.schedule_turnout(0, *k.leg);
            run(s, 40);
            ASSERT_EQ(s.turnout_legs[0], *k.leg);
        }
        ASSERT_FALSE(s.place(k.standing));
        ASSERT_FALSE(s.place(k.mover));
        const Path standing = s.trains[0].path;
        s.apply_command(cmd::LocoSpeed{1, percent, true, {}});
        const std::size_t set_up = s.events.size();
        std::optional<Placement> met;
        for (int i = 0; i < 3000; ++i) {
            s.tick();
            ASSERT_LT(shared_mm(s), 0.05) << "tick " << i;
            if (!met && s.events.size() > set_up && s.trains.size() == 2)
                met = s.placements()[1];
        }
        const auto collisions = events_of<event::Collision>(s);
        if (percent < 10 && k.end_to_end) {
            EXPECT_TRUE(collisions.empty()) << lines(s.events).back();
            ASSERT_EQ(s.trains.size(), 1u);
            EXPECT_EQ(s.trains[0].vehicles.size(), 2u);
            return;
        }
        ASSERT_EQ(s.trains.size(), 2u) << "no coupling";
        ASSERT_EQ(collisions.size(), 1u) << "one report of one meeting";
        std::vector<std::string> pair = collisions[0].trains;
        std::sort(pair.begin(), pair.end());
        EXPECT_EQ(pair, (std::vector<std::string>{"M", "S"}));
        EXPECT_EQ(s.trains[0].path, standing);
        ASSERT_TRUE(met);
        EXPECT_LT(front_apart(s, "M", *met), 1.5) << "it stays where it met the other";
    };
    for (const StandingOn &k : standing_kinds())
        for (const double percent : {50.0, 3.0}) { // 100 and 6 mm/s
            SCOPED_TRACE(k.kind + (percent > 10 ? ", fast" : ", gently"));
            drive(k, percent);
        }
}

TEST(Motion, NoPowerNoMotionStuckTrainsBrakeHard) {
    Sim s = demo_with_train();
    s.command(cmd::Power{true}, "A");
    s.command(cmd::Power{false}, "B");
    s.trains[0].throttle_pct = 100;
    s.trains[0].speed_mm_s = 100;
    const Path before = s.trains[0].path;
    s.tick();
    EXPECT_EQ(s.trains[0].speed_mm_s, 0);
    EXPECT_EQ(s.trains[0].path, before);

    for (double brake : {200.0, 3000.0}) {
        Sim t = demo_with_train();
        t.trains[0].loco->brake_mm_s2 = brake;
        t.trains[0].speed_mm_s = 150;
        t.trains[0].stuck_since = 0;
        t.tick();
        EXPECT_DOUBLE_EQ(t.trains[0].speed_mm_s, 150 - std::max(brake, 2000.0) * 0.01)
            << "faults off: stuck still brakes at least 2000 mm/s²";
    }
}

TEST(Motion, ReversingBrakesFirstAndTurnsAtRest) {
    Sim s = demo_with_train();
    s.trains[0].throttle_pct = 50;
    s.trains[0].speed_mm_s = 100;
    s.trains[0].wanted_forward = false;
    run(s, 50);
    EXPECT_EQ(s.trains[0].speed_mm_s, 0) << "200 mm/s² from 100 mm/s";
    EXPECT_TRUE(s.trains[0].forward);
    s.tick();
    EXPECT_FALSE(s.trains[0].forward);
    EXPECT_GT(s.trains[0].speed_mm_s, 0);
}

TEST(Motion, SeparationRunsAtTwentyMillimetresASecond) {
    Line l;
    l.put("A", 1000);
    SimTrain &a = l.train("A");
    a.separation_dir = Separation::Forward;
    a.separation_left_mm = 30;
    run(l.sim, 149);
    EXPECT_EQ(l.train("A").separation_dir, Separation::Forward);
    l.sim.tick();
    EXPECT_EQ(l.train("A").separation_dir, Separation::None);
    EXPECT_NEAR(l.train("A").path.front_pos(l.sim.index).offset_mm, 1030, 1e-6);

    Line blocked;
    blocked.put("A", 2995);
    blocked.train("A").separation_dir = Separation::Forward;
    blocked.train("A").separation_left_mm = 30;
    run(blocked.sim, 30);
    EXPECT_EQ(blocked.train("A").separation_dir, Separation::None) << "the track ends";
}

// A climb: e0 level 1000 mm, then e1 rising `rise` mm over 2000 mm.
Sim climb(double rise) {
    Plan p;
    p.node("a", 0, 0).node("b", 1000, 0).node("c", 3000, 0, rise);
    p.edge("e0", "a", "b").edge("e1", "b", "c");
    p.layout.edges[1].height_b = rise;
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {loco_vehicle("L", 3, 200), car_vehicle("W", 150, false)};
    f.vehicles[0].mass_g = 100;
    f.vehicles[1].mass_g = 100;
    std::get<LocoSpec>(f.vehicles[0].kind).tractive_effort_g = 10;
    f.consists = {consist_from_vehicles("T", {"L", "W"})};
    s.set_trains(f);
    EXPECT_FALSE(s.place({"T", TrackPos{"e1", 400, Dir::AtoB}, {}}));
    return s;
}

TEST(Motion, TooSteepAGradeStallsOnce) {
    // A = 10 − 0.012 · 200 = 7.6; u = 1 − 200 g / 7.6 is 0 at g = 0.038.
    Sim s = climb(76);
    s.apply_command(cmd::LocoSpeed{3, 100, true, {}});
    run(s, 10);
    EXPECT_EQ(s.trains[0].speed_mm_s, 0);
    const auto stalls = events_of<event::Stalled>(s);
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_DOUBLE_EQ(stalls[0].grade_pct, 3.8);

    Sim gentle = climb(38); // u = 0.5: capped at half the top speed
    gentle.apply_command(cmd::LocoSpeed{3, 100, true, {}});
    run(gentle, 300);
    EXPECT_NEAR(gentle.trains[0].speed_mm_s, 100, 1e-9);
    EXPECT_TRUE(events_of<event::Stalled>(gentle).empty());
}

// A turnout trailed from its diverging leg: main a–b–c, siding d–b.
Sim trailing(Trailing rule) {
    Plan p;
    p.node("a", 0, 0).node("b", 1000, 0).node("c", 2000, 0).node("d", 2000, 300);
    p.edge("e0", "a", "b").edge("e1", "b", "c").edge("e2", "b", "d");
    p.turnout("t", "b", EdgeEnd{"e0", End::B},
              {{"straight", EdgeEnd{"e1", End::A}}, {"turnout", EdgeEnd{"e2", End::A}}}, 7);
    p.layout.turnouts[0].trailing = rule;
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {loco_vehicle("L", 3, 200)};
    f.consists = {consist_from_vehicles("T", {"L"})};
    s.set_trains(f);
    EXPECT_FALSE(s.place({"T", TrackPos{"e2", 100, Dir::BtoA}, {"e2"}}));
    s.trains[0].throttle_pct = 50;
    s.trains[0].speed_mm_s = 100;
    return s;
}

TEST(Motion, RunningThroughATurnoutSetAgainstTheTrain) {
    {
        Sim s = trailing(Trailing::switch_over);
        run(s, 120);
        ASSERT_EQ(events_of<event::RunThrough>(s).size(), 1u);
        const auto moved = events_of<event::TurnoutMoved>(s);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].position, "turnout");
        EXPECT_TRUE(events_of<event::AccessoryState>(s).empty());
        EXPECT_EQ(s.turnout_legs[0], 1u);
        EXPECT_EQ(s.layout.edges[s.trains[0].path.steps.back().edge].id, "e0");
    }
    {
        Sim s = trailing(Trailing::short_);
        run(s, 120);
        EXPECT_EQ(events_of<event::Short>(s).size(), 1u);
        EXPECT_FALSE(s.power_on());
        EXPECT_EQ(s.trains[0].speed_mm_s, 0);
        EXPECT_EQ(events_of<event::Power>(s).back().on, false);
    }
    {
        Sim s = trailing(Trailing::merge);
        run(s, 120);
        EXPECT_TRUE(events_of<event::RunThrough>(s).empty());
        EXPECT_TRUE(s.power_on());
    }
}

TEST(Motion, SpeedFactorWandersWithinItsVariation) {
    Realism r;
    r.speed_variation_pct = 5;
    Rng rng(11);
    SimTrain t;
    double before = speed_factor(t, rng, r, 0.01);
    for (int i = 0; i < 5000; ++i) {
        const double f = speed_factor(t, rng, r, 0.01);
        ASSERT_GE(f, 0.95);
        ASSERT_LE(f, 1.05);
        ASSERT_LE(std::abs(f - before), 0.0001 + 1e-12);
        before = f;
    }
    r.speed_variation_pct = 0;
    Rng untouched(11);
    SimTrain u;
    EXPECT_EQ(speed_factor(u, untouched, r, 0.01), 1.0);
    EXPECT_EQ(untouched, Rng(11)) << "nothing drawn without variation";
    EXPECT_EQ(u.speed_factor, 0);
}

TEST(Uncoupling, NamesKeepTheDriverAndStayUnique) {
    Plan p;
    p.node("a", 0, 0).node("b", 3000, 0).edge("e", "a", "b");
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {car_vehicle("W1", 100, true), loco_vehicle("BR01", 3, 200),
                  car_vehicle("W2", 100, true), loco_vehicle("V", 4, 200)};
    Consist k = consist_from_vehicles("BR01", {"W1", "BR01", "W2", "V"});
    k.lead = 1;
    f.consists = {k};
    s.set_trains(f);
    ASSERT_FALSE(s.place({"BR01", TrackPos{"e", 2000, Dir::AtoB}, {}}));
    ASSERT_EQ(s.trains[0].driver, 1u);

    // Behind the driver: the front part drives on although both hold a loco.
    auto parts = s.uncouple(0, 2);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first, "BR01");
    EXPECT_EQ(parts->second, "BR01/2");
    EXPECT_EQ(s.trains[0].driver, 1u);
    EXPECT_TRUE(s.trains[0].loco);
    EXPECT_FALSE(s.trains[1].loco);

    // In front of the driver: the rear part drives; alone, it would take its
    // vehicle's id, which is the train's own name.
    parts = s.uncouple(0, 1);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->second, "BR01") << "the part the rule names BR01 keeps it";
    EXPECT_EQ(parts->first, "BR01'");
    EXPECT_EQ(s.trains[0].driver, 0u);
    EXPECT_EQ(s.trains[0].loco->address, 3);
    const Consist *kept = consist_by_id(s.trains_file, "BR01'");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->lead, 0u);

    EXPECT_FALSE(s.uncouple(0, 0));
    EXPECT_FALSE(s.uncouple(0, 1));
}

TEST(Uncoupling, ElectricCouplerLeavesTheCarsBehind) {
    Sim s = demo_with_train();
    s.trains[0].loco->couplers = {Coupler{5, CouplerKind::Electric}};
    s.trains[0].functions[5] = true;
    s.trains[0].throttle_pct = 40;
    s.tick();
    ASSERT_EQ(s.trains.size(), 2u);
    EXPECT_EQ(s.trains[0].name, "L3");
    EXPECT_EQ(s.trains[1].name, "F1");
    EXPECT_FALSE(s.trains[1].loco);
    EXPECT_TRUE(consist_by_id(s.trains_file, "L3"));
}

} // namespace
} // namespace cv::sim
