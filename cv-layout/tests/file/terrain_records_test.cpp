// Reading the terrain records in both forms: defaults, null, fixed groups,
// integer kinds and the errors of each record.

#include <gtest/gtest.h>

#include "cv/layout/file/codecs.hpp"
#include "read_errors.hpp"

namespace cv {
namespace {

using json::from_text;

TEST(TerrainRecords, EmptyTerrainInBothForms) {
    // A record can be an object with keys or an array of values by position, and both may be empty
    // here because no terrain field is required.
    for (const char *text : {"{}", "[]"}) {
        auto t = from_text<Terrain>(text);
        ASSERT_TRUE(t.ok()) << t.error();
        EXPECT_EQ(*t, Terrain{}) << text;
    }
    // A null leaves an optional field unset, just as a missing key does. The second `trees` list
    // replaces the first one and is not appended to it.
    auto t =
        from_text<Terrain>(R"({"cell_mm": null, "sculpt": null, "portal_style": null, "trees": [],
                                    "trees": [{"pos": [1, 2], "kind": "birch", "height_mm": 30}]})");
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_FALSE(t->cell_mm);
    EXPECT_FALSE(t->sculpt);
    EXPECT_FALSE(t->portal_style);
    ASSERT_EQ(t->trees.size(), 1u) << "a repeated key keeps its later value";
    EXPECT_EQ(t->trees[0], (Tree{{1, 2}, TreeKind::birch, 30}));
    // 17 positions end with `skin`.
    auto a = from_text<Terrain>(
        "[null, [], [], null, [], [], [], null, null, [], [], [], [], [], [], [], true]");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_TRUE(a->skin);
    EXPECT_FALSE(a->track_height_mm);
}

TEST(TerrainRecords, Sculpt) {
    // Reading does not compare the list with the grid: 3 × 2 nodes need 6 heights and only 5 are
    // given. That mismatch is left to sculpt_node_count. The last height is the lowest value an
    // i32 can hold.
    auto s = from_text<Sculpt>(R"({"origin": [0, 0], "cell_mm": 10, "nx": 3, "ny": 2,
                                   "tenths": [1, 2, 3, 4, -2147483648]})");
    ASSERT_TRUE(s.ok()) << s.error() << " (a short grid reads as written)";
    EXPECT_EQ(s->tenths.size(), 5u);
    // Each entry pairs a text with the exact error expected. For integer fields a fraction is an
    // invalid type, while a whole number out of range is an invalid value; 2147483648 is one more
    // than the largest i32.
    test::expect_read_errors<Sculpt>({
        {R"({"origin": [0, 0], "cell_mm": 10, "nx": 3, "ny": 2})", "missing field `tenths`"},
        {R"({"origin": [0, 0], "cell_mm": 10, "nx": 2.5, "ny": 2, "tenths": []})",
         "invalid type: floating point `2.5`, expected usize"},
        {R"({"origin": [0, 0], "cell_mm": 10, "nx": -1, "ny": 2, "tenths": []})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"origin": [0, 0], "cell_mm": 10, "nx": 1, "ny": 2, "tenths": [2147483648]})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"([[0, 0], 10, 1, 1, [2.5]])", "invalid type: floating point `2.5`, expected i32"},
        {R"([[0, 0], 10, 1, 1])", "invalid length 4, expected struct Sculpt with 5 elements"},
    });
    // A bare number is neither an object nor an array, so the error names the record that was
    // expected.
    test::expect_read_errors<HeightPoint>(
        {{R"({"x": 1, "y": 2})", "missing field `height_mm`"},
         {"7", "invalid type: integer `7`, expected struct HeightPoint"}});
    // Null is accepted only where a field is optional. A flag or a list has a default for a
    // missing key, but an explicit null in its place is an error.
    test::expect_read_errors<Terrain>(
        {{R"({"skin": null})", "invalid type: null, expected a boolean"},
         {R"({"walls": null})", "invalid type: null, expected a sequence"},
         {R"("x")", "invalid type: string \"x\", expected struct Terrain"}});
}

TEST(TerrainRecords, VegetationPoleLinesWallsProfiles) {
    auto f = from_text<Forest>(
        R"({"outline": [], "per_m2": 2, "mix": [["spruce", 3]], "min_mm": 1, "max_mm": 2})");
    ASSERT_TRUE(f.ok()) << f.error();
    // The seed may be left out and is then 0.
    EXPECT_EQ(f->seed, 0u);
    EXPECT_EQ(f->mix, (std::vector<std::pair<TreeKind, double>>{{TreeKind::spruce, 3}}));
    // Six positions are enough for a forest in array form, so values with defaults may be cut from
    // the end.
    auto f6 = from_text<Forest>(R"([[], [], 1, [], 0, 5])");
    ASSERT_TRUE(f6.ok()) << f6.error();
    // Each step of the run is a pair of an edge id and a flag, written as a two-element array.
    auto p = from_text<PoleLine>(R"({"run": [["e1", true], ["e2", false]], "spacing_mm": 80})");
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_FALSE(p->left);
    EXPECT_EQ(p->run[1], (std::pair<std::string, bool>{"e2", false}));
    // A null style is read as no style, so the wall equals one that has only its points.
    auto w = from_text<Wall>(R"({"points": [[0, 0]], "style": null})");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(*w, (Wall{{{0, 0}}, {}, {}, {}, {}, {}, {}, {}}));
    // A variant without data may also be written as an object with its name as the single key and
    // null as the value. It reads the same as the plain string "brick".
    auto wb = from_text<Wall>(R"({"points": [], "style": {"brick": null}})");
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb->style, WallStyle::brick);
    // Object keys may come in any order. The height is written first here, yet the point compares
    // equal to {1, 5}, which has the distance first.
    auto pr = from_text<Profile>(R"({"points": [], "heights": [{"height_mm": 5, "at_mm": 1}]})");
    ASSERT_TRUE(pr.ok()) << pr.error();
    EXPECT_EQ(pr->name, "");
    EXPECT_EQ(pr->heights, (std::vector<ProfilePoint>{{1, 5}}));

