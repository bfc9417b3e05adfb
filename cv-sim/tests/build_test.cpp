/*
 * Checks what Sim::create makes of a track plan: which plans it refuses, the state a simulator
 * starts in, and the data it derives, such as fouling areas, turnout siblings and the spans looked
 * up by edge. Small plans are put together with Plan or taken from the demo layout and built
 * through make_sim or Sim::create. The later tests build one plan twice, once from nothing and
 * once with the simulator before it handed in, and demand equal results, so that reuse can save
 * work but never change an answer. Those tests run lists of edits on one layout that carries over
 * from step to step, so the order of the steps is part of the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv/sim/index_after_delete.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::make_sim;
using test::Plan;

// Each case spoils one thing in an otherwise valid demo plan or config, and the whole error text
// is compared, so rewording a message in the simulator means changing it here too.
TEST(SimCreate, RefusesWhatItCannotSimulate) {
    struct Case {
        const char *what;
        void (*spoil)(Layout &, SimConfig &);
        const char *error;
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in Case; one that captures would need std::function, as the step lists further down use.
    const Case cases[] = {
        {"turnout on a missing node", [](Layout &l, SimConfig &) { l.turnouts[0].node = "n9"; },
         "turnout t1 stands on node n9, which does not exist"},
        {"edge to a missing node", [](Layout &l, SimConfig &) { l.edges[2].b = "nx"; },
         "edge e2 names node nx at end B, which does not exist"},
        {"negative length", [](Layout &l, SimConfig &) { l.edges[1].length_mm = -5; },
         "edge e1: length -5 mm is not a length"},
        {"length not a number",
         [](Layout &l, SimConfig &) {
             // NaN compares false with every number, so a test for "less than 0" alone would let
             // it through; this case holds the check to refusing it as well.
             l.edges[3].length_mm = std::numeric_limits<double>::quiet_NaN();
         },
         "edge e3: length nan mm is not a length"},
        {"arc without radius",
         [](Layout &l, SimConfig &) {
             l.edges[0].geometry = Arc{{0, 0}, 0, 0, 90};
         },
         "edge e0: arc radius 0 mm is not a positive length"},
        {"tick of 0 ms", [](Layout &, SimConfig &c) { c.tick_ms = 0; },
         "the simulator's tick is 0 ms; it must last at least 1 ms"},
    };
    for (const Case &c : cases) {
        // A new layout and config for each case, so that one case's damage cannot cause or hide
        // the error of the next.
        Layout l = demo::layout();
        SimConfig config;
        c.spoil(l, config);
        auto sim = Sim::create(std::move(l), config);
        ASSERT_FALSE(sim.ok()) << c.what;
        EXPECT_EQ(sim.error(), c.error) << c.what;
    }
}

// First pins the size of the demo plan, then the state built from it. Other tests here rely on
// these counts: with six sections in the plan, for example, a section added later gets index 6.
TEST(SimCreate, DemoStartsAtRest) {
    Layout l = demo::layout();
    EXPECT_EQ(l.nodes.size(), 6u);
    EXPECT_EQ(l.edges.size(), 6u);
    EXPECT_EQ(l.turnouts.size(), 1u);
    EXPECT_EQ(l.track_ends.size(), 1u);
    ASSERT_EQ(l.sections.size(), 6u);
    EXPECT_EQ(l.sections[3].intervals, (std::vector<Interval>{{"e3", 0, 2000}}));
    EXPECT_EQ(l.sections[3].address, 4);
    EXPECT_EQ(l.blocks.size(), 6u);

    // The layout is moved into the simulator here, so everything read from l has to be checked
    // above this line.
    Sim s = make_sim(std::move(l));
    EXPECT_EQ(s.turnouts.size(), 1u);
    EXPECT_EQ(s.turnouts[0].position, 0u);
    EXPECT_EQ(s.turnouts[0].port_colours, std::vector<PortColor>{PortColor::green});
    EXPECT_EQ(s.turnout_legs, std::vector<std::size_t>{0});
    // A turnout is listed among its own siblings, so one that stands alone has a list of one
    // entry, not an empty one.
    EXPECT_EQ(s.turnout_siblings, std::vector<std::vector<std::size_t>>{{0}});
    EXPECT_EQ(s.blocks.size(), 6u);
    EXPECT_EQ(s.sections_by_edge[3], (std::vector<SectionSpan>{{3, 0, 2000}}));
    EXPECT_EQ(s.section_reported, std::vector<bool>(6, false));
    EXPECT_EQ(s.edge_cut, std::vector<bool>(6, false));
    EXPECT_EQ(s.power_by_central.size(), 1u);
    EXPECT_TRUE(s.power_on());
    EXPECT_EQ(s.realism, Realism{});
    EXPECT_FALSE(s.has_grades);
    EXPECT_EQ(s.tick_count, 0u);
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.trains.empty());
    EXPECT_TRUE(s.trains_file.consists.empty());
    EXPECT_EQ(s.fouling_areas.size(), 1u) << "one junction, no crossing";
}

// Height as such is no grade: both ends at 30 with a slope of 0 stay flat, although the fields are
// set. A difference of 0.01 between the ends is enough, and so is a slope at one end while the
// heights are equal.
TEST(SimCreate, GradesAreAnyHeightDifferenceOrSlope) {
    Layout flat = demo::layout();
    flat.edges[2].height_a = flat.edges[2].height_b = 30;
    flat.edges[2].slope_a = 0.0;
    EXPECT_FALSE(make_sim(flat).has_grades);
    Layout rising = flat;
    rising.edges[2].height_b = 30.01;
    EXPECT_TRUE(make_sim(rising).has_grades);
    Layout sloped = flat;
    sloped.edges[4].slope_b = 0.02;
    EXPECT_TRUE(make_sim(sloped).has_grades);
}

// Feeds the build entries that are incomplete or point at nothing, which it accepts with a
// fallback instead of refusing the plan as it does for a missing node.
TEST(SimCreate, StartingStatesOfAccessories) {
    Layout l = demo::layout();
    // The default names no position the turnout has, so it starts at position 0 and takes its port
    // colours from there: green, then red.
    l.turnouts[0].default_position = "nowhere";
    l.turnouts[0].positions[0].ports = {PortColor::green, PortColor::red};
    // Copied after the changes above, so t2 keeps t1's node and legs and differs only in its id
    // and in having no positions. It still starts at position 0, but with no port colours.
    Turnout bare = l.turnouts[0];
    bare.id = "t2";
    bare.positions.clear();
    l.turnouts.push_back(bare);
    Section s9;
    s9.id = "s9";
    // Two oddities in one section: a stretch on an edge that does not exist, which is dropped, and
    // one written backwards. The stretch from 700 to 300 on e2 comes out as 300 to 700 under
    // section index 6.
    s9.intervals = {{"gone", 0, 5}, {"e2", 700, 300}};
    l.sections.push_back(s9);
    l.point_sensors.push_back({"p1", 3, "e2", 250, {}, {}, {}, {}});
    l.point_sensors.push_back({"p2", 4, "gone", 10, {}, {}, {}, {}});
    Signal sig;
    sig.id = "sig";
    sig.ports = {Port{20, std::nullopt}};
    l.signals.push_back(sig);
    l.cable_cars.push_back(test::cable_car());

    Sim s = make_sim(std::move(l));
    EXPECT_EQ(s.turnouts[0].position, 0u);
    EXPECT_EQ(s.turnouts[0].port_colours,
              (std::vector<PortColor>{PortColor::green, PortColor::red}));
    EXPECT_EQ(s.turnouts[1].position, 0u);
    EXPECT_TRUE(s.turnouts[1].port_colours.empty());
    EXPECT_EQ(s.turnout_legs, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(s.sections_by_edge[2], (std::vector<SectionSpan>{{2, 0, 1000}, {6, 300, 700}}));
    EXPECT_EQ(s.point_sensors_by_edge[2], (std::vector<PointSensorSpot>{{0, 250}}));
    // p2 lies on no edge and is missing from the lookup by edge, yet it keeps its place here: this
    // list runs parallel to the plan's sensors, so dropping an entry would shift the indices after
    // it.
    EXPECT_EQ(s.point_sensor_active.size(), 2u);
    EXPECT_EQ(s.signals[0].port_colours, std::vector<PortColor>{PortColor::red});
    EXPECT_EQ(s.signal_aspect_name("sig"), "Hp0");
    ASSERT_EQ(s.cable_cars.size(), 1u) << "a cable car needs no terrain";
    EXPECT_FALSE(s.cable_cars[0].running);
    EXPECT_EQ(s.cable_car_cabins(0).cabins.size(), 2u);
    // The plan has one cable car, so index 1 is past the end; the answer is an empty set of cabins
    // rather than an access out of range.
    EXPECT_EQ(s.cable_car_cabins(1), CableCabins{});
}

TEST(FoulingAreas, JunctionLegsUpToTheClearance) {
    // The siding leaves the straight at n1 towards (0.8, -0.6): 0.6 mm apart
    // per mm along the straight, 45 mm after 75 mm.
    Sim s = make_sim(demo::layout());
    // Edge 1 is the straight leg and edge 5 the siding; both spans count from the junction, which
    // is at offset 0 of either edge.
    EXPECT_EQ(s.fouling_areas[0], (FoulingArea{{1, 0, 75}, {5, 0, 75}}));

    // Legs still closer than 45 mm where the walked one ends: its whole
    // length, and no more than its own length on the other.
    Plan p;
    // The legs part by 10 mm over 300 mm, so after the 20 mm of the short one they are only about
    // 0.7 mm apart, far below the clearance.
    p.node("o", 0, 0).node("j", 100, 0).node("k", 120, 0).node("m", 400, 10);
    // "long" is drawn towards the junction, so it meets it at its B end and its span counts back
    // from its full length: from len - 20 to len, not from 0 to 20.
    p.edge("toe", "o", "j").edge("short", "j", "k").edge("long", "m", "j");
    p.turnout("t", "j", EdgeEnd{"toe", End::B},
              {{"s", {"short", End::A}}, {"l", {"long", End::B}}});
    Sim t = make_sim(p.layout);
    const double len = t.index.edge_lengths[2];
    EXPECT_EQ(t.fouling_areas[0], (FoulingArea{{1, 0, 20}, {2, len - 20, len}}));
}

// Tracks foul each other without a turnout when they belong to one piece and come within 1 mm of
// each other. The three groups here vary one condition at a time, and only the x pair meets both.
TEST(FoulingAreas, CrossingTracksOfOnePiece) {
    Plan p;
    p.node("a", 0, 0).node("b", 100, 0).node("c", 50, -50).node("d", 50, 50);
    // They cross at right angles at (50, 0), halfway along both. The area expected below reaches
    // 44 mm to either side of that point, 6 to 94 on each edge.
    p.edge("x.1", "a", "b").edge("x.2", "c", "d");
    // Parallel 1.5 mm apart: never within 1 mm, so no area.
    p.node("e", 0, 200).node("f", 100, 200).node("g", 0, 201.5).node("h", 100, 201.5);
    p.edge("y.1", "e", "f").edge("y.2", "g", "h");
    // Crossing, but of different pieces.
    p.node("i", 20, -40).node("k", 20, 40);
    // It meets x.1 at (20, 0), so a build that ignored the pieces would report a second area and
    // fail the count below.
    p.edge("z.1", "i", "k");
    Sim s = make_sim(p.layout);
    ASSERT_EQ(s.fouling_areas.size(), 1u);
    EXPECT_EQ(s.fouling_areas[0], (FoulingArea{{0, 6, 94}, {1, 6, 94}}));
}

// Guards the build time as well as the result: a walk in fixed steps over these edges would
// practically hang the test.
TEST(FoulingAreas, SamplingIsBoundedOnHugeEdges) {
    // 1e9 mm legs would take 2e8 steps of 5 mm; the walk is capped.
    Plan p;
    // The legs end 1 mm apart after 1e9 mm, so they foul each other along their whole length and
    // the walk finds no early end.
    p.node("o", 0, 0).node("j", 1, 0).node("k", 1e9, 0).node("m", 1e9, 1);
    p.edge("toe", "o", "j").edge("a", "j", "k").edge("b", "j", "m");
    p.turnout("t", "j", EdgeEnd{"toe", End::B}, {{"a", {"a", End::A}}, {"b", {"b", End::A}}});
    // This pair never crosses, but it runs 0.5 mm apart at the start and 1 mm at the end, near
    // enough to count as crossing tracks.
    p.node("q", 0, 10).node("r", 1e9, 10).node("u", 0, 10.5).node("v", 1e9, 11);
    p.edge("w.1", "q", "r").edge("w.2", "u", "v");
    Sim s = make_sim(p.layout);
    ASSERT_EQ(s.fouling_areas.size(), 2u);
    // The cap must not cut the area short: at 5 mm a step, reaching 1e8 mm would take 2e7 steps,
    // so a walk that merely stopped after a limited number of small steps would fail here.
    EXPECT_GT(s.fouling_areas[0][0].to_mm, 1e8);
    EXPECT_EQ(s.fouling_areas[1].size(), 2u);
}

} // namespace
} // namespace cv::sim

namespace cv::sim {
namespace {

TEST(SimCreate, TurnoutsOfOnePieceAreSiblings) {
    // t1 and t2 lie on placed piece 7 (a double slip's two halves), t3 on
    // piece 8, t4 on piece 9.
    Plan p;
    p.node("a", 0, 0).node("b", 100, 0).node("c", 200, 0).node("d", 300, 0).node("e", 400, 0);
    p.edge("x.1", "a", "b").edge("x.2", "b", "c").edge("y.1", "c", "d").edge("z", "d", "e");
    p.layout.edges[0].source.index = 7;
    p.layout.edges[1].source.index = 7;
    p.layout.edges[2].source.index = 8;
    p.layout.edges[3].source.index = 9;
    // t2 also has a leg on piece 8, where t3 lies, and t3 one on piece 9, where t4 lies. Touching
    // a neighbour's piece must not join the groups, or all four would end up as siblings.
    p.turnout("t1", "b", std::nullopt, {{"l", {"x.1", End::B}}, {"r", {"x.2", End::A}}});
    p.turnout("t2", "c", std::nullopt, {{"l", {"x.2", End::B}}, {"r", {"y.1", End::A}}});
    p.turnout("t3", "d", std::nullopt, {{"l", {"y.1", End::B}}, {"r", {"z", End::A}}});
    p.turnout("t4", "e", std::nullopt, {{"l", {"z", End::B}}});
    Sim s = make_sim(p.layout);
    // The expected groups come from piece_turnouts, which works with ids, turned into indices. The
    // two literal checks at the end keep the test from passing if both ways were wrong alike.
    std::vector<std::vector<std::size_t>> expected;
    for (const Turnout &t : s.layout.turnouts) {
        std::vector<std::size_t> group;
        for (const std::string &id : piece_turnouts(s.layout, t.id))
            group.push_back(*s.index.turnout(id));
        expected.push_back(group);
    }
    EXPECT_EQ(s.turnout_siblings, expected);
    EXPECT_EQ(s.turnout_siblings[0], (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(s.turnout_siblings[2], (std::vector<std::size_t>{2}));
}

} // namespace
} // namespace cv::sim

namespace cv::sim {
namespace {

// A main line e0 … e9 with a turnout onto a stub every third node.
Plan junction_line() {
    Plan p;
    p.line(10, 100);
    // The order of adding fixes the indices that later tests write as bare numbers: e0 to e9 are
    // edges 0 to 9, the stubs s2, s5 and s8 are 10, 11 and 12, and their turnouts are 0, 1 and 2.
    for (int k : {2, 5, 8}) {
        const std::string n = "n" + std::to_string(k), s = "s" + std::to_string(k);
        // The stub drops 60 mm over 180 mm, so it is about 31.6 mm from the main line after 100
        // mm. That is less than 45, so the area covers the whole main leg.
        p.node(s + "end", 100.0 * k + 180, -60);
        p.edge(s, n, s + "end");
        p.turnout("t" + std::to_string(k), n, EdgeEnd{"e" + std::to_string(k - 1), End::B},
                  {{"main", {"e" + std::to_string(k), End::A}}, {"side", {s, End::A}}});
    }
    return p;
}

TEST(FoulingAreas, KeptJunctionsEqualAFreshBuildAfterEachEdit) {
    const Layout start = junction_line().layout;
    // The result of the search is used unchecked, so the id must still be in the layout at that
    // step.
    auto edge_of = [](Layout &l, std::string_view id) -> Edge & {
        return *std::find_if(l.edges.begin(), l.edges.end(), [&](const Edge &e) { return e.id == id; });
    };
    struct Step {
        const char *what;
        std::function<void(Layout &)> edit;
    };
    const std::vector<Step> steps{
        {"move a stub's far end", [&](Layout &l) {
             Edge &e = edge_of(l, "s5");
             // Shape, length and end node are changed together, so the plan stays consistent and
             // only the junction at n5 has a reason to be measured again.
             e.geometry = Straight{{500, 0}, {700, -30}};
             e.length_mm = length(e.geometry);
             for (Node &n : l.nodes)
                 if (n.id == "s5end")
                     n.pos = {700, -30, 0};
         }},
        {"delete the first edge: every index moves", [](Layout &l) { l.edges.erase(l.edges.begin()); }},
        {"undo: the plan of the start again", [&](Layout &l) { l = start; }},
        {"add a turnout", [](Layout &l) {
             l.nodes.push_back(cv::test::node("s3end", 480, 60));
             l.edges.push_back(cv::test::straight("s3", "n3", "s3end", {300, 0}, {480, 60}));
             l.turnouts.push_back(cv::test::turnout("t3", "n3", EdgeEnd{"e2", End::B},
                                                    {{"e3", End::A}, {"s3", End::A}}));
         }},
        {"the clearance alone changes", [](Layout &) {}},
    };
    Layout l = start;
    Sim before = make_sim(l);
    SimConfig config;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Edits pile up in l; only the undo step sets it back to the start.
        step.edit(l);
        // The clearance belongs to the config, not the layout, so this step's edit is empty and
        // the change is made here. At 30 mm the legs part after about 95 mm, within the 100 mm
        // main leg, so an area kept from the 45 mm build would be wrong.
        if (std::string_view(step.what).starts_with("the clearance"))
            config.clearance_mm = 30;
        auto fresh = Sim::create(l, config);
        auto kept = Sim::create(l, config, &before);
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        ASSERT_TRUE(kept.ok()) << kept.error();
        EXPECT_EQ(kept->fouling_areas, fresh->fouling_areas);
        EXPECT_EQ(kept->edge_spans.fouling, fresh->edge_spans.fouling);
        // The next step builds on the kept simulator, not the fresh one, so an error in reuse
        // would be carried along and show up in later steps too.
        before = std::move(*kept);
    }
}

// What a build derives from the track's joins and the sections, written
// out with every number as it is (a -0 is not a 0 here).
std::string derived_text(const Sim &s) {
    // Needed beside the comparisons with ==, which take -0 and 0 as equal; formatted, they read
    // "-0" and "0", so a value wrongly taken over from an earlier build still shows.
    std::string out;
    auto spans = [&](const std::vector<EdgeInterval> &list) {
        for (const EdgeInterval &iv : list)
            out += fmt::format(" {}:{}..{}", iv.edge, iv.from_mm, iv.to_mm);
        out += ";";
    };
    for (double len : s.index.edge_lengths)
        out += fmt::format(" {}", len);
    out += "\n";
    for (const SimBlock &b : s.blocks) {
        out += b.name + fmt::format(" [{}]", fmt::join(b.sections, ","));
        spans(b.intervals);
        spans(b.joins);
        out += "\n";
    }
    for (std::size_t e = 0; e < s.sections_by_edge.size(); ++e)
        for (const SectionSpan &sp : s.sections_by_edge[e])
            out += fmt::format("{}:{}:{}..{} ", e, sp.section, sp.from_mm, sp.to_mm);
    return out;
}

// Runs one long history of edits as an editor would, with the build before and the track parts of
// the one before that on offer. Every kept build must equal a fresh one, and some steps also check
// that the saving took place, since a build that reused nothing would pass the comparisons alone.
TEST(SimCreate, TheIndexAndBlocksOfTheBuildBeforeAreTakenOverOnlyWhereAFreshBuildGivesThem) {
    Plan p = junction_line();
    p.section("sa", {{"e0", 0, 100}, {"e1", 0, 100}}, 1);
    // No address, unlike the other sections, so it is one that pruning may take out; a later step
    // gives it an address.
    p.section("sb", {{"e3", 0, 100}});
    p.section("sc", {{"e4", 0, 100}, {"e5", 0, 100}, {"e6", 0, 100}}, 2);
    p.section("sd", {{"s5", 0, 80}}, 3);
    p.block("B1", {"sa", "sb", "sc"});
    p.block("B2", {"sd"});
    // Two tracks apart from the line, which no walk of a block reaches.
    p.node("far0", 0, 5000).node("far1", 100, 5000).node("far2", 200, 5000);
    // Added after the stubs, so these are edges 13 and 14, and deleting any edge of the line moves
    // their indices.
    p.edge("far.1", "far0", "far1").edge("far.2", "far1", "far2");
    const Layout start = p.layout;
    // Filled by one step and read by a later one through the reference both capture, so those two
    // must stay in this order.
    Layout before_far_delete;
    auto edge_of = [](Layout &l, std::string_view id) -> Edge & {
        return *std::find_if(l.edges.begin(), l.edges.end(),
                             [&](const Edge &e) { return e.id == id; });
    };
    auto turnout_of = [](Layout &l, std::string_view id) -> Turnout & {
        return *std::find_if(l.turnouts.begin(), l.turnouts.end(),
                             [&](const Turnout &t) { return t.id == id; });
    };
    struct Step {
        const char *what;
        std::function<void(Layout &)> edit;
    };
    // The descriptions are more than labels: the loop below searches them for "renumbered", "taken
    // over", "the whole build", "no walk walked again" and ", walked again" to choose its checks.
    // Rewording one can silently drop a check. The comma in the last phrase keeps it from matching
    // "no walk walked again".
    const std::vector<Step> steps{
        {"a stub turned about its turnout: only its shape changes",
         [&](Layout &l) {
             edge_of(l, "s5").geometry = Straight{{500, 0}, {680, 60}};
         }},
        {"an edge's length alone", [&](Layout &l) { edge_of(l, "e3").length_mm = 120; }},
        {"an edge of length 0", [&](Layout &l) { edge_of(l, "e9").length_mm = 0.0; }},
        {"the same edge of length -0", [&](Layout &l) { edge_of(l, "e9").length_mm = -0.0; }},
        {"an edge's end at another node", [&](Layout &l) { edge_of(l, "s8").b = "s5end"; }},
        {"a node renamed",
         [&](Layout &l) {
             for (Node &n : l.nodes)
                 if (n.id == "s2end")
                     n.id = "s2far";
             // The edge has to follow the rename in the same step, since an edge that names a
             // missing node makes Sim::create refuse the plan.
             edge_of(l, "s2").b = "s2far";
         }},
        {"two nodes in the other order", [](Layout &l) { std::swap(l.nodes[0], l.nodes[1]); }},
        {"a turnout's legs in the other order",
         [&](Layout &l) { std::swap(turnout_of(l, "t8").legs[0], turnout_of(l, "t8").legs[1]); }},
        {"a turnout without its toe", [&](Layout &l) { turnout_of(l, "t2").toe.reset(); }},
        {"a leg renamed: read by no index",
         [&](Layout &l) { turnout_of(l, "t5").legs[1].name = "branch"; }},
        {"a section given an address", [](Layout &l) { l.sections[1].address = 4; }},
        {"a section's stretch shortened", [](Layout &l) { l.sections[2].intervals[2].to_mm = 50; }},
        {"a section from -0 where it was from 0",
         [](Layout &l) { l.sections[0].intervals[0].from_mm = -0.0; }},
        {"a block without one of its sections",
         [](Layout &l) { l.blocks[0].sections.erase(l.blocks[0].sections.begin() + 1); }},
        {"a section's id changed", [](Layout &l) { l.sections[3].id = "se"; }},
        {"undo: the plan of the start again", [&](Layout &l) { l = start; }},
        {"the line's last edge deleted: its index renumbered",
         [&](Layout &l) { std::erase_if(l.edges, [](const Edge &e) { return e.id == "e9"; }); }},
        {"its undo: the track of two builds ago, taken over", [&](Layout &l) { l = start; }},
        {"its redo: the track of the delete's build, taken over",
         [&](Layout &l) { std::erase_if(l.edges, [](const Edge &e) { return e.id == "e9"; }); }},
        {"a block given another section, on the track before the delete: its index taken over",
         [&](Layout &l) {
             // Goes back to the start first because e9 is deleted at this point; the track then
             // equals that of two builds ago, while the blocks do not, so only the index can be
             // reused whole.
             l = start;
             l.blocks[1].sections.push_back("sb");
         }},
        {"a section given an address, on the same track again", [](Layout &l) { l.sections[0].address = 9; }},
        {"a turnout's piece deleted, its stub, the stub's end and the turnout: renumbered",
         [&](Layout &l) {
             // Section sd still names s5 afterwards. That is allowed: a stretch on a missing edge
             // is dropped, as the test of starting states shows.
             std::erase_if(l.edges, [](const Edge &e) { return e.id == "s5"; });
             std::erase_if(l.nodes, [](const Node &n) { return n.id == "s5end"; });
             std::erase_if(l.turnouts, [](const Turnout &t) { return t.id == "t5"; });
         }},
        {"an edge of a block's section deleted beside a point sensor: renumbered",
         [&](Layout &l) {
             // The sensor is added in the same step as the delete. With e0 gone, e4 moves from
             // index 4 to 3, and the sensor has to be filed under the new number.
             l.point_sensors.push_back({"p1", 3, "e4", 50, {}, {}, {}, {}});
             std::erase_if(l.edges, [](const Edge &e) { return e.id == "e0"; });
         }},
        {"a turnout deleted, its stub left as plain track: renumbered",
         [](Layout &l) { std::erase_if(l.turnouts, [](const Turnout &t) { return t.id == "t8"; }); }},
        {"a track no block's walk reached deleted, no walk walked again: renumbered",
         [&](Layout &l) {
             before_far_delete = l;
             std::erase_if(l.edges, [](const Edge &e) { return e.id == "far.1"; });
         }},
        {"its undo: the track of two builds ago, taken over", [&](Layout &l) { l = before_far_delete; }},
        {"the other track deleted after the undo, with the walks of two builds ago, no walk walked "
         "again: renumbered",
         [](Layout &l) { std::erase_if(l.edges, [](const Edge &e) { return e.id == "far.2"; }); }},
        {"the last edge of a block's section deleted, walked again: renumbered",
         [](Layout &l) { std::erase_if(l.edges, [](const Edge &e) { return e.id == "e6"; }); }},
        {"two nodes given one id",
         [&](Layout &l) {
             // s2end now stands for two nodes, so an id no longer tells which node an edge ends
             // at. The next step relies on this to make the renumbering decline.
             for (Node &n : l.nodes)
                 if (n.id == "s8end")
                     n.id = "s2end";
             edge_of(l, "s8").b = "s2end";
         }},
        {"an edge deleted where two nodes share an id: the whole build",
         [&](Layout &l) { std::erase_if(l.edges, [](const Edge &e) { return e.id == "e7"; }); }},
    };
    Layout l = start;
    Sim before = make_sim(l);
    // Of the simulator each build replaced, as the editor keeps them.
    std::optional<TrackParts> earlier;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(l);
        auto fresh = Sim::create(l, SimConfig{});
        // On the first step no build has been replaced yet, so there is nothing earlier to offer
        // and a null pointer goes in.
        auto kept = Sim::create(l, SimConfig{}, &before, earlier ? &*earlier : nullptr);
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        ASSERT_TRUE(kept.ok()) << kept.error();
        EXPECT_EQ(kept->index, fresh->index);
        EXPECT_EQ(kept->blocks, fresh->blocks);
        EXPECT_EQ(kept->sections_by_edge, fresh->sections_by_edge);
        EXPECT_EQ(kept->point_sensors_by_edge, fresh->point_sensors_by_edge);
        EXPECT_EQ(kept->fouling_areas, fresh->fouling_areas);
        EXPECT_EQ(kept->edge_spans.blocks, fresh->edge_spans.blocks);
        EXPECT_EQ(kept->edge_spans.sections, fresh->edge_spans.sections);
        EXPECT_EQ(derived_text(*kept), derived_text(*fresh));
        EXPECT_EQ(*kept->block_walks, *fresh->block_walks);
        if (std::string_view(step.what).find("no walk walked again") != std::string_view::npos) {
            EXPECT_EQ(kept->block_walks->walked, 0u);
        }
        if (std::string_view(step.what).find(", walked again") != std::string_view::npos) {
            EXPECT_GT(kept->block_walks->walked, 0u);
        }
        // Compares two truth values, so it works both ways: the marked steps must take their track
        // from the earlier parts, and all the others must not.
        EXPECT_EQ(kept->track_from == Sim::TrackFrom::earlier,
                  std::string_view(step.what).ends_with("taken over"));
        // Calls the renumbering directly with the build before, so it has to run ahead of the
        // exchange below, which moves that build out. An empty result means a delete alone does
        // not account for the change, or that it cannot be renumbered.
        const std::optional<LayoutIndex> renumbered = index_after_delete(l, before.layout, before.index);
        if (std::string_view(step.what).ends_with("renumbered")) {
            ASSERT_TRUE(renumbered);
            EXPECT_EQ(*renumbered, fresh->index);
        }
        if (std::string_view(step.what).ends_with("the whole build")) {
            EXPECT_FALSE(renumbered);
        }
        // Shifts the history by one: the kept build becomes "before", and the one it replaces
        // gives up its track parts to "earlier". So after e9 is deleted, "earlier" holds the
        // start's track, which is why the undo can take it over, and the redo after it likewise.
        Sim replaced = std::exchange(before, std::move(*kept));
        earlier = take_track_parts(replaced);
    }
}

// Each edge's spans as the lookups by edge give them: those of the fouling
// areas, blocks, sections and point sensors on it, in their owners' order.
TEST(SimCreate, EachEdgeLooksUpTheSpansOnItInTheirOwnersOrder) {
    Plan p = junction_line();
    p.section("sa", {{"e0", 0, 100}, {"e1", 0, 100}}, 1);
    // Overlaps sa on e1 from 20 to 60, so that one edge carries two sections and their order can
    // be checked.
    p.section("sb", {{"e1", 20, 60}, {"e3", 0, 100}});
    p.section("sc", {{"e4", 0, 100}, {"e5", 0, 100}}, 2);
    p.block("B1", {"sa", "sb"});
    p.block("B2", {"sc"});
    p.layout.point_sensors.push_back({"p1", 3, "e1", 70, {}, {}, {}, {}});
    p.layout.point_sensors.push_back({"p2", 4, "e1", 10, {}, {}, {}, {}});
    const Sim s = make_sim(p.layout);
    const std::size_t edges = s.layout.edges.size();
    // The expected lists are filled by going through the owners in order and filing each span
    // under its edge, which leaves every edge's list in the order of its owners.
    std::vector<std::vector<OwnedSpan>> fouling(edges), blocks(edges);
    for (std::size_t a = 0; a < s.fouling_areas.size(); ++a)
        for (const EdgeInterval &iv : s.fouling_areas[a])
            fouling[iv.edge].push_back({a, iv.from_mm, iv.to_mm});
    for (std::size_t b = 0; b < s.blocks.size(); ++b)
        for (const EdgeInterval &iv : s.blocks[b].intervals)
            blocks[iv.edge].push_back({b, iv.from_mm, iv.to_mm});
    auto list = [](auto span) { return std::vector(span.begin(), span.end()); };
    const EdgeSpans &f = s.edge_spans;
    // One entry more than there are edges: the spans of edge e run from start[e] to start[e + 1],
    // so the last edge needs an entry after it to mark its end.
    ASSERT_EQ(f.start.size(), edges + 1);
    std::size_t fouled = 0;
    for (std::size_t e = 0; e < edges; ++e) {
        SCOPED_TRACE(s.layout.edges[e].id);
        EXPECT_EQ(std::vector(f.fouling.begin() + f.start[e].fouling,
                              f.fouling.begin() + f.start[e + 1].fouling),
                  fouling[e]);
        EXPECT_EQ(list(f.blocks_on(e)), blocks[e]);
        EXPECT_EQ(list(f.sections_on(e)), s.sections_by_edge[e]);
        EXPECT_EQ(list(f.points_on(e)), s.point_sensors_by_edge[e]);
        // The bit must agree with the list both ways: missing, it would hide spans that exist; set
        // without need, it would announce spans on an edge that has none.
        EXPECT_EQ((f.kinds[e] & EdgeSpans::kFouling) != 0, !fouling[e].empty());
        fouled += fouling[e].size();
    }
    // Without this the fouling comparisons could pass on lists that are all empty. The total below
    // then shows that no span is stored outside the edges' ranges.
    EXPECT_GT(fouled, 0u);
    EXPECT_EQ(f.fouling.size(), fouled);
    const std::size_t e1 = *s.index.edge("e1");
    // Order of the sensors, not of their places along the edge: p1 at 70 mm comes before p2 at 10
    // mm.
    EXPECT_EQ(list(f.points_on(e1)), (std::vector<PointSensorSpot>{{0, 70}, {1, 10}}));
    EXPECT_EQ(f.sections_on(e1).size(), 2u);
}

TEST(FoulingAreas, AJunctionIsKeptOnlyWhileItReadsTheSame) {
    const Plan p = junction_line();
    const Sim was = make_sim(p.layout);
    const MeasuredJunctions measured{was.layout, was.index, was.fouling_areas, 45.0};
    // Taken over as it was: an area that is not the one it would measure
    // shows that it was not measured again.
    Sim marked = make_sim(p.layout);
    // Turnout 1 is t5, whose legs are e5 and s5, edges 5 and 11. The invented numbers could not
    // come from measuring.
    marked.fouling_areas[1] = {{5, 1, 2}, {11, 3, 4}};
    const MeasuredJunctions marked_before{marked.layout, marked.index, marked.fouling_areas, 45.0};
    EXPECT_EQ(kept_junction_area(was.layout, was.index, 1, 45.0, marked_before),
              (FoulingArea{{5, 1, 2}, {11, 3, 4}}));

    Layout moved = p.layout;
    // A change of a millionth of a millimetre to s5 is enough to give up t5's area, while t2,
    // which does not touch s5, keeps its own. There is no tolerance in the comparison.
    moved.edges[11].geometry = Straight{{500, 0}, {680, -60.000001}};
    auto index = LayoutIndex::build(moved);
    ASSERT_TRUE(index.ok());
    EXPECT_FALSE(kept_junction_area(moved, *index, 1, 45.0, measured));
    EXPECT_TRUE(kept_junction_area(moved, *index, 0, 45.0, measured));
    EXPECT_FALSE(kept_junction_area(p.layout, was.index, 0, 44.0, measured));
    // -0 and 0 are not the same number here.
    Layout signed_zero = p.layout;
    // Edge 10 is s2, a leg of turnout 0. Since -0.0 == 0.0 holds, a plain comparison of the shapes
    // would keep the area here.
    std::get<Straight>(signed_zero.edges[10].geometry).from.y = -0.0;
    EXPECT_FALSE(kept_junction_area(signed_zero, was.index, 0, 45.0, measured));
}

} // namespace
} // namespace cv::sim
