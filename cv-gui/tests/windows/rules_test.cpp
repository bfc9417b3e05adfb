// The design rules window: row texts and colours, which rule a value row
// edits, the set and group choices as merged steps, the cut list of
// findings, and rule sets imported and exported.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/windows/rule_sets.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "app/core/texts.hpp"
#include "cv/i18n/language.hpp"
#include "cv/layout/control.hpp"
#include "cv/testing/temp_config.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

namespace drc = edit::drc;
using rules::RowStatus;

// Builds a rule result by hand, so the row tests need no plan and no check run. The findings count
// becomes that many violations, all on e1 and without a place. The limit text defaults to "360 mm"
// whatever the rule's value is, so a case without a value passes an empty one.
drc::RuleResult result(drc::Rule rule, std::string scope, std::size_t findings,
                       std::string limit = "360 mm") {
    drc::RuleResult r;
    r.rule = std::move(rule);
    r.scope = std::move(scope);
    r.limit = std::move(limit);
    for (std::size_t i = 0; i < findings; ++i) {
        drc::Violation v;
        v.object = "e1";
        v.message = "finding " + std::to_string(i);
        r.violations.push_back(std::move(v));
    }
    return r;
}

TEST(RuleRows, HeaderTextAndColour) {
    // An error rule, yet its two cases below have no findings and expect RowStatus::ok: the
    // severity colours a row once there is something to report.
    const drc::Rule radius{
        .kind = drc::RuleKind::min_radius, .severity = drc::RuleSeverity::error, .value = 360};
    // The result made from this rule carries the default limit "360 mm", but the header expected
    // is "46 mm, 58 mm in stations". The header must therefore come from the rule's value and
    // station, not from the result's limit text.
    const drc::Rule spacing{.kind = drc::RuleKind::track_spacing,
                            .severity = drc::RuleSeverity::warning,
                            .classes = {TrackClass::main, TrackClass::branch},
                            .value = 46,
                            .station = 58};
    // With neither a value nor a limit text the header ends after the name, with no dash left
    // hanging.
    const drc::Rule bare{.kind = drc::RuleKind::min_radius, .severity = drc::RuleSeverity::error};
    const drc::Rule note{.kind = drc::RuleKind::open_ends, .severity = drc::RuleSeverity::note};
    const struct {
        drc::RuleResult r;
        std::string header;
        RowStatus status;
    } cases[] = {
        {result(radius, "layout", 0), "✔  Smallest radius — 360 mm", RowStatus::ok},
        {result(spacing, "nem", 3),
         "3  Track spacing (Main line, Branch line) [nem] — 46 mm, 58 mm in stations",
         RowStatus::warn},
        {result(bare, "layout", 2, ""), "2  Smallest radius", RowStatus::bad},
        {result(note, "layout", 1, ""), "1  Open ends", RowStatus::note},
        {result(radius, "car system", 0), "✔  Smallest radius [Car system] — 360 mm",
         RowStatus::ok},
    };
    // The scope goes in brackets after the name, except "layout", which is left out; "car system"
    // is shown as "Car system", while "nem" stays as it is.
    for (const auto &c : cases) {
        EXPECT_EQ(rules::rule_header(c.r), c.header);
        EXPECT_EQ(rules::rule_status(c.r), c.status) << c.header;
    }
}

