// The load pipeline's repairs and checks, saving (never a file that will
// not load, never a half-written one), and names from paths.

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv/base/atomic_file.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/layout/long_ids.hpp"
#include "cv/testing/samples.hpp"
#include "cv/testing/sculpted_plan.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::sculpted_plan;
using test::straight;

TEST(LayoutFileLoad, DuplicateNodeIdsGoToTheNearestNode) {
    Layout l;
    l.nodes = {{"J7", {0, 0, 0}}, {"J7", {500, 0, 0}}, {"X", {900, 0, 0}}};
    l.edges = {straight("e1", "X", "J7", {900, 0}, {501, 0})};
    EXPECT_EQ(fix_duplicate_node_ids(l), 1u);
    EXPECT_EQ(l.nodes, (std::vector<Node>{{"J7", {500, 0, 0}}, {"X", {900, 0, 0}}}));
    EXPECT_EQ(l.edges[0].b, "J7");

    l.nodes = {{"J7", {0, 0, 0}}, {"J7", {500, 0, 0}}, {"X", {900, 0, 0}}};
    l.edges.push_back(straight("e2", "J7", "X", {1, 0}, {900, 0}));
    EXPECT_EQ(fix_duplicate_node_ids(l), 1u);
    EXPECT_EQ(l.nodes,
              (std::vector<Node>{{"J7", {0, 0, 0}}, {"J7#1", {500, 0, 0}}, {"X", {900, 0, 0}}}));
    EXPECT_EQ(l.edges[0].b, "J7#1");
    EXPECT_EQ(l.edges[1].a, "J7");
    EXPECT_EQ(fix_duplicate_node_ids(l), 0u);
}

TEST(LayoutFileLoad, RenamedDuplicateNeverTakesAnIdInUse) {
    Layout l;
    l.nodes = {{"J7", {0, 0, 0}}, {"J7", {500, 0, 0}}, {"J7#1", {900, 0, 0}}};
    l.edges = {straight("e1", "J7", "J7#1", {1, 0}, {900, 0}),
               straight("e2", "J7#1", "J7", {900, 0}, {501, 0})};
    EXPECT_EQ(fix_duplicate_node_ids(l), 1u);
    EXPECT_EQ(l.nodes[1].id, "J7#1.1");
    EXPECT_EQ(l.edges[1].b, "J7#1.1");
    EXPECT_EQ(l.edges[1].a, "J7#1");
    // The repaired layout has no duplicate left for the next load.
    EXPECT_EQ(fix_duplicate_node_ids(l), 0u);
}

TEST(LayoutFileLoad, ConflictingToesAreClearedOnBothTurnouts) {
    Layout l;
    Turnout a;
    a.id = "a";
    a.toe = EdgeEnd{"e2", End::A};
    a.legs = {{"s", {"e1", End::B}}};
    Turnout b;
    b.id = "b";
    b.toe = EdgeEnd{"e1", End::B};
    b.legs = {{"s", {"e2", End::A}}};
    Turnout c;
    c.id = "c";
    c.toe = EdgeEnd{"e3", End::A};
    c.legs = {{"s", {"e3", End::A}}}; // its own leg is no conflict
    l.turnouts = {a, b, c};
    EXPECT_EQ(drop_conflicting_toes(l), 2u);
    EXPECT_FALSE(l.turnouts[0].toe);
    EXPECT_FALSE(l.turnouts[1].toe);
    EXPECT_TRUE(l.turnouts[2].toe);
}

TEST(LayoutFileLoad, ModulesWithoutBoardsAreDroppedInOrder) {
    Layout l;
    for (const char *id : {"m1", "m2", "m3"}) {
        Module m;
        m.id = id;
        l.modules.push_back(m);
    }
    Board b;
    b.module = "m3";
    l.boards = {b, Board{}};
    b.module = "m1";
    l.boards.push_back(b);
    EXPECT_EQ(drop_unboarded_modules(l), 1u);
    ASSERT_EQ(l.modules.size(), 2u);
    EXPECT_EQ(l.modules[0].id, "m1");
    EXPECT_EQ(l.modules[1].id, "m3");
}

