// Reading Orvinta's drawn track plan into elements, runs and attachments.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "cv/orvinta/schematic.hpp"

namespace cv::ov {
namespace {

using json::Value;

// Checks how a drawn plan becomes a graph. Track cells that meet are joined into runs, standalone
// elements such as switches become nodes whose ports link to those runs, and blocks and sensors
// are attached to the stretch of run they lie on. Each test writes a small plan as JSON, reads it
// with Schematic::from_plan and looks at the runs, their ends and what they carry. parsed records
// a failed parse and returns a default Value.
Value parsed(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? *v : Value();
}

// A plan from placements and types written as JSON arrays.
Schematic plan(std::string_view placements, std::string_view types = "[]") {
    // Doubled braces come out as single ones. Both arguments are pasted in as they are, so each
    // has to be a complete JSON array.
    return Schematic::from_plan(
        parsed(fmt::format(R"({{"placements":{},"element_types":{}}})", placements, types)));
}

// A two-port element lying east-west in its own frame: port "a" west, "b" east.
constexpr std::string_view kTwoPort =
    R"([{"type_id":"x","plugin_id":"switch","category":"standalone",
  "natural_axis":"ew","topology":{"ports":{"b":{"edge":"e"},"a":{"edge":"w"},"z":{"cell":1}},
  "paths":{"p":[["a","b"],["a","zz"]]}}},
  {"type_id":"blk","plugin_id":"block"}])";

TEST(Schematic, NothingReadableGivesAnEmptyGraph) {
    // The last text does hold a track piece, but one without a cell, so it can't be put anywhere
    // and leaves no run.
    for (std::string_view text : {R"({})", R"({"placements":{}})", R"([])",
                                  R"({"placements":[{"element_type":"core.track"}]})"}) {
        Schematic s = Schematic::from_plan(parsed(text));
        EXPECT_EQ(s, Schematic{}) << text;
    }
}

// Rows count downwards: the curve at (0,0) opens south and east, and the other three close the
// ring. No element port or open end offers a place to start, so the run needs an end kind of its
// own.
TEST(Schematic, ClosedCircleIsOneLoopRunCarryingItsBlock) {
    Schematic s = plan(R"([
      {"placement_id":"1","element_type":"core.track","geometry":{"cell":[0,0]},"form":"curve","orientation":"se"},
      {"placement_id":"2","element_type":"core.track","geometry":{"cell":[1,0]},"form":"curve","orientation":"sw"},
      {"placement_id":"3","element_type":"core.track","geometry":{"cell":[1,1]},"form":"curve","orientation":"nw"},
      {"placement_id":"4","element_type":"core.track","geometry":{"cell":[0,1]},"form":"curve","orientation":"ne"},
      {"placement_id":"b1","element_type":"blk","geometry":{"cell":[0,0]},"domain_ref":"B"},
      {"placement_id":"b2","element_type":"blk","geometry":{"cell":[1,0]},"domain_ref":"B"},
      {"placement_id":"b3","element_type":"blk","geometry":{"cell":[1,1]},"domain_ref":"B"},
      {"placement_id":"b4","element_type":"blk","geometry":{"cell":[0,1]},"domain_ref":"B"}])",
                       kTwoPort);
    ASSERT_EQ(s.runs.size(), 1u);
    const SchematicRun &r = s.runs[0];
    EXPECT_EQ(r.a, RunEnd{RunEnd::Loop{}});
    EXPECT_EQ(r.b, RunEnd{RunEnd::Loop{}});
    EXPECT_EQ(r.track_count, 4u);
    // Four placements name the same block B on neighbouring pieces, so they merge into one
    // attachment from piece 0 to piece 3.
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0],
              (RunAttachment{"B", 0, 3, AttachmentKind::Block, AttachmentSide::Unknown}));
}

