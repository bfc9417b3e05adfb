/*
 * Sends commands to a simulation and compares its state fields and event log with the expected
 * result. `command` names the central a command came from, while `apply_command` names none.
 * Refusals are read back as the reasons of Ignored events. No test here runs a tick: speeds, tick
 * counts and sensor flags are written straight into the state, and turnout moves are checked as
 * scheduled, not as finished.
 */
#include <gtest/gtest.h>

#include "cv/layout/consist.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::demo_sim;
using test::events_of;
using test::lines;
using test::make_sim;

Sim demo_with_train() {
    Sim s = demo_sim();
    EXPECT_FALSE(s.place(s.trains_file.placements[0]));
    return s;
}

TEST(PowerCommand, EachCentralKeepsItsOwnEntry) {
    Sim s = demo_sim();
    using Map = std::map<std::optional<std::string>, bool>;
    s.command(cmd::Power{false}, "A");
    EXPECT_EQ(s.power_by_central, (Map{{"A", false}}))
        << "the first central replaces the start entry";
    // With A as the sole entry, a command without a central changes A's value and adds no key of
    // its own.
    s.apply_command(cmd::Power{true});
    EXPECT_EQ(s.power_by_central, (Map{{"A", true}}));
    s.command(cmd::Power{true}, "B");
    s.command(cmd::Power{false}, "B");
    EXPECT_EQ(s.power_by_central, (Map{{"A", true}, {"B", false}}));
    // A is on and B is off at this point, and the accessory command from A is still refused: one
    // central without power is enough.
    s.command(cmd::Accessory{10, Position::Red}, "A");
    EXPECT_EQ(events_of<event::Ignored>(s).back().reason, "accessory 10: track power is off");
    EXPECT_FALSE(s.turnouts[0].moving);
}

// A refused command is logged too: its Command event comes before the outcome, and the interface
// key is left out when no central was named.
TEST(PowerCommand, RefusedAccessoryBeforeTheFirstTick) {
    Sim s = demo_sim();
    s.command(cmd::Power{false}, "A");
    s.apply_command(cmd::Accessory{10, Position::Red});
    EXPECT_EQ(
        lines(s.events),
        (std::vector<std::string>{
            R"({"t_ms":0,"kind":"Command","command":{"type":"Power","on":false},"interface":"A"})",
            R"({"t_ms":0,"kind":"Power","on":false,"interface":"A"})",
            R"({"t_ms":0,"kind":"Command","command":{"type":"Accessory","address":10,"position":"Red"}})",
            R"({"t_ms":0,"kind":"Ignored","reason":"accessory 10: track power is off"})",
        }));
}

TEST(PowerCommand, GoingOffStopsTrainsAndKeepsThrottles) {
    Sim s = demo_with_train();
    s.apply_command(cmd::LocoSpeed{3, 60, true, {}});
    s.trains[0].speed_mm_s = 120;
    s.apply_command(cmd::Power{false});
    EXPECT_EQ(s.trains[0].speed_mm_s, 0);
    EXPECT_EQ(s.trains[0].throttle_pct, 60);
    // Stopping belongs to the change from on to off. A second off command finds no change and
    // leaves this hand-set 50 alone.
    s.trains[0].speed_mm_s = 50;
    s.apply_command(cmd::Power{false});
    EXPECT_EQ(s.trains[0].speed_mm_s, 50) << "power was already off";
}

