/*
 * Builds small layouts, turns each into a simulator and checks the JSON document that
 * view::layout_json() writes for it. Many expectations compare serialised text, so they fix the
 * rounding and the difference between 1 and 1.0 as well as the value. Keys that must exist are
 * read with at(), while member() shows that an optional key has been left out. The later tests
 * write several documents from one simulator, or from simulators moved, copied or built from a
 * predecessor, and require the text a fresh one would give. That guards the data kept between
 * documents and handed from one simulator to the next.
 */
#include "cv/sim/layout_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::json_text;
using test::make_sim;
using test::Plan;

// Gives null both for a missing key and for a value that is no object, so a test can assert
// absence without a failure being recorded. The pointer leads into `v` and is good only as long as
// that document lives.
const json::Value *member(const json::Value &v, std::string_view key) {
    if (!v.is_object())
        return nullptr;
    for (const json::Member &m : v.as_object())
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// For keys the test relies on: a missing one is recorded as a failure that names the key and
// prints the object, and the test carries on. The reference leads into `v`, so a document made
// inside an expression may be used up to the end of that expression and no further.
const json::Value &at(const json::Value &v, std::string_view key) {
    const json::Value *m = member(v, key);
    if (!m) {
        ADD_FAILURE() << "no key " << key << " in " << json_text(v);
        // Static, because the reference handed back must outlive this call.
        static const json::Value null;
        return null;
    }
    return *m;
}

// Every object at every depth has its keys in byte order, each once.
void expect_key_order(const json::Value &v, const std::string &where) {
    // Comparing neighbours with a strict less-than catches a repeated key as well as a wrong
    // order. `where` grows on the way down, so a failure inside an edge reads like doc.edges[].
    if (v.is_object()) {
        const auto &o = v.as_object();
        for (std::size_t i = 1; i < o.size(); ++i)
            EXPECT_LT(o[i - 1].key, o[i].key) << where;
        for (const json::Member &m : o)
            expect_key_order(m.value, where + "." + m.key);
    } else if (v.is_array()) {
        for (const json::Value &e : v.as_array())
            expect_key_order(e, where + "[]");
    }
}

// Keeps the order of the document, so comparing the result with a sorted list checks the order
// too. The value must be an object, since as_object() is called unasked.
std::vector<std::string> keys(const json::Value &v) {
    std::vector<std::string> out;
    for (const json::Member &m : v.as_object())
        out.push_back(m.key.str());
    return out;
}

TEST(LayoutViewDocument, EmptyLayoutHasOnlyTheAlwaysPresentKeys) {
    Sim sim = make_sim(Layout{});
    json::Value doc = view::layout_json(sim);
    EXPECT_EQ(keys(doc), (std::vector<std::string>{"ballast", "blocks", "boards", "bounds", "edges",
                                                   "ends", "name", "scale", "sections", "sensors",
                                                   "tables", "turnouts", "unit"}));
    // With no boards and no nodes the bounds are zeros. That differs from a layout whose one board
    // has no outline, where BoardsWidenThePlanBoundsOnly expects null.
    EXPECT_EQ(json_text(at(doc, "bounds")), R"({"max":[0.0,0.0,0.0],"min":[0.0,0.0,0.0]})");
    EXPECT_EQ(json_text(at(doc, "scale")), "87.0");
    EXPECT_EQ(json_text(at(doc, "unit")), R"("mm")");
    for (const char *list : {"blocks", "boards", "edges", "ends", "sections", "sensors", "tables",
                             "turnouts"})
        EXPECT_EQ(json_text(at(doc, list)), "[]") << list;
    const json::Value &ballast = at(doc, "ballast");
    EXPECT_EQ(json_text(at(ballast, "sleeper_pitch_mm")), "7.2");
    EXPECT_EQ(json_text(at(at(ballast, "colours"), "brown_grey")), "[0.5,0.46,0.41]");
    EXPECT_EQ(json_text(at(ballast, "rail_colours")),
              R"({"new":{"head":[0.76,0.77,0.8],"side":[0.52,0.53,0.55]},)"
              R"("rusty":{"head":[0.44,0.3,0.21],"side":[0.38,0.24,0.16]},)"
              R"("used":{"head":[0.82,0.82,0.85],"side":[0.4,0.3,0.25]}})");
    EXPECT_EQ(json_text(at(at(ballast, "sleeper_colours"), "concrete")), "[0.66,0.65,0.62]");
    expect_key_order(doc, "doc");
}

TEST(LayoutViewDocument, DemoTrackAndItsBufferStop) {
    Sim sim = test::demo_sim();
    json::Value doc = view::layout_json(sim);
    expect_key_order(doc, "doc");
    const auto &edges = at(doc, "edges").as_array();
    ASSERT_EQ(edges.size(), 6u);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(at(edges[i], "id").as_string(), "e" + std::to_string(i));
        // A straight edge of one colour needs just its two ends. Finer sampling comes in where
        // colours blend, as ColourChangesSampleTheEdgeFinely shows.
        EXPECT_EQ(at(edges[i], "points").as_array().size(), 2u);
        EXPECT_EQ(at(edges[i], "bed").as_string(), "granite");
        EXPECT_EQ(json_text(at(edges[i], "sleeper_mm")), "30.0");
        // The neighbours share one ballast, so there is nothing to blend and the list of colours
        // per point is left out.
        EXPECT_EQ(member(edges[i], "ballast_rgb"), nullptr);
    }
    const auto &buildings = at(doc, "buildings").as_array();
    ASSERT_EQ(buildings.size(), 1u);
    EXPECT_EQ(at(buildings[0], "id").as_string(), "buffer n5");
    EXPECT_EQ(at(buildings[0], "maker").as_string(), "Märklin");
    EXPECT_EQ(at(buildings[0], "part_no").as_string(), "7391");
    EXPECT_EQ(json_text(at(buildings[0], "heading")), "53.1");
    // At 1:87 the factor would be 1, and the key is left out; ScaleDecidesSizesAndMovingWater
    // covers the other scales.
    EXPECT_EQ(member(buildings[0], "scale"), nullptr);
    EXPECT_EQ(at(doc, "sections").as_array().size(), 6u);
    EXPECT_EQ(at(doc, "blocks").as_array().size(), 6u);
    EXPECT_EQ(at(doc, "turnouts").as_array().size(), 1u);
}

