// System files, part definitions and manifests: the accepted forms, the
// defaults and the error texts of both reading routes.

#include <gtest/gtest.h>

#include <string>

#include "cv/json/parse.hpp"
#include "cv/tracklib/system_file.hpp"

using namespace cv::tracklib;

namespace {

// A minimal valid file whose `parts` array is `parts` and whose extra
// top-level members are `extra` (each followed by a comma).
std::string file_with(const std::string &parts, const std::string &extra = "") {
    return R"({)" + extra +
           R"("format_version": 1, "id": "t", "system": "T", "manufacturer": "M",
  "gauge_mm": 16, "bed_mm": 30, "rails": 2, "profile": "t", "parts": )" +
           parts + "}";
}

// Wraps `def` as the definition of a single part numbered 1, so the tests read it back through
// `parts[0].def`.
std::string def_file(const std::string &def) {
    return file_with(R"([{"part_no": "1", "def": )" + def + "}]");
}

// The error without its " at line L column C" ending.
std::string bare(const std::string &msg) {
    // Searches from the end, because only the last " at line " belongs to the position. A message
    // without one comes back whole.
    auto at = msg.rfind(" at line ");
    return at == std::string::npos ? msg : msg.substr(0, at);
}

} // namespace

TEST(TrackLibFormats, MinimalFileTakesDefaults) {
    auto f = SystemFile::from_json(file_with("[]"));
    // ASSERT stops the test here on a failed read, since the lines below reach into the value
    // through `->`.
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(f->gauge_mm, 16.0);
    EXPECT_TRUE(f->scale.empty());
    EXPECT_TRUE(f->known_as.empty());
    EXPECT_FALSE(f->bedding);
    EXPECT_FALSE(f->based_on || f->discontinued || f->joint_play || f->height_mm || f->guide ||
                 f->track_spacing_mm);
}

TEST(TrackLibFormats, SystemFileErrors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Null is refused for `scale` and `known_as`, which default only when they are left out. The
    // unknown member `comment` is no error in itself, but its value must still be well-formed
    // JSON. Entries may also be arrays in field order, so `[[0.3]]` offers 0.3 as the part number,
    // and a whole file written as an array is measured against its 18 fields.
    const Case cases[] = {
        {file_with("[]", R"("id": "x", )"), "duplicate field `id`"},
        {R"({"format_version": 1, "manufacturer": "", "parts": []})", "missing field `id`"},
        {file_with("[]") + " {}", "trailing characters"},
        {file_with("[]", R"("guide": "Tape", )"), "unknown variant `Tape`, expected `tape` or `wire`"},
        {file_with("[]", R"("scale": null, )"), "invalid type: null, expected a string"},
        {file_with("[]", R"("known_as": null, )"), "invalid type: null, expected a map"},
        {file_with("[]", R"("comment": {"a": [1, }, )"), ""},
        {file_with(R"([[0.3]])"), "invalid type: floating point `0.3`, expected a string"},
        {file_with(R"([{"part_no": "x", "joint_play": [0.3]}])"),
         "invalid length 1, expected struct JointPlay with 2 elements"},
        {"[1, \"t\"]", "invalid length 2, expected struct SystemFile with 18 elements"},
        {"5", "invalid type: integer `5`, expected struct SystemFile"},
    };
    for (const Case &c : cases) {
        auto f = SystemFile::from_json(c.text);
        ASSERT_FALSE(f.ok()) << c.text;
        EXPECT_NE(f.error().find(" at line "), std::string::npos) << f.error();
        // An empty expected text means that the wording is left open. The read must still fail and
        // still give a position.
        if (!c.error.empty()) {
            EXPECT_EQ(bare(f.error()), c.error) << c.text;
        }
    }
}

// A repeated field is refused at its key, whatever its value holds.
TEST(TrackLibFormats, RepeatedFieldAtItsKey) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The column is that of the key's closing quote. In the first case the brace and the extra
    // member take 16 columns, `format_version` 21 and `id` 11, which makes 48, and the eight
    // characters of the second `"system"` end at 56. In the second case the repeated key's value
    // `[}` is broken JSON, yet the duplicate is what gets reported, so the check comes before the
    // value is read.
    const Case cases[] = {
        {file_with("[]", R"("system": "A", )"), "duplicate field `system` at line 1 column 56"},
        {file_with(R"([{"part_no": "1", "part_no": [}])"), "duplicate field `part_no` at line 2 column 96"},
        {file_with(R"([{"part_no": "1", "joint_play": {"mm": 1, "mm": 2, "deg": 1}}])"),
         "duplicate field `mm` at line 2 column 115"},
    };
    for (const Case &c : cases) {
        auto f = SystemFile::from_json(c.text);
        ASSERT_FALSE(f.ok()) << c.text;
        EXPECT_EQ(f.error(), c.error) << c.text;
    }
}

