// A module taken out as a layout of its own, cleared, and imported again.
#include <gtest/gtest.h>

#include <algorithm>

#include "arm_fixtures.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "module_fixtures.hpp"
#include "cv/edit/modules.hpp"

namespace cv::edit::modules {
namespace {

using test::module_board;
using test::module_record;
using test::one_module;

// one_module with a tree and a building on the board and one off it, and a
// sculpted grid of 3 mm under and beside the board.
Layout dressed() {
    // The objects come in pairs, one on the board and one off it, so a test can tell a command
    // that takes too much from one that takes too little. The tree at x = 1300.5 lies half a
    // millimetre outside the board and still counts as on it.
    Layout l = one_module();
    l.settings.systems = {"roco-line"};
    l.terrain = Terrain{};
    // The two terrain settings are set because they travel differently: the extracted module keeps
    // the cell size but not the track height, and an import into a plan without terrain brings
    // neither.
    l.terrain->cell_mm = 100;
    l.terrain->track_height_mm = 11;
    l.terrain->trees.resize(2);
    l.terrain->trees[0].pos = {1300.5, 0};
    l.terrain->trees[1].pos = {3000, 0};
    Sculpt s = *Sculpt::create({-100, -300}, 100, 16, 7); // -100 … 1400 × -300 … 300
    // Sculpted heights are stored in tenths of a millimetre, so 30 is 3 mm.
    for (std::int32_t &v : s.tenths)
        v = 30;
    l.terrain->sculpt = s;
    l.buildings = {test::building("h1", {100, 100}), test::building("h2", {-500, 0})};
    return l;
}

TEST(ModuleExtract, TheModuleLayout) {
    Layout l = dressed();
    // A turnout with a leg off the module stays behind; one whose toe lies
    // off it comes without its toe.
    test::add_node(l, "z", 2000, 0);
    // x1 has its middle at x = 1650, off the board. Index 7 also keeps it out of piece t1, which
    // would otherwise bring it along, since pieces are taken whole.
    l.edges.push_back(test::straight("x1", "b", "z", {1300, 0}, {2000, 0}));
    l.edges.back().source.index = 7;
    // w1 has its toe on x1 and its leg on t1.1, so it is kept with the toe cleared. w2 has a leg
    // on x1 and is dropped, since a turnout missing a leg is not carried over.
    l.turnouts = {test::turnout("w1", "b", EdgeEnd{"x1", End::A}, {EdgeEnd{"t1.1", End::B}}),
                  test::turnout("w2", "a", std::nullopt, {EdgeEnd{"t1.1", End::A}, EdgeEnd{"x1", End::B}})};
    l.track_ends = {{"a", true}};
    auto m = extract_module(l, "m1");
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->name, "Bf");
    EXPECT_EQ(m->settings.systems, l.settings.systems);
    ASSERT_EQ(m->edges.size(), 1u);
    EXPECT_EQ(m->nodes.size(), 2u);
    ASSERT_EQ(m->turnouts.size(), 1u);
    EXPECT_EQ(m->turnouts[0].id, "w1");
    EXPECT_FALSE(m->turnouts[0].toe);
    // "a" keeps its buffer stop; "b" carries the turnout and gets no end.
    EXPECT_EQ(m->track_ends, (std::vector<TrackEnd>{{"a", true}}));
    EXPECT_EQ(m->buildings.size(), 1u);
    EXPECT_EQ(m->modules, l.modules);

    ASSERT_TRUE(m->terrain);
    EXPECT_EQ(m->terrain->trees.size(), 1u);
    EXPECT_FALSE(m->terrain->track_height_mm);
    EXPECT_EQ(m->terrain->cell_mm, 100);
    ASSERT_TRUE(m->terrain->sculpt);
    const Sculpt &g = *m->terrain->sculpt;
    // The grid is cut to the board and starts at its corner, not at a point of the old grid. At
    // 100 mm per cell, 1300 mm needs 13 + 1 = 14 points and 500 mm needs 5 + 1 = 6.
    EXPECT_EQ(g.origin, (Vec2{0, -250}));
    EXPECT_EQ(g.nx, 14u);
    EXPECT_EQ(g.ny, 6u);
    // The new rows at y = -250, -150 and so on lie between the old ones at -300, -200, -100. The
    // old heights are all 30, so the values in between must be 30 too.
    EXPECT_TRUE(std::all_of(g.tenths.begin(), g.tenths.end(), [](std::int32_t v) { return v == 30; }));

    EXPECT_EQ(extract_module(l, "nope").error(), "no such module");

