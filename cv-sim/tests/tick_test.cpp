#include <gtest/gtest.h>

#include <set>

#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::demo_sim;
using test::events_of;
using test::lines;
using test::make_sim;
using test::Plan;

void run(Sim &s, int ticks) {
    for (int i = 0; i < ticks; ++i)
        s.tick();
}

std::vector<std::string> lines_at(const Sim &s, u64 t_ms) {
    std::vector<std::string> out;
    for (const SimEvent &e : s.events)
        if (e.t_ms == t_ms)
            out.push_back(event_line(e));
    return out;
}

TEST(TickTurnouts, AMoveUnderATrainAndAMoveToWhereItStands) {
    Sim s = demo_sim();
    ASSERT_FALSE(s.place({"F1", TrackPos{"e1", 100, Dir::AtoB}, {}})); // over n1
    s.apply_command(cmd::Accessory{10, Position::Red});
    run(s, 30);
    EXPECT_EQ(lines_at(s, 300),
              (std::vector<std::string>{
                  R"({"t_ms":300,"kind":"TurnoutMoved","turnout":"t1","position":"turnout"})",
                  R"({"t_ms":300,"kind":"TurnoutMovedUnderTrain","turnout":"t1","trains":["F1"]})",
                  R"({"t_ms":300,"kind":"AccessoryState","address":10,"position":"Red"})",
              }));

    Sim same = demo_sim();
    same.schedule_turnout(0, 0); // where it stands, due after 300 ms
    run(same, 30);
    EXPECT_EQ(lines_at(same, 300),
              std::vector<std::string>{
                  R"({"t_ms":300,"kind":"AccessoryState","address":10,"position":"Green"})"});
}

TEST(TickTurnouts, EachMoveFinishesAtItsOwnDueTick) {
    // Two turnouts one after the other; a move scheduled while a later one
    // is pending, and one after a tick has finished another, keep their times.
    Plan p;
    p.node("a", 0, 0).node("j", 1000, 0).node("k", 2000, 0).node("x", 3000, 0);
    p.node("s1", 2000, 300).node("s2", 3000, 300);
    p.edge("e0", "a", "j").edge("e1", "j", "k").edge("e2", "j", "s1");
    p.edge("e3", "k", "x").edge("e4", "k", "s2");
    p.turnout("slow", "j", EdgeEnd{"e0", End::B},
              {{"straight", EdgeEnd{"e1", End::A}}, {"turnout", EdgeEnd{"e2", End::A}}});
    p.turnout("fast", "k", EdgeEnd{"e1", End::B},
              {{"straight", EdgeEnd{"e3", End::A}}, {"turnout", EdgeEnd{"e4", End::A}}});
    p.layout.turnouts[0].switch_time_ms = 1000;
    p.layout.turnouts[1].switch_time_ms = 100;
    Sim s = make_sim(std::move(p.layout));
    auto moved_at = [&](const std::string &turnout) {
        std::vector<u64> out;
        for (const SimEvent &e : s.events)
            if (const auto *m = std::get_if<event::TurnoutMoved>(&e.kind);
                m && m->turnout == turnout)
                out.push_back(e.t_ms);
        return out;
    };
    s.schedule_turnout(0, 1); // due at 1000 ms
    run(s, 5);
    s.schedule_turnout(1, 1); // due at 150 ms, before the pending one
    run(s, 15);
    s.schedule_turnout(1, 0); // due at 300 ms, after one move has finished
    run(s, 90);
    EXPECT_EQ(moved_at("fast"), (std::vector<u64>{150, 300}));
    EXPECT_EQ(moved_at("slow"), std::vector<u64>{1000});
}

