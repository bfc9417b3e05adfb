#include <gtest/gtest.h>

#include <limits>

#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::events_of;
using test::make_sim;
using test::Plan;

// A turntable T about (0, 0) with stops p0 (bridge b0 from w0 to e0, 0°),
// p1 (b1, 90°), p2 (b2, the bridge back from e0 to w0, 180°) and p3 (b3,
// 350°); the track "in" leads to w0. Loco L (address 3, 100 mm) and car C
// (100 mm) make consists "L" and "LC".
Sim turntable(std::optional<double> speed = std::nullopt) {
    Plan p;
    p.node("far", -400, 0).node("w0", -100, 0).node("e0", 100, 0);
    p.node("s1", 0, -100).node("n1", 0, 100).node("w3", -98.48, 17.36).node("e3", 98.48, -17.36);
    p.edge("in", "far", "w0").edge("b0", "w0", "e0").edge("b1", "s1", "n1");
    p.edge("b2", "e0", "w0").edge("b3", "w3", "e3");
    Table t;
    t.id = "T";
    t.kind = TableKind::turn;
    t.positions = {{"p0", "b0", 0.0}, {"p1", "b1", 90.0}, {"p2", "b2", 180.0}, {"p3", "b3", 350.0}};
    t.default_position = "p0";
    t.centre = Vec2{0, 0};
    t.speed = speed;
    t.ov_tracks = {{1, "west", "w0", {}, Port{90, std::nullopt}},
                   {2, "east", "e0", {}, Port{91, "B"}},
                   {3, "north", "n1", {}, Port{92, std::nullopt}}};
    p.layout.tables.push_back(t);
    Sim s = make_sim(p.layout);
    TrainsFile f;
    f.vehicles = {loco_vehicle("L", 3, 100), car_vehicle("C", 100, true)};
    f.consists = {consist_from_vehicles("L", {"L"}), consist_from_vehicles("LC", {"L", "C"})};
    s.set_trains(f);
    return s;
}

TEST(TableMoves, TravelTimesInTicks) {
    Sim s = turntable();
    s.move_table(0, 3);
    EXPECT_TRUE(s.tables[0].moving);
    EXPECT_EQ(s.tables[0].end_tick, 167u) << "10° at 6 °/s: 1666 ms";
    EXPECT_EQ(s.table_position(0), (TablePose{0.0, true}));

    Sim half = turntable(5.0);
    half.move_table(0, 3);
    half.tick_count = 100;
    EXPECT_EQ(half.tables[0].end_tick, 200u);
    EXPECT_EQ(half.table_position(0), (TablePose{-5.0, true})) << "the short way round";
    half.tick_count = 250;
    EXPECT_EQ(half.table_position(0), (TablePose{-10.0, true}));

    Sim same = turntable();
    same.layout.tables[0].positions[1].angle_deg = 0.0;
    same.move_table(0, 1);
    EXPECT_EQ(same.tables[0].end_tick, 1u) << "no way to go still takes a tick";

    Sim broken = turntable();
    broken.layout.tables[0].positions[1].angle_deg = std::numeric_limits<double>::quiet_NaN();
    broken.tick_count = 42;
    broken.move_table(0, 1);
    EXPECT_EQ(broken.tables[0].end_tick, 43u) << "a travel time that is no number takes one tick";

    Plan p;
    p.node("a", 0, 0).node("b", 0, 100).node("c", 45, 0).node("d", 45, 100);
    p.edge("t0", "a", "b").edge("t1", "c", "d");
    Table transfer;
    transfer.id = "X";
    transfer.positions = {{"one", "t0", {}}, {"two", "t1", {}}};
    transfer.default_position = "one";
    p.layout.tables.push_back(transfer);
    Sim x = make_sim(p.layout);
    x.move_table(0, 1);
    EXPECT_EQ(x.tables[0].end_tick, 300u) << "45 mm at 15 mm/s";
    EXPECT_EQ(x.table_position(0), (TablePose{std::nullopt, true}));
}