TEST(LayoutViewDocument, ScaleDecidesSizesAndMovingWater) {
    struct Case {
        double scale;
        bool water_moves;
    };
    // The two middle cases bracket the change: water stands still at 1:45 and moves at 1:32. Where
    // exactly between them it changes is not fixed here.
    for (Case c : {Case{87, false}, Case{45, false}, Case{32, true}, Case{22.5, true}}) {
        Layout l = demo::layout();
        l.settings.scale = c.scale;
        Sim sim = make_sim(std::move(l));
        json::Value doc = view::layout_json(sim);
        // Sizes are given for 1:87 and grow by this factor: 1:32 gives 87 / 32 = 2.71875.
        const double k = 87.0 / c.scale;
        EXPECT_EQ(member(doc, "water_moves") != nullptr, c.water_moves) << c.scale;
        // Expected unrounded, unlike the edge's sleeper length further down: at 1:45 this is 28 ×
        // 1.9333 = 54.133.
        EXPECT_DOUBLE_EQ(at(at(doc, "ballast"), "own_sleeper_mm").as_double(), 28 * k);
        const json::Value &buffer = at(doc, "buildings").as_array().front();
        if (c.scale == 87)
            EXPECT_EQ(member(buffer, "scale"), nullptr);
        else
            EXPECT_DOUBLE_EQ(at(buffer, "scale").as_double(), k) << c.scale;
        // Rounded to a tenth of a millimetre: at 1:32, 300 × 2.71875 = 815.6 rounds to 816 and
        // gives 81.6.
        EXPECT_DOUBLE_EQ(at(at(doc, "edges").as_array().front(), "sleeper_mm").as_double(),
                         std::round(300 * k) / 10);
    }
}

// Two edges of different ballast meeting at n1: both sampled finely, one
// colour per point, blending to the node's mean colour.
TEST(LayoutViewEdges, ColourChangesSampleTheEdgeFinely) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 300, 0).node("n2", 600, 0);
    p.edge("a", "n0", "n1").edge("b", "n1", "n2");
    p.layout.edges[1].ballast = BallastColour::basalt;
    Sim sim = make_sim(std::move(p.layout));
    json::Value doc = view::layout_json(sim);
    const json::Value &a = at(doc, "edges").as_array()[0];
    ASSERT_NE(member(a, "ballast_rgb"), nullptr);
    // blend 60 mm → step 15 mm → 20 intervals
    EXPECT_EQ(at(a, "points").as_array().size(), 21u);
    EXPECT_EQ(at(a, "ballast_rgb").as_array().size(), 21u);
    // The far end keeps the pure colour of edge a. At n1 stands the mean of both edges: 0.45 lies
    // halfway between 0.56 here and 0.34 for the basalt.
    EXPECT_EQ(json_text(at(a, "ballast_rgb").as_array().front()), "[0.56,0.55,0.53]");
    EXPECT_EQ(json_text(at(a, "ballast_rgb").as_array().back()), "[0.45,0.445,0.44]");
    // Only the ballast differs between the two edges, so the rails get no colours per point. The
    // second plan turns this round and changes the rails alone.
    EXPECT_EQ(member(a, "rail_side_rgb"), nullptr);

    Plan q;
    q.node("n0", 0, 0).node("n1", 300, 0).node("n2", 600, 0);
    q.edge("a", "n0", "n1").edge("b", "n1", "n2");
    q.layout.edges[1].rails = RailLook::new_;
    // A quarter of the blend length, the step used above, would be 0.5 mm. The 301 points on 300
    // mm show that the step does not go below 1 mm.
    q.layout.settings.blend_mm = 2;
    Sim rails = make_sim(std::move(q.layout));
    json::Value rails_doc = view::layout_json(rails);
    const json::Value &ra = at(rails_doc, "edges").as_array()[0];
    EXPECT_EQ(at(ra, "points").as_array().size(), 301u); // 1 mm step
    EXPECT_EQ(at(ra, "rail_head_rgb").as_array().size(), 301u);
    EXPECT_EQ(at(ra, "rail_side_rgb").as_array().size(), 301u);
}

// The lookups the documents share point into the simulator's layout: a
// simulator moved or copied after its first document builds its own.
TEST(LayoutViewDocument, MovedAndCopiedSimulatorsGiveTheSameDocument) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 300, 0).node("n2", 600, 0);
    p.edge("a", "n0", "n1").edge("b", "n1", "n2");
    p.layout.edges[1].ballast = BallastColour::basalt;
    Sim sim = make_sim(std::move(p.layout));
    const std::string first = json_text(view::layout_json(sim));
    // The second document comes from a simulator that has already written one, so lookups kept
    // from the first must give the same text.
    EXPECT_EQ(json_text(view::layout_json(sim)), first);
    // The layout now belongs to another object. Lookups carried over with their old pointers would
    // lead into the simulator that was moved from.
    Sim moved = std::move(sim);
    EXPECT_EQ(json_text(view::layout_json(moved)), first);
    const Sim copy = moved;
    EXPECT_EQ(json_text(view::layout_json(copy)), first);
    // This simulator writes a document of its own empty layout before the assignment, so it has
    // lookups to lose. If the assignment kept them, the last comparison would see the wrong
    // layout.
    Sim assigned = make_sim(Layout{});
    (void)view::layout_json(assigned);
    assigned = copy;
    EXPECT_EQ(json_text(view::layout_json(assigned)), first);
}

