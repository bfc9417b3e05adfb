/*
 * Checks the way from expression text to a usable track part, first stage by stage and then as a
 * whole. Expressions are evaluated against named values, given values are merged with defaults and
 * held to their ranges, and a template has its strings replaced by results before its points are
 * placed at the road ends. instantiate joins these stages, and part_for_values adds the lookup
 * before them and the part check after them. Failures come back as results whose text is mostly
 * compared word for word, so rewording a message in the library means changing the tables here.
 */
#include "cv/tracklib/params.hpp"

#include <cmath>
#include <filesystem>
#include <string>

#include "cv/base/atomic_file.hpp"
#include "cv/json/parse.hpp"
#include "cv/tracklib/library.hpp"

#include <gtest/gtest.h>

namespace {

using cv::tracklib::PartDef;
using cv::tracklib::ParamDef;
using cv::tracklib::ParamValues;
namespace params = cv::tracklib::params;

// Radians per degree. std::cos takes radians while the trigonometric functions of expressions take
// degrees, so the expected values need the conversion.
constexpr double kDeg = 0.017453292519943295;

// A parse error is recorded and a default value returned, because ASSERT cannot be used in a
// function that returns a value.
cv::json::Value tree(const char *text) {
    auto v = cv::json::parse(text);
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? *v : cv::json::Value();
}

TEST(Expression, Values) {
    const ParamValues v{{"a", 2}, {"tongue", 17}, {"length", 60}, {"x_1", 0.5}};
    // Operators of equal rank group from the left: 10 - 4 - 3 is 3, not 9, and 12 / 3 / 2 is 2,
    // not 8. Signs may be stacked and may follow an operator, so 2*-3 is -6.
    struct Case {
        const char *expr;
        double want;
    } cases[] = {
        {"$length", 60},
        {"$tongue/2 + ($tongue*0.75) * cos(30)", 8.5 + 12.75 * std::cos(30 * kDeg)},
        {"sin(90)", 1},
        {"sqrt(16)", 4},
        {"tan (45)", std::tan(45 * kDeg)},
        {"--3", 3},
        {"+-3", -3},
        {"2*-3", -6},
        {" + + 4 ", 4},
        {"10 - 4 - 3", 3},
        {"12 / 3 / 2", 2},
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {".5 + 5.", 5.5},
        {"-$a*$x_1", -1},
        {"\t1\n+\f2\r", 3},
        {"0.1", 0.1},
    };
    for (const auto &c : cases) {
        auto r = params::evaluate(c.expr, v);
        ASSERT_TRUE(r.ok()) << c.expr << ": " << r.error();
        EXPECT_DOUBLE_EQ(*r, c.want) << c.expr;
    }
    // Non-finite results are values, not errors, at this level. 400 nines exceed the largest
    // double, about 1.8e308, and become infinity.
    EXPECT_TRUE(std::isinf(params::evaluate("1/0", v).value()));
    EXPECT_TRUE(std::isnan(params::evaluate("sqrt(-1)", v).value()));
    EXPECT_TRUE(std::isinf(params::evaluate(std::string(400, '9'), v).value()));
}

TEST(Expression, Errors) {
    const ParamValues v{{"a", 1}};
    // Each message is the whole expression, a colon and the reason. The order of checks shows in
    // foo(1, where the missing bracket is reported before the unknown name, while SIN(90), which
    // is complete, fails on the name. Names are case-sensitive.
    struct Case {
        std::string expr;
        std::string error;
    } cases[] = {
        {"SIN(90)", "SIN(90): unknown function SIN"},
        {"sin 90", "sin 90: ( after sin"},
        {"sin(90", "sin(90: ) missing"},
        {"foo(1", "foo(1: ) missing"},
        {"$a + b", "$a + b: ( after b"},
        {"2 3", "2 3: unexpected 3"},
        {"2^3", "2^3: unexpected ^3"},
        {"1e3", "1e3: unexpected e3"},
        {"1.2.3", "1.2.3: bad number 1.2.3"},
        {".", ".: bad number ."},
        {"$", "$: no value "},
        {"$ a", "$ a: no value "},
        {"$b", "$b: no value b"},
        {"$A", "$A: no value A"},
        {"()", "(): a number or $value expected"},
        {"1 +", "1 +: a number or $value expected"},
        {"", ": a number or $value expected"},
        {"(1", "(1: ) missing"},
    };
    for (const auto &c : cases) {
        auto r = params::evaluate(c.expr, v);
        ASSERT_FALSE(r.ok()) << c.expr;
        EXPECT_EQ(r.error(), c.error) << c.expr;
    }
    std::string deep = std::string(200, '(') + "1" + std::string(200, ')');
    auto r = params::evaluate(deep, v);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), deep + ": nested deeper than 64 levels");
    // A long run of signs is refused as well, though it holds no bracket.
    EXPECT_FALSE(params::evaluate(std::string(100000, '-') + "1", v).ok());
    EXPECT_TRUE(params::evaluate(std::string(30, '(') + "1" + std::string(30, ')'), v).ok());
}

