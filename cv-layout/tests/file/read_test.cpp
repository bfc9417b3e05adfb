// Reading layout and trains files: the defaults of absent keys, the forms
// each key accepts, and a table of faulty files with their exact messages.

#include <string>

#include <gtest/gtest.h>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv {
namespace {

// A layout file around `members` (text inside the root object, after the
// required keys), with one node and one edge for records to refer to.
std::string layout_with(const std::string &members) {
    // `members` goes after the edge list, with a comma put in only when there is text, so an empty
    // string still gives valid JSON. Node n1 has its position as an object and n2 as an array, so
    // both forms are read on each call. Cases that need a dangling reference must name ids other
    // than n1, n2 and e1, such as n9 or e9.
    return R"({"format_version": 1, "name": "t",
      "nodes": [{"id": "n1", "pos": {"x": 0, "y": 0, "z": 0}}, {"id": "n2", "pos": [100, 0, 0]}],
      "edges": [{"id": "e1", "a": "n1", "b": "n2", "length_mm": 100,
                 "geometry": {"kind": "straight", "from": {"x": 0, "y": 0}, "to": {"x": 100, "y": 0}},
                 "source": {"index": 1, "part_no": "x"}}])" +
           (members.empty() ? std::string() : ", " + members) + "}";
}

// Puts `extra` inside the edge object, after `source`. Unlike `layout_with` it adds no comma, so
// `extra` must bring its own, as in `, "tunnel": null`. Both ends name n1, so the edge's node
// references resolve with a single node.
std::string edge_with(const std::string &extra) {
    return R"({"format_version": 1, "name": "t", "nodes": [{"id": "n1", "pos": [0, 0, 0]}],
      "edges": [{"id": "e1", "a": "n1", "b": "n1", "length_mm": 0,
                 "geometry": {"kind": "straight", "from": [0, 0], "to": [0, 0]},
                 "source": [1, "x"])" +
           extra + "}]}";
}

// The members own their strings because many texts are joined at run time by `layout_with`,
// `edge_with` or the `vehicle` lambda further down.
struct Bad {
    std::string text;
    // Matched as a whole, so positions count too: the x in `{"format_version": 1} x` is the 23rd
    // character, counted from 1.
    std::string message;
};

// The expected messages also fix the order of the checks: JSON syntax, then the version, then the
// records, then the references between records. So `{"format_version": 2, "name": 5}` complains of
// the version and not of the name. The prefix tells the stage: `json:` for syntax and records,
// `damaged layout:` for the checks after reading.
TEST(LayoutFileRead, FaultyFilesGiveTheirExactMessages) {
    // A version that is absent, negative, a string or written as 1.0 is reported as 0. 4294967297
    // is 2^32 + 1 and would pass as 1 if cut to 32 bits, so it must be refused with its full
    // value. At the root a bad value is reported before a missing key: with `name` absent and
    // `turnouts` set to 2, the message is about the 2. Of two bad values there, the first in the
    // text wins.
    const Bad cases[] = {
        {"{", "json: EOF while parsing an object at line 1 column 1"},
        {R"({"format_version": 1} x)", "json: trailing characters at line 1 column 23"},
        // Version check, before any record is read.
        {R"({"format_version": 2, "name": 5})",
         "unsupported format_version 2 (this build reads 1)"},
        {R"({"name": "x"})", "unsupported format_version 0 (this build reads 1)"},
        {R"({"format_version": 1.0})", "unsupported format_version 0 (this build reads 1)"},
        {R"({"format_version": -1})", "unsupported format_version 0 (this build reads 1)"},
        {R"({"format_version": "1"})", "unsupported format_version 0 (this build reads 1)"},
        {R"({"format_version": 4294967297, "name": "x", "nodes": [], "edges": []})",
         "unsupported format_version 4294967297 (this build reads 1)"},
        {R"([1, "x", "", null, [], [], []])", "unsupported format_version 0 (this build reads 1)"},
        {"7", "unsupported format_version 0 (this build reads 1)"},
        // Root keys.
        {R"({"format_version": 1, "name": "x", "edges": []})", "json: missing field `nodes`"},
        {R"({"format_version": 1, "edges": []})", "json: missing field `name`"},
        {R"({"format_version": 1, "name": "x", "Nodes": [], "edges": []})",
         "json: missing field `nodes`"},
        {R"({"format_version": 1, "name": 5, "nodes": [], "edges": []})",
         "json: invalid type: integer `5`, expected a string"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": {}})",
         "json: invalid type: map, expected a sequence"},
        {layout_with(R"("settings": null)"),
         "json: invalid type: null, expected struct LayoutSettings"},
        {layout_with(R"("turnouts": null)"), "json: invalid type: null, expected a sequence"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": 1, "turnouts": 2})",
         "json: invalid type: integer `1`, expected a sequence"},
        {R"({"format_version": 1, "nodes": [], "edges": [], "turnouts": 2})",
         "json: invalid type: integer `2`, expected a sequence"},
        // Track graph.
        {R"({"format_version": 1, "name": "x", "nodes": [["n1"]], "edges": []})",
         "json: invalid length 1, expected struct Node with 2 elements"},
        {R"({"format_version": 1, "name": "x", "nodes": [{"id": "n", "pos": {"x": 0, "y": 0}}], "edges": []})",
         "json: missing field `z`"},
        {edge_with(R"(, "height_a": null)"), "json: invalid type: null, expected f64"},
        {edge_with(R"(, "tunnel": null)"), "json: invalid type: null, expected a boolean"},
        {edge_with(R"(, "support": {"maker": "m"})"), "json: missing field `part_no`"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": [{"id": "e", "geometry": 1, "length_mm": 1}]})",
         "json: invalid type: integer `1`, expected internally tagged enum Geometry"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": [{"id": "e"}]})",
         "json: missing field `a`"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": [{"id": "e", "b": "n"}]})",
         "json: missing field `a`"},
        {edge_with(R"(, "rails": {"used": 0})"), "json: invalid type: integer `0`, expected unit"},
        {edge_with(R"(, "rails": {"used": {}})"), "json: invalid type: map, expected unit"},
        {edge_with(R"(, "rails": "Used")"),
         "json: unknown variant `Used`, expected one of `new`, `used`, `rusty`"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": [{"id": "e", "a": "n", "b": "n",
            "geometry": {"kind": "straight", "from": [0, 0], "to": [0, 0]}, "length_mm": 1, "source": [3.0, "x"]}]})",
         "json: invalid type: floating point `3.0`, expected usize"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": [{"id": "e", "a": "n", "b": "n",
            "geometry": {"kind": "straight", "from": [0, 0], "to": [0, 0]}, "length_mm": 1, "source": [1]}]})",
         "json: invalid length 1, expected struct PieceRef with 4 elements"},
        // Turnouts, tables, sections.
        {layout_with(
             R"("turnouts": [{"id": "t", "node": "n1", "part_no": "p", "positions": [], "default_position": "a"}])"),
         "json: missing field `legs`"},
        {layout_with(
             R"("turnouts": [{"id": "t", "node": "n1", "part_no": "p", "legs": [], "positions": [],
            "default_position": "a", "ports": [{"address": 70000}]}])"),
         "json: invalid value: integer `70000`, expected u16"},
        {layout_with(R"("turnouts": [["t", "n1", "p"]])"),
         "json: invalid length 3, expected struct Turnout with 13 elements"},
        {layout_with(
             R"("turnouts": [{"id": "t", "node": "n1", "part_no": "p", "legs": [], "positions": [],
            "default_position": "a", "switch_time_ms": 2.5}])"),
         "json: invalid type: floating point `2.5`, expected u64"},
        {layout_with(R"("gaps": [{"id": "g", "edge": "e1", "offset_mm": 1, "rail": "Left"}])"),
         "json: unknown variant `Left`, expected one of `both`, `left`, `right`"},
        {layout_with(R"("gaps": [{"id": "g", "edge": "e1", "offset_mm": 1, "rail": null}])"),
         "json: invalid type: null, expected string or map"},
        {layout_with(
             R"("tables": [{"id": "x", "part_no": "p", "kind": {}, "positions": [], "default_position": "",
            "bridge_width_mm": 0}])"),
         "json: invalid value: map, expected map with a single key"},
        {layout_with(
             R"("tables": [{"id": "x", "part_no": "p", "kind": "turn", "positions": [], "default_position": "",
            "bridge_width_mm": 0, "ov_turn": [[1, null, "red"]]}])"),
         "json: invalid type: sequence, expected struct TableOp"},
        {layout_with(
             R"("tables": [{"id": "x", "part_no": "p", "kind": "turn", "positions": [], "default_position": "",
            "bridge_width_mm": 0, "ov_turn": [{"address": -1}]}])"),
         "json: missing field `color`"},
        {layout_with(
             R"("tables": [{"id": "x", "part_no": "p", "kind": "turn", "positions": [], "default_position": "",
            "bridge_width_mm": 0, "ov_turn": [{"color": "red", "interface": null}]}])"),
         "json: missing field `address`"},
        {layout_with(R"("sections": [{"id": "s", "intervals": [], "power": "output"}])"),
         "json: invalid type: unit variant, expected newtype variant"},
        {layout_with(R"("sections": [{"id": "s", "intervals": [], "power": {"output": 2}}])"),
         "json: invalid type: integer `2`, expected a string"},
        {layout_with(R"("blocks": [{"id": "b", "sections": [], "side_a": null}])"),
         "json: invalid type: null, expected struct Approach"},
        // Objects and settings.
        {layout_with(R"("drawings": [{"layer": "", "points": [], "fill": [1, 2]}])"),
         "json: invalid length 2, expected an array of length 3"},
        {layout_with(R"("drawings": [{"layer": "", "points": [], "fill": [1, 2, 256]}])"),
         "json: invalid value: integer `256`, expected u8"},
        {layout_with(R"("boards": [{"outline": [], "free_spans": [[1, 2, 3]]}])"),
         "json: invalid length 3, expected fewer elements in array"},
        {layout_with(R"("boards": [{"outline": [], "free_spans": [[1]]}])"),
         "json: invalid length 1, expected an array of length 2"},
        {layout_with(R"("boards": [{"outline": [], "free_sides": [1.0]}])"),
         "json: invalid type: floating point `1.0`, expected usize"},
        {layout_with(R"("boards": [["b"]])"),
         "json: invalid length 1, expected struct Board with 15 elements"},
        {layout_with(R"("signals": [["s"]])"),
         "json: invalid length 2, expected struct Signal with 9 elements"},
        {layout_with(R"("outputs": [{"id": "o", "port": null}])"),
         "json: invalid type: null, expected struct Port"},
        {layout_with(R"("buildings": [{"id": "h", "maker": "m", "part_no": "p", "pos": [0, 0],
            "placeholder": {"length_mm": 1, "width_mm": 1}}])"),
         "json: missing field `height_mm`"},
        {layout_with(R"("photos": [{"id": "p"}])"), "json: missing field `path`"},
        {layout_with(R"("scenes": [{"id": "s", "pos": [0, 0], "note": null}])"),
         "json: invalid type: null, expected a string"},
        {layout_with(R"("settings": {"wagon_group": "AB"})"),
         "json: invalid value: string \"AB\", expected a character"},
        {layout_with(R"("settings": {"trailing": "Merge"})"),
         "json: unknown variant `Merge`, expected one of `switch_over`, `short`, `merge`"},
        {layout_with(R"("settings": {"reference_parts": [{"part_no": "p", "count": 3.0}]})"),
         "json: invalid type: floating point `3.0`, expected u32"},
        {layout_with(R"("sources": [{"file": "f", "format": "x", "format_version": 4294967296}])"),
         "json: invalid value: integer `4294967296`, expected u32"},
        {layout_with(R"("templates": [{"id": "t", "generator": "g"}])"),
         "json: missing field `params`"},
        {layout_with(
             R"("magnets": [{"id": "m", "edge": "e1", "offset_mm": 0, "lateral_mm": 0, "code": "Sn"}])"),
         "json: Sn: a magnet sequence is written with N and S"},
        {layout_with(
             R"("magnets": [{"id": "m", "edge": "e1", "offset_mm": 0, "lateral_mm": 0, "code": ""}])"),
         "json: : a magnet sequence is written with N and S"},
        {layout_with(
             R"("magnets": [{"id": "m", "edge": "e1", "offset_mm": 0, "lateral_mm": 0, "code": 5}])"),
         "json: invalid type: integer `5`, expected a string"},
        {layout_with(
             R"("ir_modules": [{"id": "i", "outputs": [], "states": [{"name": "s", "sends": [[{"cmd": "x",
            "range": "long"}]]}], "default_state": "s"}])"),
         "json: unknown variant `long`, expected `normal` or `short`"},
        // The reference check after the repairs.
        {layout_with(
             R"("turnouts": [{"id": "t", "node": "n9", "part_no": "p", "legs": [], "positions": [],
            "default_position": "a"}])"),
         "damaged layout: turnout t is at node n9, which is not in the file"},
        {layout_with(
             R"("turnouts": [{"id": "t", "node": "n1", "part_no": "p", "legs": [{"name": "l",
            "end": {"edge": "e9", "end": "B"}}], "positions": [], "default_position": "a"}])"),
         "damaged layout: turnout t names edge e9, which is not in the file"},
        {R"({"format_version": 1, "name": "x", "nodes": [], "edges": [{"id": "e", "a": "n", "b": "n",
            "geometry": {"kind": "straight", "from": [0, 0], "to": [0, 0]}, "length_mm": 1, "source": [1, "x"]}]})",
         "damaged layout: edge e ends at node n, which is not in the file"},
        {R"({"format_version": 1, "name": "x", "nodes": [{"id": "n", "pos": [0, 0, 0]}], "edges": [{"id": "e",
            "a": "n", "b": "n", "geometry": {"kind": "straight", "from": [0, 0], "to": [0, 0]}, "length_mm": -0.5,
            "source": [1, "x"]}]})",
         "damaged layout: edge e has length -0.5"},
    };
    for (const Bad &c : cases) {
        auto r = layout_from_json(c.text);
        // A text that reads without error ends the test here, since there is then no error to ask
        // for. The text is printed because all cases share this line.
        ASSERT_FALSE(r.ok()) << c.text;
        // A wrong message lets the loop go on, so one run lists each case that differs.
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
}

