// The later stages of a send: blocks and trains, the drawing, block lengths.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/drawing.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::ov {
namespace {

using json::Value;

std::string flat(const Value &v) { return json::to_string(v, false); }

// Gives the first match as a pointer into `list`, so the vector must outlive it; null means no
// request has the topic.
const BusRequest *with_topic(const std::vector<BusRequest> &list, std::string_view topic) {
    for (const BusRequest &r : list)
        if (r.topic == topic)
            return &r;
    return nullptr;
}

TEST(Drawing, OffEndsAndNothingDrawableStillSendsBoth) {
    Layout l = sim::demo::layout();
    Dispatch off;
    EXPECT_TRUE(dispatch::draw_plan(off, l).empty());
    EXPECT_EQ(off.stage, Stage::finished);
    EXPECT_TRUE(off.log.empty());

    Dispatch on;
    on.draw = true;
    on.panel_id = "P";
    // The panel list holds Q but not P, the panel to draw on, so the settings request has to keep
    // Q and add P.
    on.panels = {*json::parse(R"({"id":"Q","name":"Main"})")};
    std::vector<BusRequest> out = dispatch::draw_plan(on, l);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].topic, "trackplan.settings.set");
    EXPECT_EQ(flat(out[0].payload), R"({"panels":[{"id":"Q","name":"Main"},{"id":"P","name":"Corvane"}]})");
    EXPECT_EQ(flat(out[1].payload), R"({"action":"Add","placements":[],"request_id":"cv-send-plan"})");
    EXPECT_TRUE(on.awaits(*json::parse(R"({"request_id":"cv-send-plan"})")));
}

// The cells of the drawing's block pieces, in order.
std::string block_cells(const std::vector<BusRequest> &out) {
    // Stays empty both when no plan was requested and when the plan has no block pieces, so a
    // caller must rule out an empty result before comparing two of them.
    std::string cells;
    if (const BusRequest *plan = with_topic(out, "trackplan.registry.request"))
        for (const Value &p : plan->payload.find("placements")->as_array())
            if (p.find("element_type")->as_string() == "block.basic")
                cells += flat(*p.find("geometry"));
    return cells;
}

// The drawing takes the blocks stage's track links again while the track
// is as it was, the blocks' new uuids aside, and works them out anew after
// an edit between the stages.
TEST(Drawing, TrackLinksOfTheBlocksStageOnlyForTheSameTrack) {
    Layout l = sim::demo::layout();
    Dispatch d;
    d.draw = true;
    d.panel_id = "P";
    (void)dispatch::send_blocks_and_trains(d, l, TrainsFile{}, OvRegistry{});
    // The blocks get these uuids after the blocks stage has run, so its memo dates from blocks
    // without them and must still count as valid.
    for (Block &b : l.blocks)
        b.ov_id = "O" + b.id;
    // Clearing the memo forces a full computation, the reference for the copy that keeps it.
    Dispatch fresh = d;
    fresh.memo = {};
    Dispatch again = d;
    const std::string drawn = block_cells(dispatch::draw_plan(again, l));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn, block_cells(dispatch::draw_plan(fresh, l)));

    Layout edited = l;
    Interval &first = edited.sections.front().intervals.front();
    // Shortens the interval to a tenth: one from 200 to 1200 would end at 200 + 1000 / 10 = 300.
    first.to_mm = first.from_mm + (first.to_mm - first.from_mm) / 10;
    Dispatch after = d;
    fresh = d;
    fresh.memo = {};
    const std::string moved = block_cells(dispatch::draw_plan(after, edited));
    // If the cells stayed the same, the comparison below would also pass with outdated links and
    // prove nothing.
    EXPECT_NE(moved, drawn) << "the edit moves a block";
    EXPECT_EQ(moved, block_cells(dispatch::draw_plan(fresh, edited)));
}

