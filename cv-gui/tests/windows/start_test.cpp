// New plans: the start page's cards and recent links, the wizard from its
// defaults to the plan it makes (asked over a loopback editor client), the
// new-layout action and the demo.

#include <gtest/gtest.h>

#include <tuple>

#include "app/windows/start.hpp"
#include "cv/edit/new_plan.hpp"
#include "cv/i18n/language.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "harness/driver.hpp"
#include "harness/editor_client.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using Start = AppTest;

TEST_F(Start, TheWizardFromItsDefaultsMakesOneBoardAnOvalAndNoUndoStep) {
    App &a = start();
    Driver d(a);
    d.frames(2);
    ASSERT_EQ(a.start_screen, StartScreen::StartPage);
    a.palette_system = "Trix H0 C"; // the guided start keeps its own default
    d.click("start-guided");
    d.frames(1);
    ASSERT_EQ(a.start_screen, StartScreen::Wizard);
    EXPECT_NE(d.widget("board-sheet").state.find("selected"), std::string::npos);
    EXPECT_EQ(d.widget("board-sheet").value, "One sheet (2.44 \u00d7 1.22 m)");
    // The preview draws the board to scale with its size across it; a
    // square board takes 95 % of the area's 220 points of height.
    EXPECT_EQ(d.widget("wiz-board-caption").value, "2.44 \u00d7 1.22 m");
    d.click("board-two-sheets-square");
    d.frames(1);
    EXPECT_EQ(d.widget("wiz-board-caption").value, "2.44 \u00d7 2.44 m");
    // In German with a decimal comma.
    i18n::set_language(i18n::Language::De);
    d.frames(1);
    EXPECT_EQ(d.widget("board-sheet").value, "Eine Platte (2,44 \u00d7 1,22 m)");
    EXPECT_EQ(d.widget("wiz-board-caption").value, "2,44 \u00d7 2,44 m");
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(d.widget("wiz-board-preview").value, "209 \u00d7 209"); // 0.95 × 220
    d.click("board-sheet");
    d.click("wiz-step-3"); // straight to the last step
    d.frames(1);
    EXPECT_EQ(d.widget("wiz-step-1").state.find("selected"), std::string::npos);
    EXPECT_NE(d.widget("wiz-step-3").state.find("selected"), std::string::npos);
    d.click("wiz-oval");
    d.frames(1);
    d.click("wiz-create");
    d.frames(1);
    EXPECT_EQ(a.start_screen, StartScreen::Closed);
    EXPECT_FALSE(a.layout_dirty());

    const json::Value plan =
        ask_editor(a, R"({"type":"Query","what":"plan","args":{}})", "QueryResult");
    const json::Value *result = plan.find("data");
    ASSERT_NE(result, nullptr) << json::to_text(plan);
    EXPECT_EQ(result->find("name")->as_string(), "Untitled layout");
    const auto &boards = result->find("boards")->as_array();
    ASSERT_EQ(boards.size(), 1u) << json::to_text(*result);
    EXPECT_EQ(boards[0].find("name")->as_string(), "Board");
    EXPECT_EQ(boards[0].find("width_mm")->as_double(), 2440);
    EXPECT_EQ(boards[0].find("depth_mm")->as_double(), 1220);
    EXPECT_EQ(json::to_text(*result->find("systems"), false), R"(["Maerklin H0 C"])");
    EXPECT_GT(result->find("pieces")->as_uint(), 0u); // the oval
    bool oval = false;
    for (const json::Value &t : result->find("templates")->as_array())
        oval = oval || t.find("id")->as_string() == "oval";
    EXPECT_TRUE(oval);

    const json::Value undo =
        ask_editor(a, R"({"type":"History","action":"undo","request_id":1})", "EditResult");
    EXPECT_EQ(undo.find("message")->as_string(), "nothing to undo") << json::to_text(undo);
    EXPECT_EQ(a.palette_system, "Maerklin H0 C");
}