TEST(LocoCommands, SpeedDirectionAndSelection) {
    Sim s = demo_with_train();
    // Percent is clamped to 0..100: 150 becomes 100 and -5 becomes 0. The direction is taken over
    // even at throttle 0.
    s.apply_command(cmd::LocoSpeed{3, 150, true, {}});
    EXPECT_EQ(s.trains[0].throttle_pct, 100);
    s.apply_command(cmd::LocoSpeed{3, -5, false, {}});
    EXPECT_EQ(s.trains[0].throttle_pct, 0);
    EXPECT_FALSE(s.trains[0].wanted_forward);
    // The commanded direction is the loco's own, so a loco turned round in its train flips it:
    // forward true gives `wanted_forward` false.
    s.trains[0].loco_reversed = true;
    s.apply_command(cmd::LocoSpeed{3, 20, true, {}});
    EXPECT_FALSE(s.trains[0].wanted_forward) << "the loco faces backwards in its consist";
    s.apply_command(cmd::LocoSpeed{9, 20, true, {}});
    EXPECT_EQ(events_of<event::Ignored>(s).back().reason, "no loco with address 9");

    // Orvinta's loco ids: a matching id first, else the address among
    // trains without an id of their own.
    s.trains.push_back(s.trains[0]);
    s.trains.push_back(s.trains[0]);
    s.trains[1].name = "G";
    s.trains[1].loco->ov_id = "ov-1";
    s.trains[2].name = "H";
    s.trains[2].loco->ov_id = "ov-2";
    // All three trains answer to address 3. Asking for ov-2 finds index 2; ov-9 matches nobody and
    // falls back to index 0, the one without an id; no id at all returns all three.
    EXPECT_EQ(s.trains_for_loco(3, "ov-2"), std::vector<std::size_t>{2});
    EXPECT_EQ(s.trains_for_loco(3, "ov-9"), std::vector<std::size_t>{0});
    EXPECT_EQ(s.trains_for_loco(3, std::nullopt), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(s.trains_for_loco(std::nullopt, std::nullopt).empty());

    for (SimTrain &t : s.trains)
        t.speed_mm_s = t.throttle_pct = 40;
    // An emergency stop for an unknown address adds no Ignored event, unlike the LocoSpeed for
    // address 9 above. Without an address or id it stops every train and clears the throttles too.
    const std::size_t before = s.events.size();
    s.apply_command(cmd::EmergencyStop{77, std::nullopt});
    EXPECT_EQ(s.events.size(), before + 1) << "only its Command event";
    EXPECT_EQ(s.trains[1].speed_mm_s, 40);
    s.apply_command(cmd::EmergencyStop{});
    for (const SimTrain &t : s.trains)
        EXPECT_EQ(t.speed_mm_s + t.throttle_pct, 0);
}

TEST(LocoCommands, WaltzCouplerSplitsAStandingTrain) {
    Sim s = demo_sim();
    std::get<LocoSpec>(s.trains_file.vehicles[0].kind).couplers = {{2, CouplerKind::Waltz}};
    ASSERT_FALSE(s.place(s.trains_file.placements[0]));
    s.apply_command(cmd::LocoFunction{3, 2, true, {}});
    ASSERT_EQ(events_of<event::Uncoupled>(s), (std::vector<event::Uncoupled>{{"L3", "F1"}}));
    ASSERT_EQ(s.trains.size(), 2u);
    EXPECT_EQ(s.trains[0].name, "L3");
    EXPECT_EQ(s.trains[0].length_mm, 200);
    EXPECT_EQ(s.trains[0].separation_dir, Separation::Forward);
    EXPECT_EQ(s.trains[0].separation_left_mm, 30);
    EXPECT_EQ(s.trains[1].name, "F1");
    EXPECT_FALSE(s.trains[1].loco);
    // Offsets of the cut-off cars restart at 0. The whole train had its front at 900; the loco
    // takes 200 mm of that, so the remaining 300 mm cover 400 to 700.
    EXPECT_EQ(s.trains[1].vehicles[0].offset_mm, 0);
    EXPECT_EQ(s.trains[1].path.intervals_between(s.index, 0, 300),
              (std::vector<EdgeInterval>{{0, 400, 700}}));
    EXPECT_NE(consist_by_id(s.trains_file, "L3"), nullptr);

    // Again without switching off first: no rise, no split.
    s.apply_command(cmd::LocoFunction{3, 2, true, {}});
    EXPECT_EQ(s.trains.size(), 2u);
    s.apply_command(cmd::LocoFunction{3, 2, false, {}});
    // Function 2 was switched off, so the next on is a real rise. The speed of 10 prevents the
    // split, and the function is recorded as on regardless.
    s.trains[0].speed_mm_s = 10;
    s.apply_command(cmd::LocoFunction{3, 2, true, {}});
    EXPECT_EQ(s.trains.size(), 2u) << "a moving train does not uncouple";
    EXPECT_EQ(s.trains[0].functions.at(2), true);
}

TEST(TurnoutCommands, AccessoryColoursScheduleMoves) {
    Sim s = demo_sim();
    s.apply_command(cmd::Accessory{10, Position::Red});
    EXPECT_TRUE(s.turnouts[0].moving);
    EXPECT_EQ(s.turnouts[0].target, 1u) << "\"turnout\"";
    // The demo turnout takes 30 ticks, so a command at tick 0 is due at 30 and one at tick 10 is
    // due at 40.
    EXPECT_EQ(s.turnouts[0].due_tick, 30u);
    EXPECT_EQ(s.turnouts[0].position, 0u) << "the turnout moves when the tick completes it";

    // A new command restarts the time from now.
    s.tick_count = 10;
    s.apply_command(cmd::Accessory{10, Position::Green});
    EXPECT_EQ(s.turnouts[0].due_tick, 40u);
    EXPECT_EQ(s.turnouts[0].target, 0u);

    struct Case {
        std::optional<u64> switch_ms;
        u64 tick_ms;
        u64 due;
    };
    // The due tick is the current tick plus the switch time in ticks, rounded up: 255 / 10 gives
    // 26, 250 / 10 gives 25. The largest u64 leaves a remainder of 5 when divided by 10, hence the
    // + 1; rounding by adding 9 first would wrap. In the last case tick 5 plus the largest value
    // would wrap to 4, so the sum stops at the maximum.
    const Case cases[] = {
        {255, 10, 26}, {250, 10, 25}, {0, 10, 0}, {~0ULL, 10, ~0ULL / 10 + 1}, {~0ULL, 1, ~0ULL}};
    for (const Case &c : cases) {
        Layout l = demo::layout();
        l.turnouts[0].switch_time_ms = c.switch_ms;
        Sim t = make_sim(std::move(l), SimConfig{.tick_ms = c.tick_ms});
        t.tick_count = c.tick_ms == 1 ? 5 : 0; // a due tick past the last saturates
        t.apply_command(cmd::Accessory{10, Position::Red});
        EXPECT_EQ(t.turnouts[0].due_tick, c.due) << *c.switch_ms << " ms";
    }
}

TEST(TurnoutCommands, ThreeWayTurnoutOnTwoPorts) {
    Layout l = demo::layout();
    Turnout &t = l.turnouts[0];
    using enum PortColor;
    // A port command changes one colour, and the full list is then matched against the positions.
    // Starting from red, red for straight, port 21 green gives red, green: right, index 2. Port 21
    // red gives straight again, and port 20 green gives green, red: left, index 0.
    t.ports = {Port{20, std::nullopt}, Port{21, std::nullopt}};
    t.positions = {
        {"left", 1, {green, red}}, {"straight", 0, {red, red}}, {"right", 1, {red, green}}};
    t.default_position = "straight";
    Sim s = make_sim(std::move(l));
    s.apply_command(cmd::Accessory{21, Position::Green});
    EXPECT_EQ(s.turnouts[0].target, 2u);
    s.apply_command(cmd::Accessory{21, Position::Red});
    EXPECT_EQ(s.turnouts[0].target, 1u);
    s.apply_command(cmd::Accessory{20, Position::Green});
    EXPECT_EQ(s.turnouts[0].target, 0u);
    EXPECT_EQ(s.turnouts[0].port_colours, (std::vector<PortColor>{green, red}));
}

TEST(TurnoutCommands, PositionsWithoutPortColours) {
    Layout l = demo::layout();
    for (TurnoutPosition &p : l.turnouts[0].positions)
        p.ports.clear();
    // Starting at index 1 makes the move to index 0 visible. The command still finds the turnout
    // through its port address, though no position lists a colour.
    l.turnouts[0].default_position = "turnout";
    Sim s = make_sim(std::move(l));
    EXPECT_TRUE(s.turnouts[0].port_colours.empty());
    s.apply_command(cmd::Accessory{10, Position::Red});
    EXPECT_EQ(s.turnouts[0].target, 0u) << "the empty colours match the first position";
    EXPECT_TRUE(s.turnouts[0].port_colours.empty());
}

TEST(TurnoutCommands, SetTurnoutByName) {
    Sim s = demo_sim();
    s.apply_command(cmd::SetTurnout{"t1", "straight"});
    EXPECT_TRUE(s.turnouts[0].moving) << "also to the position it stands in";
    EXPECT_EQ(s.turnouts[0].target, 0u);
    s.apply_command(cmd::SetTurnout{"t1", "turnout"});
    // A move by name sets the port colours as well, which keeps them in step with the target.
    EXPECT_EQ(s.turnouts[0].port_colours, std::vector<PortColor>{PortColor::red});
    s.apply_command(cmd::SetTurnout{"t9", "straight"});
    s.apply_command(cmd::SetTurnout{"t1", "left"});
    s.apply_command(cmd::Power{false});
    s.apply_command(cmd::SetTurnout{"t1", "straight"});
    std::vector<std::string> reasons;
    for (const auto &i : events_of<event::Ignored>(s))
        reasons.push_back(i.reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"no turnout t9", "turnout t1 has no position left",
                                                 "turnout t1: track power is off"}));
}

