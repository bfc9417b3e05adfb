// The frame's layout in process: which panels stand where, the tool bar,
// the splitters, and the settings and shortcut windows, clicked through the
// driver as a user would.

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app_fixture.hpp"
#include "harness/driver.hpp"
#include "harness/net.hpp"
#include "ui/terrain/choices.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

using Panels = AppTest;

std::vector<std::string> panels_shown(const Driver &d) {
    std::vector<std::string> out;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("panel-"))
            out.push_back(e.key.substr(6));
    return out;
}

TEST_F(Panels, WhichPanelsStandWhere) {
    struct Case {
        std::vector<std::string> words;
        bool run;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{}, false, {"menu", "start"}},
        {{"--no-start"},
         false,
         {"menu", "toolbar", "actions", "status", "palette", "inspector", "layers", "canvas"}},
        {{"--no-start"}, true, {"menu", "toolbar", "status", "log", "side", "canvas"}},
    };
    for (const Case &c : cases) {
        App &a = start(c.words);
        a.set_run_mode(c.run);
        Driver d(a);
        d.frames(2);
        EXPECT_EQ(panels_shown(d), c.want) << c.run;
        app.reset();
    }

    App &a = start({"--no-start"});
    a.problems_open = true;
    Driver d(a);
    d.frames(2);
    const auto &menu = d.widget("panel-menu"), &bar = d.widget("panel-toolbar"),
               &status = d.widget("panel-status");
    const auto &problems = d.widget("panel-problems"), &palette = d.widget("panel-palette");
    const auto &inspector = d.widget("panel-inspector"), &canvas = d.widget("panel-canvas");
    EXPECT_EQ(menu.y, 0);
    EXPECT_EQ(bar.y, menu.y + menu.h);   // under the menu bar
    EXPECT_EQ(status.y + status.h, 950); // at the very bottom
    EXPECT_EQ(problems.y + problems.h, status.y);
    EXPECT_EQ(problems.h, 160);
    EXPECT_EQ(palette.x, 0);
    EXPECT_EQ(palette.w, 320);
    EXPECT_EQ(inspector.w, 280);
    EXPECT_EQ(inspector.x + inspector.w, 1500);
    EXPECT_EQ(canvas.x, 320);
    // The layers stand between the plan and the inspector.
    const auto &layers = d.widget("panel-layers");
    EXPECT_EQ(layers.w, 230);
    EXPECT_EQ(layers.x + layers.w, inspector.x);
    EXPECT_EQ(canvas.x + canvas.w, layers.x);
    EXPECT_EQ(canvas.y + canvas.h, problems.y);
    // The tool bar fits its row of tools and its margins.
    const auto &select = d.widget("tool-select");
    EXPECT_GE(select.y, bar.y + 4);
    EXPECT_LE(select.y + select.h, bar.y + bar.h);
    EXPECT_LT(bar.h, select.h + 20);
}

TEST_F(Panels, DeveloperInspectorAndKeptSizes) {
    App &a = start({"--no-start", "--developer"});
    std::string ini;
    // Wide enough for the panels at their largest beside the plan.
    const ImVec2 wide(2200, 950);
    {
        Driver d(a, wide);
        d.frames(2);
        EXPECT_EQ(d.widget("panel-inspector").w, 380);
        // The palette's splitter, dragged 50 points right, then far past
        // its largest width.
        d.drag("split-palette", ImVec2(50, 0));
        EXPECT_EQ(d.widget("panel-palette").w, 370);
        d.drag("split-palette", ImVec2(400, 0));
        EXPECT_EQ(d.widget("panel-palette").w, 520);
        d.drag("split-inspector", ImVec2(-30, 0));
        EXPECT_EQ(d.widget("panel-inspector").w, 410);
        ini = ImGui::SaveIniSettingsToMemory();
    }
    EXPECT_NE(ini.find("[CvPanel][palette]\nSize=520"), std::string::npos) << ini;
    // A size the user chose is kept, also in run mode and back.
    a.developer = false;
    Driver d(a, wide);
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    d.frames(2);
    EXPECT_EQ(d.widget("panel-palette").w, 520);
    EXPECT_EQ(d.widget("panel-inspector").w, 410);
    a.set_run_mode(true);
    d.frames(2);
    EXPECT_FALSE(d.shown("panel-palette"));
    a.set_run_mode(false);
    d.frames(2);
    EXPECT_EQ(d.widget("panel-palette").w, 520);
}

