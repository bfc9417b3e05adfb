// The selection panel's views: their texts, and their rows clicked and
// dragged as a user would.

#include <gtest/gtest.h>

#include "app/inspector/selection_views.hpp"
#include "app_fixture.hpp"
#include "app/palette/palette.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

// Turnout t1 at n1 with two legs, two ports and two positions; no hand
// (its legs name no edge ends that exist), so three-way.
Turnout two_port_turnout() {
    Turnout t;
    t.id = "t1";
    t.node = "n1";
    t.part_no = "W1";
    t.legs = {{"straight", {"e2", End::A}}, {"turn", {"x", End::A}}};
    t.ports = {{7, {}}, {8, {}}};
    // A position holds its name, the index of its leg in legs, and its colours in port order. The
    // second position gives one colour for two ports, so the tests meet a list that is shorter
    // than the port list.
    t.positions = {{"straight", 0, {PortColor::green, PortColor::red}},
                   {"turn", 1, {PortColor::red}}};
    t.default_position = "straight";
    return t;
}

TEST(SelectionTexts, TitlesAndPortsTable) {
    const Layout l = chain(2);
    Section s;
    s.id = "s1";
    EXPECT_EQ(selection::section_title(s), "Section s1: 0 interval(s), 0 mm");
    // The first interval runs backwards, from 80 to 20, and still counts 60 mm. With the 40.4 mm
    // of the second the sum is 100.4 mm, which the title rounds to 100.
    s.intervals = {{"e1", 80, 20}, {"e2", 0, 40.4}};
    EXPECT_EQ(selection::section_title(s), "Section s1: 2 interval(s), 100 mm");

    const Turnout t = two_port_turnout();
    EXPECT_EQ(selection::turnout_title(l, t), "Turnout t1: W1 (three-way), 2 legs");
    // A row starts with the position's name, marked when it is the default, and the name of the
    // leg its index points to. The colours follow, one column per port. The header numbers the
    // ports from 1 and adds their addresses.
    const auto table = selection::ports_table_rows(t);
    EXPECT_EQ(table.header, (std::vector<std::string>{"position", "leg", "port 1 (addr 7)",
                                                      "port 2 (addr 8)"}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"straight (default)", "straight", "Green",
                                                       "Red"}));
    // Fewer colours than ports: the missing cell stays empty.
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"turn", "turn", "Red", ""}));

    // A copy, so the leg and the layer set below leave the layout as it was.
    Edge e = l.edges.front();
    // The click position is rounded to whole millimetres, 42.4 to 42, while the length keeps one
    // decimal. An edge without a layer gets no layer part in its title.
    EXPECT_EQ(selection::piece_title(e, 42.4), "Edge e1: 24188 (None), 100.0 mm, clicked at 42 mm");
    e.source.leg = "left";
    e.layer = "hill";
    EXPECT_EQ(selection::piece_title(e, 0),
              "Edge e1: 24188 (Some(\"left\")), 100.0 mm, clicked at 0 mm, layer hill");
}

TEST(SelectionTexts, RunThroughFallback) {
    struct Case {
        // The turnout's own setting and the layout's, either of which may be unset. The own one
        // wins over the layout's, and the layout's over the part default.
        std::optional<Trailing> own, layout;
        std::string fallback, shown;
    };
    // In the last case the two expected texts differ: the own setting is shown, yet the first
    // choice still names what would apply without it.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "switch over (part default)", "switch over (part default)"},
        {std::nullopt, Trailing::short_, "short circuit (layout setting)",
         "short circuit (layout setting)"},
        {Trailing::merge, std::nullopt, "switch over (part default)", "merge (fixed fork)"},
    };
    for (const Case &c : cases) {
        Turnout t = two_port_turnout();
        t.trailing = c.own;
        const auto choices = selection::run_through_choices(t, c.layout);
        EXPECT_EQ(choices.texts.front(), c.fallback);
        EXPECT_EQ(choices.shown, c.shown);
        // The fallback comes first and three fixed settings follow, whichever of them is in force.
        EXPECT_EQ(choices.texts.size(), 4u);
    }
}

