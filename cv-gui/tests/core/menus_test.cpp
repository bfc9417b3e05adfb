// The main menu's tree as the application state has it, what its commands
// do, and the menu, toolbar buttons and status bar as a user clicks them.

#include <functional>

#include <gtest/gtest.h>

#include "app/canvas/tools/context_rows.hpp"
#include "app/core/menus.hpp"
#include "app/core/status.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "cv/edit/rules.hpp"
#include "cv/testing/temp_config.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/core/menu_bar.hpp"

namespace cv::gui::test {
namespace {

using Menus = PlanAppTest;

// One small change that leaves exactly one undo step, for the tests that need a history.
edit::EditCommand move_e1() {
    edit::Move m;
    m.edges = {"e1"};
    m.dx = 5;
    return edit::EditCommand(m);
}

// Every entry of the tree, submenus' entries included, depth first.
void walk(const std::vector<MenuEntry> &entries, const std::function<void(const MenuEntry &)> &f) {
    // The entry itself comes before its children. An item without entries ends the recursion, as
    // the inner loop has nothing to do.
    for (const MenuEntry &e : entries) {
        f(e);
        walk(e.entries, f);
    }
}

// Returns the first entry with the key, or null. The walk can't stop early, so the test of `found`
// keeps a later duplicate from replacing it. The pointer leads into `menus`, so the caller must
// keep that list alive and unchanged while using the result.
const MenuEntry *find(const std::vector<Menu> &menus, std::string_view key) {
    const MenuEntry *found = nullptr;
    for (const Menu &m : menus)
        walk(m.entries, [&](const MenuEntry &e) {
            if (!found && e.key == key)
                found = &e;
        });
    return found;
}

TEST_F(Menus, UndoAndRedoNameTheirSteps) {
    App &a = with(chain(3));
    // Rebuilds the tree at each call, as a tree doesn't follow later changes of the App. The pair
    // holds copies, because `menus` ends with the lambda. Undo and redo are the first two entries
    // of the second menu.
    auto edit_items = [&] {
        const auto menus = main_menu(a);
        return std::pair{menus[1].entries[0], menus[1].entries[1]};
    };
    auto [undo, redo] = edit_items();
    EXPECT_EQ(undo.label, "Undo");
    EXPECT_EQ(redo.label, "Redo");
    EXPECT_FALSE(undo.enabled);
    EXPECT_FALSE(redo.enabled);
    EXPECT_EQ(menu_key_text(undo), "Ctrl+Z");

    ASSERT_TRUE(a.apply(move_e1()).ok()) << a.status;
    // The last label is the newest step. It is copied before the undo, since the same text must
    // then appear behind "Redo".
    const std::string step = a.session.undo_labels().back();
    // The two names stand for members of the pair from the first call, so std::tie can assign the
    // fresh entries to them.
    std::tie(undo, redo) = edit_items();
    EXPECT_EQ(undo.label, "Undo " + step);
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(redo.label, "Redo");
    EXPECT_FALSE(redo.enabled);

    // Runs the command the entry itself carries, as a click would, so the entry's wiring is tested
    // along with the undo.
    a.menu_command(undo.command);
    std::tie(undo, redo) = edit_items();
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(redo.label, "Redo " + step);
    EXPECT_TRUE(redo.enabled);
}

// The three rounds are run mode (0), the start page (1) and the wizard (2). In each the same undo
// is sent by both ways: run_action must leave the step alone, menu_command must take it back.
TEST_F(Menus, UndoFromTheMenuActsWhereTheShortcutIsBlocked) {
    for (int where = 0; where < 3; ++where) {
        App &a = with(chain(3));
        ASSERT_TRUE(a.apply(move_e1()).ok());
        if (where == 0)
            a.set_run_mode(true);
        else
            a.start_screen = where == 1 ? StartScreen::StartPage : StartScreen::Wizard;
        const MenuCommand undo = main_menu(a)[1].entries[0].command;
        a.run_action(undo.action);
        EXPECT_EQ(a.session.undo_steps(), 1u) << where; // the shortcut's way: blocked
        a.menu_command(undo);
        EXPECT_EQ(a.session.undo_steps(), 0u) << where;
        EXPECT_EQ(a.session.redo_steps(), 1u) << where;
        // The next round starts from a new App, so neither the mode nor the history is carried
        // over.
        app.reset();
    }
}

TEST_F(Menus, WhatTheTreeHoldsFollowsTheState) {
    App &a = with(chain(3));
    // A snapshot: the changes to `a` further down show only after main_menu is called again.
    auto menus = main_menu(a);
    // An ASSERT, because the next lines index the fifth menu.
    ASSERT_EQ(menus.size(), 5u);
    EXPECT_EQ(menus[4].entries.back().label, "Corvane 0.2.0");
    EXPECT_EQ(menus[4].entries.back().kind, MenuEntry::Kind::Label);
    for (const char *k : {"menu-new-module", "menu-add-module"})
        EXPECT_NE(find(menus, k), nullptr) << k;
    for (const char *k : {"menu-open-trains"})
        EXPECT_EQ(find(menus, k), nullptr) << k;
    // With no recent files the submenu is still in the tree, only disabled; the trains item above
    // is left out altogether.
    EXPECT_FALSE(find(menus, "menu-recent")->enabled);
    EXPECT_FALSE(find(menus, "act-cut")->enabled);
    // `checked` is an optional, and the star applies to it and not to the pointer from find().
    EXPECT_TRUE(*find(menus, "act-plate-labels")->checked);
    EXPECT_FALSE(*find(menus, "menu-joints")->checked);
    EXPECT_EQ(find(menus, "menu-parts")->label, "Parts list\u2026");
    EXPECT_FALSE(find(menus, "menu-clear-terrain")->enabled) << "a plan without terrain";
    EXPECT_EQ(find(menus, "menu-clear-terrain")->tooltip, i18n::tr("terrain-clear-tip"));

    a.developer = true;
    a.selected_edges = {"e1"};
    a.show_joints = true;
    // The second path has no file name part, which is the edge case for the labels below.
    a.recent_files = {"/plans/yard.cvl", "/"};
    menus = main_menu(a);
    EXPECT_NE(find(menus, "menu-open-trains"), nullptr);
    EXPECT_TRUE(find(menus, "act-cut")->enabled);
    EXPECT_TRUE(*find(menus, "menu-joints")->checked);
    // Refers into `menus`, so the list must not be assigned again while `recent` is in use.
    const MenuEntry &recent = *find(menus, "menu-recent");
    ASSERT_EQ(recent.entries.size(), 2u);
    // The label is the file name and the tooltip the full path. For "/" the file name is empty, so
    // the label falls back to the path itself.
    EXPECT_EQ(recent.entries[0].label, "yard.cvl");
    EXPECT_EQ(recent.entries[0].tooltip, "/plans/yard.cvl");
    EXPECT_EQ(recent.entries[1].label, "/");
    EXPECT_EQ(recent.entries[0].command,
              (MenuCommand{MenuCommand::Kind::OpenRecent, {}, "/plans/yard.cvl"}));
}

// Sends each command straight to the App, without frames or clicks, and looks at the state it
// leaves.
TEST_F(Menus, CommandsSetTheirFlags) {
    App &a = with(chain(3));
    using K = MenuCommand::Kind;
    struct Case {
        K kind;
        // A function rather than a pointer to a member, because some states are not plain flags:
        // an optional that gets a value, or a field inside `view_filters`.
        std::function<bool(const App &)> flag;
    };
    const Case cases[] = {
        {K::Settings, [](const App &ed) { return ed.settings_open; }},
        {K::PlanSettings, [](const App &ed) { return ed.props_open; }},
        {K::DesignRules, [](const App &ed) { return ed.rules_open; }},
        {K::Photos, [](const App &ed) { return ed.photos_open; }},
        {K::OwnModels, [](const App &ed) { return ed.own_models_open; }},
        {K::ManageInventories, [](const App &ed) { return ed.inventories_window.has_value(); }},
        {K::ToggleFaintHidden, [](const App &ed) { return ed.faint_hidden; }},
        {K::ToggleHiddenOnly, [](const App &ed) { return ed.view_filters.hidden_track_only; }},
        {K::ToggleJoints, [](const App &ed) { return ed.show_joints; }},
        {K::ClearTerrain, [](const App &ed) { return ed.clear_terrain_asked; }},
        {K::NewModule, [](const App &ed) { return ed.module_wizard == ModuleWizard{}; }},
    };
    // All cases share one App, so the flags pile up. The check before each command therefore also
    // shows that no earlier command set this flag. Clear terrain sets its question although this
    // plan has no terrain: the menu disables the entry, the command itself doesn't look.
    for (const Case &c : cases) {
        EXPECT_FALSE(c.flag(a)) << int(c.kind);
        a.menu_command(MenuCommand::of(c.kind));
        EXPECT_TRUE(c.flag(a)) << int(c.kind);
    }
    // A flag set twice stays set: each window clears its own.
    a.menu_command(MenuCommand::of(K::Settings));
    EXPECT_TRUE(a.settings_open);
    a.menu_command(MenuCommand::of(K::ToggleJoints));
    // The table had already switched the joints on, so this second toggle switches them off,
    // unlike the window flag above.
    EXPECT_FALSE(a.show_joints);
}

TEST_F(Menus, DesignRulesExportedAndImportedAgain) {
    cv::test::TempConfig config;
    Layout l = chain(1);
    // Set before the App takes the plan, so the choice is no edit: the undo count is still 0 when
    // the junk file has been refused.
    l.settings.rule_set = "nem";
    App &a = with(std::move(l));
    const Path out = dir.path() / "out.cv-rules.json";
    // The answer has to be queued first, because the dialog is asked for and answered inside
    // menu_command.
    platform.answers.push_back(std::optional<Path>(out));
    a.menu_command(MenuCommand::of(MenuCommand::Kind::ExportRules));
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    // The proposed file name is made from the id of the plan's rule set, here "nem".
    EXPECT_EQ(platform.dialogs_shown[0].start, Path("nem.cv-rules.json"));
    EXPECT_EQ(platform.dialogs_shown[0].filters.at(0).name, "Design rules");
    EXPECT_EQ(a.status, "Saved " + out.string());
    // Kept for the whole test: the written text and the name of the imported set are both compared
    // with it.
    const edit::drc::RuleSet nem = edit::drc::rule_set_by_id(a.layout(), "nem");
    const Result<std::string> written = read_file(out);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, nem.export_text());

