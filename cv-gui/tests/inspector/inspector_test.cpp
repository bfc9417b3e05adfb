// The inspector in process: what it shows for each selection, and what its
// rows change, clicked and dragged through the driver as a user would.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include <fmt/format.h>

#include "app/inspector/inspect.hpp"
#include "app/inspector/selection_bar.hpp"
#include "app/palette/palette.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/windows/problems.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "plan_fixture.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/inspector/selection_toolbar.hpp"
#include "ui/widgets/kit.hpp"

namespace cv::gui::test {
namespace {

using Inspector = PlanAppTest;
using K = Selection::Kind;

ImVec2 middle_of_widget(const ui::ProbeEntry &e) {
    return ImVec2(e.x + e.w / 2, e.y + e.h / 2);
}

Selection selecting(K kind, std::string id = {}) {
    Selection s;
    s.kind = kind;
    s.id = std::move(id);
    return s;
}

// A turnout of the car system that merges, its two legs on the guide strip.
Layout merging_car_turnout() {
    Layout l = plans::turnout_layout();
    for (Edge &e : l.edges)
        e.guide = true;
    Turnout &t = l.turnouts.front();
    t.trailing = Trailing::merge;
    t.positions = {{"left", 0, {}}, {"straight", 1, {}}};
    t.default_position = "left";
    return l;
}

void select_whole_flex(App &ed) {
    const auto edges = flex_edges(ed.layout(), "flex1");
    ed.selected_edges = std::set<std::string>(edges.begin(), edges.end());
}

TEST_F(Inspector, PieceKeysCountWholePieces) {
    Layout l = plans::pieces_layout();
    l.edges[0].source.plan = "imported";
    l.edges[1].source.plan = "imported";
    l.edges[3].id = "f7.1";
    l.edges[4].id = "f7.2";
    // In the set's order; an id without an edge gives no key.
    EXPECT_EQ(inspect::edge_piece_keys(l, {"f7.1", "f7.2", "gone", "s1", "s2", "t1"}),
              (std::vector<std::string>{"f7", "f7", "imported:1", "imported:1", "2"}));
    EXPECT_EQ(inspect::piece_count(l, {"s1", "s2"}), 1u);
    EXPECT_EQ(inspect::piece_count(l, {"s1", "s2", "t1", "f7.1", "f7.2"}), 3u);
    EXPECT_EQ(inspect::plan_piece_count(l), 3u) << "the flex is a piece, as everywhere";
}

// A straight flex has no radius to tell; the plan's count of pieces is the
// one the layers panel and clients read: the flex is one piece.
TEST_F(Inspector, StraightFlexAndThePlansPieceCount) {
    // The flex f1 laid as an arc of a radius no track has: straight.
    Layout l = plans::pieces_layout();
    const double r = 1e13;
    l.edges[3].geometry = Arc{{300 - r, 0}, r, 90, 100 / r * 180 / std::numbers::pi};
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(2);
    // s1 and s2 are one piece; t1, f1 and f2 one each.
    EXPECT_EQ(d.widget("insp-piece-count").value, "4 pieces");
    EXPECT_EQ(edit::piece_count(a.layout()), 4u) << "what clients read as the plan's pieces";
    EXPECT_EQ(layers::objects_on_level(a.layout(), LevelKey{}), 4u) << "the layers panel's count";

    d.click_plan({300, 50});
    d.frames(2);
    ASSERT_EQ(a.selected_edges, std::set<std::string>{"f1"}) << a.status;
    EXPECT_EQ(d.widget("insp-radius").value, "straight");
}

TEST_F(Inspector, WhatEachSelectionShows) {
    Layout l = plans::turnout_layout();
    l.edges[1].source.leg = "diverging";
    l.turnouts.front().part_no = "24611";
    App &a = with(l);
    Driver d(a);
    struct Case {
        const char *what;
        std::set<std::string> edges;
        Selection selection;
        std::string heading_key, heading;
    };
    const Case cases[] = {
        {"nothing", {}, {}, "insp-nothing", "Nothing selected"},
        {"a board: its panel is not here yet", {}, selecting(K::Board), "insp-nothing",
         "Nothing selected"},
        {"the turnout", {}, selecting(K::Turnout, "w"), "insp-heading", "24611"},
        {"both legs: one piece", {"w.1", "w.2"}, {}, "insp-heading", "24611"},
    };
    for (const Case &c : cases) {
        a.selected_edges = c.edges;
        a.selection = c.selection;
        d.frames(2);
        EXPECT_EQ(d.widget(c.heading_key).value, c.heading) << c.what;
    }
    // The length is the leg's that is not diverging, whatever the order.
    EXPECT_EQ(d.widget("insp-length").value, "188.3 mm");
    EXPECT_FALSE(d.shown("insp-radius"));
    a.selected_edges = {"w.2"};
    d.frames(2);
    EXPECT_EQ(d.widget("insp-radius").value, "R 437.5 mm, 24.3°");

    // An unknown turnout shows nothing at all.
    a.selected_edges.clear();
    a.selection = selecting(K::Turnout, "gone");
    d.frames(2);
    EXPECT_FALSE(d.shown("insp-heading"));
    EXPECT_FALSE(d.shown("insp-nothing"));
}

TEST_F(Inspector, FlexTrackIsHeadedSo) {
    Layout l = plans::pieces_layout();
    l.edges[3].id = "f7.1";
    App &a = with(l);
    Driver d(a);
    a.selected_edges = {"f7.1"};
    d.frames(2);
    EXPECT_EQ(d.widget("insp-heading").value, "Flex track");
    EXPECT_FALSE(d.shown("insp-part-name"));
}

// The part's name comes from the plan's systems as the panels keep them
// between frames: set to a system without the part, the name goes; the
// undo brings it back.
TEST_F(Inspector, ThePartNameFollowsThePlansSystems) {
    App &a = with(plans::turnout_layout());
    Driver d(a);
    a.selected_edges = {"w.1"};
    d.frames(2);
    ASSERT_TRUE(d.shown("insp-part-name"));
    const std::string name = d.widget("insp-part-name").value;
    EXPECT_EQ(name, inspect::part_name(a, "24611"));
    LayoutSettings other = a.layout().settings;
    other.systems = {"Maerklin H0 K"};
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetSettings{other})).ok()) << a.status;
    d.frames(2);
    EXPECT_FALSE(d.shown("insp-part-name"));
    ASSERT_TRUE(a.undo().ok());
    d.frames(2);
    ASSERT_TRUE(d.shown("insp-part-name"));
    EXPECT_EQ(d.widget("insp-part-name").value, name);
}