// Runs the whole app on a given layout. A test opens the layout, selects an object, then reads and
// clicks the panel's widgets by name through the driver.
class SelectionPanel : public AppTest {
  protected:
    // The order matters: start() comes before any use of app, and the driver is built on the app
    // once the layout is in place. The frames then draw the panel, so that its widgets can be
    // found. The returned reference is to the driver the fixture owns.
    Driver &open(Layout l) {
        start({"--no-start"});
        app->developer = true;
        app->replace_layout(std::move(l), std::nullopt);
        driver = std::make_unique<Driver>(*app, ImVec2{1500, 1200});
        driver->frames(2);
        // The developer section opens with the developer view.
        EXPECT_EQ(driver->widget("dev-panel").state, "open");
        return *driver;
    }
    // Sets the selection directly instead of clicking in the plan. The whole Selection is
    // replaced, so a click position left from an earlier one does not carry over.
    void select(Selection::Kind kind, std::string id) {
        app->selection = Selection{.kind = kind, .id = std::move(id)};
        driver->frames(2);
    }
    std::unique_ptr<Driver> driver;
};

TEST_F(SelectionPanel, TurnoutRowsEditInPlace) {
    Layout l = chain(2);
    Turnout t = two_port_turnout();
    // An own setting from the start, so that choosing the fallback further down has something to
    // clear.
    t.trailing = Trailing::short_;
    l.turnouts.push_back(t);
    Driver &d = open(l);
    select(Selection::Kind::Turnout, "t1");
    EXPECT_EQ(d.widget("turnout-title").value, "Turnout t1: W1 (three-way), 2 legs");
    // How to connect Orvinta, and where: the simulator's loopback address.
    EXPECT_TRUE(
        d.widget("turnout-no-ov")
            .value.starts_with("Connect Orvinta to assign switches: in Orvinta, add a Corvane "
                               "Simulator central at 127.0.0.1:"))
        << d.widget("turnout-no-ov").value;
    EXPECT_EQ(d.widget("ports-0-0").value, "straight (default)");
    EXPECT_EQ(d.widget("turnout-run-through").value, "short circuit");

    // The button flips one port's column in all positions at once: port 1 goes from green to red
    // in the first row and from red to green in the second. Port 2 keeps its red, and both rows
    // together make one undo step.
    d.click("turnout-flip-0");
    d.frames(1);
    // Looked up again after the click, because the edit may have put new objects in the layout.
    const Turnout *after = turnout_by_id(app->layout(), "t1");
    EXPECT_EQ(after->positions[0].ports, (std::vector{PortColor::red, PortColor::red}));
    EXPECT_EQ(after->positions[1].ports, (std::vector{PortColor::green})); // one port only
    EXPECT_EQ(app->session.undo_steps(), 1u);

    // The same value again changes nothing; the fallback clears the own one.
    for (const auto &[entry, steps, trailing] :
         {std::tuple{"turnout-run-through-2", 1u, std::optional(Trailing::short_)},
          std::tuple{"turnout-run-through-0", 2u, std::optional<Trailing>()}}) {
        // The first click opens the list, and the frame after it draws the entries, so the second
        // click has something to hit. Entry 0 is the fallback and entry 2 the short circuit.
        d.click("turnout-run-through");
        d.frames(1);
        d.click(entry);
        d.frames(1);
        EXPECT_EQ(app->session.undo_steps(), steps) << entry;
        EXPECT_EQ(turnout_by_id(app->layout(), "t1")->trailing, trailing) << entry;
    }
    EXPECT_EQ(d.widget("turnout-run-through").value, "switch over (part default)");

    d.click("turnout-start");
    d.frames(1);
    // Entries follow the order of the positions, so entry 1 is "turn". The table's default mark
    // moves to that row along with the setting.
    d.click("turnout-start-1");
    d.frames(1);
    EXPECT_EQ(turnout_by_id(app->layout(), "t1")->default_position, "turn");
    EXPECT_EQ(d.widget("ports-1-0").value, "turn (default)");
}

