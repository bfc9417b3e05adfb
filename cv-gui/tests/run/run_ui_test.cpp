// The run panel and the log in process, on the manual clock, with real
// clients of the embedded server on loopback.

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/canvas/tools/canvas_click.hpp"
#include "app/run/run.hpp"
#include "app/windows/problems.hpp"
#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/consist.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/run/trains_ui.hpp"

namespace cv::gui::test {
namespace {

using RunPanel = AppTest;

constexpr const char *kViewerHello = R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})";

// A client of the app's server whose Hello has been answered.
std::unique_ptr<LineClient> greeted(App &ed, Driver &d, const std::string &hello) {
    auto c = std::make_unique<LineClient>(ed.sim_server->listen_addr->port);
    EXPECT_TRUE(c->ok());
    c->send(hello);
    std::optional<std::string> line;
    EXPECT_TRUE(wait_until([&] {
        d.frame();
        line = c->poll_line();
        return line.has_value();
    }));
    return c;
}

// The answer of a state query, the lines before it skipped.
json::Value state_of(Driver &d, LineClient &c) {
    c.send(R"({"type":"Query","what":"state"})");
    json::Value state;
    EXPECT_TRUE(wait_until([&] {
        d.frame();
        while (auto line = c.poll_line()) {
            auto v = json::parse(*line);
            if (!v.ok() || !v->is_object())
                continue;
            const json::Value *type = v->find("type");
            const json::Value *data = v->find("data");
            if (type && type->is_string() && std::string_view(type->as_string()) == "QueryResult" &&
                data) {
                state = *data;
                return true;
            }
        }
        return false;
    }));
    return state;
}

double f1_percent(const json::Value &state) {
    const json::Value *trains = state.is_object() ? state.find("trains") : nullptr;
    if (!trains || !trains->is_array() || trains->as_array().empty())
        return -1;
    const json::Value *throttle = trains->as_array()[0].find("throttle");
    return throttle ? throttle->find("percent")->to_double() : -1;
}

TEST_F(RunPanel, ClockThrottleAndStop) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frame();
    // The rebuilt simulator has run its one settling tick.
    const std::uint64_t start_ms = a.sim_server->sim->tick_count() * 10;
    EXPECT_EQ(d.widget("run-sim-time").value, "Simulation time " + sim_time_text(start_ms));
    for (int i = 0; i < 50; ++i) {
        platform.advance(std::chrono::milliseconds(100));
        d.frame();
    }
    EXPECT_EQ(d.widget("run-sim-time").value, "Simulation time " + sim_time_text(start_ms + 5000));
    EXPECT_EQ(d.widget("run-play").value, "⏸ Pause");

    auto viewer = greeted(a, d, kViewerHello);
    // A throttle set elsewhere shows in the row; the row's 0 sends 0.
    a.sim_server->command(sim::cmd::LocoSpeed{.address = 3, .percent = 60, .forward = true, .loco = {}});
    d.frame();
    EXPECT_EQ(d.widget("throttle-F1").value, "F1 (3)");
    EXPECT_EQ(d.widget("throttle-percent-F1").value, "60");
    EXPECT_EQ(f1_percent(state_of(d, *viewer)), 60);
    d.click("throttle-zero-F1");
    EXPECT_EQ(f1_percent(state_of(d, *viewer)), 0);

    d.click("throttle-reverse-F1");
    d.frame();
    EXPECT_TRUE(d.probe().has_state("throttle-reverse-F1", "selected"));
    EXPECT_FALSE(a.throttles.at("F1").forward);

    // The emergency stop zeroes the rows; the next frame reads the simulator.
    a.sim_server->command(sim::cmd::LocoSpeed{.address = 3, .percent = 40, .forward = true, .loco = {}});
    d.frame();
    d.click("run-stop-all");
    EXPECT_EQ(a.throttles.at("F1").percent, 0);
    d.frame();
    EXPECT_EQ(d.widget("throttle-percent-F1").value, "0");

    // Pause, then a step while paused: exactly one tick.
    d.click("run-play");
    EXPECT_FALSE(a.sim_server->running);
    const auto ticks = a.sim_server->sim->tick_count();
    d.click("run-step");
    EXPECT_EQ(a.sim_server->sim->tick_count(), ticks + 1);
    d.frame();
    EXPECT_EQ(d.widget("run-play").value, "▶ Run");
}

TEST_F(RunPanel, PausedLineUntilRun) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    a.sim_server->running = false;
    a.sim_server->paused_by = sim::SimEvent{12340, sim::event::Collision{.trains = {"F1", "F2"}}};
    d.frame();
    EXPECT_EQ(d.widget("run-paused-at").value, "Paused at 12.34 s: Collision: F1, F2");
    d.click("run-play");
    d.frame();
    EXPECT_FALSE(d.shown("run-paused-at"));
    EXPECT_TRUE(a.sim_server->running);
}