TEST_F(Panels, ToolBar) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    for (const char *k :
         {"tool-select", "tool-flex", "tool-connect", "tool-grade", "tool-draw", "tool-terrain"})
        EXPECT_TRUE(d.shown(k)) << k;
    for (const char *k :
         {"tool-gap", "tool-section", "tool-point", "tool-place-train", "not-listening"})
        EXPECT_FALSE(d.shown(k)) << k;
    EXPECT_TRUE(d.probe().has_state("tool-select", "selected"));
    EXPECT_EQ(d.widget("tool-select").tip, "Pick, move and turn track, boards and objects; "
                                           "Ctrl-click adds to the selection, a frame drawn by "
                                           "dragging selects several  (V)");
    EXPECT_EQ(d.widget("tool-terrain").tip.substr(d.widget("tool-terrain").tip.size() - 5),
              "  (T)");
    // Left to right in the bar's order.
    EXPECT_LT(d.widget("tool-connect").x, d.widget("tool-grade").x);

    d.click("tool-flex");
    EXPECT_EQ(a.tool, Tool::Flex);
    EXPECT_TRUE(d.probe().has_state("tool-flex", "selected"));
    // The active tool clicked again drops what was pending and stays.
    a.typed_value = "100";
    d.click("tool-flex");
    EXPECT_EQ(a.tool, Tool::Flex);
    EXPECT_TRUE(a.typed_value.empty());

    d.click("mode-run");
    EXPECT_TRUE(a.run_mode);
    EXPECT_FALSE(d.shown("tool-flex"));
    EXPECT_TRUE(d.shown("mode-track"));
    d.click("mode-track");
    EXPECT_FALSE(a.run_mode);
    EXPECT_EQ(a.tool, Tool::Flex); // the mode leaves the tool as it was

    a.developer = true;
    d.frames(2);
    EXPECT_TRUE(d.shown("tool-place-train"));
    EXPECT_EQ(d.widget("tool-gap").tip,
              "Click the track to cut a rail gap there (an insulated joint)");
    EXPECT_FALSE(d.shown("not-listening")); // listening
}

TEST_F(Panels, NotListeningNoticeInDeveloperView) {
    const std::uint16_t port = free_port();
    PortHolder held(port);
    App &a = start({"--no-start", "--developer", "--port", std::to_string(port)});
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("not-listening").value,
              "Not listening on 127.0.0.1:" + std::to_string(port) + " (port in use)");
    a.set_run_mode(true); // shown in either mode
    d.frames(2);
    EXPECT_TRUE(d.shown("not-listening"));
    a.developer = false;
    d.frames(2);
    EXPECT_FALSE(d.shown("not-listening"));
}

TEST_F(Panels, ChoosingDeutschInTheSettings) {
    App &a = start({"--no-start"});
    a.settings_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("set-language").value, "As the system");
    d.click("set-language");
    d.click("lang-de");
    EXPECT_EQ(a.lang, std::optional<std::string>("de"));
    d.frames(2);
    EXPECT_EQ(d.widget("set-language").value, "Deutsch");
    EXPECT_EQ(d.widget("mode-track").value, "Gleisbau"); // the next frame speaks German
    Storage s;
    a.save(s);
    EXPECT_EQ(s.get<std::optional<std::string>>("lang"),
              std::optional<std::optional<std::string>>("de"));
    // Back to the system's language: none stored.
    d.click("set-language");
    d.click("lang-system");
    EXPECT_EQ(a.lang, std::nullopt);
}