TEST(TrackLibFormats, UnsignedFieldsRefuseOtherNumbers) {
    // 256 is one more than eight bits can hold, and the other two are negative and fractional.
    for (std::string rails : {"256", "-1", "2.5"}) {
        std::string text = file_with("[]");
        // 10 is the length of `"rails": 2`, and 19 further down that of `"format_version": 1`.
        // Both counts must follow any change to the text in `file_with`, or the replacement leaves
        // broken JSON that fails for the wrong reason.
        text.replace(text.find("\"rails\": 2"), 10, "\"rails\": " + rails);
        EXPECT_FALSE(SystemFile::from_json(text).ok()) << rails;
    }
    std::string v1 = file_with("[]");
    // A whole number written with a decimal point is refused too: 1.0 counts as floating point
    // whatever its value.
    v1.replace(v1.find("\"format_version\": 1"), 19, "\"format_version\": 1.0");
    EXPECT_FALSE(SystemFile::from_json(v1).ok());
}

TEST(TrackLibFormats, KnownAsAndGuideForms) {
    // `known_as` is a map and not a struct, so a repeated key is no error: the later list replaces
    // the earlier one and is not joined to it. A guide may be written as a one-key object with
    // null inside, and a null `height_mm` reads as unset.
    auto f = SystemFile::from_json(file_with(
        "[]", R"("known_as": {"anyrail": ["A"], "anyrail": ["B"]}, "guide": {"wire": null}, "height_mm": null, )"));
    ASSERT_TRUE(f.ok()) << f.error();
    ASSERT_EQ(f->known_as.size(), 1u);
    EXPECT_EQ(f->known_as.at("anyrail"), std::vector<std::string>{"B"});
    EXPECT_EQ(f->guide, GuideKind::Wire);
    EXPECT_FALSE(f->height_mm);
}

TEST(TrackLibFormats, EntryArrayForms) {
    // A positional entry may stop early where the remaining fields have defaults, so `["24188"]`
    // is a whole part. The parameter array likewise ends after four values and leaves its last two
    // strings empty. `joint_play` has no such defaults and needs both numbers.
    auto f = SystemFile::from_json(file_with(
        R"([["24188"], {"part_no": "p", "joint_play": [0.3, 0.1], "params": [["a", 0, 1, 0.5]]}])"));
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(f->parts[0].part_no, "24188");
    EXPECT_EQ(f->parts[1].joint_play, (JointPlay{0.3, 0.1}));
    EXPECT_EQ(f->parts[1].params[0], (ParamDef{"a", 0, 1, 0.5, "", ""}));
}

TEST(TrackLibFormats, TemplateIsKeyOrderedLaterKeyWins) {
    auto f = SystemFile::from_json(
        file_with(R"([{"part_no": "p", "template": {"kind": "track", "b": 1, "a": 2, "b": 3}}])"));
    ASSERT_TRUE(f.ok()) << f.error();
    // The template is kept as a plain JSON object. Its four written members become three, sorted
    // as a, b, kind, with 3 as the value of b. Code that compares or writes templates can rely on
    // this order, not on the order in the file.
    const auto &obj = f->parts[0].template_value->as_object();
    ASSERT_EQ(obj.size(), 3u);
    EXPECT_EQ(obj[0].key, "a");
    EXPECT_EQ(obj[1].key, "b");
    EXPECT_EQ(obj[1].value.as_uint(), 3u);
}