TEST_F(Start, WizardChoicesAndCancel) {
    for (const auto &[width, selected] : {std::pair{2440.4, true}, std::pair{2440.5, false},
                                          std::pair{2439.6, true}}) {
        NewLayoutWizard w;
        w.width_mm = width;
        EXPECT_EQ(preset_selected(board_presets()[0], w), selected) << width;
    }
    NewLayoutWizard w;
    EXPECT_FALSE(template_params(w));
    w.start = WizardStart::OvalSidings;
    EXPECT_EQ(json::to_text(*template_params(w), false),
              R"({"system":"Maerklin H0 C","passing_loop":true,"sidings":2})");
    EXPECT_EQ(system_hint("Tillig H0 Standard"), "sys-tillig");
    EXPECT_FALSE(system_hint("maerklin h0 c")); // names compare exactly

    App &a = start();
    Driver d(a);
    d.frames(2);
    d.click("start-guided");
    d.frames(1);
    d.click("wiz-next");
    d.frames(1);
    EXPECT_EQ(a.wizard->step, 1u);
    EXPECT_TRUE(d.shown("wiz-back"));
    // The scale row of the plan's properties: a named preset, or 1:n typed.
    EXPECT_EQ(d.widget("wiz-scale").value, "1:87 (H0)");
    d.click("wiz-scale");
    d.click("wiz-scale-1");
    EXPECT_EQ(a.wizard->scale, 160);
    EXPECT_EQ(d.widget("wiz-scale").value, "1:160 (N)");
    EXPECT_EQ(d.widget("wiz-scale-n").value, "160");
    d.click("wiz-cancel");
    d.frames(1);
    EXPECT_EQ(a.start_screen, StartScreen::StartPage);
    EXPECT_FALSE(a.wizard);
}

// The guided start's "Oval with a passing loop" on a large PIKO A board:
// the loop closes instead of leaving an empty board.
TEST_F(Start, TheGuidedStartLaysAPassingLoopOnPikoA) {
    App &a = start({"--no-start"});
    NewLayoutWizard w;
    w.system = "PIKO A";
    w.width_mm = 3400;
    w.depth_mm = 1500;
    w.start = WizardStart::OvalLoop;
    a.create_layout(w);
    EXPECT_EQ(a.layout().turnouts.size(), 2u) << a.status;
    EXPECT_TRUE(open_end_nodes(a.layout()).empty());
}

// The board's size takes typing on one click, as every number field does.
TEST_F(Start, TheWizardsSizeFieldsTakeTypingOnOneClick) {
    App &a = start();
    Driver d(a);
    d.frames(2);
    d.click("start-guided");
    d.frames(1);
    for (const auto &[field, typed, want] :
         {std::tuple{"wiz-width", "3000", 3000.0}, std::tuple{"wiz-depth", "1500", 1500.0}}) {
        d.click(field);
        d.frames(2);
        ASSERT_NE(d.widget(field).state.find("typing"), std::string::npos) << field;
        d.type(typed);
        d.key(Key::Enter);
        d.frames(2);
        EXPECT_EQ(std::string(field) == "wiz-width" ? a.wizard->width_mm : a.wizard->depth_mm, want)
            << field;
        EXPECT_EQ(d.widget(field).value, std::string(typed) + " mm");
    }
}

TEST_F(Start, NewLayoutHasNoBoardAndThePalettesSystem) {
    App &a = start({"--no-start"});
    a.palette_system = "Trix H0 C";
    a.run_action(*action_by_key("menu-new"));
    EXPECT_TRUE(a.layout().boards.empty());
    EXPECT_TRUE(a.layout().edges.empty());
    EXPECT_EQ(a.layout().settings.systems, std::vector<std::string>{"Trix H0 C"});
    EXPECT_EQ(a.layout().settings.scale, 87);
    a.palette_system.clear();
    a.new_layout();
    EXPECT_EQ(a.layout().settings.systems, std::vector<std::string>{"Trix H0 C"}); // remembered
}

// File → New on every system of the catalogue: the plan takes the system's
// scale, and the limits a client reads of it are that scale's.
TEST_F(Start, NewLayoutOnEverySystemHasTheLimitsOfItsScale) {
    App &a = start({"--no-start"});
    for (const tracklib::SystemFile &s : a.session.library().systems()) {
        SCOPED_TRACE(s.system);
        const std::optional<double> ratio = tracklib::scale_ratio(s);
        ASSERT_TRUE(ratio);
        a.palette_system = s.system;
        a.run_action(*action_by_key("menu-new"));
        EXPECT_EQ(a.layout().settings.systems, std::vector<std::string>{s.system});
        EXPECT_EQ(a.layout().settings.scale, ratio);
        const json::Value plan = ask_editor(a, R"({"type":"Query","what":"plan","args":{}})", "QueryResult");
        const json::Value *limits = plan.find("data") ? plan.find("data")->find("limits") : nullptr;
        ASSERT_NE(limits, nullptr) << json::to_text(plan);
        EXPECT_NEAR(limits->find("clearance_mm")->to_double(), 80 * 87 / *ratio, 1e-9);
        // 360 mm at 1:87 scaled, unless the system's own curves are tighter.
        const double scaled = 360 * 87 / *ratio;
        const std::optional<double> curve = edit::smallest_curve_mm(a.session.library(), s.system);
        EXPECT_NEAR(limits->find("min_radius_mm")->to_double(), curve && *curve < scaled ? *curve : scaled, 1e-9);
    }
}

