/*
 * Checks what the simulation tells the outside: the frame with its lists, the state report and the
 * layout summary. The tests set fields of a Sim directly or send it commands, then compare the
 * produced values or JSON text, including key order and the form of numbers. Most start from the
 * demo layout with or without its train; small layouts and an empty one cover the edge cases.
 */
#include <gtest/gtest.h>

#include "cv/json/write.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::demo_sim;
using test::make_sim;
using test::Plan;

std::vector<std::string> keys(const json::Value &v) {
    std::vector<std::string> out;
    for (const json::Member &m : v.as_object())
        out.push_back(m.key.str());
    return out;
}

Sim demo_running() {
    Sim s = demo_sim();
    EXPECT_FALSE(s.place(s.trains_file.placements[0]));
    return s;
}

TEST(SimFrame, FillsEveryListFromTheState) {
    Sim s = demo_running();
    // Power is kept by central: A is on and B is off, and the frame reports power only if none is
    // off. The empty layout below has no central and so counts as powered.
    s.command(cmd::Power{true}, "A");
    s.command(cmd::Power{false}, "B");
    s.tick();
    Frame f = s.frame(true, 2.5);
    EXPECT_EQ(f.sim_time_ms, 10u);
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.time_factor, 2.5);
    EXPECT_FALSE(f.power) << "one central is off";
    ASSERT_EQ(f.trains.size(), 1u);
    EXPECT_EQ(f.turnouts, (std::vector<FrameTurnout>{{"t1", "straight", false}}));
    EXPECT_EQ(f.occupied, std::vector<std::string>{"s0"});

    // A position past the turnout's own positions must give a placeholder and not read beyond the
    // list.
    s.turnouts[0].position = 7;
    EXPECT_EQ(s.frame_turnouts()[0].position, "?");

    Sim empty = make_sim(Layout{});
    Frame e = empty.frame(false, 1);
    EXPECT_TRUE(e.power);
    EXPECT_TRUE(e.trains.empty() && e.turnouts.empty() && e.occupied.empty());
}

TEST(SimFrame, IdleAndActiveAddresses) {
    Sim s = demo_sim();
    EXPECT_TRUE(s.is_idle());
    s.apply_command(cmd::Accessory{10, Position::Red});
    EXPECT_FALSE(s.is_idle()) << "a turnout move is pending";

    Plan p;
    p.node("a", 0, 0).node("b", 1000, 0).edge("e", "a", "b");
    p.section("s", {{"e", 0, 1000}}, 5);
    PointSensor ps;
    ps.id = "p";
    ps.edge = "e";
    ps.offset_mm = 500;
    ps.address = 5;
    p.layout.point_sensors = {ps};
    Sim t = make_sim(p.layout);
    // The section and the point sensor share address 5, which must be listed once.
    t.section_reported[0] = true;
    t.point_sensor_active[0] = true;
    EXPECT_EQ(t.active_sensor_addresses(), std::vector<std::uint16_t>{5});
    t.trains.push_back({});
    // Comparisons with NaN are false, so a plain test for a speed above 0 would take this train
    // for a standing one.
    t.trains[0].speed_mm_s = std::nan("");
    EXPECT_FALSE(t.is_idle()) << "a speed that is no number counts as moving";
}