// A damaged file's name of many MB: the editor opens it and draws, tells
// and titles a few hundred characters of it, the frame after frame.
TEST_F(Inspector, AHugeNameFromAFileIsShownCut) {
    Layout l = plans::pieces_layout();
    l.name = std::string(std::size_t{16} << 20, 'n');
    const Path file = dir.path() / "huge.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    App &a = start({"--layout", file.string()});
    ASSERT_EQ(a.layout_path(), file) << a.status;
    Driver d(a);
    d.frames(3);
    EXPECT_EQ(d.widget("insp-section-plan").value, std::string(kShownChars, 'n') + "\u2026");
    // Untitled, the plan's title is its name.
    a.replace_layout(std::move(l), std::nullopt);
    d.frames(2);
    EXPECT_EQ(a.window_title(), std::string(kShownChars, 'n') + "\u2026 \u2014 Corvane");
}

TEST_F(Inspector, PlanSummaryInBothLanguages) {
    Layout l = plans::pieces_layout();
    Board b;
    b.outline = {{0, 0}, {2400, 0}, {2400, 1200}, {0, 1200}};
    l.boards.push_back(b);
    App &a = with(l);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-board").value, "Board 2.40 × 1.20 m");
    EXPECT_EQ(d.widget("insp-piece-count").value, "4 pieces"); // f1 and f2 each a flex
    EXPECT_EQ(d.widget("insp-section-plan").value, "pieces");
    i18n::set_language(i18n::Language::De);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-board").value, "Anlagenteil 2,40 × 1,20 m");
    i18n::set_language(i18n::Language::En);

    // A second board beside the first: the size is the box around both.
    Layout two = a.layout();
    Board right;
    right.outline = {{2400, 600}, {3000, 600}, {3000, 1500}, {2400, 1500}};
    two.boards.push_back(right);
    a.replace_layout(std::move(two), std::nullopt);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-board").value, "Board 3.00 × 1.50 m");
}

// Six runs side by side, each a flat 1000 mm and then 2000 mm rising by
// 30, 40, … mm: six results of the grade check.
Layout six_climbs() {
    Layout l;
    l.name = "climbs";
    for (int k = 0; k < 6; ++k) {
        const double y = 400.0 * k, rise = 30 + 10.0 * k;
        const std::string n = std::to_string(k);
        cv::test::add_node(l, "a" + n, 0, y);
        cv::test::add_node(l, "b" + n, 1000, y);
        cv::test::add_node(l, "c" + n, 3000, y, rise);
        l.edges.push_back(cv::test::straight("f" + n, "a" + n, "b" + n, {0, y}, {1000, y}));
        Edge up = cv::test::straight("u" + n, "b" + n, "c" + n, {1000, y}, {3000, y});
        up.height_a = 0;
        up.height_b = rise;
        l.edges.push_back(std::move(up));
    }
    return l;
}

TEST_F(Inspector, TheGradeChecksResultsListTheFirstFiveWithNothingSelected) {
    App &a = with(six_climbs());
    a.problems_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("insp-section-longest-train")) << "no result before the check";
    d.click("prob-longest-train");
    d.frame();
    ASSERT_EQ(a.grade_results.size(), 6u);
    const ui::ProbeEntry &section = d.widget("insp-section-longest-train");
    EXPECT_EQ(section.value, "The longest train on the grades");
    EXPECT_EQ(section.state, "open");
    // The problems list's words for each result, wrapped within the panel.
    const auto same_as_the_problems_list = [&] {
        const ui::ProbeEntry &panel = d.widget("panel-inspector");
        for (std::size_t i = 0; i < 5; ++i) {
            const ui::ProbeEntry &row = d.widget(fmt::format("insp-longest-train-{}", i));
            EXPECT_EQ(row.value, problems::grade_result_text(a.grade_results[i],
                                                             a.layout().settings.limits().scale));
            EXPECT_TRUE(d.widget(fmt::format("prob-grade:{}", i)).value.ends_with(row.value))
                << row.value;
            EXPECT_LE(row.x + row.w, panel.x + panel.w) << row.value;
        }
    };
    same_as_the_problems_list();
    EXPECT_FALSE(d.shown("insp-longest-train-5"));
    // Below the plan's own section.
    EXPECT_GT(section.y, d.widget("insp-section-plan").y);

    i18n::set_language(i18n::Language::De);
    d.frame();
    EXPECT_EQ(d.widget("insp-section-longest-train").value, "Der längste Zug auf den Steigungen");
    same_as_the_problems_list();
    EXPECT_NE(d.widget("insp-longest-train-0").value.find(" mm lange Zug "), std::string::npos)
        << d.widget("insp-longest-train-0").value;
    i18n::set_language(i18n::Language::En);
}

TEST_F(Inspector, MakeBoardsTurnsTheClosedDrawingsInOneStep) {
    Layout l = plans::pieces_layout();
    auto drawing = [](std::vector<Vec2> points, bool closed) {
        Drawing d;
        d.points = std::move(points);
        d.closed = closed;
        return d;
    };
    const std::vector<Vec2> first{{0, 0}, {500, 0}, {500, 400}, {0, 400}};
    const std::vector<Vec2> third{{600, 0}, {900, 0}, {900, 300}};
    l.drawings = {drawing(first, true), drawing({{0, 500}, {300, 500}, {300, 800}}, false),
                  drawing(third, true), drawing({{0, 900}, {100, 900}}, true)};
    App &a = with(l);
    Driver d(a);
    d.frames(2);
    const ui::ProbeEntry &button = d.widget("shape-make-boards");
    EXPECT_EQ(button.value, "Make boards from 2 shapes");
    EXPECT_EQ(button.tip, i18n::tr("shape-make-boards-tip"));
    const std::size_t steps = a.session.undo_steps();
    d.click("shape-make-boards");
    d.frame();
    ASSERT_EQ(a.layout().boards.size(), 2u);
    EXPECT_EQ(a.layout().boards[0].outline, first);
    EXPECT_EQ(a.layout().boards[1].outline, third);
    ASSERT_EQ(a.layout().drawings.size(), 2u); // the open one and the one of two corners stay
    EXPECT_FALSE(a.layout().drawings[0].closed);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_FALSE(d.shown("shape-make-boards")) << "no closed drawing is left";

    d.key(Key::Z, Mods{.ctrl = true});
    d.frame();
    EXPECT_TRUE(a.layout().boards.empty());
    EXPECT_EQ(a.layout().drawings, l.drawings);
    EXPECT_EQ(d.widget("shape-make-boards").value, "Make boards from 2 shapes");
}