TEST_F(SelectionPanel, GapOffsetIsOneStepPerDrag) {
    Layout l = chain(2);
    l.gaps.push_back(Gap{.id = "g1", .edge = "e1", .offset_mm = 50, .rail = Rail::both});
    l.gaps.push_back(Gap{.id = "g2", .edge = "gone", .offset_mm = 0, .rail = Rail::both});
    Driver &d = open(l);
    select(Selection::Kind::Gap, "g1");
    EXPECT_EQ(d.widget("gap-title").value, "Gap g1 on e1");
    // The drag lasts several frames but must end up as one undo step. How far the offset moves per
    // pixel is not fixed here, so the checks only give bounds: above the old 50 and at most the
    // edge's 100 mm.
    d.drag("gap-offset", {30, 0});
    d.frames(1);
    const Gap &g = app->layout().gaps.front();
    EXPECT_GT(g.offset_mm, 50);
    EXPECT_LE(g.offset_mm, 100); // the edge's length
    EXPECT_EQ(app->session.undo_steps(), 1u);

    d.click("gap-rail");
    d.frames(1);
    d.click("gap-rail-2");
    d.frames(1);
    // Read from the layout again rather than through g, which was taken before this edit.
    EXPECT_EQ(app->layout().gaps.front().rail, Rail::right);
    EXPECT_EQ(app->session.undo_steps(), 2u);

    // On a missing edge the offset cannot leave 0.
    select(Selection::Kind::Gap, "g2");
    d.frames(30);
    d.drag("gap-offset", {40, 0});
    d.frames(1);
    EXPECT_EQ(app->layout().gaps.back().offset_mm, 0);
    // A drag that leaves the value as it was records no undo step, so the count stays at the two
    // edits of g1.
    EXPECT_EQ(app->session.undo_steps(), 2u);
}

TEST_F(SelectionPanel, SectionBlockLineAndTrackEnd) {
    Layout l = chain(2);
    Section s;
    s.id = "s1";
    s.intervals = {{"e1", 0, 100}};
    l.sections.push_back(s);
    l.track_ends.push_back(TrackEnd{.node = "n0", .buffer = false});
    Driver &d = open(l);
    select(Selection::Kind::Section, "s1");
    EXPECT_EQ(d.widget("section-title").value, "Section s1: 1 interval(s), 100 mm");
    EXPECT_EQ(d.widget("section-block").value, "block: —");
    EXPECT_EQ(d.widget("section-power").value, "always");
    // Makes a block from the section and moves the selection to the new block, which is why the
    // section has to be selected again below.
    d.click("section-make-block");
    d.frames(2);
    // Fatal on failure, since the next lines call front() on the blocks, which is undefined for an
    // empty list.
    ASSERT_EQ(app->layout().blocks.size(), 1u);
    EXPECT_EQ(app->selection.kind, Selection::Kind::Block);
    EXPECT_EQ(app->selection.id, app->layout().blocks.front().id);

    select(Selection::Kind::Section, "s1");
    EXPECT_EQ(d.widget("section-block").value, "block: " + app->layout().blocks.front().id);
    // Once the section has a block, its block line works as a link that selects the block.
    d.click("section-block");
    d.frames(1);
    EXPECT_EQ(app->selection.kind, Selection::Kind::Block);

    // A track end is selected by the id of its node.
    select(Selection::Kind::TrackEnd, "n0");
    EXPECT_EQ(d.widget("track-end-title").value, "Track end at n0");
    d.click("track-end-buffer");
    d.frames(1);
    EXPECT_TRUE(app->layout().track_ends.front().buffer);
}

TEST_F(SelectionPanel, PieceDetailsAndVanishedObjects) {
    Driver &d = open(chain(2));
    // Set by hand because select() takes no click position, and the title shows it.
    app->selection = Selection{.kind = Selection::Kind::Piece, .id = "e2", .at = 30};
    d.frames(2);
    EXPECT_EQ(d.widget("piece-title").value, "Edge e2: 24188 (None), 100.0 mm, clicked at 30 mm");
    EXPECT_EQ(d.widget("piece-height").value, "height 0 → 0 mm");
    EXPECT_TRUE(d.shown("piece-no-section"));
    EXPECT_FALSE(d.shown("piece-table"));
    // Gone objects show the heading alone.
    for (const auto &[kind, title] : {std::pair{Selection::Kind::Piece, "piece-title"},
                                      std::pair{Selection::Kind::Section, "section-title"},
                                      std::pair{Selection::Kind::Gap, "gap-title"},
                                      std::pair{Selection::Kind::Turnout, "turnout-title"},
                                      std::pair{Selection::Kind::TrackEnd, "track-end-title"}}) {
        // The same unknown id is tried for each kind, so every view has to cope with a failed
        // lookup by leaving out its title.
        select(kind, "gone");
        EXPECT_TRUE(d.shown("selection-heading"));
        EXPECT_FALSE(d.shown(title)) << title;
    }
}