// The argument order is minimum, maximum, default; all three are doubles, so a swap would compile
// unnoticed.
ParamDef param(std::string name, double min, double max, double def, std::string unit) {
    ParamDef p;
    p.name = std::move(name);
    p.min = min;
    p.max = max;
    p.default_value = def;
    p.unit = std::move(unit);
    return p;
}

TEST(ResolveValues, DefaultsRangesAndMessages) {
    const std::vector<ParamDef> defs{param("angle", 5, 45, 15, "deg"), param("radius", 70, 1000, 360, "mm")};
    EXPECT_EQ(params::resolve_values(defs, {}).value(), (ParamValues{{"angle", 15}, {"radius", 360}}));
    EXPECT_EQ(params::resolve_values(defs, {{"radius", 500}}).value().at("radius"), 500);
    // NaN needs care, as it compares false with both limits and would pass a test for being too
    // small or too large. In the messages deg becomes a degree sign without a space, while mm
    // follows one.
    struct Case {
        ParamValues given;
        const char *error;
    } cases[] = {
        {{{"colour", 1}}, "the part has no value colour"},
        {{{"Radius", 100}, {"zeta", 1}}, "the part has no value Radius"},
        {{{"radius", 50}}, "radius must lie between 70 mm and 1000 mm"},
        {{{"angle", 50}}, "angle must lie between 5\u00B0 and 45\u00B0"},
        {{{"angle", 5 - 0.000000002}}, "angle must lie between 5\u00B0 and 45\u00B0"},
        {{{"angle", std::nan("")}}, "angle must lie between 5\u00B0 and 45\u00B0"},
        {{{"radius", INFINITY}}, "radius must lie between 70 mm and 1000 mm"},
    };
    for (const auto &c : cases) {
        auto r = params::resolve_values(defs, c.given);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // The tolerance at a limit lies between the two tested distances: 0.000000002 below 5 is
    // refused, 0.0000000005 below it is accepted.
    EXPECT_TRUE(params::resolve_values(defs, {{"angle", 5 - 0.0000000005}}).ok());
    EXPECT_EQ(params::resolve_values({}, {{"a", 1}}).error(), "the part has no value a");
    EXPECT_EQ(params::resolve_values(std::vector{param("w", 0.5, 16.5, 99, "")}, {}).error(),
              "w must lie between 0.5 and 16.5") << "defaults are checked too";
    // A name listed twice: both checked, the later one's value wins.
    auto twice = params::resolve_values(std::vector{param("a", 0, 10, 1, ""), param("a", 0, 10, 2, "")}, {});
    EXPECT_EQ(twice.value().at("a"), 2);
}

// A guide-tape fork: exits 1 and 2 carry no place and are put at the ends
// of the roads from point 0.
const char *kFork = R"({
  "kind": "turnout",
  "points": [{"x": 0, "y": 0, "heading": 180, "connect": true},
             {"connect": true}, {"connect": true, "y": 5}],
  "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": "$length"}}]},
            {"name": "diverging", "a": 0, "b": 2,
             "segs": [{"arc": {"radius": "$radius", "sweep_deg": "-$angle", "note": "x"}}]}],
  "note": "$length * 2"
})";

TEST(ExpandTemplate, PlacesPointsAtRoadEnds) {
    const cv::json::Value tmpl = tree(kFork);
    const cv::json::Value before = tmpl;
    auto def = params::expand_template(tmpl, {{"length", 60}, {"radius", 100}, {"angle", 30}});
    ASSERT_TRUE(def.ok()) << def.error();
    EXPECT_EQ(tmpl, before) << "the template is not changed";
    ASSERT_EQ(def->points.size(), 3u);
    EXPECT_DOUBLE_EQ(def->points[1].x, 60);
    EXPECT_NEAR(def->points[1].y, 0, 1e-12);
    // Point 0 faces 180, so the roads set off at 180 + 180; headings are
    // not normalised.
    EXPECT_NEAR(def->points[1].heading, 360, 1e-12);
    // Radius 100 and a sweep of -30 from heading 360 end at about (50, -13.397) with heading 330.
    // The template's lone y of 5 for this point is no place by itself and is overwritten.
    EXPECT_NEAR(def->points[2].x, 100 * std::sin(30 * kDeg), 1e-9);
    EXPECT_NEAR(def->points[2].y, -100 * (1 - std::cos(30 * kDeg)), 1e-9);
    EXPECT_NEAR(def->points[2].heading, 330, 1e-9);
    EXPECT_EQ(std::get<cv::tracklib::SegStraight>(def->roads[0].segs[0]).len, 60);

    // Without the diverging road nothing ends at point 2, and its y alone does not help. length is
    // enough here, since $radius and $angle went with the road.
    cv::json::Value no_branch = tmpl;
    no_branch.find("roads")->as_array().pop_back();
    EXPECT_EQ(params::expand_template(no_branch, {{"length", 60}}).error(),
              "point 2 has no place and no road ends there");
}

