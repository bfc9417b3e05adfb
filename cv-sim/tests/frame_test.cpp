/*
 * Compares the frame and view records built from a simulation with its state: trains, vehicles,
 * turnout ports, signals and section power. The tests change that state by hand or by command and
 * build the records again. No tick runs, so trains stay where `place` put them.
 */
#include <gtest/gtest.h>

#include "cv/json/write.hpp"
#include "cv/sim/frame.hpp"
#include "cv/sim/view.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::demo_sim;
using test::make_sim;

TEST(FrameTrain, DirectionHeadlightsAndVehicles) {
    Sim s = demo_sim();
    ASSERT_FALSE(s.place(s.trains_file.placements[0]));
    FrameTrain f = FrameTrain::from_train(s, {}, s.trains[0]);
    EXPECT_EQ(f.id, "F1");
    EXPECT_FALSE(f.backwards);
    EXPECT_EQ(f.headlights, std::nullopt) << "function 0 never switched";
    ASSERT_EQ(f.vehicles.size(), 3u);
    // The front is at 900 and the loco is 200 mm long, so it covers 700 to 900.
    EXPECT_EQ(f.vehicles[0],
              (FrameVehicle{
                  "L3", true, {{"e0", 700, 900}}, Point{900, 0, 0}, Point{700, 0, 0}, {}, false}));
    EXPECT_FALSE(f.vehicles[2].detected);

    // Switching function 0 off still gives it a state, so the headlights change from nullopt to
    // false.
    s.apply_command(cmd::LocoFunction{3, 0, false, {}});
    s.trains[0].speed_mm_s = 100;
    s.trains[0].forward = false;
    f = FrameTrain::from_train(s, {}, s.trains[0]);
    EXPECT_EQ(f.headlights, false);
    EXPECT_TRUE(f.backwards) << "running in reverse";
    s.trains[0].speed_mm_s = 0;
    s.trains[0].wanted_forward = false;
    EXPECT_TRUE(FrameTrain::from_train(s, {}, s.trains[0]).backwards) << "standing, reverse wanted";
}

TEST(FrameTrain, JointsOfAReversedVehicle) {
    Sim s = demo_sim();
    Vehicle v = car_vehicle("A", 100, true);
    v.bodies_mm = {20, 70, 10};
    s.trains_file.vehicles.push_back(v);
    Consist c = consist_from_vehicles("R", {"A"});
    c.vehicles[0].facing = Facing::reversed;
    s.trains_file.consists.push_back(c);
    ASSERT_FALSE(s.place({"R", {"e2", 500, Dir::AtoB}, {}}));
    FrameVehicle fv = FrameVehicle::from_vehicle(s, {}, s.trains[0], s.trains[0].vehicles[0]);
    EXPECT_TRUE(fv.reversed);
    // Reversed, the bodies count from the front as 10, 70, 20. With the front at 500 the joints
    // lie at 500 - 10 = 490 and 490 - 70 = 420.
    EXPECT_EQ(fv.joints, (std::vector<Point>{{2000, 490, 0}, {2000, 420, 0}}));
}

TEST(StateRecords, PortStatesSignalsAndSectionPower) {
    Layout l = demo::layout();
    l.turnouts[0].ports = {Port{10, std::nullopt}, Port{11, "A"}, Port{12, std::nullopt}};
    // Three ports but two colours: port 12 has no colour in this position and does not appear in
    // the JSON below.
    l.turnouts[0].positions[0].ports = {PortColor::green, PortColor::red};
    Signal sig;
    sig.id = "sig";
    sig.ports = {Port{30, std::nullopt}};
    l.signals.push_back(sig);
    l.outputs.push_back({"out", "", Port{40, std::nullopt}, PortColor::green, {}, {}});
    // Section 0 is unpowered while sig shows Hp0, and section 1 while out is off. Sections 2 and 3
    // name an output and a signal that do not exist, and they count as powered.
    l.sections[0].power = SectionPower{SectionPowerKind::signal, "sig"};
    l.sections[1].power = SectionPower{SectionPowerKind::output, "out"};
    l.sections[2].power = SectionPower{SectionPowerKind::output, "gone"};
    l.sections[3].power = SectionPower{SectionPowerKind::signal, "gone"};
    Sim s = make_sim(std::move(l));

    EXPECT_EQ(
        json::to_string(view::port_states_json(s.layout.turnouts[0], s.turnouts[0]), false),
        R"([{"address":10,"color":"green","interface":null},{"address":11,"color":"red","interface":"A"}])");
    EXPECT_EQ(s.frame_signals(),
              (std::vector<std::pair<std::string, std::string>>{{"sig", "Hp0"}}));
    EXPECT_EQ(s.unpowered_sections(), (std::vector<bool>{true, true, false, false, false, false}));
    s.apply_command(cmd::Accessory{30, Position::Green});
    s.apply_command(cmd::Accessory{40, Position::Green});
    EXPECT_EQ(s.unpowered_sections(), std::vector<bool>(6, false));
}

} // namespace
} // namespace cv::sim
