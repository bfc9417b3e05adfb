// The small computations beside the file records: run profile points,
// stretch subtraction, water reaches, plan import arguments and open plan
// ends, magnet pole letters, and the checks of sizes read from files.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/grade.hpp"
#include "cv/layout/magnet_letters.hpp"
#include "cv/layout/plan_import.hpp"
#include "cv/layout/size_checks.hpp"
#include "cv/layout/water.hpp"
#include "fixtures.hpp"

namespace cv {
namespace {

TEST(File2Compute, ProfilePoints) {
    Layout l;
    l.nodes = {test::node("a", 0, 0, 5), test::node("b", 0, 0, 7)};
    // Node b has two locks that disagree, one with a grade of 0.02 and one without, to show which
    // of them is used.
    l.height_locks = {{"b", true, 0.02}, {"b", false, std::nullopt}};
    // The blend starts 0.0000005 past the first distance, yet 100 counts as inside it, so blend
    // limits have a small tolerance. The third node has no distance and yields no point.
    auto pts = grade::profile_points(l, {"a", "b", "ghost"}, {100, 150}, {{100.0000005, 200}});
    ASSERT_EQ(pts.size(), 2u) << "one point per distance";
    EXPECT_EQ(pts[0], (grade::RunPoint{{}, 0, "a", 100, 5, false}));
    EXPECT_EQ(pts[1], (grade::RunPoint{0.02, 0, "b", 150, 7, true})) << "the first lock counts";
    // Here the first blend starts 0.00001 past 100, which is beyond the tolerance, so the search
    // goes on to the second blend, index 1.
    auto none = grade::profile_points(l, {"ghost", "a"}, {100, std::nan("")},
                                      {{100.00001, 200}, {-1, 1e9}});
    EXPECT_EQ(none[0].z_mm, 0) << "a node the layout lacks has height 0";
    EXPECT_EQ(none[0].blend, 1u);
    EXPECT_FALSE(none[1].blend) << "NaN lies in no blend";
}

TEST(File2Compute, SubtractStretches) {
    using S = std::vector<grade::Stretch>;
    // Each case cuts one stretch out of 0 to 100. A removal may reach past the ends, one that only
    // touches at 100 changes nothing, and a leftover of 0.0000005 is dropped and not kept as a
    // sliver.
    struct Case {
        S removals;
        S want;
    } cases[] = {
        {{{20, 30}}, {{0, 20}, {30, 100}}}, {{{-10, 5}}, {{5, 100}}}, {{{0, 100}}, {}},
        {{{100, 150}}, {{0, 100}}},         {{{0.0000005, 100}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grade::subtract_stretches({{{0, 100}}}, {c.removals}), std::vector<S>{c.want});
    // The stretches go in as 50 to 60, then 10 to 20, and come out in ascending order even though
    // nothing is removed. The second run has no list of removals and gets no result.
    auto sorted = grade::subtract_stretches({{{50, 60}, {10, 20}}, {{1, 2}}}, {{}});
    ASSERT_EQ(sorted.size(), 1u) << "pairs up to the shorter list";
    EXPECT_EQ(sorted[0], (S{{10, 20}, {50, 60}}));
}

TEST(File2Compute, ReachLevels) {
    // Three equal pieces meet only two step entries, and two reaches come out. A piece without a
    // step takes the general level 5; the other takes the level 12 of its own step.
    std::vector<terrain::WaterPiece> pieces(
        3, terrain::WaterPiece{{{0, 0}, {1, 0}, {0, 1}}, {std::nullopt, 1, {}}});
    auto r = terrain::reach_levels(pieces, {std::nullopt, terrain::StepLevel{1, 12}}, 5);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].level_mm, 5);
    EXPECT_FALSE(r[0].step);
    EXPECT_EQ(r[1].step, 1u);
    EXPECT_EQ(r[1].level_mm, 12);
    EXPECT_EQ(r[1].sides, pieces[1].sides);
}

TEST(File2Compute, ImportArguments) {
    // The wanted values are the path, the plan name, the height offset and whether a name was
    // given. Options count only in an unbroken row at the end: in "plan.any:name=a:b" the last
    // part is no option, so the whole text stays the path. A repeated z keeps its last value.
    // Without a name, the file name up to its last dot is used, ignoring dots in folders and a
    // leading dot.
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
    // The whole text after "z=" must be one finite number, so an empty value, a trailing space,
    // "inf" and an exponent without digits all fail.
    for (const char *bad : {"plan.any:z=", "a.tra:z=abc", "a:z=1 ", "a:z=inf", "a:z=1e"})
        EXPECT_EQ(ImportSpec::parse(bad).error(), std::string("bad height offset in ") + bad);
    // The first bad argument ends the list, so the error of the third one is not reported.
    auto list = parse_import_specs({"a.any", "b.any:z=x", "c.any:z=y"});
    EXPECT_EQ(list.error(), "bad height offset in b.any:z=x");
}

TEST(File2Compute, OpenPlanEnds) {
    Layout l;
    // The edge runs from n0 straight up in y to n1, so its direction is 90. Node n2 is listed as a
    // track end below but belongs to no edge.
    l.nodes = {test::node("n0", 0, 0, 3), test::node("n1", 0, 100, 4), test::node("n2", 5, 5)};
    l.edges = {test::straight("e1", "n0", "n1", {0, 0}, {0, 100})};
    l.edges[0].source.plan = "east";
    l.track_ends = {{"n0", false}, {"n1", false}, {"n2", false}};
    // The end takes its plan name from the edge's source and its height from the node. At the B
    // end the heading is the edge's own direction.
    auto b = PlanEnd::at_node(l, "n1");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (PlanEnd{"n1", "east", 0, 100, 90, 4}));
    auto a = PlanEnd::at_node(l, "n0");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->heading, 270) << "out of the edge at A, not brought into a range";
    EXPECT_FALSE(PlanEnd::at_node(l, "n2")) << "no edge has the node";
    // A track end with a buffer is closed, so it is no longer offered for joining.
    l.track_ends[1].buffer = true;
    EXPECT_FALSE(PlanEnd::at_node(l, "n1"));