TEST(LayoutViewEdges, GuideAndNoneBeds) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 100, 0).node("n2", 200, 0);
    p.edge("g", "n0", "n1").edge("x", "n1", "n2");
    // A guide edge is written with the bed "none" although its ballast was not touched, yet it
    // keeps its sleeper length.
    p.layout.edges[0].guide = true;
    p.layout.edges[1].ballast = BallastColour::none;
    p.layout.edges[1].bridge = true;
    Sim sim = make_sim(std::move(p.layout));
    json::Value doc = view::layout_json(sim);
    const json::Value &g = at(doc, "edges").as_array()[0];
    EXPECT_EQ(at(g, "bed").as_string(), "none");
    EXPECT_TRUE(at(g, "guide").as_bool());
    EXPECT_NE(member(g, "sleeper_mm"), nullptr);
    const json::Value &x = at(doc, "edges").as_array()[1];
    EXPECT_EQ(at(x, "bed").as_string(), "none");
    // The bed changes from g to x, but an edge without ballast has no colour to blend, so no list
    // is written.
    EXPECT_EQ(member(x, "ballast_rgb"), nullptr);
    EXPECT_EQ(json_text(at(doc, "bridge_deck_mm")), "4.0");
}

TEST(LayoutViewDocument, BoardsWidenThePlanBoundsOnly) {
    Layout l;
    Board b;
    b.name = "left";
    b.outline = {{-100, -50}, {900, -50}, {900, 600}, {-100, 600}};
    b.z_mm = 60;
    // The outline has four sides, counted from 0. Side 3 closes it, from the last point back to
    // the first, and is the single backdrop expected below; 7 names no side and is passed over.
    b.backdrop_sides = {3, 7};
    l.boards.push_back(b);
    Building on;
    on.id = "house";
    on.maker = "Faller";
    on.part_no = "no-such-kit";
    on.pos = {100, 100};
    Building off = on;
    off.id = "shed";
    off.pos = {2000, 0};
    // Stands where the shed does, off the board, but with a height of its own, which is written
    // rounded: 12.34 becomes 12.3.
    Building lifted = off;
    lifted.id = "tower";
    lifted.z = 12.34;
    Placeholder box;
    box.length_mm = 120;
    box.width_mm = 80;
    box.height_mm = 50.04;
    // Keeps the maker and part number of the house. The document must replace both by
    // "placeholder" and the size of the box, in whole millimetres: 50.04 becomes 50.
    Building placeholder = on;
    placeholder.id = "box";
    placeholder.placeholder = box;
    l.buildings = {on, off, lifted, placeholder};
    // Both outputs name the shed, and the building can show one of them: the first in the list is
    // expected.
    Output out1{"o1", "lamp", {}, PortColor::green, {"shed"}, {}};
    Output out2{"o2", "lamp", {}, PortColor::green, {"shed"}, {}};
    l.outputs = {out1, out2};
    Sim sim = make_sim(std::move(l));
    json::Value doc = view::layout_json(sim);
    expect_key_order(doc, "doc");
    // The bounds are those of the board in plan. The buildings at x = 2000 do not widen them, and
    // the board top at 60 mm leaves the height at 0.
    EXPECT_EQ(json_text(at(doc, "bounds")), R"({"max":[900.0,600.0,0.0],"min":[-100.0,-50.0,0.0]})");
    const json::Value &board = at(doc, "boards").as_array()[0];
    EXPECT_EQ(json_text(at(board, "backdrop")), "[[[-100.0,600.0,60.0],[-100.0,-50.0,60.0]]]");
    EXPECT_EQ(json_text(at(board, "backdrop_mm")), "450.0");
    EXPECT_EQ(json_text(at(board, "thickness_mm")), "18.0");
    const auto &bs = at(doc, "buildings").as_array();
    ASSERT_EQ(bs.size(), 4u);
    // A building with no height of its own stands on the board under it, here 60 mm up. The shed
    // next in the list is off the board and stands at 0.
    EXPECT_EQ(json_text(at(bs[0], "pos")), "[100.0,100.0,60.0]");
    EXPECT_EQ(json_text(at(bs[1], "pos")), "[2000.0,0.0,0.0]");
    EXPECT_EQ(at(bs[1], "output").as_string(), "o1");
    EXPECT_EQ(json_text(at(bs[2], "pos")), "[2000.0,0.0,12.3]");
    EXPECT_EQ(at(bs[3], "maker").as_string(), "placeholder");
    EXPECT_EQ(at(bs[3], "part_no").as_string(), "box 120x80x50");

    Layout empty_boards;
    empty_boards.boards.push_back(Board{});
    // A board without an outline gives no extent to report, so the bounds are null and not the
    // zeros of an empty layout.
    EXPECT_EQ(json_text(at(view::layout_json(make_sim(std::move(empty_boards))), "bounds")),
              "null");
}

TEST(LayoutViewTrackSide, EndsSensorsAndSignals) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 1000, 0);
    p.edge("e", "n0", "n1");
    // The last entry names a node the plan does not have. It must drop out quietly, as must p2,
    // whose edge is missing.
    p.layout.track_ends = {{"n0", true}, {"n1", false}, {"nowhere", true}};
    PointSensor p1;
    p1.id = "p1";
    p1.edge = "e";
    p1.offset_mm = 250;
    PointSensor p2;
    p2.id = "p2";
    p2.address = 7;
    p2.edge = "missing";
    p.layout.point_sensors = {p1, p2};
    Signal s;
    s.id = "sh";
    s.kind = SignalKind::shunt;
    s.edge = "e";
    s.offset_mm = 500;
    Signal left = s;
    left.id = "sl";
    left.left = true;
    left.facing = Dir::BtoA;
    p.layout.signals = {s, left};
    Sim sim = make_sim(std::move(p.layout));
    json::Value doc = view::layout_json(sim);
    expect_key_order(doc, "doc");
    // The heading points out of the track: 180 at n0, where the edge sets off towards +x, and 0 at
    // n1.
    EXPECT_EQ(json_text(at(doc, "ends")),
              R"([{"buffer":true,"heading":180.0,"node":"n0","pos":[0.0,0.0,0.0]},)"
              R"({"buffer":false,"heading":0.0,"node":"n1","pos":[1000.0,0.0,0.0]}])");
    // The buffer stop is turned a quarter from the heading of its track end: 180 + 90 = 270.
    EXPECT_EQ(json_text(at(at(doc, "buildings").as_array()[0], "heading")), "270.0");
    // p1 was given no address. The key stays and holds null, unlike the optional keys that are
    // left out.
    EXPECT_EQ(json_text(at(doc, "sensors")), R"([{"address":null,"id":"p1","pos":[250.0,0.0,0.0]}])");
    const auto &sig = at(doc, "signals").as_array();
    ASSERT_EQ(sig.size(), 2u);
    EXPECT_EQ(at(sig[0], "part_no").as_string(), "signal-sh");
    EXPECT_EQ(at(sig[0], "maker").as_string(), "DB");
    EXPECT_EQ(json_text(at(sig[0], "pos")), "[500.0,30.0,0.0]");
    EXPECT_EQ(json_text(at(sig[0], "heading")), "90.0");
    // facing BtoA turns it round, and `left` puts it back on the same side
    EXPECT_EQ(json_text(at(sig[1], "pos")), "[500.0,30.0,0.0]");
    EXPECT_EQ(json_text(at(sig[1], "heading")), "270.0");
}