TEST_F(RunPanel, ConnectionsListGreetedClientsOnly) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frame();
    EXPECT_EQ(d.widget("run-listening").value,
              "Listening on " + a.sim_server->listen_addr->to_string());
    LineClient silent(a.sim_server->listen_addr->port);
    auto viewer = greeted(a, d, kViewerHello);
    d.frame();
    EXPECT_TRUE(d.widget("run-client-0").value.starts_with("tablet (viewer) from 127.0.0.1:"))
        << d.widget("run-client-0").value;
    EXPECT_FALSE(d.shown("run-client-1"));

    a.sim_server->stop_listening();
    d.frame();
    EXPECT_TRUE(d.shown("run-not-listening"));
    EXPECT_FALSE(d.shown("run-listening"));
}

TEST_F(RunPanel, TimeFactorWrittenOnlyWhenTheUserMovesIt) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    auto controller =
        greeted(a, d, R"({"type":"Hello","client":"orvinta","version":1,"time_factor":1000})");
    d.frames(3);
    // The slider shows its end, the client's factor stands.
    EXPECT_EQ(d.widget("run-time-factor").value, "50");
    EXPECT_EQ(a.sim_server->time_factor, 1000.0);
    d.drag("run-time-factor", ImVec2(-400, 0));
    EXPECT_EQ(a.sim_server->time_factor, kSliderFactorMin);
}

TEST_F(RunPanel, TheLayersPanelComesFirst) {
    App &a = start({"--demo"});
    Driver d(a);
    d.frames(2);
    d.click("mode-run");
    d.frames(1);
    ASSERT_TRUE(a.run_mode);
    // Above the simulator's heading, without the editing buttons.
    ASSERT_TRUE(d.shown("lvl-title"));
    EXPECT_LT(d.widget("lvl-title").y, d.widget("run-sim").y);
    EXPECT_FALSE(d.shown("lyr-new"));
}

TEST_F(RunPanel, TrainOfCarsHasNoThrottle) {
    App &a = start({"--demo"});
    a.trains.vehicles.erase(a.trains.vehicles.begin()); // L3
    a.trains.consists[0].vehicles.erase(a.trains.consists[0].vehicles.begin());
    a.restart_sim();
    a.set_run_mode(true);
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("run-no-loco-F1")) << a.status;
    EXPECT_EQ(d.widget("run-no-loco-F1").value, "F1: no loco");
    EXPECT_FALSE(d.shown("throttle-percent-F1"));
}

TEST_F(RunPanel, LogHeaderCountsSafetyEvents) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frame();
    EXPECT_EQ(d.widget("run-log-count").value, "0 safety events");
    // The line the server writes when a client's connection ends.
    a.sim_server->log("tablet (127.0.0.1:50312) closed the connection");
    live_sim(a)->push_event(sim::event::Collision{.trains = {"F1", "F2"}});
    d.frame();
    EXPECT_EQ(d.widget("run-log-count").value, "1 safety event");
    auto listed = [&] {
        std::vector<std::string> out;
        for (const ui::ProbeEntry &e : d.probe().entries)
            if (e.key.starts_with("log-"))
                out.push_back(e.value);
        return out;
    };
    const std::string connection = a.sim_server->log_entries.front().text;
    const std::vector<std::string> all = listed();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string &l) { return l.ends_with(connection); }))
        << connection;
    d.click("run-log-observers");
    d.frame();
    EXPECT_TRUE(a.log_safety_only);
    EXPECT_EQ(d.widget("run-log-count").value, "1 safety event");
    // The collision alone: no other event and no connection line.
    const std::vector<std::string> safety = listed();
    ASSERT_EQ(safety.size(), 1u) << safety.front();
    EXPECT_TRUE(safety.front().ends_with("Collision: F1, F2")) << safety.front();
}

// The newest log entry's line on the screen.
const ui::ProbeEntry *newest_log_entry(const Driver &d) {
    const ui::ProbeEntry *last = nullptr;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("log-") && e.key.size() > 4 && std::isdigit(static_cast<unsigned char>(e.key[4])))
            last = &e;
    return last;
}

// A log entry that shows inside the log panel, where the wheel scrolls the list.
std::string shown_log_entry(const Driver &d) {
    const ui::ProbeEntry &panel = d.widget("panel-log");
    std::string key;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("log-") && e.key.size() > 4 && std::isdigit(static_cast<unsigned char>(e.key[4])) &&
            e.y > panel.y + 30 && e.y + e.h < panel.y + panel.h)
            key = e.key;
    return key;
}