// The demo with a signal, an output, a cable car, a level crossing, a
// turnout port on interface A and an IR module.
Sim accessory_sim() {
    Layout l = demo::layout();
    Signal main;
    main.id = "sig";
    // No aspects are given, so the signal shows Hp0 for red and Hp1 for green.
    main.ports = {Port{30, std::nullopt}};
    l.signals.push_back(main);
    Signal own;
    own.id = "own";
    own.ports = {Port{31, std::nullopt}, Port{32, std::nullopt}};
    using enum PortColor;
    // No aspect is listed for red, green, a combination the signal passes through when port 32
    // turns green before port 31.
    own.aspects = {{"A", {red, red}}, {"B", {green, red}}, {"C", {green, green}}};
    l.signals.push_back(own);
    Signal bare;
    bare.id = "bare";
    bare.ports = {Port{33, std::nullopt}, Port{33, std::nullopt}, Port{34, std::nullopt}};
    bare.aspects = {{"X", {}}};
    l.signals.push_back(bare);
    l.outputs.push_back({"lamp", "", Port{40, std::nullopt}, green, {}, {}});
    l.cable_cars.push_back(test::cable_car(50));
    l.cable_cars.push_back(test::cable_car(50));
    l.terrain.emplace();
    Road road;
    road.barrier_address = 60;
    l.terrain->roads.push_back(road);
    // Both positions ask for red on the second port, so the pair is green, red for straight and
    // red, red for turnout.
    l.turnouts[0].ports.push_back(Port{7, "A"});
    l.turnouts[0].positions[0].ports.push_back(red);
    l.turnouts[0].positions[1].ports.push_back(red);
    IrModule ir;
    ir.id = "ir";
    ir.ports = {Port{70, std::nullopt}};
    ir.outputs.resize(1);
    ir.outputs[0].name = "led";
    ir.states = {{"idle", {red}, {{}}},
                 {"send", {green}, {{IrCommand{"stop", 0, IrRange::normal}}}}};
    ir.default_state = "missing";
    l.ir_modules.push_back(ir);
    return make_sim(std::move(l));
}