TEST(Drawing, GroupsDoNotTouch) {
    const std::vector<Cell> turnout{{0, 0}, {-1, 0}, {1, 0}, {0, -1}};
    Occupied taken;
    EXPECT_EQ(find_free_cell(taken, 0, 0, turnout), (Cell{0, 0}));
    // The first call has marked its cells as taken, so the same wish moves away. At (-2, -2) the
    // group's cell (-1, -2) would meet (0, -1) at a corner; from (-3, -3) its nearest cell is (-2,
    // -3), two columns and two rows off.
    EXPECT_EQ(find_free_cell(taken, 0, 0, turnout), (Cell{-3, -3}));
    EXPECT_TRUE(taken.contains({-3, -3}));
    EXPECT_TRUE(taken.touches({-1, 1}));
    EXPECT_FALSE(taken.touches({-1, 2}));
}

TEST(BlocksStage, TrainsNeedEveryVehicleInOrvinta) {
    Layout l = sim::demo::layout();
    TrainsFile t;
    t.vehicles = {sim::loco_vehicle("L1", 1, 200), sim::car_vehicle("C1", 100, true), sim::loco_vehicle("L2", 2, 200),
                  sim::car_vehicle("c7", 100, true)};
    // A loco carries its uuid in its own spec, while a car's is looked up in the dispatch's
    // car_uuids, where c7 has none.
    std::get<LocoSpec>(t.vehicles[0].kind).ov_id = "UL1";
    std::get<LocoSpec>(t.vehicles[2].kind).ov_id = "UL2";
    // Only T passes: t1 and cars contain c7, solo is one loco alone, and known is already the name
    // of a train in the registry.
    t.consists = {sim::consist_from_vehicles("T", {"L1", "C1", "L2"}), sim::consist_from_vehicles("t1", {"L1", "c7"}),
                  sim::consist_from_vehicles("solo", {"L1"}), sim::consist_from_vehicles("cars", {"C1", "c7"}),
                  sim::consist_from_vehicles("known", {"L1", "C1"})};
    t.consists[0].vehicles[1].facing = Facing::reversed;
    t.consists[0].lead = 2;
    const OvRegistry r = OvRegistry::from_json(*json::parse(R"({"trains":[{"uuid":"X","name":"known"}]})"));
    Dispatch d;
    d.car_uuids["C1"] = "UC1";
    std::vector<BusRequest> out = dispatch::send_blocks_and_trains(d, l, t, r);
    ASSERT_TRUE(with_topic(out, "block.registry.request"));
    const BusRequest *trains = with_topic(out, "train.registry.request");
    ASSERT_TRUE(trains);
    EXPECT_EQ(flat(*trains->payload.find("items")),
              R"([{"lead":2,"name":"T","vehicles":[{"orientation":"Forward","vehicle":{"Loco":"UL1"}},)"
              R"({"orientation":"Reversed","vehicle":{"Car":"UC1"}},{"orientation":"Forward","vehicle":{"Loco":"UL2"}}]}])");
    EXPECT_NE(std::find(d.log.begin(), d.log.end(), "train t1: not created, the Dispatcher lacks c7"), d.log.end());
    EXPECT_EQ(d.stage, Stage::objects); // the caller sets the stage; this one had something to send

    // Without blocks and trains the stage passes straight on to the drawing.
    Layout bare;
    // Drawing is off by default, so the next stage has nothing to send either and the dispatch
    // ends at finished.
    Dispatch e;
    e.stage = Stage::blocks_and_trains;
    EXPECT_TRUE(dispatch::send_blocks_and_trains(e, bare, TrainsFile{}, OvRegistry{}).empty());
    EXPECT_EQ(e.stage, Stage::finished);
}

TEST(BlockLengths, FromTheTrackInIdOrder) {
    EXPECT_TRUE(measure_block_lengths(Layout{}).empty());
    Layout l = sim::demo::layout();
    l.blocks[0].id = "b9";
    l.blocks[1].id = "b10";
    const auto lengths = measure_block_lengths(l);
    ASSERT_EQ(lengths.size(), l.blocks.size());
    // Ids compare byte by byte: B2 comes before b10 since capitals sort first, and b10 before b9
    // since '1' is below '9'.
    EXPECT_EQ(lengths.begin()->first, "B2");
    EXPECT_LT(std::distance(lengths.begin(), lengths.find("b10")), std::distance(lengths.begin(), lengths.find("b9")));
    for (const auto &[id, mm] : lengths)
        EXPECT_GT(mm, 0) << id;
}

} // namespace
} // namespace cv::ov
