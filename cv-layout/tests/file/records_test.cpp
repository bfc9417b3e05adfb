// Reading the plan edits, cable cars, construction settings and layers in
// both forms, and the trains-file records whose kinds carry rules of their
// own (the vehicle kind union, the consist's lead).

#include <gtest/gtest.h>

#include "cv/layout/file/codecs.hpp"
#include "read_errors.hpp"

namespace cv {
namespace {

using json::from_text;

// Records are read in two forms, an object matched by key and an array matched by position.
// Successful reads are checked first, and the tables of bad text at the end pin the exact message
// for each. ASSERT_TRUE on the result comes before any dereference, because it leaves the test
// when the read failed and there is no value to look at.
TEST(FileRecords, PlanEdits) {
    // No PlanEdits field is required, so an empty object and an empty array both give a record
    // that reports itself empty.
    for (const char *text : {"{}", "[]"}) {
        auto p = from_text<PlanEdits>(text);
        ASSERT_TRUE(p.ok()) << p.error();
        EXPECT_TRUE(p->empty());
    }
    auto d = from_text<PlanEdits>(R"({"deleted": ["0", "a:3"]})");
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->deleted, (std::vector<std::string>{"0", "a:3"}));
    // The array fills id and then from, and the inner array fills the edge and its end in the same
    // way. The array may stop there, since the fields after from fall back to the defaults that
    // `want` still holds.
    auto f = from_text<FlexEdit>(R"(["f1", ["e1", "B"]])");
    ASSERT_TRUE(f.ok()) << f.error();
    FlexEdit want;
    want.id = "f1";
    want.from = {"e1", End::B};
    EXPECT_EQ(*f, want);
    // An explicit null for `to` or `easement` means the same as leaving the key out, so this text
    // must equal the array form above.
    auto fo = from_text<FlexEdit>(R"({"id": "f1", "from": {"edge": "e1", "end": "B"}, "to": null,
                                      "easement": null})");
    ASSERT_TRUE(fo.ok()) << fo.error();
    EXPECT_EQ(*fo, want);
    auto fe = from_text<FreeEnd>("[1, 2, 90]");
    ASSERT_TRUE(fe.ok()) << fe.error();
    EXPECT_EQ(*fe, (FreeEnd{1, 2, 90}));
    // The keys of `values` come in the order b, a, but the std::map sorts them, so the order in
    // the text has no effect on equality. The integer 1 is accepted where a double is expected.
    auto a = from_text<AddedPiece>(R"({"id": "p1", "system": "s", "part_no": "x", "port": 1,
                                      "values": {"b": 2.5, "a": 1}})");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->values, (std::map<std::string, double>{{"a", 1}, {"b", 2.5}}));

    // The same gap is reported differently in each form: the object names the missing key, while
    // the array can only say how many elements it had.
    test::expect_read_errors<plan_edit::Bridge>(
        {{R"({"a": ["e1", "A"]})", "missing field `b`"},
         {R"([["e1", "A"]])", "invalid length 1, expected struct Bridge with 2 elements"}});
    // A `free_start` does not stand in for `from`, which stays required. Null is a type error here
    // for `from` and for the boolean `auto_handles`, unlike the nullable `to` and `easement`
    // above.
    test::expect_read_errors<FlexEdit>({
        {R"({"id": "f", "free_start": [0, 0, 0]})", "missing field `from`"},
        {R"({"id": "f", "from": null})", "invalid type: null, expected struct EdgeEnd"},
        {R"({"id": "f", "from": ["e", "A"], "auto_handles": null})",
         "invalid type: null, expected a boolean"},
    });
    test::expect_read_errors<FreeEnd>({{R"({"x": 1, "y": 2})", "missing field `heading`"}});
    // When several keys are missing, only one is named: the second text lacks both `system` and
    // `port`, and `system` is reported. A negative port is a bad value, while a fraction is a bad
    // type. In the array case null is accepted as the fourth element, and the read then stops at
    // the fifth, which is required, hence length 4.
    test::expect_read_errors<AddedPiece>({
        {R"({"id": "p", "system": "s", "part_no": "x"})", "missing field `port`"},
        {R"({"id": "p", "part_no": "x"})", "missing field `system`"},
        {R"({"id": "p", "system": "s", "part_no": "x", "port": -1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"id": "p", "system": "s", "part_no": "x", "port": 1.5})",
         "invalid type: floating point `1.5`, expected usize"},
        {R"({"id": "p", "system": "s", "part_no": "x", "port": 0, "values": null})",
         "invalid type: null, expected a map"},
        {R"({"id": "p", "system": "s", "part_no": "x", "port": 0, "values": {"a": "1"}})",
         "invalid type: string \"1\", expected f64"},
        {R"(["p", "s", "x", null])",
         "invalid length 4, expected struct AddedPiece with 9 elements"},
    });
}

