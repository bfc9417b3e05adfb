// "Propose the rest" over a drawn plan and a layout, and applying what is ticked.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cv/json/parse.hpp"
#include "cv/layout/layout.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/testing/track.hpp"
#include "cv/testing/turnout.hpp"

namespace cv::ov {
namespace {

// Checks how a proposal is worked out and how it is applied. propose_rest walks the drawn plan and
// the layout side by side from turnouts that already hold a switch, and pairs up what it meets on
// the way; apply_proposal then writes the ticked items into a layout. The tests share one registry
// text and one layout builder, and change a fresh layout where they need a different start.
// json_of records a failed parse but still returns a default Value, so the calling test runs on.
json::Value json_of(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? *v : json::Value();
}

// W1 faces W2 directly; beyond W2's straight port one cell carries sensor X.
constexpr std::string_view kRegistries = R"({
  "switches":[{"uuid":"u1","name":"W1","kind":"turnout_left"},{"uuid":"u2","name":"W2","kind":"turnout_left",
     "positions":{"straight":[{"address":12,"state":"Green"}],"turnout":[{"address":12,"state":"Red"}]}}],
  "sensors":[{"uuid":"X","name":"Xname","address":{"type":"Integer","value":5}},{"uuid":"Z","name":"Zname"}],
  "element_types":[{"type_id":"sw","plugin_id":"switch","category":"standalone","natural_axis":"ew",
     "topology":{"ports":{"0":{"edge":"w"},"1":{"edge":"e"},"2":{"edge":"ne"}},
                 "paths":{"center":[["0","1"]],"diverging":[["0","2"]]}}},
    {"type_id":"sen","plugin_id":"sensor"}],
  "placements":[
    {"placement_id":"p1","element_type":"sw","geometry":{"cell":[0,0]},"domain_ref":"u1"},
    {"placement_id":"p2","element_type":"sw","geometry":{"cell":[1,0]},"domain_ref":"u2"},
    {"placement_id":"p3","element_type":"core.track","geometry":{"cell":[2,0]}},
    {"placement_id":"p4","element_type":"sen","geometry":{"cell":[2,0]},"domain_ref":"X"}]})";

// Buffer N0 -e0- t1; its straight leg e1, then e4, reaches t2's toe; beyond
// t2's straight leg e5 lies e7 (1000 mm) with section s1.
Layout two_turnouts() {
    Layout l;
    // Every edge starts at {0, 0} in its own frame, so the coordinates give lengths but not the
    // lie of the track. Shared node names join it: N1, for example, is where e0, e1 and e2 meet.
    l.edges = {cv::test::straight("e0", "N0", "N1", {0, 0}, {100, 0}), cv::test::straight("e1", "N1", "N5", {0, 0}, {100, 0}),
               cv::test::straight("e2", "N1", "N3", {0, 0}, {100, 0}), cv::test::straight("e4", "N5", "N6", {0, 0}, {100, 0}),
               cv::test::straight("e5", "N6", "N7", {0, 0}, {100, 0}), cv::test::straight("e6", "N6", "N8", {0, 0}, {100, 0}),
               cv::test::straight("e7", "N7", "N9", {0, 0}, {1000, 0})};
    l.turnouts = {cv::test::two_way_turnout("t1", "N1", "e0", "e1", "e2"), cv::test::two_way_turnout("t2", "N6", "e4", "e5", "e6")};
    // The one assignment in the layout, and so the only seed for the walk. t2 and s1 stay free to
    // be proposed.
    l.turnouts[0].ov_id = "u1";
    l.track_ends = {TrackEnd{"N0", true}};
    Section s;
    s.id = "s1";
    s.intervals = {Interval{"e7", 0, 1000}};
    s.by_pieces = true;
    l.sections = {s};
    return l;
}

// W1 is on t1, so the walk leaves both by the straight leg. In the plan that port faces W2; in the
// layout e1 and e4 lead to t2's toe, so W2 goes on t2. From there W2's straight port meets the
// cell with X while e5 meets e7, so X goes on s1.
TEST(ProposeRest, ProposesWhatIsMissingFromOneAssignedSwitch) {
    const json::Value reg = json_of(kRegistries);
    const OvRegistry r = OvRegistry::from_json(reg);
    std::optional<Proposal> p = propose_rest(reg, r, two_turnouts());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->seeds, std::vector<std::string>{"t1"});
    EXPECT_EQ(p->switches, (std::vector<SwitchAssignment>{{"u2", "t2"}}));
    EXPECT_EQ(p->sensors, (std::vector<SectionAssignment>{{"X", "s1", false}}));
    EXPECT_EQ(p->problems, std::vector<std::string>{});
    // Nothing is drawn west of W1, while e0 ends at the buffer N0. Such a difference at the end of
    // the line is a note and not a problem, and the proposals stand.
    EXPECT_EQ(p->notes, std::vector<std::string>{
                            "W1 toe ends open in Orvinta's plan, t1 toe reaches a buffer stop"});
    EXPECT_TRUE(p->unreached.empty());
}

