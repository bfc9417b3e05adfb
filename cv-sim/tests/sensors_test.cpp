/*
 * Checks what a simulated track reports about the trains standing on it, first with faults off and
 * then with contact bounce, dropouts and lost contact switched on. A test builds a simulator on a
 * 3000 mm straight edge, sets the trains file, and places a consist from it by name. It then runs
 * either the sensor step alone or whole ticks, and reads the reported states and the event log.
 * Those states are indexed in layout order, so index 0 is s1 or p1 and index 1 is s2 or p2.
 */
#include <gtest/gtest.h>

#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::events_of;
using test::make_sim;
using test::Plan;

// One straight edge: section s1 (address 1) over 0–1000 mm, s2 without an
// address over 1000–2000, point sensor p1 at 2500 (address 7), p2 at 2600
// without an address but with a contact action on accessory 10.
Sim sensed() {
    Plan p;
    p.node("a", 0, 0).node("b", 3000, 0).edge("e", "a", "b");
    // The interval of s2 is written from its far end, 2000 down to 1000, so the cases below also
    // cover a reversed interval.
    p.section("s1", {{"e", 0, 1000}}, 1).section("s2", {{"e", 2000, 1000}});
    PointSensor p1;
    p1.id = "p1";
    p1.edge = "e";
    p1.offset_mm = 2500;
    p1.address = 7;
    // The copy brings p1's edge and address along, so the address has to be cleared again for p2
    // to stay silent on the bus.
    PointSensor p2 = p1;
    p2.id = "p2";
    p2.offset_mm = 2600;
    p2.address.reset();
    p2.action = ContactAction{10, PortColor::red};
    p.layout.point_sensors = {p1, p2};
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {loco_vehicle("L", 3, 100), car_vehicle("hidden", 100, false)};
    f.consists = {consist_from_vehicles("T", {"L"}), consist_from_vehicles("H", {"hidden"})};
    s.set_trains(f);
    return s;
}

void place(Sim &s, const std::string &consist, double front) {
    // A fatal assertion returns only from this helper, so after a refused placement the test is
    // marked failed but the caller runs on.
    ASSERT_FALSE(s.place({consist, TrackPos{"e", front, Dir::AtoB}, {}}));
}

// A section needs an overlap with some length, while a point sensor also counts at the very end of
// the train. With its front at 1100, the 100 mm train covers 1000 to 1100 and only touches s1;
// with its front at 2600 it covers 2500 to 2600 and so reaches p1.
TEST(Sensors, OccupancyNeedsADetectedVehicleOverlappingTheSpan) {
    struct Case {
        std::string consist;
        double front;
        bool s1, s2, p1;
    };
    const Case cases[] = {
        {"H", 500, false, false, false},       // not detected
        {"T", 1100, false, true, false},       // the stretch ends where s1 ends
        {"T", 1099.999998, true, true, false}, // 2e-6 mm into s1
        {"T", 2600, false, false, true},       // p1 at the stretch's rear end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.front);
        Sim s = sensed();
        place(s, c.consist, c.front);
        s.step_sensors();
        EXPECT_EQ(s.section_reported[0], c.s1);
        EXPECT_EQ(s.section_reported[1], c.s2);
        EXPECT_EQ(s.point_sensor_active[0], c.p1);
    }
}

TEST(Sensors, EventsOnlyWithAnAddressActionsOncePerActivation) {
    Sim s = sensed();
    place(s, "T", 1500);
    s.step_sensors();
    EXPECT_TRUE(s.section_reported[1]);
    EXPECT_TRUE(events_of<event::Sensor>(s).empty()) << "s2 has no address";

    s.remove_train("T");
    // The train now covers 2550 to 2650, which takes in p2 at 2600 but leaves out p1 at 2500.
    place(s, "T", 2650); // covers p2
    s.step_sensors();
    s.step_sensors();
    const auto commands = events_of<event::Command>(s);
    ASSERT_EQ(commands.size(), 1u) << "p2 fires once however long it stays active";
    EXPECT_EQ(commands[0].command, (Command{cmd::Accessory{10, Position::Red}}));
    EXPECT_TRUE(s.point_sensor_active[1]);
}

TEST(Sensors, RemovingTrainsOfOneNameFreesTheirSections) {
    Sim s = sensed();
    place(s, "T", 500);
    // Duplicates the train directly in the list, so that two trains carry the name T and the
    // removal has to take both.
    s.trains.push_back(s.trains[0]);
    s.step_sensors();
    ASSERT_TRUE(s.section_reported[0]);
    s.remove_train("T");
    EXPECT_TRUE(s.trains.empty());
    // No sensor step runs after the removal, so the removal itself must free the section and log
    // the change.
    EXPECT_FALSE(s.section_reported[0]);
    EXPECT_EQ(events_of<event::Sensor>(s).back().active, false);
}

