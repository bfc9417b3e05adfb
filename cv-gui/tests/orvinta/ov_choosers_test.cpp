// The choosers that bind the plan to Orvinta's objects, the mapping
// proposal with its ticks, and the send row: the rows found and their
// order, then the panel drawn renderer-less and clicked.

#include <gtest/gtest.h>

#include "app/run/run.hpp"
#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/track.hpp"
#include "cv/testing/turnout.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"
#include "ui/orvinta/ov_choosers_ui.hpp"
#include "ui/plan_objects/turntable_ui.hpp"

namespace cv::gui::test {
namespace {

ov::OvRegistry chooser_registry(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << v.error();
    return ov::OvRegistry::from_json(v.ok() ? *v : json::Value());
}

std::vector<std::string> labels_of(const OvChoices &c, const std::vector<std::size_t> &shown) {
    std::vector<std::string> out;
    for (std::size_t i : shown)
        out.push_back(c.rows[i].label);
    return out;
}

constexpr const char *kChooserSensors = R"({
  "interfaces": [{"uuid":"I","name":"Bus A"}],
  "sensors": [{"uuid":"S10","name":"S10"},{"uuid":"S1","name":"S1"},{"uuid":"S2","name":"S2"},
              {"uuid":"B","name":"B12","interface_id":"I","address":{"type":"Integer","value":12}}]})";

TEST(OvChooserRows, SensorsFreeFirstInNaturalOrderAndFoundByEveryWord) {
    const ov::OvRegistry r = chooser_registry(kChooserSensors);
    Layout l;
    Section held, target;
    held.id = "s1";
    held.ov_id = "S1";
    target.id = "s2";
    l.sections = {held, target};

    const OvChoices rows = ov_sensor_choices(r, l, "s2");
    EXPECT_EQ(labels_of(rows, ov_filter(rows, {})),
              (std::vector<std::string>{"B12 (Bus A 12)", "S2 (— 0)", "S10 (— 0)", "S1 (— 0) — on s1"}));
    // Both words occur in "b12 (bus a 12)"; the order holds under a filter.
    EXPECT_EQ(labels_of(rows, ov_filter(rows, {"b", "12"})), std::vector<std::string>{"B12 (Bus A 12)"});
    EXPECT_EQ(labels_of(rows, ov_filter(rows, {"s1"})),
              (std::vector<std::string>{"S10 (— 0)", "S1 (— 0) — on s1"}));
    EXPECT_TRUE(ov_sensor_matches({"b", "12"}, r, r.sensors[3]));
    EXPECT_FALSE(ov_sensor_matches({"b", "13"}, r, r.sensors[3]));
    // The element's own sensor is not "on" anything else.
    EXPECT_EQ(ov_sensor_choices(r, l, "s1").rows.back().label, "S1 (— 0)");
}

TEST(OvChooserRows, SwitchesThatFitTheTurnoutOnly) {
    Layout l = sim::demo::layout();
    ASSERT_FALSE(l.turnouts.empty());
    const std::optional<std::string> hand = turnout_hand(l, l.turnouts[0]);
    ASSERT_TRUE(hand);
    l.turnouts.push_back(l.turnouts[0]);
    l.turnouts[1].id = "t9";
    l.turnouts[1].ov_id = "W2";
    const ov::OvRegistry r = chooser_registry(fmt::format(R"({{"switches": [
      {{"uuid":"W10","name":"W10","kind":"turnout_{0}"}},
      {{"uuid":"W2","name":"W2","kind":"turnout_{0}"}},
      {{"uuid":"D","name":"D1","kind":"double_slip"}}]}})",
                                                          *hand));
    const Turnout &t = l.turnouts[0];
    EXPECT_FALSE(ov_switch_matches({}, r, t, r.switches[2]));
    EXPECT_FALSE(ov_switch_matches({"w", "3"}, r, t, r.switches[0]));
    const OvChoices rows = ov_switch_choices(r, l, t);
    const std::string kind = "turnout_" + *hand;
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].label, fmt::format("W2 ({}, —) — on {}", kind, l.turnouts[1].id));
    EXPECT_FALSE(rows.rows[0].good); // another turnout has it
    EXPECT_EQ(rows.rows[1].label, fmt::format("W10 ({}, —)", kind));
    EXPECT_TRUE(rows.rows[1].good);
}

