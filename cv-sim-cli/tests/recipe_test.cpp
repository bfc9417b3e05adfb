// Recipes: the reader's lines and notes, the keyword lines, the checks of
// track tokens, and the subcommand's report and files.

#include <gtest/gtest.h>

#include "cv/edit/plan_svg.hpp"
#include "cv/tracklib/scales.hpp"
#include "process.hpp"
#include "program/files.hpp"
#include "program/recipe.hpp"
#include "program/recipe_command.hpp"

namespace cv::program::test {
namespace {

using recipe::RecipeState;

const tracklib::Library &lib() { return tracklib::Library::global(); }

RecipeState state() {
    RecipeState st;
    st.library = &lib();
    return st;
}

TEST(RecipeReader, EmptyAndCommentOnlyRecipes) {
    for (const char *text : {"", "# only a comment\n\n   # another\n"}) {
        auto r = recipe::read(text, Layout{}, lib());
        EXPECT_TRUE(r.notes.empty()) << text;
        EXPECT_EQ(r.lines_not_built, 0u);
        EXPECT_EQ(r.layout.settings.systems, std::vector<std::string>{"Maerklin H0 K"});
    }
}

TEST(RecipeReader, NotesCountEveryLine) {
    const std::string lf = "# plan\n\nstart 0 0 0\nmark M   # after a free start\nsystem Roco  Line\nsystem Roco Line";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string &text : {lf, crlf}) {
        auto r = recipe::read(text, Layout{}, lib());
        EXPECT_EQ(r.notes, std::vector<std::string>{"line 4: nothing to mark  [mark M]"});
        EXPECT_EQ(r.lines_not_built, 1u);
        // The words are joined by single spaces; the system in force at the end is listed once.
        EXPECT_EQ(r.layout.settings.systems, std::vector<std::string>{"Roco Line"});
    }
}

TEST(RecipeBuilder, KeywordLines) {
    RecipeState st = state();
    ASSERT_TRUE(recipe::build(st, "start 0 0 90").ok());
    EXPECT_EQ(st.current_end, "@0,0,90,0");
    ASSERT_TRUE(recipe::build(st, "start 1.5 -2 45 12 99").ok());
    EXPECT_EQ(st.current_end, "@1.5,-2,45,12");
    ASSERT_TRUE(recipe::build(st, "tunnel on").ok());
    EXPECT_TRUE(st.tunnel);
    ASSERT_TRUE(recipe::build(st, "tunnel ON").ok());
    EXPECT_FALSE(st.tunnel);
    ASSERT_TRUE(recipe::build(st, "flextype 2205 more").ok());
    EXPECT_EQ(st.flex_part, "2205");
    ASSERT_TRUE(recipe::build(st, "layer").ok());
    EXPECT_EQ(st.layer, "");
}

TEST(RecipeBuilder, LineErrors) {
    struct Case {
        std::vector<std::string> before; // lines that succeed first
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        {{}, "start 1 2", "start needs x y heading"},
        {{}, "start 1 nan 3", "'nan' is not a number"},
        {{}, "start 0 0 inf", "'inf' is not a number"},
        {{}, "start 0 x 0", "'x' is not a number"},
        {{}, "board", "board needs a name"},
        {{}, "board B 1,2 3;4", "'3;4' is no x,y"},
        {{}, "board B 1,2,3", "'2,3' is not a number"},
        {{}, "flextype", "flextype needs a part"},
        {{}, "2200", "no current end (start or at first)"},
        {{}, "2200*", "'' is no count"},
        {{}, "2200*x", "'x' is no count"},
        {{}, "=W", "'=W' names no piece (write the part and its name together: 2262=W)"},
        {{}, "+", "'+' names no piece (write the part and its name together: 2262=W)"},
        {{}, "9999", "9999 is not in Maerklin H0 K"},
        {{}, "2262@t", "'t': ports are a:b"},
        {{}, "2262@t:q", "2262 has no port q"},
        {{}, "at", "at needs a value"},
        {{}, "at X", "no mark 'X'"},
        {{}, "at W.d", "no piece named 'W'"},
        {{}, "join X", "no current end"},
        {{}, "buffer", "no current end"},
        {{}, "flex 300", "no current end"},
        {{"start 0 0 0"}, "mark M", "nothing to mark"},
        {{"start 0 0 0"}, "z 5", "no current end"},
        {{"start 0 0 0"}, "mark", "mark needs a value"},
        {{"start 0 0 0"}, "2200*1001", "count 1001 is above the limit of 1000 pieces"},
        {{"start 0 0 0"}, "2200*18446744073709551615", "count 18446744073709551615 is above the limit of 1000 pieces"},
    };
    for (const Case &c : cases) {
        RecipeState st = state();
        for (const std::string &b : c.before)
            ASSERT_TRUE(recipe::build(st, b).ok()) << b;
        auto r = recipe::build(st, c.line);
        ASSERT_FALSE(r.ok()) << c.line;
        EXPECT_EQ(r.error(), c.error) << c.line;
    }
    // A count of 0 places nothing and is no error.
    RecipeState st = state();
    EXPECT_TRUE(recipe::build(st, "2200*0").ok());
}

// A turnout 2262 placed as p1 by its point 0 at node n9, named W.
RecipeState with_turnout() {
    RecipeState st = state();
    st.pieces["p1"] = recipe::RecipePiece{"2262", "Maerklin H0 K", 0, std::string("n9")};
    st.names["W"] = "p1";
    return st;
}

TEST(RecipeBuilder, EndReferences) {
    struct Case {
        std::string ref;
        std::string node; // or the error
        bool ok;
    };
    const Case cases[] = {
        {"W.t", "n9", true},        // the port it was attached by: the node it was attached to
        {"W.0", "n9", true},
        {"W.s", "p1:n1", true},
        {"W.d", "p1:n2", true},
        {"W.+2", "p1:n2", true},
        {"W.3", "2262 has no port 3", false},
        {"W.x", "2262 has no port x", false},
        {"V.t", "no piece named 'V'", false},
        {"W.d.e", "2262 has no port d.e", false},
    };
    for (const Case &c : cases) {
        RecipeState st = with_turnout();
        auto r = recipe::build(st, "at " + c.ref);
        EXPECT_EQ(r.ok(), c.ok) << c.ref;
        EXPECT_EQ(c.ok ? st.current_end.value_or("") : r.error(), c.node) << c.ref;
    }
    // A mark wins over a piece and port of the same text; mark and z take the current end.
    RecipeState st = with_turnout();
    ASSERT_TRUE(recipe::build(st, "at W.d mark W.t z 12.5").ok());
    ASSERT_TRUE(recipe::build(st, "at W.t").ok());
    EXPECT_EQ(st.current_end, "p1:n2");
    EXPECT_EQ(st.heights, (std::vector<std::pair<std::string, double>>{{"p1:n2", 12.5}}));
}

TEST(RecipeBuilder, JoinOfEndsAlreadyTogether) {
    auto near = [](double dx) {
        RecipeState st = state();
        st.layout.nodes = {{"a", {0, 0, 0}}, {"b", {dx, 0, 0}}};
        st.marks["B"] = "b";
        st.current_end = "a";
        return st;
    };
    RecipeState close = near(0.4);
    ASSERT_TRUE(recipe::build(close, "join B").ok());
    EXPECT_FALSE(close.current_end);
    RecipeState apart = near(0.5);
    auto r = recipe::build(apart, "join B");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "a is not an open end");
    // A node merged away by an earlier join counts as joined.
    RecipeState merged = near(5);
    merged.marks["B"] = "gone";
    EXPECT_TRUE(recipe::build(merged, "join B").ok());
}

