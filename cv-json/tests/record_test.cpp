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
    std::string id;
    Vec3 pos;
    std::vector<Port> ports;
    std::optional<double> slope;
    bool tunnel = false;
    double lift_mm = 0;
    std::string layer;
    std::optional<cv::u64> ms = 1000;
    std::map<std::string, double> values;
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
    static constexpr std::string_view name = "Vec3";
    static constexpr auto fields = std::make_tuple(req("x", &Vec3::x), req("y", &Vec3::y), req("z", &Vec3::z));
};
template <>
struct cv::json::EnumNames<Rail> {
    static constexpr std::array<std::string_view, 3> names{"both", "left", "right"};
};
template <>
struct cv::json::EnumNames<Color> {
    static constexpr std::array<std::string_view, 2> names{"red", "green"};
};
template <>
struct cv::json::Record<Port> {
    static constexpr std::string_view name = "Port";
    static constexpr auto fields =
        std::make_tuple(req("address", &Port::address), opt("interface", &Port::interface, Omit::Absent));
};
template <>
struct cv::json::Record<Gap> {
    static constexpr std::string_view name = "Gap";
    static constexpr auto fields = std::make_tuple(req("id", &Gap::id), req("edge", &Gap::edge),
                                                   req("offset_mm", &Gap::offset_mm), opt("rail", &Gap::rail));
};
template <>
struct cv::json::Record<Sample> {
    static constexpr std::string_view name = "Sample";
    static constexpr auto fields = std::make_tuple(
        req("id", &Sample::id), opt("pos", &Sample::pos), opt("ports", &Sample::ports, Omit::Empty),
        opt("slope", &Sample::slope, Omit::Absent).with_alias("grade"),
        opt("tunnel", &Sample::tunnel, Omit::False), opt("lift_mm", &Sample::lift_mm, Omit::Zero),
        opt("layer", &Sample::layer, Omit::Empty), opt("ms", &Sample::ms, Omit::Default),
        opt("values", &Sample::values, Omit::Empty), opt("fill", &Sample::fill, Omit::Absent),
        opt("sheet", &Sample::sheet, Omit::Default), opt("colors", &Sample::colors, Omit::Empty),
        opt("leg", &Sample::leg, Omit::Zero));
};
template <>
struct cv::json::Record<Straight> {
    static constexpr std::string_view name = "Straight";
    static constexpr auto fields = std::make_tuple(req("from", &Straight::from), req("to", &Straight::to));
};
template <>
struct cv::json::Record<Arc> {
    static constexpr std::string_view name = "Arc";
    static constexpr auto fields = std::make_tuple(req("centre", &Arc::centre), req("radius", &Arc::radius));
};
template <>
struct cv::json::Union<Geometry> {
    static constexpr std::string_view name = "Geometry";
    static constexpr std::string_view tag = "kind";
    static constexpr std::array<std::string_view, 2> names{"straight", "arc"};
};

namespace {

using cv::json::from_library_text;
using cv::json::from_text;

TEST(Record, ReadsObjectFormWithDefaults) {
    auto s = from_text<Sample>(R"({"id": "e1", "unknown": [null, {"deep": []}], "Tunnel": true})");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->id, "e1");
    EXPECT_FALSE(s->tunnel) << "keys differing by case are unknown";
    EXPECT_EQ(s->ms, 1000u) << "an absent key keeps the default";
    auto n = from_text<Sample>(R"({"id": "e1", "ms": null, "grade": 0.02, "lift_mm": 3})");
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_FALSE(n->ms.has_value()) << "null is none, not the default";
    EXPECT_EQ(n->slope, 0.02);
    EXPECT_EQ(n->lift_mm, 3.0);
}

TEST(Record, ReadErrors) {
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
    auto g = from_text<Gap>(R"({"id": "g1", "edge": "e", "offset_mm": 1, "rail": "Left"})");
    EXPECT_EQ(g.error(), "unknown variant `Left`, expected one of `both`, `left`, `right`");
}

