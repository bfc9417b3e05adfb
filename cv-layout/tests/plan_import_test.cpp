// Plan import arguments and the open ends where imported plans meet.

#include <gtest/gtest.h>

#include "cv/layout/plan_import.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Options are taken off the end of the argument one by one, and the first tail that is neither z=
// nor name= stops this and stays in the path. So "plan.any:x:z=5" loses z=5 and keeps ":x", while
// "name=a:b" stays whole because its tail is just "b". The last z wins, and the flag records that
// a name was given, even an empty one.
TEST(PlanImport, ImportArguments) {
    struct Case {
        const char *arg;
        ImportSpec want;
    } cases[] = {
        {"b.layout:z=300", {"b.layout", "b", 300, false}},
        {R"(C:\plans\yard.any:name=y)", {R"(C:\plans\yard.any)", "y", 0, true}},
        {R"(C:\x.any)", {R"(C:\x.any)", "x", 0, false}},
        {"plan.any:z=1:z=2", {"plan.any", "plan", 2, false}},
        {"plan.any:name=", {"plan.any", "", 0, true}},
        {"plan.any:zz=3", {"plan.any:zz=3", "plan", 0, false}},
        {"plan.any:x:z=5", {"plan.any:x", "plan", 5, false}},
        {"plan.any:name=a:b", {"plan.any:name=a:b", "plan", 0, false}},
        {"archive.tar.any", {"archive.tar.any", "archive.tar", 0, false}},
        {".hidden", {".hidden", ".hidden", 0, false}},
        {"a/b.c/plan:z=1e3", {"a/b.c/plan", "plan", 1000, false}},
        {"p.any:z=-12.5:name=q", {"p.any", "q", -12.5, true}},
    };
    for (const Case &c : cases) {
        auto s = ImportSpec::parse(c.arg);
        ASSERT_TRUE(s.ok()) << c.arg << ": " << s.error();
        EXPECT_EQ(*s, c.want) << c.arg;
    }
    // The whole text after z= has to be one finite number, so a trailing space, "inf" and an
    // exponent without digits are refused.
    for (const char *bad : {"plan.any:z=", "a.tra:z=abc", "a:z=1 ", "a:z=inf", "a:z=1e"})
        EXPECT_EQ(ImportSpec::parse(bad).error(), std::string("bad height offset in ") + bad);
    // Two dots in a row are refused anywhere in a name, not just as the whole name.
    for (const char *bad : {"a.any:name=x/y", "a.any:name=..", "a.any:name=a\\b", "a.any:name=up..x"})
        EXPECT_EQ(ImportSpec::parse(bad).error(), std::string("bad plan name in ") + bad);
    auto list = parse_import_specs({"a.any", "b.any:z=x", "c.any:z=y"});
    EXPECT_EQ(list.error(), "bad height offset in b.any:z=x");
}

// An open end needs an edge at the node and a track end without a buffer. The heading points out
// of the edge: e1 runs at 90, so it leaves n1 at 90 and n0 at 90 + 180 = 270.
TEST(PlanImport, OpenPlanEnds) {
    Layout l;
    l.nodes = {test::node("n0", 0, 0, 3), test::node("n1", 0, 100, 4), test::node("n2", 5, 5)};
    l.edges = {test::straight("e1", "n0", "n1", {0, 0}, {0, 100})};
    l.edges[0].source.plan = "east";
    l.track_ends = {{"n0", false}, {"n1", false}, {"n2", false}};
    auto b = PlanEnd::at_node(l, "n1");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (PlanEnd{"n1", "east", 0, 100, 90, 4}));
    auto a = PlanEnd::at_node(l, "n0");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->heading, 270) << "out of the edge at A, not brought into a range";
    EXPECT_FALSE(PlanEnd::at_node(l, "n2")) << "no edge has the node";
    l.track_ends[1].buffer = true;
    EXPECT_FALSE(PlanEnd::at_node(l, "n1"));

    EndTolerance tol{1, 1, 1};
    PlanEnd p{"p", "", 0, 0, 450, 0};
    PlanEnd q{"q", "", 0.5, 0, 270, 0.5};
    EXPECT_TRUE(ends_meet(p, q, tol)) << "450 faces 270 modulo 360";
    // 450 + 90.5 = 540.5, which is 180.5 modulo 360: half a degree from facing, within the
    // tolerance of 1.
    q.heading = -90.5;
    EXPECT_TRUE(ends_meet(p, q, tol));
    q.heading = 90;
    EXPECT_FALSE(ends_meet(p, q, tol));
}

} // namespace
} // namespace cv