TEST(Schematic, ElementsFacingEachOtherShareAnEmptyRun) {
    Schematic s = plan(R"([
      {"placement_id":"e1","element_type":"x","geometry":{"cell":[0,0]},"domain_ref":"S1"},
      {"placement_id":"e2","element_type":"x","geometry":{"cell":[1,0]}}])",
                       kTwoPort);
    ASSERT_EQ(s.elements.size(), 2u);
    const SchematicElement &e = s.elements[0];
    // Ports are sorted by name: the JSON gives b before a. Links, directions and paths all use the
    // index in this order.
    EXPECT_EQ(e.ports, (std::vector<std::string>{"a", "b"})); // "z" has no edge
    EXPECT_EQ(e.port_dirs, (std::vector<CellDir>{CellDir::w, CellDir::e}));
    // The pair a to zz is dropped because zz is no port. The two numbers are port indexes, a = 0
    // and b = 1.
    EXPECT_EQ(e.paths, (std::vector<ElementPath>{{"p", 0, 1}}));
    EXPECT_EQ(e.domain_ref, std::optional<std::string>("S1"));
    EXPECT_TRUE(e.is_switch);
    // One open run west of the first element, one between the two, and one open run east of the
    // second.
    ASSERT_EQ(s.runs.size(), 3u);
    // links[i] is the index of the run at port i. Port 1 of the first element and port 0 of the
    // second have to name the same run.
    const std::size_t shared = e.links[1];
    EXPECT_EQ(s.elements[1].links[0], shared);
    // Ports that face each other directly still get a run, only without track, so a walk can go
    // from element to element by runs alone.
    EXPECT_EQ(s.runs[shared].track_count, 0u);
    // A port end is written as element index, then port index: element 0 by its port b, and on the
    // other side element 1 by its port a.
    EXPECT_EQ(s.runs[shared].a, RunEnd{(RunEnd::Port{0, 1})});
    EXPECT_EQ(s.runs[shared].b, RunEnd{(RunEnd::Port{1, 0})});
    EXPECT_EQ(s.runs[e.links[0]].b, RunEnd{RunEnd::Open{}});
}

// Connector X joins t1 to t2 although their cells are far apart. Y is named by both ends of t3 and
// by one end of t4, which makes three. The "ab" on t2 is no endpoint and isn't counted, or the
// message would say 4.
TEST(Schematic, BufferStopsAndConnectors) {
    Schematic s = plan(R"([
      {"placement_id":"e1","element_type":"x","geometry":{"cell":[0,0]}},
      {"placement_id":"t1","element_type":"core.track","geometry":{"cell":[1,0]},
       "connections":[{"endpoint":"b","connector":"X"}]},
      {"placement_id":"t2","element_type":"core.track","geometry":{"cell":[50,9]},
       "connections":[{"endpoint":"a","connector":"X"},{"endpoint":"b","bumper":true},{"endpoint":"ab","connector":"Y"}]},
      {"placement_id":"t3","element_type":"core.track","geometry":{"cell":[70,0]},
       "connections":[{"endpoint":"a","connector":"Y"},{"endpoint":"b","connector":"Y"}]},
      {"placement_id":"t4","element_type":"core.track","geometry":{"cell":[80,0]},
       "connections":[{"endpoint":"a","connector":"Y"}]}])",
                       kTwoPort);
    ASSERT_EQ(s.elements.size(), 1u);
    const SchematicRun &east = s.runs[s.elements[0].links[1]];
    EXPECT_EQ(east.track_count, 2u); // t1, then t2 through the connector
    EXPECT_EQ(east.b, RunEnd{RunEnd::BufferStop{}});
    EXPECT_EQ(s.problems,
              (std::vector<std::string>{
                  "connector \"Y\" is used by 3 track ends, not two: it joins nothing"}));
    // t3 and t4 stay runs of their own, open at both ends.
    ASSERT_EQ(s.runs.size(), 4u);
    EXPECT_EQ(s.runs[3].a, RunEnd{RunEnd::Open{}});
    EXPECT_EQ(s.runs[3].track_count, 1u);
}