TEST(ProposeRest, NothingToStartFrom) {
    const json::Value reg = json_of(kRegistries);
    const OvRegistry r = OvRegistry::from_json(reg);
    Layout unassigned = two_turnouts();
    unassigned.turnouts[0].ov_id.reset();
    EXPECT_FALSE(propose_rest(reg, r, unassigned));
    // r still knows both switches, but the JSON passed beside it has no placements. Without a
    // drawn plan there is no proposal.
    EXPECT_FALSE(propose_rest(json_of(R"({"switches":[]})"), r, two_turnouts()));
}

TEST(ProposeRest, ConflictsWithExistingAssignmentsAreNamed) {
    struct Case {
        std::string_view what;
        // Applied to a fresh two_turnouts() in the loop, so one case's clash can't leak into the
        // next.
        std::function<void(Layout &)> change;
        std::string problem;
    };
    const Case cases[] = {
        {"turnout holds another switch", [](Layout &l) { l.turnouts[1].ov_id = "u9"; },
         "W2 is t2 here, but on u9 already"},
        {"section holds another sensor", [](Layout &l) { l.sections[0].ov_id = "Z"; },
         "Xname goes on s1 here, which has Zname already"},
        {"sensor sits on a point sensor",
         [](Layout &l) {
             PointSensor p;
             p.id = "p1";
             p.edge = "e7";
             // X now sits on e7 as a point sensor, while the plan still leads to section s1 for
             // it.
             p.ov_id = "X";
             l.point_sensors.push_back(p);
         },
         "Xname goes on s1 here, but is on p1 already"},
    };
    const json::Value reg = json_of(kRegistries);
    const OvRegistry r = OvRegistry::from_json(reg);
    for (const Case &c : cases) {
        Layout l = two_turnouts();
        c.change(l);
        std::optional<Proposal> p = propose_rest(reg, r, l);
        ASSERT_TRUE(p) << c.what;
        // Comparing with a one-element list also proves that the clash causes no further problems.
        EXPECT_EQ(p->problems, std::vector<std::string>{c.problem}) << c.what;
        // A clashing item is kept out of its list. One empty list is enough here, as a clash over
        // a sensor need not stop W2 from being proposed.
        EXPECT_TRUE(p->sensors.empty() || p->switches.empty()) << c.what;
    }
}

TEST(ApplyProposal, TicksGapsCutsAndVanishedTargets) {
    const json::Value reg = json_of(kRegistries);
    const OvRegistry r = OvRegistry::from_json(reg);
    Proposal p;
    // The second target names a turnout the layout doesn't have, as when it was deleted after the
    // proposal was made.
    p.switches = {{"u2", "t2"}, {"u1", "gone"}};
    // The two sections nearly touch: X ends at 400 and Z starts at 400.5, which leaves 1000 −
    // 400.5 = 599.5 mm for Z.
    p.new_sections = {
        NewSection{"X", {"e7", 0}, {"e7", 400}, {"e7", 200}, std::nullopt, 400},
        NewSection{"Z", {"e7", 400.5}, {"e7", 1000}, {"e7", 700}, std::nullopt, 599.5}};
    p.new_points = {
        NewPointSensor{"Z", {"e4", 50}, SectionCut{"s1", {Interval{"e7", 0, 40}}, {"e7", 40}}}};

    Layout l = two_turnouts();
    // Without s1 the whole of e7 is free for the two new sections.
    l.sections.clear();
    // The tick lists follow the order switches, sensors, new sections, new points. An empty list
    // applies none of its items.
    std::vector<std::string> errors = apply_proposal(l, r, p, {{true, true}, {}, {true, true}, {}});
    EXPECT_EQ(errors, std::vector<std::string>{"W1: gone is no longer in the layout"});
    // The failed W1 item is reported without holding back the others: W2 is still assigned.
    EXPECT_EQ(l.turnouts[1].ov_id, std::optional<std::string>("u2"));
    std::vector<double> gaps;
    for (const Gap &g : l.gaps)
        gaps.push_back(g.offset_mm);
    EXPECT_EQ(gaps, (std::vector<double>{0, 400, 1000})); // 400.5 shares the gap at 400
    EXPECT_EQ(l.sections.size(), 2u);
    EXPECT_TRUE(l.point_sensors.empty()); // not ticked

    // A shorter list of ticks applies fewer items; a cut takes its piece out.
    Layout m = two_turnouts();
    // No switch is ticked, so the vanished turnout raises no error this time. The single tick for
    // new sections takes X and leaves Z.
    errors = apply_proposal(m, r, p, {{}, {}, {true}, {true}});
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(m.point_sensors.size(), 1u);
    EXPECT_EQ(m.point_sensors[0].ov_id, std::optional<std::string>("Z"));
    const Section *s1 = section_by_id(m, "s1");
    ASSERT_TRUE(s1);
    // The new section's gap at 400 split s1 first; the cut then took [0, 40].
    EXPECT_EQ(s1->intervals, (std::vector<Interval>{{"e7", 40, 400}}));
}

} // namespace
} // namespace cv::ov