// Mixes absent keys, explicit nulls, short arrays and an unknown key in one text that must read
// without error. Null stands for none only where the field allows it: `toe` and `terrain` take it,
// while `settings` and `turnouts` in the table above refuse it.
TEST(LayoutFileRead, AbsentKeysTakeTheirDefaults) {
    // The signal, the board and the port are given as arrays, whose elements fill the record's
    // fields in order. An array may stop early when the remaining fields have defaults: the signal
    // gives 4 of 9 elements, the board 2 of 15. `pole` is a second name for the magnet's `code`,
    // and `unknown_key` must be skipped together with the object inside it.
    auto r = layout_from_json(layout_with(
        R"("turnouts": [{"id": "t", "node": "n1", "part_no": "p", "legs": [], "positions": [], "default_position": "a",
            "toe": null, "trailing": null, "switch_time_ms": null}],
           "gaps": [{"id": "g", "edge": "e1", "offset_mm": 12}],
           "blocks": [{"id": "b", "sections": [], "side_a": {}}],
           "signals": [["s", "distant", "e1", 4]],
           "outputs": [{"id": "o", "port": [3]}],
           "photos": [{"id": "p", "path": "x", "camera": [0, 0, 0], "target": [0, 0, 1]}],
           "boards": [["b", [[0, 0]]]],
           "magnets": [{"id": "m", "edge": "e1", "offset_mm": 0, "lateral_mm": 0, "pole": "NS"}],
           "ir_modules": [{"id": "i", "outputs": [], "states": [], "default_state": "s"}],
           "source": null, "terrain": null, "unknown_key": {"anything": [1, 2]})"));
    // Stops before the dereference below, which needs a value.
    ASSERT_TRUE(r.ok()) << r.error();
    const Layout &l = *r;
    // Compares with a whole record, so the null `toe`, `trailing` and `switch_time_ms` must come
    // out the same as keys that are absent.
    EXPECT_EQ(l.turnouts[0],
              (Turnout{"t", "n1", "p", std::nullopt, {}, {}, "a", {}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(l.gaps[0], (Gap{"g", "e1", 12.0, Rail::both}));
    // An empty object reads as an approach with its fields at their defaults; null is refused.
    EXPECT_EQ(l.blocks[0].side_a, Approach{});
    EXPECT_EQ(l.signals[0].kind, SignalKind::distant);
    // The signal's array ends after the offset, 4, so `facing` was not given and takes its
    // default.
    EXPECT_EQ(l.signals[0].facing, Dir::AtoB);
    EXPECT_EQ(l.outputs[0].on, PortColor::green);
    // `[3]` is a port in array form: the first element is the address and the rest may be left
    // out.
    EXPECT_EQ(l.outputs[0].port.address, 3);
    EXPECT_EQ(l.photos[0].fov_deg, 40.0);
    EXPECT_EQ(l.photos[0].opacity, 0.5);
    EXPECT_EQ(l.boards[0].name, "b");
    EXPECT_EQ(l.magnets[0].code, "NS");
    EXPECT_EQ(l.magnets[0].spacing_mm, 15.0);
    EXPECT_EQ(l.ir_modules[0].kind, "viessmann8403");
    // `source` was an explicit null, which must leave it empty rather than holding a default
    // record.
    EXPECT_FALSE(l.source);
    EXPECT_FALSE(l.terrain);
    EXPECT_EQ(l.settings, LayoutSettings{});
    // The alias reads, the written key is the own one.
    EXPECT_NE(layout_to_json(l).find("\"code\": \"NS\""), std::string::npos);
}

// A value without data may be written as its name, or as an object with that name as its one key
// and null inside: `{"left": null}` equals `"left"`. The faulty `rails` cases show that 0 or `{}`
// in place of the null is refused. A value that carries data, such as `output`, needs the object
// form, as the name alone has nowhere to put the data.
TEST(LayoutFileRead, EnumerationsAcceptTheOneKeyForm) {
    auto r = layout_from_json(
        layout_with(R"("gaps": [{"id": "g", "edge": "e1", "offset_mm": 1, "rail": {"left": null}}],
        "sections": [{"id": "s", "intervals": [[ "e1", 0, 250 ]], "power": {"output": "o1"}}])"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->gaps[0].rail, Rail::left);
    EXPECT_EQ(r->sections[0].power, (SectionPower{SectionPowerKind::output, "o1"}));
    // The interval is an array, so its third element, 250, lands in `to_mm`. An integer is
    // accepted for a floating-point field; the other way round, 3.0 for a `count` is refused.
    EXPECT_EQ(r->sections[0].intervals[0].to_mm, 250.0);
}

// The port has no object of its own in the text: `address` and `interface` sit next to `color`,
// while the value read holds them in a nested port. A missing `color` is noticed before the port
// keys are judged, so in the table above `{"address": -1}` is reported as lacking `color`, not for
// the negative address.
TEST(LayoutFileRead, TableOpReadsItsPortKeysBesideTheColour) {
    auto op = json::from_text<TableOp>(
        R"({"interface": null, "note": 1, "color": "green", "address": 5})");
    ASSERT_TRUE(op.ok()) << op.error();
    EXPECT_EQ(*op, (TableOp{{5, std::nullopt}, PortColor::green}));
}

// The version rules match those of the layout file, down to the string "1" being reported as 0.
// Magnet sequences share their message with the layout's magnets: `NX` is refused here as `Sn` is
// there.
TEST(LayoutFileTrainsRead, FaultyFilesGiveTheirExactMessages) {
    // Wraps the JSON of a `kind` in an otherwise complete vehicle, so that the fault comes from
    // `kind`. The argument must be a full JSON value, quotes included, as in `"car"`.
    auto vehicle = [](const std::string &kind) {
        return R"({"format_version": 1, "vehicles": [{"id": "v", "length_over_buffers_mm": 1, "detected": false,
                   "kind": )" +
               kind + "}]}";
    };
    // `type` picks between loco and car, so `{"address": 3}` fails on the missing `type` and not
    // on the loco's other keys. Its names are case-sensitive, and the bare string `"car"` is
    // refused even though a car needs no key besides `type`.
    const Bad cases[] = {
        {R"({"format_version": 2})", "unsupported format_version 2 (this build reads 1)"},
        {R"({"format_version": "1"})", "unsupported format_version 0 (this build reads 1)"},
        {vehicle(R"({"type": "Loco"})"), "json: unknown variant `Loco`, expected `loco` or `car`"},
        {vehicle(R"({"address": 3})"), "json: missing field `type`"},
        {vehicle(R"("car")"),
         "json: invalid type: string \"car\", expected internally tagged enum VehicleKind"},
        {vehicle(R"({"type": "loco", "address": 3, "v_max_mm_s": 1, "accel_mm_s2": 1})"),
         "json: missing field `brake_mm_s2`"},
        {vehicle(
             R"({"type": "loco", "address": 3, "v_max_mm_s": 1, "accel_mm_s2": 1, "brake_mm_s2": 1,
                     "couplers": [{"function": 1, "kind": 1}]})"),
         "json: invalid type: integer `1`, expected string or map"},
        {R"({"format_version": 1, "consists": [{"id": "c"}]})", "json: missing field `vehicles`"},
        {R"({"format_version": 1, "car_placements": [{"id": "c", "vehicle": "v", "at": ["e", 0, "AtoB"],
            "sequences": [{"code": "NX", "does": "stop", "name": {}}]}]})",
         "json: NX: a magnet sequence is written with N and S"},
    };
    for (const Bad &c : cases) {
        auto r = trains_from_json(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
}

TEST(LayoutFileTrainsRead, KindsAndDefaults) {
    // Each vehicle tries another form of `kind`: w is a car that also gives an `address`, l a loco
    // object without `speed_steps`, and a is a loco as an array, with the type first and then the
    // fields in order. The two road vehicles differ in one key: r leaves out `ir_stop_release_ms`,
    // q sets it to null.
    auto r = trains_from_json(R"({"format_version": 1, "vehicles": [
        {"id": "w", "length_over_buffers_mm": 90, "detected": true, "kind": {"type": "car", "address": 3}},
        {"id": "l", "length_over_buffers_mm": 90, "detected": true, "kind": {"type": "loco", "address": 3,
         "v_max_mm_s": 1, "accel_mm_s2": 2, "brake_mm_s2": 3, "couplers": [{"function": 2, "kind": {"Electric": {}}}]}},
        {"id": "a", "length_over_buffers_mm": 90, "detected": true, "kind": ["loco", 4, 14, 1, 2, 3]}],
      "consists": [{"id": "c", "vehicles": [{"vehicle": "w"}]}],
      "road_vehicles": [{"id": "r", "links": [], "arm_mm": 1, "min_radius_mm": 1, "cruise_mm_s": 1,
        "accel_mm_s2": 1, "decel_mm_s2": 1, "stop_decel_mm_s2": 1, "brake_mm_s": 1, "hall_behind_mm": 1,
        "hall_right_mm": 1, "hall_radius_mm": 1}, {"id": "q", "links": [], "arm_mm": 1, "min_radius_mm": 1,
        "cruise_mm_s": 1, "accel_mm_s2": 1, "decel_mm_s2": 1, "stop_decel_mm_s2": 1, "brake_mm_s": 1,
        "hall_behind_mm": 1, "hall_right_mm": 1, "hall_radius_mm": 1, "ir_stop_release_ms": null}]})");
    ASSERT_TRUE(r.ok()) << r.error();
    // The `address` key must not turn the car into a loco; `type` alone decides.
    EXPECT_TRUE(std::holds_alternative<CarKind>(r->vehicles[0].kind));
    const auto &spec = std::get<LocoSpec>(r->vehicles[1].kind);
    EXPECT_EQ(spec.speed_steps, 128);
    // `{"Electric": {}}` carries an empty object, which this enumeration accepts although `rails`
    // refuses it.
    EXPECT_EQ(spec.couplers, (std::vector<Coupler>{{2, CouplerKind::Electric}}));
    // In `["loco", 4, 14, 1, 2, 3]` the step count follows the address, so 14 replaces the default
    // of 128.
    EXPECT_EQ(std::get<LocoSpec>(r->vehicles[2].kind).speed_steps, 14);
    EXPECT_EQ(r->consists[0].vehicles[0].facing, Facing::forward);
    // Absent means 1000 here, while null means no value, as the second road vehicle shows.
    EXPECT_EQ(r->road_vehicles[0].ir_stop_release_ms, 1000u);
    EXPECT_EQ(r->road_vehicles[0].max_mm_s, 255.4278416347382);
    EXPECT_FALSE(r->road_vehicles[1].ir_stop_release_ms);
    // The null has to be written out: if the writer left the key away, the next read would turn no
    // value into 1000.
    EXPECT_NE(trains_to_json(*r).find("\"ir_stop_release_ms\": null"), std::string::npos);
}

} // namespace
} // namespace cv