// In a tick the sensor step takes what a train detects from its cover when
// its detected vehicles run over the whole of it, and walks them otherwise.
TEST(Sensors, ATickSeesEachTrainByItsDetectedVehicles) {
    struct Case {
        std::vector<std::string> vehicles; // front first, 100 mm each
        bool s1, s2;
    };
    // The train's front stands at 1100 mm: the front vehicle on s2, the
    // one behind it on s1.
    const Case cases[] = {
        {{"L", "C"}, true, true},
        {{"hidden", "K"}, false, false},
        {{"L", "hidden"}, false, true},
        {{"hidden", "C"}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.vehicles));
        Sim s = sensed();
        // Extends a copy of the present file, because the cases use L and hidden from it beside
        // the new cars C and K.
        TrainsFile f = s.trains_file;
        f.vehicles.push_back(car_vehicle("C", 100, true));
        f.vehicles.push_back(car_vehicle("K", 100, false));
        f.consists.push_back(consist_from_vehicles("X", c.vehicles));
        s.set_trains(f);
        place(s, "X", 1100);
        s.tick();
        s.tick();
        EXPECT_EQ(s.section_reported[0], c.s1);
        EXPECT_EQ(s.section_reported[1], c.s2);
    }
}

// Placed again on the same spot, the train is the same length on the same
// track, but its vehicles are new.
TEST(Sensors, ATrainPlacedAgainIsSeenByItsNewVehicles) {
    Sim s = sensed();
    place(s, "T", 500);
    s.tick();
    ASSERT_TRUE(s.section_reported[0]);
    TrainsFile f = s.trains_file;
    // Vehicle 0 is L, the only vehicle of T, so the train placed next has nothing a section can
    // detect.
    f.vehicles[0].detected = false;
    s.set_trains(f);
    place(s, "T", 500);
    s.tick();
    EXPECT_FALSE(s.section_reported[0]);
}

// Reported changes of s1 after the train is placed at tick 0, faults on.
std::vector<std::pair<u64, bool>> bounce_run(u64 bounce_ms, u64 seed, Rng *after = nullptr) {
    Plan p;
    p.node("a", 0, 0).node("b", 3000, 0).edge("e", "a", "b");
    p.section("s1", {{"e", 0, 1000}}, 1);
    Sim s = make_sim(p.layout, SimConfig{.seed = seed});
    TrainsFile f;
    f.vehicles = {loco_vehicle("L", 3, 100)};
    f.consists = {consist_from_vehicles("T", {"L"})};
    s.set_trains(f);
    Realism r;
    r.enabled = true;
    r.bounce_ms = bounce_ms;
    // Zero turns off the other faults, which leaves bounce as the only one that can draw random
    // numbers or change a report.
    r.dropout_every_s = 0;
    r.speed_variation_pct = 0;
    r.stuck_every_m = 0;
    s.set_realism(r);
    EXPECT_FALSE(s.place({"T", TrackPos{"e", 500, Dir::AtoB}, {}}));
    for (int i = 0; i < 20; ++i)
        s.tick();
    // Hands out the generator's final state, so a caller can tell whether the run drew from it at
    // all.
    if (after)
        *after = s.rng;
    std::vector<std::pair<u64, bool>> out;
    // Only s1 has an address here, so the sensor events are all its own; a tick lasts 10 ms, so
    // the division turns event times into ticks.
    for (const SimEvent &e : s.events)
        if (const auto *k = std::get_if<event::Sensor>(&e.kind))
            out.emplace_back(e.t_ms / 10, k->active);
    return out;
}

TEST(Faults, BounceLengthDecidesTheExtraChanges) {
    Rng untouched;
    // At 10 ms a tick, 19 ms holds one whole tick, which leaves no room for an extra change.
    auto none = bounce_run(19, 0, &untouched);
    EXPECT_EQ(none, (std::vector<std::pair<u64, bool>>{{1, true}}));
    EXPECT_EQ(untouched, Rng(0)) << "c = 1 draws nothing";

    for (u64 seed = 0; seed < 8; ++seed) {
        auto two = bounce_run(20, seed);
        // Two ticks of bounce give exactly one flicker: occupied, free, occupied. The first change
        // comes at tick 1, and the last at most 3 ticks later.
        ASSERT_EQ(two.size(), 3u);
        EXPECT_EQ(two[1].second, false);
        EXPECT_LE(two[2].first, 1u + 3u);

        auto four = bounce_run(40, seed);
        // Flickers add changes in pairs, so the count stays odd and the run ends occupied.
        ASSERT_TRUE(four.size() == 3u || four.size() == 5u) << four.size();
        EXPECT_TRUE(four.back().second) << "the last change restores the new state";
        EXPECT_LE(four.back().first, 1u + 7u);
        for (std::size_t k = 1; k < four.size(); ++k)
            EXPECT_LT(four[k - 1].first, four[k].first);
    }
}