    // The seed is unsigned, so -1 is out of range while 1.5 is of the wrong type. A mix entry must
    // have exactly two elements, and the errors differ by side: a short one reports the length it
    // has, a long one says fewer elements were expected.
    test::expect_read_errors<Forest>({
        {R"({"outline": [], "per_m2": 2, "mix": [], "min_mm": 1, "max_mm": 2, "seed": 1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"outline": [], "per_m2": 2, "mix": [], "min_mm": 1, "max_mm": 2, "seed": -1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"outline": [], "per_m2": 2, "mix": [["spruce"]], "min_mm": 1, "max_mm": 2})",
         "invalid length 1, expected a tuple of size 2"},
        {R"({"outline": [], "per_m2": 2, "mix": [["spruce", 1, 2]], "min_mm": 1, "max_mm": 2})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"outline": [], "per_m2": 2, "mix": [{}], "min_mm": 1, "max_mm": 2})",
         "invalid type: map, expected a tuple of size 2"},
        {R"({"outline": [], "per_m2": 2, "min_mm": 1, "max_mm": 2, "seed": 3})",
         "missing field `mix`"},
    });
    // The error for an unknown name lists the accepted names in a fixed order, so adding a tree
    // kind changes this text too.
    test::expect_read_errors<Tree>(
        {{R"({"pos": [0, 0], "kind": "oak", "height_mm": 1})",
          "unknown variant `oak`, expected one of `spruce`, `pine`, `beech`, `birch`, `bush`"}});
    // The first case gives the edge id without its pair, the second a pair without its flag. In
    // the third, 1 is not taken for true.
    test::expect_read_errors<PoleLine>({
        {R"({"run": ["e1"], "spacing_mm": 1})",
         "invalid type: string \"e1\", expected a tuple of size 2"},
        {R"({"run": [["e1"]], "spacing_mm": 1})", "invalid length 1, expected a tuple of size 2"},
        {R"({"run": [["e1", 1]], "spacing_mm": 1})",
         "invalid type: integer `1`, expected a boolean"},
    });
    // Names are matched with their case, so "Brick" is unknown although "brick" is accepted.
    test::expect_read_errors<Wall>(
        {{R"({"points": [], "style": "Brick"})",
          "unknown variant `Brick`, expected one of `natural_stone`, `ashlar`, `concrete`, "
          "`brick`, `rock`"}});
    test::expect_read_errors<Profile>({{R"({"name": "p"})", "missing field `points`"}});
}

