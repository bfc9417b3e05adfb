/*
 * Takes a combination through its whole life: its name becomes a file name, it is saved to and
 * loaded from a config folder, captured from selected track, and placed into a layout again. A
 * capture turns world poses into poses relative to one anchor end, and edge names into piece or
 * flex indices; placing does the reverse with fresh ids. The file tests build their input with a
 * one-piece helper and write inside a temporary config. The capture and placing tests start from
 * layouts built part by part, and rely on the ids p1, p2 and so on following the order of the
 * parts.
 */
#include "ops/combos.hpp"

#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "ops/add_piece.hpp"
#include "cv/edit/apply.hpp"
#include "ops/flex.hpp"
#include "ops/templates.hpp"
#include "cv/layout/join.hpp"
#include "cv/json/codec.hpp"
#include "cv/testing/temp_config.hpp"
#include "template_fixtures.hpp"

namespace cv::edit::combos {
namespace {

// The pose members all differ (1, 2, 3 and 0), so two swapped keys would show up in the text that
// the save test compares.
Combination named(std::string name) {
    Combination c;
    c.name = std::move(name);
    c.pieces.push_back({"Test", "s188", 1, 2, 3, 0});
    return c;
}

TEST(ComboFiles, Slugs) {
    // Spaces turn into dashes one for one, so two spaces give two dashes. Lower-casing reaches
    // beyond ASCII, dashes and marks at either end go, and a name with nothing left falls back to
    // "combination".
    const std::pair<const char *, const char *> cases[] = {
        {"My Yard 2", "my-yard-2"},
        {" --Crossover!! ", "crossover"},
        {"A  B", "a--b"},
        {"???", "combination"},
        {"Über Straße", "über-straße"},
        {"", "combination"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slug(c.first), c.second) << c.first;
    // Cut to 100 bytes without splitting "ü" (2 bytes): 99 bytes stay.
    std::string long_name = "a";
    // The leading one-byte "a" puts the 2-byte letters at an odd offset. 49 of them reach 1 + 49 *
    // 2 = 99 bytes, and a fiftieth would end at 101, past the limit.
    for (int i = 0; i < 60; ++i)
        long_name += "ü";
    EXPECT_EQ(slug(long_name).size(), 99u);
    // With one-byte letters the limit is met exactly: 100 bytes are kept, not 99.
    EXPECT_EQ(slug(std::string(150, 'x')), std::string(100, 'x'));
}

// Three saves under one name must leave three files. The first takes the plain slug and later ones
// count up from -2, so a user's earlier file is never replaced.
TEST(ComboFiles, SaveNeverOverwritesAndWritesTheFileForm) {
    cv::test::TempConfig cfg;
    auto a = save(named("x"));
    auto b = save(named("x"));
    auto c = save(named("x"));
    ASSERT_TRUE(a.ok() && b.ok() && c.ok()) << a.error();
    EXPECT_EQ(a->filename(), "x.json");
    EXPECT_EQ(b->filename(), "x-2.json");
    EXPECT_EQ(c->filename(), "x-3.json");
    std::ifstream in(*a);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text is compared whole, because it is the form kept on disk: whole numbers still carry
    // ".0", the empty description, flex and gaps are left out, and the file ends in a newline.
    EXPECT_EQ(text, "{\n"
                    "  \"format_version\": 1,\n"
                    "  \"name\": \"x\",\n"
                    "  \"pieces\": [\n"
                    "    {\n"
                    "      \"system\": \"Test\",\n"
                    "      \"part_no\": \"s188\",\n"
                    "      \"x\": 1.0,\n"
                    "      \"y\": 2.0,\n"
                    "      \"heading\": 3.0,\n"
                    "      \"z\": 0.0\n"
                    "    }\n"
                    "  ]\n"
                    "}\n");
    auto back = load_all();
    // Equal names are not merged on load; each file gives its own entry.
    ASSERT_EQ(back.size(), 3u);
    Combination expect = named("x");
    expect.file = a->string();
    EXPECT_EQ(back[0].name, "x");
    EXPECT_EQ(back[0].pieces, expect.pieces);
}

// One folder holds good, odd and unreadable files together. A file that can't be read is passed
// over without hiding the others.
TEST(ComboFiles, LoadAllSkipsAndSorts) {
    cv::test::TempConfig cfg;
    ASSERT_TRUE(save(named("Beta")).ok());
    ASSERT_TRUE(save(named("alpha")).ok());
    ASSERT_TRUE(save(named("ALPHA2")).ok());
    const std::string good = json::to_text(named("skipped"));
    // Both files hold a readable combination named "skipped", so its absence from the list comes
    // down to the file name: the ending has to be .json, in lower case and last.
    cfg.write("combinations/crossover.JSON", good);
    cfg.write("combinations/crossover.json.bak", good);
    // Refused because `pieces` is a required key, unlike `description` or `flex`, which min.json
    // below also leaves out.
    cfg.write("combinations/broken.json", R"({"format_version":1,"name":"no pieces"})");
    cfg.write("combinations/bad-utf8.json", "{\"format_version\":1,\"name\":\"\xff\",\"pieces\":[]}");
    cfg.write("combinations/min.json",
              R"({"format_version":1,"name":"gamma","pieces":[{"system":"S","part_no":"1","x":0,"y":0,"heading":0}],)"
              R"("gaps":[{"piece":0,"offset_mm":5}],"extra":true})");
    // A key given twice makes the file unreadable; neither the first nor the last value wins.
    cfg.write("combinations/twice.json", R"({"format_version":1,"name":"twice","name":"again","pieces":[]})");
    // The positional form loads too. Its order is format version, name, description, pieces, flex,
    // gaps.
    cfg.write("combinations/array.json", R"([1,"delta","",[],[],[]])");
    std::vector<std::string> names;
    for (const Combination &c : load_all())
        names.push_back(c.name);
    // Sorted without regard to case: plain byte order would put "ALPHA2" and "Beta" before
    // "alpha".
    std::vector<std::string> want{"alpha", "ALPHA2", "Beta", "delta", "gamma"};
    EXPECT_EQ(names, want);
    auto all = load_all();
    // Index 4 is "gamma" from min.json, last in the sorted list. It shows the defaults for keys
    // left out, and that the unknown key `extra` did no harm.
    EXPECT_TRUE(all[4].description.empty());
    EXPECT_TRUE(all[4].flex.empty());
    EXPECT_EQ(all[4].gaps.at(0).rail, Rail::both);
    EXPECT_EQ(all[4].pieces.at(0).z, 0);
    // The path isn't in the JSON; loading fills it in from where the file was found.
    EXPECT_EQ(all[4].file, (cfg.dir() / "combinations" / "min.json").string());
}

TEST(ComboFiles, NoConfigDirectory) {
    // The values are copied into strings before anything is unset, since a pointer from getenv may
    // go stale once the environment changes. An empty optional records that a variable was not set
    // at all.
    const char *old = std::getenv("CV_CONFIG_DIR");
    std::optional<std::string> keep = old ? std::optional<std::string>(old) : std::nullopt;
    const char *home = std::getenv("HOME");
    std::optional<std::string> keep_home = home ? std::optional<std::string>(home) : std::nullopt;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    std::optional<std::string> keep_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    ::unsetenv("CV_CONFIG_DIR");
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    // With no folder to look in, loading counts as having no combinations, while saving has to
    // report an error because the user's work would be lost.
    EXPECT_TRUE(load_all().empty());
    EXPECT_EQ(save(named("x")).error(), "no config directory");
    // Put back for the tests that run later in this process. The checks above are EXPECT rather
    // than ASSERT, so a failure there still reaches these lines.
    if (keep)
        ::setenv("CV_CONFIG_DIR", keep->c_str(), 1);
    if (keep_home)
        ::setenv("HOME", keep_home->c_str(), 1);
    if (keep_xdg)
        ::setenv("XDG_CONFIG_HOME", keep_xdg->c_str(), 1);
}

TEST(ComboFiles, AFailedWriteLeavesNoFile) {
    cv::test::TempConfig cfg;
    // The folder is a regular file: a write no permission bit decides, so
    // it fails for root too.
    cfg.write("combinations", "not a folder");
    auto r = save(named("x"));
    EXPECT_FALSE(r.ok());
    // The file standing in the folder's place must survive the attempt, and loading treats it as
    // an empty collection.
    EXPECT_TRUE(std::filesystem::is_regular_file(cfg.dir() / "combinations"));
    EXPECT_FALSE(std::filesystem::exists(cfg.dir() / "combinations" / "x.json"));
    EXPECT_TRUE(load_all().empty());
}

// JSON has no way to write NaN or infinity, so such a value has to stop the save before a file
// appears. The message gives the combination, the record type and the key.
TEST(ComboFiles, ANumberThatIsNotFiniteIsRefusedAndNothingWritten) {
    cv::test::TempConfig cfg;
    Combination c = named("Yard");
    c.pieces.push_back({"Test", "s188", 0, std::nan(""), 0, 0});
    auto r = save(c);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "combination Yard: ComboPiece key `y` holds a number that is not finite");
    EXPECT_FALSE(std::filesystem::exists(cfg.dir() / "combinations" / "yard.json"));
    // The same rule inside the flex list, this time with an infinity instead of NaN.
    Combination f = named("Bend");
    f.flex.emplace_back();
    f.flex[0].z_end = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(save(f).error(), "combination Bend: ComboFlex key `z_end` holds a number that is not finite");
    EXPECT_TRUE(load_all().empty());
}

// Lays the parts one after another as library pieces of "Test". It throws on failure because
// gtest's ASSERT macros need a function that returns void; gtest then reports the exception as a
// failed test.
Layout placed(std::vector<std::pair<std::string, Pose>> parts) {
    Layout l;
    for (const auto &[part, pose] : parts) {
        AddedPiece p;
        p.id = next_piece_id(l);
        p.system = "Test";
        p.part_no = part;
        p.pose = pose;
        auto r = add_piece::add_piece(l, test::template_library(), p);
        if (!r.ok())
            throw std::runtime_error(r.error());
    }
    return l;
}

// Selecting one leg is enough to capture a turnout: "p2.straight" brings in all of p2, and with it
// the gap on its other leg.
TEST(ComboCapture, PiecesRelativeToTheLowestEnd) {
    // A straight laid from (500, 200) along +y, and a turnout further down.
    Layout l = placed({{"s188", Pose{{500, 200}, 90}}, {"wr", Pose{{900, 600}, 180}}});
    l.gaps.push_back({"g1", "p2.diverging", 12, Rail::left});
    auto r = from_selection_anchored(l, test::template_library(), {"Test"}, {"p1", "p2.straight"}, "  Yard ");
    ASSERT_TRUE(r.ok()) << r.error();
    const auto &[c, anchor] = *r;
    EXPECT_EQ(c.name, "Yard");
    EXPECT_EQ(c.format_version, 1u);
    // The straight's start has the smallest y of the open ends, 200, so it becomes the origin and
    // its heading of 90 becomes zero.
    EXPECT_NEAR(anchor.x, 500, 1e-9);
    EXPECT_NEAR(anchor.y, 200, 1e-9);
    EXPECT_NEAR(anchor.heading, 90, 1e-9);
    ASSERT_EQ(c.pieces.size(), 2u);
    EXPECT_EQ(c.pieces[0].part_no, "s188");
    EXPECT_NEAR(c.pieces[0].x, 0, 1e-9);
    EXPECT_NEAR(c.pieces[0].y, 0, 1e-9);
    EXPECT_NEAR(c.pieces[0].heading, 0, 1e-9);
    // The turnout's toe at (900, 600) heading 180: 400 ahead and 400 to the left.
    EXPECT_EQ(c.pieces[1].system, "Test");
    // The world offset is (400, 400). Turned back by the anchor's 90 degrees, x = 400 * cos 90 +
    // 400 * sin 90 = 400 and y = -400 * sin 90 + 400 * cos 90 = -400; the heading is 180 - 90 =
    // 90.
    EXPECT_NEAR(c.pieces[1].x, 400, 1e-9);
    EXPECT_NEAR(c.pieces[1].y, -400, 1e-9);
    EXPECT_NEAR(c.pieces[1].heading, 90, 1e-9);
    ASSERT_EQ(c.gaps.size(), 1u);
    // The edge name "p2.diverging" becomes piece index 1 plus a leg name, since ids from this
    // layout mean nothing in another one.
    EXPECT_EQ(c.gaps[0], (ComboGap{1, "diverging", std::nullopt, 0, 12, Rail::left}));

    // Placed again at the same anchor, the pieces land where they were.
    EXPECT_EQ(from_selection(l, test::template_library(), {}, {"p1"}, "x")->pieces.size(), 1u);
}

TEST(ComboCapture, AnchorChoiceAndFailures) {
    Layout l = placed({{"s188", Pose{{100, 50}, 0}}, {"s188", Pose{{100, 20}, 0}}});
    auto r = from_selection_anchored(l, test::template_library(), {"Test"}, {"p1", "p2"}, "x");
    ASSERT_TRUE(r.ok()) << r.error();
    // Both straights lie along x, at y = 50 and y = 20. The second has the lower ends, so the
    // order of the pieces doesn't decide the anchor.
    EXPECT_NEAR(r->second.y, 20, 1e-9);

    EXPECT_EQ(from_selection(l, test::template_library(), {}, {"nothing"}, "x").error(),
              "select library pieces to save as a combination");
    Layout odd = l;
    // The edge now names a part the library lacks. With the added-piece records cleared as well,
    // the edge's source is what still tells the part.
    odd.edges[0].source.part_no = "zz9";
    odd.plan_edits.added.clear();
    EXPECT_EQ(from_selection(odd, test::template_library(), {"Test"}, {"p1"}, "x").error(),
              "zz9 is not in the track library");

    // A ring of two pieces with no open end and nothing around it.
    Layout ring = l;
    ring.track_ends.clear();
    // The second edge runs back between the first one's two nodes, so both nodes have two edges
    // and no edge outside the selection touches them.
    ring.edges[1].a = ring.edges[0].b;
    ring.edges[1].b = ring.edges[0].a;
    EXPECT_EQ(from_selection(ring, test::template_library(), {"Test"}, {"p1", "p2"}, "x").error(),
              "the selection has no end to attach it by");
}

TEST(ComboCapture, GapOnAFlexTracksSecondEdge) {
    Layout l = placed({{"s188", Pose{{0, 0}, 0}}});
    FlexEdit f;
    f.id = "flex1";
    f.from = EdgeEnd{"p1", End::B};
    f.free_end = FreeEnd{488.3, 0, 0};
    // The flex spans 488.3 - 188.3 = 300 mm, more than one edge of 200 mm can cover, so it is cut
    // into at least two.
    f.max_len_mm = 200;
    ASSERT_TRUE(flex::checked_shape(l, f).ok());
    // checked_shape has laid the flex into the layout by now; before that call there would be no
    // edges to list.
    std::vector<std::string> edges = flex_edges(l, "flex1");
    ASSERT_GE(edges.size(), 2u);
    l.gaps.push_back({"g1", edges[1], 7, Rail::right});
    std::set<std::string> sel(edges.begin(), edges.end());
    sel.insert("p1");
    auto c = from_selection(l, test::template_library(), {"Test"}, sel, "with flex");
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_EQ(c->flex.size(), 1u);
    EXPECT_NEAR(c->flex[0].start[0], 188.3, 1e-6);
    EXPECT_NEAR(c->flex[0].end[0], 488.3, 1e-6);
    // The captured shape carries no free end in this layout's coordinates; `start` and `end` hold
    // the places relative to the anchor instead.
    EXPECT_FALSE(c->flex[0].shape.free_end);
    ASSERT_EQ(c->gaps.size(), 1u);
    // No piece and no leg: the gap is found by flex index 0 and the second edge (index 1) within
    // it.
    EXPECT_EQ(c->gaps[0], (ComboGap{std::nullopt, std::nullopt, 0, 1, 7, Rail::right}));
}

// The order is fixed, crossover first. The ladder also needs a curve that matches the turnout's
// angle, which is why a library without one yields a single suggestion.
TEST(ComboSuggestions, CrossoverAndLadder) {
    auto list = suggestions(test::template_library(), "Test");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Crossover wr");
    EXPECT_EQ(list[0].built_in, BuiltInCombo::crossover);
    EXPECT_EQ(list[0].pieces.size(), 2u);
    EXPECT_NEAR(list[0].pieces[0].x, 0, 1e-9);
    EXPECT_TRUE(list[0].description.empty());
    EXPECT_EQ(list[1].name, "Turnout ladder 4 × wr");
    EXPECT_EQ(list[1].built_in, BuiltInCombo::ladder);
    ASSERT_EQ(list[1].pieces.size(), 5u);
    EXPECT_EQ(list[1].pieces[1].part_no, "wl");
    EXPECT_EQ(list[1].pieces[4].part_no, "r1");

    // Without a curve of the turnout's angle only the crossover; without a right turnout nothing.
    auto lib = test::make_library({test::system_file(
        "t", "T", {test::turnout("wr", 188.3, 437.5, 30, true), test::turnout("wl", 188.3, 437.5, 30, false)})});
    EXPECT_EQ(suggestions(lib, "T").size(), 1u);
    // The right turnout turns 15 degrees. A left one at 15.05 still counts as its match and the
    // ladder is offered; at 15.2 it doesn't, and the crossover alone remains.
    for (double left_angle : {15.05, 15.2}) {
        auto near = test::make_library({test::system_file(
            "t", "T",
            {test::turnout("wr", 188.3, 437.5, 15, true), test::turnout("wl", 188.3, 437.5, left_angle, false),
             test::curve("c15", 437.5, 15)})});
        auto found = suggestions(near, "T");
        EXPECT_EQ(found.size(), left_angle < 15.1 ? 2u : 1u) << left_angle;
    }
    auto left = test::make_library({test::system_file("t", "T", {test::turnout("wl", 188.3, 437.5, 30, false)})});
    EXPECT_TRUE(suggestions(left, "T").empty());
}

// Goes through apply_command, so the label, key, arguments and changed ids of the outcome are
// covered along with the layout, which is edited in place.
Result<EditOutcome> place(Layout &l, const Combination &c, std::optional<EdgeEnd> at, std::optional<Pose> pose,
                          double z = 0) {
    static const Extensions ext = Extensions::make();
    return apply_command(l, test::template_library(), ext, PlaceCombination{c, at, pose, z});
}

ComboPiece piece(std::string part, double x, double y, double heading, double z = 0) {
    return {"Test", std::move(part), x, y, heading, z};
}

TEST(PlaceCombination, CapturedAndPlacedAtAnotherEnd) {
    // A turnout and the straight on its toe, anchored at the straight's free end.
    Layout src = placed({{"s188", Pose{{0, 0}, 0}}});
    ChainBuilder b{src, test::template_library(), "Test", {}, {}, EdgeEnd{"p1", End::B}, {}, 0, 0};
    // The builder works on `src` itself, so the capture that follows sees the turnout already
    // joined to the straight.
    ASSERT_TRUE(b.append("wr", 0).ok());
    auto c = from_selection(src, test::template_library(), {"Test"}, {"p1", "p2.straight"}, "Throat");
    ASSERT_TRUE(c.ok()) << c.error();

    Layout l = placed({{"s64", Pose{{1000, 500}, 90}}});
    // Both an end and a pose are given. The end wins: the odd pose of 9, 9, 9 leaves no trace in
    // the results.
    auto r = place(l, *c, EdgeEnd{"p1", End::B}, Pose{{9, 9}, 9}, 50);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Place Throat");
    EXPECT_EQ(r->key, "ed-place");
    EXPECT_EQ(r->args, (IssueArgs{{"name", IssueText{"Throat"}}}));
    // The captured pieces get the next free ids of this layout, p2 and p3, not those they had in
    // the source. A turnout reports both of its legs.
    std::vector<std::string> changed{"p2", "p3.straight", "p3.diverging"};
    EXPECT_EQ(r->changed, changed);
    // The straight starts at the end it was placed at and is joined there.
    const Edge *s = edge_by_id(l, "p2");
    ASSERT_TRUE(s);
    // Joined means sharing the node that p1 already has at that end, not having a second node at
    // the same spot.
    EXPECT_EQ(s->a, "p1:n1");
    EXPECT_NEAR(s->pose_at(s->length_mm).pos.y, 500 + 64.3 + 188.3, 1e-6);
    EXPECT_EQ(open_end_nodes(l).size(), 3u); // p1's start and the turnout's two far ends
}

TEST(PlaceCombination, JoinsWithinATenthOfAMillimetreAndHalfADegree) {
    struct Case {
        double dx, deg;
        bool joined;
    };
    // The last case sits on both limits at once and still joins. The middle two each break one
    // limit while the other value is zero, so either one alone prevents the join.
    const Case cases[] = {{0.08, 0.3, true}, {0.12, 0, false}, {0, 0.6, false}, {0.1, 0.5, true}};
    for (const Case &k : cases) {
        Layout l = placed({{"s188", Pose{{0, 0}, 0}}});
        Combination c;
        c.name = "one";
        c.pieces.push_back(piece("s64", 0, 0, 0));
        auto r = place(l, c, std::nullopt, Pose{{188.3 + k.dx, 0}, k.deg});
        ASSERT_TRUE(r.ok()) << r.error();
        // Two straights have four ends, and a join uses up two of them.
        EXPECT_EQ(open_end_nodes(l).size(), k.joined ? 2u : 4u) << k.dx << " " << k.deg;
    }
}

// The pieces run end to end: the straight to 188.3, the turnout to 376.6, and the flex from there
// to 676.6.
TEST(PlaceCombination, FlexGapsAndHeights) {
    Layout l;
    Combination c;
    c.name = "spur";
    c.pieces = {piece("s188", 0, 0, 0), piece("wr", 188.3, 0, 0)};
    ComboFlex f;
    f.start = {376.6, 0, 0};
    f.end = {676.6, 0, 0};
    f.z_end = 5;
    c.flex.push_back(f);
    // Three of the six gaps survive, in this order: the named leg, the unknown leg and the flex.
    // The others are dropped without an error: piece 3 of two pieces, edge 9 of the flex, and a
    // gap that names neither a piece nor a flex.
    c.gaps = {{1, "diverging", std::nullopt, 0, 10, Rail::left},
              {1, "nope", std::nullopt, 0, 20, Rail::both},
              {3, std::nullopt, std::nullopt, 0, 1, Rail::both},
              {std::nullopt, std::nullopt, 0, 0, 30, Rail::right},
              {std::nullopt, std::nullopt, 0, 9, 1, Rail::both},
              {std::nullopt, std::nullopt, std::nullopt, 0, 1, Rail::both}};
    auto r = place(l, c, std::nullopt, Pose{{0, 0}, 0}, 100);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(l.plan_edits.flex.size(), 1u);
    const FlexEdit &laid = l.plan_edits.flex[0];
    EXPECT_EQ(laid.from, (EdgeEnd{"p2.straight", End::B})); // starts from the turnout's end
    EXPECT_FALSE(laid.free_start);
    ASSERT_TRUE(laid.free_end);
    // The flex's own end height of 5 is added to the placing height of 100.
    EXPECT_NEAR(node_by_id(l, laid.end_node_id())->pos.z, 105, 1e-9);
    ASSERT_EQ(l.gaps.size(), 3u);
    EXPECT_EQ(l.gaps[0].edge, "p2.diverging");
    EXPECT_EQ(l.gaps[1].edge, "p2.straight"); // no edge with that leg: the piece's first
    EXPECT_EQ(l.gaps[2].edge, flex_edges(l, laid.id).front());
    // Pieces are reported before flex, so the flex's last edge closes the list.
    EXPECT_EQ(r->changed.back(), flex_edges(l, laid.id).back());
}

TEST(PlaceCombination, Failures) {
    Layout l;
    Combination empty;
    empty.name = "E";
    // An empty combination is no error; it just changes nothing. The target is still checked, as
    // the next two cases show with the same empty combination.
    auto ok = place(l, empty, std::nullopt, Pose{{0, 0}, 0});
    ASSERT_TRUE(ok.ok());
    EXPECT_TRUE(ok->changed.empty());
    EXPECT_EQ(place(l, empty, EdgeEnd{"p7.2", End::B}, std::nullopt).error(),
              "no end p7.2.B (no such edge, or that end is not open)");
    EXPECT_EQ(place(l, empty, std::nullopt, std::nullopt).error(), "a combination needs an end or a place");
    Combination big = empty;
    // One piece more than the limit; exactly 1000 would pass the count.
    big.pieces.assign(1001, piece("s64", 0, 0, 0));
    EXPECT_EQ(place(l, big, std::nullopt, Pose{{0, 0}, 0}).error(), "combination E has 1001 pieces, at most 1000");
    Combination bad = empty;
    // A good piece ahead of the unknown part doesn't help: the whole command fails, and the
    // message names the part and its system.
    bad.pieces = {piece("s64", 0, 0, 0), piece("zz", 0, 0, 0)};
    EXPECT_EQ(place(l, bad, std::nullopt, Pose{{0, 0}, 0}).error(), "zz is not a placeable part of Test");
}

} // namespace
} // namespace cv::edit::combos