TEST(Faults, HugeBounceAndDropoutTimesDoNotWrap) {
    Rng rng(3);
    // With the largest 64-bit duration, a plain sum of current tick and length could wrap to a
    // small number, and the override would end before it began.
    const u64 top = std::numeric_limits<u64>::max();
    for (const SensorOverride &o : bounce_schedule(rng, true, 100, top))
        EXPECT_GT(o.until_tick, 100u);
    Sim s = sensed();
    Realism r;
    r.enabled = true;
    r.bounce_ms = 0;
    r.dropout_every_s = 1e-9; // a dropout in every quiet tick
    r.dropout_ms = top;
    s.set_realism(r);
    place(s, "T", 500);
    s.step_sensors();
    // The first step reports the arrival, and the second is the quiet one in which the dropout can
    // begin.
    s.step_sensors();
    ASSERT_FALSE(s.section_overrides[0].empty());
    EXPECT_GT(s.section_overrides[0][0].until_tick, 0u);
    EXPECT_FALSE(s.section_reported[0]) << "dropped out";
}

TEST(Faults, SwitchingOffEndsDropoutsAndFreesStuckTrains) {
    Sim s = sensed();
    Realism r;
    r.enabled = true;
    r.bounce_ms = 0;
    r.dropout_every_s = 1e-9;
    s.set_realism(r);
    place(s, "T", 500);
    s.step_sensors();
    s.step_sensors();
    ASSERT_FALSE(s.section_reported[0]);
    // Sets the stuck state by hand, so the test does not depend on a random loss of contact.
    s.trains[0].stuck_since = 1;
    s.trains[0].speed_factor = 1.02;
    r.enabled = false;
    s.set_realism(r);
    EXPECT_TRUE(s.section_reported[0]) << "reported occupied again in the same call";
    EXPECT_FALSE(s.trains[0].stuck_since);
    EXPECT_EQ(s.trains[0].speed_factor, 0);
    const auto regained = events_of<event::ContactRegained>(s);
    ASSERT_EQ(regained.size(), 1u);
    // Freed by the switch and not by a push, which the event has to tell apart.
    EXPECT_FALSE(regained[0].pushed);
}

TEST(Faults, PushFreesStuckTrainsByName) {
    Sim s = sensed();
    place(s, "T", 500);
    // An unknown name is an error, but a known train that is not stuck gives an empty list of
    // freed trains.
    EXPECT_EQ(s.push_train("X").error(), "no train X");
    EXPECT_TRUE(s.push_train(std::nullopt)->empty());
    EXPECT_TRUE(s.push_train("T")->empty()) << "not stuck";
    EXPECT_TRUE(events_of<event::ContactRegained>(s).empty());
    s.trains[0].stuck_since = 4;
    EXPECT_EQ(*s.push_train("T"), std::vector<std::string>{"T"});
    EXPECT_TRUE(events_of<event::ContactRegained>(s).back().pushed);
}

TEST(Faults, LostContactStopsTheTrainUntilItIsFreedAfterItsTime) {
    Sim s = sensed();
    Realism r;
    r.enabled = true;
    r.bounce_ms = 0;
    r.dropout_every_s = 0;
    r.speed_variation_pct = 0;
    r.stuck_every_m = 1e-9; // contact is lost on the first millimetre
    r.unstick_after_s = 0.5;
    s.set_realism(r);
    place(s, "T", 500);
    s.trains[0].throttle_pct = 50;
    // Gives the speed directly, so the first tick already moves 100 mm/s × 10 ms = 1 mm. The front
    // goes from 500 to 501, and the centre of the 100 mm loco lies 50 mm behind it, at 451.
    s.trains[0].speed_mm_s = 100;
    s.tick();
    const auto lost = events_of<event::ContactLost>(s);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].edge, "e");
    EXPECT_DOUBLE_EQ(lost[0].offset_mm, 451.0) << "the loco's centre after 1 mm";
    // The wait of 0.5 s is 50 ticks counted from the loss: after 49 the train is still stuck, and
    // the next tick frees it.
    for (int i = 0; i < 49; ++i)
        s.tick();
    EXPECT_TRUE(events_of<event::ContactRegained>(s).empty());
    s.tick();
    ASSERT_EQ(events_of<event::ContactRegained>(s).size(), 1u) << "after 0.5 s";
}

} // namespace
} // namespace cv::sim