TEST(FileRecords, CableCars) {
    // The two stations use different forms within one list. The first gives only its position, so
    // its z stays empty; the second gives position and height, so z is 120.
    auto c = from_text<CableCar>(R"({"id": "c1", "stations": [{"pos": [0, 0]}, [[800, 0], 120]]})");
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c->name, "");
    EXPECT_FALSE(c->masts);
    EXPECT_EQ(c->kind, CableKind::to_and_fro);
    // The text gives only id and stations, so the values checked here, such as 2 cabins and a
    // speed of 40, are the reader's defaults. Changing one of them changes what existing short
    // files mean.
    EXPECT_EQ(c->cabins, 2u);
    EXPECT_EQ(c->speed_mm_s, 40);
    EXPECT_FALSE(c->address);
    EXPECT_FALSE(c->stations[0].z);
    EXPECT_EQ(c->stations[1].z, 120);
    // In the array form name sits between id and stations, so it has to be written even when
    // empty. The fields after stations can be left off and must end up equal to the object read
    // above.
    auto arr = from_text<CableCar>(R"(["c1", "", [[[0, 0]], [[800, 0], 120]]])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_EQ(*arr, *c);
    // A variant without data may be written as a map from its name to null, which reads the same
    // as the plain string.
    auto k = from_text<CableCar>(
        R"({"id": "c", "stations": [[[0, 0]], [[1, 0]]], "kind": {"circulating": null},
                                     "address": null})");
    ASSERT_TRUE(k.ok()) << k.error();
    EXPECT_EQ(k->kind, CableKind::circulating);

    // The station list has a fixed length of two, and too many and too few give different
    // messages. The address is a 16-bit unsigned number with a maximum of 65535, so 70000 is a bad
    // value, not a bad type.
    test::expect_read_errors<CableCar>({
        {R"({"id": "c", "stations": [[[0, 0]], [[1, 0]], [[2, 0]]]})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"id": "c", "stations": [[[0, 0]]]})",
         "invalid length 1, expected an array of length 2"},
        {R"({"id": "c"})", "missing field `stations`"},
        {R"({"name": "n"})", "missing field `id`"},
        {R"({"id": "c", "stations": [[[0, 0]], [[1, 0]]], "cabins": -1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"id": "c", "stations": [[[0, 0]], [[1, 0]]], "cabins": 2.5})",
         "invalid type: floating point `2.5`, expected usize"},
        {R"({"id": "c", "stations": [[[0, 0]], [[1, 0]]], "masts": -1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"id": "c", "stations": [[[0, 0]], [[1, 0]]], "address": 70000})",
         "invalid value: integer `70000`, expected u16"},
        {R"({"id": "c", "stations": [[[0, 0]], [[1, 0]]], "kind": "gondola"})",
         "unknown variant `gondola`, expected `to_and_fro` or `circulating`"},
    });
}

TEST(FileRecords, ConstructionAndLayers) {
    Construction stationary = Construction::standard();
    // An empty record takes the values of standard() but not its preset name, so the name is
    // cleared before the comparison.
    stationary.preset.clear();
    for (const char *text : {"{}", "[]"}) {
        auto c = from_text<Construction>(text);
        ASSERT_TRUE(c.ok()) << c.error();
        EXPECT_EQ(*c, stationary) << text;
    }
    // When a key is repeated the last one wins: 1 and then 2 leaves a riser interval of 2. The
    // thickness of -3 is kept as it is, so the reader checks the type and not the range.
    auto p = from_text<Construction>(R"({"preset": "portable", "roadbed_thickness_mm": -3,
                                         "riser_interval_mm": 1, "riser_interval_mm": 2})");
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->preset, "portable");
    EXPECT_EQ(p->roadbed_thickness_mm, -3.0);
    EXPECT_EQ(p->riser_interval_mm, 2.0);
    EXPECT_EQ(p->frame_material, "Plywood") << "the name does not select the values";
    // The one array element fills preset. As with the portable preset above, the name is only
    // stored, so metal_profiles stays false.
    auto metal = from_text<Construction>(R"(["metal"])");
    ASSERT_TRUE(metal.ok()) << metal.error();
    EXPECT_EQ(metal->preset, "metal");
    EXPECT_FALSE(metal->metal_profiles);
    auto sheet = from_text<Construction>(R"({"sheet_mm": [3050, 1220]})");
    ASSERT_TRUE(sheet.ok()) << sheet.error();
    EXPECT_EQ(sheet->sheet_mm, (std::pair<double, double>{3050, 1220}));
    // sheet_mm is a pair and takes exactly two numbers, with separate messages for one, for three
    // and for a value that is no array. The last text shows the message for a root value that is
    // neither object nor array.
    test::expect_read_errors<Construction>({
        {R"({"metal_profiles": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"sheet_mm": [3050]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"sheet_mm": [3050, 1220, 18]})", "invalid length 3, expected fewer elements in array"},
        {R"({"sheet_mm": "big"})", "invalid type: string \"big\", expected a tuple of size 2"},
        {"5", "invalid type: integer `5`, expected struct Construction"},
    });

    // Only the name is required; the other text stays empty and both flags stay false.
    auto l = from_text<Layer>(R"({"name": "top"})");
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(*l, (Layer{"top", "", false, false}));
    test::expect_read_errors<Layer>(
        {{R"({"name": "a", "hidden": null})", "invalid type: null, expected a boolean"},
         {R"({"plan": "p"})", "missing field `name`"}});
}