TEST(OvChooserRows, TablesOfTheirKindAndTexts) {
    const ov::OvRegistry r = chooser_registry(R"({"turntables": [
      {"uuid":"T","name":"TT1","kind":"turntable","tracks":[{"nr":1},{"nr":2}]},
      {"uuid":"V","name":"TV1","kind":"traverser"}]})");
    Layout l;
    Table turn, transfer;
    turn.id = "tt1";
    turn.kind = TableKind::turn;
    transfer.id = "tv1";
    transfer.kind = TableKind::transfer;
    transfer.ov_id = "V";
    l.tables = {turn, transfer};
    const auto turns = ov_table_choices(r, l, turn);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].label, fmt::format("TT1 (turntable, {} tracks, —)", r.turntables[0].tracks.size()));
    const auto transfers = ov_table_choices(r, l, transfer);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].uuid, "V");
    TableTrack track;
    track.nr = 3;
    track.name = "shed";
    track.node = "N7";
    track.ops = {TableOp{Port{5, std::nullopt}, PortColor::red}, TableOp{Port{6, std::nullopt}, PortColor::green}};
    track.sensor = Port{9, std::nullopt};
    EXPECT_EQ(ov_table_track_text(l, turn, track), "track 3 shed: stop  (N7), 5 Red + 6 Green, sensor 9");
    EXPECT_EQ(ov_table_name(r, "T"), "TT1");
    EXPECT_EQ(ov_table_name(r, "0123456789ab"), "01234567");

    struct Case {
        ov::TrainSync sync;
        std::string suffix;
    };
    const Case cases[] = {
        {{}, ""},
        {{.not_found = {}, .added = 1, .updated = 0, .removed = 2}, "; 2 lone-loco consist(s) now in a train"},
        {{.not_found = {"IC: vehicle 2", "IC: vehicle 3"}, .added = 0, .updated = 0, .removed = 1},
         "; 1 lone-loco consist(s) now in a train; not in the trains file: IC: vehicle 2, IC: vehicle 3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ov_sync_suffix(c.sync), c.suffix);
}

TEST(OvProposalTicks, StartTicksCountsAndFromLine) {
    ov::Proposal p;
    p.switches = {{"u1", "t1"}};
    p.sensors = {{"X", "s1", false}, {"Y", "s2", true}};
    p.new_points = {ov::NewPointSensor{"Z", {"e1", 5}, std::nullopt}};
    p.seeds = {"t1", "t2", "t3", "t4", "t5", "t6"};
    ProposalState s = ProposalState::open(p);
    EXPECT_EQ(s.ticks.switches, std::vector<bool>{true});
    EXPECT_EQ(s.ticks.sensors, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.ticks.new_points, std::vector<bool>{false});
    EXPECT_EQ(s.ticked(), 2u);
    s.tick_all(true);
    EXPECT_EQ(s.ticked(), 4u);
    EXPECT_EQ(proposal_from_text(p), "From t1, t2, t3, t4, t5, t6:");
    p.seeds.push_back("t7");
    EXPECT_EQ(proposal_from_text(p), "From 7 assigned switches:");
}

// W1 (on t1) faces W2 directly; beyond W2's straight port one cell carries
// sensor X, on the track of section s1.
constexpr const char *kDrawnPlan = R"({
  "switches":[{"uuid":"u1","name":"W1","kind":"turnout_left"},{"uuid":"u2","name":"W2","kind":"turnout_left",
     "positions":{"straight":[{"address":12,"state":"Green"}],"turnout":[{"address":12,"state":"Red"}]}}],
  "sensors":[{"uuid":"X","name":"Xname","address":{"type":"Integer","value":5}}],
  "element_types":[{"type_id":"sw","plugin_id":"switch","category":"standalone","natural_axis":"ew",
     "topology":{"ports":{"0":{"edge":"w"},"1":{"edge":"e"},"2":{"edge":"ne"}},
                 "paths":{"center":[["0","1"]],"diverging":[["0","2"]]}}},
    {"type_id":"sen","plugin_id":"sensor"}],
  "placements":[
    {"placement_id":"p1","element_type":"sw","geometry":{"cell":[0,0]},"domain_ref":"u1"},
    {"placement_id":"p2","element_type":"sw","geometry":{"cell":[1,0]},"domain_ref":"u2"},
    {"placement_id":"p3","element_type":"core.track","geometry":{"cell":[2,0]}},
    {"placement_id":"p4","element_type":"sen","geometry":{"cell":[2,0]},"domain_ref":"X"}]})";