TEST(TerrainRecords, RoadsSquaresCoversWater) {
    // Each null in `heights` keeps its place as an empty entry, so the later values do not shift
    // to other positions. 65535 is the largest address a u16 holds.
    auto r = from_text<Road>(R"({"points": [], "width_mm": 40, "heights": [null, 12.5, null],
                                 "bridges": [0, 2], "barrier_address": 65535})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->surface, RoadSurface::asphalt);
    EXPECT_EQ(r->heights, (std::vector<std::optional<double>>{std::nullopt, 12.5, std::nullopt}));
    EXPECT_EQ(r->bridges, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(r->barrier_address, 65535);
    // Three values are enough in array form; the surface falls back to asphalt and the road stays
    // open.
    auto r3 = from_text<Road>(R"([[], [], 40])");
    ASSERT_TRUE(r3.ok()) << r3.error();
    EXPECT_EQ(*r3, (Road{{}, {}, 40, RoadSurface::asphalt, false, {}, {}, {}}));
    auto sq = from_text<Square>(R"({"outline": [], "level_mm": 3, "surface": "cobbles"})");
    ASSERT_TRUE(sq.ok()) << sq.error();
    EXPECT_EQ(sq->surface, RoadSurface::cobbles);
    // Cover kinds accept the single-key object with null as well, just like wall styles.
    auto gc = from_text<GroundCover>(R"({"outline": [], "kind": {"field": null}})");
    ASSERT_TRUE(gc.ok()) << gc.error();
    EXPECT_EQ(gc->kind, CoverKind::field);
    // Only the first three of the five positions are given: the outline, an empty list and the
    // level. The depth stays unset and there are no steps.
    auto w = from_text<Water>(R"([[[0, 0], [100, 0], [100, 50]], [], 5])");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->outline.size(), 3u);
    EXPECT_FALSE(w->depth_mm);
    EXPECT_TRUE(w->steps.empty());

    // When several required fields are missing, the first one in record order is reported, so the
    // empty object names `points` and not `width_mm`. Whether a number is an integer depends on
    // how it is written: 3.0 is refused for an address although its value is whole.
    test::expect_read_errors<Road>({
        {R"({"points": []})", "missing field `width_mm`"},
        {R"({"width_mm": 1})", "missing field `points`"},
        {R"({})", "missing field `points`"},
        {R"({"points": [], "width_mm": 1, "heights": ["a"]})",
         "invalid type: string \"a\", expected f64"},
        {R"({"points": [], "width_mm": 1, "barrier_address": 65536})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"points": [], "width_mm": 1, "barrier_address": -1})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"points": [], "width_mm": 1, "barrier_address": 3.0})",
         "invalid type: floating point `3.0`, expected u16"},
        {R"({"points": [], "width_mm": 1, "bridges": [-1]})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"points": [], "width_mm": 1, "bridges": [1.5]})",
         "invalid type: floating point `1.5`, expected usize"},
        {R"({"points": [], "width_mm": 1, "closed": null})",
         "invalid type: null, expected a boolean"},
    });
    // The outer array has one element, the outline. The second position has a default, so reading
    // fails only at the level, and the 2 in the error is that zero-based position, not the number
    // of elements found.
    test::expect_read_errors<Water>(
        {{R"([[[0, 0], [100, 0]]])", "invalid length 2, expected struct Water with 5 elements"}});
}