// Trains A on the straight leg and B on the diverging leg of turnout t,
// both inside its fouling area but on different edges.
struct Junction {
    Sim sim;
    Junction() : sim(make_sim(plan())) {
        TrainsFile f;
        f.vehicles = {car_vehicle("a", 100, true), car_vehicle("b", 100, true)};
        f.consists = {consist_from_vehicles("A", {"a"}), consist_from_vehicles("B", {"b"})};
        sim.set_trains(f);
    }
    static Layout plan() {
        Plan p;
        p.node("w", -1000, 0).node("j", 0, 0).node("c", 1000, 0).node("d", 1000, 300);
        p.edge("e0", "w", "j").edge("e1", "j", "c").edge("e2", "j", "d");
        p.turnout("t", "j", EdgeEnd{"e0", End::B},
                  {{"straight", EdgeEnd{"e1", End::A}}, {"turnout", EdgeEnd{"e2", End::A}}});
        return p.layout;
    }
    void put(const std::string &train, const std::string &edge) {
        ASSERT_FALSE(sim.place({train, TrackPos{edge, 150, Dir::AtoB}, {edge}}));
    }
};

TEST(TickFouling, TrainsInOneFoulingAreaCollideOncePerMeeting) {
    Junction j;
    ASSERT_FALSE(j.sim.fouling_areas[0].empty());
    EXPECT_GT(j.sim.fouling_areas[0][0].to_mm, 100) << "the legs part slowly";
    j.put("A", "e1");
    j.put("B", "e2");
    run(j.sim, 5);
    ASSERT_EQ(events_of<event::Collision>(j.sim).size(), 1u);
    EXPECT_EQ(events_of<event::Collision>(j.sim)[0].trains, (std::vector<std::string>{"A", "B"}));
    j.sim.remove_train("B");
    j.sim.tick();
    j.put("B", "e2");
    j.sim.tick();
    EXPECT_EQ(events_of<event::Collision>(j.sim).size(), 2u) << "they met again";
}

TEST(TickFouling, ATrainMovedBetweenTicksIsSeenWhereItIsNow) {
    // The tick keeps covers of trains that stand as they did; a path
    // changed from outside, the number of trains the same, is seen at once.
    Junction j;
    j.put("A", "e1");
    ASSERT_FALSE(j.sim.place({"B", TrackPos{"e0", 150, Dir::AtoB}, {"e0"}})); // far from j
    run(j.sim, 3);
    ASSERT_TRUE(events_of<event::Collision>(j.sim).empty());
    Junction there;
    there.put("B", "e2");
    ASSERT_EQ(j.sim.trains[1].name, "B");
    j.sim.trains[1].path = there.sim.trains[0].path;
    j.sim.tick();
    ASSERT_EQ(events_of<event::Collision>(j.sim).size(), 1u);
    EXPECT_EQ(events_of<event::Collision>(j.sim)[0].trains, (std::vector<std::string>{"A", "B"}));
}

TEST(TickBlocks, TwoTrainsAndAnUndetectedTrainAreReportedOnce) {
    Sim s = demo_sim();
    TrainsFile f = demo::trains();
    f.vehicles.push_back(car_vehicle("X", 100, true));
    f.vehicles.push_back(car_vehicle("H", 100, false));
    f.consists.push_back(consist_from_vehicles("X", {"X"}));
    f.consists.push_back(consist_from_vehicles("H", {"H"}));
    s.set_trains(f);
    ASSERT_FALSE(s.place(f.placements[0]));                           // F1 on e0 400–900
    ASSERT_FALSE(s.place({"X", TrackPos{"e0", 200, Dir::AtoB}, {}})); // X on e0 too
    ASSERT_FALSE(s.place({"H", TrackPos{"e2", 500, Dir::AtoB}, {}})); // not detected, on e2
    run(s, 3);
    const auto two = events_of<event::TwoTrainsInBlock>(s);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].block, "B0");
    EXPECT_EQ(two[0].trains, (std::vector<std::string>{"F1", "X"}));
    const auto undetected = events_of<event::UndetectedInBlock>(s);
    ASSERT_EQ(undetected.size(), 1u) << "B0's section sees its trains";
    EXPECT_EQ(undetected[0].block, "B2");
    EXPECT_EQ(undetected[0].trains, std::vector<std::string>{"H"});
}