TEST(LayoutViewTrackSide, MagnetPolesAndIrBeacons) {
    Plan p;
    p.node("n0", 0, 0, 5).node("n1", 1000, 0, 5);
    p.edge("g", "n0", "n1");
    p.layout.edges[0].guide = true;
    // The track lies 5 mm up in the nodes and at both edge ends alike; the height of the beacon
    // below is measured from it.
    p.layout.edges[0].height_a = p.layout.edges[0].height_b = 5;
    Magnet m;
    m.id = "m1";
    m.edge = "g";
    m.offset_mm = 100;
    // One pole is written for each letter, in this order, and both carry the id and the whole code
    // of the magnet. m2 lies on a missing edge and adds none.
    m.code = "NS";
    Magnet lost = m;
    lost.id = "m2";
    lost.edge = "missing";
    p.layout.magnets = {m, lost};
    IrModule ir;
    ir.id = "ir1";
    IrOutput led;
    led.name = "led1";
    led.edge = "g";
    led.offset_mm = 400;
    led.aim = Dir::BtoA;
    // Taken from the direction the output aims along, which is 180 for BtoA on this edge. The sum
    // is −20, and the document must bring it back into the circle.
    led.aim_offset_deg = -200;
    led.range_mm = 300.04;
    IrOutput off_track = led;
    off_track.name = "led2";
    off_track.edge = "missing";
    ir.outputs = {led, off_track};
    p.layout.ir_modules = {ir};
    Sim sim = make_sim(std::move(p.layout));
    json::Value doc = view::layout_json(sim);
    expect_key_order(doc, "doc");
    const auto &poles = at(doc, "magnets").as_array();
    ASSERT_EQ(poles.size(), 2u);
    EXPECT_EQ(at(poles[0], "pole").as_string(), "N");
    EXPECT_EQ(at(poles[1], "pole").as_string(), "S");
    EXPECT_EQ(at(poles[1], "code").as_string(), "NS");
    EXPECT_EQ(at(poles[1], "id").as_string(), "m1");
    const auto &beacons = at(doc, "ir_beacons").as_array();
    ASSERT_EQ(beacons.size(), 1u);
    // The name of an output is joined to the id of its module. led2 is dropped for its missing
    // edge, while its module stays in use.
    EXPECT_EQ(at(beacons[0], "id").as_string(), "ir1.led1");
    // 13 is the 5 mm of the track plus 8 mm.
    EXPECT_EQ(json_text(at(beacons[0], "pos")), "[400.0,0.0,13.0]");
    EXPECT_EQ(json_text(at(beacons[0], "aim")), "340.0"); // 180 − 200, into [0, 360)
    EXPECT_EQ(json_text(at(beacons[0], "range_mm")), "300.0");
}

TEST(LayoutViewEdges, TunnelEdgesAndOnePortalSize) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 100, 0).node("n2", 200, 0).node("n3", 300, 0);
    p.edge("a", "n0", "n1").edge("b", "n1", "n2").edge("c", "n2", "n3");
    p.layout.edges[0].tunnel = true;
    p.layout.edges[1].tunnel = true;
    Sim sim = make_sim(std::move(p.layout));
    json::Value doc = view::layout_json(sim);
    const auto &edges = at(doc, "edges").as_array();
    EXPECT_TRUE(at(edges[0], "tunnel").as_bool());
    // The flag is written for tunnel edges alone; a reader has to take a missing key as false.
    EXPECT_EQ(member(edges[2], "tunnel"), nullptr);
    EXPECT_EQ(member(edges[2], "tunnel_paths"), nullptr);
    // The size is a pair written once for the whole document, though two edges are in tunnels. A
    // plan without tunnels, such as the demo, has no such key.
    EXPECT_EQ(at(doc, "tunnel_mm").as_array().size(), 2u);

    Sim plain = test::demo_sim();
    EXPECT_EQ(member(view::layout_json(plain), "tunnel_mm"), nullptr);
}

TEST(LayoutViewDocument, TreesAndPolesFromTheTerrain) {
    Plan p;
    p.node("a", 0, 0).node("b", 1000, 0).edge("e", "a", "b");
    Terrain t;
    t.trees = {Tree{{100, 200}, TreeKind::beech, 80}};
    t.pole_lines = {PoleLine{{{"e", true}}, 100, false}};
    p.layout.terrain = t;
    // Copies the layout, because the plan is changed and used again further down.
    Sim sim = make_sim(p.layout);
    json::Value doc = view::layout_json(sim);
    EXPECT_EQ(json_text(at(doc, "tree_kinds")), R"(["spruce","pine","beech","birch","bush"])");
    // The fourth number is an index into tree_kinds, where beech is 2. Reordering that list
    // without the trees would change what they are.
    EXPECT_EQ(json_text(at(doc, "trees")), "[[100.0,200.0,0.0,2,80.0,0.0]]");
    const auto &poles = at(doc, "poles").as_array();
    ASSERT_FALSE(poles.empty());
    EXPECT_EQ(json_text(poles[0].as_array().back()), "0") << "the line's index, an integer";
    EXPECT_EQ(member(doc, "portals"), nullptr);
    EXPECT_EQ(member(doc, "piers"), nullptr);
    expect_key_order(doc, "doc");

    t.trees.clear();
    p.layout.terrain = t;
    Sim bare = make_sim(p.layout);
    json::Value none = view::layout_json(bare);
    // tree_kinds serves the trees and goes with them; the pole line that remains does not keep it.
    EXPECT_EQ(member(none, "trees"), nullptr);
    EXPECT_EQ(member(none, "tree_kinds"), nullptr);
}