TEST_F(Inspector, ALaidFlexChangesItsTypeInOneStep) {
    // Longer than any flex type: laid in pieces once it has one.
    App &a = with(on_flex_system(free_flex(2500)));
    const auto offered = flex_type_systems(a.session.library(), a.layout_systems());
    ASSERT_EQ(offered.size(), 1u) << "the plan's one system has flex types";
    const FlexTypeRow &row = offered.front().rows.front();
    Driver d(a);
    d.frames(2);
    d.click_plan({300, 0});
    d.frames(1);
    ASSERT_FALSE(a.selected_edges.empty()) << "a click on the flex selects it";
    EXPECT_EQ(d.widget("insp-flex-type").value, "any length (one piece) ⏷");

    d.click("insp-flex-type");
    const std::string entry = "insp-flex-type/" + offered.front().system + "/" + row.choice.part_no;
    EXPECT_EQ(d.widget(entry).value, flex_type_row_text(row));
    EXPECT_EQ(d.widget("insp-flex-type/any").state, "selected");
    d.click(entry);
    d.frames(1);
    const FlexEdit &typed = a.layout().plan_edits.flex.front();
    const std::string typed_id = typed.id;
    EXPECT_EQ(typed.part_no, row.choice.part_no);
    EXPECT_EQ(typed.max_len_mm, row.choice.max_len_mm);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(d.widget("insp-flex-type").value,
              fmt::format("{} (max {:.0f} mm) ⏷", row.choice.part_no, row.choice.max_len_mm));
    EXPECT_TRUE(d.shown("insp-flex-pieces"));
    // Laid in pieces it has new edge ids; they stay selected.
    const std::vector<std::string> pieces = flex_edges(a.layout(), typed.id);
    ASSERT_GT(pieces.size(), 1u);
    EXPECT_EQ(a.selected_edges, std::set<std::string>(pieces.begin(), pieces.end()));

    // Back to any length: no part and no maximum, the pieces line goes.
    d.click("insp-flex-type");
    d.click("insp-flex-type/any");
    d.frames(1);
    EXPECT_EQ(a.layout().plan_edits.flex.front().part_no, "");
    EXPECT_FALSE(a.layout().plan_edits.flex.front().max_len_mm);
    EXPECT_FALSE(d.shown("insp-flex-pieces"));
    EXPECT_EQ(a.session.undo_steps(), 2u);
    const auto whole_flex = [&] {
        const std::vector<std::string> now = flex_edges(a.layout(), typed_id);
        return std::set<std::string>(now.begin(), now.end());
    };
    EXPECT_EQ(flex_edges(a.layout(), typed_id).size(), 1u);
    EXPECT_EQ(a.selected_edges, whole_flex()) << "the one piece again";
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.layout().plan_edits.flex.front().part_no, row.choice.part_no);
    EXPECT_EQ(a.selected_edges, std::set<std::string>(pieces.begin(), pieces.end()));
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.selected_edges, whole_flex());
    EXPECT_EQ(a.selected_edges.size(), 1u);
}

TEST_F(Inspector, FlexTypeMenuOffersThePlansSystems) {
    App &a = with(Layout{});
    const tracklib::Library &lib = a.session.library();
    std::vector<std::string> with_flex;
    for (const auto &s : lib.systems())
        if (flex_choices(lib, s.system).size() > 1 &&
            std::find(with_flex.begin(), with_flex.end(), s.system) == with_flex.end())
            with_flex.push_back(s.system);
    ASSERT_GE(with_flex.size(), 2u);
    // Two systems, named in the other order: library order holds.
    const std::vector<std::string> plan{with_flex[1], with_flex[0], "No such system"};
    const auto offered = flex_type_systems(lib, plan);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].system, with_flex[0]);
    EXPECT_EQ(offered[1].system, with_flex[1]);
    EXPECT_TRUE(flex_type_systems(lib, std::vector<std::string>{"No such system"}).empty());
    EXPECT_EQ(flex_type_text(std::nullopt), "any length (one piece)");
    EXPECT_EQ(flex_type_text(FlexCard{"x1", 914.4}), "x1 (max 914 mm)");
    EXPECT_EQ(flex_type_row_text({FlexChoice{"s", "x1", 914.4}, "Flex"}),
              "x1  Flex (max 914.4 mm)");
}

TEST_F(Inspector, SummaryFlagsShowMixedAndSetAll) {
    Layout l = chain(10);
    for (std::size_t i = 0; i < 3; ++i)
        l.edges[i].tunnel = true;
    for (Edge &e : l.edges)
        e.catenary = true;
    App &a = with(l);
    for (const Edge &e : a.layout().edges)
        a.selected_edges.insert(e.id);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-heading").value, "10 pieces selected");
    EXPECT_EQ(d.widget("insp-total-length").value, "1000 mm of track");
    EXPECT_EQ(d.widget("insp-tunnel").state.find("mixed"), 0u);
    EXPECT_EQ(d.widget("insp-catenary").state.find("checked"), 0u);
    EXPECT_EQ(d.widget("insp-closure").state.find("checked"), std::string::npos);

    // Out of the mixed state a click marks every piece.
    d.click("insp-tunnel");
    for (const Edge &e : a.layout().edges)
        EXPECT_TRUE(e.tunnel) << e.id;
    // A ticked box takes the flag off every piece.
    d.click("insp-catenary");
    for (const Edge &e : a.layout().edges)
        EXPECT_FALSE(e.catenary) << e.id;
    EXPECT_EQ(a.session.undo_steps(), 2u);
}