// The limits as the check writes them, in English, and in German with its
// words and decimal sign: every rule of the shipped sets at H0 and at a
// scale NEM does not name, for group B and for track of several gauges.
TEST(RuleRows, LimitsAndSourcesInTheUsersLanguage) {
    // The car set is added by hand, so that its rules pass through the same comparison as the
    // built-in ones.
    std::vector<drc::RuleSet> sets = drc::builtin_rule_sets();
    sets.push_back(drc::car_rule_set());
    for (const drc::RuleSet &set : sets)
        for (const drc::Rule &rule : set.rules)
            for (const double scale : {87.0, 100.0})
                for (const double gauge : {16.5, std::nan("")}) {
                    // A rule is fitted to the scale before its texts are compared. With two scales
                    // and two gauges, each rule is compared four times; NaN is the gauge passed
                    // for track of several gauges.
                    const drc::Rule r = rule.for_scale(scale);
                    // In English the window's wording must equal the rule's own limit_text, so a
                    // changed phrase there has to be followed in the window's texts as well.
                    EXPECT_EQ(rules::rule_limit_text(r, U'B', gauge), r.limit_text(U'B', gauge))
                        << set.id << " " << drc::kind_name(r.kind);
                    EXPECT_EQ(rule_source_text(r.source), r.source) << set.id;
                }
    const drc::RuleSet nem = drc::rule_set_by_id(Layout{}, "nem");
    // Takes a copy of the first rule of that kind. The result of the search is dereferenced
    // directly, so the kind asked for must be in the NEM set.
    const auto rule_of = [&](drc::RuleKind k) {
        return *std::find_if(nem.rules.begin(), nem.rules.end(),
                             [&](const drc::Rule &r) { return r.kind == k; });
    };
    // The language is shared state that outlives this test, so it is set back at the end. The
    // checks between are EXPECTs, which carry on after a failure; a failing ASSERT would return
    // before the reset and leave later tests in German.
    i18n::set_language(i18n::Language::De);
    // The millimetres come from the gauge: 21.5 times 16.5 is 354.75, shown as 355 mm with the
    // factor in brackets.
    EXPECT_EQ(rules::rule_limit_text(rule_of(drc::RuleKind::min_radius), U'A', 16.5),
              "355 mm (21,5 G), Gruppe A; Schmalspur 15 G");
    // Without a single gauge there is nothing to multiply, so the factor stands alone and no
    // millimetres are shown.
    EXPECT_EQ(rules::rule_limit_text(rule_of(drc::RuleKind::min_radius), U'A', std::nan("")),
              "21,5 G, Gruppe A; Schmalspur 15 G");
    // A whole number still gets one decimal, so 4 becomes "4,0 %" with the German comma.
    EXPECT_EQ(
        rules::rule_limit_text(drc::Rule{.kind = drc::RuleKind::max_grade, .value = 4}, U'A', 16.5),
        "4,0 %");
    const drc::Rule spacing = rule_of(drc::RuleKind::track_spacing).for_scale(87);
    EXPECT_TRUE(rules::rule_limit_text(spacing, U'A', 16.5)
                    .ends_with(" in Bahnhöfen, im Bogen weiter (NEM 112)"))
        << rules::rule_limit_text(spacing, U'A', 16.5);
    EXPECT_EQ(rule_source_text(rule_of(drc::RuleKind::clearance).for_scale(87).source),
              "NEM 102, 2019 (HL4); Schmalspur NEM 104, 2007 (H); Baugröße H0");
    // At 87 the source names the scale H0 itself; at 87.5 it must say that the values were
    // converted from H0, and the ratio takes the decimal comma too.
    EXPECT_EQ(
        rule_source_text(rule_of(drc::RuleKind::clearance).for_scale(87.5).source),
        "NEM 102, 2019 (HL4); Schmalspur NEM 104, 2007 (H); 1:87,5, umgerechnet von Baugröße H0");
    EXPECT_EQ(rules::rule_set_name("nem", "NEM recommended"), "NEM-Empfehlungen");
    // The id alone does not decide the translation: a set stored under a shipped id but with a
    // name of its own keeps that name.
    EXPECT_EQ(rules::rule_set_name("car-system", "Own cars"), "Own cars")
        << "one's own set under the car id";
    const drc::RuleSet shown = rules::shown_rule_set(nem);
    EXPECT_TRUE(shown.description.starts_with("Die Werte der NEM-Normen (MOROP)"))
        << shown.description;
    i18n::set_language(i18n::Language::En);
}