TEST(ExpandTemplate, RoadFromALaterPlacedPoint) {
    // Road 0 starts at point 3, which only road 1 places: it works from
    // (0, 0, 0) and sets off at heading 180.
    auto def = params::expand_template(tree(R"({"kind": "track",
        "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"connect": true},
                   {"connect": true}, {"connect": false}],
        "roads": [{"name": "r", "a": 3, "b": 2, "segs": [{"straight": {"len": 10}}]},
                  {"name": "s", "a": 0, "b": 3, "segs": [{"straight": {"len": 5}}]},
                  {"name": "t", "a": 0, "b": 1, "segs": [{"straight": {"len": "$l"}}]},
                  {"name": "u", "a": 0, "b": 9, "segs": []}]})"),
                                       {{"l", 7}});
    // Road u ends at point 9 although there are four points, and the expansion still succeeds.
    ASSERT_TRUE(def.ok()) << def.error();
    // Roads are worked in the order listed: r goes 10 units at heading 180 before s places point 3
    // at x = 5, so it ends at -10 and not at -5.
    EXPECT_NEAR(def->points[2].x, -10, 1e-12);
    EXPECT_NEAR(def->points[2].heading, 180, 1e-12);
    EXPECT_DOUBLE_EQ(def->points[3].x, 5);
    EXPECT_DOUBLE_EQ(def->points[1].x, 7);
}

TEST(ExpandTemplate, Failures) {
    // A string without a $ is not evaluated, so 2*3 stays text and fails as a number. $a yields
    // the floating point 1.0, which is no index, and an infinite $a/0 turns into null. In the last
    // case $p is reported because members are taken in key order, not as written.
    struct Case {
        const char *tmpl;
        const char *error;
    } cases[] = {
        {R"({"kind": "track", "points": [5]})", "point 0 is not an object"},
        {R"({"kind": "track", "points": [{"x": 1, "heading": 0, "connect": true}]})",
         "template: missing field `y`"},
        {R"({"kind": "track", "roads": [{"name": "r", "a": "$a", "b": 0, "segs": []}]})",
         "template: invalid type: floating point `1.0`, expected usize"},
        {R"({"kind": "track", "roads": [{"name": "r", "a": 0, "b": 0, "segs": [{"straight": {"len": "1/0"}}]}]})",
         "template: invalid type: string \"1/0\", expected f64"},
        {R"({"kind": "track", "roads": [{"name": "r", "a": 0, "b": 0, "segs": [{"straight": {"len": "$a/0"}}]}]})",
         "template: invalid type: null, expected f64"},
        {R"({"kind": "track", "roads": [{"name": "r", "a": 0, "b": 0, "segs": [{"straight": {"len": "2*3"}}]}]})",
         "template: invalid type: string \"2*3\", expected f64"},
        {R"({"kind": "track", "x": "$zz + 1"})", "$zz + 1: no value zz"},
        {R"({"b": "$q", "a": "$p"})", "$p: no value p"},
    };
    for (const auto &c : cases) {
        auto r = params::expand_template(tree(c.tmpl), {{"a", 1}});
        ASSERT_FALSE(r.ok()) << c.tmpl;
        EXPECT_EQ(r.error(), c.error) << c.tmpl;
    }
    // A non-finite result in an optional field is absent; the integer 1
    // is a road index.
    auto def = params::expand_template(
        tree(R"({"kind": "track", "points": [{"x": 0, "y": 0, "heading": 0, "connect": true},
            {"x": 1, "y": 0, "heading": 0, "connect": true}],
            "roads": [{"name": "r", "a": 0, "b": 1, "start_heading": "$a/0", "segs": []}],
            "max_len_mm": "-$a/0"})"),
        {{"a", 1}});
    // The null from a non-finite result, which fails the required len above, leaves an optional
    // field unset. -$a/0 is negative infinity and is treated alike.
    ASSERT_TRUE(def.ok()) << def.error();
    EXPECT_FALSE(def->roads[0].start_heading);
    EXPECT_FALSE(def->max_len_mm);
}