    EndTolerance tol{1, 1, 1};
    // Two ends meet when they point at each other: 450 is 90 after a full turn, and 270 is its
    // opposite. The 0.5 gaps in position and height are within the tolerance of 1.
    PlanEnd p{"p", "", 0, 0, 450, 0};
    PlanEnd q{"q", "", 0.5, 0, 270, 0.5};
    EXPECT_TRUE(ends_meet(p, q, tol)) << "450 faces 270 modulo 360";
    // -90.5 is the same as 269.5, half a degree off the exact opposite.
    q.heading = -90.5;
    EXPECT_TRUE(ends_meet(p, q, tol));
    // Both ends now point the same way, so they do not meet although their positions still match.
    q.heading = 90;
    EXPECT_FALSE(ends_meet(p, q, tol));
}

TEST(File2Compute, MagnetPoleLetters) {
    EXPECT_EQ(magnet_pole_letters({}), "");
    // Zero gives N and every other value here gives S, so the 2 is treated just like a 1.
    std::uint8_t flags[] = {1, 0, 1, 2};
    EXPECT_EQ(magnet_pole_letters(flags), "SNSS");
}

TEST(File2Compute, SculptSizes) {
    // Three columns and two rows of nodes, with x changing fastest in the list; both rows hold 0,
    // 10, 20, so only x affects the offset.
    Sculpt s{{0, 0}, 10, 3, 2, {0, 10, 20, 0, 10, 20}};
    auto n = sculpt_node_count(s);
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 6u);
    EXPECT_DOUBLE_EQ(sculpt_offset_at(s, {15, 5}), 1.5);
    EXPECT_EQ(sculpt_offset_at(s, {25, 5}), 0) << "outside the grid";
    struct Case {
        Sculpt s;
        const char *error;
    } cases[] = {
        {{{0, 0}, 10, 3, 2, {1, 2, 3, 4, 5}},
         "sculpt grid: 3 × 2 nodes need 6 heights, but it holds 5"},
        {{{0, 0}, 10, 1, 6, {1, 2, 3, 4, 5, 6}},
         "sculpt grid: 1 × 6 nodes; at least 2 are needed along each axis"},
        {{{0, 0}, 10, std::size_t{1} << 32, std::size_t{1} << 32, {}},
         "sculpt grid: 4294967296 × 4294967296 nodes are more than can be counted"},
        {{{0, 0}, 0, 2, 2, {1, 2, 3, 4}}, "sculpt grid: cell size 0 mm is not a positive length"},
        {{{0, 0}, std::nan(""), 2, 2, {1, 2, 3, 4}},
         "sculpt grid: cell size nan mm is not a positive length"},
    };
    // The cases fail for separate reasons: too few heights, a single column, a node count that
    // overflows, and a cell size of zero or NaN. NaN fails every comparison, so a check for "zero
    // or less" alone would miss it.
    for (const Case &c : cases) {
        EXPECT_EQ(sculpt_node_count(c.s).error(), c.error);
        EXPECT_EQ(sculpt_offset_at(c.s, {1, 1}), 0);
    }
    Terrain t;
    EXPECT_EQ(*terrain_cell_mm(t, 25), 25);
    // A negative size is reported as an error and not replaced by the default of 25.
    t.cell_mm = -1;
    EXPECT_EQ(terrain_cell_mm(t, 25).error(), "terrain: cell size -1 mm is not a positive length");
    auto g = ground_grid_size({{0, 0}, {100, 50}}, 10);
    ASSERT_TRUE(g.ok()) << g.error();
    // Both edges of the area get nodes, which adds one to each number of cells, 10 and 5.
    EXPECT_EQ(*g, (GridSize{11, 6}));
    EXPECT_FALSE(ground_grid_size({{0, 0}, {1e9, 1e9}}, 1).ok());
    EXPECT_FALSE(ground_grid_size({{0, 0}, {1, 1}}, 0).ok());
}