TEST_F(Inspector, HeightDragIsOneStepWhateverThePauses) {
    App &a = with(chain(2));
    a.selected_edges = {"e1"};
    Driver d(a);
    d.frames(2);
    const ImVec2 at = middle_of_widget(d.widget("insp-height-a"));
    d.move_to(at);
    d.mouse(true);
    for (int i = 1; i <= 6; ++i) {
        d.move_to(ImVec2(at.x + 8.0f * i, at.y));
        d.frames(20); // the pointer rests, the button held
    }
    d.mouse(false);
    d.frames(2);
    const double first = node_by_id(a.layout(), "n0")->pos.z;
    EXPECT_GT(first, 5.0);
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // A second gesture is a step of its own; one undo takes back only it.
    d.drag("insp-height-a", ImVec2(20, 0));
    EXPECT_GT(node_by_id(a.layout(), "n0")->pos.z, first);
    EXPECT_EQ(a.session.undo_steps(), 2u);
    ASSERT_TRUE(a.undo());
    EXPECT_DOUBLE_EQ(node_by_id(a.layout(), "n0")->pos.z, first);
}

TEST_F(Inspector, TypedHeightReadsTheLanguagesDecimalSign) {
    App &a = with(chain(2));
    a.selected_edges = {"e1"};
    i18n::set_language(i18n::Language::De);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-height-a").value, "0,0 mm");
    // A click without a drag opens the field for typing.
    d.click("insp-height-a");
    d.frames(2);
    EXPECT_TRUE(d.probe().has_state("insp-height-a", "typing"));
    d.type("12,5");
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_DOUBLE_EQ(node_by_id(a.layout(), "n0")->pos.z, 12.5);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
}

TEST_F(Inspector, GradeLevelsAgainstTheLimits) {
    const Limits limits; // 2.5 % warns, above 4 % is too steep
    struct Case {
        double rise_mm; // over 100 mm
        std::optional<inspect::GradeLevel> level;
    };
    const Case cases[] = {
        {0.01, std::nullopt},
        {2.0, inspect::GradeLevel::Good},
        {2.6, inspect::GradeLevel::Warning},
        {4.0, inspect::GradeLevel::Warning},
        {4.2, inspect::GradeLevel::Error},
    };
    for (const Case &c : cases) {
        Edge e = plans::straight("e", "a", "b", {0, 0}, {100, 0});
        e.height_b = c.rise_mm;
        auto g = inspect::edge_grade(e, limits);
        ASSERT_EQ(g.has_value(), c.level.has_value()) << c.rise_mm;
        if (g) {
            EXPECT_EQ(g->level, *c.level) << c.rise_mm;
        }
    }
}

TEST_F(Inspector, TurnoutGradeAllowance) {
    App &a = with(plans::turnout_layout());
    a.selection = selecting(K::Turnout, "w");
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("insp-turnout-grade-pct"));
    d.click("insp-turnout-grade");
    EXPECT_EQ(a.layout().turnouts.front().grade_allowance_pct, 1.5);
    // The value cannot be dragged past 5 %.
    d.drag("insp-turnout-grade-pct", ImVec2(400, 0));
    EXPECT_EQ(a.layout().turnouts.front().grade_allowance_pct, 5.0);
    d.click("insp-turnout-grade");
    EXPECT_FALSE(a.layout().turnouts.front().grade_allowance_pct);
}

TEST_F(Inspector, ForkRowOfACarSystemTurnout) {
    App &a = with(merging_car_turnout());
    a.selection = selecting(K::Turnout, "w");
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("car-fork-left").value, "Left");
    EXPECT_EQ(d.widget("car-fork-straight").value, "Straight");
    EXPECT_EQ(d.widget("car-fork-left").state.find("selected"), 0u);
    // The chosen position again changes nothing and leaves no step.
    d.click("car-fork-left");
    EXPECT_EQ(a.session.undo_steps(), 0u);
    d.click("car-fork-straight");
    EXPECT_EQ(a.layout().turnouts.front().default_position, "straight");
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // Not on ordinary track, nor for a turnout that switches over.
    Layout plain = merging_car_turnout();
    for (Edge &e : plain.edges)
        e.guide = false;
    Layout over = merging_car_turnout();
    over.turnouts.front().trailing = Trailing::switch_over;
    for (const Layout &l : {plain, over})
        EXPECT_FALSE(inspect::fork_row_shown(l, l.turnouts.front()));
}

TEST_F(Inspector, LookRowsFollowThePlan) {
    Layout l = chain(2);
    l.settings.sleepers = SleeperKind::concrete;
    l.edges[0].ballast = BallastColour::rust;
    App &a = with(l);
    a.selected_edges = {"e1"};
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("ballast").value, "Rust brown");
    EXPECT_EQ(d.widget("sleepers").value, "As the plan (Concrete)");
    EXPECT_EQ(d.widget("rails").value, "As the plan (In use)");

    // The as-the-plan entry takes the piece's own value away.
    d.click("ballast");
    EXPECT_EQ(d.widget("ballast-entry-0").value, "As the plan (Granite grey)");
    d.click("ballast-entry-0");
    EXPECT_FALSE(a.layout().edges[0].ballast);
    d.click("rails");
    d.click("rails-entry-3");
    EXPECT_EQ(a.layout().edges[0].rails, RailLook::rusty);
}

TEST_F(Inspector, PropertyRowsGoToEverySelectedEdge) {
    Layout l = chain(3);
    l.edges[1].source = l.edges[0].source; // e1 and e2 are one piece
    App &a = with(l);
    a.selected_edges = {"e1", "e2"};
    Driver d(a);
    d.frames(2);
    d.click("insp-pinned");
    EXPECT_TRUE(a.layout().edges[0].pinned && a.layout().edges[1].pinned);
    EXPECT_FALSE(a.layout().edges[2].pinned);

    // "On a bridge" is one step of two commands.
    d.click("support");
    d.click("support-bridge");
    EXPECT_TRUE(a.layout().edges[0].bridge && a.layout().edges[1].bridge);
    EXPECT_EQ(a.session.undo_steps(), 2u);
    d.frames(2);
    EXPECT_EQ(d.widget("support").value, "On a bridge");

    // The whole stretch gets the class shown: e1 to e3 is one run.
    d.click("track-class");
    d.click("class-siding");
    EXPECT_EQ(a.layout().edges[0].track_class, TrackClass::siding);
    EXPECT_FALSE(a.layout().edges[2].track_class);
    d.click("insp-class-run");
    for (const Edge &e : a.layout().edges)
        EXPECT_EQ(e.track_class, TrackClass::siding) << e.id;
}