TEST(TrackLibFormats, PartDefFormsFromText) {
    // Mixes the array and object spelling of the same types in one definition. The unknown `note`
    // members are skipped, and the null `drive` leaves that field unset.
    auto f = SystemFile::from_json(def_file(R"({"kind": {"turnout": null},
        "points": [[0, 0, 180, true], {"x": 100, "y": 0, "heading": 0, "connect": true, "note": 1}],
        "roads": [{"name": "s", "a": 0, "b": 1, "segs": [{"straight": [100]}]},
                  ["c", 0, 1, [{"arc": {"sweep_deg": -30, "radius": 360, "note": "x"}}, {"arc": [360, -30]}]]],
        "positions": [["straight", [0]]], "drive": null, "trailing": "merge", "switch_ms": 300,
        "extent": [[1, 2]], "compose": [["s1"]]})"));
    ASSERT_TRUE(f.ok()) << f.error();
    const PartDef &d = *f->parts[0].def;
    EXPECT_EQ(d.kind, PartKind::Turnout);
    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.points[0].heading, 180.0);
    EXPECT_EQ(d.roads[0].segs[0], Seg(SegStraight{100}));
    EXPECT_EQ(d.roads[1].segs[0], Seg(SegArc{360, -30}));
    // The first arc names its fields with the sweep ahead of the radius, the second is `[360,
    // -30]`. Equality shows that the positional order is radius, then sweep, and that the order of
    // named fields does not matter.
    EXPECT_EQ(d.roads[1].segs[1], d.roads[1].segs[0]);
    EXPECT_EQ(d.trailing, Trailing::merge);
    EXPECT_EQ(d.switch_ms, 300u);
    EXPECT_FALSE(d.drive);
    EXPECT_EQ(d.compose[0].name, "s1");
    EXPECT_FALSE(d.compose[0].part || d.compose[0].def);
}

TEST(TrackLibFormats, PartDefErrorsFromText) {
    struct Case {
        std::string def;
        std::string error;
    };
    // These texts belong to the route that reads straight from the text. An array that is too long
    // ends in "trailing characters", because the reader wants the closing bracket after the last
    // field and does not count what follows. For an arc with no fields `radius` is reported, the
    // first in field order. Names of kinds are case-sensitive, and a segment object with two keys
    // is refused without fixing the wording.
    const Case cases[] = {
        {R"({"points": []})", "missing field `kind`"},
        {R"({"kind": "Track"})",
         "unknown variant `Track`, expected one of `track`, `buffer`, `flex`, `turnout`, `crossing`, "
         "`single_slip`, `double_slip`, `crossover`, `turntable`, `transfer_table`, `other`"},
        {R"({"kind": 3})", "expected value"},
        {R"({"kind": "track", "positions": null})", "invalid type: null, expected a sequence"},
        {R"({"kind": "track", "kind": "track"})", "duplicate field `kind`"},
        {R"({"kind": "track", "points": [{"x": 0, "y": 0, "heading": 0}]})", "missing field `connect`"},
        {R"({"kind": "track", "points": [[0, 0, 90]]})",
         "invalid length 3, expected struct PointDef with 4 elements"},
        {R"({"kind": "track", "points": [[0, 0, 90, true, 5]]})", "trailing characters"},
        {R"({"kind": "track", "roads": [["r", -1, 0, []]]})", "invalid value: integer `-1`, expected usize"},
        {R"({"kind": "track", "roads": [["r", 1.0, 0, []]]})",
         "invalid type: floating point `1.0`, expected usize"},
        {R"({"kind": "track", "switch_ms": 2.5})", "invalid type: floating point `2.5`, expected u64"},
        {R"({"kind": "track", "extent": [[1]]})", "invalid length 1, expected an array of length 2"},
        {R"({"kind": "track", "extent": [[1, 2, 3]]})", "trailing characters"},
        {R"({"kind": "track", "roads": [["r", 0, 0, ["straight"]]]})",
         "invalid type: unit variant, expected struct variant"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"bend": {}}]]]})",
         "unknown variant `bend`, expected `straight` or `arc`"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"arc": {"radius": 300}}]]]})",
         "missing field `sweep_deg`"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"arc": {}}]]]})", "missing field `radius`"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"straight": []}]]]})",
         "invalid length 0, expected struct variant Seg::Straight with 1 element"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"straight": [1, 2]}]]]})", "trailing characters"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"straight": {"len": 1, "len": 2}}]]]})",
         "duplicate field `len`"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"straight": {"len": "1"}}]]]})",
         "invalid type: string \"1\", expected f64"},
        {R"({"kind": "track", "roads": [["r", 0, 0, [{"straight": {"len": 1}, "arc": [1, 1]}]]]})", ""},
        {"[]", "invalid length 0, expected struct PartDef with 13 elements"},
        {R"(["track", null])", "invalid type: null, expected a sequence"},
    };
    for (const Case &c : cases) {
        auto f = SystemFile::from_json(def_file(c.def));
        ASSERT_FALSE(f.ok()) << c.def;
        EXPECT_NE(f.error().find(" at line "), std::string::npos) << f.error();
        if (!c.error.empty()) {
            EXPECT_EQ(bare(f.error()), c.error) << c.def;
        }
    }
}

