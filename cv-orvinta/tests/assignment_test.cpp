// Assigning Orvinta's objects to the plan, following its addresses, the
// blocks derived from its bindings, and the checklist of what is missing.

#include <gtest/gtest.h>

#include <string>

#include "cv/json/parse.hpp"
#include "cv/orvinta/assignment_edits.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::ov {
namespace {

// Text that does not parse fails the test but does not stop it: from_json then gets a default
// Value, so the caller still has a registry to go on with.
OvRegistry assigned_registry(std::string_view s) {
    auto v = json::parse(s);
    EXPECT_TRUE(v.ok()) << s;
    return OvRegistry::from_json(v.ok() ? *v : json::Value());
}

// Both positions of the switch use address 12 and differ in colour alone. The block's approaches
// name sensors by uuid, so deriving it needs S0 and S1 assigned to sections of the plan first.
const char *kRegistry = R"({
  "interfaces": [{"uuid":"I","name":"Bus"}],
  "sensors": [{"uuid":"S0","name":"S0","interface_id":"I","address":{"type":"Integer","value":40}},
              {"uuid":"S1","name":"S1","interface_id":"I","address":{"type":"Integer","value":41}}],
  "switches": [{"uuid":"W","name":"W12","kind":"turnout_left","interface_id":"I",
                "positions":{"straight":[{"address":12,"state":"Green"}],"diverging":[{"address":12,"state":"Red"}]}}],
  "blocks": [{"uuid":"OB","name":"Block 1","approaches":{"A":[{"sensor":"S0","role":"enter"}],
                                                         "B":[{"sensor":"S1","role":"enter"}]}}]
})";

TEST(AssignmentEdits, SensorMovesAndUnknownTargetChangesNothing) {
    const OvRegistry r = assigned_registry(kRegistry);
    Layout l = sim::demo::layout();
    ASSERT_TRUE(assign_ov_sensor(l, "s1", r.sensors[0]).ok());
    EXPECT_EQ(l.sections[1].ov_id, std::optional<std::string>("S0"));
    EXPECT_EQ(l.sections[1].address, std::optional<std::uint16_t>(40));
    EXPECT_EQ(l.sections[1].interface, std::optional<std::string>("I"));

    // An Orvinta sensor sits at one place of the plan. Giving S0 to s2 takes it from s1, and the
    // address and interface go with the id, so that s1 is not left with a stale address 40.
    ASSERT_TRUE(assign_ov_sensor(l, "s2", r.sensors[0]).ok());
    EXPECT_FALSE(l.sections[1].ov_id);
    EXPECT_FALSE(l.sections[1].address);
    EXPECT_FALSE(l.sections[1].interface);
    EXPECT_EQ(l.sections[2].ov_id, std::optional<std::string>("S0"));

    // The whole layout is compared, so a refusal that had already cleared S0 from s2 would show.
    const Layout before = l;
    Status st = assign_ov_sensor(l, "nowhere", r.sensors[0]);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "no section or point sensor nowhere");
    EXPECT_EQ(l, before);
}

TEST(AssignmentEdits, SwitchTakesPortsAndColours) {
    const OvRegistry r = assigned_registry(kRegistry);
    Layout l = sim::demo::layout();
    ASSERT_TRUE(assign_ov_switch(l, "t1", r.switches[0]).ok());
    const Turnout &t = l.turnouts[0];
    EXPECT_EQ(t.ov_id, std::optional<std::string>("W"));
    // Two positions at address 12 make one port, not two; each position then holds one colour for
    // it.
    ASSERT_EQ(t.ports.size(), 1u);
    EXPECT_EQ(t.ports[0].address, 12);
    EXPECT_EQ(t.position_by_name("straight")->ports, std::vector<PortColor>{PortColor::green});
    // What Orvinta calls "diverging" is the position "turnout" of the plan.
    EXPECT_EQ(t.position_by_name("turnout")->ports, std::vector<PortColor>{PortColor::red});

    const Layout before = l;
    EXPECT_FALSE(assign_ov_switch(l, "t9", r.switches[0]).ok());
    // A switch without "diverging" leaves the turnout's second position without a colour and is
    // refused. The comparison below covers this refusal and the unknown turnout together.
    OvSwitch odd = r.switches[0];
    odd.positions.erase("diverging");
    EXPECT_FALSE(assign_ov_switch(l, "t1", odd).ok());
    EXPECT_EQ(l, before);
}