TEST(TickMotion, ALocoInADeadSectionGetsNoPower) {
    Layout l = demo::layout();
    Output o;
    o.id = "o1";
    o.port = Port{20, std::nullopt};
    l.outputs = {o};
    l.sections[0].power = SectionPower{SectionPowerKind::output, "o1"};
    Sim s = make_sim(l);
    s.set_trains(demo::trains());
    ASSERT_FALSE(s.place(s.trains_file.placements[0]));
    s.apply_command(cmd::LocoSpeed{3, 100, true, {}});
    run(s, 20);
    EXPECT_EQ(s.trains[0].speed_mm_s, 0) << "its output is off";
    s.apply_command(cmd::Accessory{20, Position::Green});
    run(s, 20);
    EXPECT_GT(s.trains[0].speed_mm_s, 0);
}

// Faults on: contact lost every `stuck_every_m` and regained after 1 s,
// dropouts every `dropout_every_s`.
Realism faults(double stuck_every_m, double dropout_every_s) {
    Realism r;
    r.enabled = true;
    r.stuck_every_m = stuck_every_m;
    r.unstick_after_s = 1;
    r.dropout_every_s = dropout_every_s;
    return r;
}

TEST(TickRuns, SameSeedSameLogOtherSeedOtherFaults) {
    auto log = [](u64 seed) {
        Sim s = demo_sim(seed);
        EXPECT_FALSE(s.place(s.trains_file.placements[0]));
        s.set_realism(faults(2, 1));
        s.apply_command(cmd::LocoSpeed{3, 100, true, {}});
        run(s, 3000);
        return lines(s.events);
    };
    EXPECT_EQ(log(1), log(1));
    EXPECT_NE(log(1), log(2));
}

// Covers are carried from tick to tick while trains move within the same
// steps; after every tick each must be what a fresh look at the train gives.
// Borders lie mid-edge, at joints and a hair from them; one train has an
// undetected car, one runs backwards for a while, and faults draw from the
// generator in between.
TEST(TickRuns, CarriedCoversMatchFreshOnesEveryTick) {
    Layout l = demo::layout();
    auto section = [&](std::string id, std::string edge, double from, double to) {
        Section s;
        s.id = std::move(id);
        s.intervals = {{std::move(edge), from, to}};
        s.address = static_cast<std::uint16_t>(100 + l.sections.size());
        l.sections.push_back(std::move(s));
    };
    section("mid", "e1", 300, 420);
    section("hair", "e2", 1e-6, 2e-6);
    section("end", "e3", 1999.9999, 2000);
    auto point = [&](std::string id, std::string edge, double at) {
        PointSensor p;
        p.id = std::move(id);
        p.edge = std::move(edge);
        p.offset_mm = at;
        p.address = static_cast<std::uint16_t>(200 + l.point_sensors.size());
        l.point_sensors.push_back(std::move(p));
    };
    point("joint", "e1", 0);
    point("far", "e3", 2000);
    point("half", "e2", 500);
    Sim s = make_sim(std::move(l), SimConfig{.seed = 7});
    TrainsFile f = demo::trains();
    f.vehicles.push_back(loco_vehicle("L4", 4, 180.0));
    f.vehicles.push_back(car_vehicle("C4", 150.0, true));
    f.consists.push_back(consist_from_vehicles("F2", {"L4", "C4"}));
    s.set_trains(f);
    ASSERT_FALSE(s.place(f.placements[0]));
    ASSERT_FALSE(s.place({"F2", TrackPos{"e3", 1500, Dir::BtoA}, {}}));
    s.set_realism(faults(3, 2));
    s.apply_command(cmd::LocoSpeed{3, 70, true, {}});
    s.apply_command(cmd::LocoSpeed{4, 35, true, {}});
    // Its twin is never made to walk its covers between ticks.
    Sim twin = s;
    for (int i = 0; i < 4000; ++i) {
        if (i == 1500) {
            s.apply_command(cmd::LocoSpeed{4, 50, false, {}});
            twin.apply_command(cmd::LocoSpeed{4, 50, false, {}});
        }
        s.tick();
        twin.tick();
        s.walk_covers();
        const std::vector<TrainCover> &carried = s.tick_scratch.covers;
        ASSERT_EQ(carried.size(), s.trains.size());
        for (std::size_t t = 0; t < s.trains.size(); ++t)
            ASSERT_EQ(carried[t], s.cover_of(s.trains[t])) << "train " << t << " tick " << i;
    }
    EXPECT_EQ(lines(twin.events), lines(s.events));
    // Both trains passed the borders, forwards and backwards.
    std::set<std::uint16_t> reported;
    for (const auto &e : events_of<event::Sensor>(s))
        reported.insert(e.address);
    for (std::uint16_t a : {106, 107, 108, 200, 201, 202})
        EXPECT_TRUE(reported.contains(a)) << a;
}

