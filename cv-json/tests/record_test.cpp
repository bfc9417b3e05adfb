/*
 * Checks that structs, enumerations and variants are read from and written to JSON through
 * descriptions kept beside them. A Record specialisation lists a struct's fields, EnumNames gives
 * the texts of an enumeration, and Union names the key that picks a variant's alternative. The
 * specialisations belong to cv::json, so the unnamed namespace is closed before them and opened
 * again after, and each one stands ahead of the tests that use it. from_text and read report a
 * fault without a place, while from_library_text adds line and column and words some faults
 * differently.
 */
#include "cv/json/record.hpp"

#include "cv/base/types.hpp"

#include <gtest/gtest.h>

namespace {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    bool operator==(const Vec3 &) const = default;
};
enum class Rail : std::uint8_t { Both, Left, Right };
enum class Color : std::uint8_t { Red, Green };

// The address has sixteen bits: 65536 is refused with a message and not wrapped to 0.
struct Port {
    std::uint16_t address = 0;
    std::optional<std::string> interface;
    bool operator==(const Port &) const = default;
};

struct Gap {
    std::string id;
    std::string edge;
    double offset_mm = 0;
    Rail rail = Rail::Both;
    bool operator==(const Gap &) const = default;
};

// One field of each kind the readers know.
struct Sample {
    // The initialisers here are the values a field keeps when its key is absent, and the Default
    // rule on writing compares against them.
    std::string id;
    Vec3 pos;
    std::vector<Port> ports;
    std::optional<double> slope;
    bool tunnel = false;
    double lift_mm = 0;
    std::string layer;
    // Three states have to stay apart: an absent key leaves 1000, null gives no value, and a
    // number gives that number.
    std::optional<cv::u64> ms = 1000;
    std::map<std::string, double> values;
    // The array has a fixed length, so both two and four elements are errors, and each element
    // must fit in a byte.
    std::optional<std::array<std::uint8_t, 3>> fill;
    std::pair<double, double> sheet{1, 2};
    std::vector<Color> colors;
    std::size_t leg = 0;
    bool operator==(const Sample &) const = default;
};

struct Straight {
    Vec3 from, to;
    bool operator==(const Straight &) const = default;
};
struct Arc {
    Vec3 centre;
    double radius = 0;
    bool operator==(const Arc &) const = default;
};
using Geometry = std::variant<Straight, Arc>;

} // namespace

template <>
struct cv::json::Record<Vec3> {
    using S = Vec3;
    // The name appears in messages, as in "expected struct Vec3".
    static constexpr std::string_view name = "Vec3";
    // The order of the fields matters beyond style: it is the order in which members are written
    // and the order in which the array form assigns them, so [1, 2, 0] means x = 1, y = 2, z = 0.
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("z", &S::z),
    };
};
template <>
struct cv::json::EnumNames<Rail> {
    // Messages list the names in the order of this table. With three of them the text reads
    // "expected one of" and a list; with two, as for Color, it joins them with "or".
    static constexpr EnumName<Rail> names[]{
        {Rail::Both, "both"},
        {Rail::Left, "left"},
        {Rail::Right, "right"},
    };
};
template <>
struct cv::json::EnumNames<Color> {
    static constexpr EnumName<Color> names[]{
        {Color::Red, "red"},
        {Color::Green, "green"},
    };
};
template <>
struct cv::json::Record<Port> {
    using S = Port;
    static constexpr std::string_view name = "Port";
    // A Port can be read from [7] alone, because the field after address is optional.
    static constexpr std::tuple fields{
        req("address", &S::address),
        opt("interface", &S::interface, Omit::Absent),
    };
};
template <>
struct cv::json::Record<Gap> {
    using S = Gap;
    static constexpr std::string_view name = "Gap";
    // The required fields come first, so the array form may end after offset_mm and leave rail at
    // its default.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("rail", &S::rail),
    };
};
template <>
struct cv::json::Record<Sample> {
    using S = Sample;
    static constexpr std::string_view name = "Sample";
    // The third argument says when the writer leaves a field out. A field without one, such as
    // pos, is written even when it holds its default. The alias lets "grade" fill slope on
    // reading, and the two keys count as one field, so giving both is a duplicate reported as
    // `slope`.
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("pos", &S::pos),
        opt("ports", &S::ports, Omit::Empty),
        opt("slope", &S::slope, Omit::Absent).with_alias("grade"),
        opt("tunnel", &S::tunnel, Omit::False),
        opt("lift_mm", &S::lift_mm, Omit::Zero),
        opt("layer", &S::layer, Omit::Empty),
        opt("ms", &S::ms, Omit::Default),
        opt("values", &S::values, Omit::Empty),
        opt("fill", &S::fill, Omit::Absent),
        opt("sheet", &S::sheet, Omit::Default),
        opt("colors", &S::colors, Omit::Empty),
        opt("leg", &S::leg, Omit::Zero),
    };
};
template <>
struct cv::json::Record<Straight> {
    using S = Straight;
    // The tag is the value that selects this alternative inside a union; name is used in messages.
    static constexpr std::string_view name = "Straight", tag = "straight";
    static constexpr std::tuple fields{
        req("from", &S::from),
        req("to", &S::to),
    };
};
template <>
struct cv::json::Record<Arc> {
    using S = Arc;
    static constexpr std::string_view name = "Arc", tag = "arc";
    static constexpr std::tuple fields{
        req("centre", &S::centre),
        req("radius", &S::radius),
    };
};
template <>
struct cv::json::Union<Geometry> {
    // The union adds just the key that holds the tag. The tags themselves come from the Record of
    // each alternative.
    static constexpr std::string_view name = "Geometry", tag_key = "kind";
};