TEST_F(RunPanel, LogFollowsTheNewestEntryUntilScrolledUp) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frame();
    auto push = [&](int n) {
        for (int i = 0; i < n; ++i)
            live_sim(a)->push_event(sim::event::Collision{.trains = {"F1", fmt::format("X{}", i)}});
        d.frames(3);
    };
    push(80);
    const float bottom = d.widget("panel-log").y + d.widget("panel-log").h;
    const ui::ProbeEntry *newest = newest_log_entry(d);
    ASSERT_NE(newest, nullptr);
    EXPECT_LE(newest->y + newest->h, bottom) << "the newest entry is below the window " << newest->key << " " << newest->value;
    // Scrolled up, new entries do not pull the list down.
    d.wheel(shown_log_entry(d), 10);
    d.frames(2);
    push(5);
    newest = newest_log_entry(d);
    ASSERT_NE(newest, nullptr);
    EXPECT_GT(newest->y, bottom) << "the list followed while the user read further up";
    // Back at the bottom it follows again.
    d.wheel(shown_log_entry(d), -1000);
    d.frames(2);
    push(5);
    newest = newest_log_entry(d);
    ASSERT_NE(newest, nullptr);
    EXPECT_LE(newest->y + newest->h, bottom);
}

// The simulated time of a viewer's next Frame line; none before the deadline.
std::optional<std::uint64_t> next_frame_time(LineClient &viewer) {
    std::optional<std::uint64_t> t;
    wait_until([&] {
        while (auto line = viewer.poll_line()) {
            auto v = json::parse(*line);
            if (!v.ok() || !v->is_object())
                continue;
            const json::Value *type = v->find("type"), *ms = v->find("sim_time_ms");
            if (type && type->is_string() && std::string_view(type->as_string()) == "Frame" && ms &&
                ms->is_integer()) {
                t = static_cast<std::uint64_t>(ms->to_double());
                return true;
            }
        }
        return false;
    });
    return t;
}