Layout drawn_plan_track() {
    using cv::test::straight;
    Layout l;
    l.edges = {straight("e0", "N0", "N1", {0, 0}, {100, 0}), straight("e1", "N1", "N5", {0, 0}, {100, 0}),
               straight("e2", "N1", "N3", {0, 0}, {100, 0}), straight("e4", "N5", "N6", {0, 0}, {100, 0}),
               straight("e5", "N6", "N7", {0, 0}, {100, 0}), straight("e6", "N6", "N8", {0, 0}, {100, 0}),
               straight("e7", "N7", "N9", {0, 0}, {1000, 0})};
    l.turnouts = {cv::test::two_way_turnout("t1", "N1", "e0", "e1", "e2"),
                  cv::test::two_way_turnout("t2", "N6", "e4", "e5", "e6")};
    l.turnouts[0].ov_id = "u1";
    l.track_ends = {TrackEnd{"N0", true}};
    for (const char *n : {"N0", "N1", "N3", "N5", "N6", "N7", "N8", "N9"})
        l.nodes.push_back(cv::test::node(n));
    Section s;
    s.id = "s1";
    s.intervals = {Interval{"e7", 0, 1000}};
    s.by_pieces = true;
    l.sections = {s};
    return l;
}

class OvPanel : public AppTest {
  protected:
    Driver &open(Layout l, const std::string &registries) {
        start({"--no-start"});
        app->developer = true;
        app->replace_layout(std::move(l), std::nullopt);
        app->ov_link.registries = *json::parse(registries);
        app->ov_link.registry = ov::OvRegistry::from_json(app->ov_link.registries);
        ++app->ov_generation;
        driver = std::make_unique<Driver>(*app, ImVec2{1500, 950});
        driver->frames(2);
        // The developer section opens with the developer view.
        EXPECT_EQ(driver->widget("dev-panel").state, "open");
        return *driver;
    }
    void select(Selection::Kind kind, std::string id) {
        Selection s;
        s.kind = kind;
        s.id = std::move(id);
        app->selection = s;
        driver->frames(2);
    }
    std::unique_ptr<Driver> driver;
};

TEST_F(OvPanel, SensorChooserTakesTheOneMatchOnEnterAsOneStep) {
    Driver &d = open(sim::demo::layout(), kChooserSensors);
    select(Selection::Kind::Section, "s0");
    EXPECT_EQ(d.widget("ov_sensor").value, "—");
    d.click("ov_sensor");
    d.frames(2);
    d.type("b 12");
    d.frames(2);
    EXPECT_TRUE(d.shown("ov_sensor-pick:B"));
    EXPECT_FALSE(d.shown("ov_sensor-pick:S2"));
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(section_by_id(app->layout(), "s0")->ov_id, std::optional<std::string>("B"));
    EXPECT_EQ(app->session.undo_steps(), 1u);
    EXPECT_EQ(d.widget("ov_sensor").value, "B12 (Bus A 12)");
    EXPECT_FALSE(d.shown("picker-ov_sensor")); // the list closed
    EXPECT_EQ(d.widget("ov-sensor-roles").value, "roles: none");
    // The search text went with the choice.
    d.click("ov_sensor");
    d.frames(2);
    EXPECT_EQ(d.widget("picker-ov_sensor").value, "");
    EXPECT_TRUE(d.shown("ov_sensor-pick:S2"));
}

TEST_F(OvPanel, SwitchChooserClickAssignsTheTurnout) {
    Layout l = sim::demo::layout();
    const std::string hand = turnout_hand(l, l.turnouts[0]).value_or("left");
    const std::string id = l.turnouts[0].id;
    Driver &d = open(std::move(l), fmt::format(R"({{"switches": [
      {{"uuid":"W","name":"W1","kind":"turnout_{}","positions":{{"straight":[],"diverging":[]}}}},
      {{"uuid":"D","name":"D1","kind":"double_slip"}}]}})",
                                                hand));
    select(Selection::Kind::Turnout, id);
    EXPECT_EQ(d.widget("ov_switch").value, "—");
    d.click("ov_switch");
    d.frames(2);
    EXPECT_FALSE(d.shown("ov_switch-pick:D"));
    d.click("ov_switch-pick:W");
    d.frames(2);
    EXPECT_EQ(turnout_by_id(app->layout(), id)->ov_id, std::optional<std::string>("W")) << app->status;
    EXPECT_EQ(d.widget("ov_switch").value, "W1");
    EXPECT_TRUE(d.shown("ports-head-0"));
}

