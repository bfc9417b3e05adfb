#include <functional>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/turnout_rail_cache.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using namespace test;

// A straight leg of 200 mm along +x and a left branch of radius 500, both
// from (0, 0), as turnout 0 of the layout.
Layout one_turnout() {
    Layout l;
    Edge s = straight("s", "n0", "n1", {0, 0}, {200, 0});
    Edge b = arc("b", "n0", "n2", {0, 0}, 0, 500, 20);
    l.nodes = {node("n0"), node("n1", 200), node("n2", arc_end(b).x, arc_end(b).y)};
    l.edges = {s, b};
    Turnout t;
    t.id = "t1";
    t.node = "n0";
    t.legs = {Leg{"straight", {"s", End::A}}, Leg{"branch", {"b", End::A}}};
    l.turnouts = {t};
    return l;
}

// Every change to what a turnout's rails are drawn from draws them anew:
// the answer after the edit is the fresh one, not the kept one.
TEST(TurnoutRailCache, AnEditToTheInputsChangesTheRails) {
    struct Case {
        const char *what;
        std::function<void(Layout &, double &)> edit;
    };
    const Case cases[] = {
        {"branch radius", [](Layout &l, double &) { l.edges[1] = arc("b", "n0", "n2", {0, 0}, 0, 400, 20); }},
        {"leg height", [](Layout &l, double &) { l.edges[0].height_b = 12; }},
        {"leg length", [](Layout &l, double &) { l.edges[0].length_mm = 150; }},
        {"leg end", [](Layout &l, double &) { l.turnouts[0].legs[0].end.end = End::B; }},
        {"leg edge", [](Layout &l, double &) {
             l.edges.push_back(straight("s2", "n0", "n3", {0, 0}, {300, 0}));
             l.turnouts[0].legs[0].end.edge = "s2";
         }},
        {"gauge", [](Layout &, double &g) { g = 9; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TurnoutRailCache cache;
        Layout l = one_turnout();
        double gauge = 16.5;
        const KeptRails before = cache.parts(l, 0, gauge);
        ASSERT_TRUE(*before);
        EXPECT_EQ(*before, turnout_rail_parts(l, l.turnouts[0], gauge));
        EXPECT_EQ(cache.parts(l, 0, gauge), before) << "kept while nothing changed";

        c.edit(l, gauge);
        const EdgesById by_id(l.edges);
        const KeptRails after = cache.parts(l, 0, gauge, &by_id);
        EXPECT_EQ(*after, turnout_rail_parts(l, l.turnouts[0], gauge));
        EXPECT_NE(*after, *before);
    }
}

// A turnout whose legs lose their edges has no rails, whatever was kept.
TEST(TurnoutRailCache, MissingLegEdgeGivesNoRails) {
    const TurnoutRailCache cache;
    Layout l = one_turnout();
    ASSERT_TRUE(*cache.parts(l, 0, 16.5));
    l.edges.pop_back();
    EXPECT_FALSE(*cache.parts(l, 0, 16.5));
}

} // namespace
} // namespace cv