// A new garden railway's smallest radius is its R1, and the plan settings
// say where each limit comes from, in either language.
TEST_F(Start, ThePlanSettingsSayWhereALimitComesFrom) {
    App &a = start({"--no-start"});
    a.palette_system = "LGB";
    a.run_action(*action_by_key("menu-new"));
    EXPECT_EQ(a.layout().settings.min_radius_mm, 600);
    Driver d(a);
    d.frames(2);
    d.click("menu-file");
    d.frame();
    d.click("menu-properties");
    d.frames(2);
    EXPECT_EQ(d.widget("set-min-radius").value, "600.0 mm");
    EXPECT_EQ(d.widget("set-min-radius-from").value, "the smallest curve of LGB");
    EXPECT_EQ(d.widget("set-clearance-from").value, "80 mm at 1:87, scaled to 1:22.5");
    EXPECT_EQ(d.widget("set-max-grade-from").value, "default");
    i18n::set_language(i18n::Language::De);
    d.frames(2);
    EXPECT_EQ(d.widget("set-min-radius-from").value, "der engste Bogen von LGB");
    EXPECT_EQ(d.widget("set-clearance-from").value, "80 mm bei 1:87, auf 1:22,5 umgerechnet");
    i18n::set_language(i18n::Language::En);
    // A limit the user sets is the plan's own; under a rule set that checks
    // the rule, the set's minimum counts instead.
    LayoutSettings s = a.layout().settings;
    s.min_radius_mm = 700;
    s.rule_set = "nem";
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetSettings{s})));
    d.frames(2);
    EXPECT_EQ(d.widget("set-min-radius-from").value, "checked by the rule set “NEM recommended”");
    s.rule_set.reset();
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetSettings{s})));
    d.frames(2);
    EXPECT_EQ(d.widget("set-min-radius-from").value, "set for this plan");
}

// On a laptop's screen the guided start's buttons stay on it, with a scale
// group open.
TEST_F(Start, TheWizardsButtonsFitASmallScreen) {
    App &a = start();
    Driver d(a, ImVec2(1024, 700));
    d.frames(2);
    d.click("start-guided");
    d.frames(1);
    const tracklib::SystemFile *tt = a.session.library().system("Tillig TT Modellgleis");
    ASSERT_NE(tt, nullptr);
    for (const i18n::Language language : {i18n::Language::En, i18n::Language::De}) {
        i18n::set_language(language);
        d.frames(2);
        // The board's sizes wrap to a second line rather than run past the edge.
        for (const BoardPreset &p : board_presets()) {
            const ui::ProbeEntry &b = d.widget(p.key);
            EXPECT_LE(b.x + b.w, 1024) << p.key << " " << b.value;
            EXPECT_EQ(b.overflow, "") << p.key << " " << b.value;
        }
        d.click("wiz-next");
        d.frames(1);
        if (!d.probe().has_state("wiz-gauge" + tracklib::scale_label(*tt), "open"))
            d.click("wiz-gauge" + tracklib::scale_label(*tt));
        d.frames(2);
        ASSERT_TRUE(d.probe().has_state("wiz-gauge" + tracklib::scale_label(*tt), "open"));
        for (const char *key : {"wiz-cancel", "wiz-back", "wiz-next", "wiz-create"}) {
            const ui::ProbeEntry &b = d.widget(key);
            EXPECT_LE(b.y + b.h, 700) << key << " " << b.value;
            EXPECT_EQ(b.overflow, "") << key << " " << b.value;
        }
        d.click("wiz-back");
        d.frames(1);
    }
    i18n::set_language(i18n::Language::En);
}

// Choosing a system in the guided start sets its scale field, which the
// user may still change; the plan is made at the scale the field shows.
TEST_F(Start, TheWizardsSystemSetsItsScale) {
    App &a = start();
    Driver d(a);
    d.frames(2);
    d.click("start-guided");
    d.frames(1);
    d.click("wiz-next");
    d.frames(1);
    const tracklib::SystemFile *tt = a.session.library().system("Tillig TT Modellgleis");
    ASSERT_NE(tt, nullptr);
    d.click("wiz-gauge" + tracklib::scale_label(*tt));
    d.frames(1);
    d.click("wiz-system-Tillig TT Modellgleis");
    d.frames(1);
    EXPECT_EQ(a.wizard->system, "Tillig TT Modellgleis");
    EXPECT_EQ(a.wizard->scale, 120);
    EXPECT_EQ(d.widget("wiz-scale").value, "1:120 (TT)");
    d.click("wiz-scale");
    d.click("wiz-scale-1");
    EXPECT_EQ(a.wizard->scale, 160);
    d.click("wiz-create");
    d.frames(1);
    EXPECT_EQ(a.layout().settings.systems, std::vector<std::string>{"Tillig TT Modellgleis"});
    EXPECT_EQ(a.layout().settings.scale, 160);
}