TEST(RuleRows, ValueRowFindsItsRuleByIndex) {
    // The second rule starts linked to the NEM tables and without a station value, which is what
    // the edits at the end of this test rely on.
    drc::RuleSet own{.id = "mine", .name = "Mine"};
    own.rules = {drc::Rule{.kind = drc::RuleKind::min_radius, .value = 360},
                 drc::Rule{.kind = drc::RuleKind::track_spacing, .value = 50, .nem = true}};
    // The rule as a result shows it, with a station value of 60 that the stored rule in own does
    // not have.
    const drc::Rule valued{.kind = drc::RuleKind::track_spacing, .value = 46, .station = 60};
    drc::Rule grouped = valued;
    grouped.per_group = std::array<double, 3>{1, 2, 3};
    drc::Rule bare = valued;
    bare.value.reset();
    // Sets the index that ties a result to its rule in the set; result() itself leaves it alone.
    const auto at = [](drc::RuleResult r, std::size_t k) {
        r.rule_index = k;
        return r;
    };
    // The same rules under a shipped id, so the id is what turns the last case into a row that
    // cannot be edited.
    drc::RuleSet nem = own;
    nem.id = "nem";
    // The first case is the one that can be edited. Each of the others changes one thing in it:
    // scope, group values, missing value, index or set. A failure thus points at one condition of
    // value_rule. Index 2 is the first past the end, as own has two rules.
    const struct {
        drc::RuleResult r;
        const drc::RuleSet *set;
        std::optional<std::size_t> row;
    } cases[] = {
        {at(result(valued, "layout", 0), 1), &own, 1},
        {at(result(valued, "Station", 0), 1), &own, std::nullopt}, // a module's rule
        {at(result(grouped, "layout", 0), 1), &own, std::nullopt},
        {at(result(bare, "layout", 0), 1), &own, std::nullopt},
        {at(result(valued, "layout", 0), 2), &own, std::nullopt}, // past the set
        {at(result(valued, "layout", 0), 1), &nem, std::nullopt}, // shipped
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::value_rule(c.r, *c.set), c.row) << c.r.scope << " " << c.r.rule_index;
    EXPECT_FALSE(rules::is_own_rule_set("home"));

    // The first edit of a NEM rule takes the shown station value and ends
    // the link to the tables; a second one leaves the station alone.
    rules::set_rule_value(own, 1, valued, 48);
    EXPECT_FALSE(own.rules[1].nem);
    EXPECT_EQ(own.rules[1].station, 60);
    EXPECT_EQ(own.rules[1].value, 48);
    // The station of 99 is a marker: if the second edit copied the shown station again, the stored
    // 60 would be overwritten and the next check would fail.
    drc::Rule shown = valued;
    shown.station = 99;
    rules::set_rule_value(own, 1, shown, 49);
    EXPECT_EQ(own.rules[1].station, 60);
    EXPECT_EQ(own.rules[1].value, 49);
}

TEST(RuleRows, PortsTableAndShortcutList) {
    Turnout t;
    // The number in a position is an index into these legs, and its colours follow the order of
    // the ports: position "turnout" has leg 1, red on address 12 and green on 13.
    t.legs = {Leg{"straight", {}}, Leg{"turnout", {}}};
    t.ports = {Port{12, {}}, Port{13, {}}};
    t.positions = {TurnoutPosition{"straight", 0, {PortColor::green, PortColor::red}},
                   TurnoutPosition{"turnout", 1, {PortColor::red, PortColor::green}}};
    t.default_position = "turnout";
    using Row = std::vector<std::string>;
    EXPECT_EQ(rules::ports_table(t),
              (std::vector<Row>{{"position", "leg", "port 1 (addr 12)", "port 2 (addr 13)"},
                                {"straight", "straight", "Green", "Red"},
                                {"turnout (default)", "turnout", "Red", "Green"}}));

    const auto rows = rules::shortcut_rows();
    // The action must be listed once, with the keys of the first shortcut that carries it.
    const auto deletes = std::count_if(rows.begin(), rows.end(), [](const auto &r) {
        return r.action == "act-delete";
    });
    EXPECT_EQ(deletes, 1);
    const auto first = std::find_if(shortcuts().begin(), shortcuts().end(),
                                    [](const Shortcut &s) { return s.name == "act-delete"; });
    const auto listed = std::find_if(rows.begin(), rows.end(),
                                     [](const auto &r) { return r.action == "act-delete"; });
    EXPECT_EQ(listed->keys, key_text(*first));
    // Guards the index below: with fewer than two rows the unsigned size() - 2 would wrap round to
    // a huge number.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].keys, "key-space-drag");
    EXPECT_EQ(rows.back().action, "act-move-with");
}

// GoogleTest makes a new fixture object for each test, so each gets its own config. As a member it
// is built after the PlanAppTest base and before the test body calls with().
class RulesWindow : public PlanAppTest {
  protected:
    cv::test::TempConfig config;
};

