// Forest trees scattered from their seed, and the terrain findings on
// stepped rivers.

#include "cv/layout/terrain/forest.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/terrain_issues.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

Forest square_forest(double side, double per_m2, u64 seed) {
    Forest f;
    f.outline = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    f.per_m2 = per_m2;
    // Shares are relative weights: 1 to 3 makes about one tree in four a spruce.
    f.mix = {{TreeKind::spruce, 1}, {TreeKind::beech, 3}};
    f.min_mm = 40;
    f.max_mm = 80;
    f.seed = seed;
    return f;
}

TEST(ForestRng, StepsLikeAPcg) {
    ForestRng r = ForestRng::seeded(0);
    EXPECT_EQ(r.state, 1442695040888963407ull);
    double v = r.next();
    EXPECT_EQ(r.state, ForestRng::step(1442695040888963407ull));
    // The draw uses the state after the step. Shifting by 33 leaves 31 bits, and dividing by 2^31
    // maps them into [0, 1).
    EXPECT_EQ(v, static_cast<double>(r.state >> 33) / 2147483648.0);
}

TEST(ForestTrees, SeededCountedAndMixed) {
    Layout l;
    l.terrain.emplace();
    l.terrain->trees = {Tree{{5, 5}, TreeKind::birch, 30}};
    l.terrain->forests = {square_forest(2000, 5, 7)}; // 4 m²: 20 trees
    auto a = forest_trees(l, nullptr);
    EXPECT_EQ(a, forest_trees(l, nullptr)) << "equal seeds, equal trees";
    ASSERT_EQ(a.size(), 21u);
    // The single tree comes before the scattered ones, and with no height field given it stands at
    // z = 0.
    EXPECT_EQ(a[0], (TreePlacement{{5, 5}, 0, 30, 0, TreeKind::birch}));
    for (std::size_t i = 1; i < a.size(); ++i) {
        EXPECT_GE(a[i].height_mm, 40);
        EXPECT_LE(a[i].height_mm, 80);
        EXPECT_GE(a[i].heading, 0);
        EXPECT_LT(a[i].heading, 360);
    }
    l.terrain->forests[0].seed = 8;
    auto b = forest_trees(l, nullptr);
    ASSERT_EQ(b.size(), 21u);
    EXPECT_NE(a[1].pos, b[1].pos) << "a new seed moves them";

    l.terrain->forests = {square_forest(10000, 2, 1)}; // 100 m², 200 trees
    int spruces = 0;
    auto many = forest_trees(l, nullptr);
    ASSERT_EQ(many.size(), 201u);
    for (const auto &t : many)
        spruces += t.kind == TreeKind::spruce;
    // A quarter of 200 trees is 50; the bounds are wide because the kinds are drawn at random,
    // though the fixed seed makes the count repeatable.
    EXPECT_GT(spruces, 30);
    EXPECT_LT(spruces, 75) << "about a quarter";
    l.terrain->forests[0].mix = {{TreeKind::pine, 0}, {TreeKind::bush, 0}};
    for (const auto &t : forest_trees(l, nullptr)) {
        // The placed birch has heading 0, so this condition leaves it out.
        if (t.heading != 0) {
            EXPECT_EQ(t.kind, TreeKind::pine) << "all shares 0: the first kind";
        }
    }
    l.terrain->forests = {square_forest(1000, 0.4, 1)};
    // 0.4 of a tree rounds to none; the one counted is the placed birch.
    EXPECT_EQ(forest_trees(l, nullptr).size(), 1u) << "1 m² at 0.4 wants none";
}

