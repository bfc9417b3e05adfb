/*
 * Checks how an item's level, a pair of plan and layer name, is found, merged, listed and hidden.
 * Items carry raw names, and the level functions pass them through settings.level_merges before
 * comparing. Entries in Layout::layers hold the hidden and locked flags, from which
 * without_hidden_layers builds a reduced copy.
 */
#include "cv/layout/layers.hpp"

#include <gtest/gtest.h>

#include "cv/layout/index.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Both plans stay empty, so the merge renames a layer within the level keys that have no plan.
LevelMerge merge(std::string from, std::string into) {
    return LevelMerge{"", std::move(from), "", std::move(into)};
}

TEST(Levels, MergedLevel) {
    Layout l;
    EXPECT_EQ(merged_level(l, {"p", "x"}), (LevelKey{"p", "x"}));
    l.settings.level_merges = {merge("a", "b"), merge("b", "c"), merge("a", "z")};
    EXPECT_EQ(merged_level(l, {"", "a"}),
              (LevelKey{"", "c"})); // chain, and the first of two merges wins
    // Each replacement swaps the two names, so an even count such as 16 brings a back to a; an odd
    // cap would return the other name.
    l.settings.level_merges = {merge("a", "b"), merge("b", "a")};
    EXPECT_EQ(merged_level(l, {"", "a"}), (LevelKey{"", "a"})); // cycle: 16 replacements
    EXPECT_EQ(merged_level(l, {"", "b"}), (LevelKey{"", "b"}));
}

TEST(Levels, ItemLevels) {
    Layout l;
    Board b;
    b.plan = "imported";
    b.layer = "x";
    l.boards.push_back(b);
    Building bd;
    bd.layer = "x";
    EXPECT_EQ(building_level(l, bd), (LevelKey{"", "x"}));
    EXPECT_EQ(board_level(l, 0), (LevelKey{"imported", "x"}));
    // An index past the end gives the default key: there is one board and no drawing.
    EXPECT_EQ(board_level(l, 1), LevelKey{});
    EXPECT_EQ(drawing_level(l, 0), LevelKey{});
    Edge e = test::link("e", "a", "b");
    e.source.plan = "imported";
    e.layer = "x";
    l.settings.level_merges = {LevelMerge{"imported", "x", "", "main"}};
    EXPECT_EQ(edge_level(l, e), (LevelKey{"", "main"}));
}

TEST(Layers, LayerList) {
    Layout l;
    EXPECT_EQ(layer_list(l), (std::vector<Layer>{Layer{}}));

    l.layers = {Layer{"declared", "", true, false}, Layer{"old", "", false, false}};
    Edge e = test::link("e", "a", "b");
    e.layer = "track";
    l.edges = {e, test::link("plain", "a", "b")};
    Building b;
    b.layer = "old";
    l.buildings = {b};
    // The building's level becomes declared, which is already listed, so old disappears. The edge
    // adds track, and the default layer comes last.
    l.settings.level_merges = {merge("old", "declared")};
    std::vector<Layer> want = {Layer{"declared", "", true, false}, Layer{"track", "", false, false},
                               Layer{}};
    EXPECT_EQ(layer_list(l), want);
}

TEST(Layers, LayerEntryDeclaresLevelsInUse) {
    Layout l;
    l.layers = {Layer{"old", "", false, false}};
    Edge e = test::link("e", "a", "b");
    e.layer = "track";
    l.edges = {e};
    l.settings.level_merges = {merge("old", "track")};
    // An undeclared level first makes the call store the current list in l.layers, with track in
    // place of the merged old, and then append new. The result refers into that vector, so read it
    // before another call can make the vector grow.
    Layer &made = layer_entry(l, {"", "new"});
    EXPECT_EQ(made, (Layer{"new", "", false, false}));
    std::vector<Layer> want = {Layer{"track", "", false, false}, Layer{},
                               Layer{"new", "", false, false}};
    EXPECT_EQ(l.layers, want);
    layer_entry(l, {"", "track"}).locked = true;
    EXPECT_TRUE(layer_locked(l, {"", "track"}));
    EXPECT_EQ(l.layers.size(), 3u);
}

