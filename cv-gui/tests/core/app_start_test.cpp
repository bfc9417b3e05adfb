// The application object as the command line and the stored settings make
// it: start screen, title, listener, language, run mode, and the state
// operations that the rest of the editor builds on.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/sim/fixtures.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

using AppStart = AppTest;

TEST_F(AppStart, NoCommandLine) {
    const std::uint16_t port = free_port();
    App &a = start({"--port", std::to_string(port)});
    EXPECT_EQ(a.start_screen, StartScreen::StartPage);
    EXPECT_EQ(a.window_title(), "Corvane");
    EXPECT_EQ(a.listen_address, "127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(a.listening());
    EXPECT_EQ(a.status, ""); // the address has its own place in the status bar
    EXPECT_EQ(a.layout().name, "Untitled layout");
    EXPECT_FALSE(a.sim_stale);
    EXPECT_FALSE(a.run_mode);
    EXPECT_EQ(a.layout_systems(), std::vector<std::string>{"Maerklin H0 C"});
}

TEST_F(AppStart, StartScreenOnlyWhenNothingIsNamed) {
    struct Case {
        std::vector<std::string> words;
        StartScreen want;
    };
    const Case cases[] = {
        {{}, StartScreen::StartPage},
        {{"--trains", "t.cv-trains.json"}, StartScreen::StartPage},
        {{"--layout", "a.cv-layout.json"}, StartScreen::Closed},
        {{"a.cv-layout.json"}, StartScreen::Closed},
        {{"--import", "a.any"}, StartScreen::Closed},
        {{"--demo"}, StartScreen::Closed},
        {{"--no-start"}, StartScreen::Closed},
    };
    for (const Case &c : cases) {
        App &a = start(c.words);
        EXPECT_EQ(a.start_screen, c.want) << (c.words.empty() ? "(none)" : c.words[0]);
        app.reset();
    }
}

TEST_F(AppStart, NoStartShowsTheUntitledPlanInTheStoredLanguage) {
    EXPECT_EQ(start({"--no-start"}).window_title(), "Untitled layout — Corvane");
    app.reset();
    Storage german;
    german.set("lang", std::optional<std::string>("de-CH"));
    App &a = start({"--no-start"}, &german);
    EXPECT_EQ(a.window_title(), "Unbenannte Anlage — Corvane");
    EXPECT_EQ(i18n::language(), i18n::Language::De);
    a.layout_dirty_extra = true;
    EXPECT_EQ(a.window_title(), "Unbenannte Anlage • — Corvane");
}

TEST_F(AppStart, StoredSettings) {
    Storage s;
    s.set("recent_trains",
          std::map<std::string, std::string>{{"/a.cv-layout.json", "/a.cv-trains.json"}});
    s.set("recent_files", std::vector<std::string>{"/a.cv-layout.json", "/b.cv-layout.json"});
    s.set("lang", std::optional<std::string>("fr"));
    s.set("check_updates", false);
    s.set("tips_seen", std::vector<std::string>{"tip-b", "tip-a"});
    s.put("share_network", json::Value("yes")); // unreadable: its default
    s.put("developer", json::Value(1));
    App &a = start({}, &s);
    EXPECT_EQ(a.recent_trains.at("/a.cv-layout.json"), "/a.cv-trains.json");
    EXPECT_EQ(a.recent_files, (std::vector<std::string>{"/a.cv-layout.json", "/b.cv-layout.json"}));
    EXPECT_EQ(a.lang, std::optional<std::string>("fr"));
    EXPECT_EQ(i18n::language(), i18n::Language::En); // "fr" leaves it to the system
    EXPECT_FALSE(a.check_updates);
    EXPECT_EQ(a.tips_seen, (std::set<std::string>{"tip-a", "tip-b"}));
    EXPECT_FALSE(a.share_network);
    EXPECT_FALSE(a.developer);

    // --developer holds for its run; the stored choice is what is saved.
    s.set("developer", false);
    App &b = start({"--developer"}, &s);
    EXPECT_TRUE(b.developer);
    Storage out;
    b.save(out);
    EXPECT_EQ(out.get<bool>("developer"), false);
    b.developer = false; // switched off by the user
    b.save(out);
    EXPECT_EQ(out.get<bool>("developer"), false);
}

TEST_F(AppStart, ListenAddress) {
    const std::uint16_t port = free_port();
    const std::string p = std::to_string(port);
    Storage sharing;
    sharing.set("share_network", true);
    // --bind always wins over the sharing setting.
    EXPECT_EQ(start({"--port", p, "--bind", "127.0.0.1"}, &sharing).listen_address,
              "127.0.0.1:" + p);
    app.reset();
    // Sharing without --bind: every address. The port is held, so nothing
    // is bound or announced to the network from a test.
    PortHolder held(port);
    ASSERT_TRUE(held.ok());
    App &a = start({"--port", p}, &sharing);
    EXPECT_EQ(a.listen_address, "0.0.0.0:" + p);
    EXPECT_FALSE(a.listening());
}

TEST_F(AppStart, HeldPortRetriesEveryThreeSeconds) {
    const std::uint16_t port = free_port();
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    auto held = std::make_unique<PortHolder>(port);
    ASSERT_TRUE(held->ok());
    App &a = start({"--port", std::to_string(port)});
    EXPECT_FALSE(a.listening());
    EXPECT_TRUE(a.status.starts_with("Cannot listen on " + addr + ": Address already in use"))
        << a.status;
    ASSERT_TRUE(a.listen_retry_at);
    EXPECT_EQ(*a.listen_retry_at, platform.clock + std::chrono::seconds(3));

    held.reset();
    platform.advance(std::chrono::milliseconds(2999));
    a.logic();
    EXPECT_FALSE(a.listening()); // not yet due
    platform.advance(std::chrono::milliseconds(1));
    a.logic();
    EXPECT_TRUE(a.listening());
    EXPECT_EQ(a.status, ""); // the failure is over
    EXPECT_FALSE(a.listen_retry_at);
}

TEST_F(AppStart, DemoAndRun) {
    App &a = start({"--demo", "--run"});
    EXPECT_EQ(a.start_screen, StartScreen::Closed);
    EXPECT_TRUE(a.run_mode);
    EXPECT_TRUE(a.sim_server->running);
    EXPECT_FALSE(a.sim_stale);
    EXPECT_EQ(a.trains, sim::demo::trains());
    EXPECT_EQ(a.sim_server->sim->placements().size(), 1u);
    EXPECT_EQ(a.window_title(), sim::demo::layout().name + " — Corvane");
}

TEST_F(AppStart, RunModeKeepsPlacementsOnlyWhileTheSimulatorMatches) {
    App &a = start({"--demo"});
    auto core = [&]() -> sim::Sim & {
        return dynamic_cast<server::CoreSim &>(*a.sim_server->sim).core();
    };
    // The simulator's placements name the edges under each train, which the
    // demo's file leaves out: the first return takes them over.
    a.set_run_mode(true);
    a.set_run_mode(false);
    EXPECT_TRUE(a.trains_dirty);
    EXPECT_EQ(a.trains.placements, core().placements());
    // Nothing moved since: the trains file stays as it is.
    a.trains_dirty = false;
    a.set_run_mode(true);
    a.set_run_mode(false);
    EXPECT_FALSE(a.trains_dirty);

    // A train moved, then an edit: the simulator no longer matches the
    // layout, so its positions are not taken.
    const TrainsFile before = a.trains;
    a.set_run_mode(true);
    core().set_train_speed(core().trains.at(0).name, 200);
    for (int i = 0; i < 100; ++i)
        core().tick();
    ASSERT_NE(core().placements(), a.trains.placements);
    a.layout_changed();
    a.set_run_mode(false);
    EXPECT_FALSE(a.trains_dirty);
    EXPECT_EQ(a.trains, before);

    // Back to run mode rebuilds the stale simulator, and a moved train is
    // then kept.
    a.set_run_mode(true);
    EXPECT_FALSE(a.sim_stale);
    core().set_train_speed(core().trains.at(0).name, 200);
    for (int i = 0; i < 100; ++i)
        core().tick();
    a.vehicles_stale = false;
    a.set_run_mode(false);
    EXPECT_TRUE(a.trains_dirty);
    EXPECT_TRUE(a.vehicles_stale);
    EXPECT_EQ(a.trains.placements, core().placements());

    // Taking them always marks both, even when nothing differs.
    a.trains_dirty = false;
    a.take_sim_placements();
    EXPECT_TRUE(a.trains_dirty);
}

TEST_F(AppStart, RestartReportsTrainsThatCannotBePlaced) {
    App &a = start({"--demo"});
    const std::string before = a.status;
    a.restart_sim();
    EXPECT_EQ(a.status, before); // all placed: the status line stays
    Placement ghost = a.trains.placements.at(0);
    ghost.consist = "F9";
    a.trains.placements.push_back(ghost);
    a.restart_sim();
    EXPECT_TRUE(a.status.starts_with("Simulation: 1 trains placed; ")) << a.status;
    EXPECT_NE(a.status.find("F9"), std::string::npos) << a.status;
    EXPECT_FALSE(a.sim_stale);
}

TEST_F(AppStart, ReplacingTheLayoutStartsAfresh) {
    App &a = start();
    a.selected_edges = {"e1"};
    a.marked_end = EdgeEnd{"e1", End::A};
    a.typed_value = "100";
    a.flex_start = EdgeEnd{"e2", End::B};
    a.fit_requested = false;
    const auto revision = a.layout_revision, edits = a.edit_count;
    a.replace_layout(sim::demo::layout(), Path("/plans/demo.cv-layout.json"));
    EXPECT_EQ(a.start_screen, StartScreen::Closed);
    EXPECT_EQ(a.layout_revision, revision + 1);
    EXPECT_EQ(a.edit_count, edits + 1);
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_FALSE(a.marked_end);
    EXPECT_TRUE(a.typed_value.empty());
    EXPECT_TRUE(a.flex_start); // checked when the flex is laid
    EXPECT_TRUE(a.fit_requested && a.vehicles_stale);
    EXPECT_FALSE(a.sim_stale); // built from the new plan at once
    EXPECT_FALSE(a.layout_dirty());
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_EQ(a.layout_path(), std::optional<Path>("/plans/demo.cv-layout.json"));
    EXPECT_EQ(a.recent_files.front(), "/plans/demo.cv-layout.json");
    EXPECT_EQ(a.window_title(), "demo.cv-layout.json — Corvane");

    // Clearing the history keeps the layout and its unsaved mark.
    auto command = json::parse(R"({"op":"delete","edges":["e5"]})");
    ASSERT_TRUE(command.ok());
    auto r = a.session.apply_json(*command);
    ASSERT_TRUE(r.ok()) << r.error();
    const Layout edited = a.layout();
    EXPECT_EQ(a.session.undo_steps(), 1u);
    a.clear_history();
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_EQ(a.layout(), edited);
    EXPECT_EQ(a.edit_count, edits + 2);
}

} // namespace
} // namespace cv::gui::test