TEST(FileRecords, GeometryUnion) {
    // The value of `kind` selects which alternative is built. The two points use different forms,
    // and the unknown key `length_mm` is skipped without an error.
    auto s = from_text<Geometry>(
        R"({"kind": "straight", "from": {"x": 0, "y": 0}, "to": [100, 0], "length_mm": 1})");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(*s, (Geometry{Straight{{0, 0}, {100, 0}}}));
    // In the array form the tag is the first element and the fields follow in order: centre,
    // radius 500, start 90, sweep -30.
    auto a = from_text<Geometry>(R"(["arc", [0, 0], 500, 90, -30])");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(*a, (Geometry{Arc{{0, 0}, 500, 90, -30}}));
    // A polyline without points is valid, but its list has to be present, as the `["polyline"]`
    // error below shows.
    for (const char *empty : {R"(["polyline", []])", R"({"kind": "polyline", "points": []})"}) {
        auto p = from_text<Geometry>(empty);
        ASSERT_TRUE(p.ok()) << p.error();
        EXPECT_EQ(*p, Geometry{Polyline{}});
    }
    // The tag may come after the fields it governs, so a reader cannot rely on seeing `kind`
    // first.
    auto late_tag = from_text<Geometry>(R"({"points": [[1, 2]], "kind": "polyline"})");
    ASSERT_TRUE(late_tag.ok()) << late_tag.error();
    // The tag is judged before the fields: with kind 7 and a null `from`, only the 7 is reported.
    // Lengths in the array form leave the tag out, so `["straight", [0, 0]]` has length 1 where 2
    // are needed. Variant names are case-sensitive, so `Arc` is unknown.
    test::expect_read_errors<Geometry>({
        {R"({"from": [0, 0], "to": [1, 1]})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"({"kind": "Arc"})",
         "unknown variant `Arc`, expected one of `straight`, `arc`, `polyline`"},
        {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"kind": 7, "from": null})", "invalid type: integer `7`, expected variant identifier"},
        {R"({"kind": "straight", "from": [0, 0]})", "missing field `to`"},
        {R"({"kind": "arc", "centre": [0, 0], "start_deg": 1})", "missing field `radius`"},
        {R"(["straight", [0, 0]])",
         "invalid length 1, expected struct variant Geometry::Straight with 2 elements"},
        {R"(["straight", [0, 0], [1, 1], [2, 2]])",
         "invalid length 3, expected 2 elements in sequence"},
        {R"(["polyline", [], []])", "invalid length 2, expected 1 element in sequence"},
        {R"(["polyline"])",
         "invalid length 0, expected struct variant Geometry::Polyline with 1 element"},
        {R"(["arc", [0, 0], 1])",
         "invalid length 2, expected struct variant Geometry::Arc with 4 elements"},
        {R"({"kind": "straight", "from": [0, 0, 0], "to": [1, 1]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind": "straight", "from": [0], "to": [1, 1]})",
         "invalid length 1, expected struct Vec2 with 2 elements"},
        {R"({"kind": "straight", "from": null, "to": [1, 1]})",
         "invalid type: null, expected struct Vec2"},
        {R"({"kind": "arc", "centre": [0, 0], "radius": "5", "start_deg": 0, "sweep_deg": 1})",
         "invalid type: string \"5\", expected f64"},
        {R"({"kind": "polyline", "points": {}})", "invalid type: map, expected a sequence"},
        {R"("straight")",
         "invalid type: string \"straight\", expected internally tagged enum Geometry"},
    });
}