TEST_F(SelectionPanel, PieceDetailsOfAFlexChangeItsType) {
    Driver &d = open(on_flex_system(free_flex(600)));
    // A real click in the plan, halfway along the 600 mm flex, makes this selection.
    d.click_plan({300, 0});
    d.frames(1);
    ASSERT_EQ(app->selection.kind, Selection::Kind::Piece);
    EXPECT_EQ(d.widget("piece-flex-shape").value, "flex: length 600 mm, tightest radius straight");
    EXPECT_FALSE(d.shown("piece-no-section"));
    // The type is taken from what the app itself offers, so the test depends on no particular part
    // number. The choice below refers into this list, which therefore has to stay alive to the
    // end.
    const auto offered = flex_type_systems(app->session.library(), app->layout_systems());
    ASSERT_FALSE(offered.empty());
    const FlexChoice &type = offered.front().rows.front().choice;
    d.click("piece-flex-type");
    d.click("piece-flex-type/" + offered.front().system + "/" + type.part_no);
    d.frames(1);
    // The chosen type is kept with the plan's flex edits, part number and maximum length together.
    const FlexEdit &typed = app->layout().plan_edits.flex.front();
    EXPECT_EQ(typed.part_no, type.part_no);
    EXPECT_EQ(typed.max_len_mm, type.max_len_mm);
    EXPECT_EQ(app->session.undo_steps(), 1u);
    EXPECT_TRUE(d.shown("piece-flex-pieces"));
    EXPECT_EQ(d.widget("piece-flex-handle-from").value, "200 mm") << "a third of 600 mm";

    // The measure lines in the user's language, decimals included.
    i18n::set_language(i18n::Language::De);
    d.frames(1);
    EXPECT_EQ(d.widget("piece-flex-shape").value, "Flexgleis: Länge 600 mm, engster Radius gerade");
    EXPECT_EQ(d.widget("piece-flex-grade").value, "Steigung 0,0 %");
    EXPECT_TRUE(d.widget("piece-flex-pieces")
                    .value.starts_with("1 × " + type.part_no + " (je 600 mm, höchstens "))
        << d.widget("piece-flex-pieces").value;
    // The language is not part of the app under test, so it is set back for the tests that follow.
    // The checks in between are non-fatal, so this line is reached even when a text differs.
    i18n::set_language(i18n::Language::En);
}

TEST_F(SelectionPanel, TablePieceSetsItsStartStop) {
    Layout l = chain(2);
    Table t;
    t.id = "tt1";
    t.part_no = "T1";
    t.kind = TableKind::turn;
    // Both stops name e1, and this ties the table to that piece: selecting e1 shows the table's
    // rows, selecting e2 does not.
    t.positions = {{"in", "e1", 0.0}, {"out", "e1", 180.0}};
    t.default_position = "in";
    l.tables.push_back(t);
    Driver &d = open(l);
    // Outside run mode the stop is the plan's start stop.
    app->selection = Selection{.kind = Selection::Kind::Piece, .id = "e1", .at = 10};
    d.frames(2);
    EXPECT_EQ(d.widget("piece-table").value, "Turntable tt1 (T1), 2 stops");
    EXPECT_EQ(d.widget("piece-table-stop").value, "in");
    d.click("piece-table-stop");
    d.frames(1);
    // Entries follow the order of the stops, so entry 1 is "out".
    d.click("piece-table-stop-1");
    d.frames(1);
    EXPECT_EQ(app->layout().tables.front().default_position, "out");
    EXPECT_EQ(app->session.undo_steps(), 1u);
    // e2 lies on another piece: no table rows.
    app->selection = Selection{.kind = Selection::Kind::Piece, .id = "e2", .at = 10};
    d.frames(2);
    EXPECT_FALSE(d.shown("piece-table"));
}

} // namespace
} // namespace cv::gui::test