    // Not a rule set: the reason, nothing changed.
    const Path junk = dir.path() / "junk.json";
    // Valid JSON, but a list, so it is refused for what it holds and not for its syntax.
    ASSERT_TRUE(write_atomic(junk, "[1]").ok());
    platform.answers.push_back(std::optional<Path>(junk));
    a.menu_command(MenuCommand::of(MenuCommand::Kind::ImportRules));
    EXPECT_TRUE(a.status.starts_with("not a rule set")) << a.status;
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_FALSE(a.rules_open);

    platform.answers.push_back(std::optional<Path>(out));
    a.menu_command(MenuCommand::of(MenuCommand::Kind::ImportRules));
    EXPECT_EQ(a.status, "Imported the design rules " + nem.name);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    ASSERT_TRUE(a.layout().settings.rule_set);
    const std::string own = *a.layout().settings.rule_set;
    // The import gets an id of its own and doesn't take over "nem", though the name stays the
    // same. The whole import is one undo step.
    EXPECT_NE(own, "nem");
    EXPECT_EQ(edit::drc::rule_set_by_id(a.layout(), own).name, nem.name);
    EXPECT_TRUE(a.rules_open);

    // Cancelled dialogs do nothing.
    platform.answers.push_back(std::optional<Path>());
    a.menu_command(MenuCommand::of(MenuCommand::Kind::ImportRules));
    // Still the 1 from the import before, so the cancelled dialog added no step.
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// The same undo as above, this time through drawn widgets. Each click is followed by a frame,
// because the widgets are read as they were last drawn.
TEST_F(Menus, ClickedThroughTheBar) {
    App &a = with(chain(3));
    ASSERT_TRUE(a.apply(move_e1()).ok());
    Driver d(a);
    d.frames(2);
    d.click("menu-edit");
    d.frames(1);
    EXPECT_EQ(d.widget("act-undo").value, "Undo " + a.session.undo_labels().back());
    d.click("act-undo");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_FALSE(d.shown("act-undo")); // the menu closed

    // A check item shows its key text after two spaces.
    d.click("menu-view");
    d.frames(1);
    EXPECT_EQ(d.widget("act-heights").value, "Heights  H");
    d.click("act-heights");
    d.frames(1);
    EXPECT_TRUE(a.show_heights);
}

// Escape closes an open menu, and the plan's context menu, and does
// nothing else: the selection stays.
TEST_F(Menus, EscapeClosesAnOpenMenu) {
    App &a = with(chain(3));
    // The selection is the witness: an Escape that got past the menu to the plan could clear it.
    a.selected_edges = {"e2"};
    Driver d(a);
    d.frames(2);
    d.click("menu-file");
    d.frames(1);
    // Without this the check after Escape would also pass for a menu that never opened.
    ASSERT_TRUE(d.shown("menu-new"));
    d.key(Key::Escape);
    d.frames(1);
    EXPECT_FALSE(d.shown("menu-new"));
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});