TEST(LayoutViewDocument, GuideStripsCableCarsAndCatenary) {
    Plan p;
    p.node("a", 0, 0).node("b", 500, 0).edge("g", "a", "b");
    p.node("c", 0, 300).node("d", 1000, 300).edge("e", "c", "d");
    p.layout.edges[0].guide = true;
    p.layout.edges[1].catenary = true;
    p.layout.settings.scale = 160;
    p.layout.cable_cars.push_back(test::cable_car());
    {
        Sim sim = make_sim(p.layout);
        json::Value doc = view::layout_json(sim);
        const auto &roads = at(doc, "roads").as_array();
        // With no road to lie in, the guide edge gets a strip of its own over its full 500 mm,
        // marked as a guide. For the same reason no tape is expected; GuideInsideARoadIsATape
        // shows the other case.
        ASSERT_EQ(roads.size(), 1u) << "the whole guide edge, no terrain";
        EXPECT_EQ(json_text(at(roads[0], "width_mm")), "23.9");
        EXPECT_EQ(json_text(at(roads[0], "guide")), "true");
        const auto &strip = at(roads[0], "points").as_array();
        EXPECT_EQ(json_text(strip.front()), "[0.0,0.0,0.0]");
        EXPECT_EQ(json_text(strip.back()), "[500.0,0.0,0.0]");
        EXPECT_EQ(member(doc, "guide_tapes"), nullptr);

        const auto &cars = at(doc, "cable_cars").as_array();
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_EQ(at(cars[0], "id").as_string(), "cc");
        EXPECT_EQ(at(cars[0], "rope").as_array().size(), 26u) << "500 mm every 20 mm";

        const json::Value &cat = at(doc, "catenary");
        EXPECT_EQ(keys(cat), (std::vector<std::string>{"mast_model", "masts", "portals", "wires"}));
        EXPECT_EQ(json_text(at(cat, "mast_model")), "false");
        const auto &masts = at(cat, "masts").as_array();
        ASSERT_FALSE(masts.empty());
        EXPECT_EQ(masts[0].as_array().size(), 9u);
        EXPECT_EQ(json_text(masts[0].as_array().back()), "1") << "free-standing";
        // The masts stand in the catenary part alone as long as no kit is set for them. With a
        // mast model they appear among the buildings too, as the next block checks.
        EXPECT_EQ(member(doc, "buildings"), nullptr);
        expect_key_order(doc, "doc");
    }
    p.layout.settings.catenary = CatenarySettings{};
    // A kit nobody makes is enough: the masts still become buildings, but without a scale.
    p.layout.settings.catenary->mast_model = KitRef{"Nobody", "M1"};
    {
        Sim sim = make_sim(p.layout);
        json::Value doc = view::layout_json(sim);
        const auto &buildings = at(doc, "buildings").as_array();
        ASSERT_FALSE(buildings.empty());
        EXPECT_EQ(at(buildings[0], "id").as_string(), "mast-0");
        EXPECT_EQ(member(buildings[0], "scale"), nullptr) << "an unknown kit has no scale";
        EXPECT_EQ(json_text(at(at(doc, "catenary"), "mast_model")), "true");
    }
    // The mast model stays set while the last wired edge loses its catenary. The buildings list is
    // still written, now empty, and the catenary key goes.
    p.layout.edges[1].catenary = false;
    Sim bare = make_sim(p.layout);
    json::Value doc = view::layout_json(bare);
    EXPECT_EQ(json_text(at(doc, "buildings")), "[]") << "a mast model always writes the list";
    EXPECT_EQ(member(doc, "catenary"), nullptr);
}

TEST(LayoutViewDocument, SupportsCutIntoKitPieces) {
    Plan p;
    p.node("a", 0, 0).node("b", 200, 0).node("c", 390, 0).node("d", 600, 0).node("e", 700, 0);
    p.edge("e1", "a", "b").edge("e2", "b", "c").edge("e3", "c", "d").edge("e4", "d", "e");
    const KitRef ramp{"Märklin", "7268"}; // 180 mm long
    // e1 and e2 meet at b and carry the same kit, so they are cut as one stretch of 200 + 190 =
    // 390 mm. e3 has no support and parts them from e4, which is cut by itself.
    p.layout.edges[0].support = ramp;
    p.layout.edges[1].support = ramp;
    p.layout.edges[3].support = ramp; // apart from the others: e3 has none
    Sim sim = make_sim(p.layout);
    json::Value doc = view::layout_json(sim);
    const auto &supports = at(doc, "supports").as_array();
    // 390 mm: round(2.17) = 2 pieces of 195 mm, 11 points each; 100 mm: one piece.
    ASSERT_EQ(supports.size(), 3u);
    EXPECT_EQ(keys(supports[0]), (std::vector<std::string>{"maker", "part_no", "points", "style"}));
    EXPECT_EQ(at(supports[0], "style").as_string(), "ramp");
    const auto &first = at(supports[0], "points").as_array();
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(json_text(first.front()), "[0.0,0.0,0.0]");
    // The first piece ends at 195, inside e1, so the cuts follow the joined stretch and not the
    // nodes. The second piece then runs across b to the end of e2 at 390.
    EXPECT_EQ(json_text(first.back()), "[195.0,0.0,0.0]");
    EXPECT_EQ(json_text(at(supports[1], "points").as_array().back()), "[390.0,0.0,0.0]");
    // 100 mm in 5 steps of 20 mm make 6 points; the 195 mm pieces take 10 steps of 19.5 mm.
    EXPECT_EQ(at(supports[2], "points").as_array().size(), 6u);

    // Only the piece on e4 disappears; the two on the joined stretch stay.
    p.layout.edges[3].support = KitRef{"Nobody", "0"};
    Sim unknown = make_sim(p.layout);
    EXPECT_EQ(at(view::layout_json(unknown), "supports").as_array().size(), 2u)
        << "a kit not in the catalogue gives nothing";
}