TEST(TerrainRecords, ContoursPortalsHandlesSteps) {
    // Points inside a record can also take either form, and the choice is independent of the form
    // of the record around them.
    auto s =
        from_text<WaterStep>(R"({"line": [{"x": 0, "y": 1}, {"x": 2, "y": 3}], "level_mm": 12})");
    auto sa = from_text<WaterStep>(R"({"line": [[0, 1], [2, 3]], "level_mm": 12})");
    ASSERT_TRUE(s.ok() && sa.ok());
    EXPECT_EQ(*s, *sa);
    EXPECT_EQ(s->line[1], (Vec2{2, 3}));
    // Null leaves the width unset, and the missing shift reads as 0.
    auto p = from_text<Portal>(R"({"node": "n1", "width_mm": null})");
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(*p, (Portal{"n1", 0, {}, {}, {}, {}, {}}));
    auto pb = from_text<Portal>(R"({"node": "n1", "style": "brick", "with": "n2"})");
    ASSERT_TRUE(pb.ok()) << pb.error();
    EXPECT_EQ(pb->style, WallStyle::brick);
    EXPECT_EQ(pb->with, "n2");
    // An unknown key such as `comment` is skipped with its value and causes no error.
    auto c = from_text<Contour>(R"({"points": [[0, 0]], "height_mm": 5, "comment": "skipped"})");
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_FALSE(c->flat);
    EXPECT_TRUE(c->handles.empty());

    // A step line has exactly two points. Its errors speak of an array of length 2, where pairs of
    // mixed types speak of a tuple of size 2.
    test::expect_read_errors<WaterStep>({
        {R"({"line": [[0, 0], [1, 1], [2, 2]], "level_mm": 1})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"line": [[0, 0]], "level_mm": 1})", "invalid length 1, expected an array of length 2"},
        {R"({"line": {}, "level_mm": 1})", "invalid type: map, expected an array of length 2"},
        {R"({"line": [[0, 0], [1, 1]]})", "missing field `level_mm`"},
    });
    // The shift may be missing, but it is a plain number and not an optional one, so null is
    // refused where `width_mm` accepts it.
    test::expect_read_errors<Portal>(
        {{R"({"shift_mm": 1})", "missing field `node`"},
         {R"({"node": "n", "shift_mm": null})", "invalid type: null, expected f64"},
         {R"({"node": "n", "style": "blue"})",
          "unknown variant `blue`, expected one of `natural_stone`, `ashlar`, `concrete`, "
          "`brick`, `rock`"}});
    // The second text lacks both `points` and `height_mm`; only the first in record order is
    // named.
    test::expect_read_errors<Contour>({{R"({"points": []})", "missing field `height_mm`"},
                                       {R"({"flat": true})", "missing field `points`"},
                                       {R"({"points": [], "height_mm": 1, "flat": null})",
                                        "invalid type: null, expected a boolean"}});
    // One handle does not stand in for the other: `back` alone is not enough.
    test::expect_read_errors<Handles>({{R"({"back": [0, 0]})", "missing field `ahead`"}});
}

} // namespace
} // namespace cv

namespace cv {
namespace {

// Surfaces, cover kinds and forest seeds are written even at their defaults,
// so a file that states them saves unchanged.
TEST(TerrainRecords, DefaultKindsAndSeedsAreWritten) {
    // Every surface, kind and seed here is stated with the value it would have anyway. A writer
    // that dropped defaults would lose all of them.
    const char *text = R"({"roads": [{"points": [], "width_mm": 40, "surface": "asphalt"}],
                           "squares": [{"outline": [], "level_mm": 3, "surface": "asphalt"}],
                           "covers": [{"outline": [], "kind": "meadow"}],
                           "forests": [{"outline": [], "per_m2": 2, "mix": [], "min_mm": 1,
                                        "max_mm": 2, "seed": 0}]})";
    auto t = json::from_text<Terrain>(text);
    ASSERT_TRUE(t.ok()) << t.error();
    std::string once = json::to_text(*t);
    // The searched texts have a space after the colon because to_text indents by default; the
    // compact form would not contain them.
    for (const char *key : {R"("surface": "asphalt")", R"("kind": "meadow")", R"("seed": 0)"})
        EXPECT_NE(once.find(key), std::string::npos) << key << " in " << once;
    // The input's layout differs from the writer's, so the first output is not compared with
    // `text`. Reading that output and writing it again must give the same text.
    auto back = json::from_text<Terrain>(once);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(json::to_text(*back), once);

    auto bare = json::from_text<Road>(R"({"points": [], "width_mm": 40})");
    ASSERT_TRUE(bare.ok()) << bare.error();
    // The surface is written although the input did not state it, and the whole number 40 comes
    // out as 40.0 because the width is a floating-point field.
    EXPECT_EQ(json::to_text(*bare, false), R"({"points":[],"width_mm":40.0,"surface":"asphalt"})");
}

} // namespace
} // namespace cv
