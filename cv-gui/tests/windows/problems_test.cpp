// The problems panel: what it lists, ignoring and showing again as undo
// steps, where a click goes, and the text of a stored finding.

#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/texts.hpp"
#include "app/windows/problems.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "plan_app.hpp"
#include "ui/core/menu_bar.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::test {
namespace {

Issue finding(Severity s, std::string object, std::string check = "graph") {
    return Issue::make(s, std::move(object), "msg " + std::to_string(static_cast<int>(s)))
        .with_check(check);
}

TEST(IssueText, StoredTranslatedAndSource) {
    const IssueArgs radius{{"r", IssueNum{300, 0}}, {"min", IssueText{"360"}}};
    IssueArgs sourced = radius;
    sourced.emplace_back("source", IssueText{"NEM 111"});
    sourced.emplace_back("source", IssueText{"later"});
    EXPECT_EQ(issue_text("", sourced, "stored"), "stored");
    EXPECT_EQ(issue_text("no-such-key-anywhere", sourced, "stored"), "stored");
    EXPECT_EQ(issue_text("drc-radius", radius, "stored"), "Radius 300 mm, less than 360 mm");
    EXPECT_EQ(issue_text("drc-radius", sourced, "stored"),
              "Radius 300 mm, less than 360 mm — NEM 111");
}

TEST(ProblemRules, ListedAndWhereAClickGoes) {
    const std::vector<Issue> issues{finding(Severity::warning, "a"),
                                    finding(Severity::hint, "b", "open_ends"),
                                    finding(Severity::contradiction, "c", "mapping")};
    // The control's findings are listed as cv-mcp and cv-sim list them,
    // whatever the view; the developer view only names the object.
    EXPECT_EQ(problems::listed(issues), (std::vector<const Issue *>{&issues[0], &issues[2]}));
    EXPECT_EQ(problems::row_text(issues[0], true), "a: msg 1");

    Layout l = chain(3);
    l.edges[1].source.index = 1; // e1 and e2 are one piece
    Turnout t;
    t.id = "t1";
    t.node = "n1";
    l.turnouts.push_back(t);
    const Vec3 at{10, 20, 0};
    const problems::GoTo edge = problems::go_to(l, "e2", std::nullopt);
    EXPECT_EQ(edge.pieces, (std::set<std::string>{"e1", "e2"}));
    EXPECT_FALSE(edge.centre);
    const problems::GoTo turnout = problems::go_to(l, "t1", at);
    EXPECT_EQ(turnout.selection, (Selection{.kind = Selection::Kind::Turnout, .id = "t1"}));
    EXPECT_EQ(turnout.centre, (Vec2{10, 20}));
    const problems::GoTo gone = problems::go_to(l, "gone", at);
    EXPECT_EQ(gone.centre, (Vec2{10, 20}));
    EXPECT_FALSE(gone.pieces || gone.selection);

    const problems::GoTo run = problems::go_to_run(l, "e3");
    EXPECT_EQ(run.centre, (Vec2{250, 0}));
    ASSERT_TRUE(run.pieces);
    EXPECT_TRUE(run.pieces->contains("e3"));
    EXPECT_FALSE(problems::go_to_run(l, "gone").centre);
}

using ProblemsPanel = PlanAppTest;

TEST_F(ProblemsPanel, EmptyErrorsStayAndEachIgnoreIsOneStep) {
    App &a = with(chain(2));
    a.problems_open = true;
    a.issues.clear();
    Driver d(a);
    d.frame();
    EXPECT_TRUE(d.shown("status-no-problems"));
    EXPECT_FALSE(d.shown("prob-unignore"));

    const std::size_t steps = a.session.undo_steps();
    for (int round = 0; round < 2; ++round) {
        a.issues = {finding(Severity::contradiction, "e1"),
                    finding(Severity::warning, "e" + std::to_string(round + 1))};
        d.frame();
        EXPECT_FALSE(d.shown("status-no-problems"));
        EXPECT_FALSE(d.shown("prob-ignore:0")) << "an error cannot be ignored";
        d.click("prob-ignore:1");
        d.frame();
        // The checks of the changed plan come in before the next round's
        // findings are put in place by hand.
        a.settle_checks();
    }
    EXPECT_EQ(a.session.undo_steps(), steps + 2);
    ASSERT_EQ(a.layout().settings.ignored_issues.size(), 2u);
    EXPECT_EQ(a.layout().settings.ignored_issues[1],
              (IgnoredIssue{"e2", "msg 1", ""}));
    EXPECT_EQ(d.widget("prob-unignore").value, "Show 2 ignored");

    d.click("prob-unignore");
    d.frame();
    EXPECT_TRUE(a.layout().settings.ignored_issues.empty());
    EXPECT_EQ(a.session.undo_steps(), steps + 3);
    ASSERT_TRUE(a.undo());
    EXPECT_EQ(a.layout().settings.ignored_issues.size(), 2u);
}

// Opened from the View menu; its close button is the icon font's, named
// "Close" as the other panels' are, and closes it.
TEST_F(ProblemsPanel, OpensFromTheMenuAndItsIconButtonClosesIt) {
    App &a = with(chain(2));
    Driver d(a);
    d.frames(2);
    d.click("menu-view");
    d.frame();
    d.click_menu_item("menu-problems");
    d.frames(2);
    ASSERT_TRUE(a.problems_open);
    const ui::ProbeEntry &close = d.widget("prob-close");
    EXPECT_EQ(close.value, "Close");
    EXPECT_EQ(close.overflow, "");
    d.click("prob-close");
    d.frame();
    EXPECT_FALSE(a.problems_open);
    EXPECT_FALSE(d.shown("prob-close"));
}

TEST_F(ProblemsPanel, GradeResultsAloneAndARowClickSelects) {
    App &a = with(chain(2));
    a.problems_open = true;
    a.issues.clear();
    sim::GradeRun run;
    run.run = "1.73 m";
    run.edge = "e2";
    run.grade_pct = 2.5;
    run.train_length_mm = 500;
    run.stalled_at_mm = 1300;
    a.grade_results = {run};
    Driver d(a);
    d.frame();
    EXPECT_FALSE(d.shown("status-no-problems"));
    const std::string train = style::icon(0xE496);
    EXPECT_EQ(d.widget("prob-grade:0").value,
              train + " 1.73 m: the 500 mm train stalls after 1.3 m at 2.5 %");
    // Every character of the row is one the fonts draw.
    const std::string row = d.widget("prob-grade:0").value;
    for (std::size_t at = 0; at < row.size();) {
        const utf8::Decoded c = utf8::decode(row, at);
        ASSERT_GT(c.length, 0u);
        at += c.length;
        EXPECT_TRUE(c.code_point <= 0xFFFF &&
                    style::fonts().body->FindGlyphNoFallback(static_cast<ImWchar>(c.code_point)))
            << std::hex << static_cast<std::uint32_t>(c.code_point);
    }
    // In German, with the run's length and every number in its way.
    i18n::set_language(i18n::Language::De);
    d.frame();
    EXPECT_EQ(d.widget("prob-grade:0").value,
              train + " 1,73 m: Der 500 mm lange Zug bleibt nach 1,3 m bei 2,5 % liegen");
    i18n::set_language(i18n::Language::En);

    a.issues = {finding(Severity::warning, "e1")};
    d.frame();
    d.click("prob-row:0");
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e1"});
}

TEST_F(ProblemsPanel, VerticalRadiusFindingsAreListedCountedAndSelectTheirStretch) {
    // Level, then 4 mm up over the middle piece, then level: two tight
    // vertical curves at n1 and n2, the grade itself within the limits.
    Layout l = chain(3);
    for (Node &n : l.nodes)
        n.pos.z = n.id == "n2" || n.id == "n3" ? 4 : 0;
    for (Edge &e : l.edges) {
        e.height_a = node_by_id(l, e.a)->pos.z;
        e.height_b = node_by_id(l, e.b)->pos.z;
    }
    App &a = with(l);
    a.settle_checks();
    Driver d(a);
    d.frame();
    d.click("status-problems");
    d.frame();
    ASSERT_TRUE(a.problems_open);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; d.shown(fmt::format("prob-row:{}", i)); ++i)
        if (d.widget(fmt::format("prob-row:{}", i)).value.starts_with("Vertical radius "))
            rows.push_back(i);
    ASSERT_EQ(rows.size(), 2u);
    // The status bar counts them with the other warnings.
    std::size_t vertical = 0, counted = 0;
    for (const Issue *i : problems::listed(a.issues)) {
        if (i->key == "issue-vertical-radius") {
            EXPECT_EQ(i->check, "grade");
            EXPECT_EQ(i->severity, Severity::warning);
            ++vertical;
        }
        if (i->severity != Severity::hint)
            ++counted;
    }
    EXPECT_EQ(vertical, 2u);
    EXPECT_EQ(d.widget("status-problems").value, fmt::format("{} problems", counted));
    // A click selects the run of track the point lies on.
    d.click(fmt::format("prob-row:{}", rows[0]));
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e2", "e3"}));
}