TEST(File2Compute, ForestRoadConsistEdgeSizes) {
    Forest f;
    f.outline = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    f.per_m2 = 12;
    EXPECT_EQ(*forest_tree_count(f, 1), 12u);
    // The count is limited before any trees are made; 1e12 trees on 1 m² is far over the limit of
    // 200000.
    f.per_m2 = 1e12;
    EXPECT_EQ(forest_tree_count(f, 2).error(), "forest 2: 1000000000000 trees per m² over 1.0 m² "
                                               "are more than the 200000 a forest may hold");
    // An infinite density has to be refused before the count is converted to an integer, since
    // that conversion is undefined for infinity.
    f.per_m2 = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(forest_tree_count(f, 2).ok());
    f.per_m2 = -1;
    EXPECT_EQ(forest_tree_count(f, 3).error(),
              "forest 3: a density of -1 trees per m² is not a number of trees");

    Road r;
    r.points = {{0, 0}, {1, 0}, {2, 0}};
    r.bridges = {0, 1};
    EXPECT_TRUE(road_bridge_spans(r, 1).ok());
    // Point 2 is the last one of an open road, so no stretch begins there. Closing the road adds
    // the stretch from point 2 back to point 0.
    r.bridges = {2};
    EXPECT_EQ(road_bridge_spans(r, 4).error(),
              "road 4: a bridge starts at point 2, but the open road of 3 points has 2 stretches");
    r.closed = true;
    EXPECT_TRUE(road_bridge_spans(r, 4).ok()) << "a closed road's last point starts a stretch";
    r.points.clear();
    EXPECT_FALSE(road_bridge_spans(r, 4).ok());

    Consist c{"c1", "", {{"v1", Facing::forward}}, 1};
    EXPECT_EQ(consist_lead(c).error(), "consist c1: its lead vehicle 1 is past its 1 vehicles");
    // Index 0 is the only valid lead for a consist of one vehicle.
    c.lead = 0;
    EXPECT_EQ(*consist_lead(c), 0u);

    // The helper gives the edge a straight geometry, which passes; the lines below replace only
    // the geometry, so the errors come from the shape alone.
    Edge e = test::link("e1", "a", "b");
    EXPECT_TRUE(check_edge_shape(e).ok());
    e.geometry = Polyline{{{0, 0}}};
    EXPECT_EQ(check_edge_shape(e).error(),
              "edge e1: its polyline has 1 points; at least 2 are needed");
    e.geometry = Arc{{0, 0}, 0, 0, 90};
    EXPECT_EQ(check_edge_shape(e).error(), "edge e1: arc radius 0 mm is not a positive length");
    e.geometry = Arc{{0, 0}, std::numeric_limits<double>::infinity(), 0, 90};
    EXPECT_FALSE(check_edge_shape(e).ok());
}

} // namespace
} // namespace cv
