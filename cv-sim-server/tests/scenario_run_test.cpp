// The scenario runner on a scripted simulator: settling, the script by time
// and by sensor reports, the expectations and the log's digest.

#include <gtest/gtest.h>

#include "cv/server/core_sim.hpp"
#include "cv/server/scenario.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/server/with_trains.hpp"
#include "fake_sim.hpp"

namespace cv::server::scenario {
namespace {

using test::FakeSim;

// In ticks of 10 ms. play() gets this number as an argument, while tick_at() and the 300 in sent()
// assume it, so the three have to change together.
constexpr u64 kSettle = 30; // t0 = 300 ms

// The fixed name "s" shows up in the expected failure texts as "sensor":"s". The empty last field
// leaves no trace in those lines.
sim::EventKind sensor(std::uint16_t address, bool active = true) {
    return sim::event::Sensor{address, active, "s", std::nullopt};
}

// The tick at which an event lands at scenario time `ms`.
u64 tick_at(u64 ms) { return kSettle + ms / 10; }

// The loco address serves as a label: sent() returns it, so a test can tell which script item
// fired. The speed itself does not matter here.
ScriptItem item(Trigger on, std::uint16_t loco, bool repeat = false) {
    return ScriptItem{on, {sim::cmd::LocoSpeed{loco, 10, true, std::nullopt}}, repeat};
}

// The addresses of the LocoSpeed commands sent, with the scenario time of each.
std::vector<std::pair<u64, std::uint16_t>> sent(const FakeSim &f) {
    std::vector<std::pair<u64, std::uint16_t>> out;
    // Reads the event log rather than the list of commands, since the log carries the time.
    // Simulator time 300 ms is scenario time 0. Commands logged earlier, while settling, are shown
    // as 0, because the unsigned subtraction would otherwise wrap round.
    for (const sim::SimEvent &e : f.log)
        if (auto *c = std::get_if<sim::event::Command>(&e.kind))
            if (auto *l = std::get_if<sim::cmd::LocoSpeed>(&c->command))
                out.emplace_back(e.t_ms < 300 ? 0 : e.t_ms - 300, l->address);
    return out;
}

ScenarioResult play_on(FakeSim &f, const Scenario &s, const InBlock &in_block = nullptr) {
    // Stands in when a test passes no block check, so that play() gets a callable function in
    // either case.
    InBlock never = [](std::string_view, std::string_view, bool) { return false; };
    return play(s, f, kSettle, in_block ? in_block : never);
}

TEST(ScenarioRun, EndTimeAndTimedItems) {
    Scenario s;
    // Not a multiple of the 10 ms tick, so the run goes on to the next whole tick, 1010 ms.
    s.max_sim_time_ms = 1005;
    // The item at 1010 lies past the 1005 asked for but is still sent, as the run ends at 1010.
    // The one at 1011 would fall due at 1020 and never goes. The item at 500 stands last and still
    // fires in its turn, so the script need not be sorted by time.
    s.script = {item(trigger::At{0}, 1), item(trigger::At{1010}, 2), item(trigger::At{1011}, 3),
                item(trigger::At{500}, 4)};
    FakeSim f;
    ScenarioResult r = play_on(f, s);
    EXPECT_EQ(r.sim_ms, 1010u);
    // 1010 ms is 101 ticks, on top of the 30 for settling.
    EXPECT_EQ(f.tick_count(), kSettle + 101);
    EXPECT_EQ(sent(f), (std::vector<std::pair<u64, std::uint16_t>>{{0, 1}, {500, 4}, {1010, 2}}));
    EXPECT_TRUE(r.passed);

    // With no time limit set the run has zero length: the simulator ticks through settling and no
    // further, yet an item due at 0 is still sent.
    Scenario zero;
    zero.script = {item(trigger::At{0}, 1)};
    FakeSim g;
    ScenarioResult z = play_on(g, zero);
    EXPECT_EQ(z.sim_ms, 0u);
    EXPECT_EQ(g.tick_count(), kSettle);
    EXPECT_EQ(sent(g).size(), 1u);
}

TEST(ScenarioRun, TurnoutsBeforeSettling) {
    Scenario s;
    s.turnouts = {{"t1", "diverging"}, {"t2", "straight"}};
    FakeSim f;
    play_on(f, s);
    // Guards the two indexed reads below.
    ASSERT_GE(f.commands.size(), 2u);
    EXPECT_EQ(f.commands[0].first, sim::Command(sim::cmd::SetTurnout{"t1", "diverging"}));
    EXPECT_EQ(f.commands[1].first, sim::Command(sim::cmd::SetTurnout{"t2", "straight"}));
    // Simulator time 0, not 300: the turnout commands go out before the first settling tick, which
    // gives the turnouts the whole settling time to move.
    EXPECT_EQ(f.log.front().t_ms, 0u);
}

TEST(ScenarioRun, SensorTriggers) {
    Scenario s;
    s.max_sim_time_ms = 2000;
    s.script = {
        item(trigger::Sensor{7, true, 0}, 1),         // in the next pass, before its tick
        item(trigger::Sensor{7, true, 300}, 2),     // once, although 7 reports twice
        item(trigger::Sensor{7, true, 300}, 3, true), // on both reports
        item(trigger::Sensor{7, false, 0}, 4),
        item(trigger::Sensor{9, true, 0}, 5),       // 9 reports only while settling
    };
    FakeSim f;
    // Tick 5 is before kSettle, so this report must not fire the trigger on sensor 9. Expectations
    // do see such reports, as the Expectations test shows.
    f.script[5] = {sensor(9)};
    f.script[tick_at(100)] = {sensor(7)};
    f.script[tick_at(200)] = {sensor(7)};
    f.script[tick_at(600)] = {sensor(7, false)};
    play_on(f, s);
    // Sensor 7 reports at 100 and 200. Item 1 answers at 100 and not again. Item 2 waits 300 ms
    // and fires once, at 400. Item 3 repeats, so each report starts its own delay: 100 + 300 and
    // 200 + 300. Item 4 waits for the inactive report at 600.
    EXPECT_EQ(sent(f), (std::vector<std::pair<u64, std::uint16_t>>{
                           {100, 1}, {400, 2}, {400, 3}, {500, 3}, {600, 4}}));
}

TEST(ScenarioRun, Expectations) {
    Scenario s;
    s.max_sim_time_ms = 2000;
    // A sequence looks just at the sensors it names: reports of 7 and 9 do not disturb {3, 5}, but
    // the second report of 3 breaks it. NoEvents without kinds objects to the collisions and lets
    // the sensor reports pass. Some entries are met on purpose, to show that they add no failure
    // line.
    s.expect = {
        expect::SensorActiveBy{9, 0},        // during settling: scenario time 0
        expect::SensorActiveBy{7, 50},       // at 100
        expect::SensorSequence{{3, 5}},      // 3 twice
        expect::SensorSequence{{7}},
        expect::NoEvents{},                  // seven collisions
        expect::NoEvents{{"Sensor"}},
        expect::EventOccurs{"Collision", 1000},
        expect::EventOccurs{"Stalled", std::nullopt},
        expect::EventOccurs{"Sensor", 100},
        expect::TrainInBlockBy{"F1", "B1", 1000, false},
        expect::TrainInBlockBy{"F1", "B2", 1000, true},
        expect::TrainInBlockBy{"F9", "B1", 1000, false},
    };
    FakeSim f;
    f.script[5] = {sensor(9)};
    f.script[tick_at(100)] = {sensor(7), sensor(3)};
    f.script[tick_at(110)] = {sensor(3), sensor(5)};
    // Seven collisions on consecutive ticks, 1500 to 1560 ms, are two more than the five that are
    // written out before the failures are cut short with a count.
    for (u64 i = 0; i < 7; ++i)
        f.script[tick_at(1500 + 10 * i)] = {sim::event::Collision{{"A", "B"}}};
    // The answer depends on the tick count, so the block check must be asked again as the run goes
    // on: F1 is in B1 from 1200 ms and in B2 from 800 ms. A train that arrives late is reported
    // with its arrival time, one that never arrives without.
    InBlock in_block = [&f](std::string_view train, std::string_view block, bool) {
        return train == "F1" && f.tick_count() >= tick_at(block == "B1" ? 1200 : 800);
    };
    ScenarioResult r = play_on(f, s, in_block);
    EXPECT_FALSE(r.passed);
    // Failures follow the order of the expect list. The five sensor reports just fit the limit, so
    // no "more" line follows them, and the one from settling is given as 0 ms.
    const std::vector<std::string> expected{
        "sensor 7 not active by 50 ms",
        "sensor sequence [3, 3, 5], expected [3, 5]",
        R"(unexpected event at 1500 ms: {"kind":"Collision","trains":["A","B"]})",
        R"(unexpected event at 1510 ms: {"kind":"Collision","trains":["A","B"]})",
        R"(unexpected event at 1520 ms: {"kind":"Collision","trains":["A","B"]})",
        R"(unexpected event at 1530 ms: {"kind":"Collision","trains":["A","B"]})",
        R"(unexpected event at 1540 ms: {"kind":"Collision","trains":["A","B"]})",
        "... and 2 more",
        R"(unexpected event at 0 ms: {"kind":"Sensor","address":9,"active":true,"sensor":"s"})",
        R"(unexpected event at 100 ms: {"kind":"Sensor","address":7,"active":true,"sensor":"s"})",
        R"(unexpected event at 100 ms: {"kind":"Sensor","address":3,"active":true,"sensor":"s"})",
        R"(unexpected event at 110 ms: {"kind":"Sensor","address":3,"active":true,"sensor":"s"})",
        R"(unexpected event at 110 ms: {"kind":"Sensor","address":5,"active":true,"sensor":"s"})",
        "no Collision event by 1000 ms",
        "no Stalled event",
        "train F1 reached block B1 at 1200 ms, after 1000 ms",
        "train F9 never in block B1",
    };
    EXPECT_EQ(r.failures, expected);
    // No sink was passed, so the result carries the events itself.
    EXPECT_EQ(r.events, f.log);
    EXPECT_EQ(r.hash, event_log_hash(f.log));
}

TEST(ScenarioRun, TimedItemsDueInOnePassGoInScriptOrder) {
    Scenario s;
    s.max_sim_time_ms = 30;
    // The items for 11, 12 and 15 ms have no tick of their own and fall due at 20, together with
    // the item for 20. They leave as 1, 2, 4, 5, the order in the script, not by due time, which
    // would put 5 first.
    s.script = {item(trigger::At{15}, 1), item(trigger::At{12}, 2), item(trigger::At{0}, 3), item(trigger::At{20}, 4),
                item(trigger::At{11}, 5)};
    FakeSim f;
    play_on(f, s);
    EXPECT_EQ(sent(f), (std::vector<std::pair<u64, std::uint16_t>>{{0, 3}, {20, 1}, {20, 2}, {20, 4}, {20, 5}}));
}

// A log longer than the simulator holds: the digest, the counts, the
// expectations and the sink still see every event from the first on.
TEST(ScenarioRun, EveryEventCountsAlthoughTheSimulatorLetsThemGo) {
    Scenario s;
    s.max_sim_time_ms = 2000;
    s.script = {item(trigger::Sensor{7, true, 0}, 1, true)};
    // The report of 9 falls in settling and is long gone from the simulator by the end, so these
    // checks pass only if events are taken in during the run.
    s.expect = {expect::SensorActiveBy{9, 0}, expect::SensorSequence{{9, 7}}, expect::NoEvents{}};
    // Shared by two simulators, so that the runs with and without a sink see the same events and
    // can be compared.
    auto scripted = [](FakeSim &f) {
        // Room for four events. The eighteen Ignored events from 200 to 1900 ms push out
        // everything before them.
        f.ring = sim::EventLog(4, sim::kMaxHeldBytes);
        f.script[5] = {sensor(9)};
        f.script[tick_at(100)] = {sensor(7), sim::event::Collision{{"A", "B"}}};
        for (u64 ms = 200; ms < 2000; ms += 100)
            f.script[tick_at(ms)] = {sim::event::Ignored{"x"}};
    };
    FakeSim f;
    scripted(f);
    std::vector<sim::SimEvent> streamed;
    ScenarioResult r = play(
        s, f, kSettle, [](std::string_view, std::string_view, bool) { return false; },
        [&](const sim::SimEvent &e) { streamed.push_back(e); });
    // Makes sure that the simulator really did let events go; without that the checks below would
    // prove nothing.
    EXPECT_GT(f.events().first(), 0u);
    EXPECT_EQ(streamed, f.log);
    // With a sink the events are handed over as they come and not kept in the result as well; the
    // count and the digest still cover them all.
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(r.event_count, f.log.size());
    EXPECT_EQ(r.observer_count, 1u);
    EXPECT_EQ(r.hash, event_log_hash(f.log));
    EXPECT_EQ(r.failures, std::vector<std::string>{
                              R"(unexpected event at 100 ms: {"kind":"Collision","trains":["A","B"]})"});
    EXPECT_EQ(sent(f), (std::vector<std::pair<u64, std::uint16_t>>{{100, 1}}));

    // Without a sink the result holds what the simulator still holds.
    FakeSim g;
    scripted(g);
    ScenarioResult held = play_on(g, s);
    // The result keeps the last four events, while the digest and the failures still match the run
    // with the sink, so they do not depend on what is held at the end.
    EXPECT_EQ(held.events, std::vector<sim::SimEvent>(g.log.end() - 4, g.log.end()));
    EXPECT_EQ(held.hash, r.hash);
    EXPECT_EQ(held.failures, r.failures);

    // Events a single tick logs beyond what the simulator holds cannot be
    // read: the run says so rather than digest a part of its log.
    Scenario quiet;
    quiet.max_sim_time_ms = 100;
    FakeSim h;
    // Five reports in one tick against room for two: three are lost before play() can look, and
    // the run fails although the scenario expects nothing.
    h.ring = sim::EventLog(2, sim::kMaxHeldBytes);
    h.script[tick_at(50)] = {sensor(1), sensor(2), sensor(3), sensor(4), sensor(5)};
    ScenarioResult lost = play_on(h, quiet);
    EXPECT_FALSE(lost.passed);
    EXPECT_EQ(lost.failures, std::vector<std::string>{"3 events were let go before the run could read them"});
}

TEST(ScenarioRun, SettlingFollowsTheSlowestTurnout) {
    Layout l;
    // Without turnouts there is a floor of 30 ticks.
    EXPECT_EQ(settle_ticks(l), 30u);
    l.turnouts.resize(2);
    // 1234 ms is 123.4 ticks, rounded up to 124 so that the turnout has finished moving. The other
    // turnout keeps its default; the slowest one decides.
    l.turnouts[1].switch_time_ms = 1234;
    EXPECT_EQ(settle_ticks(l), 124u);
    // 100 ms would need just 10 ticks, so the floor applies again.
    l.turnouts[1].switch_time_ms = 100;
    EXPECT_EQ(settle_ticks(l), 30u);
}

TEST(ScenarioRun, EventLogHash) {
    // An empty log has a digest too and is not an error.
    EXPECT_EQ(event_log_hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // sha256 of the two lines below, each with its line feed.
    std::vector<sim::SimEvent> log{{0, sim::event::Power{false, std::nullopt}}, {10, sim::event::Ignored{"x"}}};
    // The text is checked before its digest, so a failure shows whether the line format or the
    // hashing changed. A change to event_line(), even to the order of members, alters the digests
    // of logs. The empty optional of Power is left out of its line.
    EXPECT_EQ(sim::event_line(log[0]) + "\n" + sim::event_line(log[1]) + "\n",
              "{\"t_ms\":0,\"kind\":\"Power\",\"on\":false}\n{\"t_ms\":10,\"kind\":\"Ignored\",\"reason\":\"x\"}\n");
    EXPECT_EQ(event_log_hash(log), "58256cb568e24149b1c27636473d020e12cd661c205ca456ce870a939ba1a582");
}

// F1 stands on e0 from 400 to 900 mm; each demo block is one edge's section.
TEST(ScenarioRun, TrainInBlockOnTheDemo) {
    auto created = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    ASSERT_TRUE(created.ok()) << created.error();
    // with_trains() takes the simulator over and hands it back in the result, so placed must
    // outlive the reference taken below.
    auto placed = with_trains(std::make_unique<CoreSim>(std::move(*created)), sim::demo::trains());
    ASSERT_TRUE(placed.ok()) << placed.error();
    // The cast holds because a CoreSim was passed in above. The test needs the core itself in
    // order to change its layout in place.
    sim::Sim &s = static_cast<CoreSim &>(*placed->sim).core();
    EXPECT_TRUE(train_in_block(s, "F1", "B0", true));
    EXPECT_TRUE(train_in_block(s, "F1", "B0", false));
    EXPECT_FALSE(train_in_block(s, "F1", "B1", false));
    // An unknown train, and below it an unknown block, gives false rather than an error.
    EXPECT_FALSE(train_in_block(s, "F9", "B0", false));
    EXPECT_FALSE(train_in_block(s, "F1", "B9", false));
    // A block that holds only part of the train: in it, not wholly.
    s.layout.sections[1].intervals = {{"e0", 0, 600}};
    // A section name that the layout does not have is passed over, and the block's other section
    // still counts.
    s.layout.blocks[1].sections = {"s1", "unknown"};
    EXPECT_TRUE(train_in_block(s, "F1", "B1", false));
    EXPECT_FALSE(train_in_block(s, "F1", "B1", true));
    // Touching ends do not count; half a millimetre of slack does.
    s.layout.sections[1].intervals = {{"e0", 900, 1000}};
    EXPECT_FALSE(train_in_block(s, "F1", "B1", false));
    // The interval's ends are given in reverse, and either order must work. The train's 400 to 900
    // sticks out by 0.4 mm at both ends, within the slack, so it still counts as wholly inside.
    s.layout.sections[1].intervals = {{"e0", 899.6, 400.4}};
    EXPECT_TRUE(train_in_block(s, "F1", "B1", true));
}

TEST(SimulatorSetUp, WithTrainsStopsAtTheFirstFailure) {
    auto f = std::make_unique<FakeSim>();
    TrainsFile t;
    // The fake simulator refuses "bad". It stands in the middle, so that a valid placement follows
    // the failure.
    t.placements = {Placement{"F1", {}, {}}, Placement{"bad", {}, {}}, Placement{"F2", {}, {}}};
    auto r = with_trains(std::move(f), t);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "unknown consist bad");

    auto g = std::make_unique<FakeSim>();
    // Kept because with_trains() takes the unique_ptr. It stays usable as long as the result, ok,
    // holds the simulator.
    FakeSim *gr = g.get();
    t.placements.erase(t.placements.begin() + 1);
    auto ok = with_trains(std::move(g), t);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(gr->placed.size(), 2u);
    EXPECT_EQ(gr->trains().placements.size(), 2u);
    // Setting up must not move the clock: the scenario's settling counts from tick 0.
    EXPECT_EQ(gr->tick_count(), 0u);
    // The sensors are stepped once.
    EXPECT_EQ(gr->log.size(), 1u);
    EXPECT_TRUE(ok->left_off.empty());
}

// A placement whose consist holds a vehicle of a train placed before it, as
// earlier editors wrote them, is left off with a warning naming both trains;
// the rest are placed, and the simulator keeps the whole file.
TEST(SimulatorSetUp, WithTrainsLeavesOffAPlacementSharingAVehicle) {
    TrainsFile t = sim::demo::trains();
    // L3 and C2 both belong to F1, so X and Y each clash with a train that the demo file has
    // already placed.
    t.consists.push_back(sim::consist_from_vehicles("X", {"L3"}));
    t.consists.push_back(sim::consist_from_vehicles("Y", {"C2"}));
    t.placements.push_back(Placement{"X", TrackPos{"e2", 600.0, Dir::AtoB}, {}});
    t.placements.push_back(Placement{"F1", TrackPos{"e0", 950.0, Dir::AtoB}, {}}); // F1 moved: shares with nobody
    t.placements.push_back(Placement{"Y", TrackPos{"e3", 600.0, Dir::AtoB}, {}});
    auto created = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    ASSERT_TRUE(created.ok()) << created.error();
    auto placed = with_trains(std::make_unique<CoreSim>(std::move(*created)), t);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(placed->left_off,
              (std::vector<std::string>{
                  "train X not placed: L3 already runs in train F1: a vehicle is on the track in one train at a time",
                  "train Y not placed: C2 already runs in train F1: a vehicle is on the track in one train at a time"}));
    // Four placements leave one train on the track: X and Y are left off, and the second entry for
    // F1 does not add another train.
    const std::vector<Placement> now = placed->sim->placements();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].consist, "F1");
    EXPECT_EQ(placed->sim->trains(), t);
    // Placing it anew is still refused.
    auto again = placed->sim->place_with_trains(t, t.placements[1]);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "L3 already runs in train F1: a vehicle is on the track in one train at a time");
}

} // namespace
} // namespace cv::server::scenario