TEST_F(OvPanel, ProposeTheRestThenApplyTheTickedAsOneStep) {
    Driver &d = open(drawn_plan_track(), kDrawnPlan);
    d.click("ov-propose");
    d.frames(1);
    EXPECT_EQ(app->status, "proposed 1 switch(es), 1 sensor(s), 0 new section(s), 0 new point sensor(s) from 1 "
                           "switch(es); 0 problem(s)");
    EXPECT_EQ(d.widget("proposal-from").value, "From t1:");
    EXPECT_EQ(d.widget("proposal-switch-0").value, "W2 on t2");
    EXPECT_EQ(d.widget("proposal-sensor-0").value, "Xname on s1");
    EXPECT_EQ(d.widget("proposal-apply").value, "Apply 2 ticked");

    d.click("proposal-tick-none");
    d.frames(1);
    EXPECT_EQ(d.widget("proposal-apply").value, "Apply 0 ticked");
    EXPECT_EQ(d.widget("proposal-apply").state, "disabled");
    d.click("proposal-tick-all");
    d.frames(1);
    d.click("proposal-switch-0");
    d.frames(1);
    EXPECT_EQ(app->selection.kind, Selection::Kind::Turnout);
    EXPECT_EQ(app->selection.id, "t2");

    d.click("proposal-apply");
    d.frames(1);
    EXPECT_EQ(app->status, "applied 2 proposal(s)");
    EXPECT_EQ(app->session.undo_steps(), 1u);
    EXPECT_EQ(app->layout().turnouts[1].ov_id, std::optional<std::string>("u2"));
    EXPECT_EQ(app->layout().sections[0].ov_id, std::optional<std::string>("X"));
    EXPECT_FALSE(app->ov_proposal);
    EXPECT_FALSE(d.shown("proposal-apply"));

    // Nothing assigned to start from: no proposal, and an open one goes.
    app->ov_proposal = ProposalState::open({});
    Layout bare = drawn_plan_track();
    bare.turnouts[0].ov_id.reset();
    app->replace_layout(std::move(bare), std::nullopt);
    d.frames(1);
    d.click("ov-propose");
    d.frames(1);
    EXPECT_EQ(app->status, "no proposal: Orvinta sent no track plan, or no assigned switch is on it");
    EXPECT_FALSE(app->ov_proposal);
}

TEST_F(OvPanel, SendRowAndTrainsButtonsWithoutAController) {
    Driver &d = open(sim::demo::layout(), kChooserSensors);
    app->trains_dirty = app->sim_stale = app->vehicles_stale = false;
    d.click("ov_add_stock");
    d.frames(1);
    EXPECT_EQ(app->status, "added 0 loco(s), 0 car(s), 0 train(s)");
    EXPECT_TRUE(app->trains_dirty); // the simulator and the preview were rebuilt since
    d.click("ov_update_stock");
    d.frames(1);
    EXPECT_EQ(app->status, "updated 0 loco(s), 0 car(s), 0 train(s), added 0 train(s)");

    d.click("blocks_panel");
    d.frames(1);
    EXPECT_EQ(d.widget("ov-send").state, "disabled");
    EXPECT_TRUE(d.widget("ov-send").tip.starts_with(
        "Needs Orvinta connected: in Orvinta, add a Corvane Simulator central at 127.0.0.1:"))
        << d.widget("ov-send").tip;
    EXPECT_FALSE(d.shown("ov-send-stage"));
    EXPECT_EQ(app->session.undo_steps(), 0u);
}

TEST_F(OvPanel, TableDrivenByOrvintaNamesItsTurntable) {
    Layout l = chain(1);
    Table t;
    t.id = "tt1";
    t.ov_id = "T-0123456789";
    t.ov_tracks.resize(3);
    l.tables.push_back(t);
    Driver &d = open(std::move(l), R"({"turntables": [{"uuid":"T-0123456789","name":"TT1"}]})");
    std::size_t shown = 0;
    d.extra = [&] { tables::table_panel(*app, live_sim(*app), app->ov_link.registry, shown); };
    d.frames(2);
    EXPECT_EQ(d.widget("tt-orvinta").value, "Driven by Orvinta's TT1: 3 of its tracks placed");
    app->ov_link.registry = {};
    d.frames(1);
    EXPECT_EQ(d.widget("tt-orvinta").value, "Driven by Orvinta's T-012345: 3 of its tracks placed");
}

TEST_F(OvPanel, TableTracksWithoutABlockReachedAreNamed) {
    // A table with no tracks around it: Orvinta's track 4 finds no place.
    Layout l = chain(1);
    Table t;
    t.id = "tt1";
    t.kind = TableKind::turn;
    l.tables.push_back(t);
    Driver &d = open(std::move(l), R"({"turntables": [{"uuid":"T","name":"TT1","tracks":[
        {"nr":4,"name":"shed","ops":[{"address":7,"state":"Red"}]},{"nr":5}]}]})");
    choose_ov_table(app->orvinta_state(), *app, "tt1", "T");
    EXPECT_EQ(app->status, "tt1: track(s) [4] not reached from the table (derive blocks first?)");
    ASSERT_TRUE(app->layout().tables[0].ov_id);
    d.extra = [&] { panels::ov_table_row(*app, app->layout().tables[0]); };
    d.frames(2);
    EXPECT_EQ(d.widget("ov-table-unreached-0").value, "track 4 shed: its block is not reached from the table");
    EXPECT_FALSE(d.shown("ov-table-unreached-1")); // track 5 has no commands
}

} // namespace
} // namespace cv::gui::test