TEST_F(RulesWindow, SetChoicesMergeAndHomeWritesNone) {
    App &a = with(chain(2));
    a.rules_open = true;
    Driver d(a);
    d.frames(2); // a new window that sizes itself shows from its second frame
    EXPECT_EQ(d.widget("rules-set").value, drc::home_rule_set(a.layout()).name);
    const std::size_t steps = a.session.undo_steps();
    d.click("rules-set");
    d.click("rules-set:nem");
    d.frame();
    EXPECT_EQ(a.layout().settings.rule_set, "nem");
    d.click("rules-set");
    d.click("rules-set:home");
    d.frame();
    // Choosing the home set clears the setting instead of storing the id "home".
    EXPECT_EQ(a.layout().settings.rule_set, std::nullopt) << "home is written as none";
    EXPECT_EQ(a.session.undo_steps(), steps + 1) << "two choices within 1 s";
    // The same choice again changes nothing.
    platform.advance(std::chrono::seconds(2));
    // The clock now stands past the 1 s in which choices merge. Without that, a step wrongly added
    // for the same choice could join the one before and the count would not show it.
    d.click("rules-set");
    d.click("rules-set:home");
    d.frame();
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
}

// Opened from its menu item in German: the layout's own set is named,
// described and sourced in German.
TEST_F(RulesWindow, TheLayoutsOwnSetSpeaksTheUsersLanguage) {
    i18n::set_language(i18n::Language::De);
    App &a = with(chain(2));
    Driver d(a);
    d.frames(2);
    d.click("menu-layout");
    d.frame();
    d.click_menu_item("menu-rules");
    d.frames(3);
    ASSERT_TRUE(a.rules_open);
    EXPECT_EQ(d.widget("rules-set").value, "Eigene Anlage");
    EXPECT_EQ(d.widget("rules-description").value,
              "Die eigenen Planungswerte der Anlage (Einstellungen): Radius, Steigungen, "
              "Ausrundungsradius, lichte Höhe.");
    // The source is read after the row has been opened with a click, not from the closed row.
    d.click("rule:0");
    d.frames(2);
    EXPECT_EQ(d.widget("rule-source:0").value, "die Einstellungen der Anlage");
    // The window stays open across the change, so its texts must be looked up anew while drawing
    // and not kept from when it was opened.
    i18n::set_language(i18n::Language::En);
    d.frames(2);
    EXPECT_EQ(d.widget("rules-set").value, "Home layout");
}

// The verdict counts in the plural forms of each language.
// A built-in set's sources in German too, the findings' as the rows'.
TEST_F(RulesWindow, ABuiltInSetsSourcesSpeakTheUsersLanguage) {
    i18n::set_language(i18n::Language::De);
    Layout l = chain(2);
    l.settings.rule_set = "nem";
    App &a = with(l);
    Driver d(a);
    d.frames(2);
    d.click("menu-layout");
    d.frame();
    d.click_menu_item("menu-rules");
    d.frames(3);
    ASSERT_TRUE(a.rules_open);
    // Opened from the last up, so that the rows still to click stay where they are.
    std::size_t rows = 0;
    // Row ids run from 0 without gaps, so the first one not shown gives the count.
    while (d.shown(fmt::format("rule:{}", rows)))
        ++rows;
    std::vector<std::string> sources;
    // Counts down with an unsigned index: for three rows it visits 2, 1, 0. With no rows the body
    // never runs, and the ASSERT below reports the empty list.
    for (std::size_t k = rows; k-- > 0;) {
        d.click(fmt::format("rule:{}", k));
        d.frames(1);
        if (d.shown(fmt::format("rule-source:{}", k)))
            sources.push_back(d.widget(fmt::format("rule-source:{}", k)).value);
    }
    ASSERT_FALSE(sources.empty());
    EXPECT_NE(
        std::find(sources.begin(), sources.end(),
                  "NEM 111 §3.1, 2016 (Nachdruck 2024) (kleinster zulässiger; Schmalspur 15 G)"),
        sources.end())
        << ::testing::PrintToString(sources);
    // These English words would give away a source that was left untranslated, whichever row it
    // came from.
    for (const std::string &s : sources) {
        EXPECT_EQ(s.find("recommended"), std::string::npos) << s;
        EXPECT_NE(s, "own");
    }
    EXPECT_EQ(rule_source_text("own (modules join in any order)"),
              "eigene (Module werden in beliebiger Folge verbunden)");
    EXPECT_EQ(rule_source_text("my club's own rule"), "my club's own rule")
        << "one's own as written";
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(rule_source_text("own (modules join in any order)"),
              "own (modules join in any order)");
}