// The type's port faces north in its own frame, and turns go clockwise: one quarter gives e, two
// give s, three give w.
TEST(Schematic, TurnsAndMirroringSetPortDirections) {
    struct Case {
        std::string_view placement_extra;
        std::string_view type_extra;
        CellDir north_port; // where the port with edge "n" faces
    };
    // Angles are taken down to whole quarters: 45 gives none, while −45 goes to −1, which is the
    // same as three. With "side":"left", the single turn to e ends at w only if the type is
    // mirrorable.
    const Case cases[] = {
        {R"("orientation":"ns")", R"("natural_axis":"ew")", CellDir::w}, // three quarter turns
        {R"("rotation":45)", "", CellDir::n},
        {R"("rotation":-45)", "", CellDir::w},
        {R"("rotation":360)", "", CellDir::n},
        {R"("rotation":90,"side":"left")", R"("mirrorable":true)", CellDir::w},
        {R"("rotation":90,"side":"left")", "", CellDir::e}, // not mirrorable
        {R"("orientation":"ns","rotated_180":true)", "", CellDir::s},
        {R"("orientation":"x-nesw")", "", CellDir::w}, // −45: three quarters
    };
    for (const Case &c : cases) {
        // The comma is added only when the case has type text, as a stray one would make the JSON
        // invalid.
        std::string types = fmt::format(
            R"([{{"type_id":"t","category":"standalone",{}{}"topology":{{"ports":{{"p":{{"edge":"n"}}}}}}}}])",
            c.type_extra, c.type_extra.empty() ? "" : ",");
        // The placement has no placement_id, and an element is still made from it.
        Schematic s = plan(fmt::format(R"([{{"element_type":"t","geometry":{{"cell":[0,0]}},{}}}])",
                                       c.placement_extra),
                           types);
        ASSERT_EQ(s.elements.size(), 1u) << c.placement_extra;
        EXPECT_EQ(s.elements[0].port_dirs[0], c.north_port)
            << c.placement_extra << " " << c.type_extra;
    }
}

TEST(Schematic, PortCellFollowsTheFootprint) {
    // Footprint 3, three quarter turns: cell 0 lies at (X, Y + 2) and faces n.
    const std::string_view types =
        R"([{"type_id":"t","category":"standalone","natural_axis":"ew","footprint":{"w":3},
      "topology":{"ports":{"p":{"edge":"e","cell":0}}}}])";
    // The footprint of three cells stands upright after the turns, covering rows 20 to 22. Cell 0
    // is the lowest, at (10,22), so its port looks at the track in (10,21).
    Schematic s = plan(
        R"([{"placement_id":"e","element_type":"t","geometry":{"cell":[10,20]},"orientation":"ns"},
      {"placement_id":"t","element_type":"core.track","geometry":{"cell":[10,21]},"orientation":"ns",
       "connections":[{"endpoint":"a","bumper":true}]}])",
        types);
    // A single run proves that the track was joined to the port. Had the port been placed at the
    // element's own cell (10,20), the track would be a second run.
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].track_count, 1u);
    EXPECT_EQ(s.runs[0].b, RunEnd{RunEnd::BufferStop{}});
}

// Stepping past the largest or smallest cell would overflow a signed integer, which C++ leaves
// undefined. If it wrapped round instead, pieces at opposite edges of the grid could be joined.
TEST(Schematic, CellsAtTheEdgeOfTheGridHaveNoNeighbourBeyond) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::string_view types =
        R"([{"type_id":"t","category":"standalone","natural_axis":"ew","footprint":{"w":3},
      "topology":{"ports":{"p":{"edge":"e","cell":2},"q":{"edge":"w","cell":-1}}}}])";
    // In the format, {0} is the largest value and {1} the smallest. The fifth piece lies at the
    // largest value plus one, which no 64-bit signed integer holds, so it is left out.
    Schematic s = plan(fmt::format(R"([
      {{"placement_id":"1","element_type":"core.track","geometry":{{"cell":[{0},{1}]}},"form":"diagonal"}},
      {{"placement_id":"2","element_type":"core.track","geometry":{{"cell":[{1},{0}]}},"form":"diagonal","orientation":"nwse"}},
      {{"placement_id":"3","element_type":"t","geometry":{{"cell":[{0},0]}}}},
      {{"placement_id":"4","element_type":"t","geometry":{{"cell":[{1},0]}}}},
      {{"placement_id":"5","element_type":"core.track","geometry":{{"cell":[9223372036854775808,0]}}}}])",
                                   max, min),
                       types);
    // Placements 3 and 4. Their ports lie on cells 2 and −1 of the footprint, so one of them falls
    // outside the grid in each case.
    ASSERT_EQ(s.elements.size(), 2u);
    // Two diagonals that join nothing, plus two elements with two ports each: 2 + 4 = 6.
    ASSERT_EQ(s.runs.size(), 6u);
    for (const SchematicRun &r : s.runs) {
        EXPECT_EQ(r.b, RunEnd{RunEnd::Open{}});
        EXPECT_LE(r.track_count, 1u);
    }
}