TEST(RecipeSamples, PointsAtMostTenMillimetresApart) {
    Layout l;
    Edge e;
    e.id = "p1.1";
    e.geometry = Straight{{0, 0}, {25, 0}};
    e.length_mm = 25;
    e.source.part_no = "2200";
    e.tunnel = true;
    Edge s = e;
    s.id = "p2.1";
    s.geometry = Straight{{25, 0}, {30, 0}};
    s.tunnel = false;
    s.closure = true;
    l.edges = {e, s};
    EXPECT_EQ(samples_json(l), R"([{"closure":false,"edge":"p1.1","part":"2200","pts":[[0.0,0.0],)"
                               R"([8.333333333333334,0.0],[16.666666666666668,0.0],[25.0,0.0]],"tunnel":true},)"
                               R"({"closure":true,"edge":"p2.1","part":"2200","pts":[[25.0,0.0],[30.0,0.0]],)"
                               R"("tunnel":false}])");
    EXPECT_EQ(samples_json(Layout{}), "[]");
}

TEST(RecipeCommand, EmptyRecipeReportAndFiles) {
    TempDir dir;
    std::ofstream(dir / "plan.txt") << "# nothing yet\n";
    std::ofstream(dir / "ref.txt") << "2200 12\nnot a part line at all\n";
    Ran r = run({"recipe", "plan.txt", "--parts", "ref.txt", "--samples", "s.json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("parts list: cannot read 'not a part line at all'\n0 pieces, 0 turnouts, 0 open ends, 0 lines "
                         "not built\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    2200 plan   0  book  12  "), std::string::npos) << r.out;
    auto l = load_layout(dir / "plan.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->name, "plan");
    EXPECT_EQ(l->settings.systems, std::vector<std::string>{"Maerklin H0 K"});
    EXPECT_EQ(l->settings.reference_parts.size(), 1u);
    EXPECT_EQ(slurp(dir / "s.json"), "[]");

    std::ofstream(dir / "bare") << "";
    Ran bare = run({"recipe", "bare"}, dir.path());
    EXPECT_EQ(bare.out, "0 pieces, 0 turnouts, 0 open ends, 0 lines not built\n");
    EXPECT_TRUE(fs::exists(dir / "bare.cv-layout.json"));
}

// A recipe's plan is made at the scale of its first system, as a new plan
// made any other way is: for every system of the catalogue, from its
// `system` line; of the default system when a piece comes first.
TEST(RecipeReader, ThePlanTakesItsFirstSystemsScale) {
    for (const tracklib::SystemFile &s : lib().systems()) {
        SCOPED_TRACE(s.system);
        auto r = recipe::read("system " + s.system + "\nsystem Maerklin H0 K\n", Layout{}, lib());
        EXPECT_EQ(r.layout.settings.scale, tracklib::scale_ratio(s));
        EXPECT_EQ(r.layout.settings.limits().scale, tracklib::scale_ratio(s).value_or(87));
    }
    auto first_piece = recipe::read("start 0 0 0\n2200\nsystem Minitrix\n", Layout{}, lib());
    EXPECT_EQ(first_piece.layout.settings.scale, 87.0);
    EXPECT_EQ(first_piece.layout.settings.systems, std::vector<std::string>{"Minitrix"});
}

TEST(RecipeCommand, AnNPlanIsBuiltAtOneTo160) {
    TempDir dir;
    std::ofstream(dir / "n.txt") << "system Minitrix\nstart 0 0 0\n14903*3\n";
    Ran r = run({"recipe", "n.txt"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 pieces, 0 turnouts, 2 open ends, 0 lines not built\n"), std::string::npos) << r.out;
    auto l = load_layout(dir / "n.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->settings.scale, 160.0);
    const Limits n = l->settings.limits();
    EXPECT_EQ(n.scale, 160.0);
    EXPECT_LT(n.min_radius_mm, LayoutSettings{}.limits().min_radius_mm) << "an N plan's limits are not H0's";
}

// The width and height in a PNG's header chunk, big-endian after the
// signature and the chunk's length and type.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string &png) {
    auto word = [&png](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(png.at(at + i));
        return v;
    };
    return {word(16), word(20)};
}

TEST(RecipeCommand, WritesThePlanAsAPicture) {
    TempDir dir;
    std::ofstream(dir / "p.txt") << "start 0 0 0\n2200\n";
    Ran r = run({"recipe", "p.txt", "--png", "p.png", "--px", "1"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = slurp(dir / "p.png");
    ASSERT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    // A 180 mm straight along x, with 30 mm around: 1 px per mm.
    auto l = load_layout(dir / "p.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    const edit::PlanExtent e = edit::plan_extent(*l);
    EXPECT_NEAR(png_size(png).first, e.max_x - e.min_x + 60, 1);
    EXPECT_NEAR(png_size(png).second, e.max_y - e.min_y + 60, 1);
    // The default density is 0.4 px per mm.
    Ran d = run({"recipe", "p.txt", "--png", "p.png"}, dir.path());
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_LT(png_size(slurp(dir / "p.png")).first, png_size(png).first / 2);
}

TEST(RecipeCommand, Failures) {
    TempDir dir;
    Ran missing = run({"recipe", "none.txt"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("Error: reading none.txt\n\nCaused by:\n    ", 0), 0u) << missing.err;
    std::ofstream(dir / "p.txt") << "start 0 0 0\n";
    Ran no_list = run({"recipe", "p.txt", "--parts", "gone.txt"}, dir.path());
    EXPECT_EQ(no_list.status, 1);
    EXPECT_TRUE(no_list.out.empty());
    EXPECT_FALSE(fs::exists(dir / "p.cv-layout.json"));
    // The PNG fails after the layout was written.
    Ran png = run({"recipe", "p.txt", "--png", "gone/p.png", "-o", "out.cv-layout.json"}, dir.path());
    EXPECT_EQ(png.status, 1);
    EXPECT_EQ(png.err.rfind("Error: writing gone/p.png\n", 0), 0u) << png.err;
    EXPECT_TRUE(fs::exists(dir / "out.cv-layout.json"));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // A count past the limit is one line not built, the rest goes on.
    std::ofstream(dir / "long.txt") << "start 0 0 0\n2200*18446744073709551615\n2200\n";
    Ran lng = run({"recipe", "long.txt"}, dir.path());
    EXPECT_EQ(lng.status, 0) << lng.err;
    EXPECT_EQ(lng.out.rfind("line 2: count 18446744073709551615 is above the limit of 1000 pieces  "
                            "[2200*18446744073709551615]\n1 pieces, 0 turnouts, 2 open ends, 1 lines not built\n",
                            0),
              0u)
        << lng.out;
}

// A recipe that is not UTF-8 text is refused as it is read: no line is
// built, and no plan written that could not be saved or read back. A
// lone surrogate (a UTF-16 text cut in half) is no UTF-8 either.
TEST(RecipeCommand, TextThatIsNotUtf8IsRefusedBeforeAnythingIsBuilt) {
    const struct {
        std::string recipe, cause;
    } cases[] = {
        {"layer Ma\xffin\n", "not UTF-8 text: byte 0xFF at line 1, column 9"},
        {"start 0 0 0\nboard B\xc3 0,0 100,0 100,100\n", "not UTF-8 text: byte 0xC3 at line 2, column 8"},
        {"layer \xed\xa0\x80\n", "not UTF-8 text: byte 0xED at line 1, column 7"},
        {"system Roco\xfe\nstart 0 0 0\n2200\n", "not UTF-8 text: byte 0xFE at line 1, column 12"},
        {"flextype 22\x80\nstart 0 0 0\nflex 300\n", "not UTF-8 text: byte 0x80 at line 1, column 12"},
        {"start 0 0 0\n2200 22\xf5\n", "not UTF-8 text: byte 0xF5 at line 2, column 8"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::ofstream(dir / "bad.txt", std::ios::binary) << c.recipe;
        Ran r = run({"recipe", "bad.txt"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.recipe << r.err;
        EXPECT_EQ(r.err.rfind("Error: reading bad.txt\n\nCaused by:\n    " + c.cause + "\n", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(dir / "bad.cv-layout.json")) << c.recipe;
    }
    // A parts list likewise, before anything is printed or written.
    TempDir dir;
    std::ofstream(dir / "p.txt") << "start 0 0 0\n2200\n";
    std::ofstream(dir / "ref.txt", std::ios::binary) << "2200 1\n22\xff 2\n";
    Ran parts = run({"recipe", "p.txt", "--parts", "ref.txt"}, dir.path());
    EXPECT_EQ(parts.status, 1);
    EXPECT_EQ(parts.err.rfind("Error: reading ref.txt\n\nCaused by:\n    not UTF-8 text: byte 0xFF at line 2, "
                              "column 3\n",
                              0),
              0u)
        << parts.err;
    EXPECT_FALSE(fs::exists(dir / "p.cv-layout.json"));
    // A file name that is no text names the plan with U+FFFD in its place.
    std::ofstream(dir / "M\xffin.txt") << "start 0 0 0\n2200\n";
    Ran named = run({"recipe", "M\xffin.txt"}, dir.path());
    ASSERT_EQ(named.status, 0) << named.err;
    auto l = load_layout(dir / "M\uFFFDin.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->name, "M\uFFFDin");
}

} // namespace
} // namespace cv::program::test

namespace cv::program::test {
namespace {

// A plan written down as a recipe becomes track through the edit commands:
// pieces one after the other, a turnout by name, flex track, a buffer stop,
// a join, and the final pass's layer, tunnel and heights.
TEST(RecipeBuilder, LinesBuildTrack) {
    const char *text = "start 0 0 0\n"
                       "2200*2 mark M z 8\n"
                       "2262=W\n"
                       "at W.d 2200 buffer\n"
                       "layer Upper\n"
                       "tunnel on\n"
                       "at W.s flex 300\n"
                       "tunnel off\n"
                       "board Base 0,-500 2000,-500 2000,500 0,500\n";
    auto r = recipe::read(text, Layout{}, lib());
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
    EXPECT_EQ(r.lines_not_built, 0u);
    const Layout &l = r.layout;
    ASSERT_EQ(l.plan_edits.added.size(), 4u);
    EXPECT_EQ(l.plan_edits.added[2].part_no, "2262");
    ASSERT_EQ(l.plan_edits.flex.size(), 1u);
    ASSERT_EQ(l.boards.size(), 1u);
    EXPECT_EQ(l.boards[0].name, "Base");
    // The buffer stop at the diverging road's far end.
    bool buffer = false;
    for (const TrackEnd &t : l.track_ends)
        buffer = buffer || t.buffer;
    EXPECT_TRUE(buffer);
    // The flex is on the layer "Upper" and in the tunnel; the pieces before are not.
    for (const Edge &e : l.edges) {
        const bool flex = e.is_flex();
        EXPECT_EQ(e.layer == "Upper", flex) << e.id;
        EXPECT_EQ(e.tunnel, flex) << e.id;
    }
    // The height written at the mark.
    const Node *m = node_by_id(l, "p2:n1");
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->pos.z, 8);

    // A failing piece keeps what the line built before it.
    auto bad = recipe::read("start 0 0 0\n2200 9999\n", Layout{}, lib());
    EXPECT_EQ(bad.notes, std::vector<std::string>{"line 2: 9999 is not in Maerklin H0 K  [2200 9999]"});
    EXPECT_EQ(bad.layout.plan_edits.added.size(), 1u);
}

// A piece that fails once its track is laid (its turnout's id is taken in
// the plan built on) is taken out again with all of it: the plan is the
// one built without that line, however many pieces came before.
TEST(RecipeBuilder, APieceThatFailsLeavesNothingBehind) {
    Layout base;
    base.nodes.push_back({"x", {0, 5000, 0}});
    Turnout taken;
    taken.id = "tp7";
    taken.node = "x";
    base.turnouts.push_back(taken);
    auto failed = recipe::read("start 0 0 0\n2200*6\n2262\n2200 2262-\n", base, lib());
    EXPECT_EQ(failed.notes, std::vector<std::string>{"line 3: turnout id tp7 is taken  [2262]"});
    auto clean = recipe::read("start 0 0 0\n2200*6\n2200 2262-\n", base, lib());
    EXPECT_TRUE(clean.notes.empty()) << clean.notes.front();
    EXPECT_EQ(failed.layout, clean.layout);
    EXPECT_EQ(failed.layout.plan_edits.added.size(), 8u);
}

} // namespace
} // namespace cv::program::test