TEST(StateReport, DemoWithItsTrain) {
    Sim s = demo_running();
    // The train itself still runs forward, but its loco is turned round in it. The report speaks
    // from the loco's side: motion is "reverse" and the throttle's forward is false.
    s.trains[0].loco_reversed = true;
    s.trains[0].speed_mm_s = 12.34;
    s.trains[0].throttle_pct = 20;
    s.trains[0].functions[0] = true;
    // Raises the clock without calling tick(), so the train stays where it is: 150 ticks of 10 ms
    // are the 1500 in time_ms. The section is marked by hand for the same reason.
    for (int i = 0; i < 150; ++i)
        s.section_reported[0] = true, s.tick_count++;
    json::Value r = s.state_report();
    EXPECT_EQ(keys(r), (std::vector<std::string>{"active_sensors", "blocks", "event_count",
                                                 "layout", "power", "power_by_central", "test_mode",
                                                 "time_ms", "trains", "turnouts"}))
        << "no cars without road vehicles";
    EXPECT_EQ(test::json_text(*r.find("time_ms")), "1500");
    // 12.34 is reported as 12.3. The rear is given heading away from the train, hence BtoA at 400
    // mm, 500 behind the front at 900.
    EXPECT_EQ(test::json_text(r.find("trains")->as_array()[0]),
              R"({"address":3,"blocks":["B0"],)"
              R"("front":{"edge":"e0","heading":"AtoB","offset_mm":900.0},"functions":{"0":true},)"
              R"("id":"F1","length_mm":500.0,"motion":"reverse",)"
              R"("rear":{"edge":"e0","heading":"BtoA","offset_mm":400.0},"sections":["s0"],)"
              R"("speed_mm_s":12.3,"stuck":false,"throttle":{"forward":false,"percent":20.0},)"
              R"("vehicles":[{"detected":true,"id":"L3","length_mm":200.0,"loco":true},)"
              R"({"detected":true,"id":"C1","length_mm":150.0,"loco":false},)"
              R"({"detected":false,"id":"C2","length_mm":150.0,"loco":false}]})");
    const json::Array &blocks = r.find("blocks")->as_array();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(test::json_text(*blocks[0].find("state")), R"("occupied")");
    EXPECT_EQ(test::json_text(*blocks[0].find("trains_inside")), R"(["F1"])");
    EXPECT_EQ(test::json_text(*blocks[1].find("state")), R"("free")");
    EXPECT_EQ(test::json_text(r.find("active_sensors")->as_array()[0]),
              R"({"address":1,"id":"s0","interface":null,"kind":"section","ov_id":null})");
    EXPECT_EQ(test::json_text(r.find("turnouts")->as_array()[0]),
              R"({"id":"t1","moving":false,"ov_id":null,)"
              R"("ports":[{"address":10,"color":"green","interface":null}],)"
              R"("position":"straight","rocrail_id":null,"run_through":"switch_over"})");

    // The block states from sensors and trains.
    s.section_reported[0] = false;
    // Sensors and trains now disagree both ways: B0 holds F1 but reports nothing, and B1 reports
    // with no train in it. Each mismatch has a state of its own.
    s.section_reported[1] = true;
    r = s.state_report();
    EXPECT_EQ(test::json_text(*r.find("blocks")->as_array()[0].find("state")),
              R"("undetected_train")");
    EXPECT_EQ(test::json_text(*r.find("blocks")->as_array()[1].find("state")),
              R"("occupied_without_train")");
    // The list holds the central that was sent a command, and one that is off makes the overall
    // power false.
    s.command(cmd::Power{false}, "A");
    r = s.state_report();
    EXPECT_EQ(test::json_text(*r.find("power")), "false");
    EXPECT_EQ(test::json_text(*r.find("power_by_central")), R"([{"interface":"A","on":false}])");
}

TEST(StateReport, ATrainTouchingABlocksEndIsNotInIt) {
    Sim s = demo_sim();
    // The 500 mm train reaches back to exactly 0 on e1. A shared point has no length, so B0 is not
    // listed.
    ASSERT_FALSE(s.place({"F1", TrackPos{"e1", 500, Dir::AtoB}, {}}));
    json::Value r = s.state_report();
    EXPECT_EQ(test::json_text(*r.find("trains")->as_array()[0].find("blocks")), R"(["B1"])")
        << "its rear lies exactly at the end of e0";
}

TEST(LayoutSummary, DemoBlocksTurnoutsAndConsists) {
    Sim s = demo_sim();
    json::Value r = s.layout_summary();
    EXPECT_EQ(keys(r), (std::vector<std::string>{"blocks", "consists", "layout", "turnouts"}));
    EXPECT_EQ(test::json_text(*r.find("layout")), R"("loop_with_siding")");
    const json::Array &blocks = r.find("blocks")->as_array();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(test::json_text(*blocks[5].find("id")), R"("B5")");
    EXPECT_EQ(test::json_text(*blocks[0].find("length_mm")), "1000.0");
    EXPECT_EQ(test::json_text(*blocks[0].find("unmonitored_mm")), "0.0");
    EXPECT_EQ(test::json_text(*blocks[0].find("sections")),
              R"([{"address":1,"id":"s0","interface":null,"ov_id":null}])");
    EXPECT_EQ(test::json_text(r.find("turnouts")->as_array()[0]),
              R"({"id":"t1","ov_id":null,"part_no":"test","positions":)"
              R"([{"leg":"straight","name":"straight"},{"leg":"diverging","name":"turnout"}],)"
              R"("rocrail_id":null})");
    EXPECT_EQ(test::json_text(*r.find("consists")),
              R"([{"address":3,"id":"F1","length_mm":500.0,"placed":false}])");

    // The driving loco's address: the lead's, not the first loco's.
    TrainsFile f = demo::trains();
    f.vehicles.push_back(loco_vehicle("L9", 9, 200));
    f.consists[0].vehicles.push_back({"L9", Facing::forward});
    // lead counts from 0, so 3 is the L9 just added as the fourth vehicle.
    f.consists[0].lead = 3;
    s.set_trains(f);
    // r was made before the new file was set and keeps its old values; the summary made afresh
    // below has the lead's address 9.
    EXPECT_EQ(test::json_text(*r.find("consists")),
              R"([{"address":3,"id":"F1","length_mm":500.0,"placed":false}])");
    EXPECT_EQ(test::json_text(*s.layout_summary().find("consists")->as_array()[0].find("address")),
              "9");

    // Without consists the key stays, with an empty array.
    s.set_trains(TrainsFile{});
    EXPECT_EQ(test::json_text(*s.layout_summary().find("consists")), "[]");
}

} // namespace
} // namespace cv::sim