TEST_F(Inspector, LayerRowMovesTheSelectionAndIsAbsentInRunMode) {
    Layout l = chain(3);
    l.edges[0].layer = "L1";
    l.edges[1].layer = "L2";
    l.layers = {Layer{"L1", "", false, false}, Layer{"L2", "", false, false}};
    App &a = with(l);
    a.selected_edges = {"e1", "e2"};
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("insp_level").value, "(several)");
    d.click("insp_level");
    d.click("insp_level:L2");
    EXPECT_EQ(a.layout().edges[0].layer, "L2");
    d.frames(2);
    EXPECT_EQ(d.widget("insp_level").value, "L2");

    // The run panel takes the inspector's place; drawn alone, it has no row.
    a.set_run_mode(true);
    d.extra = [&] { inspector::show(a); };
    d.frames(2);
    EXPECT_TRUE(d.shown("insp-heading"));
    EXPECT_FALSE(d.shown("insp_level"));
}

TEST_F(Inspector, TemplateParametersApplyOrCancel) {
    App &a = with(Layout{});
    Pose at;
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{
        "helix", json::Value(json::Object{{"turns", json::Value(1.0)}}), std::nullopt, at})));
    ASSERT_EQ(a.layout().templates.size(), 1u);
    const PlacedTemplate placed = a.layout().templates.front();
    ASSERT_FALSE(a.layout().edges.empty());
    a.selected_edges = {a.layout().edges.front().id};
    const std::size_t steps = a.session.undo_steps();
    Driver d(a, ImVec2(1500, 1300)); // tall enough for every row without scrolling
    d.frames(2);
    EXPECT_EQ(d.widget("insp-section-template").value, "Helix (parametric)");
    EXPECT_FALSE(d.shown("tpl-param-system"));
    // Unchanged: Apply does nothing and there is no Cancel.
    d.click("insp-template-apply");
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_FALSE(d.shown("wiz-cancel"));

    d.drag("tpl-param-turns", ImVec2(8, 0));
    ASSERT_TRUE(d.shown("wiz-cancel"));
    d.click("wiz-cancel");
    EXPECT_FALSE(d.shown("wiz-cancel"));
    EXPECT_EQ(a.layout().templates.front(), placed);

    // The pending values stay while the selection is elsewhere.
    d.drag("tpl-param-turns", ImVec2(8, 0));
    const std::set<std::string> kept = a.selected_edges;
    a.selected_edges.clear();
    d.frames(2);
    a.selected_edges = kept;
    d.frames(2);
    ASSERT_TRUE(d.shown("wiz-cancel"));
    d.click("insp-template-apply");
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    ASSERT_EQ(a.layout().templates.size(), 1u);
    const PlacedTemplate &now = a.layout().templates.front();
    EXPECT_FALSE(now.params == placed.params);
    // The template's pieces are the selection.
    ASSERT_FALSE(a.selected_edges.empty());
    for (const std::string &id : a.selected_edges)
        EXPECT_NE(std::find(now.pieces.begin(), now.pieces.end(), piece_id_of(id)),
                  now.pieces.end())
            << id;
    EXPECT_FALSE(d.shown("wiz-cancel"));
}

// A helix given by its turns and rise per turn shows what it climbs in all,
// in either language; the field typed in keeps the total.
TEST_F(Inspector, AHelixShowsItsTotalRise) {
    App &a = with(Layout{});
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{
        "helix",
        json::Value(json::Object{{"turns", json::Value(2.0)}, {"rise_per_turn", json::Value(82.0)}}),
        std::nullopt, Pose{}})));
    ASSERT_FALSE(a.layout().edges.empty());
    a.selected_edges = {a.layout().edges.front().id};
    Driver d(a, ImVec2(1500, 1300));
    d.frames(2);
    EXPECT_EQ(d.widget("tpl-param-total_rise").value, "164.0 mm");
    i18n::set_language(i18n::Language::De);
    d.frames(2);
    EXPECT_EQ(d.widget("tpl-param-total_rise").value, "164,0 mm");
    i18n::set_language(i18n::Language::En);
    EXPECT_FALSE(d.shown("wiz-cancel")) << "shown, not changed";
}

TEST_F(Inspector, NonFiniteTemplateValueIsRefused) {
    json::Value pending(json::Object{{"turns", json::Value(2.0)}});
    const json::Value before = pending;
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(inspect::set_param(pending, "turns", json::Value(bad)));
    EXPECT_EQ(pending, before);
    // An integer parameter typed as 3.5 keeps 3.5.
    EXPECT_TRUE(inspect::set_param(pending, "sidings", json::Value(3.5)));
    EXPECT_EQ(pending.find("sidings")->to_double(), 3.5);
}

TEST_F(Inspector, PieceValueLabelsUnitsAndTinyChanges) {
    const struct {
        tracklib::ParamDef param;
        std::string label, suffix;
    } cases[] = {
        {{"angle", 5, 45, 30, "deg", ""}, "Angle", "°"},
        {{"radius", 70, 1000, 300, "mm", ""}, "Radius", " mm"},
        {{"camber", 0, 5, 1, "", ""}, "camber", " "}, // no message: the bare name
    };
    for (const auto &c : cases) {
        EXPECT_EQ(inspect::piece_value_label(c.param), c.label);
        EXPECT_EQ(inspect::piece_value_suffix(c.param), c.suffix) << c.param.name;
    }
    const tracklib::ParamDef angle = cases[0].param;
    const std::map<std::string, double> values{{"length", 120}};
    // Shown as the default; a change within 1e-9 of it sends nothing.
    EXPECT_EQ(inspect::piece_value_shown(values, angle), 30);
    EXPECT_FALSE(inspect::piece_value_command("p1", values, angle, 30 + 1e-10));
    EXPECT_FALSE(inspect::piece_value_command("p1", values, angle, std::nan("")));
    // The whole map goes, with the one value changed.
    EXPECT_EQ(inspect::piece_value_command("p1", values, angle, 32.5),
              edit::EditCommand(edit::SetPieceValues{"p1", {{"angle", 32.5}, {"length", 120}}}));
}

// A left fork of the car system, placed in the editor: three values.
void place_fork(App &ed) {
    ASSERT_TRUE(ed.apply(edit::EditCommand(
        edit::AddPiece{"Car system H0", "fork-L", std::nullopt, 0, Pose{{0, 0}, 0}, std::nullopt})));
    for (const Edge &e : ed.layout().edges)
        ed.selected_edges.insert(e.id);
}

