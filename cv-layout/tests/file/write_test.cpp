// The written form of single records: which keys each omission rule leaves
// out, null where the format writes it, and the special forms.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"

namespace cv {
namespace {

// The compact text: key order and omissions without the line breaks.
template <class T> std::string compact(const T &r) {
    return json::to_text(r, false);
}

TEST(LayoutFileWrite, OmissionRulesOfSingleRecords) {
    const double nan = std::nan("");
    Edge e;
    e.id = "e";
    e.a = e.b = "n";
    e.geometry = Straight{};
    // The empty optional and the empty string at the end of the source are both left out, so only
    // `index` and `part_no` appear.
    e.source = PieceRef{3, "p", std::nullopt, ""};
    EXPECT_EQ(compact(e),
              R"({"id":"e","a":"n","b":"n","geometry":{"kind":"straight","from":{"x":0.0,"y":0.0},)"
              R"("to":{"x":0.0,"y":0.0}},"length_mm":0.0,"height_a":0.0,"height_b":0.0,)"
              R"("source":{"index":3,"part_no":"p"}})");
    // NaN is a set value, so the key stays, but JSON has no NaN and null is written in its place.
    e.slope_a = nan;
    EXPECT_NE(compact(e).find(R"("source":{"index":3,"part_no":"p"},"slope_a":null})"),
              std::string::npos);

    Building b;
    b.id = "h";
    // Negative zero compares equal to zero, so the heading is left out as a default. Testing the
    // sign or the bits would write it.
    b.heading = -0.0;
    EXPECT_EQ(compact(b), R"({"id":"h","maker":"","part_no":"","pos":{"x":0.0,"y":0.0}})");
    b.heading = nan;
    EXPECT_EQ(compact(b),
              R"({"id":"h","maker":"","part_no":"","pos":{"x":0.0,"y":0.0},"heading":null})");

    // An argument of 0 and the normal range are defaults and are left out; the next command shows
    // both keys once they differ.
    EXPECT_EQ(compact(IrCommand{"stop", 0, IrRange::normal}), R"({"cmd":"stop"})");
    EXPECT_EQ(compact(IrCommand{"speed", 30, IrRange::short_}),
              R"({"cmd":"speed","arg":30,"range":"short"})");
    EXPECT_EQ(compact(CatenarySettings{}), "{}");
    EXPECT_EQ(compact(CatenarySettings{true, {}, {}, {}, {}}), R"({"masts_only":true})");
    EXPECT_EQ(compact(LayoutSettings{}), "{}");
    LayoutSettings only_scale;
    only_scale.scale = 87;
    EXPECT_EQ(compact(only_scale), R"({"scale":87.0})");
    // This flag has three states. Unset writes nothing, as in the line before, while an explicit
    // false is written and so survives saving.
    only_scale.plan_lengths_follow_grade = false;
    EXPECT_EQ(compact(only_scale), R"({"scale":87.0,"plan_lengths_follow_grade":false})");
    EXPECT_EQ(compact(SourceInfo{"f", "x", 1, "", -0.0}),
              R"({"file":"f","format":"x","format_version":1})");
    EXPECT_EQ(compact(Placeholder{"", 1, 2, 3, false}),
              R"({"length_mm":1.0,"width_mm":2.0,"height_mm":3.0})");
    // Omission is decided per field, not per type: the false flag of a height lock is dropped, but
    // the false `buffer` of a track end just below is written.
    EXPECT_EQ(compact(HeightLock{"n", false, std::nullopt}), R"({"node":"n"})");
    EXPECT_EQ(compact(TrackEnd{"n", false}), R"({"node":"n","buffer":false})");
    // Empty strings and lists are not dropped everywhere; an approach writes all three of its keys
    // even when they are empty.
    EXPECT_EQ(compact(Approach{}), R"({"label":"","enter":[],"in":[]})");
    EXPECT_EQ(
        compact(Link{1, 2, 3, 4, 5, -0.0, std::nullopt}),
        R"({"length_mm":1.0,"width_mm":2.0,"height_mm":3.0,"wheelbase_mm":4.0,"front_overhang_mm":5.0})");
}

TEST(LayoutFileWrite, SpecialForms) {
    Section s;
    s.id = "s";
    // The kind of the power source becomes the key and its id the value, so no separate kind field
    // is written.
    s.power = SectionPower{SectionPowerKind::output, "o1"};
    EXPECT_EQ(json::to_text(s), "{\n"
                                "  \"id\": \"s\",\n"
                                "  \"intervals\": [],\n"
                                "  \"power\": {\n"
                                "    \"output\": \"o1\"\n"
                                "  }\n"
                                "}");
    // An absent toe is written as null and not left out, unlike most empty optionals in the test
    // above.
    Turnout t;
    EXPECT_EQ(compact(t), R"({"id":"","node":"","part_no":"","toe":null,"legs":[],"positions":[],)"
                          R"("default_position":"","ports":[]})");
    // The nested address and interface are written at the same level as the colour, without an
    // object of their own.
    EXPECT_EQ(compact(TableOp{{5, "i"}, PortColor::green}),
              R"({"address":5,"interface":"i","color":"green"})");
    // The alternative held by the variant is named by a `type` key, placed before the fields of
    // that alternative.
    EXPECT_EQ(json::to_text(VehicleKind{CarKind{}}), "{\n  \"type\": \"car\"\n}");
    EXPECT_EQ(compact(VehicleKind{LocoSpec{}}),
              R"({"type":"loco","address":0,"speed_steps":128,"v_max_mm_s":0.0,)"
              R"("accel_mm_s2":0.0,"brake_mm_s2":0.0,"curve":[]})");
    Board bd;
    bd.free_spans = {{100, 250}};
    // Infinity has no JSON form either and becomes null, so in the text it looks the same as the
    // missing height before it.
    bd.edge_z_mm = {5.0, std::nullopt, std::numeric_limits<double>::infinity()};
    EXPECT_EQ(compact(bd),
              R"({"outline":[],"edge_z_mm":[5.0,null,null],"free_spans":[[100.0,250.0]]})");
    Drawing d;
    // The bytes must come out as numbers; a plain stream would print std::uint8_t values as
    // characters.
    d.fill = std::array<std::uint8_t, 3>{255, 128, 0};
    EXPECT_EQ(compact(d), R"({"layer":"","points":[],"closed":false,"fill":[255,128,0]})");
    PlacedTemplate pt;
    // The keys are inserted as b, a and written as a, b. Sorted keys make the text independent of
    // insertion order, and the integer 1 stays 1 and does not become 1.0.
    pt.params = json::make_object({{"b", json::Value(1)}, {"a", json::Value(2.5)}});
    EXPECT_EQ(compact(pt), R"({"id":"","generator":"","params":{"a":2.5,"b":1}})");
    SequenceDef seq;
    seq.at_once = true;
    seq.name = {{"en", "Stop"}, {"de", "Halt"}};
    EXPECT_EQ(compact(seq),
              R"({"code":"N","does":"stop","at_once":true,"name":{"de":"Halt","en":"Stop"}})");
    LayoutSettings set;
    // The single character U+00C4 is written as its two UTF-8 bytes, C3 84, and not as an escape.
    set.wagon_group = U'Ä';
    EXPECT_EQ(compact(set), "{\"wagon_group\":\"\xC3\x84\"}");
}

} // namespace
} // namespace cv