// The spare distance counts what lies ahead of the way the train goes: a
// train over a joint with a section ahead of its front has the section and
// its rear's joint before it going forwards, its front's joint going back.
TEST(CoverSpare, OnlyWhatLiesAheadCounts) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 1000, 0).node("n2", 2000, 0);
    p.edge("a", "n0", "n1").edge("b", "n1", "n2");
    p.section("s", {{"b", 400, 1000}}, 5);
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {loco_vehicle("L", 1, 200)};
    f.consists = {consist_from_vehicles("T", {"L"})};
    s.set_trains(f);
    ASSERT_FALSE(s.place({"T", TrackPos{"b", 60, Dir::AtoB}, {}})); // a 860 … b 60
    const TrainCover c = s.cover_of(s.trains[0]);
    ASSERT_EQ(c.stretches.size(), 2u);
    EXPECT_NEAR(s.cover_spare_mm(c, true), 140, 1e-6) << "the rear comes to its joint";
    EXPECT_NEAR(s.cover_spare_mm(c, false), 60, 1e-6) << "the front comes to its joint";
    ASSERT_FALSE(s.place({"T", TrackPos{"b", 300, Dir::AtoB}, {}})); // b 100 … 300
    EXPECT_NEAR(s.cover_spare_mm(s.cover_of(s.trains[0]), true), 100, 1e-6)
        << "a lone stretch counts both ways: its rear is 100 mm past the joint";
}

// The index of which train covers which edge is carried from tick to tick;
// trains that come to share an edge must be found from it as from one built
// afresh: a train runs onto a standing car over a joint, another onto it
// from the other side, and a fourth runs alone to the track's end.
TEST(TickRuns, CarriedCoverIndexFindsTheTrainsAFreshOneFinds) {
    Plan p;
    p.line(6, 1000);
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {loco_vehicle("LA", 1, 200), loco_vehicle("LB", 2, 200),
                  loco_vehicle("LD", 3, 200), car_vehicle("W", 150, true)};
    f.consists = {consist_from_vehicles("A", {"LA"}), consist_from_vehicles("B", {"LB"}),
                  consist_from_vehicles("C", {"W"}), consist_from_vehicles("D", {"LD"})};
    s.set_trains(f);
    ASSERT_FALSE(s.place({"A", TrackPos{"e0", 500, Dir::AtoB}, {}}));
    ASSERT_FALSE(s.place({"C", TrackPos{"e1", 500, Dir::AtoB}, {}}));
    ASSERT_FALSE(s.place({"B", TrackPos{"e3", 500, Dir::BtoA}, {}}));
    ASSERT_FALSE(s.place({"D", TrackPos{"e5", 900, Dir::AtoB}, {}}));
    s.apply_command(cmd::LocoSpeed{1, 60, true, {}});
    s.apply_command(cmd::LocoSpeed{2, 60, true, {}});
    s.apply_command(cmd::LocoSpeed{3, 10, true, {}});
    Sim fresh = s;
    for (int i = 0; i < 3000; ++i) {
        s.tick();
        fresh.cover_scratch.built = false;
        fresh.tick();
    }
    EXPECT_EQ(lines(fresh.events), lines(s.events));
    std::set<std::vector<std::string>> hit;
    for (const auto &e : events_of<event::Collision>(s))
        hit.insert(e.trains);
    EXPECT_EQ(hit, (std::set<std::vector<std::string>>{{"A", "C"}, {"B", "C"}}));
}

} // namespace
} // namespace cv::sim