TEST(Record, ArrayForm) {
    auto g = from_text<Gap>(R"(["g1", "e1", 12.5])");
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(*g, (Gap{"g1", "e1", 12.5, Rail::Both}));
    EXPECT_EQ(from_text<Gap>(R"(["g1"])").error(), "invalid length 1, expected struct Gap with 4 elements");
    EXPECT_EQ(from_text<Gap>(R"([])").error(), "invalid length 0, expected struct Gap with 4 elements");
    EXPECT_EQ(from_text<Gap>(R"(["g1", "e", 1, "left", 5])").error(),
              "invalid length 5, expected fewer elements in array");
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
    EXPECT_EQ(cv::json::to_text(s), "{\n"
                                    "  \"id\": \"e1\",\n"
                                    "  \"pos\": {\n"
                                    "    \"x\": 0.0,\n"
                                    "    \"y\": 0.0,\n"
                                    "    \"z\": 0.0\n"
                                    "  }\n"
                                    "}");
    s.ms.reset();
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
    auto back = from_text<Geometry>(R"({"radius": 360, "centre": [1, 2, 0], "kind": "arc"})");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, g);
    EXPECT_EQ(from_text<Geometry>(R"({"radius": 1})").error(), "missing field `kind`");
    EXPECT_EQ(from_text<Geometry>(R"({"kind": "spiral"})").error(),
              "unknown variant `spiral`, expected `straight` or `arc`");
    auto arr = from_text<Geometry>(R"(["straight", [0, 0, 0], [1, 0, 0]])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_EQ(std::get<Straight>(*arr).to.x, 1.0);
}

// A union whose alternatives stand in another order than its tags, one of
// them a unit variant, read as newtype variants.
struct Unit {
    bool operator==(const Unit &) const = default;
};
struct Pair {
    double a = 0;
    std::pair<double, double> ab{};
    std::uint16_t n = 7;
    bool operator==(const Pair &) const = default;
};
using Kind = std::variant<Unit, Pair>;

} // namespace

template <>
struct cv::json::Record<Unit> {
    static constexpr std::string_view name = "Unit";
    static constexpr auto fields = std::make_tuple();
};
template <>
struct cv::json::Record<Pair> {
    static constexpr std::string_view name = "Pair";
    static constexpr auto fields =
        std::make_tuple(req("a", &Pair::a), opt("ab", &Pair::ab), opt("n", &Pair::n));
};
template <>
struct cv::json::Union<Kind> {
    static constexpr std::string_view name = "Kind";
    static constexpr std::string_view tag = "type";
    static constexpr std::array<std::string_view, 2> names{"pair", "unit"};
    static constexpr std::array<std::size_t, 2> alternatives{1, 0};
    static constexpr bool newtype_variants = true;
};

namespace {

TEST(Record, TaggedUnionErrors) {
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
    Case kind[] = {
        {R"(["unit", 1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["pair"])", "invalid length 0, expected struct Pair with 3 elements"},
        {R"(["pair", 1, [1, 2], 3, 4])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"type": "pair", "a": 1, "ab": [1, 2, 3]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "pair", "a": 1, "ab": [1]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"type": "Unit"})", "unknown variant `Unit`, expected `pair` or `unit`"},
    };
    for (auto &c : kind)
        EXPECT_EQ(from_text<Kind>(c.json).error(), c.error) << c.json;
    // Outside a union the same arrays are "fewer elements in array".
    EXPECT_EQ(from_text<Vec3>("[0, 0, 0, 0]").error(), "invalid length 4, expected fewer elements in array");
}

TEST(Record, TaggedUnionVariantsByTag) {
    auto unit = from_text<Kind>(R"({"n": "ignored", "type": "unit"})");
    ASSERT_TRUE(unit.ok()) << unit.error();
    EXPECT_EQ(unit->index(), 0u);
    auto pair = from_text<Kind>(R"(["pair", 2.5])");
    ASSERT_TRUE(pair.ok()) << pair.error();
    EXPECT_EQ(std::get<Pair>(*pair), (Pair{2.5, {0, 0}, 7}));
    Kind k = Pair{1, {2, 3}, 4};
    EXPECT_EQ(cv::json::to_text(k, false), R"({"type":"pair","a":1.0,"ab":[2.0,3.0],"n":4})");
    EXPECT_EQ(cv::json::to_text(Kind{Unit{}}, false), R"({"type":"unit"})");
}

TEST(Record, LibraryTextRoute) {
    EXPECT_EQ(from_library_text<Gap>("{\"id\": \"g\", \"id\": \"h\"}").error(),
              "duplicate field `id` at line 1 column 21");
    EXPECT_EQ(from_library_text<Gap>("{\n  \"id\": \"g\"\n}").error(),
              "missing field `edge` at line 3 column 1");
    EXPECT_EQ(from_library_text<Gap>(R"(["g", "e", 1, "both", 5])").error(),
              "trailing characters at line 1 column 23");
    EXPECT_EQ(from_library_text<Gap>(R"(["g", "e", 1, 7])").error(), "expected value at line 1 column 15");
    auto ok = from_library_text<Gap>(R"({"rail": {"left": null}, "id": "g", "edge": "e", "offset_mm": 2})");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->rail, Rail::Left);
}

} // namespace