TEST(RunWindow, DemoRunsAndAViewersFramesAdvance) {
    TempDir dir;
    const std::uint16_t port = free_port();
    GuiProcess g({"--demo", "--run", "--port", std::to_string(port)}, dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    std::unique_ptr<LineClient> viewer;
    ASSERT_TRUE(wait_until([&] {
        viewer = std::make_unique<LineClient>(port);
        return viewer->ok();
    }));
    viewer->send(kViewerHello);
    const auto first = next_frame_time(*viewer);
    ASSERT_TRUE(first);
    std::optional<std::uint64_t> later;
    ASSERT_TRUE(wait_until([&] {
        later = next_frame_time(*viewer);
        return later && *later > *first;
    })) << *first;
    EXPECT_TRUE(wait_until([&] {
        auto t = g.probed("run-sim-time");
        return t && t->value.starts_with("Simulation time 0:00:");
    }));
    EXPECT_TRUE(g.probed("run-listening").has_value());
    EXPECT_EQ(g.terminate(), 0);
}

// The answer of a state query from the real editor; none before the deadline.
std::optional<json::Value> asked_state(LineClient &c) {
    c.send(R"({"type":"Query","what":"state"})");
    std::optional<json::Value> state;
    wait_until([&] {
        while (auto line = c.poll_line()) {
            auto v = json::parse(*line);
            if (!v.ok() || !v->is_object())
                continue;
            const json::Value *type = v->find("type"), *data = v->find("data");
            if (type && type->is_string() && std::string_view(type->as_string()) == "QueryResult" && data &&
                data->is_object()) {
                state = *data;
                return true;
            }
        }
        return false;
    });
    return state;
}

// Started on a plan file with --run, as a club member starts the layout's
// evening: the window reads the plan while it draws, and the editor is in
// run mode once the plan is in. A controller gives a train a speed and asks
// again as soon as each answer comes (a script following the trains, which
// keeps the window's frames back to back): the train goes, and simulated
// time with it. The editor writes no probe and no picture, as a user's does.
TEST(RunWindow, StartedInRunModeOnAPlanFileATrainGivenASpeedGoes) {
    TempDir dir;
    const Path plan = dir.path() / "demo.cv-layout.json", trains = dir.path() / "demo.cv-trains.json";
    ASSERT_TRUE(save_layout_file(plan, sim::demo::layout()).ok());
    ASSERT_TRUE(save_trains_file(trains, sim::demo::trains()).ok());
    const std::uint16_t port = free_port();
    GuiProcess g({plan.string(), "--trains", trains.string(), "--run", "--port", std::to_string(port)},
                 dir.path() / "config", {"CV_GUI_CAPTURE=", "CV_GUI_PROBE="});
    std::unique_ptr<LineClient> c;
    ASSERT_TRUE(wait_until([&] {
        c = std::make_unique<LineClient>(port);
        return c->ok();
    }));
    c->send(R"({"type":"Hello","client":"script","version":1,"role":"controller"})");
    c->send(protocol::ClientMsg{protocol::Routed{
                                    sim::Command(sim::cmd::LocoSpeed{3, 80, true, std::nullopt}), std::nullopt}}
                .to_line());
    const std::optional<json::Value> first = asked_state(*c);
    ASSERT_TRUE(first && first->find("time_ms") && first->find("trains"));
    const auto front = [](const json::Value &state) {
        const json::Value *trains = state.find("trains");
        return trains && trains->is_array() && !trains->as_array().empty() && trains->as_array()[0].find("front")
                   ? json::to_string(*trains->as_array()[0].find("front"), false)
                   : std::string();
    };
    const double t0 = first->find("time_ms")->to_double();
    std::optional<json::Value> now;
    const bool went = wait_until([&] {
        now = asked_state(*c);
        return now && now->find("time_ms") && now->find("time_ms")->to_double() >= t0 + 2000 &&
               front(*now) != front(*first);
    });
    ASSERT_TRUE(now) << "no answer";
    EXPECT_TRUE(went) << "simulated time " << t0 << " -> " << now->find("time_ms")->to_double() << " ms, front "
                      << front(*first) << " -> " << front(*now);
    EXPECT_EQ(g.terminate(), 0);
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

using RunCanvas = AppTest;

std::size_t painted(const Driver &d, const std::string &layer, ImU32 colour) {
    auto it = d.probe().painter.find({layer, colour});
    return it == d.probe().painter.end() ? 0 : it->second;
}

TEST_F(RunCanvas, LayersShowTheSimulatorOnlyWhileCurrent) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frames(3);
    // F1 stands in s0: its section occupied, the others free; the set legs,
    // the loco and the cars.
    EXPECT_GT(painted(d, "electrical", ui::rgba(220, 50, 50)), 0u);
    EXPECT_GT(painted(d, "electrical", ui::rgba(60, 170, 90)), 0u);
    EXPECT_GT(painted(d, "set-legs", ui::rgba(70, 78, 90)), 0u);
    EXPECT_GT(painted(d, "trains", ui::rgba(200, 90, 20)), 0u);
    EXPECT_GT(painted(d, "trains", ui::rgba(40, 90, 200)), 0u);
    EXPECT_EQ(painted(d, "electrical", ui::rgba(31, 119, 180)), 0u);

    a.sim_stale = true;
    d.frame();
    EXPECT_EQ(painted(d, "electrical", ui::rgba(220, 50, 50)), 0u);
    EXPECT_EQ(painted(d, "set-legs", ui::rgba(70, 78, 90)), 0u);
    EXPECT_EQ(painted(d, "trains", ui::rgba(200, 90, 20)), 0u);
    // s0 in the first colour of the palette.
    EXPECT_GT(painted(d, "electrical", ui::rgba(31, 119, 180)), 0u);

    // Track mode without developer view: no overlay, the preview's train.
    a.set_run_mode(false);
    d.frames(2);
    EXPECT_EQ(painted(d, "electrical", ui::rgba(31, 119, 180)), 0u);
    EXPECT_GT(painted(d, "trains", ui::rgba(200, 90, 20)), 0u);
}

// A train going from section to section: the occupied sections are painted
// over the kept overlay each frame, and the overlay is not painted anew for
// them (on a club plan that took most of a frame at every change).
TEST_F(RunCanvas, OccupancyFollowsTheTrainOverTheKeptOverlay) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frames(3);
    ASSERT_NE(live_sim(a), nullptr);
    const sim::Sim &running = *live_sim(a);
    a.sim_server->command(sim::cmd::LocoSpeed{.address = 3, .percent = 80, .forward = true, .loco = {}});
    d.frames(2);
    const std::vector<bool> before = running.section_reported;
    const std::uint64_t built = d.ui.canvas->plan_layers.electrical.builds();
    for (int i = 0; i < 600 && running.section_reported == before; ++i) {
        platform.advance(std::chrono::milliseconds(100));
        d.frame();
    }
    ASSERT_NE(running.section_reported, before) << "the train reached another section";
    d.frame();
    EXPECT_EQ(d.ui.canvas->plan_layers.electrical.builds(), built);
    EXPECT_GT(painted(d, "electrical", ui::rgba(220, 50, 50)), 0u) << "drawn occupied";
    EXPECT_GT(painted(d, "electrical", ui::rgba(60, 170, 90)), 0u) << "drawn free";
}