// Records whose reads are counted, to see that each member is read once.
namespace {
// Shared by the reads of Counted and never reset by them, so a test has to set it to 0 before it
// counts.
int counted_reads = 0;
// Accepts any number; its use lies in the side effect. Being a check on the field, it runs when
// the field's value is read.
cv::Status count_read(const double &) {
    ++counted_reads;
    return {};
}
struct Counted {
    double a = 0, b = 0;
};
// Holds one Counted directly and others in a list, so that a repeated read at either level would
// raise the count.
struct Outer {
    std::vector<Counted> list;
    Counted one;
};
} // namespace
template <>
struct cv::json::Record<Counted> {
    using S = Counted;
    static constexpr std::string_view name = "Counted";
    static constexpr std::tuple fields{
        opt("a", &S::a).checked(count_read),
        opt("b", &S::b).checked(count_read),
    };
};
template <>
struct cv::json::Record<Outer> {
    using S = Outer;
    static constexpr std::string_view name = "Outer";
    static constexpr std::tuple fields{
        opt("list", &S::list),
        opt("one", &S::one),
    };
};

namespace {

using cv::json::from_library_text;
using cv::json::from_text;

TEST(Record, ReadsObjectFormWithDefaults) {
    // An unknown key is passed over together with its nested value, and key names are compared
    // with their case.
    auto s = from_text<Sample>(R"({"id": "e1", "unknown": [null, {"deep": []}], "Tunnel": true})");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->id, "e1");
    EXPECT_FALSE(s->tunnel) << "keys differing by case are unknown";
    EXPECT_EQ(s->ms, 1000u) << "an absent key keeps the default";
    // "grade" reaches slope through the alias, and the whole number 3 is accepted for a
    // floating-point field. The reverse does not hold: an integer field refuses 2.0.
    auto n = from_text<Sample>(R"({"id": "e1", "ms": null, "grade": 0.02, "lift_mm": 3})");
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_FALSE(n->ms.has_value()) << "null is none, not the default";
    EXPECT_EQ(n->slope, 0.02);
    EXPECT_EQ(n->lift_mm, 3.0);
}