    d.click_plan({150, 0}, true);
    d.frames(1);
    ASSERT_TRUE(d.shown("ctx-only-level"));
    d.key(Key::Escape);
    d.frames(1);
    EXPECT_FALSE(d.shown("ctx-only-level"));
    // Asks only that something is selected, so it doesn't depend on which piece the click on the
    // plan picked.
    EXPECT_FALSE(a.selected_edges.empty());
}

TEST_F(Menus, HistoryButtons) {
    App &a = with(chain(3));
    Driver d(a);
    d.frames(2);
    // `state` is one text with several facts in it, so it is searched and not compared.
    EXPECT_NE(d.widget("hist-redo").state.find("disabled"), std::string::npos);
    ASSERT_TRUE(a.apply(move_e1()).ok());
    // The button takes its new text and state when it is next drawn, not when the edit is applied.
    d.frames(1);
    const std::string step = a.session.undo_labels().back();
    EXPECT_EQ(d.widget("hist-undo").value, "Undo " + step);
    // Undo stands left of redo.
    EXPECT_LT(d.widget("hist-undo").x, d.widget("hist-redo").x);
    d.click("hist-undo");
    d.frames(1);
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_EQ(d.widget("hist-redo").value, "Redo " + step);
    // Run clicked while Run is on leaves the mode as it is.
    d.click("mode-run");
    d.frames(1);
    // The first click turns the mode on; the second is the one that must change nothing.
    EXPECT_TRUE(a.run_mode);
    d.click("mode-run");
    d.frames(1);
    EXPECT_TRUE(a.run_mode);
}