TEST_F(RulesWindow, TheVerdictCountsErrorsAndWarningsInTheirPluralForms) {
    App &a = with(chain(2));
    a.rules_open = true;
    Driver d(a);
    struct Case {
        i18n::Language lang;
        std::size_t errors, warnings;
        const char *verdict;
    };
    for (const Case &c : {Case{i18n::Language::En, 1, 0, "1 error, 0 warnings"},
                          Case{i18n::Language::En, 0, 1, "0 errors, 1 warning"},
                          Case{i18n::Language::En, 2, 3, "2 errors, 3 warnings"},
                          Case{i18n::Language::De, 1, 1, "1 Fehler, 1 Warnung"},
                          Case{i18n::Language::De, 2, 2, "2 Fehler, 2 Warnungen"}}) {
        i18n::set_language(c.lang);
        // The verdict adds up findings by the severity of their rule, so the two counts are set
        // through one error rule and one warning rule. A rule with no findings adds nothing, and
        // zero takes the plural: "0 errors, 1 warning".
        drc::GroupResult g;
        g.set_name = "Test";
        g.results = {result(drc::Rule{.kind = drc::RuleKind::min_radius,
                                      .severity = drc::RuleSeverity::error},
                            "layout", c.errors),
                     result(drc::Rule{.kind = drc::RuleKind::max_grade,
                                      .severity = drc::RuleSeverity::warning},
                            "layout", c.warnings)};
        a.rules_check.reset();
        // The result is stored with the current layout revision, which marks it as belonging to
        // the plan as it stands, so the window shows these made-up counts instead of the plan's
        // own.
        a.rules_check.emplace(a.layout_revision, std::make_shared<const drc::GroupResult>(g));
        d.frames(2);
        EXPECT_EQ(d.widget("rules-verdict").value, c.verdict);
    }
    i18n::set_language(i18n::Language::En);
}

TEST_F(RulesWindow, CachedCheckListsTwoHundredFindings) {
    App &a = with(chain(2));
    a.rules_open = true;
    drc::GroupResult g;
    g.set_name = "Test";
    g.results = {result(drc::Rule{.kind = drc::RuleKind::min_radius,
                                  .severity = drc::RuleSeverity::error,
                                  .value = 360},
                        "layout", 250)};
    // Finding 3 alone gets another object and a place. Selecting e2 and moving the view then prove
    // that the click reached this finding and not one of its neighbours on e1.
    g.results[0].violations[3].object = "e2";
    g.results[0].violations[3].at = Vec3{150, 5, 0};
    a.rules_check.emplace(a.layout_revision, std::make_shared<const drc::GroupResult>(g));
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("rules-verdict").value, "250 errors, 0 warnings");
    EXPECT_EQ(d.widget("rule:0").value, "250  Smallest radius — 360 mm");
    d.click("rule:0");
    d.frame();
    // The list stops at 200 entries, indices 0 to 199, while the verdict and the row's header
    // still count all 250.
    EXPECT_TRUE(d.shown("rule-violation:0:199"));
    EXPECT_FALSE(d.shown("rule-violation:0:200"));
    const Vec2 pan = a.view.pan;
    d.click("rule-violation:0:3");
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
    EXPECT_NE(a.view.pan, pan) << "the plan centred on the finding";
}