TEST(TableMoves, Refusals) {
    Sim s = turntable();
    s.move_table(0, 5);
    s.move_table(0, 0); // the stop it stands at: nothing
    s.move_table(0, 1);
    s.move_table(0, 1);
    s.move_table(7, 1); // no such table: nothing
    std::vector<std::string> reasons;
    for (const auto &i : events_of<event::Ignored>(s))
        reasons.push_back(i.reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"table T has no stop 6", "table T is moving"}));
}

TEST(TableMoves, CutEdgesFollowTheBridge) {
    Sim s = turntable();
    EXPECT_EQ(s.edge_cut, (std::vector<bool>{false, false, true, true, true}));
    s.move_table(0, 1);
    EXPECT_EQ(s.edge_cut, (std::vector<bool>{false, true, true, true, true}));
    ASSERT_TRUE(s.set_table_position(0, "p1").ok());
    EXPECT_EQ(s.edge_cut, (std::vector<bool>{false, true, false, true, true}));
    EXPECT_EQ(s.set_table_position(0, "zz").error(), "T: no position zz");
    EXPECT_EQ(s.set_table_position(3, "p1").error(), "no such table");
}

TEST(TableMoves, TrainsOnTheBridge) {
    Sim s = turntable();
    // Partly on the bridge: the table does not move.
    ASSERT_FALSE(s.place({"LC", {"b0", 50, Dir::AtoB}, {}}));
    s.move_table(0, 2);
    EXPECT_FALSE(s.tables[0].moving);
    EXPECT_EQ(events_of<event::TableMovedUnderTrain>(s),
              (std::vector<event::TableMovedUnderTrain>{{"T", {"LC"}}}));

    // Wholly on it: it rides along to the new bridge.
    s.trains.clear();
    ASSERT_FALSE(s.place({"L", {"b0", 150, Dir::AtoB}, {}}));
    s.move_table(0, 2);
    EXPECT_TRUE(s.tables[0].moving);
    s.carry_table_trains(0, 0, 2);
    EXPECT_EQ(s.trains[0].path.front_pos(s.index), (IndexedPos{3, 150, Dir::AtoB}));

    // A shorter bridge: the train stays on it.
    s.index.edge_lengths[4] = 120;
    s.carry_table_trains(0, 2, 3);
    EXPECT_EQ(s.trains[0].path.steps.front().edge, 4u);
    EXPECT_LE(s.trains[0].path.front_mm, 120);
    EXPECT_LE(s.trains[0].path.rear_mm, 120);
}

// A trains file keeps the stops of the tables that stand elsewhere than at
// their default position; a simulator given it before any train stands
// there puts the tables at those stops, and the train on a turned bridge
// is placed there again.
TEST(TableMoves, TheTrainsFileKeepsTheStopsOfTurnedTables) {
    Sim s = turntable();
    EXPECT_TRUE(s.table_placements().empty()) << "at the default position";
    ASSERT_FALSE(s.place({"L", {"b0", 150, Dir::AtoB}, {}}));
    s.move_table(0, 1);
    EXPECT_TRUE(s.table_placements().empty()) << "while it turns, it still stands at its start";
    ASSERT_TRUE(s.set_table_position(0, "p1").ok());
    EXPECT_EQ(s.table_placements(), (std::vector<TablePlacement>{{"T", "p1"}}));
    TrainsFile saved = s.trains_file;
    saved.placements = s.placements();
    saved.tables = s.table_placements();
    EXPECT_EQ(saved.placements.front().front.edge, "b1");

    Sim reopened = turntable();
    // Unknown tables and stops are passed over.
    saved.tables.insert(saved.tables.begin(), {{"Q", "p1"}, {"T", "p9"}});
    reopened.set_trains(saved);
    EXPECT_EQ(reopened.tables[0].current, 1u);
    EXPECT_EQ(reopened.edge_cut, (std::vector<bool>{false, true, false, true, true}));
    for (const Placement &p : saved.placements)
        ASSERT_FALSE(reopened.place(p));
    EXPECT_EQ(reopened.placements(), saved.placements);

    // Given to a simulator that has trains on the track, the file leaves
    // the tables where they are.
    Sim running = turntable();
    ASSERT_FALSE(running.place({"L", {"b0", 150, Dir::AtoB}, {}}));
    running.set_trains(saved);
    EXPECT_EQ(running.tables[0].current, 0u);
}