// A file's long lists are read as its text is parsed. The layout, or the
// error, is the one the file's whole tree gives, whatever the root holds.
TEST(LayoutFileLoad, ListsReadAsParsedAgreeWithTheWholeTree) {
    const std::string text = layout_to_json(file_samples::full_layout());
    auto via_tree = [](const std::string &t) { return layout_from_value(*json::parse(t)); };
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string t = text;
        std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const auto want = layout_from_json(text);
    ASSERT_TRUE(want.ok()) << want.error();
    const std::string same[] = {
        // A key given twice: the later one holds.
        replaced("{", R"({"edges": [{"bogus": 1}], "nodes": 5, )"),
        replaced("\"edges\"", R"("\u0065dges")"),
    };
    for (const std::string &t : same) {
        auto got = layout_from_json(t);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == *want);
    }
    const std::string faulty[] = {
        replaced("\"length_mm\": 100.0", R"("length_mm": "100")"),
        replaced("\"edges\": [", R"("edges": [7, )"),
        replaced("\"nodes\": [", R"("nodes": 7, "x": [)"),
    };
    for (const std::string &t : faulty) {
        auto got = layout_from_json(t);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "json: " + via_tree(t).error());
    }
}

// Lists longer than the parser hands over at once, and a short one ahead
// of a long one (storage sized for more than comes is given back).
TEST(LayoutFileLoad, LongListsReadAsTheyWereWritten) {
    Layout l = file_samples::minimal_layout();
    for (int i = 0; i < 21; ++i)
        l.nodes.push_back({"n" + std::to_string(i), {i * 1.0, 0, 0}});
    for (int i = 0; i < 300; ++i)
        l.edges.push_back(straight("e" + std::to_string(i), "n" + std::to_string(i % 20),
                                   "n" + std::to_string(i % 20 + 1), {i * 1.0, 0}, {i + 1.0, 0}));
    const std::string text = layout_to_json(l);
    auto got = layout_from_json(text);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(*got == l);
    EXPECT_LE(got->edges.capacity(), 2 * got->edges.size());
    EXPECT_LE(got->nodes.capacity(), 2 * got->nodes.size());

    // A faulty element well inside a later batch is named as the tree names it.
    std::string faulty = text;
    const std::string_view id = R"("id": "e250")";
    const std::size_t at = faulty.find(id);
    ASSERT_NE(at, std::string::npos);
    faulty.replace(at, id.size(), R"("id": 250)");
    auto bad = layout_from_json(faulty);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "json: " + layout_from_value(*json::parse(faulty)).error());
}

TEST(LayoutFileLoad, ReferenceCheckNamesLengthsAsPlainReals) {
    Layout l;
    l.nodes = {{"n", {}}};
    l.edges = {straight("e", "n", "n", {0, 0}, {0, 0})};
    l.edges[0].length_mm = -0.0;
    EXPECT_TRUE(check_references(l).ok());
    for (auto [len, text] : {std::pair{-5.0, "-5"}, std::pair{std::nan(""), "NaN"},
                             std::pair{std::numeric_limits<double>::infinity(), "inf"}}) {
        l.edges[0].length_mm = len;
        auto st = check_references(l);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error(), std::string("edge e has length ") + text);
    }
}

// Earlier versions wrote ids of any length. Such a file opens and saves
// with them as they are, and each id over the bound a new one has is named
// where the file holds it; the edit frame refuses only new ones.
TEST(LayoutFileLoad, IdsPastTheBoundOfNewOnesAreKeptAndNamed) {
    const Layout l = file_samples::full_layout();
    // Each id renamed in the file's text, its references with it.
    struct Case {
        std::string id, where;
    };
    const Case cases[] = {
        {l.nodes[0].id, "nodes[0].id"},     {l.edges[0].id, "edges[0].id"},
        {l.blocks[0].id, "blocks[0].id"},   {l.signals[0].id, "signals[0].id"},
        {l.modules[0].id, "modules[0].id"},
    };
    const std::string text = layout_to_json(l);
    ASSERT_TRUE(long_ids(l).empty());
    for (const Case &c : cases) {
        for (const std::size_t bytes : {kMaxIdBytes, kMaxIdBytes + 1}) {
            SCOPED_TRACE(c.where + " of " + std::to_string(bytes) + " bytes");
            const std::string id(bytes, 'n');
            std::string renamed = text;
            const std::string was = "\"" + c.id + "\"", now = "\"" + id + "\"";
            for (std::size_t at = renamed.find(was); at != std::string::npos; at = renamed.find(was, at + now.size()))
                renamed.replace(at, was.size(), now);
            auto read = layout_from_json(renamed);
            ASSERT_TRUE(read.ok()) << read.error();
            auto saved = layout_to_json_checked(*read);
            ASSERT_TRUE(saved.ok()) << saved.error();
            EXPECT_EQ(*saved, renamed);
            const std::vector<LongId> named = long_ids(*read);
            if (bytes == kMaxIdBytes) {
                EXPECT_TRUE(named.empty());
                continue;
            }
            ASSERT_FALSE(named.empty());
            EXPECT_EQ(named[0].where, c.where);
            EXPECT_EQ(named[0].id, id);
            EXPECT_EQ(long_id_text(named[0]), c.where + " has 1025 bytes, more than the 1024 a new id may have");
        }
    }
    TrainsFile t = file_samples::full_trains();
    t.vehicles[0].id = std::string(kMaxIdBytes + 1, 'v');
    auto trains = trains_from_json(trains_to_json(t));
    ASSERT_TRUE(trains.ok()) << trains.error();
    EXPECT_EQ(*trains, t);
    ASSERT_EQ(long_ids(*trains).size(), 1u);
    EXPECT_EQ(long_ids(*trains)[0].where, "vehicles[0].id");
}