TEST(ForestTrees, KeepOffTrackWaterAndTakeTheGround) {
    Layout l;
    l.terrain.emplace();
    l.terrain->forests = {square_forest(2000, 5, 3)};
    l.terrain->forests[0].mix = {{TreeKind::bush, 1}};
    l.nodes = {test::node("a", 0, 1000), test::node("b", 2000, 1000)};
    l.edges = {test::straight("e", "a", "b", {0, 1000}, {2000, 1000})};
    for (const auto &t : forest_trees(l, nullptr)) {
        double crown = 0.55 * t.height_mm;
        // The whole crown must stay clear, not just the trunk: a 40 mm tree has a crown radius of
        // 22 mm and so stands at least 53 mm from the track's centre line.
        EXPECT_GE(std::abs(t.pos.y - 1000), 31 + crown) << "clearance 6 + 25, plus the crown";
    }
    l.edges[0].tunnel = true;
    l.terrain->waters = {Water{{{0, 0}, {2000, 0}, {2000, 900}, {0, 900}}, {}, 5, {}, {}}};
    HeightField f;
    // Three samples 1000 mm apart span the 2000 mm forest both ways, which takes 3 * 3 = 9
    // heights.
    f.nx = f.ny = 3;
    f.cell_mm = 1000;
    f.heights.assign(9, 12.0);
    auto t = forest_trees(l, &f);
    EXPECT_FALSE(t.empty());
    for (const auto &tree : t) {
        EXPECT_GE(tree.pos.y, 900) << "none in the water";
        EXPECT_EQ(tree.z_mm, 12);
    }
    EXPECT_TRUE(forest_trees(Layout{}, nullptr).empty());
}

// levels must not be empty: the first is the water's own level, and levels[i] is that of the reach
// beyond step i. The step lines stop 10 mm short of both banks and still divide the water.
Water river(std::vector<double> levels) {
    // Reaches 100 mm long along x, steps across at 100, 200, …
    Water w;
    double len = 100.0 * levels.size();
    w.outline = {{0, 0}, {len, 0}, {len, 40}, {0, 40}};
    w.level_mm = levels[0];
    for (std::size_t i = 1; i < levels.size(); ++i)
        w.steps.push_back({{Vec2{100.0 * i, 10}, Vec2{100.0 * i, 30}}, levels[i]});
    return w;
}

TEST(TerrainIssues, StepsAndReaches) {
    Layout l;
    l.terrain.emplace();
    // The first water has only two outline points and yields no finding, but it still takes a
    // number, so the river is water-2.
    l.terrain->waters = {Water{{{0, 0}, {1, 1}}, {}, 0, {}, {{{Vec2{0, 0}, Vec2{1, 0}}, 0}}},
                         river({100, 80, 90})};
    auto low = terrain_issues(l);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].object, "water-2");
    EXPECT_EQ(low[0].key, "issue-reach-low");
    EXPECT_EQ(low[0].message, "reach 3 is lower than every reach beside it")
        << "reaches in the order the cuts made them";
    EXPECT_EQ(low[0].check, "terrain");
    EXPECT_EQ(low[0].severity, Severity::warning);
    // This is the middle of the reach between x = 100 and 200, at its level 80, so the 3 in the
    // message is not its place along the river.
    EXPECT_EQ(low[0].at, (Vec3{150, 20, 80}));

    l.terrain->waters = {river({100, 110, 90})};
    auto high = terrain_issues(l);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0].key, "issue-reach-high");

    l.terrain->waters = {river({100, 80, 80.3})};
    auto flat = terrain_issues(l);
    ASSERT_EQ(flat.size(), 1u);
    // A difference of 0.3 mm counts as no fall. The middle reach is then not reported as low too,
    // although 80 lies below both 100 and 80.3.
    EXPECT_EQ(flat[0].key, "issue-step-no-fall");
    EXPECT_EQ(flat[0].message, "step 2 has the same level on either side");
    EXPECT_EQ(flat[0].args, (IssueArgs{{"n", IssueNum{2, 0}}}));
    EXPECT_EQ(flat[0].at, (Vec3{200, 20, 80.3}));

    l.terrain->waters = {river({100, 80})};
    EXPECT_TRUE(terrain_issues(l).empty()) << "one neighbour is never reported";
    EXPECT_TRUE(terrain_issues(Layout{}).empty());
}

} // namespace
} // namespace cv