TEST(AccessoryCommand, SignalsTakeColoursAndShowAspects) {
    Sim s = accessory_sim();
    EXPECT_EQ(s.signal_aspect_name("sig"), "Hp0");
    s.apply_command(cmd::Accessory{30, Position::Green});
    EXPECT_EQ(s.signal_aspect_name("sig"), "Hp1");
    s.apply_command(cmd::Accessory{30, Position::Red});
    EXPECT_EQ(s.signal_aspect_name("sig"), "Hp0");
    EXPECT_EQ(s.signal_aspect_name("nope"), std::nullopt);

    // The colour is stored even though no aspect matches, and the shown aspect stays. Port 31
    // green then completes green, green, which is C.
    s.apply_command(cmd::Accessory{32, Position::Green});
    EXPECT_EQ(s.signal_aspect_name("own"), "A") << "red, green matches no aspect";
    s.apply_command(cmd::Accessory{31, Position::Green});
    EXPECT_EQ(s.signal_aspect_name("own"), "C");

    s.apply_command(cmd::Accessory{34, Position::Green});
    using enum PortColor;
    EXPECT_EQ(s.signals[2].port_colours, (std::vector<PortColor>{red, red, green}));
    EXPECT_EQ(s.frame_signals()[2], (std::pair<std::string, std::string>{"bare", "X"}));
}