TEST(TrackLibFormats, ErrorPositionIsLineAndColumn) {
    auto f = SystemFile::from_json("{\n  \"format_version\": 1,\n  \"id\": 5\n}");
    ASSERT_FALSE(f.ok());
    // The column points at the end of the offending value: two spaces, `"id"`, the colon and a
    // space fill eight columns, so the 5 stands in column 9.
    EXPECT_EQ(f.error(), "invalid type: integer `5`, expected a string at line 3 column 9");
}

TEST(TrackLibFormats, PartDefFromValue) {
    // Takes the parsed value without a check, so the texts passed in must be valid JSON. Only the
    // step from value to definition is under test here.
    auto v = [](const char *text) { return cv::json::parse(text).value(); };
    auto ok = part_def_from_value(v(R"(["turnout"])"));
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->kind, PartKind::Turnout);
    EXPECT_TRUE(ok->points.empty() && !ok->switch_ms && !ok->max_len_mm);

    // In this route a segment's fields must be an object, where an unknown `x` is skipped. The
    // array form `{"straight": [50]}`, which the text route takes, is among the errors below.
    auto seg = part_def_from_value(
        v(R"({"kind": "track", "roads": [{"name": "r", "a": 0, "b": 0, "segs": [{"straight": {"len": 50, "x": 1}}]}]})"));
    ASSERT_TRUE(seg.ok()) << seg.error();
    EXPECT_EQ(seg->roads[0].segs[0], Seg(SegStraight{50}));

    struct Case {
        const char *text;
        std::string error;
    };
    // The same mistakes read differently here, because a parsed array knows its length: three
    // numbers in an extent give "invalid length 3" in place of "trailing characters". The array of
    // 14 holds one element more than the 13 fields. A kind of 5 is also named by type, where the
    // text route says only "expected value".
    const Case cases[] = {
        {"[]", "invalid length 0, expected struct PartDef with 13 elements"},
        {R"(["track", [], [], [], [], null, [], [], null, null, [], null, null, 1])",
         "invalid length 14, expected fewer elements in array"},
        {R"({"kind": "track", "extent": [[1, 2, 3]]})", "invalid length 3, expected fewer elements in array"},
        {R"({"kind": "track", "compose": [["a", null, null, null]]})", "invalid type: null, expected f64"},
        {R"({"kind": "track", "roads": [["r", 0, 1, [{"straight": [50]}]]]})",
         "invalid type: sequence, expected struct variant"},
        {R"({"kind": "track", "roads": [["r", 0, 1, ["straight"]]]})",
         "invalid type: unit variant, expected struct variant"},
        {R"({"kind": "track", "roads": [["r", 0, 1, [{}]]]})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind": 5})", "invalid type: integer `5`, expected string or map"},
        {R"({"kind": {"track": 0}})", "invalid type: integer `0`, expected unit"},
        {R"({"kind": "track", "positions": [["p"]]})",
         "invalid length 1, expected struct PositionDef with 2 elements"},
        {"7", "invalid type: integer `7`, expected struct PartDef"},
    };
    for (const Case &c : cases) {
        auto r = part_def_from_value(v(c.text));
        ASSERT_FALSE(r.ok()) << c.text;
        // Compared whole, without `bare`: a parsed value no longer knows its line and column, so
        // these errors carry no position.
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(TrackLibFormats, ManifestKeysAreOptional) {
    auto empty = Manifest::from_json("{}");
    ASSERT_TRUE(empty.ok());
    // An empty object gives the same manifest as a default-constructed one, and the unknown key
    // `license` below leaves no trace in the value.
    EXPECT_EQ(*empty, Manifest{});
    auto named = Manifest::from_json(R"({"name": "N", "license": "x"})");
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(*named, (Manifest{"N", "", "", ""}));
}

TEST(TrackLibFormats, RoundTripOmitsDefaults) {
    // The 5 after the segment list is the road's fifth field, its start heading. Being set, it
    // must appear in the output, while `bedding` and `positions` still hold their defaults and
    // must not.
    auto f = SystemFile::from_json(def_file(
        R"({"kind": "turnout", "points": [[0, 0, 180, true]], "roads": [["s", 0, 0, [{"arc": [100, 10]}], 5]], "drive": "double"})"));
    ASSERT_TRUE(f.ok()) << f.error();
    std::string text = f->to_json();
    EXPECT_EQ(text.find("\"bedding\""), std::string::npos);
    EXPECT_EQ(text.find("\"positions\""), std::string::npos);
    EXPECT_NE(text.find("\"start_heading\": 5"), std::string::npos);
    auto back = SystemFile::from_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    // The written text differs in form from the input, which used arrays, so the comparison is
    // between the values and not the texts.
    EXPECT_EQ(*back, *f);
}