TEST_F(Menus, ParallelTrackButton) {
    App &a = with(chain(3));
    // Declared before the Driver, which draws with references to them, so both outlive it.
    bool enabled = false;
    std::vector<std::string> track;
    Driver d(a);
    // Draws the button as part of each frame. The captures are references, so a later change of
    // `enabled` or `track` counts from the next frame on.
    d.extra = [&] { ui::parallel_track_button(enabled, "tip", a, track); };
    d.frames(2);
    d.click("sel-parallel");
    d.frames(1);
    EXPECT_FALSE(d.shown("insp-parallel")); // disabled: it does not open
    // Without a track the menu closes as it opens.
    enabled = true;
    d.click("sel-parallel");
    d.frames(2);
    EXPECT_FALSE(d.shown("insp-parallel"));
    // With a piece to run beside, the same click now leaves the menu open.
    track = {"e2"};
    d.click("sel-parallel");
    d.frames(2);
    EXPECT_TRUE(d.shown("insp-parallel"));
    EXPECT_TRUE(d.shown("ctx-parallel-spacing"));
    // C track: the spacing its curves are made for, in the user's language:
    // a decimal comma in German.
    const std::string english = d.widget("ctx-parallel-spacing").value;
    EXPECT_EQ(english, "Spacing 77.5 mm");
    i18n::set_language(i18n::Language::De);
    // The label has to be drawn again before it can be read in the new language.
    d.frames(2);
    const std::string german = d.widget("ctx-parallel-spacing").value;
    // The language is set outside the App and would stay German for the tests that follow.
    i18n::set_language(i18n::Language::En);
    EXPECT_TRUE(german.starts_with("Abstand ")) << german;
    EXPECT_NE(german.find("77,5"), std::string::npos) << german;
    // No full stop anywhere, so the number can't have been written in both ways.
    EXPECT_EQ(german.find('.'), std::string::npos) << german;
    a.palette_system = "Trix H0 C"; // through the file it is based on
    EXPECT_DOUBLE_EQ(context_rows::parallel_spacing_default(a), 77.5);
    a.palette_system = "Maerklin H0 M"; // gives none
    EXPECT_DOUBLE_EQ(context_rows::parallel_spacing_default(a), context_rows::kParallelSpacingDefault);
}