TEST(Record, ReadErrors) {
    // Two kinds of refusal appear in the table: "invalid type" when the JSON kind is wrong, and
    // "invalid value" when an integer is of the right kind but out of range. So 2.0 for leg is a
    // type fault although it is whole, and -1 is a value fault.
    struct Case {
        const char *json;
        const char *error;
    } cases[] = {
        {R"({})", "missing field `id`"},
        {R"({"id": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"id": null})", "invalid type: null, expected a string"},
        {R"(5)", "invalid type: integer `5`, expected struct Sample"},
        {R"({"id": "x", "leg": 2.0})", "invalid type: floating point `2.0`, expected usize"},
        {R"({"id": "x", "leg": -1})", "invalid value: integer `-1`, expected usize"},
        {R"({"id": "x", "ms": 1e20})", "invalid type: floating point `1e20`, expected u64"},
        {R"({"id": "x", "ports": [{"address": 65536}]})", "invalid value: integer `65536`, expected u16"},
        {R"({"id": "x", "ports": [{"address": 3.0}]})", "invalid type: floating point `3.0`, expected u16"},
        {R"({"id": "x", "ports": null})", "invalid type: null, expected a sequence"},
        {R"({"id": "x", "ports": [{}, {"address": "a"}]})", "missing field `address`"},
        {R"({"id": "x", "pos": "p"})", "invalid type: string \"p\", expected struct Vec3"},
        {R"({"id": "x", "values": []})", "invalid type: sequence, expected a map"},
        {R"({"id": "x", "values": {"a": "1"}})", "invalid type: string \"1\", expected f64"},
        {R"({"id": "x", "fill": [255, 128]})", "invalid length 2, expected an array of length 3"},
        {R"({"id": "x", "fill": [255, 128, 0, 1]})", "invalid length 4, expected fewer elements in array"},
        {R"({"id": "x", "fill": [256, 0, 0]})", "invalid value: integer `256`, expected u8"},
        {R"({"id": "x", "fill": "red"})", "invalid type: string \"red\", expected an array of length 3"},
        {R"({"id": "x", "sheet": [3050]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"id": "x", "colors": ["blue"]})", "unknown variant `blue`, expected `red` or `green`"},
        {R"({"id": "x", "colors": [{}]})", "invalid value: map, expected map with a single key"},
        {R"({"id": "x", "colors": [{"red": null, "green": null}]})", "invalid value: map, expected map with a single key"},
        {R"({"id": "x", "colors": [{"red": 1}]})", "invalid type: integer `1`, expected unit"},
        {R"({"id": "x", "colors": [{"red": {}}]})", "invalid type: map, expected unit"},
        {R"({"id": "x", "colors": [3]})", "invalid type: integer `3`, expected string or map"},
        {R"({"id": "x", "slope": 1, "grade": 2})", "duplicate field `slope`"},
        // Of two faulty values the one whose key sorts first is reported.
        {R"({"tunnel": 1, "layer": 2})", "invalid type: integer `2`, expected a string"},
    };
    for (auto &c : cases) {
        auto s = from_text<Sample>(c.json);
        ASSERT_FALSE(s.ok()) << c.json;
        EXPECT_EQ(s.error(), c.error) << c.json;
    }
    // Enumeration names are compared with their case, so "Left" is unknown although "left" exists.
    auto g = from_text<Gap>(R"({"id": "g1", "edge": "e", "offset_mm": 1, "rail": "Left"})");
    EXPECT_EQ(g.error(), "unknown variant `Left`, expected one of `both`, `left`, `right`");
}