TEST(LayoutFileSave, RefusesNumbersThatWouldNotReadBack) {
    Layout l = file_samples::minimal_layout();
    l.nodes = {{"n", {}}};
    l.edges = {straight("e1", "n", "n", {0, 0}, {0, 0})};
    // Optional numbers read null back as none: those save.
    l.edges[0].slope_a = std::nan("");
    l.settings.tolerance_mm = std::numeric_limits<double>::infinity();
    auto ok = layout_to_json_checked(l);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_NE(ok->find("\"slope_a\": null"), std::string::npos);

    l.edges[0].geometry = Arc{{0, 0}, std::nan(""), 0, 90};
    auto refused = layout_to_json_checked(l);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "cannot save: edges element 0 (id e1): Arc key `radius` is not a "
                               "finite number, which the file cannot "
                               "hold");
    // The plain text still has its null, as the format writes it.
    EXPECT_NE(layout_to_json(l).find("\"radius\": null"), std::string::npos);

    Layout m = file_samples::minimal_layout();
    m.boards = {Board{}};
    m.boards[0].edge_z_mm = {std::nan("")};
    EXPECT_TRUE(layout_to_json_checked(m).ok());
    m.boards[0].z_mm = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(layout_to_json_checked(m).error(),
              "cannot save: boards element 0: Board key `z_mm` is not a finite number, which the "
              "file cannot hold");

    // Text that is not UTF-8 (a name taken from an old file) would not parse.
    Layout u = file_samples::minimal_layout();
    u.nodes = {{"ok", {}}, {"caf\xe9", {}}};
    EXPECT_EQ(layout_to_json_checked(u).error(),
              "cannot save: nodes element 1 (id caf\uFFFD): Node key `id` is not UTF-8 text, which "
              "the file cannot hold");

    Layout g = file_samples::minimal_layout();
    g.magnets = {Magnet{}};
    g.magnets[0].id = "m1";
    EXPECT_EQ(
        layout_to_json_checked(g).error(),
        "cannot save: magnets element 0 (id m1): : a magnet sequence is written with N and S");
}