TEST_F(Inspector, PieceValueDragIsOneStepAndTheNextDragAnother) {
    App &a = with(Layout{});
    place_fork(a);
    const std::size_t placed = a.session.undo_steps();
    const auto values = [&] { return a.layout().plan_edits.added.front().values; };
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("piece-value-angle").value, "30.0°");
    EXPECT_EQ(d.widget("piece-value-radius").value, "300.0 mm");
    EXPECT_EQ(d.widget("piece-value-length-label").value, "Length");

    const ImVec2 at = middle_of_widget(d.widget("piece-value-angle"));
    d.move_to(at);
    d.mouse(true);
    for (int i = 1; i <= 5; ++i) {
        d.move_to(ImVec2(at.x + 6.0f * i, at.y));
        d.frames(15); // paused, the button held
    }
    d.mouse(false);
    d.frames(2);
    ASSERT_TRUE(values().contains("angle")) << a.status;
    const double first = values().at("angle");
    EXPECT_GT(first, 30.0);
    EXPECT_EQ(a.session.undo_steps(), placed + 1);
    EXPECT_EQ(d.widget("piece-value-angle").value, i18n::fmt_decimal(first, 1) + "°");

    d.drag("piece-value-length", ImVec2(-20, 0));
    EXPECT_LT(values().at("length"), 150.0);
    EXPECT_EQ(values().at("angle"), first);
    EXPECT_EQ(a.session.undo_steps(), placed + 2);
    ASSERT_TRUE(a.undo());
    EXPECT_EQ(values().at("angle"), first);
    EXPECT_EQ(values().at("length"), 150.0);

    // A piece not placed in the editor has no values grid.
    a.replace_layout(chain(1), std::nullopt);
    a.selected_edges = {"e1"};
    d.frames(2);
    EXPECT_FALSE(d.shown("piece-value-angle"));
}

TEST_F(Inspector, PieceLabelNamesThePiece) {
    App &a = with(chain(1));
    EXPECT_EQ(inspect::piece_label(a, "gone"), "");
    a.developer = true;
    EXPECT_EQ(inspect::piece_label(a, "gone"), " (gone)");
    EXPECT_EQ(inspect::piece_label(a, "e1").substr(0, 5), "24188");
    EXPECT_TRUE(inspect::piece_label(a, "e1").ends_with(" (e1)"));
}

TEST_F(Inspector, BlockPickerSelectsABlock) {
    App &a = with(chain(1));
    a.selected_edges = {"e1"};
    Driver d(a);
    d.extra = [&] { inspector::block_picker(a, {"B1", "B2"}); };
    d.frames(2);
    d.click("block-pick-B2");
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_EQ(a.selection.kind, K::Block);
    EXPECT_EQ(a.selection.id, "B2");
    EXPECT_EQ(d.widget("block-pick-B2").state.find("selected"), 0u);
    EXPECT_EQ(d.widget("block-pick-B1").state.find("selected"), std::string::npos);
}

TEST_F(Inspector, ExactShapeDragsFoldIntoOneStepASecondApart) {
    App &a = with(free_flex(600));
    select_whole_flex(a);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-heading").value, "Flex track");
    EXPECT_EQ(d.widget("insp-flex-measured").value, "600 mm · straight");
    EXPECT_EQ(d.widget("insp-flex-exact-length").value, "600.0 mm");

    d.drag("insp-flex-exact-length", ImVec2(40, 0));
    const double first = a.layout().plan_edits.flex.front().free_end->x;
    d.frames(30); // not a double click, which would type the value
    d.drag("insp-flex-exact-length", ImVec2(40, 0));
    EXPECT_EQ(a.session.undo_steps(), 1u);
    const FreeEnd end = *a.layout().plan_edits.flex.front().free_end;
    EXPECT_GT(first, 600.0);
    EXPECT_GT(end.x, first);
    EXPECT_NEAR(end.y, 0.0, 1e-6);

    // More than a second later a change starts a step of its own.
    platform.advance(std::chrono::milliseconds(1500));
    d.frames(30);
    d.drag("insp-flex-exact-length", ImVec2(40, 0));
    EXPECT_GT(a.layout().plan_edits.flex.front().free_end->x, end.x);
    EXPECT_EQ(a.session.undo_steps(), 2u);
}

TEST_F(Inspector, LeftAndRightCurvesAreMirrorImages) {
    std::optional<FreeEnd> ends[2];
    for (bool left : {true, false}) {
        const Layout l = free_flex(600);
        inspect::ExactShapeState st;
        st.curve = true;
        st.left = left;
        st.radius_mm = 500;
        st.angle_deg = 30;
        ends[left] = inspect::lay_exact(l.plan_edits.flex.front(), Pose{{0, 0}, 0}, st).free_end;
    }
    ASSERT_TRUE(ends[0] && ends[1]);
    EXPECT_NEAR(ends[0]->x, ends[1]->x, 1e-6);
    EXPECT_NEAR(ends[0]->y, -ends[1]->y, 1e-6);
    EXPECT_GT(std::abs(ends[0]->y), 10.0);
}

TEST_F(Inspector, SplitAndRemoveAPoint) {
    const std::vector<FlexPin> pins{{150, 0, 0, {}, {}}, {300, 0, 0, {}, {}}, {450, 0, 0, {}, {}}};
    App &a = with(free_flex(600, pins));
    select_whole_flex(a);
    EXPECT_NEAR(inspect::split_point(a.layout(), "flex1").x, 300.0, 0.5);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("insp-flex-pins").value, "Points: 3");
    // The second point goes; the first and third stay as stored.
    d.click("insp-flex-pin-2");
    ASSERT_EQ(a.layout().plan_edits.flex.front().pins.size(), 2u);
    EXPECT_EQ(a.layout().plan_edits.flex.front().pins[0], pins[0]);
    EXPECT_EQ(a.layout().plan_edits.flex.front().pins[1], pins[2]);

    d.click("insp-flex-split");
    EXPECT_EQ(a.layout().plan_edits.flex.size(), 2u) << a.status;
}

