#include "ops/lineside_commands.hpp"

#include <gtest/gtest.h>

#include "arm_fixtures.hpp"

namespace cv::edit {
namespace {

using cv::test::expect_label;
using cv::test::expect_refused;
using cv::test::run;

Bridge bridge(std::string id, std::string part_no, double offset, double length = 0) {
    return Bridge{std::move(id), KitRef{"Märklin", std::move(part_no)}, "e1", offset, length};
}

Output output(std::string id, std::uint16_t address, std::vector<std::string> buildings) {
    Output o;
    o.id = std::move(id);
    o.port.address = address;
    o.buildings = std::move(buildings);
    return o;
}

// e1 (250 mm, piece 1); a turnout piece 2 of legs t.straight and t.branch;
// flex1 laid from a flex edit; buildings b1 and b2.
Layout track_plan() {
    Layout l;
    cv::test::add_straight(l, "e1", "n1", "n2", {0, 0}, {250, 0}).source.index = 1;
    cv::test::add_straight(l, "t.straight", "n2", "n3", {250, 0}, {350, 0}).source.index = 2;
    cv::test::add_straight(l, "t.branch", "n2", "n4", {250, 0}, {350, 20}).source.index = 2;
    Edge &f = cv::test::add_straight(l, "flex1", "flex1:start", "flex1:end", {0, 50}, {300, 50});
    f.source.part_no = std::string(kFlexPartNo);
    FlexEdit edit;
    edit.id = "flex1";
    l.plan_edits.flex.push_back(edit);
    FlexEdit other;
    other.id = "flex2";
    l.plan_edits.flex.push_back(other);
    for (const char *id : {"b1", "b2"}) {
        Building b;
        b.id = id;
        l.buildings.push_back(b);
    }
    return l;
}

TEST(BridgeCommands, PlaceAndRemove) {
    Layout l = track_plan();
    l.bridges = {bridge("bridge1", "7262", 90, 180), bridge("bridge3", "7262", 90, 180)};
    // An empty id takes the first free number; no length takes the kit's.
    auto out = run(l, PlaceBridge{bridge("", "7263", 250)});
    expect_label(out, "Place bridge Märklin 7263", "ed-bridge-place");
    EXPECT_EQ(out->args, (IssueArgs{{"kit", IssueText{"Märklin 7263"}}}));
    ASSERT_EQ(l.bridges.size(), 3u);
    EXPECT_EQ(l.bridges[2], bridge("bridge2", "7263", 250, 360));
    // The same id again: one bridge, the new one, where the first stood.
    ASSERT_TRUE(run(l, PlaceBridge{bridge("bridge1", "7268", 0, 50)}).ok());
    ASSERT_EQ(l.bridges.size(), 3u);
    EXPECT_EQ(l.bridges[0], bridge("bridge1", "7268", 0, 50));
    // The maker is matched ignoring case, and the label spells it as given.
    Bridge lower = bridge("", "7262", 10);
    lower.kit.maker = "märklin";
    expect_label(run(l, PlaceBridge{lower}), "Place bridge märklin 7262", "ed-bridge-place");

    expect_label(run(l, RemoveBridge{"bridge3"}), "Remove bridge", "ed-bridge-remove");
    EXPECT_EQ(l.bridges.size(), 3u);

    struct Case {
        Bridge b;
        std::string message;
    };
    Bridge nowhere = bridge("", "7262", 0);
    nowhere.edge = "e9";
    for (const Case &c : std::vector<Case>{
             {nowhere, "no edge e9"},
             {bridge("", "7262", 250.001), "250.001 mm is not on e1 (250 mm long)"},
             {bridge("", "7262", -0.5), "-0.5 mm is not on e1 (250 mm long)"},
             {bridge("", "7250", 10), "Märklin 7250 is no bridge or ramp piece in the library"},
             {bridge("", "9999", 10), "Märklin 9999 is no bridge or ramp piece in the library"},
         })
        expect_refused(track_plan(), PlaceBridge{c.b}, c.message);
    expect_refused(track_plan(), RemoveBridge{"bridge1"}, "no bridge bridge1");
}

TEST(OutputCommands, PlaceRemoveAndLights) {
    Layout l = track_plan();
    expect_label(run(l, PlaceOutput{output("", 5, {})}), "Set output", "ed-output");
    expect_label(run(l, PlaceOutput{output("", 6, {})}), "Set output", "ed-output");
    ASSERT_TRUE(run(l, PlaceOutput{output("out1", 9, {"b1"})}).ok());
    EXPECT_EQ(l.outputs, (std::vector<Output>{output("out1", 9, {"b1"}), output("out2", 6, {})}));

    // Both outputs of a shared id go.
    l.outputs.push_back(output("out2", 7, {}));
    expect_label(run(l, RemoveOutput{"out2"}), "Remove output", "ed-output-remove");
    EXPECT_EQ(l.outputs.size(), 1u);
    expect_refused(l, RemoveOutput{"out2"}, "no output out2");

    // A new address makes a light output; an address in use joins its output.
    l = track_plan();
    l.outputs = {output("out1", 12, {})};
    expect_label(run(l, SetLight{"b1", std::uint16_t{40}}), "Set light", "ed-light");
    Output light = output("light1", 40, {"b1"});
    light.name = "Light 40";
    EXPECT_EQ(l.outputs, (std::vector<Output>{output("out1", 12, {}), light}));
    ASSERT_TRUE(run(l, SetLight{"b2", std::uint16_t{12}}).ok());
    EXPECT_EQ(l.outputs.size(), 2u);
    EXPECT_EQ(l.outputs[0].buildings, std::vector<std::string>{"b2"});
    // Rewiring b1 takes it off light1, which goes with its last building.
    ASSERT_TRUE(run(l, SetLight{"b1", std::uint16_t{12}}).ok());
    EXPECT_EQ(l.outputs, (std::vector<Output>{output("out1", 12, {"b2", "b1"})}));

    // Unwired: "out" outputs and outputs Orvinta knows stay when emptied.
    l = track_plan();
    Output known = output("light2", 3, {"b1"});
    known.ov_id = "ov7";
    l.outputs = {output("out1", 1, {"b1"}), known, output("light1", 2, {"b1", "b2"}), output("light3", 4, {"b1"})};
    ASSERT_TRUE(run(l, SetLight{"b1", std::nullopt}).ok());
    known.buildings.clear();
    EXPECT_EQ(l.outputs, (std::vector<Output>{output("out1", 1, {}), known, output("light1", 2, {"b2"})}));

    expect_refused(track_plan(), SetLight{"b7", std::uint16_t{1}}, "no building b7");
}

TEST(LinesideMarks, WholePiecesAndLabels) {
    struct Case {
        EditCommand cmd;
        std::string label, key;
        bool Edge::*flag;
        bool value;
    };
    const std::vector<Case> cases{
        {SetTunnel{{"t.branch"}, true}, "Mark as tunnel", "ed-tunnel", &Edge::tunnel, true},
        {SetTunnel{{"t.branch"}, false}, "Mark as open track", "ed-open-track", &Edge::tunnel, false},
        {SetCatenary{{"t.branch"}, true}, "Put under catenary", "ed-catenary", &Edge::catenary, true},
        {SetCatenary{{"t.branch"}, false}, "Take off the catenary", "ed-no-catenary", &Edge::catenary, false},
        {SetClosure{{"t.branch"}, true}, "Mark as closure", "ed-closure", &Edge::closure, true},
        {SetClosure{{"t.branch"}, false}, "Mark as original track", "ed-no-closure", &Edge::closure, false},
    };
    for (const Case &c : cases) {
        Layout l = track_plan();
        for (Edge &e : l.edges)
            e.*c.flag = !c.value;
        auto out = run(l, c.cmd);
        expect_label(out, c.label, c.key);
        EXPECT_TRUE(out->changed.empty());
        // One leg of the turnout marks both; other track keeps its mark.
        EXPECT_EQ(edge_by_id(l, "t.straight")->*c.flag, c.value) << c.label;
        EXPECT_EQ(edge_by_id(l, "t.branch")->*c.flag, c.value) << c.label;
        EXPECT_EQ(edge_by_id(l, "e1")->*c.flag, !c.value) << c.label;
        EXPECT_EQ(edge_by_id(l, "flex1")->*c.flag, !c.value) << c.label;
    }

    // Unknown ids are no error and change nothing.
    Layout l = track_plan();
    ASSERT_TRUE(run(l, SetTunnel{{"nope"}, true}).ok());
    EXPECT_EQ(l, track_plan());

    // Closure on flexible track marks its flex edit too.
    ASSERT_TRUE(run(l, SetClosure{{"flex1", "e1"}, true}).ok());
    EXPECT_TRUE(edge_by_id(l, "flex1")->closure);
    EXPECT_TRUE(edge_by_id(l, "e1")->closure);
    EXPECT_TRUE(l.plan_edits.flex[0].closure);
    EXPECT_FALSE(l.plan_edits.flex[1].closure);
    ASSERT_TRUE(run(l, SetClosure{{"flex1"}, false}).ok());
    EXPECT_FALSE(l.plan_edits.flex[0].closure);
}

// A table's bridges take no wire: the command leaves them out and says so
// once per table; taking the catenary off clears them too.
TEST(LinesideMarks, CatenaryLeavesATablesBridgesOut) {
    Layout l = track_plan();
    Table t;
    t.id = "tp2";
    t.part_no = "74861";
    t.kind = TableKind::turn;
    t.positions = {TablePosition{"1", "t.straight", 0.0}, TablePosition{"2", "t.branch", 180.0}};
    l.tables.push_back(t);
    auto out = run(l, SetCatenary{{"e1", "t.straight"}, true});
    expect_label(out, "Put under catenary", "ed-catenary");
    ASSERT_EQ(out->warnings.size(), 1u);
    EXPECT_EQ(out->warnings[0].key, "warn-catenary-table");
    EXPECT_EQ(out->warnings[0].text,
              "No contact wire over the bridge of tp2 (74861): the wire ends at the pit");
    EXPECT_TRUE(edge_by_id(l, "e1")->catenary);
    EXPECT_FALSE(edge_by_id(l, "t.straight")->catenary);
    EXPECT_FALSE(edge_by_id(l, "t.branch")->catenary);

    edge_by_id(l, "t.branch")->catenary = true; // marked before bridges were left out
    auto off = run(l, SetCatenary{{"e1", "t.branch"}, false});
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_TRUE(off->warnings.empty());
    EXPECT_FALSE(edge_by_id(l, "t.branch")->catenary);
    EXPECT_FALSE(edge_by_id(l, "e1")->catenary);
}

TEST(LinesideMarks, MastPins) {
    Layout l = track_plan();
    l.mast_pins = {MastPin{"e1", 10, std::nullopt}};
    const std::vector<MastPin> pins{MastPin{"e1", 100, 1.0}, MastPin{"t.branch", 5, -1.0}};
    expect_label(run(l, SetMastPins{pins}), "Move catenary mast", "ed-mast");
    EXPECT_EQ(l.mast_pins, pins);
    expect_refused(l, SetMastPins{{MastPin{"e1", 1, std::nullopt}, MastPin{"e9", 1, std::nullopt}}},
                   "no such track e9");
    ASSERT_TRUE(run(l, SetMastPins{{}}).ok());
    EXPECT_TRUE(l.mast_pins.empty());
}

} // namespace
} // namespace cv::edit