TEST_F(Panels, SettingsAssistantSection) {
    App &a = start({"--no-start"});
    a.settings_open = true;
    platform.exe = dir.path() / "bin";
    std::filesystem::create_directories(*platform.exe);
    Driver d(a);
    d.frames(2);
    // No update address in this build: no update switch.
    EXPECT_FALSE(d.shown("set-check-updates"));
    EXPECT_TRUE(d.shown("ai-no-server"));
    EXPECT_FALSE(d.shown("ai-copy"));

    const Path server = *platform.exe / "cv-mcp";
    std::ofstream(server) << "#!/bin/sh\n";
    ::chmod(server.c_str(), 0755);
    d.frames(1);
    EXPECT_FALSE(d.shown("ai-no-server"));
    d.click("ai-copy");
    EXPECT_EQ(platform.clipboard,
              "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"args\": [],\n      \"command\": \"" +
                  server.string() + "\"\n    }\n  }\n}");
    EXPECT_EQ(d.widget("ai-message").value, "Copied to the clipboard.");
    EXPECT_EQ(d.widget("ai-copy").tip.substr(0, 25), "Puts the configuration en");

    // Closing the window drops its state.
    a.ai_states = std::vector<ai_setup::AssistantStatus>{{}};
    a.settings_open = false;
    d.frames(1);
    EXPECT_FALSE(d.shown("ai-copy"));
}

TEST_F(Panels, ShortcutsWindowEndsWithThePointerGestures) {
    App &a = start({"--no-start"});
    a.shortcuts_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("key-space-drag").value, "Space + drag");
    EXPECT_EQ(d.widget("key-alt-drag").value, "Alt + drag");
    EXPECT_LT(d.widget("key-space-drag").y, d.widget("key-alt-drag").y);
}

TEST_F(Panels, ForestAndWallChoices) {
    App &a = start({"--no-start"});
    Driver d(a);
    int wall = 0, forest = 2;
    d.extra = [&] {
        ui::wall_kind_choice(wall);
        ui::forest_kind_choice(forest);
    };
    d.frames(2);
    std::vector<std::string> walls;
    for (const auto &e : d.probe().entries)
        if (e.key.starts_with("wall-"))
            walls.push_back(e.value);
    EXPECT_EQ(walls, (std::vector<std::string>{"Natural stone", "Ashlar", "Concrete", "Brick",
                                               "Rock face"}));
    EXPECT_TRUE(d.probe().has_state("forest-deciduous", "selected"));
    d.click("wall-rock");
    EXPECT_EQ(wall, 4);
    EXPECT_TRUE(d.probe().has_state("wall-rock", "selected"));
    d.click("forest-conifer");
    EXPECT_EQ(forest, 0);
}

TEST_F(Panels, DropsAndCloseRequests) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(1);
    // Two files dropped with unsaved changes: asked once, for the first.
    a.layout_dirty_extra = true;
    a.input.dropped = {"/p/a.cv-layout.json", "/p/b.cv-layout.json"};
    platform.answers.push_back(Answer::Cancel);
    d.frame();
    EXPECT_EQ(platform.questions_asked.size(), 1u);

    // A close request that the user cancels keeps the window.
    a.input.close_requested = true;
    platform.answers.push_back(Answer::Cancel);
    d.frame();
    EXPECT_EQ(platform.close_cancels, 1);
    // No: kept for the question, then closed by its answer.
    a.input.close_requested = true;
    platform.answers.push_back(Answer::No);
    d.frame();
    EXPECT_EQ(platform.close_cancels, 2);
    EXPECT_EQ(platform.windows_closed, 1);
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

// The driver itself: typed text and keys reach ImGui's widgets and, in the
// order pressed, the app's key queue.
TEST_F(Panels, TypingAndKeysReachWidgetsAndTheKeyQueue) {
    App &a = start({"--no-start"});
    Driver d(a);
    char buf[32] = "";
    bool entered = false;
    std::vector<KeyPress> queued;
    d.extra = [&] {
        for (const KeyPress &k : a.input.keys)
            queued.push_back(k);
        if (ImGui::InputText("###typed", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue))
            entered = true;
        ui::probe_item("typed", buf);
    };
    d.frames(2);
    d.click("typed");
    d.type("100+");
    EXPECT_STREQ(buf, "100+");
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    d.key(Key::Enter);
    EXPECT_TRUE(entered);
    platform.answers.push_back(std::optional<Path>()); // where to save the untitled plan: cancelled
    d.key(Key::S, Mods{.ctrl = true});
    EXPECT_EQ(queued, (std::vector<KeyPress>{{Key::Plus, {}, false, false},
                                             {Key::Enter, {}, false, false},
                                             {Key::Enter, {}, false, true},
                                             {Key::S, Mods{.ctrl = true}, false, false},
                                             {Key::S, Mods{.ctrl = true}, false, true}}));
}

} // namespace
} // namespace cv::gui::test