// A 24-stop turntable ring "tt" about (0, 0) (its bridge not laid) with
// ring tracks at stops 0, 6 and 12 (200 mm out, stop i at i × 15°) and,
// when `attach_at` is given, a track "x" leading away from that stop.
Layout ring_of_24(std::optional<std::size_t> attach_at) {
    Layout l;
    l.nodes.push_back(node("tt.c", 0, 0));
    Table t;
    t.id = "tt";
    t.kind = TableKind::turn;
    t.centre = Vec2{0, 0};
    for (std::size_t i = 0; i < 24; ++i)
        t.positions.push_back({std::to_string(i), "tt.bridge", std::nullopt});
    for (std::size_t i : {0u, 6u, 12u}) {
        const double a = double(i) * 15 * std::numbers::pi / 180;
        const Vec2 out{200 * std::cos(a), 200 * std::sin(a)};
        l.nodes.push_back(node(fmt::format("tt.o{}", i), out.x, out.y));
        Edge e = plans::straight(fmt::format("tt.ring{}", i), "tt.c", fmt::format("tt.o{}", i),
                                 {0, 0}, out, 5, "ring");
        l.edges.push_back(e);
        if (attach_at == i) {
            const Vec2 far{300 * std::cos(a), 300 * std::sin(a)};
            l.nodes.push_back(node("x.b", far.x, far.y));
            l.edges.push_back(plans::straight("x", fmt::format("tt.o{}", i), "x.b", out, far, 9));
        }
    }
    l.tables.push_back(t);
    return l;
}

TEST_F(Inspector, TheRingTurnsToItsNextStopAndJoins) {
    App &a = with(ring_of_24(6));
    a.selected_edges = {"tt.ring0"};
    // The turn action goes to the ring first.
    a.run_action(*action_by_key("act-turn"));
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    // Ring track 12 now points where stop 6 did, joined to the track there.
    const Edge *x = edge_by_id(a.layout(), "x");
    const Edge *twelve = edge_by_id(a.layout(), "tt.ring12");
    ASSERT_TRUE(x && twelve);
    EXPECT_EQ(twelve->b, x->a);
    const Node *end = node_by_id(a.layout(), twelve->b);
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->pos.x, 0, 1e-3);
    EXPECT_NEAR(end->pos.y, 200, 1e-3);
}

TEST_F(Inspector, RingCasesLeftAloneOrHandled) {
    // Track at two stops: a status, no change.
    Layout two = ring_of_24(6);
    two.nodes.push_back(node("y.b", 300, 0));
    two.edges.push_back(plans::straight("y", "tt.o0", "y.b", {200, 0}, {300, 0}, 10));
    App &a = with(two);
    a.selected_edges = {"tt.ring0"};
    EXPECT_TRUE(inspect::turn_on_ring(a, true));
    EXPECT_EQ(a.status, i18n::tr("status-tt-turn-attached"));
    EXPECT_EQ(a.session.undo_steps(), 0u);
    // Two pieces selected: the caller's turn applies.
    a.selected_edges = {"tt.ring0", "y"};
    EXPECT_FALSE(inspect::turn_on_ring(a, true));
    // Without an attachment the ring turns from its first stop.
    App &b = with(ring_of_24(std::nullopt));
    b.selected_edges = {"tt.ring6"};
    EXPECT_TRUE(inspect::turn_on_ring(b, false));
    EXPECT_EQ(b.session.undo_steps(), 1u) << b.status;
}

TEST_F(Inspector, SelectBetweenTwoPieces) {
    Layout l = chain(4);
    l.edges[1].source = l.edges[0].source; // e1 and e2 are one piece
    App &a = with(l);
    a.selected_edges = {"e1", "e2", "e4"};
    const auto two = inspect::two_selected_pieces(a);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (std::pair<std::string, std::string>{"e1", "e4"}));
    inspect::select_between(a, two->first, two->second);
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e2", "e3", "e4"}));
    a.selected_edges = {"e1", "e3", "e4"};
    EXPECT_FALSE(inspect::two_selected_pieces(a));

    App &b = with(facing_ends());
    b.selected_edges = {"e1", "e2"};
    inspect::select_between(b, "e1", "e2");
    EXPECT_EQ(b.status, "No track a train could drive joins the two pieces");
    EXPECT_EQ(b.selected_edges, (std::set<std::string>{"e1", "e2"}));
}

using SelectionToolbar = PlanAppTest;

// The selection toolbar's buttons by probe key: enabled or not.
std::map<std::string, bool> bar_enabled(const Driver &d) {
    std::map<std::string, bool> out;
    for (const char *key :
         {"act-rotate15", "insp-rotate90", "insp-mirror", "insp-turn", "bar-shape-flex",
          "bar-join", "insp-detach", "insp-strand", "sel-between", "act-select-none", "bar-raise",
          "bar-lower", "sel-parallel", "combo-save", "act-delete", "insp-delete-close"})
        out[key] = d.widget(key).state != "disabled";
    return out;
}

std::optional<std::string> reason_of(const App &ed, inspect::BarCommand command) {
    const ui::SelectionInfo info = ui::selection_info(ed);
    const inspect::BarFacts facts{.edges = info.edges,
                                  .any = info.any,
                                  .pieces = info.pieces,
                                  .shape = info.shape,
                                  .need_track = info.need_track};
    for (const inspect::BarButton &b : inspect::bar_buttons(ed, facts))
        if (b.command == command)
            return b.reason;
    ADD_FAILURE() << "no such button";
    return std::nullopt;
}

TEST_F(SelectionToolbar, NothingSelectedLeavesOnlyJoin) {
    App &a = with(chain(3));
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("bar-title").value, "Nothing selected");
    for (const auto &[key, enabled] : bar_enabled(d))
        EXPECT_EQ(enabled, key == "bar-join") << key;
    using C = inspect::BarCommand;
    EXPECT_EQ(reason_of(a, C::Rotate15), "Select track, a board, a drawing, a building or an IR LED.");
    EXPECT_EQ(reason_of(a, C::Turn), "Select one piece, or place one (its end is then current).");
    EXPECT_EQ(reason_of(a, C::Mirror), "Select track first.");
    // A current open end is enough to turn, raise, lower and deselect.
    a.marked_end = EdgeEnd{"e3", End::B};
    d.frames(2);
    const auto with_end = bar_enabled(d);
    for (const char *key : {"insp-turn", "bar-raise", "bar-lower", "act-select-none"})
        EXPECT_TRUE(with_end.at(key)) << key;
    EXPECT_FALSE(with_end.at("insp-mirror"));
}