// The plan's texts of a layer as the last frame painted them.
std::vector<const ui::ProbeEntry *> plan_texts(const Driver &d, const std::string &layer) {
    std::vector<const ui::ProbeEntry *> out;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("plan-text:" + layer + ":"))
            out.push_back(&e);
    return out;
}

bool overlap(const ui::ProbeEntry &a, const ui::ProbeEntry &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Two turnouts on neighbouring tracks, zoomed out: each label stays
// readable beside the other, none written over another.
TEST_F(RunCanvas, TurnoutLabelsCloseTogetherDoNotRunIntoEachOther) {
    App &a = start({"--no-start"});
    a.replace_layout(Layout{}, std::nullopt);
    edit::AddPiece first{"Maerklin H0 C", "24611", std::nullopt, 0, Pose{{0, 0}, 0}, std::nullopt};
    ASSERT_TRUE(a.apply(edit::EditCommand(first)).ok()) << a.status;
    // On the next track, 77.5 mm over: the two marks a few points apart
    // when zoomed out.
    edit::AddPiece second = first;
    second.pose = Pose{{0, 77.5}, 0};
    ASSERT_TRUE(a.apply(edit::EditCommand(second)).ok()) << a.status;
    ASSERT_EQ(a.layout().turnouts.size(), 2u);
    Driver d(a);
    d.frames(2);
    d.click("mode-run");
    d.frames(2);
    ASSERT_TRUE(a.run_mode);
    a.view.zoom = 0.15f;
    a.view.pan = a.drawn.turnout_marks.at(0) - Vec2{2000, 2000};
    d.frames(3);
    const auto labels = plan_texts(d, "turnout-markers");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_FALSE(overlap(*labels[0], *labels[1]))
        << "\"" << labels[0]->value << "\" at " << labels[0]->x << "," << labels[0]->y << " and \""
        << labels[1]->value << "\" at " << labels[1]->x << "," << labels[1]->y;
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

using TrainsPanel = AppTest;

TEST_F(TrainsPanel, AddingAndRenamingVehicles) {
    App &a = start({"--demo"});
    a.trains_dirty = false;
    Driver d(a);
    d.extra = [&] { panels::trains_section(a, 87); };
    d.frames(3);
    d.click("trains-vehicles");
    for (int i = 0; i < 3; ++i)
        d.click("add-car");
    d.frame();
    ASSERT_EQ(a.trains.vehicles.size(), 6u);
    EXPECT_EQ(a.trains.vehicles[5].id, "car3");
    // The preview was rebuilt at once, in the same frame.
    EXPECT_TRUE(a.trains_dirty && a.sim_stale);
    EXPECT_EQ(a.preview->trains_file.vehicles.size(), 6u);
    EXPECT_EQ(d.widget("trains-counts").value, "6 vehicle(s), 1 consist(s), 1 placed");

    // L3 becomes L3x once the field loses focus; F1 follows.
    d.click("vehicle-id-0");
    d.type("x");
    d.frame();
    EXPECT_EQ(a.trains.vehicles[0].id, "L3");
    d.click("trains-counts");
    d.frame();
    EXPECT_EQ(a.trains.vehicles[0].id, "L3x");
    EXPECT_EQ(a.trains.consists[0].vehicles[0].vehicle, "L3x");
    EXPECT_EQ(d.widget("consist-length-F1").value, "500 mm");

    // car1 with its last character typed over as 2: car2 is taken.
    d.click("vehicle-id-3");
    d.key(Key::Backspace);
    d.type("2");
    d.click("trains-counts");
    d.frame();
    EXPECT_EQ(a.trains.vehicles[3].id, "car1") << a.status;
    EXPECT_EQ(a.status, "vehicle car1 keeps its id: car2 is taken");

    // Removing the consist removes its placement.
    d.click("consist-remove-F1");
    d.frame();
    EXPECT_TRUE(a.trains.consists.empty());
    EXPECT_TRUE(a.trains.placements.empty());
}

TEST_F(TrainsPanel, ANewLocomotiveIsDetectedInItsBlock) {
    App &a = start({"--demo"});
    Driver d(a);
    d.extra = [&] { panels::trains_section(a, 87); };
    d.frames(3);
    d.click("trains-vehicles");
    d.click("add-loco");
    d.frame();
    const Vehicle &loco = a.trains.vehicles.back();
    ASSERT_EQ(loco.id, "loco1");
    EXPECT_TRUE(loco.detected);
    // The demo's train, where it stands, made of the new locomotive alone.
    a.trains.consists.at(0).vehicles = {{"loco1", Facing::forward}};
    trains_changed(a);
    a.set_run_mode(true);
    d.frames(3);
    ASSERT_FALSE(a.sim_stale);
    auto &sim = dynamic_cast<server::CoreSim &>(*a.sim_server->sim).core();
    const std::vector<std::string> occupied = sim.frame(false, 1.0).occupied;
    EXPECT_EQ(occupied, std::vector<std::string>{"s0"});
    EXPECT_GT(painted(d, "electrical", ui::rgba(220, 50, 50)), 0u) << "drawn occupied";
}

TEST(TrainsFile, EqualBodies) {
    Vehicle v;
    v.length_over_buffers_mm = 300;
    set_bodies(v, 3);
    EXPECT_EQ(v.bodies_mm, (std::vector<double>{100, 100, 100}));
    set_bodies(v, 1);
    EXPECT_TRUE(v.bodies_mm.empty());
}

TEST_F(TrainsPanel, VehicleFieldsEditInPlace) {
    App &a = start({"--demo"});
    Vehicle car;
    car.id = "c9";
    car.length_over_buffers_mm = 300;
    car.min_radius_mm = 200;
    a.trains.vehicles.push_back(car);
    a.trains_dirty = false;
    Driver d(a, {1600, 900});
    d.extra = [&] { panels::trains_section(a, 87); };
    d.frames(3);
    d.click("trains-vehicles");
    d.frame();
    const std::size_t i = a.trains.vehicles.size() - 1;
    EXPECT_EQ(d.widget(fmt::format("vehicle-radius-{}", i)).value, "R 200 mm");
    EXPECT_EQ(d.widget(fmt::format("vehicle-bodies-{}", i)).value, "1 body");
    // Dragged down to 0: the radius is not known any more.
    d.drag(fmt::format("vehicle-radius-{}", i), {-300, 0});
    d.frame();
    EXPECT_FALSE(a.trains.vehicles[i].min_radius_mm);
    EXPECT_TRUE(a.trains_dirty);
    d.frames(30);
    d.drag(fmt::format("vehicle-bodies-{}", i), {60, 0});
    d.frame();
    const auto &bodies = a.trains.vehicles[i].bodies_mm;
    ASSERT_GT(bodies.size(), 1u);
    EXPECT_EQ(d.widget(fmt::format("vehicle-bodies-{}", i)).value,
              fmt::format("{} bodies", bodies.size()));
    EXPECT_DOUBLE_EQ(bodies.front() * static_cast<double>(bodies.size()), 300);
    // The demo's loco has its address, speed and braking rows.
    EXPECT_EQ(d.widget("loco-addr-0").value, "3");
    EXPECT_TRUE(d.shown("loco-brake-0"));
}

// The loco's address takes typing on one click; the add buttons speak the
// user's language.
TEST_F(TrainsPanel, TheLocoAddressTakesTypingOnOneClick) {
    App &a = start({"--demo"});
    Driver d(a, {1600, 900});
    d.extra = [&] { panels::trains_section(a, 87); };
    d.frames(3);
    d.click("trains-vehicles");
    d.frame();
    d.click("loco-addr-0");
    d.frames(2);
    ASSERT_NE(d.widget("loco-addr-0").state.find("typing"), std::string::npos)
        << d.widget("loco-addr-0").state;
    d.type("42");
    d.key(Key::Enter);
    d.frames(2);
    const auto *loco = std::get_if<LocoSpec>(&a.trains.vehicles.front().kind);
    ASSERT_NE(loco, nullptr);
    EXPECT_EQ(loco->address, 42);
    EXPECT_EQ(d.widget("loco-addr-0").value, "42");

    i18n::set_language(i18n::Language::De);
    d.frames(1);
    EXPECT_EQ(d.widget("add-car").value, "+ Wagen");
    EXPECT_EQ(d.widget("add-loco").value, "+ Lok");
    EXPECT_EQ(d.widget("add-consist").value, "+ Zug");
    i18n::set_language(i18n::Language::En);
}

bool has_line_ending(const std::vector<std::string> &lines, const std::string &end) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.ends_with(end); });
}