// Parallel track laid twice beside the same track: the second lies over the
// first. The status line counts the pieces in the room it has; the
// problems list names each, and a click on one goes there.
TEST_F(ProblemsPanel, TrackLaidOverTrackIsCountedListedAndFound) {
    App &a = with(chain(3));
    const std::vector<std::string> track{"e1", "e2", "e3"};
    Driver d(a);
    d.extra = [&] { ui::parallel_track_button(true, "tip", a, track); };
    d.frames(2);
    for (int round = 0; round < 2; ++round) {
        d.click("sel-parallel");
        d.frames(2);
        d.click("insp-left");
        d.frames(2);
    }
    a.settle_checks();
    d.frames(2);
    const ui::ProbeEntry status = d.widget("status-line");
    EXPECT_TRUE(status.value.starts_with("Parallel track at 77.5 mm — ")) << status.value;
    EXPECT_TRUE(status.value.ends_with(" pieces lie over other track")) << status.value;
    EXPECT_EQ(status.overflow, "");

    std::vector<const Issue *> over;
    for (const Issue *i : problems::listed(a.issues))
        if (i->check == "over_track")
            over.push_back(i);
    ASSERT_FALSE(over.empty());
    EXPECT_NE(d.widget("status-problems").value, "No problems");
    a.problems_open = true;
    d.frame();
    std::size_t row = 0;
    while (d.shown(fmt::format("prob-row:{}", row)) &&
           d.widget(fmt::format("prob-row:{}", row)).value.find(" lies over ") == std::string::npos)
        ++row;
    ASSERT_TRUE(d.shown(fmt::format("prob-row:{}", row)));
    const Issue *first = problems::listed(a.issues)[row];
    d.click(fmt::format("prob-row:{}", row));
    d.frame();
    EXPECT_TRUE(a.selected_edges.contains(first->object));
    ASSERT_TRUE(first->at);
    // The view's middle on the place.
    EXPECT_NEAR(a.view.pan.x + a.canvas_rect.w / 2.0 / a.view.zoom, first->at->x, 2);
    EXPECT_NEAR(a.view.pan.y + a.canvas_rect.h / 2.0 / a.view.zoom, first->at->y, 2);
}