// The cases vary only the severity and the check, so the other two arguments are the same for all
// of them.
Issue counted_finding(Severity s, std::string check = "graph") {
    return Issue::make(s, "x", "m").with_check(check);
}

TEST(StatusCounts, WhichFindingsCount) {
    struct Case {
        std::vector<Issue> issues;
        std::size_t errors, warnings;
    };
    // Hints count as neither. One contradiction and three warnings give 1 and 3. The check matters
    // as well: a contradiction from "open_ends" gives 0 and 0, while a warning from "mapping"
    // counts as usual.
    const Case cases[] = {
        {{}, 0, 0},
        {{counted_finding(Severity::hint), counted_finding(Severity::hint)}, 0, 0},
        {{counted_finding(Severity::warning), counted_finding(Severity::warning)}, 0, 2},
        {{counted_finding(Severity::contradiction), counted_finding(Severity::warning), counted_finding(Severity::warning),
          counted_finding(Severity::warning)},
         1,
         3},
        {{counted_finding(Severity::warning, "mapping")}, 0, 1},
        {{counted_finding(Severity::contradiction, "open_ends")}, 0, 0},
    };
    for (const Case &c : cases) {
        const ProblemCount n = count_problems(c.issues);
        EXPECT_EQ(n.errors, c.errors) << c.issues.size();
        EXPECT_EQ(n.warnings, c.warnings) << c.issues.size();
    }
}