TEST(AssignmentEdits, FollowAddresses) {
    Layout l = sim::demo::layout();
    OvRegistry r = assigned_registry(kRegistry);
    ASSERT_TRUE(assign_ov_sensor(l, "s0", r.sensors[0]).ok());
    ASSERT_TRUE(assign_ov_switch(l, "t1", r.switches[0]).ok());
    // Right after assigning, the addresses agree with the registry, so nothing is counted as
    // followed.
    EXPECT_EQ(follow_ov_addresses(l, r), FollowCounts{});

    r.sensors[0].address = 50;
    // The address changes from 12 to 13 in both positions, yet the switch counts once: one sensor
    // and one switch have moved.
    r.switches[0].positions = {{"straight", {{13, OpState::Green}}}, {"diverging", {{13, OpState::Red}}}};
    EXPECT_EQ(follow_ov_addresses(l, r), (FollowCounts{1, 1, 0}));
    EXPECT_EQ(l.sections[0].address, std::optional<std::uint16_t>(50));
    EXPECT_EQ(l.turnouts[0].ports[0].address, 13);
}

TEST(AssignmentEdits, DerivedBlocksKeepWhatOrvintaDoesNotHold) {
    const OvRegistry r = assigned_registry(kRegistry);
    Layout l = sim::demo::layout();
    ASSERT_TRUE(assign_ov_sensor(l, "s0", r.sensors[0]).ok());
    ASSERT_TRUE(assign_ov_sensor(l, "s1", r.sensors[1]).ok());
    // The old block is tied to OB by its ov_id. The other two values have no counterpart in the
    // registry, so the derived block can have them from this one alone.
    l.blocks[3].ov_id = "OB";
    l.blocks[3].rocrail_id = "bk3";
    l.blocks[3].side_a.stop_mm = 120;

    // A registry without blocks leaves the plan's own blocks standing instead of replacing them
    // with an empty list.
    Layout unchanged = l;
    derive_blocks(unchanged, OvRegistry{});
    EXPECT_EQ(unchanged, l);

    derive_blocks(l, r);
    // The registry's blocks take the place of the demo's: OB is the one block there, so one
    // remains, with Orvinta's name as its id.
    ASSERT_EQ(l.blocks.size(), 1u);
    const Block &b = l.blocks[0];
    EXPECT_EQ(b.id, "Block 1");
    EXPECT_EQ(b.ov_id, std::optional<std::string>("OB"));
    EXPECT_EQ(b.sections, (std::vector<std::string>{"s0", "s1"}));
    EXPECT_EQ(b.side_a.enter, std::vector<std::string>{"s0"});
    EXPECT_EQ(b.side_b.enter, std::vector<std::string>{"s1"});
    EXPECT_EQ(b.rocrail_id, std::optional<std::string>("bk3"));
    // Side A gets its enter sensor from Orvinta's approach, but keeps the stop distance it had.
    EXPECT_EQ(b.side_a.stop_mm, std::optional<double>(120));
}

TEST(Checklist, CountsAndProblems) {
    const OvRegistry r = assigned_registry(kRegistry);
    Layout l = sim::demo::layout();
    ASSERT_TRUE(assign_ov_sensor(l, "s0", r.sensors[0]).ok());
    l.sections[0].address = 7; // the layout disagrees with Orvinta
    OvChecklist c = ov_checklist(r, l, nullptr);
    ChecklistCounts counts = c.counts();
    // Each pair is what is done and what there is. S0 is assigned, but 7 against 40 is a problem,
    // so it does not count and the sensors stand at 0 of 2.
    EXPECT_EQ(counts, (ChecklistCounts{{"blocks", {0, 1}}, {"locos", {0, 0}}, {"sensors", {0, 2}}, {"switches", {0, 1}}}));
    ASSERT_EQ(c.sensors.size(), 2u);
    EXPECT_EQ(c.sensors[0].target, std::optional<std::string>("s0"));
    EXPECT_EQ(c.sensors[0].problem, std::optional<std::string>("layout has address Some(7), Orvinta Some(40)"));
    // A use is written as the block's name, its side and the sensor's role there.
    EXPECT_EQ(c.sensors[1].uses, std::vector<std::string>{"Block 1 B enter"});
    ASSERT_EQ(c.switches.size(), 1u);
    EXPECT_EQ(c.switches[0].addresses, std::vector<std::uint16_t>{12});
    EXPECT_EQ(c.switches[0].interface, "Bus");

    // A missing address is a disagreement too, and is written as None.
    l.sections[0].address.reset();
    c = ov_checklist(r, l, nullptr);
    EXPECT_EQ(c.sensors[0].problem, std::optional<std::string>("layout has address None, Orvinta Some(40)"));
}

} // namespace
} // namespace cv::ov