// The checks of an edit run beside the frames: a later frame brings their
// findings, and those of an edit that a newer one overtook never replace
// the newer ones.
TEST_F(ProblemsPanel, AnEditsFindingsComeWithALaterFrame) {
    App &a = with(chain(3));
    a.problems_open = true;
    Driver d(a);
    d.frame();
    auto of_the_plan = [&] { return a.session.extensions().run_checks(a.layout(), a.session.library()); };
    const std::vector<Issue> joined = of_the_plan();
    ASSERT_EQ(a.issues, joined);

    edit::Move cut;
    cut.edges = {"e2"};
    cut.dy = 40;
    cut.strand = false;
    ASSERT_TRUE(a.apply(edit::EditCommand(cut)));
    const std::vector<Issue> apart = of_the_plan();
    ASSERT_NE(apart, joined);
    EXPECT_TRUE(wait_until([&] {
        d.frame();
        return a.issues == apart;
    }));

    // Undone and redone before any frame: the redone plan's findings stay.
    ASSERT_TRUE(a.undo());
    ASSERT_TRUE(a.redo());
    a.settle_checks();
    d.frame();
    EXPECT_EQ(a.issues, apart);
    EXPECT_EQ(a.issues_revision, a.layout_revision);
}

// The check worker keeps the track graph's findings from run to run: after
// a delete and after its undo the panel's findings are a fresh run's, on a
// wired plan whose graph findings the delete changes (a spur making a node
// of degree three, two sections sharing a feedback address).
TEST_F(ProblemsPanel, ADeletesAndItsUndosFindingsAreAFreshRuns) {
    for (const char *piece : {"sp", "e4", "e2"}) {
        SCOPED_TRACE(piece);
        Layout l = chain(4);
        const Node spur{"s0", Vec3{200, 100, 0}};
        l.nodes.push_back(spur);
        l.edges.push_back(cv::test::straight("sp", *node_by_id(l, "n2"), spur, 9));
        l.track_ends.push_back({"s0", true});
        Section s1;
        s1.id = "S1";
        s1.address = 1;
        s1.intervals = {{"e2", 0, 50}};
        Section s2 = s1;
        s2.id = "S2";
        s2.intervals = {{"e4", 0, 50}};
        l.sections = {s1, s2};
        App &a = with(l);
        a.problems_open = true;
        Driver d(a);
        d.frame();
        const auto fresh = [&] { return edit::Extensions::make().run_checks(a.layout(), a.session.library()); };
        const std::vector<Issue> laid = fresh();
        ASSERT_TRUE(wait_until([&] {
            d.frame();
            return a.issues == laid;
        }));
        edit::Delete del;
        del.edges = {piece};
        ASSERT_TRUE(a.apply(edit::EditCommand(del)));
        const std::vector<Issue> deleted = fresh();
        EXPECT_NE(deleted, laid);
        EXPECT_TRUE(wait_until([&] {
            d.frame();
            return a.issues == deleted;
        })) << "deleted";
        ASSERT_TRUE(a.undo());
        EXPECT_EQ(fresh(), laid);
        EXPECT_TRUE(wait_until([&] {
            d.frame();
            return a.issues == laid;
        })) << "undone";
    }
}