TEST(LayoutViewDocument, WallsWatersSquaresAndCovers) {
    Terrain t;
    Square sq;
    sq.outline = {{0, 0}, {100, 0}, {0, 100}};
    sq.level_mm = 5;
    sq.surface = RoadSurface::cobbles;
    Water w;
    w.outline = {{200, 0}, {300, 0}};
    t.squares = {sq};
    t.waters = {w}; // two points: no water
    GroundCover c;
    c.outline = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    c.kind = CoverKind::field;
    t.covers = {c};
    Wall wall;
    wall.points = {{0, 200}, {100, 200}};
    wall.high_mm = 40;
    wall.low_mm = 10;
    t.walls = {wall};
    Layout l;
    l.terrain = t;
    Sim sim = make_sim(l);
    json::Value doc = view::layout_json(sim);
    // Two points enclose no area. The one water is dropped, and with nothing left to list the key
    // goes too.
    EXPECT_EQ(member(doc, "waters"), nullptr);
    const auto &squares = at(doc, "squares").as_array();
    ASSERT_EQ(squares.size(), 1u);
    // The level of the square becomes the height of every corner. The triangles are indices into
    // the outline, so three corners give the single triangle 0, 1, 2.
    EXPECT_EQ(json_text(squares[0]),
              R"({"outline":[[0.0,0.0,5.0],[100.0,0.0,5.0],[0.0,100.0,5.0]],"surface":"cobbles",)"
              R"("triangles":[0,1,2]})");
    // Unlike a square, a ground cover is written in plan only, with no height in its points.
    EXPECT_EQ(json_text(at(doc, "covers")),
              R"([{"kind":"field","outline":[[0.0,0.0],[50.0,0.0],[50.0,50.0],[0.0,50.0]]}])");
    const auto &walls = at(doc, "walls").as_array();
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_EQ(at(walls[0], "style").as_string(), "natural_stone");
    // Top and foot have equally many points, so they can be paired by index to draw the face of
    // the wall.
    EXPECT_EQ(at(walls[0], "top").as_array().size(), at(walls[0], "foot").as_array().size());
    expect_key_order(doc, "doc");
}

TEST(LayoutViewDocument, FallsAtWaterSteps) {
    // A 200 × 100 river stepped across at x = 100.
    auto river = [](double beyond) {
        Water w;
        w.outline = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
        w.level_mm = 100;
        // The step line overshoots both banks by 10 mm, so it cuts the river from side to side.
        // `beyond` is the water level on one side of it; the other keeps the 100 mm of the river.
        w.steps = {WaterStep{{Vec2{100, -10}, Vec2{100, 110}}, beyond}};
        Layout l;
        l.terrain = Terrain{};
        l.terrain->waters = {w};
        return l;
    };
    Sim low = make_sim(river(100.3));
    EXPECT_EQ(member(view::layout_json(low), "falls"), nullptr) << "a drop under 0.5 mm";
    Sim high = make_sim(river(120));
    json::Value doc = view::layout_json(high);
    const auto &falls = at(doc, "falls").as_array();
    ASSERT_EQ(falls.size(), 1u);
    const auto &top = at(falls[0], "top").as_array();
    const auto &foot = at(falls[0], "foot").as_array();
    ASSERT_EQ(top.size(), 2u);
    // The top takes the higher of the two levels and the foot the lower, a fall of 20 mm. Here the
    // higher one is `beyond`.
    EXPECT_EQ(json_text(top[0].as_array()[2]), "120.0");
    EXPECT_EQ(json_text(foot[0].as_array()[2]), "100.0");
    EXPECT_EQ(json_text(top[0].as_array()[0]), "100.0") << "on the step line";
}

TEST(LayoutViewDocument, GroundGridUnderBuildings) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {400, 0}, {400, 300}, {0, 300}};
    b.z_mm = 60;
    l.boards.push_back(b);
    Building house;
    house.id = "house";
    house.maker = "Faller";
    house.part_no = "no-such-kit";
    house.pos = {200, 150};
    l.buildings.push_back(house);
    CableCar cable = test::cable_car();
    // The first station has no height of its own and must find the ground at the point where the
    // house stands. The second is given as 200.
    cable.stations = {CableStation{{200, 150}, std::nullopt}, CableStation{{350, 150}, 200.0}};
    l.cable_cars.push_back(cable);
    Terrain t;
    // Lifts the ground to 90 mm right under the house and the first station, 30 mm above the board
    // top. The checks below ask only for more than 60, so they do not depend on how the grid
    // spreads the hill.
    t.points = {HeightPoint{200, 150, 90}};
    l.terrain = t;
    Sim sim = make_sim(l);
    json::Value doc = view::layout_json(sim);
    const json::Value &ground = at(doc, "terrain");
    const std::size_t nx = static_cast<std::size_t>(at(ground, "nx").as_uint());
    const std::size_t ny = static_cast<std::size_t>(at(ground, "ny").as_uint());
    EXPECT_GE(nx, 2u);
    // One flat list holds the heights of the whole grid, so its length must be the product of both
    // counts.
    EXPECT_EQ(at(ground, "z").as_array().size(), nx * ny);
    const auto &buildings = at(doc, "buildings").as_array();
    ASSERT_EQ(buildings.size(), 1u);
    const double z = at(buildings[0], "pos").as_array()[2].as_double();
    EXPECT_GT(z, 60) << "stands on the raised ground, not on the board top";
    const json::Value &floors = at(at(doc, "cable_cars").as_array()[0], "floors");
    EXPECT_GT(floors.as_array()[0].as_array()[2].as_double(), 60) << "a station on the ground";
    expect_key_order(doc, "doc");

    l.terrain.reset();
    Sim flat = make_sim(l);
    EXPECT_EQ(member(view::layout_json(flat), "terrain"), nullptr) << "no terrain, no grid";
}