TEST_F(RulesWindow, ExportAndImportAskBeforeReplacingAnOwnSet) {
    App &a = with(chain(2));
    const Path file = dir.path() / "out.json";
    // Answers are queued before the call that uses them, as the import or export asks for its file
    // while it runs.
    platform.answers.push_back(std::optional<Path>(file));
    rules::export_rule_set(a);
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown[0].start, Path("home.cv-rules.json"));
    EXPECT_EQ(a.status, "Saved " + file.string());
    EXPECT_EQ(*read_file(file), drc::home_rule_set(a.layout()).export_text());

    // The shipped set's file: a new own set.
    const Path nem = dir.path() / "nem.json";
    ASSERT_TRUE(write_atomic(nem, drc::rule_set_by_id(a.layout(), "nem").export_text()).ok());
    platform.answers.push_back(std::optional<Path>(nem));
    rules::import_rules(a);
    ASSERT_TRUE(a.layout().settings.rule_set);
    const std::string id = *a.layout().settings.rule_set;
    EXPECT_TRUE(id.ends_with("-own")) << id;
    EXPECT_TRUE(a.rules_open);
    EXPECT_TRUE(platform.questions_asked.empty());

    // The same file again asks: Cancel stops, No keeps both, Yes replaces.
    const std::size_t steps = a.session.undo_steps();
    // Counts the sets stored in the user's rules directory, so it shows what an import wrote
    // there, apart from what the layout has chosen.
    const auto own_count = [] { return drc::user_rule_sets_in(drc::own_rules_dir()).size(); };
    const struct {
        Answer answer;
        // Both numbers are running totals since the first import, not changes per round: No adds a
        // step and a second set, Yes adds a step but replaces a set, so there are still two. The
        // order of the cases therefore matters.
        std::size_t steps, sets;
    } cases[] = {{Answer::Cancel, 0, 1}, {Answer::No, 1, 2}, {Answer::Yes, 2, 2}};
    for (const auto &c : cases) {
        platform.answers.push_back(std::optional<Path>(nem));
        // The file comes first and the answer to the question second, in the order the import asks
        // for them.
        platform.answers.push_back(c.answer);
        rules::import_rules(a);
        EXPECT_EQ(a.session.undo_steps(), steps + c.steps) << static_cast<int>(c.answer);
        EXPECT_EQ(own_count(), c.sets) << static_cast<int>(c.answer);
    }
    EXPECT_EQ(a.layout().settings.rule_set, id) << "Yes chose the replaced set";

    // A file that is no rule set changes nothing.
    const Path bad = dir.path() / "bad.json";
    // Well-formed JSON, but an array, so the import has to refuse it for its shape and not for a
    // syntax error.
    ASSERT_TRUE(write_atomic(bad, "[]").ok());
    platform.answers.push_back(std::optional<Path>(bad));
    rules::import_rules(a);
    EXPECT_TRUE(a.status.starts_with("not a rule set:")) << a.status;
    EXPECT_EQ(a.session.undo_steps(), steps + 2);
}

TEST_F(RulesWindow, ModulesChooseTheirRuleSetOneStepEach) {
    Layout l = chain(2);
    EXPECT_EQ(rules::module_rule_set_text(Module{}, drc::rule_sets(l)), "The layout's rules");
    {
        // The block ends this Driver before with() is called again for the layout with modules.
        App &plain = with(l);
        plain.rules_open = true;
        Driver d(plain);
        d.frames(2);
        EXPECT_FALSE(d.shown("rules-modules")) << "no modules, no section";
    }

    l.modules.resize(2);
    l.modules[0].id = "m1";
    l.modules[0].name = "Station";
    l.modules[1].id = "m2";
    l.modules[1].name = "Yard";
    // The row falls back to "The layout's rules" in its text alone; the unknown id stays stored,
    // as the last check of this test confirms.
    l.modules[1].rule_set = "gone"; // a set that no longer exists
    App &a = with(l);
    a.rules_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_TRUE(d.shown("rules-modules"));
    EXPECT_EQ(d.widget("rules-module:m2").value, "The layout's rules");

    const std::size_t steps = a.session.undo_steps();
    d.click("rules-module:m1");
    d.click("rules-module:m1:nem");
    d.frame();
    EXPECT_EQ(a.layout().modules[0].rule_set, "nem");
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(d.widget("rules-module:m1").value, drc::rule_set_by_id(a.layout(), "nem").name);

    // The current choice again applies nothing; the layout's rules clear it.
    d.click("rules-module:m1");
    d.click("rules-module:m1:nem");
    d.frame();
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    d.click("rules-module:m1");
    // The empty id after the last colon is the entry for the layout's rules; choosing it clears
    // the module's setting rather than storing an empty string.
    d.click("rules-module:m1:");
    d.frame();
    EXPECT_EQ(a.layout().modules[0].rule_set, std::nullopt);
    // The clock is not moved on in this test, yet choosing and clearing count as two steps: module
    // choices are not merged as the layout's set choices are.
    EXPECT_EQ(a.session.undo_steps(), steps + 2);
    EXPECT_EQ(a.layout().modules[1].rule_set, "gone") << "the other module untouched";
}

} // namespace
} // namespace cv::gui::test
