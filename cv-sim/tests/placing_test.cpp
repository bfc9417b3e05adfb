/*
 * Checks how trains are put on the track, by an exact front position and by a block with the end
 * to face. place lays the train's length out behind the front and returns an error or nothing, so
 * ASSERT_FALSE on it means the train was placed. place_with_event also takes a trains file and
 * logs the block, and place_in_block works out the front from a block, a facing end and a
 * distance, then answers in JSON. Expected numbers come from the demo layout and its train F1, 500
 * mm long in three vehicles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cv/json/write.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::demo_sim;
using test::events_of;
using test::make_sim;

// Gives refusals and successes one comparable text, so that an unexpected success shows up as
// "(placed)" in the failure message.
std::string error_of(const std::optional<PlaceError> &e) {
    return e ? to_text(*e) : "(placed)";
}

TEST(Place, DemoTrainBehindItsFront) {
    Sim s = demo_sim();
    ASSERT_FALSE(s.place(s.trains_file.placements[0]));
    ASSERT_EQ(s.trains.size(), 1u);
    const SimTrain &t = s.trains[0];
    EXPECT_EQ(t.name, "F1");
    EXPECT_EQ(t.length_mm, 500);
    // The front stands at 900 mm on e0, so the 500 mm train reaches back to 400.
    EXPECT_EQ(t.path.intervals_between(s.index, 0, t.length_mm),
              (std::vector<EdgeInterval>{{0, 400, 900}}));
    ASSERT_EQ(t.vehicles.size(), 3u);
    // Offsets count from the train's front: the loco takes 200 mm and the first car 150, which
    // puts the second car at 350.
    EXPECT_EQ(t.vehicles[1].offset_mm, 200);
    EXPECT_EQ(t.vehicles[2].offset_mm, 350);
    EXPECT_EQ(t.vehicles[0].mass_g, 450);
    EXPECT_EQ(t.vehicles[0].tractive_effort_g, 112.5);
    EXPECT_EQ(t.vehicles[1].mass_g, 120);
    EXPECT_EQ(t.vehicles[1].tractive_effort_g, 0);
    EXPECT_TRUE(t.vehicles[1].detected);
    EXPECT_FALSE(t.vehicles[2].detected);
    ASSERT_TRUE(t.loco);
    EXPECT_EQ(t.loco->address, 3);
    EXPECT_TRUE(t.forward && t.wanted_forward);
    EXPECT_EQ(t.speed_mm_s, 0);
    EXPECT_TRUE(s.events.empty()) << "plain placing appends nothing";
}

TEST(Place, FrontsOutsideTheirEdgeAndPlacingAgain) {
    Sim s = demo_sim();
    // An offset outside the edge is moved to its nearer end: 5000 becomes e1's 1000, and -20 below
    // becomes 0.
    ASSERT_FALSE(s.place({"F1", {"e1", 5000, Dir::AtoB}, {}}));
    EXPECT_EQ(s.trains[0].path.front_pos(s.index), (IndexedPos{1, 1000, Dir::AtoB}));
    s.trains_file.vehicles.push_back(car_vehicle("C3", 150, true));
    s.trains_file.consists.push_back(consist_from_vehicles("F2", {"C3"}));
    ASSERT_FALSE(s.place({"F2", {"e2", 500, Dir::AtoB}, {}}));
    // Placing a consist that is already on the track replaces its train, so there are still two.
    // The new one goes to the end of the list, and indices into trains shift.
    ASSERT_FALSE(s.place({"F1", {"e2", -20, Dir::BtoA}, {}}));
    ASSERT_EQ(s.trains.size(), 2u);
    EXPECT_EQ(s.trains[1].name, "F1") << "placed again: last in the list";
    EXPECT_EQ(s.trains[1].path.front_pos(s.index), (IndexedPos{2, 0, Dir::BtoA}));
}

TEST(Place, Refusals) {
    struct Case {
        const char *what;
        void (*spoil)(TrainsFile &, Placement &);
        const char *error;
    };
    // Each case spoils a fresh copy of the trains file or the placement. In the last one the
    // lengths are 200 + 6651 + 150 = 7001 mm, one more than the track behind the front can hold.
    const Case cases[] = {
        {"consist", [](TrainsFile &, Placement &p) { p.consist = "F9"; }, "unknown consist F9"},
        {"edge", [](TrainsFile &, Placement &p) { p.front.edge = "e9"; }, "unknown edge e9"},
        {"vehicle", [](TrainsFile &f, Placement &) { f.consists[0].vehicles[1].vehicle = "C9"; },
         "unknown vehicle C9"},
        {"lead", [](TrainsFile &f, Placement &) { f.consists[0].lead = 5; },
         "consist F1: its lead vehicle 5 is past its 3 vehicles"},
        {"negative length",
         [](TrainsFile &f, Placement &) { f.vehicles[1].length_over_buffers_mm = -1; },
         "vehicle C1: length -1 mm is not a length"},
        {"length not a number",
         [](TrainsFile &f, Placement &) {
             f.vehicles[2].length_over_buffers_mm = std::numeric_limits<double>::infinity();
         },
         "vehicle C2: length inf mm is not a length"},
        {"longer than all the track",
         [](TrainsFile &f, Placement &) { f.vehicles[1].length_over_buffers_mm = 6651; },
         "train F1 does not fit on the track behind its front (1 mm missing)"},
    };
    for (const Case &c : cases) {
        Sim s = demo_sim();
        Placement p = s.trains_file.placements[0];
        c.spoil(s.trains_file, p);
        EXPECT_EQ(error_of(s.place(p)), c.error) << c.what;
        // A refused placing must not leave a partly built train behind.
        EXPECT_TRUE(s.trains.empty()) << c.what;
    }

    // Against a turnout that shorts when trailed: the track behind ends there.
    Layout l = demo::layout();
    l.turnouts[0].trailing = Trailing::short_;
    Sim s = make_sim(std::move(l));
    s.set_trains(demo::trains());
    // 300 mm of the train fit on e5. The turnout is not set for e5, and under short_ the path may
    // not run through it, so 200 of the 500 mm are missing.
    EXPECT_EQ(error_of(s.place({"F1", {"e5", 300, Dir::AtoB}, {}})),
              "train F1 does not fit on the track behind its front (200 mm missing)");
}

TEST(Place, LeadPicksTheDrivingLoco) {
    Sim s = demo_sim();
    s.trains_file.vehicles.push_back(loco_vehicle("L7", 7, 100));
    // Two locos in one consist: lead is an index into its vehicles, so 2 selects L7 and not L3,
    // the first loco. L7 is turned round, which has to show as loco_reversed.
    Consist c = consist_from_vehicles("G", {"L3", "C1", "L7"});
    c.vehicles[2].facing = Facing::reversed;
    c.lead = 2;
    s.trains_file.consists.push_back(c);
    ASSERT_FALSE(s.place({"G", {"e2", 600, Dir::AtoB}, {}}));
    EXPECT_EQ(s.trains[0].loco->address, 7);
    EXPECT_TRUE(s.trains[0].loco_reversed);
    s.trains_file.consists.back().lead = 1; // a car: no locomotive data
    ASSERT_FALSE(s.place({"G", {"e2", 600, Dir::AtoB}, {}}));
    EXPECT_FALSE(s.trains[0].loco);
}

TEST(Placements, PlacingThemAgainGivesTheSameRoute) {
    Sim s = demo_sim();
    s.turnout_legs[0] = 1; // into the siding
    // Heading BtoA, the train lies towards e0's end B: 300 mm up to 1000 and the other 200 on e5,
    // because the turnout is set to leg 1.
    ASSERT_FALSE(s.place({"F1", {"e0", 700, Dir::BtoA}, {}}));
    std::vector<Placement> saved = s.placements();
    ASSERT_EQ(saved.size(), 1u);
    // The third field lists the edges under the train, from front to rear. It is empty in a
    // placing that leaves the way behind the front to the turnouts.
    EXPECT_EQ(saved[0], (Placement{"F1", {"e0", 700, Dir::BtoA}, {"e0", "e5"}}));
    const Path before = s.trains[0].path;

    // With the turnout set back, the saved edges alone can lead the rear into the siding again.
    s.turnout_legs[0] = 0;
    ASSERT_FALSE(s.place(saved[0]));
    EXPECT_EQ(s.trains[0].path, before);
    EXPECT_EQ(s.placements(), saved);
}

TEST(PlaceWithEvent, TakesTheTrainsFileAndNamesTheBlock) {
    Sim s = make_sim(demo::layout());
    TrainsFile f = demo::trains();
    // The front at 900 mm on e0 is in B0, and the event carries that name.
    ASSERT_FALSE(s.place_with_event(f, f.placements[0]));
    EXPECT_EQ(s.trains_file, f);
    EXPECT_EQ(events_of<event::Placed>(s), (std::vector<event::Placed>{{"F1", "B0"}}));
    f.placements[0].consist = "nope";
    EXPECT_EQ(error_of(s.place_with_event(f, f.placements[0])), "unknown consist nope");
    EXPECT_EQ(s.trains_file, f) << "taken even when placing fails";
}

// A distance past the block's length puts the train elsewhere: the answer
// and the log name where it stands.
TEST(PlaceInBlock, FarIntoTheLoop) {
    Sim s = demo_sim();
    // "3" is the address of F1's loco. The distance counts back from the end the train faces, so a
    // huge one runs round the loop; the note shows that it was cut to 100000 mm.
    auto answer = s.place_in_block("3", "B1", "B2", 1e9);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // outside_block_mm is measured against the block asked for: the whole 500 mm train lies
    // outside B1, so fits is false even though it stands entirely in B3.
    EXPECT_EQ(
        json::to_string(*answer, false),
        R"({"asked_block":"B1","block":"B3","blocks":["B3"],)"
        R"("facing_end":{"beyond":"B2","edge":"e1","offset_mm":1000.0,"outward":"AtoB","section":"s1","side":"B"},)"
        R"("fits":false,"front":{"edge":"e3","heading":"AtoB","offset_mm":1000.0},)"
        R"("note":"The front stands in B3, not in B1: distance_mm 100000 reaches past B1's 1000 mm. )"
        R"(The train stands: placing set its throttle to 0. Forward on the throttle drives towards )"
        R"(facing_end (unless the loco is reversed in its consist).",)"
        R"("outside_block_mm":500.0,"throttle_pct":0.0,"train":"F1"})");
    EXPECT_EQ(events_of<event::Placed>(s), (std::vector<event::Placed>{{"F1", "B3"}}));
}

// The block named as the front's is the one the train occupies there,
// whatever the distance: the front on the joint to the block ahead (2000
// mm into B3's 2000, 5000 mm round the loop to n0) stands in the block
// behind the joint, which its train is in.
TEST(PlaceInBlock, TheFrontsBlockIsTheOneItsTrainIsIn) {
    struct Case {
        double distance_mm;
        const char *block;
    };
    // The train faces B4, so 1999 leaves the front 1 mm into e3, still in B3, and 2000 puts it on
    // the joint. The list of blocks starts with the front's block, and the event must name the
    // same one.
    for (const Case &c : {Case{30, "B3"}, Case{1999, "B3"}, Case{2000, "B2"}, Case{2500, "B2"},
                          Case{5000, "B4"}, Case{5100, "B4"}}) {
        Sim s = demo_sim();
        auto a = s.place_in_block("F1", "B3", "B4", c.distance_mm);
        ASSERT_TRUE(a.ok()) << a.error();
        EXPECT_EQ(a->find("block")->as_string(), c.block)
            << c.distance_mm << ": " << json::to_string(*a, false);
        EXPECT_EQ(a->find("blocks")->as_array().at(0).as_string(), c.block) << c.distance_mm;
        EXPECT_EQ(events_of<event::Placed>(s), (std::vector<event::Placed>{{"F1", c.block}}))
            << c.distance_mm;
        const std::string note = a->find("note")->as_string();
        // Comparing the two conditions checks both directions: the sentence must be there when the
        // front is in another block and must be missing when it is in B3.
        EXPECT_EQ(note.starts_with(std::string("The front stands in ") + c.block + ", not in B3"),
                  std::string(c.block) != "B3")
            << note;
    }
}

// Every end of the demo's blocks answers to the side the editor marks.
TEST(PlaceInBlock, TheMarkedSidesOfEveryDemoBlock) {
    Sim s = demo_sim();
    // One Sim serves all the rounds, as placing F1 again moves it. At 30 mm from the end the front
    // is inside the block asked for, so block must equal its id.
    for (const Block &b : s.layout.blocks)
        for (std::string_view side : {"A", "B"}) {
            auto a = s.place_in_block("F1", b.id, side, 30);
            ASSERT_TRUE(a.ok()) << b.id << " " << side << ": " << a.error();
            EXPECT_EQ(a->find("facing_end")->find("side")->as_string(), side) << b.id;
            EXPECT_EQ(a->find("block")->as_string(), b.id) << b.id << " " << side;
        }
}

TEST(PlaceInBlock, ChoosingTrainBlockAndEnd) {
    Sim s = demo_sim();
    // Shortens an answer to its front and whether the train fits, or gives the error text.
    auto front = [&](std::string_view train, std::string_view facing, double distance) {
        auto a = s.place_in_block(train, "B3", facing, distance);
        return a.ok() ? json::to_string(*a->find("front"), false) +
                            (a->find("fits")->as_bool() ? " fits" : " outside")
                      : a.error();
    };
    // Facing end A, the front is at 600 and the rear at 1100, within e3's 2000 mm. From 1800 the
    // rear would be at 2300, past the block's end.
    EXPECT_EQ(front("F1", "BtoA", 600), R"({"edge":"e3","heading":"BtoA","offset_mm":600.0} fits)");
    EXPECT_EQ(front("F1", "BtoA", 1800),
              R"({"edge":"e3","heading":"BtoA","offset_mm":1800.0} outside)");
    // An end can be given as a heading, as edge and heading in any case with spaces around, or as
    // the neighbouring block. A train can be given by its loco address, with a plus sign too.
    EXPECT_EQ(front("+3", " e3 atob ", 0),
              R"({"edge":"e3","heading":"AtoB","offset_mm":2000.0} fits)");
    // A negative distance and, below, one that is no number both count as 0, which puts the front
    // right at the facing end.
    EXPECT_EQ(front("3", "B4", -50), R"({"edge":"e3","heading":"AtoB","offset_mm":2000.0} fits)");
    EXPECT_EQ(front("3", "B2", std::nan("")),
              R"({"edge":"e3","heading":"BtoA","offset_mm":0.0} fits)");

    auto error = [&](std::string_view train, std::string_view block, std::string_view facing) {
        auto a = s.place_in_block(train, block, facing, 0);
        return a.ok() ? std::string("(placed)") : a.error();
    };
    // "-3" does not count as an address and is looked up as a name. "9" does, which gives the
    // other error text.
    EXPECT_EQ(error("-3", "B1", "B2"), R"(unknown train -3; consists: ["F1"])");
    EXPECT_EQ(error("", "B1", "B2"), R"(unknown train ; consists: ["F1"])");
    EXPECT_EQ(error("9", "B1", "B2"), "no consist with loco address 9");
    EXPECT_EQ(error("F1", "B7", "B2"),
              R"(unknown block B7; blocks: ["B0", "B1", "B2", "B3", "B4", "B5"])");
    EXPECT_EQ(error("F1", "B1", "a"), "(placed)") << "the side as the editor marks it, any case";
    EXPECT_EQ(
        error("F1", "B1", "C"),
        R"(block B1 has no end C; its ends: side A towards B0 ("e1 BtoA"), side B towards B2 ("e1 AtoB"))");
}

TEST(PlaceInBlock, SideLettersChooseEnds) {
    Layout l = demo::layout();
    // With s2 added the block goes on past e1. The front is at 600 and the rear at 1100, 100 mm
    // beyond e1's end, and still nothing lies outside the block.
    l.blocks[1].sections = {"s1", "s2"};
    l.blocks[1].side_a.enter = {"s1"};
    Sim s = make_sim(std::move(l));
    s.set_trains(demo::trains());
    auto a = s.place_in_block("F1", "B1", "a", 600);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(json::to_string(*a->find("front"), false),
              R"({"edge":"e1","heading":"BtoA","offset_mm":600.0})");
    EXPECT_EQ(*a->find("outside_block_mm"), json::Value(0.0));
}

// The editor's server holds the editor's trains file, which knows F1 as
// its own three vehicles: a client placing F1 after it picked up a car
// moves it as it runs, car and all, and the answer says so.
TEST(PlaceInBlock, ACoupledTrainGoesAsItRunsAndTheNoteSaysWithWhat) {
    Sim s = demo_sim();
    TrainsFile own = demo::trains();
    own.vehicles.push_back(car_vehicle("C3", 150, true));
    own.consists.push_back(consist_from_vehicles("F2", {"C3"}));
    s.set_trains(own);
    ASSERT_FALSE(s.place(own.placements[0]));
    // F2 is 150 mm long, so its rear is 99.9 mm back from the start of e1, at 900.1 on e0, while
    // F1's front is at 900.
    ASSERT_FALSE(s.place({"F2", {"e1", 50.1, Dir::AtoB}, {}})); // 0.1 mm ahead of L3
    s.trains[0].throttle_pct = 10;
    s.trains[0].speed_mm_s = 20;
    // At 20 mm/s a tick of 10 ms covers about 0.2 mm, enough to close the gap. The two trains
    // become one of four vehicles.
    s.tick();
    ASSERT_EQ(s.trains.size(), 1u);
    ASSERT_EQ(s.trains[0].vehicles.size(), 4u);
    // Loading the file again gives F1 three vehicles there, while the running train has four. The
    // placing must follow the running train, 500 + 150 = 650 mm.
    s.set_trains(own);
    auto a = s.place_in_block("F1", "B3", "B4", 0);
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_EQ(s.trains.size(), 1u);
    EXPECT_EQ(s.trains[0].vehicles.size(), 4u);
    EXPECT_EQ(s.trains[0].length_mm, 650);
    EXPECT_TRUE(a->find("note")->as_string().starts_with(
        "F1 runs coupled with C3: it is placed as it runs, with them. "))
        << a->find("note")->as_string();
}

} // namespace
} // namespace cv::sim