// The ground is kept between documents of an unchanged layout; an edit of
// the terrain, of the track or of a board changes the document, and undoing
// it gives the first one back.
TEST(LayoutViewDocument, KeptGroundFollowsEdits) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {400, 0}, {400, 300}, {0, 300}};
    b.z_mm = 60;
    l.boards.push_back(b);
    Building house;
    house.id = "house";
    house.maker = "Faller";
    house.part_no = "no-such-kit";
    house.pos = {200, 150};
    l.buildings.push_back(house);
    Terrain t;
    t.points = {HeightPoint{200, 150, 90}};
    l.terrain = t;
    Sim sim = make_sim(l);
    const std::string first = json_text(view::layout_json(sim));
    EXPECT_EQ(json_text(view::layout_json(sim)), first);
    // Writes a new document at each call and holds the simulator by reference, so it sees edits
    // made after this point.
    auto house_z = [&] {
        json::Value doc = view::layout_json(sim);
        return at(at(doc, "buildings").as_array()[0], "pos").as_array()[2].as_double();
    };
    const double z0 = house_z();

    // Changes the layout inside the simulator with no call to announce it. The next document has
    // to notice by itself that the ground it kept no longer fits.
    sim.layout.terrain->points[0].height_mm = 120;
    const std::string raised = json_text(view::layout_json(sim));
    EXPECT_NE(raised, first) << "a height point moved";
    EXPECT_GT(house_z(), z0);
    sim.layout.terrain->points[0].height_mm = 90;
    EXPECT_EQ(json_text(view::layout_json(sim)), first) << "the edit undone";

    sim.layout.boards[0].z_mm = 30;
    EXPECT_NE(json_text(view::layout_json(sim)), first) << "the board lowered";
    // Put back, because `sim` is compared with the first document again below.
    sim.layout.boards[0].z_mm = 60;

    // A second simulator of another layout in between does not mix them up.
    Layout other = l;
    // `l` still has the point at 90 mm, as the edits above went to the simulator's own layout. The
    // second simulator thus differs from the first in this one height.
    other.terrain->points[0].height_mm = 200;
    Sim sim2 = make_sim(other);
    const std::string second = json_text(view::layout_json(sim2));
    EXPECT_NE(second, first);
    EXPECT_EQ(json_text(view::layout_json(sim)), first);
    EXPECT_EQ(json_text(view::layout_json(sim2)), second);
}

TEST(LayoutViewDocument, GuideInsideARoadIsATape) {
    Plan p;
    p.node("a", 100, 200).node("b", 400, 200).edge("g", "a", "b");
    p.node("c", 100, 50).node("d", 400, 50).edge("h", "c", "d");
    // The road runs along y = 200 and is 100 mm wide, so it covers y from 150 to 250. Edge g lies
    // on its middle line, while h at y = 50 is well outside.
    p.layout.edges[0].guide = true; // inside the road
    p.layout.edges[1].guide = true; // out on the board
    Board b;
    b.outline = {{0, 0}, {600, 0}, {600, 400}, {0, 400}};
    p.layout.boards.push_back(b);
    Terrain t;
    Road r;
    r.points = {{0, 200}, {600, 200}};
    r.width_mm = 100;
    r.barrier_address = 7;
    t.roads = {r};
    p.layout.terrain = t;
    Sim sim = make_sim(p.layout);
    json::Value doc = view::layout_json(sim);
    const auto &roads = at(doc, "roads").as_array();
    ASSERT_EQ(roads.size(), 2u) << "the terrain road, then the strip under h";
    EXPECT_EQ(member(roads[0], "guide"), nullptr);
    // Checks that the two keys come together or not at all, not which of the two happens. An
    // address without crossings would have no barrier to work.
    EXPECT_EQ(member(roads[0], "barrier_address") != nullptr,
              member(roads[0], "crossings") != nullptr)
        << "the barrier address goes with crossings";
    EXPECT_EQ(json_text(at(roads[0], "surface")), R"("asphalt")");
    EXPECT_EQ(json_text(at(roads[1], "guide")), "true");
    // The guide inside the road gets a tape along the whole of g, from x = 100 to 400, in place of
    // a strip of its own.
    const auto &tapes = at(doc, "guide_tapes").as_array();
    ASSERT_EQ(tapes.size(), 1u);
    const auto &tape = at(tapes[0], "points").as_array();
    EXPECT_EQ(json_text(tape.front().as_array()[0]), "100.0");
    EXPECT_EQ(json_text(tape.back().as_array()[0]), "400.0");
    expect_key_order(doc, "doc");
}

} // namespace
} // namespace cv::sim