// Three one-loco trains run gently into each other and couple into one:
// the log says whose throttle drives it. Place train still set to train3
// says what a click does, and the click is refused with the train its loco
// runs in: no loco goes on the track twice. Placed again, train1 takes the
// others along.
TEST_F(TrainsPanel, ACoupledLocoIsPlacedInNoSecondTrain) {
    App &a = start({"--demo", "--run"});
    TrainsFile t;
    t.vehicles = {sim::loco_vehicle("loco1", 1, 200), sim::loco_vehicle("loco2", 2, 200),
                  sim::loco_vehicle("loco3", 3, 200)};
    t.consists = {sim::consist_from_vehicles("train1", {"loco1"}),
                  sim::consist_from_vehicles("train2", {"loco2"}),
                  sim::consist_from_vehicles("train3", {"loco3"})};
    // Each 0.1 mm behind the one ahead.
    t.placements = {Placement{"train3", TrackPos{"e1", 500, Dir::AtoB}, {}},
                    Placement{"train2", TrackPos{"e1", 299.9, Dir::AtoB}, {}},
                    Placement{"train1", TrackPos{"e1", 99.8, Dir::AtoB}, {}}};
    a.trains = t;
    a.restart_sim();
    Driver d(a);
    d.frame();
    ASSERT_EQ(live_sim(a)->trains.size(), 3u);
    a.sim_server->command(
        sim::cmd::LocoSpeed{.address = 1, .percent = 10, .forward = true, .loco = {}});
    for (int i = 0; i < 100 && live_sim(a)->trains.size() > 1; ++i) {
        platform.advance(std::chrono::milliseconds(100));
        d.frame();
    }
    ASSERT_EQ(live_sim(a)->trains.size(), 1u);
    const auto vehicles = [&] {
        std::vector<std::string> ids;
        for (const sim::TrainVehicle &v : live_sim(a)->trains.front().vehicles)
            ids.push_back(v.id);
        return ids;
    };
    ASSERT_EQ(vehicles(), (std::vector<std::string>{"loco3", "loco2", "loco1"}));
    d.frame();
    const std::vector<std::string> lines = run_log_lines(d);
    EXPECT_TRUE(has_line_ending(
        lines, "train1 coupled with train2: the throttle train1 drives them both now, "
               "train2 has none of its own"));
    EXPECT_TRUE(has_line_ending(
        lines, "train1 coupled with train3: the throttle train1 drives them both now, "
               "train3 has none of its own"));
    EXPECT_TRUE(d.shown("throttle-train1"));
    EXPECT_FALSE(d.shown("throttle-train3"));

    d.click("place-live");
    d.frame();
    EXPECT_EQ(d.widget("place-live-train3").value, "train3 (loco3 runs in train1)");
    d.click("place-live-train3");
    d.frame();
    ASSERT_EQ(a.tool, Tool::PlaceTrain);
    EXPECT_EQ(d.widget("run-switch-hint").value,
              "A click on the track places train3 there and switches no turnout until “Done” above "
              "ends placing.");
    const Vec2 on = a.drawn.paths.at(0).point_at(a.drawn.paths[0].total / 2);
    canvas_click::primary(a, on);
    d.frame();
    EXPECT_EQ(
        a.status,
        "Cannot place train3: loco3 already runs in train train1: take train1 off the track first");
    EXPECT_EQ(vehicles(), (std::vector<std::string>{"loco3", "loco2", "loco1"}));
    EXPECT_EQ(live_sim(a)->trains.size(), 1u);

    // train1 placed again moves as it runs, the others coupled to it along.
    d.click("place-live");
    d.frame();
    d.click("place-live-train1");
    d.frame();
    canvas_click::primary(a, on);
    d.frame();
    EXPECT_EQ(a.status,
              "Placed train1 in the running simulation as it runs, coupled with loco3, loco2");
    EXPECT_EQ(vehicles(), (std::vector<std::string>{"loco3", "loco2", "loco1"}));
    ASSERT_EQ(a.trains.placements.size(), 1u);
    EXPECT_EQ(a.trains.placements[0].consist, "train1");
    // The trains file holds train1 as it runs: a rebuild lays all three out.
    const Consist *train1 = consist_by_id(a.trains, "train1");
    ASSERT_TRUE(train1);
    EXPECT_EQ(train1->vehicles.size(), 3u);
    d.click("place-live");
    d.frame();
    EXPECT_EQ(d.widget("place-live-train2").value, "train2 (loco2 runs in train1)");
    d.click("place-live-train1");
    d.frame();
    d.click("run-place-done");
    d.frame();
    EXPECT_EQ(d.widget("run-switch-hint").value, "Click a turnout on the plan to switch it.");
}