TEST(Layers, FlagsOnlyFromDeclaredLayers) {
    Layout l;
    Edge e = test::link("e", "a", "b");
    e.layer = "inuse";
    l.edges = {e};
    EXPECT_FALSE(layer_hidden(l, {"", "inuse"}));
    // The second of two entries with the same key carries the hidden flag, so a lookup that
    // stopped at the first match would fail here.
    l.layers = {Layer{"inuse", "", false, false}, Layer{"inuse", "", true, false}};
    EXPECT_TRUE(layer_hidden(l, {"", "inuse"}));
    EXPECT_FALSE(layer_locked(l, {"", "inuse"}));
}

TEST(Layers, ItemsOnLevel) {
    Layout l;
    Edge e1 = test::link("e1", "a", "b"), e2 = test::link("e2", "a", "b");
    e2.layer = "x";
    l.edges = {e1, e2};
    l.boards = {Board{}, Board{}};
    l.boards[1].layer = "x";
    l.drawings = {Drawing{}};
    l.drawings[0].layer = "x";
    // Edges are reported by id, boards and drawings by their index in the layout.
    EXPECT_EQ(items_on_level(l, {"", "x"}), (LevelItems{{"e2"}, {1}, {0}}));
    EXPECT_EQ(items_on_level(l, {}), (LevelItems{{"e1"}, {0}, {}}));
}

Layout hidden_fixture() {
    Layout l;
    l.nodes = {test::node("a"), test::node("b"), test::node("c")};
    Edge shown = test::link("shown", "a", "b"), hid = test::link("hid", "b", "c");
    hid.layer = "tunnel";
    l.edges = {shown, hid};
    // Leg on hidden track: goes. Toe on hidden track: the toe opens.
    l.turnouts = {test::turnout("t1", "b", std::nullopt, {{"hid", End::A}}),
                  test::turnout("t2", "b", EdgeEnd{"hid", End::A}, {{"shown", End::B}}),
                  test::turnout("t3", "b", std::nullopt, {})};
    l.gaps = {Gap{"g1", "hid", 1, Rail::both}, Gap{"g2", "shown", 1, Rail::both}};
    Board b;
    b.layer = "tunnel";
    l.boards = {b, Board{}};
    Drawing d;
    d.layer = "tunnel";
    l.drawings = {d};
    Building bd;
    bd.layer = "tunnel";
    l.buildings = {bd};
    l.layers = {Layer{"tunnel", "", true, false}};
    return l;
}

TEST(Layers, WithoutHiddenLayers) {
    Layout l = hidden_fixture();
    l.layers[0].hidden = false;
    EXPECT_FALSE(without_hidden_layers(l)); // nothing hidden: no copy

    l.layers[0].hidden = true;
    auto v = without_hidden_layers(l);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->edges.size(), 1u);
    EXPECT_EQ(v->edges[0].id, "shown");
    ASSERT_EQ(v->turnouts.size(), 2u);
    EXPECT_EQ(v->turnouts[0].id, "t2");
    EXPECT_FALSE(v->turnouts[0].toe);
    // t3 has neither legs nor toe and still stays: an empty leg list is no reason to drop a
    // turnout.
    EXPECT_EQ(v->turnouts[1].id, "t3");
    ASSERT_EQ(v->gaps.size(), 1u);
    EXPECT_EQ(v->gaps[0].id, "g2");
    EXPECT_EQ(v->boards.size(), 1u);
    EXPECT_TRUE(v->drawings.empty());
    EXPECT_TRUE(v->buildings.empty());
    // Node c stays although its one edge, hid, is gone.
    EXPECT_EQ(v->nodes.size(), 3u);
    // The view still indexes.
    EXPECT_TRUE(LayoutIndex::build(*v).ok());
}

} // namespace
} // namespace cv