// Opening runs the plan's checks on the worker beside the simulator's
// build: a small plan opens with its own findings, and a plan opened while
// the plan before still had a run under way never shows that plan's.
TEST_F(ProblemsPanel, AnOpenedPlanComesWithItsOwnFindings) {
    App &a = with(chain(3));
    auto of_the_plan = [&] { return a.session.extensions().run_checks(a.layout(), a.session.library()); };
    EXPECT_EQ(a.issues, of_the_plan());
    EXPECT_EQ(a.issues_revision, a.layout_revision);

    edit::Move cut;
    cut.edges = {"e2"};
    cut.dy = 40;
    cut.strand = false;
    ASSERT_TRUE(a.apply(edit::EditCommand(cut)));
    a.replace_layout(chain(2), std::nullopt);
    Driver d(a);
    a.settle_checks();
    d.frame();
    EXPECT_EQ(a.issues, of_the_plan());
    EXPECT_EQ(a.issues_revision, a.layout_revision);
}

// The rows of the problems list, opened from the status bar's count as the
// user opens it.
std::vector<std::string> problem_rows(Driver &d) {
    d.frame();
    if (!d.app.problems_open)
        d.click("status-problems");
    d.frames(2);
    std::vector<std::string> rows;
    for (std::size_t i = 0; d.shown(fmt::format("prob-row:{}", i)); ++i)
        rows.push_back(d.widget(fmt::format("prob-row:{}", i)).value);
    return rows;
}

// A TT plan with the NEM rule set chosen: of two crossings, 14 mm and 55 mm
// above the track below, the list holds one row with NEM 102's minimum;
// the plan's own 58 mm gives way, so no row says 55 mm fails where 41 mm
// suffice.
TEST_F(ProblemsPanel, OneMinimumPerRuleUnderTheChosenRuleSet) {
    Layout l;
    add_straight(l, "low", {0, 0}, {1000, 0});
    for (const auto &[id, x, dz] : {std::tuple{"up1", 300.0, 29.0}, std::tuple{"up2", 700.0, 70.0}}) {
        Edge &up = add_straight(l, id, {x, -400}, {x, 400});
        up.height_a = up.height_b = dz;
        for (Node &n : l.nodes)
            if (n.id == up.a || n.id == up.b)
                n.pos.z = dz;
    }
    l.settings.scale = 120;
    l.settings.rule_set = "nem";
    App &a = with(l);
    a.settle_checks();
    Driver d(a);
    const auto clearance_rows = [&] {
        std::vector<std::string> out;
        for (const std::string &r : problem_rows(d))
            if (r.find("14 mm") != std::string::npos || r.find("55 mm") != std::string::npos)
                out.push_back(r);
        return out;
    };
    const std::vector<std::string> en = clearance_rows();
    ASSERT_EQ(en.size(), 1u);
    EXPECT_TRUE(en[0].starts_with("Clearance 14 mm to the track below (least 41 mm) — NEM 102")) << en[0];
    i18n::set_language(i18n::Language::De);
    const std::vector<std::string> de = clearance_rows();
    i18n::set_language(i18n::Language::En);
    ASSERT_EQ(de.size(), 1u);
    EXPECT_TRUE(de[0].starts_with("Lichte Höhe 14 mm über dem Gleis darunter (mindestens 41 mm) — NEM 102"))
        << de[0];
}

// A kit placed on the track is named by the status bar's check, in the
// user's language.
TEST_F(ProblemsPanel, ABuildingOnTheTrackIsAProblem) {
    Layout l = chain(3);
    Building b;
    b.id = "b1";
    b.maker = "Faller";
    b.part_no = "110099";
    b.pos = {150, 0};
    l.buildings.push_back(b);
    Building beside = b;
    beside.id = "b2";
    beside.pos = {150, 200};
    l.buildings.push_back(beside);
    App &a = with(l);
    a.settle_checks();
    Driver d(a);
    const auto on_track = [&](std::string_view words) {
        std::vector<std::string> out;
        for (const std::string &r : problem_rows(d))
            if (r.find(words) != std::string::npos)
                out.push_back(r);
        return out;
    };
    EXPECT_EQ(on_track("on the track"), (std::vector<std::string>{"Station 110099 stands on the track"}));
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(on_track("auf dem Gleis"), (std::vector<std::string>{"Bahnhof 110099 steht auf dem Gleis"}));
    i18n::set_language(i18n::Language::En);
}

} // namespace
} // namespace cv::gui::test