// A parsed object holds its keys in order; one built in code holds them as
// they were added, and reads the same, failing at the same member.
TEST(Record, ObjectsBuiltInCodeReadInAnyOrder) {
    using cv::json::Member;
    using cv::json::Object;
    using cv::json::Value;
    // Builds the Value straight from the member list and does not pass it through make_object,
    // which would sort the keys and hide the case under test.
    auto read = [](Object o) { return cv::json::read<Sample>(Value(std::move(o))); };
    // The members are out of order at both levels: pos lists z, x, y and must still come out as 1,
    // 2, 3.
    auto s = read(Object{Member{"tunnel", Value(true)}, Member{"id", Value("e1")},
                         Member{"zz", Value(1)}, Member{"grade", Value(0.5)},
                         Member{"pos", Value(Object{Member{"z", Value(3)}, Member{"x", Value(1)},
                                                    Member{"y", Value(2)}})}});
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->id, "e1");
    EXPECT_TRUE(s->tunnel);
    EXPECT_EQ(s->slope, 0.5);
    EXPECT_EQ(s->pos, (Vec3{1, 2, 3}));

    // Repeats can reach the reader here because nothing has merged them. An alias beside its field
    // counts as a repeat too.
    struct Case {
        Object object;
        const char *error;
    } cases[] = {
        {Object{Member{"slope", Value(1)}, Member{"id", Value("x")}, Member{"grade", Value(2)}},
         "duplicate field `slope`"},
        {Object{Member{"id", Value("x")}, Member{"id", Value("y")}}, "duplicate field `id`"},
        // The first faulty member in the object's own order.
        {Object{Member{"tunnel", Value(1)}, Member{"id", Value(2)}},
         "invalid type: integer `1`, expected a boolean"},
        {Object{Member{"zz", Value(1)}, Member{"layer", Value("l")}}, "missing field `id`"},
    };
    for (auto &c : cases) {
        // read takes the object by value, so this passes a copy and the table stays as it was.
        auto r = read(c.object);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }

    // Out of order at every level, each member is still read once.
    auto counted = [] {
        // b stands before a, against both the key order and the order of the fields.
        return Value(Object{Member{"b", Value(1)}, Member{"a", Value(2)}});
    };
    counted_reads = 0;
    auto o = cv::json::read<Outer>(Value(Object{Member{"one", counted()},
                                                Member{"list", Value(cv::json::Array{counted()})}}));
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_EQ(o->one.a, 2);
    EXPECT_EQ(o->list.at(0).b, 1);
    // Two Counted values with two fields each make 4. A reader that tried the members in order and
    // then started again would count more.
    EXPECT_EQ(counted_reads, 4);
}

TEST(Record, ArrayForm) {
    // Elements are assigned by position, and an optional field at the end may be missing; rail
    // keeps Both.
    auto g = from_text<Gap>(R"(["g1", "e1", 12.5])");
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(*g, (Gap{"g1", "e1", 12.5, Rail::Both}));
    // The message gives the full number of fields, 4, although three elements would be enough.
    EXPECT_EQ(from_text<Gap>(R"(["g1"])").error(), "invalid length 1, expected struct Gap with 4 elements");
    EXPECT_EQ(from_text<Gap>(R"([])").error(), "invalid length 0, expected struct Gap with 4 elements");
    EXPECT_EQ(from_text<Gap>(R"(["g1", "e", 1, "left", 5])").error(),
              "invalid length 5, expected fewer elements in array");
    // An element that is present has to be valid: null does not stand for the default of rail.
    EXPECT_EQ(from_text<Gap>(R"(["g1", "e", 1, null])").error(),
              "invalid type: null, expected string or map");
    auto p = from_text<Port>(R"([7])");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->address, 7);
    EXPECT_EQ(from_text<Vec3>("[1]").error(), "invalid length 1, expected struct Vec3 with 3 elements");
}

TEST(Record, WriterOmitsByRule) {
    Sample s;
    s.id = "e1";
    // Only id and pos are written. The remaining fields sit at values their rules leave out, with
    // ms equal to its default of 1000.
    EXPECT_EQ(cv::json::to_text(s), "{\n"
                                    "  \"id\": \"e1\",\n"
                                    "  \"pos\": {\n"
                                    "    \"x\": 0.0,\n"
                                    "    \"y\": 0.0,\n"
                                    "    \"z\": 0.0\n"
                                    "  }\n"
                                    "}");
    // An empty ms differs from the default and must be written as null. If it were left out,
    // reading the text back would give 1000.
    s.ms.reset();
    // Negative zero counts as zero for the Zero rule and is left out. It reads back as 0.0, which
    // still compares equal in the last check of this test.
    s.lift_mm = -0.0;
    s.tunnel = true;
    s.colors = {Color::Green};
    s.fill = std::array<std::uint8_t, 3>{255, 128, 0};
    std::string text = cv::json::to_text(s, false);
    EXPECT_EQ(text, R"({"id":"e1","pos":{"x":0.0,"y":0.0,"z":0.0},"tunnel":true,"ms":null,)"
                    R"("fill":[255,128,0],"colors":["green"]})");
    auto back = from_text<Sample>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, s);
}