TEST(LayoutFileSave, AFailedSaveLeavesTheOldFile) {
    auto dir =
        std::filesystem::temp_directory_path() / ("cv-layout-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "plan.cv-layout.json";
    Layout l = file_samples::full_layout();
    ASSERT_TRUE(save_layout_file(path, l).ok());
    auto loaded = load_layout_file(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, l);
    EXPECT_EQ(layout_name_from_path(path), "plan");

    Layout bad = l;
    bad.photos[0].fov_deg = std::nan("");
    auto st = save_layout_file(path, bad);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "cannot save: photos element 0 (id ph1): PhotoRef key `fov_deg` is not a "
                          "finite number, which the file "
                          "cannot hold");
    auto still = load_layout_file(path);
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(*still, l);

    auto missing = load_layout_file(dir / "none.cv-layout.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("i/o: ", 0), 0u) << missing.error();
    auto no_dir = save_layout_file(dir / "no" / "such.cv-layout.json", l);
    ASSERT_FALSE(no_dir.ok());
    EXPECT_EQ(no_dir.error().rfind("i/o: ", 0), 0u) << no_dir.error();

    TrainsFile t = file_samples::full_trains();
    auto tpath = dir / "plan.cv-trains.json";
    ASSERT_TRUE(save_trains_file(tpath, t).ok());
    auto tl = load_trains_file(tpath);
    ASSERT_TRUE(tl.ok()) << tl.error();
    EXPECT_EQ(*tl, t);
    t.vehicles[0].length_over_buffers_mm = std::nan("");
    EXPECT_EQ(save_trains_file(tpath, t).error(),
              "cannot save: vehicles element 0 (id w1): Vehicle key `length_over_buffers_mm` is "
              "not a finite number, "
              "which the file cannot hold");
    std::filesystem::remove_all(dir);
}

TEST(LayoutFileSave, AGridIsWrittenManyHeightsALine) {
    const Layout l = sculpted_plan(512, 512);
    auto text = layout_file_text(l);
    ASSERT_TRUE(text.ok()) << text.error();
    // A height a line would take its indentation and line break each (over
    // 13 bytes); packed, a height takes its digits and a comma.
    EXPECT_LT(text->size(), 6 * l.terrain->sculpt->tenths.size());
    auto back = layout_from_json(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, l);
    // Short lists of numbers keep one number a line.
    EXPECT_NE(text->find("\"tenths\": [\n"), std::string::npos);
}

TEST(LayoutFileSave, APlanIsNeverWrittenLargerThanItsReadersTake) {
    auto dir = std::filesystem::temp_directory_path() /
               ("cv-layout-bound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "plan.cv-layout.json";
    const Layout l = sculpted_plan(40, 30);
    const std::size_t pretty = layout_file_text(l).value().size();
    const std::size_t compact = layout_file_text(l, pretty - 1).value().size();
    ASSERT_LT(compact, pretty);

    struct Case {
        std::size_t limit;
        bool pretty;
    };
    // The limit stands in for the readers' 512 MB: what is saved under it
    // reads back under it, as pretty text while that fits, else without
    // white space.
    for (const Case c : {Case{pretty, true}, Case{pretty - 1, false}, Case{compact, false}}) {
        ASSERT_TRUE(save_layout_file(path, l, c.limit).ok()) << c.limit;
        EXPECT_EQ(std::filesystem::file_size(path), c.pretty ? pretty : compact);
        auto back = load_layout_file(path, FileLimit{c.limit, "a layout file"});
        ASSERT_TRUE(back.ok()) << c.limit << ": " << back.error();
        EXPECT_EQ(*back, l);
    }

    // Too large even without white space: refused before anything is
    // written, naming the sizes; the file saved before stays.
    Layout larger = sculpted_plan(80, 30);
    const std::size_t larger_pretty = layout_file_text(larger).value().size();
    const std::size_t larger_compact = layout_file_text(larger, larger_pretty - 1).value().size();
    auto refused = save_layout_file(path, larger, compact);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              fmt::format("cannot save: the plan's text takes {} bytes ({} bytes with its line "
                          "breaks), more than the {} bytes a layout file may hold; the file was "
                          "not written",
                          larger_compact, larger_pretty, compact));
    auto still = load_layout_file(path);
    ASSERT_TRUE(still.ok()) << still.error();
    EXPECT_EQ(*still, l);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

TEST(LayoutFileName, NameFromPath) {
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\plans\\Station.cv-layout.json", "Station"},
        {"/home/u/yard.json", "yard"},
        {"plan.txt", "plan.txt"},
        {"x.CV-LAYOUT.JSON", "x.CV-LAYOUT.JSON"},
        {"dir/", ""},
        {"a\xff.json", "a\xEF\xBF\xBD"},
    };
    for (auto [path, name] : cases)
        EXPECT_EQ(layout_name_from_path(path), name) << path;
}

// An overlong form is no UTF-8: taken over, the name would open but never
// save.
TEST(LayoutFileName, OverlongFormsAreReplacedSoTheLayoutSaves) {
    Layout l = file_samples::minimal_layout();
    l.name = layout_name_from_path("plans/a\xC0\x80z.cv-layout.json");
    EXPECT_EQ(l.name, "a\uFFFD\uFFFDz");
    auto text = layout_to_json_checked(l);
    EXPECT_TRUE(text.ok()) << text.error();
}

TEST(LayoutFileTrains, SplitBodiesEvenly) {
    Vehicle v;
    v.length_over_buffers_mm = 90;
    split_bodies_evenly(v, 3);
    EXPECT_EQ(v.bodies_mm, (std::vector<double>{30, 30, 30}));
    split_bodies_evenly(v, 1);
    EXPECT_TRUE(v.bodies_mm.empty());
    v.bodies_mm = {1, 2, 3, 4, 5};
    split_bodies_evenly(v, 2);
    EXPECT_EQ(v.bodies_mm, (std::vector<double>{45, 45}));
    v.length_over_buffers_mm = 0;
    split_bodies_evenly(v, 4);
    EXPECT_EQ(v.bodies_mm, (std::vector<double>{0, 0, 0, 0}));
}

} // namespace
} // namespace cv