namespace cv::sim {
namespace {

// One row of an edit table: `what` labels a failure, and `edit` changes the layout the earlier
// rows left behind. An edit may hold locals of the test by reference, so the table must not
// outlive them.
struct Step {
    const char *what;
    std::function<void(Layout &)> edit;
};

// The record of `list` with the id, which the demo plan has.
template <class List> auto &find(List &list, std::string_view id) {
    // The result is dereferenced unchecked, so the id must still exist when the step runs: a step
    // that renames or deletes a record rules out looking it up before the next undo. Of several
    // records with one id the first is found.
    return *std::find_if(list.begin(), list.end(), [&](const auto &x) { return x.id == id; });
}

Step move_siding_end() {
    return {"move the siding's end", [](Layout &l) {
                // Node, geometry and length are changed together, since none of them follows from
                // the others by itself. The new line goes 850 mm across and 640 mm down, which
                // makes about 1064 mm.
                find(l.nodes, "n5").pos = {1850, -640, 0};
                Edge &e = find(l.edges, "e5");
                e.geometry = Straight{{1000, 0}, {1850, -640}};
                e.length_mm = length(e.geometry);
            }};
}

// A turnout t2 at n3 onto a new edge e6.
void add_turnout(Layout &l) {
    l.nodes.push_back({"n6", {1700, 1400, 0}});
    // Starts at the place of n3 and goes 300 mm back and 400 mm up, so it is 500 mm long. Its A
    // end is the one the turnout below takes as its second leg.
    l.edges.push_back(cv::test::straight("e6", "n3", "n6", {2000, 1000}, {1700, 1400}));
    l.turnouts.push_back(
        cv::test::turnout("t2", "n3", EdgeEnd{"e2", End::B}, {{"e3", End::A}, {"e6", End::A}}));
}

// Applies the steps in turn from `start`; after each, a simulator built
// after the one before and a copy of it write a fresh simulator's
// document, and `also` compares the two further.
void expect_documents_as_fresh(const Layout &start, const std::vector<Step> &steps,
                               const std::function<void(const Sim &carried, const Sim &fresh)> &also) {
    Layout l = start;
    // Writes one document before the first edit, so that the first successor is built from a
    // simulator that has been in use.
    Sim before = make_sim(l);
    (void)view::layout_json(before);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(l);
        Sim fresh = make_sim(l);
        // Built from the same layout as `fresh`, but given the predecessor, from which it may take
        // over elements. Whatever it takes must not show in the result.
        auto carried = Sim::create(l, SimConfig{}, &before);
        // A failure here leaves this helper and not the test that called it, so the remaining
        // steps are skipped.
        ASSERT_TRUE(carried.ok()) << carried.error();
        // A copy carries what the one it copies carried.
        const Sim copy = *carried;
        const std::string want = json_text(view::layout_json(fresh));
        EXPECT_EQ(json_text(view::layout_json(copy)), want);
        EXPECT_EQ(json_text(view::layout_json(*carried)), want);
        also(*carried, fresh);
        // Comes last, as `also` still reads the carried simulator. Each step thus builds on the
        // one before, and an element taken over wrongly can be passed on through several edits.
        before = std::move(*carried);
    }
}

// A simulator built after the one before takes over the elements of the
// edges and turnouts an edit left as they were: its documents, and its
// fouling areas, are a fresh simulator's after every edit of the table.
TEST(LayoutViewDocument, AfterEachEditAsAFreshSimulatorsDocument) {
    Layout start = demo::layout();
    start.edges[2].ballast = BallastColour::basalt; // colours blending towards n2 and n3
    // Each row rules out a shortcut in matching old elements to new ones. Deleting or swapping
    // edges shifts their places, so an index is not enough; the doubled edge makes an id
    // ambiguous, and moving the second copy makes the two differ. The undo rows bring back the
    // start, which is held by reference. The row with nothing changed lets everything be taken
    // over.
    const std::vector<Step> steps{
        move_siding_end(),
        {"move the turnout's node by a hair", [&](Layout &l) { find(l.nodes, "n1").pos.y = 1e-9; }},
        {"delete an edge", [&](Layout &l) { l.edges.erase(l.edges.begin() + 3); }},
        {"undo", [&](Layout &l) { l = start; }},
        {"two edges swap places", [](Layout &l) { std::swap(l.edges[1], l.edges.back()); }},
        {"an edge twice, one id for both", [](Layout &l) { l.edges.push_back(find(l.edges, "e5")); }},
        {"the second of them moved", [](Layout &l) { l.edges.back().height_a += 5; }},
        {"undo", [&](Layout &l) { l = start; }},
        {"add a turnout", add_turnout},
        {"another sleeper kind for the plan", [](Layout &l) { l.settings.sleepers = SleeperKind::concrete; }},
        {"nothing", [](Layout &) {}},
    };
    // Compared as they stand in the simulators, without the rounding that a document's text
    // brings.
    expect_documents_as_fresh(start, steps, [](const Sim &carried, const Sim &fresh) {
        EXPECT_EQ(carried.fouling_areas, fresh.fouling_areas);
    });
}

} // namespace
} // namespace cv::sim

namespace cv::sim {
namespace {

// The sections and blocks an edit left alone are taken over too: after
// every edit of the table the document, the state report and the block
// summary of a simulator built after the one before are a fresh one's.
TEST(LayoutViewDocument, SectionsAndBlocksAfterEachEditAsAFreshSimulators) {
    const Layout start = demo::layout();
    // The rows go on from one another until an undo. Up to the first, sections change their
    // address, their stretch or their edge, down to an edge that does not exist. The next group
    // changes which sections a block has and which ids are taken, and ends with two sections
    // called s5. The last adds track with a section and block of its own, then moves a node.
    const std::vector<Step> steps{
        move_siding_end(),
        {"a section's new address", [&](Layout &l) { find(l.sections, "s2").address = 40; }},
        {"a section's stretch shortened: its block gets the rest as a gap",
         [&](Layout &l) { find(l.sections, "s3").intervals[0].to_mm /= 2; }},
        {"a section moved to another edge", [&](Layout &l) { find(l.sections, "s1").intervals[0].edge = "e4"; }},
        {"a section naming no edge", [&](Layout &l) { find(l.sections, "s0").intervals[0].edge = "gone"; }},
        {"delete an edge", [&](Layout &l) { l.edges.erase(l.edges.begin() + 3); }},
        {"undo", [&](Layout &l) { l = start; }},
        {"a block takes a second section", [&](Layout &l) { find(l.blocks, "B1").sections.push_back("s2"); }},
        {"a block renamed", [&](Layout &l) { find(l.blocks, "B4").id = "B9"; }},
        {"a block deleted", [&](Layout &l) { l.blocks.erase(l.blocks.begin()); }},
        {"a section deleted", [&](Layout &l) { l.sections.erase(l.sections.begin() + 2); }},
        {"two sections of one id", [&](Layout &l) { find(l.sections, "s4").id = "s5"; }},
        {"undo", [&](Layout &l) { l = start; }},
        {"add a turnout", [&](Layout &l) {
             add_turnout(l);
             // Covers the first 200 of the 500 mm of the new edge. The turnout has to be added
             // first, as it brings e6 into the layout.
             Section s;
             s.id = "s6";
             s.intervals = {{"e6", 0, 200}};
             l.sections.push_back(s);
             // Copies the last block to inherit its other fields, then replaces the id and the
             // sections, so that no section ends up in two blocks.
             Block b = l.blocks.back();
             b.id = "B6";
             b.sections = {"s6"};
             l.blocks.push_back(b);
         }},
        {"move a node a section's edge is fitted to", [&](Layout &l) { find(l.nodes, "n3").pos.x += 3; }},
        {"nothing", [](Layout &) {}},
    };
    // Neither simulator has been run, so a difference in the reports can come only from how the
    // two were built.
    expect_documents_as_fresh(start, steps, [](const Sim &carried, const Sim &fresh) {
        EXPECT_EQ(json_text(carried.state_report()), json_text(fresh.state_report()));
        EXPECT_EQ(json_text(carried.layout_summary()), json_text(fresh.layout_summary()));
    });
}

} // namespace
} // namespace cv::sim