TEST(Record, TaggedUnion) {
    Geometry g = Arc{{1, 2, 0}, 360};
    std::string text = cv::json::to_text(g, false);
    EXPECT_EQ(text, R"({"kind":"arc","centre":{"x":1.0,"y":2.0,"z":0.0},"radius":360.0})");
    // The tag may stand after the fields it governs, so the reader has to find it before it can
    // read them. The nested centre uses the array form within an object.
    auto back = from_text<Geometry>(R"({"radius": 360, "centre": [1, 2, 0], "kind": "arc"})");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, g);
    EXPECT_EQ(from_text<Geometry>(R"({"radius": 1})").error(), "missing field `kind`");
    EXPECT_EQ(from_text<Geometry>(R"({"kind": "spiral"})").error(),
              "unknown variant `spiral`, expected `straight` or `arc`");
    // In the array form the tag is the first element, and the fields of the alternative follow in
    // order.
    auto arr = from_text<Geometry>(R"(["straight", [0, 0, 0], [1, 0, 0]])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_EQ(std::get<Straight>(*arr).to.x, 1.0);
}

// A union whose alternatives stand in another order than its tags, one of
// them a unit variant, read as newtype variants.
struct Unit {
    bool operator==(const Unit &) const = default;
};
// Has a default for each member, so the array form may stop after the one required field.
struct Pair {
    double a = 0;
    std::pair<double, double> ab{};
    std::uint16_t n = 7;
    bool operator==(const Pair &) const = default;
};
using UnitOrPair = std::variant<Unit, Pair>;

} // namespace

template <>
struct cv::json::Record<Unit> {
    static constexpr std::string_view name = "Unit", tag = "unit";
    // With no fields the object form consists of the tag alone, and the array form allows nothing
    // after the tag.
    static constexpr std::tuple fields{};
};
template <>
struct cv::json::Record<Pair> {
    using S = Pair;
    static constexpr std::string_view name = "Pair", tag = "pair";
    static constexpr std::tuple fields{
        req("a", &S::a),
        opt("ab", &S::ab),
        opt("n", &S::n),
    };
};
template <>
struct cv::json::Union<UnitOrPair> {
    static constexpr std::string_view name = "Kind", tag_key = "type";
    // Unknown tags list `pair` before `unit`.
    static constexpr std::size_t listed[]{1, 0};
    // This changes how messages name an alternative: "struct Pair" here, where Geometry gives
    // "struct variant Geometry::Straight".
    static constexpr bool newtype_variants = true;
};

namespace {

TEST(Record, TaggedUnionErrors) {
    // Lengths in these messages leave the tag out: ["straight"] has length 0, and the arc with
    // three further elements has length 3. Arrays that are too long are worded "elements in
    // sequence" inside a union, nested ones included, as the four-element centre shows.
    struct Case {
        const char *json;
        const char *error;
    } geometry[] = {
        {R"([])", "missing field `kind`"},
        {R"(["straight"])", "invalid length 0, expected struct variant Geometry::Straight with 2 elements"},
        {R"(["straight", [0, 0, 0]])", "invalid length 1, expected struct variant Geometry::Straight with 2 elements"},
        {R"(["arc", [0, 0, 0], 1, 2])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind": 7, "from": null})", "invalid type: integer `7`, expected variant identifier"},
        {R"({"kind": "Arc"})", "unknown variant `Arc`, expected `straight` or `arc`"},
        {R"("straight")", "invalid type: string \"straight\", expected internally tagged enum Geometry"},
        {R"({"kind": "arc", "centre": [0, 0, 0, 0], "radius": 1})", "invalid length 4, expected 3 elements in sequence"},
        {R"({"kind": "arc", "centre": [0, 0], "radius": 1})", "invalid length 2, expected struct Vec3 with 3 elements"},
        {R"({"kind": "straight", "from": [0, 0, 0]})", "missing field `to`"},
    };
    for (auto &c : geometry)
        EXPECT_EQ(from_text<Geometry>(c.json).error(), c.error) << c.json;
    // The same length faults for a union with newtype variants. The list of known tags follows the
    // order given in listed, pair first, not the order of the variant.
    Case kind[] = {
        {R"(["unit", 1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["pair"])", "invalid length 0, expected struct Pair with 3 elements"},
        {R"(["pair", 1, [1, 2], 3, 4])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"type": "pair", "a": 1, "ab": [1, 2, 3]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "pair", "a": 1, "ab": [1]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"type": "Unit"})", "unknown variant `Unit`, expected `pair` or `unit`"},
    };
    for (auto &c : kind)
        EXPECT_EQ(from_text<UnitOrPair>(c.json).error(), c.error) << c.json;
    // Outside a union the same arrays are "fewer elements in array".
    EXPECT_EQ(from_text<Vec3>("[0, 0, 0, 0]").error(), "invalid length 4, expected fewer elements in array");
}

