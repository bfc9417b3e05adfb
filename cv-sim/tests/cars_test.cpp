/*
 * Drives road vehicles in a simulated layout and checks where they stand, what stops them and what
 * is reported about them. Most tests build a small layout, place vehicles on a guide edge, advance
 * the simulation by ticks, then read the vehicle's state and the events gathered so far. Placing
 * comes before ticking, and results are read by index into the list of cars, so the order of
 * placing matters. The effect and state-name tests skip the simulation and work on a bare vehicle,
 * feeding it poles or commands or setting its fields directly. The last test checks the JSON entry
 * and the drawn frame of one placed vehicle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cv/tracklib/cars.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::events_of;
using test::make_sim;
using test::Plan;

// A one-body truck: guide arm 10 mm ahead of the front axle, 60 mm
// wheelbase, body from 20 mm ahead of the front axle to 80 mm behind it.
RoadVehicle truck(std::string id = "truck") {
    // The numbers here are the base of the positions worked out in the tests. With the guide point
    // at 100 the front axle is at 90, the rear axle at 30, and the body runs from 110 back to 10.
    // Changing the arm or the link moves each of those expected values.
    RoadVehicle v;
    v.id = std::move(id);
    v.profile = "viessmann";
    v.links = {Link{100, 40, 40, 60, 20, 0, std::nullopt}};
    v.arm_mm = 10;
    v.max_lock_deg = 45;
    v.cruise_mm_s = 100;
    v.accel_mm_s2 = 100000; // at cruising speed after one tick
    v.decel_mm_s2 = 100000;
    v.stop_decel_mm_s2 = 100000;
    v.hall_radius_mm = 5;
    return v;
}

// The vehicle id is fixed to "truck" whichever RoadVehicle is passed beside it, so it matters only
// where the placement is resolved by name, as in place_road_vehicles.
CarPlacement at(std::string id, std::string edge, double offset, Dir heading = Dir::AtoB,
                bool running = true) {
    CarPlacement p;
    p.id = std::move(id);
    p.vehicle = "truck";
    p.at = {std::move(edge), offset, heading};
    p.running = running;
    return p;
}

// A guide g from (0, 0) to (1000, 0) and a rail edge r beside it.
Layout road() {
    // The flag goes on edges[0], which is g because it is added first. Edge r stays a plain rail
    // edge, so that placing a car on it can be refused.
    Plan p;
    p.node("a", 0, 0).node("b", 1000, 0).edge("g", "a", "b");
    p.node("c", 0, 500).node("d", 1000, 500).edge("r", "c", "d");
    p.layout.edges[0].guide = true;
    return p.layout;
}

// A failed ASSERT leaves only this helper, not the calling test, and it needs a function that
// returns void. The error text is printed because place_car returns an error when it refuses and
// nothing when it succeeds.
void place(Sim &s, const CarPlacement &p, const RoadVehicle &v = truck()) {
    auto e = s.place_car(p, v);
    ASSERT_FALSE(e) << to_text(*e);
}

void ticks(Sim &s, int n) {
    for (int i = 0; i < n; ++i)
        s.tick();
}

const tracklib::CarProfile *viessmann() {
    return tracklib::CarCatalogue::global().profile("viessmann");
}

// Each refusal must name the thing that is wrong: the edge, the profile or the vehicle. The
// refused placements share one Sim, so the empty car list afterwards shows that none of them left
// a partly placed car behind.
TEST(CarPlacing, ErrorsNameTheObject) {
    Sim s = make_sim(road());
    RoadVehicle bare = truck("bare");
    bare.links.clear();
    RoadVehicle alien = truck();
    alien.profile = "nobody";
    struct Case {
        CarPlacement p;
        RoadVehicle v;
        std::string error;
    } cases[] = {
        {at("c1", "nope", 0), truck(), "unknown edge nope"},
        {at("c1", "r", 0), truck(), "unknown guide edge r"},
        {at("c1", "g", 0), alien, "unknown car profile nobody"},
        {at("c1", "g", 0), bare, "road vehicle bare has no links"},
    };
    for (const Case &c : cases) {
        auto e = s.place_car(c.p, c.v);
        ASSERT_TRUE(e) << c.error;
        EXPECT_EQ(to_text(*e), c.error);
    }
    EXPECT_TRUE(s.cars.empty());
    // The file has a placement but no vehicle definitions, so the lookup of "truck" by name fails
    // before any geometry is considered.
    TrainsFile f;
    f.car_placements = {at("c1", "g", 0)};
    auto e = s.place_road_vehicles(f);
    ASSERT_TRUE(e);
    EXPECT_EQ(to_text(*e), "unknown road vehicle truck");
}

TEST(CarPlacing, GeometryOffsetsAndReplacing) {
    Sim s = make_sim(road());
    RoadVehicle rig = truck();
    // The trailer's hitch is 30 mm behind the rear axle and its own axle 100 mm behind the hitch.
    // With the rear axle at -70 that gives -70 - 30 - 100 = -200, the value expected below.
    rig.links.push_back(Link{150, 40, 40, 100, 10, 30, 60.0});
    place(s, at("x", "g", -50), rig);
    const SimCar &c = s.cars[0];
    EXPECT_EQ(c.guide_point, (Vec2{0, 0})) << "an offset below 0 is the edge's start";
    EXPECT_EQ(c.front_axle, (Vec2{-10, 0}));
    EXPECT_EQ(c.rear_axle, (Vec2{-70, 0}));
    ASSERT_EQ(c.trailer_axles.size(), 1u);
    EXPECT_EQ(c.trailer_axles[0], (Vec2{-200, 0}));
    EXPECT_EQ(c.lane, 1u) << "the profile's default lane";
    EXPECT_EQ(c.speed_set_mm_s, 100);

    // An offset past the end is clamped to 1000. Heading for A, the arm points towards A, so the
    // front axle trails 10 mm on the far side, at 1010, beyond the end of the guide.
    place(s, at("y", "g", 2000, Dir::BtoA));
    EXPECT_EQ(s.cars[1].guide_point, (Vec2{1000, 0}));
    EXPECT_NEAR(s.cars[1].front_axle.x, 1010, 1e-9) << "facing back towards A";
    EXPECT_NEAR(s.cars[1].front_axle.y, 0, 1e-9);
    EXPECT_EQ(s.cars[1].route.front_mm, 0) << "offsets run the way it drives";

    // Replacing removes the old entry and appends the new one, so y moves from index 1 to index 0.
    // Code that holds an index across a placement would then address another car.
    place(s, at("x", "g", 500));
    ASSERT_EQ(s.cars.size(), 2u);
    EXPECT_EQ(s.cars[0].id, "y");
    EXPECT_EQ(s.cars[1].id, "x") << "a placed id again replaces it, last in order";
}

// A set speed is clamped to the range from 0 to the vehicle's maximum rather than refused: -5
// becomes 0 and 1e9 becomes the maximum. Only an unknown id makes the call return false.
TEST(CarPlacing, PanelOperations) {
    Sim s = make_sim(road());
    place(s, at("x", "g", 100));
    EXPECT_FALSE(s.set_car_speed("nobody", 5));
    EXPECT_TRUE(s.set_car_speed("x", -5));
    EXPECT_EQ(s.cars[0].speed_set_mm_s, 0);
    EXPECT_TRUE(s.set_car_speed("x", 1e9));
    EXPECT_EQ(s.cars[0].speed_set_mm_s, truck().max_mm_s);
    s.cars[0].vehicle.max_mm_s = -3; // counts as 0, never an empty range
    EXPECT_TRUE(s.set_car_speed("x", 50));
    EXPECT_EQ(s.cars[0].speed_set_mm_s, 0);
    EXPECT_TRUE(s.set_car_on("x", false));
    EXPECT_EQ(s.cars[0].state_name(), "off");
    EXPECT_TRUE(s.set_car_function("x", "lights", true));
    EXPECT_EQ(s.cars[0].functions, (std::set<std::string>{"lights"}));
    s.remove_car("x");
    EXPECT_TRUE(s.cars.empty());
}

TEST(CarStep, DeadEndLosesTheGuideAndBackOnTheGuide) {
    Sim s = make_sim(road());
    place(s, at("x", "g", 999.5));
    ASSERT_TRUE(s.set_car_function("x", "lights", true));
    // A speed other than the cruising 100 lets the end of the test tell a kept setting from a
    // default one. The remaining 0.5 mm takes 6.25 ms at 80 mm/s, so one tick has to last longer
    // than that for the car to run off.
    ASSERT_TRUE(s.set_car_speed("x", 80));
    s.tick();
    const SimCar &c = s.cars[0];
    ASSERT_TRUE(c.lost_guide);
    EXPECT_EQ(*c.lost_guide, "ran off the end of the guide");
    EXPECT_EQ(c.speed_mm_s, 0);
    EXPECT_EQ(c.state_name(), "lost_guide");
    auto lost = events_of<event::CarLostGuide>(s);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], (event::CarLostGuide{"x", "g", 1000, "ran off the end of the guide"}));

    s.tick();
    EXPECT_EQ(events_of<event::CarLostGuide>(s).size(), 1u) << "leaving the guide is final";

    EXPECT_EQ(to_text(*s.put_car_back("nobody")), "unknown road vehicle nobody");
    // Putting the car back clears the loss and switches it on, but keeps its guide point at the
    // end of the edge, its set speed and its functions.
    ASSERT_FALSE(s.put_car_back("x"));
    const SimCar &back = s.cars[0];
    EXPECT_FALSE(back.lost_guide);
    EXPECT_TRUE(back.running);
    EXPECT_EQ(back.guide_point, (Vec2{1000, 0}));
    EXPECT_EQ(back.speed_set_mm_s, 80);
    EXPECT_EQ(back.functions, (std::set<std::string>{"lights"}));
}

// A beacon is present and its default state sends, yet with no cars the random generator must not
// advance. Otherwise adding a beacon to a layout without vehicles would shift each later random
// draw in the simulation.
TEST(CarStep, NoVehiclesDrawsNothing) {
    Layout l = road();
    IrModule m;
    m.id = "m";
    m.outputs = {IrOutput{"L1", "g", 500, 0, Dir::BtoA, 0, 100, 50, 30, std::nullopt}};
    m.states = {IrState{"on", {}, {{IrCommand{"stop", 0, IrRange::normal}}}}};
    m.default_state = "on";
    l.ir_modules = {m};
    Sim s = make_sim(l);
    const Rng before = s.rng;
    ticks(s, 20);
    EXPECT_EQ(s.rng, before);
    EXPECT_EQ(s.ir_module_states[0].outputs[0], IrSend{}) << "schedules stand still";
}

TEST(CarStep, LeaderAheadWithinRange) {
    Sim s = make_sim(road());
    RoadVehicle v = truck();
    v.distance_range_mm = 500;
    // x's sensor is at 110; y's tail at 700 - 10 + 20 - 100 = 610.
    place(s, at("x", "g", 100, Dir::AtoB, false), v);
    place(s, at("y", "g", 700, Dir::AtoB, true), v);
    auto r = s.car_distance_ahead(0);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->first, 500, 1e-9);
    EXPECT_EQ(r->second, "y");
    EXPECT_FALSE(s.car_distance_ahead(1)) << "x is behind y";

    // The range is inclusive: a gap of exactly 500 counts at a range of 500 and is dropped at 499.
    // The range, lane and running checks are each changed alone and restored, so each one is shown
    // to be enough by itself.
    s.cars[0].vehicle.distance_range_mm = 499;
    EXPECT_FALSE(s.car_distance_ahead(0));
    s.cars[0].vehicle.distance_range_mm = 500;
    s.cars[1].lane = 2;
    EXPECT_FALSE(s.car_distance_ahead(0)) << "another lane";
    s.cars[1].lane = s.cars[0].lane;
    s.cars[1].running = false;
    EXPECT_FALSE(s.car_distance_ahead(0)) << "switched off";
}

TEST(CarStep, FollowerSlowsBehindItsLeader) {
    Sim s = make_sim(road());
    place(s, at("y", "g", 400));
    ASSERT_TRUE(s.set_car_speed("y", 0)); // running, but standing: a candidate
    // The body of x ends at 200 - 10 + 20 = 210 and the tail of y is at 310, so the gap starts at
    // 100 mm. At 100 mm/s x would close it in about a second if it did not slow down.
    place(s, at("x", "g", 200));
    ticks(s, 100);
    const SimCar &x = s.cars[1];
    ASSERT_TRUE(x.keeping_distance_to);
    EXPECT_EQ(*x.keeping_distance_to, "y");
    EXPECT_EQ(x.state_name(), "following");
    EXPECT_LT(x.speed_mm_s, 100);
    EXPECT_TRUE(events_of<event::Collision>(s).empty()) << "it keeps its distance";
}

TEST(CarStep, JunctionMovingUnderAMovingVehicle) {
    Plan p;
    p.node("a", 0, 0).node("j", 500, 0).node("b", 1000, 0).node("c", 1000, 300);
    p.edge("e1", "a", "j").edge("e2", "j", "b").edge("e3", "j", "c");
    p.turnout("t", "j", EdgeEnd{"e1", End::B},
              {{"straight", EdgeEnd{"e2", End::A}}, {"turn", EdgeEnd{"e3", End::A}}});
    for (Edge &e : p.layout.edges)
        e.guide = true;
    Sim s = make_sim(p.layout);
    // The guide point is 5 mm past the junction while the front axle, 10 mm behind it, is still at
    // 495. The car therefore straddles the junction when it starts to move.
    place(s, at("x", "e2", 5, Dir::AtoB, false));
    s.set_turnout_position(0, 1);
    ASSERT_TRUE(s.turnouts[0].moving);
    s.tick();
    EXPECT_FALSE(s.cars[0].lost_guide) << "standing still";
    // The turnout must still be moving when the car is switched on. Movement of the junction alone
    // is harmless to a standing car; it is the combination with a running car that costs it the
    // guide.
    ASSERT_TRUE(s.set_car_on("x", true));
    s.tick();
    ASSERT_TRUE(s.cars[0].lost_guide);
    EXPECT_EQ(*s.cars[0].lost_guide, "junction t moved under it");
    auto under = events_of<event::TurnoutMovedUnderTrain>(s);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0], (event::TurnoutMovedUnderTrain{"t", {"x"}}));
}

// The two limits are tested apart, each with the other out of the way. The messages are compared
// only at their start and end, since the measured angle in between depends on the tick at which
// the limit is passed.
TEST(CarStep, TightCurveAndJackknife) {
    // A right angle at b: the guide point turns at once, the bodies do not.
    Plan p;
    p.node("a", 0, 0).node("b", 500, 0).node("c", 500, 500);
    p.edge("g1", "a", "b").edge("g2", "b", "c");
    for (Edge &e : p.layout.edges)
        e.guide = true;
    Layout l = p.layout;
    {
        Sim s = make_sim(l);
        RoadVehicle v = truck();
        v.arm_mm = 40;
        v.max_lock_deg = 20;
        place(s, at("x", "g1", 490), v);
        ticks(s, 60);
        ASSERT_TRUE(s.cars[0].lost_guide);
        EXPECT_TRUE(s.cars[0].lost_guide->starts_with("curve too tight: steering "))
            << *s.cars[0].lost_guide;
        EXPECT_TRUE(s.cars[0].lost_guide->ends_with(" beyond its 20°")) << *s.cars[0].lost_guide;
    }
    {
        Sim s = make_sim(l);
        RoadVehicle v = truck();
        v.max_lock_deg = 180; // steers through anything
        // The last value is the largest bend allowed between truck and trailer, 10 degrees, which
        // a right-angled corner soon exceeds. The lock of 180 above makes sure that steering is
        // not reported first.
        v.links.push_back(Link{100, 40, 40, 80, 10, 20, 10.0});
        place(s, at("x", "g1", 490), v);
        ticks(s, 100);
        ASSERT_TRUE(s.cars[0].lost_guide);
        EXPECT_TRUE(s.cars[0].lost_guide->starts_with("jackknifed: trailer 1 bent "))
            << *s.cars[0].lost_guide;
        EXPECT_TRUE(s.cars[0].lost_guide->ends_with("°, at most 10°")) << *s.cars[0].lost_guide;
    }
}

TEST(CarStep, MagnetUnderTheSensor) {
    Layout l = road();
    l.magnets = {Magnet{"m1", "g", 300, 0, "N", 15, std::nullopt, ""}};
    Sim s = make_sim(l);
    RoadVehicle v = truck();
    v.hall_behind_mm = 0; // the sensor on the front axle
    place(s, at("x", "g", 200), v);
    // Placed with its sensor over the pole: not read while it stays there.
    place(s, at("z", "g", 310, Dir::AtoB, false), v);
    // The sensor of x starts at 190 and has to cover about 105 mm to come within 5 mm of the pole.
    // The body of z spans 220 to 320 in its way, but z is switched off, so x does not keep its
    // distance and reaches the magnet.
    ticks(s, 150);
    auto triggers = events_of<event::CarTrigger>(s);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].car, "x");
    EXPECT_EQ(triggers[0].source, "m1");
    EXPECT_EQ(triggers[0].command, "N");
    EXPECT_EQ(triggers[0].effect, "stop");
    EXPECT_EQ(s.cars[0].state_name(), "held");
    EXPECT_EQ(s.cars[0].speed_mm_s, 0);
}

// A beacon at 500 mm on the guide, aimed back at vehicles coming from A.
Layout beacon_road(const std::string &cmd) {
    Layout l = road();
    IrModule m;
    m.id = "m";
    m.outputs = {IrOutput{"L1", "g", 500, 0, Dir::BtoA, 0, 100, 50, 30, std::nullopt}};
    m.states = {IrState{"on", {}, {{IrCommand{cmd, 0, IrRange::normal}}}}};
    m.default_state = "on";
    l.ir_modules = {m};
    return l;
}

TEST(CarStep, IrStopHoldsWhileItIsSent) {
    Sim s = make_sim(beacon_road("stop"));
    // The receiver position follows from the front end of the body, 470 - 10 + 20 = 480. The car
    // is switched off and still receives, so the beacon stays in reach for all 50 ticks.
    place(s, at("x", "g", 470, Dir::AtoB, false)); // receiver 20 mm short of the beacon
    ticks(s, 50);
    auto triggers = events_of<event::CarTrigger>(s);
    ASSERT_EQ(triggers.size(), 1u) << "one trigger while the reception stays fresh";
    EXPECT_EQ(triggers[0], (event::CarTrigger{"x", "m.L1", "stop", "stop", 500, 0, 0}));
    ASSERT_TRUE(s.cars[0].held_by);
    EXPECT_EQ(*s.cars[0].held_by, "m");
    EXPECT_TRUE(s.cars[0].held_by_ir);

    Sim off = make_sim(beacon_road("stop"));
    // This module is given no central, and its power is the entry without one. The entry is
    // cleared before the first tick, so nothing is sent even once.
    off.power_by_central[std::nullopt] = false;
    place(off, at("x", "g", 470, Dir::AtoB, false));
    ticks(off, 50);
    EXPECT_TRUE(events_of<event::CarTrigger>(off).empty()) << "power off: nothing is sent";
    EXPECT_FALSE(off.cars[0].held_by);
}

TEST(CarStep, IrOutsideTheConeIsNotReceived) {
    Sim s = make_sim(beacon_road("stop"));
    place(s, at("x", "g", 600, Dir::BtoA, false)); // beyond the beacon, behind its aim
    ticks(s, 20);
    EXPECT_TRUE(events_of<event::CarTrigger>(s).empty());
}

// The bodies of b and a span 210 to 310 and 260 to 360, so they overlap by 50 mm. c spans 110 to
// 210 and only shares the point 210 with b. Three ticks must give one event, not one per tick, and
// it lists a before b although b was placed first.
TEST(CarStep, VehiclesTouchingOnce) {
    Sim s = make_sim(road());
    place(s, at("b", "g", 300, Dir::AtoB, false));
    place(s, at("a", "g", 350, Dir::AtoB, false));
    // Bodies that only share an edge do not touch: c's front end is at b's tail.
    place(s, at("c", "g", 200, Dir::AtoB, false));
    ticks(s, 3);
    auto hits = events_of<event::Collision>(s);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].trains, (std::vector<std::string>{"a", "b"}));
}

TEST(CarStep, TrainHitsALongVehicle) {
    // The rail crosses the road 500 mm behind the vehicle's guide point: the
    // trailer is over it, far outside the 300 mm around the guide point.
    Plan p;
    p.node("a", 0, 0).node("b", 2000, 0).edge("g", "a", "b");
    p.node("c", 1000, -400).node("d", 1000, 400).edge("r", "c", "d");
    p.layout.edges[0].guide = true;
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {car_vehicle("W", 100, false)};
    f.consists = {consist_from_vehicles("T", {"W"})};
    s.set_trains(f);
    // The rail meets the guide 400 mm along r, so a train placed at 450 stands across it.
    ASSERT_FALSE(s.place({"T", TrackPos{"r", 450, Dir::AtoB}, {}}));
    RoadVehicle rig = truck();
    // The rear axle is at 1430 and the hitch 20 mm behind it at 1410. The 450 mm body starts 10 mm
    // ahead of the hitch, at 1420, and so reaches back to 970, over the rail at 1000.
    rig.links.push_back(Link{450, 40, 40, 300, 10, 20, std::nullopt});
    place(s, at("x", "g", 1500, Dir::AtoB, false), rig);
    ticks(s, 2);
    auto hits = events_of<event::Collision>(s);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].trains, (std::vector<std::string>{"x", "T"}));
    ASSERT_TRUE(s.cars[0].lost_guide);
    EXPECT_EQ(*s.cars[0].lost_guide, "hit by train T");
    EXPECT_EQ(events_of<event::CarLostGuide>(s).size(), 1u);
}

// Exactly the codes N stop and S brake (both at once), SN restore, SS lane 0,
// SSN speed_max 30, SSS high_beam.
tracklib::CarProfile six_codes() {
    tracklib::CarProfile p;
    p.id = "six";
    auto seq = [](const char *code, Effect does, bool at_once = false) {
        SequenceDef s;
        s.code = MagnetCode::from_known(code);
        s.does = does;
        s.at_once = at_once;
        return s;
    };
    // The assignments below address entries by position, 4 being SSN and 5 being SSS, so the order
    // of this list must not change without them.
    p.sequences = {seq("N", Effect::stop, true), seq("S", Effect::brake, true),
                   seq("SN", Effect::restore),   seq("SS", Effect::lane),
                   seq("SSN", Effect::speed_max), seq("SSS", Effect::function_on)};
    p.sequences[4].arg = 30;
    p.sequences[5].function = "high_beam";
    p.sequences[5].label = "high_beam";
    p.functions = {{"high_beam", false, {}}};
    p.lanes = 2;
    return p;
}

// A code marked as acting at once fires even while a longer code may still follow, which is why S
// brakes first in SN. The second S yields nothing, because SS is not marked and SSN or SSS could
// still come. SN has no longer code after it and fires on its last pole.
TEST(CarEffects, MagnetCodes) {
    const tracklib::CarProfile six = six_codes();
    struct Case {
        std::string poles;
        std::vector<std::string> texts; // per pole, "" for none
    } cases[] = {
        {"N", {"stop"}},
        {"SN", {"brake", "cancel"}},
        {"SSS", {"brake", "", "high_beam"}},
        {"SSN", {"brake", "", "limit"}},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh car, since poles already read stay part of the code being
        // collected.
        SimCar car;
        car.vehicle = truck();
        car.profile = &six;
        std::vector<std::string> got;
        for (char l : c.poles) {
            auto r = car.read_magnet_pole("m", l == 'N' ? Pole::N : Pole::S, {}, 0, 87);
            got.push_back(r ? r->second : "");
        }
        EXPECT_EQ(got, c.texts) << c.poles;
    }
}

TEST(CarEffects, WordsAndChanges) {
    SimCar car;
    car.vehicle = truck();
    car.profile = viessmann();
    auto apply = [&](Effect e, std::uint16_t arg = 0, std::optional<std::string> fn = {},
                     std::optional<std::string> label = {}) {
        return car.apply_command({e, std::move(fn), std::move(label), "src", arg, 0, 87});
    };
    EXPECT_EQ(apply(Effect::speed, 30), "speed");
    // The argument is a full-size speed in km/h and 87 is the scale: 30 km/h is 8333.3 mm/s, and
    // divided by 87 that is 95.785 mm/s.
    EXPECT_NEAR(*car.speed_override_mm_s, 95.785, 1e-3);
    EXPECT_EQ(apply(Effect::continue_, 0, {}, "go"), "none") << "nothing to release";
    // A sound is acknowledged by its word but not kept among the switched-on functions, unlike a
    // light.
    EXPECT_EQ(apply(Effect::function_on, 0, "horn"), "sound");
    EXPECT_TRUE(car.functions.empty());
    EXPECT_EQ(apply(Effect::function_on, 0, "nothing"), "unknown");
    EXPECT_EQ(apply(Effect::lane, 3), "not simulated") << "three lanes: 0 … 2";
    EXPECT_EQ(apply(Effect::lane, 2), "lane");
    EXPECT_EQ(car.lane, 2u);
    EXPECT_EQ(apply(Effect::stop), "stop");
    EXPECT_EQ(car.state_name(), "held");
    EXPECT_EQ(apply(Effect::continue_), "release");

    // A pattern whose sequence names the pattern again is followed once.
    SequenceDef own;
    own.does = Effect::magnet;
    // The car's own sequences are set here without touching the shared catalogue profile.
    // Following the pattern without a limit would look up the same entry for ever, so the second
    // step is answered as not simulated.
    car.sequences = {own};
    EXPECT_EQ(apply(Effect::magnet, 0), "not simulated");
}

// The fields are set step by step without being cleared, so each new name shows which condition
// wins: lost guide over held, held over off, and following over braked. The target is the smallest
// of set speed, limit and cap, here 40 out of 100, 100 and 40, and it is 0 once the guide is lost.
TEST(CarEffects, StateNames) {
    SimCar c;
    c.vehicle = truck();
    c.speed_set_mm_s = 100;
    EXPECT_EQ(c.state_name(), "cruising");
    c.follow_cap_mm_s = 100;
    EXPECT_EQ(c.state_name(), "cruising") << "a cap at the target is no following";
    c.limit_mm_s = 100;
    EXPECT_EQ(c.state_name(), "braked");
    c.follow_cap_mm_s = 40;
    EXPECT_EQ(c.state_name(), "following");
    EXPECT_EQ(c.target_speed(), 40);
    c.running = false;
    c.held_by = "m";
    EXPECT_EQ(c.state_name(), "held");
    c.lost_guide = "ran off the end of the guide";
    EXPECT_EQ(c.state_name(), "lost_guide");
    EXPECT_EQ(c.target_speed(), 0);
}

TEST(CarViews, StateEntryAndFrame) {
    Plan p;
    p.node("a", 0, 0, 10).node("b", 1000, 0, 10).edge("g", "a", "b");
    p.layout.edges[0].guide = true;
    p.layout.edges[0].height_a = 10;
    p.layout.edges[0].height_b = 10;
    Sim s = make_sim(p.layout);
    place(s, at("x", "g", 300, Dir::BtoA, false));
    // The text is compared exactly, with keys in alphabetical order, so a new or renamed field
    // must be entered here too. The offset stays measured from A, 300, although the car drives
    // from B. The set speed remains 100 while the target is 0, because the car is switched off.
    const json::Value cars = s.cars_json();
    EXPECT_EQ(test::json_text(cars),
              R"([{"edge":"g","functions":[],"gap_mm":null,"heading":"BtoA","held_by":null,)"
              R"("id":"x","keeping_distance_to":null,"lane":1,"limit_mm_s":null,)"
              R"("lost_guide":null,"odometer_mm":0.0,"offset_mm":300.0,"speed_mm_s":0.0,)"
              R"("speed_set_mm_s":100.0,"state":"off","steering_deg":0.0,"target_mm_s":0.0,)"
              R"("vehicle":"truck"}])");
    const FrameCar f = s.frame_car(s.cars[0]);
    EXPECT_EQ(f.front, (Point{290, 0, 10})) << "20 mm ahead of the front axle at 310";
    EXPECT_EQ(f.rear, (Point{390, 0, 10}));
    EXPECT_TRUE(f.trailers.empty());
    EXPECT_EQ(s.frame(false, 1).cars.size(), 1u);
}

} // namespace
} // namespace cv::sim