    // Loose ends get plain track ends, in byte order of their nodes.
    Layout bare = one_module();
    // Compared as bytes, "b10" comes before "b9" because '1' is less than '9'; by number the order
    // would be the reverse. The edge's ends are renamed along with the nodes, since they refer to
    // them by id.
    bare.nodes[0].id = "b10";
    bare.nodes[1].id = "b9";
    bare.edges[0].a = "b10";
    bare.edges[0].b = "b9";
    bare.track_ends.clear();
    EXPECT_EQ(extract_module(bare, "m1")->track_ends, (std::vector<TrackEnd>{{"b10", false}, {"b9", false}}));
    EXPECT_FALSE(extract_module(bare, "m1")->terrain);
}

TEST(ModuleExtract, RemoveWhatStandsOnTheModule) {
    Layout l = dressed();
    // The count is the tree at 1300.5 plus building h1. The flattened ground is not counted, and
    // the track stays where it is.
    EXPECT_EQ(remove_on_module(l, "m1"), 2u);
    EXPECT_EQ(l.terrain->trees.size(), 1u);
    EXPECT_EQ(l.buildings.size(), 1u);
    EXPECT_EQ(l.buildings[0].id, "h2");
    const Sculpt &g = *l.terrain->sculpt;
    // Heights are stored row by row, so the index is i + j × nx with nx = 16. Point (1, 1) lies at
    // x = -100 + 100 = 0 and y = -300 + 100 = -200.
    EXPECT_EQ(g.tenths[1 + 1 * 16], 0) << "(0, -200) under the board";
    EXPECT_EQ(g.tenths[0], 30) << "(-100, -300) beside it";
    EXPECT_EQ(l.edges.size(), 1u);
    EXPECT_EQ(remove_on_module(l, "nope"), 0u);
}

TEST(ModuleImport, IdsPrefixesAndPlace) {
    Layout file = *extract_module(dressed(), "m1");
    // The new id comes from the module's name, not from its id m1 in the file: "Station A" gives
    // station-a. That and station-a-2 are taken below, so the import gets station-a-3.
    file.modules[0].name = "Station A";
    Layout l;
    l.boards = {module_board("station-a", 0, 0, 10, 10), module_board("station-a-2", 0, 0, 10, 10)};
    l.modules = {module_record("station-a"), module_record("station-a-2")};
    auto id = import_module(l, file, {5000, 1000});
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, "station-a-3");
    EXPECT_EQ(l.modules.back().id, "station-a-3");
    EXPECT_EQ(l.modules.back().name, "Station A");
    const Edge &e = l.edges.back();
    EXPECT_EQ(e.id, "station-a-3:t1.1");
    EXPECT_EQ(e.a, "station-a-3:a");
    EXPECT_EQ(e.source.plan, "station-a-3");
    // The board's middle in the file is (650, 0), so placing it at (5000, 1000) shifts everything
    // by (4350, 1000). Track, boards and objects must share this one shift.
    EXPECT_EQ(std::get<Straight>(e.geometry).from, (Vec2{4350, 1000}));
    EXPECT_EQ(l.boards.back().outline[0], (Vec2{4350, 750})) << "the boards' middle at `at`";
    EXPECT_EQ(l.boards.back().module, "station-a-3");
    EXPECT_EQ(l.buildings.back().id, "station-a-3:h1");
    EXPECT_EQ(l.track_ends.back().node, "station-a-3:b");

    // Imported into a plan without terrain: the items and heights, not the settings.
    ASSERT_TRUE(l.terrain);
    EXPECT_FALSE(l.terrain->cell_mm);
    EXPECT_EQ(l.terrain->trees.size(), 1u);
    ASSERT_TRUE(l.terrain->sculpt);
    EXPECT_EQ(l.terrain->sculpt->offset_at({5000, 1000}), 3.0);

    // The same file again gets an id and object ids of its own.
    EXPECT_EQ(*import_module(l, file, {0, 5000}), "station-a-4");
    // Letters are lowered and each of the two spaces becomes a dash of its own, while the
    // punctuation at the end is dropped. A name that leaves nothing falls back to "module".
    EXPECT_EQ(module_id_base("Main  Station!"), "main--station");
    EXPECT_EQ(module_id_base("!!"), "module");
    EXPECT_EQ(module_id_base("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82") << "final sigma";
}

TEST(ModuleImport, AModuleDeletedWithItsTrackKeptIsNotDuplicated) {
    Layout file = *extract_module(one_module(), "m1");
    file.modules[0].name = "Bf";
    Layout l;
    ASSERT_TRUE(test::run(l, ImportModule{file, {0, 0}}).ok());
    // Removing the module drops its record but keeps bf:t1.1 in the plan. The id bf is then free
    // among the modules, yet using it again would create a second bf:t1.1, so the import must also
    // look at the ids of the objects left behind.
    ASSERT_TRUE(test::run(l, RemoveModule{"bf"}).ok());
    auto again = test::run(l, ImportModule{file, {0, 5000}});
    test::expect_label(again, "Add module bf-2", "ed-add-module");
    EXPECT_EQ(again->changed, (std::vector<std::string>{"bf-2:t1.1"}));
    std::set<std::string> ids;
    for (const Edge &e : l.edges)
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
}

TEST(ModuleImport, HeightsThatWouldOverflowTheGroundGrid) {
    Layout file = *extract_module(dressed(), "m1");
    Layout l = one_module();
    l.terrain = Terrain{};
    // The plan's grid has 1 mm cells and keeps that size when it grows. Reaching 10,000,000 mm
    // along both axes would take about 1e14 cells, far past the limit, so the import must fail
    // without leaving any part of the module in the plan.
    l.terrain->sculpt = *Sculpt::create({0, 0}, 1, 2, 2);
    const Layout before = l;
    auto far = test::run(l, ImportModule{file, {1e7, 1e7}});
    ASSERT_FALSE(far.ok());
    EXPECT_EQ(far.error(), "importing module bf would grow the sculpted ground past 16777216 cells");
    EXPECT_EQ(l, before);
}

} // namespace
} // namespace cv::edit::modules