// Two "+ Loco" on one address: the problems list and each throttle say that
// one throttle drives both.
TEST_F(TrainsPanel, TwoLocosOnOneAddressAreAWarningBesideTheirThrottles) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frames(2);
    add_loco(a.trains); // address 3, as the demo's L3
    a.trains.consists.push_back(sim::consist_from_vehicles("solo", {"loco1"}));
    a.trains.placements.push_back(Placement{"solo", TrackPos{"e2", 500, Dir::AtoB}, {}});
    trains_changed(a);
    a.restart_sim();
    d.frames(2);
    const std::string warning = "L3 and loco1 share address 3: one throttle drives both";
    const std::vector<const Issue *> listed = problems::listed(a.issues);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [&](const Issue *i) { return i->message == warning; }));
    EXPECT_EQ(d.widget("throttle-shared-F1").value, warning);
    EXPECT_EQ(d.widget("throttle-shared-solo").value, warning);
    i18n::set_language(i18n::Language::De);
    d.frames(1);
    EXPECT_EQ(d.widget("throttle-shared-solo").value,
              "L3 und loco1 haben dieselbe Adresse 3: ein Fahrregler fährt beide");
    i18n::set_language(i18n::Language::En);

    // Its own address: the warning goes, from the list and the throttles.
    std::get<LocoSpec>(a.trains.vehicles.back().kind).address = 4;
    trains_changed(a);
    a.restart_sim();
    d.frames(2);
    EXPECT_FALSE(d.shown("throttle-shared-F1"));
    EXPECT_TRUE(std::none_of(a.issues.begin(), a.issues.end(),
                             [](const Issue &i) { return i.check == "trains"; }));
}