TEST(Record, TaggedUnionVariantsByTag) {
    // The unit alternative has no field n, so the text under that key is passed over; it would be
    // a type fault for pair.
    auto unit = from_text<UnitOrPair>(R"({"n": "ignored", "type": "unit"})");
    ASSERT_TRUE(unit.ok()) << unit.error();
    EXPECT_EQ(unit->index(), 0u);
    auto pair = from_text<UnitOrPair>(R"(["pair", 2.5])");
    ASSERT_TRUE(pair.ok()) << pair.error();
    // ab and n were not given and keep the values from their initialisers.
    EXPECT_EQ(std::get<Pair>(*pair), (Pair{2.5, {0, 0}, 7}));
    UnitOrPair k = Pair{1, {2, 3}, 4};
    EXPECT_EQ(cv::json::to_text(k, false), R"({"type":"pair","a":1.0,"ab":[2.0,3.0],"n":4})");
    EXPECT_EQ(cv::json::to_text(UnitOrPair{Unit{}}, false), R"({"type":"unit"})");
}

TEST(Record, LibraryTextRoute) {
    // A repeated key is reported at its closing quote, which is byte 16 of this text.
    EXPECT_EQ(from_library_text<Gap>("{\"id\": \"g\", \"id\": \"h\"}").error(),
              "duplicate field `id` at line 1 column 16");
    // A missing field can be known only once the object ends, so the place is that of the closing
    // brace.
    EXPECT_EQ(from_library_text<Gap>("{\n  \"id\": \"g\"\n}").error(),
              "missing field `edge` at line 3 column 1");
    // from_text calls the same array "invalid length 5". Here the fifth element itself is the
    // fault, at column 23.
    EXPECT_EQ(from_library_text<Gap>(R"(["g", "e", 1, "both", 5])").error(),
              "trailing characters at line 1 column 23");
    EXPECT_EQ(from_library_text<Gap>(R"(["g", "e", 1, 7])").error(), "expected value at line 1 column 15");
    // A name may also be written as an object with that name as its single key and null as the
    // value.
    auto ok = from_library_text<Gap>(R"({"rail": {"left": null}, "id": "g", "edge": "e", "offset_mm": 2})");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->rail, Rail::Left);
}

