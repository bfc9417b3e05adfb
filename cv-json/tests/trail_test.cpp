// A read with a trail: the path of the value refused and what it takes in
// words, the members no field reads, and the same outcome and message as
// the read without one.
#include "cv/json/record.hpp"

#include <gtest/gtest.h>

namespace {

// Both members are strings, but only side has a default. A read may therefore leave side out,
// while an absent edge is refused as missing.
struct End {
    std::string edge;
    std::string side = "A";
    bool operator==(const End &) const = default;
};
enum class Hand : std::uint8_t { Left, Right };
struct Point {
    End at; // flattened beside z
    std::optional<double> z;
    bool operator==(const Point &) const = default;
};
struct Line {
    std::string kind_of_line;
    bool operator==(const Line &) const = default;
};
struct Bend {
    Hand hand = Hand::Left;
    // The width of this type sets the accepted range: 300 is refused with "a whole number from 0
    // to 255".
    std::uint8_t count = 0;
    bool operator==(const Bend &) const = default;
};
using Shape = std::variant<Line, Bend>;
// Each member nests values differently, so each gives its own kind of path: points[1].z for a
// list, heights[1][1] for a pair read as a two-element array, named.y.edge for a map key and
// shape.hand for a union.
struct Plan {
    std::vector<Point> points;
    std::vector<std::pair<std::string, double>> heights;
    std::map<std::string, End> named;
    std::optional<Shape> shape;
    bool operator==(const Plan &) const = default;
};

} // namespace

// The unnamed namespace closes before these specializations because they must be declared in a
// scope that encloses cv::json. They must also come before the first read that would instantiate
// them.
template <> struct cv::json::Record<End> {
    using S = End;
    static constexpr std::string_view name = "End";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        opt("side", &S::side),
    };
};
template <> struct cv::json::EnumNames<Hand> {
    static constexpr EnumName<Hand> names[]{
        {Hand::Left, "left"},
        {Hand::Right, "right"},
    };
};
// Flattening puts the keys of End into the same JSON object as z, ahead of it. A point is thus
// worded as {edge, side, z}, and a missing edge is reported at points[0].edge with no step for at.
template <> struct cv::json::Record<Point> {
    using S = Point;
    static constexpr std::string_view name = "Point";
    static constexpr std::tuple fields{
        flat(&S::at),
        opt("z", &S::z, Omit::Absent),
    };
};
template <> struct cv::json::Record<Line> {
    using S = Line;
    static constexpr std::string_view name = "Line", tag = "line";
    static constexpr std::tuple fields{
        opt("kind_of_line", &S::kind_of_line),
    };
};
// hand is required even though the struct initializes it; count may be left out.
template <> struct cv::json::Record<Bend> {
    using S = Bend;
    static constexpr std::string_view name = "Bend", tag = "bend";
    static constexpr std::tuple fields{
        req("hand", &S::hand),
        opt("count", &S::count),
    };
};
// The value under "with" is matched against the tag of each alternative's Record. An unknown or
// absent tag is refused at shape.with, and the wanted text lists the tags in variant order.
template <> struct cv::json::Union<Shape> {
    static constexpr std::string_view name = "Shape", tag_key = "with";
};
template <> struct cv::json::Record<Plan> {
    using S = Plan;
    static constexpr std::string_view name = "Plan";
    static constexpr std::tuple fields{
        req("points", &S::points),
        opt("heights", &S::heights),
        opt("named", &S::named),
        opt("shape", &S::shape),
    };
};

namespace {

using namespace cv::json;

struct Traced {
    cv::Result<Plan> plan;
    ReadTrail trail;
};

// Reads the same text twice, with and without a trail, so every case also checks that both reads
// agree on outcome and message.
Traced traced(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v.ok()) << text;
    Traced t{Plan{}, {}};
    // The context holds a pointer into t, so the read fills the trail that is returned; t has to
    // exist before ctx.
    ReadCtx ctx{.source = {}, .route = Route::Command, .trail = &t.trail};
    t.plan = read<Plan>(*v, ctx);
    // The trail changes nothing of the read.
    auto plain = read<Plan>(*v, ReadCtx{.source = {}, .route = Route::Command});
    EXPECT_EQ(plain.ok(), t.plan.ok()) << text;
    // An error exists only on a failed read, so messages are compared only when both failed.
    if (!plain.ok() && !t.plan.ok()) {
        EXPECT_EQ(plain.error(), t.plan.error()) << text;
    }
    // Must hold after a refusal too: the steps down to points[1].z are gone by then, and the path
    // survives in the refusal.
    EXPECT_TRUE(t.trail.steps.empty()) << text;
    return t;
}