// The developer view's trains rows keep to the inspector: nothing runs out
// to the right, and the rows of a third new loco can be scrolled to.
TEST_F(TrainsPanel, VehicleRowsStayInsideTheInspector) {
    App &a = start({"--demo", "--developer"});
    Driver d(a);
    d.frames(3);
    // Scrolled to as a hand does, with the wheel over the panel.
    const auto click_in_view = [&](const std::string &key) {
        for (int i = 0; i < 60; ++i) {
            const ui::ProbeEntry &panel = d.widget("panel-inspector");
            const ui::ProbeEntry &e = d.widget(key);
            if (e.y >= panel.y && e.y + e.h <= panel.y + panel.h)
                break;
            d.wheel("panel-inspector", e.y < panel.y ? 2.0f : -2.0f);
            d.frames(2);
        }
        d.click(key);
    };
    click_in_view("trains-vehicles");
    d.frame();
    for (int i = 0; i < 3; ++i) {
        click_in_view("add-loco");
        d.frames(2);
    }
    ASSERT_EQ(a.trains.vehicles.size(), 6u);
    // A consist's "+ vehicle" marks what runs in a train already.
    click_in_view("add-F1");
    d.frame();
    EXPECT_EQ(d.widget("add-F1-L3").value, "L3 (in F1)");
    EXPECT_EQ(d.widget("add-F1-loco1").value, "loco1");
    d.key(Key::Escape);
    d.frame();
    std::size_t rows = 0;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("vehicle-") || e.key.starts_with("loco-") || e.key == "add-loco") {
            ++rows;
            EXPECT_EQ(e.overflow, "") << e.key << " at x " << e.x << " w " << e.w;
        }
    EXPECT_GT(rows, 30u);
}

TEST_F(TrainsPanel, PlacingChoosesAndTakesOff) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frame();
    EXPECT_EQ(d.widget("place-live").value, "Pick a train");
    EXPECT_FALSE(d.shown("run-place-done"));
    EXPECT_FALSE(d.shown("run-place-remove"));
    d.click("place-live");
    d.frame();
    EXPECT_EQ(d.widget("place-live-F1").value, "F1 (on the track: moves it)");
    d.click("place-live-F1");
    d.frame();
    EXPECT_EQ(a.tool, Tool::PlaceTrain);
    EXPECT_EQ(a.hint_text(), "Placing F1: click the track where its front goes; \"Done\" on the left ends placing");
    // Armed across placements: a click on the track moves F1 and the tool
    // waits for the next, its Done row in the panel.
    const Vec2 on = a.drawn.paths.at(0).point_at(a.drawn.paths[0].total / 2);
    canvas_click::primary(a, on);
    d.frame();
    EXPECT_EQ(a.status, "Placed F1 in the running simulation");
    EXPECT_EQ(a.tool, Tool::PlaceTrain);
    EXPECT_EQ(d.widget("place-live").value, "F1");
    EXPECT_TRUE(d.shown("run-place-done"));
    EXPECT_EQ(d.widget("run-place-done").overflow, "");
    d.click("run-place-done");
    d.frame();
    EXPECT_EQ(a.tool, Tool::Select);
    EXPECT_EQ(a.place_consist, "F1");
    a.trains_dirty = false;
    d.click("run-place-remove");
    d.frame();
    EXPECT_TRUE(a.trains.placements.empty());
    EXPECT_TRUE(a.trains_dirty);
    EXPECT_FALSE(d.shown("run-place-remove"));
}

} // namespace
} // namespace cv::gui::test