// The link must use https and name the same host as `base`; the path is free, so a link outside
// the download directory passes.
TEST(StatusCounts, UpdateLinkOnlyHttpsOnTheServicesHost) {
    const std::string base = "https://corvane.example/download";
    struct Case {
        const char *url;
        bool ok;
    };
    // The second case has the host in other letter case and names port 443, the default of https,
    // so it is the same place. Text before an @ is user information and not the host, and a longer
    // name that merely begins with the host is another host.
    const Case cases[] = {
        {"https://corvane.example/download/corvane-0.3.0.deb", true},
        {"https://Corvane.Example:443/x", true},
        {"http://corvane.example/download/x", false},
        {"https://evil.example/corvane.example/", false},
        {"https://corvane.example@evil.example/", false},
        {"https://corvane.example.evil.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(update_link_allowed(c.url, base), c.ok) << c.url;
    EXPECT_FALSE(update_link_allowed("https://corvane.example/x", "")); // no service, no link
}

using StatusBar = PlanAppTest;

TEST_F(StatusBar, CountsNoticesAndTheirClicks) {
    // Set before the App is made, as the rgb values below belong to the light theme.
    platform.dark = false; // the light theme's colours
    App &a = with(chain(3));
    Driver d(a);
    d.frames(2);
    // Read only until the next frame; after that each check looks the widget up again.
    const auto &problems = d.widget("status-problems");
    EXPECT_EQ(problems.value, "No problems");
    EXPECT_NE(problems.state.find("rgb=22,112,50"), std::string::npos) << problems.state;
    // As the checks' findings come: a new list of a new revision.
    a.issues = {counted_finding(Severity::warning), counted_finding(Severity::warning)};
    // The new revision goes with the new list; the next frame shows the count 2.
    a.issues_revision += 1;
    d.frames(1);
    EXPECT_EQ(d.widget("status-problems").value, "2 problems");
    EXPECT_NE(d.widget("status-problems").state.find("rgb=150,82,0"), std::string::npos);
    d.click("status-problems");
    d.frames(1);
    EXPECT_TRUE(a.problems_open);

    // The open ends: the click marks the next one and centres the plan on it.
    EXPECT_EQ(d.widget("status-open-ends").value, "2 open ends");
    // Emptied first, so that the mark tested below can only come from the click.
    a.marked_end.reset();
    d.click("status-open-ends");
    ASSERT_TRUE(a.marked_end);

    // The share and the message show only while there is one.
    EXPECT_FALSE(d.shown("status-shared"));
    a.status.clear();
    d.frames(1);
    EXPECT_FALSE(d.shown("status-line"));
    a.set_share_network(true);
    a.status = "Saved";
    d.frames(1);
    // Compared with listening() and not with true, because turning the share on doesn't have to
    // mean that the App could start to listen.
    EXPECT_EQ(d.shown("status-shared"), a.listening());
    EXPECT_EQ(d.widget("status-line").value, "Saved");

    // Without notices only the right-hand part shows.
    EXPECT_FALSE(d.shown("status-update"));
    EXPECT_FALSE(d.shown("status-restore"));
    // The link is checked against this base, so without it the click below would open nothing.
    a.update.base = "https://corvane.example";
    a.update.available = UpdateOffer{"0.3.0", "https://corvane.example/get"};
    d.frames(1);
    EXPECT_EQ(d.widget("status-update").value, "Version 0.3.0 is available: download");
    EXPECT_NE(d.widget("status-update").state.find("rgb=37,99,235"), std::string::npos);
    d.click("status-update");
    EXPECT_EQ(platform.urls, std::vector<std::string>{"https://corvane.example/get"});
    // Another host than the base: the click adds nothing and the list of opened links stays at 1.
    a.update.available->url = "https://elsewhere.example/get";
    d.click("status-update");
    EXPECT_EQ(platform.urls.size(), 1u);
    d.click("status-update-dismiss");
    d.frames(1);
    EXPECT_FALSE(d.shown("status-update"));
    EXPECT_TRUE(a.update.available); // dismissed, not forgotten

    // The offer shows although no such file needs to exist: drawing the notice doesn't depend on
    // it.
    a.restore_offer = Path("/nowhere/autosave.cvl");
    d.frames(1);
    EXPECT_NE(d.widget("status-restore").state.find("rgb=150,82,0"), std::string::npos);
    d.click("status-restore-dismiss");
    d.frames(1);
    // Dismissing drops the offer itself, whereas the update above stays known and only its notice
    // goes.
    EXPECT_FALSE(a.restore_offer);
    EXPECT_FALSE(d.shown("status-restore"));

    // No open ends: the count says so and its click marks nothing.
    a.replace_layout(cv::new_layout("empty"), std::nullopt);
    d.frames(1);
    EXPECT_EQ(d.widget("status-open-ends").value, "No open ends");
    d.click("status-open-ends");
    // The earlier click had set a mark and the test doesn't clear it by hand, so the mark must
    // also have gone with the old plan.
    EXPECT_FALSE(a.marked_end);
}

} // namespace
} // namespace cv::gui::test