TEST(TableMoves, PlainAddressRanges) {
    std::vector<Table> tables(2);
    tables[0].address = 40;
    tables[0].positions.resize(5);
    tables[1].address = 0;
    tables[1].positions.resize(3);
    EXPECT_EQ(tables_on_accessory(tables, 41, PortColor::green), (std::vector<TableStop>{{0, 3}}));
    EXPECT_TRUE(tables_on_accessory(tables, 42, PortColor::green).empty()) << "stop 6 of 5";
    EXPECT_EQ(tables_on_accessory(tables, 40, PortColor::red), (std::vector<TableStop>{{0, 0}}));
    // 32768 × 2 is 0 in 16 bits; the stop must not wrap round to the first.
    EXPECT_TRUE(tables_on_accessory(tables, 32768, PortColor::red).empty());
    tables[0].ov_id = "ov";
    EXPECT_TRUE(tables_on_accessory(tables, 41, PortColor::green).empty());

    Sim s = turntable();
    s.layout.tables[0].address = 40;
    s.apply_command(cmd::Accessory{40, Position::Green});
    EXPECT_EQ(s.tables[0].to, 1u);
    EXPECT_TRUE(events_of<event::Ignored>(s).empty());
}

TEST(TableFeedback, StandingTablesReportTheirTracks) {
    Sim s = turntable();
    EXPECT_EQ(
        s.table_feedback[0].entries,
        (std::vector<FeedbackEntry>{{std::nullopt, 90, "T track 1"}, {"B", 91, "T track 2"}}));
    EXPECT_TRUE(s.events.empty()) << "building reports nothing";
    EXPECT_EQ(s.active_sensors(), (std::vector<ActiveSensor>{{std::nullopt, 90}, {"B", 91}}));
    s.move_table(0, 1);
    ASSERT_TRUE(s.set_table_position(0, "p1").ok());
    EXPECT_EQ(
        test::lines(s.events),
        (std::vector<std::string>{
            R"({"t_ms":0,"kind":"Sensor","address":90,"active":false,"sensor":"T track 1"})",
            R"({"t_ms":0,"kind":"Sensor","address":91,"active":false,"sensor":"T track 2","interface":"B"})",
            R"({"t_ms":0,"kind":"Sensor","address":92,"active":true,"sensor":"T track 3"})",
        }));
}

TEST(TableFeedback, OrvintaOperations) {
    Sim s = turntable();
    Table &t = s.layout.tables[0];
    t.ov_id = "ov-T";
    t.ov_turn = {{80, std::nullopt, PortColor::green}};
    t.ov_tracks[0].ops = {{81, std::nullopt, PortColor::red}, {82, std::nullopt, PortColor::green}};
    t.ov_tracks[2].ops = {{83, std::nullopt, PortColor::green}};

    // Turn: from p0 (w0 to e0) to the stop whose bridge starts at e0.
    s.apply_command(cmd::Accessory{80, Position::Green});
    EXPECT_EQ(s.tables[0].to, 2u);
    EXPECT_TRUE(s.table_feedback[0].turned);

    // A track's combination while moving: it waits for every colour, then
    // queues the stop; a turned turntable prefers the stop ending at the track.
    s.apply_command(cmd::Accessory{81, Position::Red});
    EXPECT_FALSE(s.tables[0].queued);
    EXPECT_EQ(s.table_feedback[0].op_colours.size(), 1u);
    s.apply_command(cmd::Accessory{82, Position::Green});
    EXPECT_FALSE(s.tables[0].queued) << "p2 ends at w0 and is where it goes";
    EXPECT_TRUE(s.table_feedback[0].op_colours.empty());
    s.apply_command(cmd::Accessory{83, Position::Green});
    EXPECT_EQ(s.tables[0].queued, 1u);
    EXPECT_TRUE(s.table_feedback[0].entries.empty());
    EXPECT_TRUE(events_of<event::Ignored>(s).empty());
    s.apply_command(cmd::Accessory{84, Position::Green});
    EXPECT_EQ(events_of<event::Ignored>(s).size(), 1u);
}

} // namespace
} // namespace cv::sim