TEST_F(SelectionToolbar, ABoardTurnsAndIsDeleted) {
    Layout l = chain(1);
    Board board;
    board.name = "main";
    board.outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    l.boards.push_back(board);
    App &a = with(l);
    a.selection = selecting(K::Board);
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("bar-title").value, "Board");
    const auto enabled = bar_enabled(d);
    EXPECT_TRUE(enabled.at("act-rotate15"));
    EXPECT_TRUE(enabled.at("act-delete"));
    EXPECT_TRUE(enabled.at("act-select-none"));
    EXPECT_FALSE(enabled.at("insp-mirror"));
    EXPECT_FALSE(enabled.at("insp-detach"));
    // A quarter turn about the board's middle: one step, the outline turned.
    d.click("insp-rotate90");
    d.frames(1);
    ASSERT_EQ(a.layout().boards.size(), 1u);
    EXPECT_NE(a.layout().boards[0].outline, l.boards[0].outline);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    d.click("act-delete");
    d.frames(1);
    EXPECT_TRUE(a.layout().boards.empty());
    EXPECT_EQ(a.session.undo_steps(), 2u);
    EXPECT_EQ(a.selection.kind, K::None);
}

TEST_F(SelectionToolbar, PieceCountsDecideTurnAndBetween) {
    App &a = with(facing_ends());
    a.selected_edges = {"e1", "e2"};
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("bar-title").value, "2 pieces");
    EXPECT_FALSE(bar_enabled(d).at("insp-turn"));
    // Two pieces with no track between them: the status says so.
    d.click("sel-between");
    d.frames(1);
    EXPECT_EQ(a.status, "No track a train could drive joins the two pieces");
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e2"}));

    App &b = with(chain(3));
    b.selected_edges = {"e1", "e2", "e3"};
    EXPECT_EQ(reason_of(b, inspect::BarCommand::Between), "Select two pieces.");
    EXPECT_EQ(reason_of(b, inspect::BarCommand::Turn), "Select one piece, or place one (its end is then current).");
    // A flex laid in the editor is shaped already.
    App &c = with(free_flex(400));
    select_whole_flex(c);
    EXPECT_EQ(reason_of(c, inspect::BarCommand::ShapeFlex),
              "Select one piece of flex from an imported plan");
}

TEST_F(SelectionToolbar, ButtonsActOnTheSelection) {
    Layout l = chain(3);
    l.settings.height_step_mm = 3;
    App &a = with(l);
    a.selected_edges = {"e2"};
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("bar-raise").value, "Raise by 3 mm");
    EXPECT_EQ(d.widget("bar-lower").value, "Lower by 3 mm");
    d.click("bar-raise");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    const Edge *e2 = edge_by_id(a.layout(), "e2");
    ASSERT_TRUE(e2);
    EXPECT_NEAR(node_by_id(a.layout(), e2->a)->pos.z, 3, 1e-6);
    const std::string e2a = e2->a;
    d.click("bar-lower");
    d.frames(1);
    EXPECT_NEAR(node_by_id(a.layout(), e2a)->pos.z, 0, 1e-6);
    EXPECT_EQ(a.session.undo_labels().back(), "Lower by 3 mm");
    // The strand takes everything joined; deselect drops it.
    d.click("insp-strand");
    d.frames(1);
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e2", "e3"}));
    d.click("act-select-none");
    d.frames(1);
    EXPECT_TRUE(a.selected_edges.empty());
    // Delete and close up is one step like any delete.
    a.selected_edges = {"e3"};
    d.frames(1);
    d.click("insp-delete-close");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 3u) << a.status;
    EXPECT_FALSE(edge_by_id(a.layout(), "e3"));
}

TEST_F(SelectionToolbar, ParallelTrackLiesBesideTheSelectionOnly) {
    // e1..e6 along x, 100 mm each: e2, e3 and e5 selected.
    App &a = with(chain(6));
    a.selected_edges = {"e2", "e3", "e5"};
    Driver d(a);
    d.frames(2);
    d.click("sel-parallel");
    d.frames(2);
    ASSERT_TRUE(d.shown("insp-left"));
    const Layout before = a.layout();
    d.click("insp-left");
    d.frames(1);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    // Beside e2 and e3 as one track, beside e5 another: 300 mm in all, and
    // every piece beside a selected one.
    double laid = 0;
    for (const Edge &e : a.layout().edges) {
        if (edge_by_id(before, e.id))
            continue;
        laid += e.length_mm;
        const double x = pose_at(e.geometry, length(e.geometry) / 2).pos.x;
        EXPECT_TRUE((x > 100 && x < 300) || (x > 400 && x < 500)) << e.id << " at " << x;
    }
    EXPECT_NEAR(laid, 300, 1);
}

TEST_F(SelectionToolbar, MirrorKeepsAJoinedPieceOnItsJoints) {
    App &a = with(chain(3));
    a.selected_edges = {"e2"};
    Driver d(a);
    d.frames(2);
    d.click("insp-mirror");
    d.frames(1);
    EXPECT_EQ(a.session.undo_labels().back(), "Mirror") << a.status;
    const Edge *e2 = edge_by_id(a.layout(), "e2");
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->a, "n1");
    EXPECT_EQ(e2->b, "n2");
    EXPECT_EQ(a.layout().nodes, chain(3).nodes);
}

TEST_F(SelectionToolbar, RingStopsStepRoundTheRing) {
    App &a = start({"--no-start"});
    const PartKey ring{"Maerklin H0 C", "74861"};
    auto found = a.session.library().find_part(ring.first, ring.second);
    ASSERT_TRUE(found && found->def);
    const auto geometry = edit::turntable::ring_geometry(*found->def);
    ASSERT_TRUE(geometry);
    const int n = int(edit::turntable::ring_stops(*found->def, *geometry, edit::turntable::kStops).size());
    ASSERT_GT(n, 1);
    EXPECT_TRUE(inspect::step_ring_stop(a, ring.first, ring.second, false));
    EXPECT_EQ(a.part_turns[ring], n - 1);
    EXPECT_TRUE(inspect::step_ring_stop(a, ring.first, ring.second, true));
    EXPECT_EQ(a.part_turns[ring], 0);
    // A part that is no ring, and one the library lacks, are left alone.
    EXPECT_FALSE(inspect::step_ring_stop(a, ring.first, "24188", true));
    EXPECT_FALSE(inspect::step_ring_stop(a, ring.first, "no-such-part", true));
    EXPECT_FALSE(a.part_turns.contains(PartKey{ring.first, "24188"}));

    // The turn action on a ring in hand steps its stop, round past the last.
    a.palette_drag = ring;
    for (int i = 0; i < n; ++i) {
        a.run_action(*action_by_key("act-turn"));
        EXPECT_EQ(a.part_turns[ring], (i + 1) % n);
    }
}

} // namespace
} // namespace cv::gui::test