TEST(AccessoryCommand, OutputsCableCarsBarriersAndIrModules) {
    Sim s = accessory_sim();
    s.apply_command(cmd::Accessory{40, Position::Green});
    EXPECT_EQ(s.outputs_on, std::vector<bool>{true});
    s.apply_command(cmd::Accessory{40, Position::Red});
    EXPECT_EQ(s.outputs_on, std::vector<bool>{false});

    s.apply_command(cmd::Accessory{50, Position::Green});
    EXPECT_TRUE(s.cable_cars[0].running && s.cable_cars[1].running) << "both on one address";
    EXPECT_TRUE(s.cable_car_cabins(1).running);
    s.apply_command(cmd::Accessory{60, Position::Red});
    EXPECT_EQ(s.barriers_down, std::set<std::uint16_t>{60});
    s.apply_command(cmd::Accessory{60, Position::Green});
    EXPECT_TRUE(s.barriers_down.empty());
    EXPECT_TRUE(events_of<event::Ignored>(s).empty()) << "every address answered";

    EXPECT_EQ(s.ir_state_name(0), "idle") << "an unknown default state is the first";
    EXPECT_FALSE(s.ir_output_lit(0, 0)) << "sends nothing";
    s.tick_count = 12;
    // Entering a state resets the output's progress and stamps the time: 12 ticks give 120.0.
    // These values reveal whether a reset happened; choosing the current state again returns true
    // and leaves them.
    s.ir_module_states[0].outputs[0] = {3, 1, 5.0};
    s.apply_command(cmd::Accessory{70, Position::Green});
    EXPECT_EQ(s.ir_state_name(0), "send");
    EXPECT_EQ(s.ir_module_states[0].outputs[0], (IrSend{0, 0, 120.0}));
    EXPECT_TRUE(s.ir_output_lit(0, 0));
    s.ir_module_states[0].outputs[0] = {3, 1, 5.0};
    EXPECT_TRUE(s.set_ir_state(0, "send"));
    EXPECT_EQ(s.ir_module_states[0].outputs[0], (IrSend{3, 1, 5.0})) << "already current";
    EXPECT_FALSE(s.set_ir_state(0, "gone"));
    EXPECT_FALSE(s.set_ir_state(4, "send"));
    EXPECT_FALSE(s.ir_output_lit(0, 5));
    s.command(cmd::Power{true}, "A");
    s.command(cmd::Power{false}, "B");
    EXPECT_FALSE(s.ir_output_lit(0, 0)) << "one central is off";
}

TEST(AccessoryCommand, InterfacesOfPorts) {
    Sim s = accessory_sim();
    // The port is bound to interface A, so address 7 from B reaches no device. From A, red keeps
    // the pair at green, red, and the turnout is told to move to the position it already has.
    s.command(cmd::Accessory{7, Position::Green}, "B");
    EXPECT_EQ(events_of<event::Ignored>(s).back().reason, "no turnout on accessory address 7");
    EXPECT_FALSE(s.turnouts[0].moving);
    s.command(cmd::Accessory{7, Position::Red}, "A");
    EXPECT_TRUE(s.turnouts[0].moving) << "green, red: straight";
    EXPECT_EQ(events_of<event::Ignored>(s).size(), 1u);
}

TEST(ActiveSensors, SortedWithoutRepeats) {
    Layout l = demo::layout();
    l.point_sensors.push_back({"p1", 2, "e1", 10, {}, {}, {}, {}});
    l.point_sensors.push_back({"p2", 5, "e1", 20, {}, {}, "B", {}});
    Sim s = make_sim(std::move(l));
    // Section flags 1 and 4 belong to addresses 2 and 5. Address 2 is also active at p1 and is
    // listed once; address 5 on B is a different sensor from 5 without an interface. Entries
    // without an interface sort first.
    s.section_reported[1] = s.section_reported[4] = true;
    s.point_sensor_active = {true, true};
    EXPECT_EQ(s.active_sensors(),
              (std::vector<ActiveSensor>{{std::nullopt, 2}, {std::nullopt, 5}, {"B", 5}}));
}

} // namespace
} // namespace cv::sim