TEST(ReadTrail, NamesTheValueRefusedAndWhatItTakes) {
    struct Case {
        const char *text;
        const char *path;
        bool missing;
        const char *wanted;
    };
    const Case cases[] = {
        {R"({"points":[{"edge":"e1","z":1},{"edge":"e2","z":"20"}]})", "points[1].z", false,
         "a number"},
        {R"({"points":[{"side":"B"}]})", "points[0].edge", true, "a string"},
        {R"({"points":[{"edge":7}]})", "points[0].edge", false, "a string"},
        {R"({"points":[],"heights":[["n1",2],["n2","20"]]})", "heights[1][1]", false, "a number"},
        {R"({"points":[],"heights":[7]})", "heights[0]", false, "a pair [a string, a number]"},
        {R"({"points":[],"named":{"x":{"edge":"e1"},"y":{}}})", "named.y.edge", true, "a string"},
        {R"({"points":[],"named":{"x":"e1"}})", "named.x", false, "an object {edge, side}"},
        {R"({"points":[],"shape":{"with":"bend","hand":"up"}})", "shape.hand", false,
         R"(one of "left", "right")"},
        {R"({"points":[],"shape":{"with":"bend","hand":"left","count":300}})", "shape.count", false,
         "a whole number from 0 to 255"},
        {R"({"points":[],"shape":{"with":"spiral"}})", "shape.with", false,
         R"(one of "line", "bend")"},
        {R"({"points":[],"shape":{"hand":"left"}})", "shape.with", true,
         R"(one of "line", "bend")"},
        {R"({"points":"all"})", "points", false, "a list of objects {edge, side, z}"},
        {R"({})", "points", true, "a list of objects {edge, side, z}"},
    };
    for (const Case &c : cases) {
        Traced t = traced(c.text);
        ASSERT_FALSE(t.plan.ok()) << c.text;
        // Stops the test before the lines below dereference an empty refusal.
        ASSERT_TRUE(t.trail.refusal) << c.text;
        EXPECT_EQ(t.trail.refusal->path, c.path) << c.text;
        EXPECT_EQ(t.trail.refusal->missing, c.missing) << c.text;
        EXPECT_EQ(t.trail.refusal->wanted, c.wanted) << c.text;
        // No case refuses an explicit null, so a null found value goes exactly with a missing
        // member.
        EXPECT_EQ(t.trail.refusal->found.is_null(), c.missing) << c.text;
    }
}

TEST(ReadTrail, ListsTheMembersNoFieldReads) {
    Traced t = traced(R"({"colour":"red","points":[{"edge":"e1","z":1,"zz":0}],)"
                      R"("named":{"a":{"edge":"e2","port":1}},"shape":{"with":"line","width":3}})");
    ASSERT_TRUE(t.plan.ok()) << t.plan.error();
    EXPECT_FALSE(t.trail.refusal);
    // The comparison depends on order: paths are expected alphabetically, so named.a.port precedes
    // points[0].zz although the text has points first.
    EXPECT_EQ(t.trail.skipped,
              (std::vector<std::string>{"colour", "named.a.port", "points[0].zz", "shape.width"}));
    // The tag of a union is read, not skipped.
    Traced tag = traced(R"({"points":[],"shape":{"with":"line"}})");
    ASSERT_TRUE(tag.plan.ok());
    EXPECT_TRUE(tag.trail.skipped.empty());
}

TEST(ReadTrail, FieldsInWords) {
    const std::vector<FieldWords> fields = Codec<Point>::field_words();
    // Three entries, not two: the flattened End contributes edge and side. The check also guards
    // the indexing below.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].key, "edge");
    EXPECT_TRUE(fields[0].required);
    EXPECT_EQ(fields[1].key, "side");
    // Defaults are given as JSON text, so a string keeps its quotes and an empty optional reads
    // null.
    EXPECT_EQ(fields[1].default_text, R"("A")");
    EXPECT_EQ(fields[2].wanted, "a number");
    EXPECT_EQ(fields[2].default_text, "null");
    EXPECT_EQ(words<Shape>(), R"(an object whose with is one of "line", "bend")");
    EXPECT_EQ(words<std::vector<Hand>>(), R"(a list of names, each one of "left", "right")");
    EXPECT_EQ(words<std::size_t>(), "a whole number of 0 or more");
}

} // namespace