// A repeated field is refused at its key, as soon as the key is read: a
// fault in its value or after it comes later, one before it first.
TEST(Record, RepeatedFieldAtItsKey) {
    // Because the key is checked before its value, the broken list [1,, 2] and the unclosed string
    // are never reported. A fault in the first id comes earlier in the text and wins. Repeats of
    // an unknown key such as "other" are allowed, so there the fault in the value is what shows.
    struct Case {
        std::string text;
        std::string error;
    };
    for (const Case &c : {
             Case{R"({"id": "a", "id": "b"})", "duplicate field `id` at line 1 column 16"},
             Case{"{\"id\": \"a\",\n \"id\": [1,, 2]}", "duplicate field `id` at line 2 column 5"},
             Case{R"({"id": "a", "id": "b)", "duplicate field `id` at line 1 column 16"},
             Case{R"({"id": "a", "id")", "duplicate field `id` at line 1 column 16"},
             Case{R"({"id": "a", "pos": {"x": 1, "x": 2, "y": 3, "z": 4}})",
                  "duplicate field `x` at line 1 column 31"},
             Case{R"({"id": "a", "ports": [{"address": 1, "address": 2}, {"address": }]})",
                  "duplicate field `address` at line 1 column 46"},
             Case{R"({"id": "a", "slope": 1, "grade": 2})", "duplicate field `slope` at line 1 column 31"},
             Case{R"({"id": 5, "id": "b"})", "invalid type: integer `5`, expected a string at line 1 column 8"},
             Case{R"({"id": "a" "id": "b"})", "expected `,` or `}` at line 1 column 12"},
             Case{R"({"id": "a", "other": 1, "other": [})", "expected value at line 1 column 35"},
         }) {
        auto r = from_library_text<Sample>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Names go by value, whatever the order of the enumerators or of the table.
enum class Level : std::uint8_t { Low = 0, High = 5, Mid = 2 };

// One record carried by two alternatives of a union under tags of their own.
struct Move {
    double mm = 0;
    bool operator==(const Move &) const = default;
};
// Push and Pull add no members. They are separate types so that the variant can hold either one
// and each can have its own tag.
struct Push : Move {};
struct Pull : Move {};
using Op = std::variant<Push, Pull>;

// A member the file does not hold.
struct Cached {
    double x = 0;
    double twice = 0; // derived from x
    // The comparison includes twice, so two values with equal x can still differ.
    bool operator==(const Cached &) const = default;
};

// A record whose copy and destruction are compiled out of line, which makes
// it no aggregate: its members stand in an aggregate base.
struct GaugeMembers {
    double mm = 0;
    std::string name;
};
struct OutOfLineGauge : GaugeMembers {
    // Declaring a copy constructor takes away the implicit default one, so it has to be asked for
    // here.
    OutOfLineGauge() = default;
    OutOfLineGauge(const OutOfLineGauge &);
    ~OutOfLineGauge();
};
OutOfLineGauge::OutOfLineGauge(const OutOfLineGauge &) = default;
OutOfLineGauge::~OutOfLineGauge() = default;
// The same with a member of its own that no field names.
struct GrownGauge : GaugeMembers {
    // The declared constructors make this type no aggregate either, so its members cannot be
    // counted the way an aggregate's are.
    GrownGauge() = default;
    GrownGauge(const GrownGauge &) = default;
    bool metric = false;
};

} // namespace

template <>
struct cv::json::EnumNames<Level> {
    // The values 0, 2 and 5 leave gaps and the enumeration declares High before Mid, so neither a
    // value nor a place in the declaration can serve as an index into this table.
    static constexpr EnumName<Level> names[]{
        {Level::Low, "low"},
        {Level::Mid, "mid"},
        {Level::High, "high"},
    };
};
template <>
struct cv::json::Record<Move> {
    using S = Move;
    // There is no tag at this level; the two derived descriptions add their own.
    static constexpr std::string_view name = "Move";
    static constexpr std::tuple fields{
        req("mm", &S::mm),
    };
};
// Name and fields are inherited. A pointer to a member of Move also works on a Push, because Push
// derives from it.
template <>
struct cv::json::Record<Push> : Record<Move> {
    static constexpr std::string_view tag = "push";
};
template <>
struct cv::json::Record<Pull> : Record<Move> {
    static constexpr std::string_view tag = "pull";
};
template <>
struct cv::json::Record<OutOfLineGauge> {
    using S = OutOfLineGauge;
    static constexpr std::string_view name = "OutOfLineGauge";
    // The members named here belong to the base GaugeMembers and are reached through the derived
    // type.
    static constexpr std::tuple fields{
        req("mm", &S::mm),
        opt("name", &S::name),
    };
};
template <>
struct cv::json::Record<GrownGauge> {
    using S = GrownGauge;
    static constexpr std::string_view name = "GrownGauge";
    static constexpr std::tuple fields{
        req("mm", &S::mm),
        opt("name", &S::name),
    };
};
template <>
struct cv::json::Union<Op> {
    static constexpr std::string_view name = "Op", tag_key = "op";
};
template <>
struct cv::json::Record<Cached> {
    using S = Cached;
    static constexpr std::string_view name = "Cached";
    static constexpr std::tuple fields{
        req("x", &S::x),
    };
    // Names the member that is left out on purpose, so the description still accounts for both
    // members of Cached.
    static constexpr std::tuple not_written{&S::twice};
};

// An enumeration whose codec is compiled once, declared with its names.
namespace declared {
enum class Gauge : std::uint8_t { H0, N };
} // namespace declared
namespace cv::json {
// The declaration stands ahead of the names table and the definition after it; keep the three in
// that order.
CV_JSON_DECLARE_ENUM(declared::Gauge);
} // namespace cv::json
template <>
struct cv::json::EnumNames<declared::Gauge> {
    static constexpr EnumName<declared::Gauge> names[]{
        {declared::Gauge::H0, "H0"},
        {declared::Gauge::N, "N"},
    };
};
CV_JSON_DEFINE_ENUM(declared::Gauge);

namespace {

// The counts the compile-time checks of the descriptions rely on.
static_assert(cv::json::detail::aggregate_member_count<Sample>() == 13);
static_assert(cv::json::detail::aggregate_member_count<Unit>() == 0);
// An aggregate's base counts as one member, whatever it holds inside.
static_assert(cv::json::detail::aggregate_member_count<Push>() == 1);
static_assert(cv::json::detail::aggregate_member_count<Cached>() == 2);
static_assert(cv::json::detail::members_described<OutOfLineGauge>());
// metric is the member that the fields of GrownGauge do not name, which is what the check has to
// notice.
static_assert(!cv::json::detail::members_described<GrownGauge>());
static_assert(cv::json::detail::enumerator_count<Rail>() == 3);
// Counts the enumerators and not the range of values: Level goes up to 5 but has three.
static_assert(cv::json::detail::enumerator_count<Level>() == 3);

TEST(Record, OutOfLineRecordRoundTrips) {
    auto g = from_text<OutOfLineGauge>(R"({"mm": 16.5, "name": "H0"})");
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(g->mm, 16.5);
    EXPECT_EQ(cv::json::to_text(*g, false), R"({"mm":16.5,"name":"H0"})");
}

TEST(Record, EnumNamesGoByValue) {
    auto mid = from_text<Level>(R"("mid")");
    ASSERT_TRUE(mid.ok()) << mid.error();
    EXPECT_EQ(*mid, Level::Mid);
    // High has the value 5, beyond the three entries of the table, so the name must be found by
    // comparing values.
    EXPECT_EQ(cv::json::to_text(Level::High), R"("high")");
    EXPECT_EQ(from_text<Level>(R"("Mid")").error(),
              "unknown variant `Mid`, expected one of `low`, `mid`, `high`");
}

TEST(Record, DeclaredEnumNamesItsValues) {
    EXPECT_EQ(cv::json::name(declared::Gauge::N), "N");
    EXPECT_EQ(cv::json::to_text(declared::Gauge::H0), R"("H0")");
    EXPECT_EQ(from_text<declared::Gauge>(R"("N")").value(), declared::Gauge::N);
}

TEST(Record, OneRecordUnderTwoTags) {
    // The inner braces initialise the base Move, the outer ones the Pull around it.
    Op pull = Pull{{2}};
    EXPECT_EQ(cv::json::to_text(pull, false), R"({"op":"pull","mm":2.0})");
    auto back = from_text<Op>(R"({"mm": 2, "op": "pull"})");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, pull);
    auto push = from_text<Op>(R"(["push", 3])");
    ASSERT_TRUE(push.ok()) << push.error();
    EXPECT_EQ(std::get<Push>(*push).mm, 3.0);
    // "Move" is the name the two alternatives share, but no tag, so it does not select either of
    // them.
    EXPECT_EQ(from_text<Op>(R"({"op": "Move"})").error(),
              "unknown variant `Move`, expected `push` or `pull`");
}

TEST(Record, MembersNotWrittenStayOutOfTheFile) {
    EXPECT_EQ(cv::json::to_text(Cached{1.5, 3}, false), R"({"x":1.5})");
    // The key is treated like an unknown one: the read succeeds and twice keeps its initial 0.
    // Code that needs it has to derive it from x again.
    auto back = from_text<Cached>(R"({"x": 1.5, "twice": 3})");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->twice, 0) << "not read either";
}

} // namespace