TEST(Schematic, AttachmentsFollowOrderAndSides) {
    // Two pieces share id "t" and cell (1,0): file order holds and the later
    // one carries what is placed in the cell. The run from the element enters
    // each piece by its west end.
    Schematic s =
        plan(R"([
      {"placement_id":"t","element_type":"core.track","geometry":{"cell":[1,0]},"orientation":"ns"},
      {"placement_id":"t","element_type":"core.track","geometry":{"cell":[1,0]}},
      {"placement_id":"u","element_type":"core.track","geometry":{"cell":[2,0]}},
      {"placement_id":"v","element_type":"core.track","geometry":{"cell":[3,0]}},
      {"placement_id":"e1","element_type":"x","geometry":{"cell":[0,0]}},
      {"placement_id":"k1","element_type":"blk","geometry":{"cell":[1,0]},"domain_ref":"B","side_a":"w"},
      {"placement_id":"k2","element_type":"blk","geometry":{"cell":[9,9]},"attached_to":"u","domain_ref":"B"},
      {"placement_id":"k3","element_type":"blk","geometry":{"cell":[3,0]},"domain_ref":"B"},
      {"placement_id":"k4","element_type":"blk","geometry":{"cell":[3,0]}},
      {"placement_id":"s1","element_type":"sen","geometry":{"cell":[2,0]},"domain_ref":"S","side_a":"w"},
      {"placement_id":"s2","element_type":"nope","geometry":{"cell":[2,0]},"domain_ref":"S"}])",
             R"([{"type_id":"x","plugin_id":"switch","category":"standalone","natural_axis":"ew",
        "topology":{"ports":{"b":{"edge":"e"},"a":{"edge":"w"}}}},
        {"type_id":"blk","plugin_id":"block"},{"type_id":"sen","plugin_id":"sensor"}])");
    // The type of s2 isn't in the list. Its name is collected here, and s2 itself is not attached.
    EXPECT_EQ(s.unknown_types, (std::set<std::string>{"nope"}));
    const SchematicRun &east = s.runs[s.elements[0].links[1]];
    EXPECT_EQ(east.track_count, 3u);
    // One for B and one for S. k4 names no block and so adds nothing.
    ASSERT_EQ(east.attachments.size(), 2u);
    // B covers pieces 0 to 2: k1 lies on the first, k2 belongs to u through attached_to although
    // its cell is (9,9), and k3 lies on v. The side comes from k1 alone: its side_a is w, the end
    // by which the run enters.
    EXPECT_EQ(east.attachments[0],
              (RunAttachment{"B", 0, 2, AttachmentKind::Block, AttachmentSide::Yes}));
    // s1 has the same side_a as k1, yet the sensor's side stays Unknown.
    EXPECT_EQ(east.attachments[1],
              (RunAttachment{"S", 1, 1, AttachmentKind::Sensor, AttachmentSide::Unknown}));
}

TEST(Schematic, PanelNamesAndDefaultPanel) {
    Schematic s = Schematic::from_plan(
        parsed(R"({"panels":[{"id":"P","name":"One"},{"id":"P","name":"Two"},{"id":1,"name":"x"}],
      "placements":[{"placement_id":"a","element_type":"core.track","geometry":{"cell":[0,0]}},
                    {"placement_id":"b","element_type":"core.track","panel":"00000000-0000-0000-0000-000000000001","geometry":{"cell":[1,0]}},
                    {"placement_id":"c","element_type":"core.track","panel":"P","geometry":{"cell":[2,0]}}]})"));
    // For a repeated id the later name wins, and the entry whose id is a number is skipped.
    EXPECT_EQ(s.panel_names, (std::map<std::string, std::string>{{"P", "Two"}}));
    // c lies right beside b at (2,0), but on panel P. Neighbouring cells join only within one
    // panel, so c gets a run of its own.
    ASSERT_EQ(s.runs.size(), 2u);
    EXPECT_EQ(s.runs[0].track_count, 2u); // a and b on the default panel
    EXPECT_EQ(s.runs[1].track_count, 1u);
}

} // namespace
} // namespace cv::ov