TEST_F(Start, TheOpenCardAndTheRecentLinks) {
    App &a = start();
    for (int i = 0; i < 9; ++i)
        a.recent_files.push_back("/nowhere/plan" + std::to_string(i) + ".json");
    a.recent_files.push_back("/nowhere/dir/");
    Driver d(a);
    d.frames(2);
    EXPECT_TRUE(d.shown("start-recent-5"));
    EXPECT_FALSE(d.shown("start-recent-6"));
    EXPECT_EQ(d.widget("start-recent-0").value, "plan0.json");
    EXPECT_EQ(d.widget("start-recent-0").tip, "/nowhere/plan0.json");

    platform.answers.push_back(std::optional<Path>{}); // cancelled
    d.click("start-open");
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    const FileDialog &dialog = platform.dialogs_shown[0];
    EXPECT_EQ(dialog.title, "Open…");
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_EQ(dialog.filters[0].name, "Layouts and plans");
    EXPECT_EQ(dialog.filters[0].extensions,
              (std::vector<std::string>{"json", "tra", "layout", "any", "xtc", "scarm"}));
    EXPECT_EQ(a.start_screen, StartScreen::StartPage);

    // A link to a file that is gone: the page stays and says why.
    d.click("start-recent-2");
    d.frames(1);
    EXPECT_EQ(a.start_screen, StartScreen::StartPage);
    EXPECT_NE(a.status.find("plan2.json"), std::string::npos);

    // Enter opens the newest of them.
    a.status.clear();
    d.key(Key::Enter);
    EXPECT_NE(a.status.find("plan0.json"), std::string::npos) << a.status;
}

// The windows that need no plan open from the menu over the start page:
// the language can be chosen before the first plan.
TEST_F(Start, SettingsAndShortcutsOpenOverTheStartPage) {
    App &a = start();
    Driver d(a);
    d.frames(2);
    ASSERT_EQ(a.start_screen, StartScreen::StartPage);
    const auto choose = [&d](const char *menu, const char *item) {
        d.click(menu);
        d.frame();
        d.click_menu_item(item);
        d.frames(2);
    };
    choose("menu-file", "menu-settings");
    EXPECT_TRUE(d.window_shown("menu-settings"));
    EXPECT_TRUE(d.shown("start-open")) << "the start page stays under it";
    choose("menu-help", "act-shortcuts");
    EXPECT_TRUE(d.window_shown("act-shortcuts"));
    EXPECT_EQ(a.start_screen, StartScreen::StartPage);
}

// A new plan starts with a status line of its own, not the last plan's.
TEST_F(Start, NewLayoutFromTheMenuClearsTheOpenedMessage) {
    const Path plan = dir.path() / "yard.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, cv::new_layout("Yard")).ok());
    App &a = start({"--no-start"});
    a.open_plan(plan);
    ASSERT_TRUE(a.status.starts_with("Opened")) << a.status;
    Driver d(a);
    d.frames(2);
    d.click("menu-file");
    d.frame();
    d.click_menu_item("menu-new");
    d.frames(2);
    EXPECT_FALSE(a.layout_path());
    EXPECT_EQ(a.status, "");
}

TEST_F(Start, TheDemoRuns) {
    App &a = start();
    a.start_demo();
    EXPECT_EQ(a.start_screen, StartScreen::Closed);
    EXPECT_EQ(a.layout().name, "Demo");
    EXPECT_TRUE(a.run_mode);
    EXPECT_FALSE(a.trains.vehicles.empty());
    EXPECT_FALSE(a.trains_path);
}

// The program itself on a display of its own: Ctrl+N on the start page
// opens an untitled plan without a board.
TEST(StartWindow, CtrlNMakesAnUntitledPlanWithoutABoard) {
    cv::test::TempDir dir;
    const std::uint16_t port = free_port();
    GuiProcess g({"--port", std::to_string(port)}, dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "Corvane"; })) << g.window_name();
    ASSERT_TRUE(wait_until([&] { return g.probed("start-new").has_value(); }));
    ASSERT_TRUE(g.keys("ctrl+n").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("panel-toolbar").has_value(); }));

    LineClient c(port);
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
    c.send(R"({"type":"Query","what":"plan","args":{}})");
    std::optional<json::Value> plan;
    while (auto l = c.line()) {
        auto v = json::parse(*l);
        if (v.ok() && v->find("type")->as_string() == "QueryResult") {
            plan = *v;
            break;
        }
    }
    ASSERT_TRUE(plan);
    const json::Value &data = *plan->find("data");
    EXPECT_EQ(data.find("name")->as_string(), "Untitled layout");
    EXPECT_TRUE(data.find("boards")->as_array().empty());
    EXPECT_EQ(g.terminate(), 0);
}

} // namespace
} // namespace cv::gui::test