TEST(FileRecords, VehicleKindAndLead) {
    // These four numbers are enough for a loco, and speed_steps falls back to 128.
    auto loco =
        from_text<VehicleKind>(R"({"type": "loco", "address": 3, "v_max_mm_s": 1, "accel_mm_s2": 2,
                                          "brake_mm_s2": 3})");
    ASSERT_TRUE(loco.ok()) << loco.error();
    EXPECT_EQ(std::get<LocoSpec>(*loco).speed_steps, 128);
    // A car has no fields of its own, so the address is ignored in the object form. The array form
    // is stricter and rejects the extra element, as `["car", 3]` below shows.
    auto car = from_text<VehicleKind>(R"({"type": "car", "address": 3})");
    ASSERT_TRUE(car.ok()) << car.error();
    EXPECT_TRUE(std::holds_alternative<CarKind>(*car));
    // The length reported for a short array is the position of the first required field left
    // unfilled, not the count given. In `["loco", 3]` the 3 is the address, speed_steps has a
    // default, and the maximum speed at position 2 is missing, so the message says 2. With 128 and
    // 1 added, position 3 is the first gap. Ten values after the tag are one more than the nine
    // fields.
    test::expect_read_errors<VehicleKind>({
        {R"({"type": "Loco"})", "unknown variant `Loco`, expected `loco` or `car`"},
        {R"({"address": 3})", "missing field `type`"},
        {R"({"type": "loco", "address": 70000})", "invalid value: integer `70000`, expected u16"},
        {R"({"type": "loco", "address": 1, "v_max_mm_s": 1})", "missing field `accel_mm_s2`"},
        {R"(["loco", 3])", "invalid length 2, expected struct LocoSpec with 9 elements"},
        {R"("car")", "invalid type: string \"car\", expected internally tagged enum VehicleKind"},
        {R"([])", "missing field `type`"},
        {R"({"type": 1, "address": 70000})",
         "invalid type: integer `1`, expected variant identifier"},
        {R"(["car", 3])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["loco"])", "invalid length 0, expected struct LocoSpec with 9 elements"},
        {R"(["loco", 3, 128, 1])", "invalid length 3, expected struct LocoSpec with 9 elements"},
        {R"(["loco", 3, 128, 1, 2, 3, [], null, [], null, 0])",
         "invalid length 10, expected 9 elements in sequence"},
        {R"({"type": "loco", "address": 3.0})", "invalid type: floating point `3.0`, expected u16"},
        {R"({"type": "loco", "address": 1, "v_max_mm_s": 1, "accel_mm_s2": 2, "brake_mm_s2": 3,
             "curve": [[1, 2, 3]]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "loco", "address": 1, "v_max_mm_s": 1, "accel_mm_s2": 2, "brake_mm_s2": 3, "curve": [[1]]})",
         "invalid length 1, expected a tuple of size 2"},
        {R"({"type": "loco", "address": 1, "v_max_mm_s": 1, "accel_mm_s2": 2, "brake_mm_s2": 3,
             "couplers": [[1, "Waltz", 3]]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "loco", "address": 1, "v_max_mm_s": 1, "accel_mm_s2": 2, "brake_mm_s2": 3,
             "couplers": [[1]]})",
         "invalid length 1, expected struct Coupler with 2 elements"},
        {R"({"type": "loco", "address": 1, "v_max_mm_s": 1, "accel_mm_s2": 2, "brake_mm_s2": 3,
             "couplers": [{"function": 1, "kind": "waltz"}]})",
         "unknown variant `waltz`, expected `Waltz` or `Electric`"},
    });
    auto arr = from_text<VehicleKind>(R"(["car"])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_TRUE(std::holds_alternative<CarKind>(*arr));
    // The coupler kind is written here as a map from name to null, which must equal the plain
    // name. A null tractive effort leaves the field empty.
    auto coupler =
        from_text<VehicleKind>(R"({"type": "loco", "address": 1, "v_max_mm_s": 1, "accel_mm_s2": 2,
                                             "brake_mm_s2": 3, "couplers": [{"function": 4, "kind": {"Electric": null}}],
                                             "tractive_effort_g": null})");
    ASSERT_TRUE(coupler.ok()) << coupler.error();
    EXPECT_EQ(std::get<LocoSpec>(*coupler).couplers,
              (std::vector<Coupler>{{4, CouplerKind::Electric}}));
    EXPECT_FALSE(std::get<LocoSpec>(*coupler).tractive_effort_g);
    // The lead is an unsigned number, so -1 cannot be used to mean that there is none.
    test::expect_read_errors<Consist>({{R"({"id": "c", "vehicles": [], "lead": -1})",
                                        "invalid value: integer `-1`, expected usize"}});
}

} // namespace
} // namespace cv