TEST(ExpandTemplate, SubstitutesEverywhereAndBoundsDepth) {
    auto v = params::substitute(tree(R"({"compose": [{"name": "s", "def": {"kind": "track",
        "extent": [["$w", "-$w"]]}}], "k": "2*3", "$key": 1})"),
                                {{"w", 3}});
    ASSERT_TRUE(v.ok()) << v.error();
    const auto &ext = (*v).find("compose")->as_array()[0].find("def")->find("extent")->as_array()[0].as_array();
    EXPECT_EQ(ext[0], cv::json::Value(3.0));
    EXPECT_EQ(ext[1], cv::json::Value(-3.0));
    EXPECT_EQ(*v->find("k"), cv::json::Value("2*3"));
    EXPECT_NE(v->find("$key"), nullptr) << "keys are never evaluated";

    cv::json::Value deep = cv::json::Value("$w");
    // 200 arrays around one string exceed the limit of 128 levels; the refusal comes as an
    // ordinary error.
    for (int i = 0; i < 200; ++i)
        deep = cv::json::Value(cv::json::Array{std::move(deep)});
    EXPECT_EQ(params::substitute(deep, {{"w", 1}}).error(), "template nested deeper than 128 levels");
}

TEST(Instantiate, FixedPartsIgnoreValues) {
    cv::tracklib::PartEntry fixed;
    // Stands for the definition a lookup has found. For a fixed part it comes back unchanged, and
    // a value of an unknown name is no error there.
    PartDef found;
    found.kind = cv::tracklib::PartKind::Buffer;
    EXPECT_EQ(params::instantiate(fixed, found, {{"anything", 1}}).value(), found);

    cv::tracklib::PartEntry para;
    para.params = {param("length", 10, 100, 60, "mm"), param("radius", 70, 1000, 100, "mm"),
                   param("angle", 5, 45, 30, "deg")};
    para.template_value = tree(kFork);
    // found is still the Buffer from above, so a Turnout as the result proves that the template
    // was expanded and found was passed over.
    auto def = params::instantiate(para, found, {});
    ASSERT_TRUE(def.ok()) << def.error();
    EXPECT_EQ(def->kind, cv::tracklib::PartKind::Turnout) << "the default expansion";
    EXPECT_DOUBLE_EQ(def->points[1].x, 60);
    EXPECT_EQ(params::instantiate(para, found, {{"radius", 50}}).error(),
              "radius must lie between 70 mm and 1000 mm");
}

} // namespace

namespace {

cv::tracklib::Library fixture_library() {
    auto text = cv::read_file(std::filesystem::path(CV_TEST_DATA) / "params" / "tape.json");
    EXPECT_TRUE(text.ok());
    auto file = cv::json::from_library_text<cv::tracklib::SystemFile>(text.ok() ? *text : "");
    EXPECT_TRUE(file.ok()) << file.error();
    auto lib = cv::tracklib::Library::resolve({std::move(file).value()});
    EXPECT_TRUE(lib.ok()) << lib.error().text();
    return std::move(lib).value();
}

TEST(PartForValues, LookupResolveExpandCheck) {
    const auto lib = fixture_library();
    // find_part returns the definition expanded with the defaults when the library was built;
    // part_for_values below expands the template with the given values.
    auto plain = lib.find_part("Tape test", "fork");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->def->kind, cv::tracklib::PartKind::Turnout) << "the build expands with the defaults";
    EXPECT_DOUBLE_EQ(plain->def->points[1].x, 60);

    auto wide = lib.part_for_values("Tape test", "fork", {{"angle", 45}, {"length", 80}});
    ASSERT_TRUE(wide.ok()) << wide.error();
    EXPECT_DOUBLE_EQ(wide->points[1].x, 80);
    // The heading of 360 at which the road sets off, less the given angle of 45, makes 315.
    EXPECT_NEAR(wide->points[2].heading, 360 - 45, 1e-9);

    EXPECT_EQ(lib.part_for_values("Tape test", "nope", {}).error(), "nope is not in the library");
    EXPECT_EQ(lib.part_for_values("Tape test", "fork", {{"colour", 1}}).error(), "the part has no value colour");
    EXPECT_EQ(lib.part_for_values("Tape test", "fork", {{"angle", 50}}).error(),
              "angle must lie between 5\u00B0 and 45\u00B0");
    auto fixed = lib.part_for_values("Tape test", "fixed", {{"colour", 1}});
    ASSERT_TRUE(fixed.ok()) << "a fixed part ignores values";
    EXPECT_EQ(*fixed, *lib.find_part("Tape test", "fixed")->def);

    // Within its range but not a usable part: the part check refuses it.
    auto zero = lib.part_for_values("Tape test", "stripe", {{"length", 0}});
    // The wording of the part check's error is left open here; it just must not be empty.
    ASSERT_FALSE(zero.ok());
    EXPECT_FALSE(zero.error().empty());
}

} // namespace
