// Run mode's headless decisions: the words of simulator events, the
// simulated time and the merged log list.

#include <regex>

#include <gtest/gtest.h>

#include "app/run/run.hpp"
#include "app/run/run_log.hpp"
#include "app_fixture.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/i18n/language.hpp"
#include "cv/json/parse.hpp"

namespace cv::gui::test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields fields_of(std::string_view json_text) {
    auto v = json::parse(json_text);
    EXPECT_TRUE(v.ok()) << json_text;
    return v.ok() ? event_field_texts(*v) : Fields{};
}

TEST(EventFieldTexts, EachValueKind) {
    struct Case {
        std::string_view json;
        Fields want;
    };
    const Case cases[] = {
        {R"({"kind":"Power"})", {}},
        {R"({"kind":"X","b":2.0,"a":2})", {{"a", "2"}, {"b", "2.0"}}},
        {R"({"kind":"X","n":-3,"s":"B7"})", {{"n", "-3"}, {"s", "B7"}}},
        {R"({"kind":"X","v":[null,true,false]})", {{"v", "null, true, false"}}},
        {R"({"kind":"X","trains":["a","b"]})", {{"trains", "a, b"}}},
        {R"({"kind":"X","at":{"type":"block","id":"B7"}})", {{"at", "block B7"}}},
        {R"({"kind":"X","at":{"id":"B7","n":1}})", {{"at", " B7, 1"}}},
        // Nested containers inside one are written as JSON.
        {R"({"kind":"X","v":[[1,2],{"a":1}]})", {{"v", R"([1,2], {"a":1})"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fields_of(c.json), c.want) << c.json;

    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(fields_of(R"({"kind":"X","v":2.5})"), (Fields{{"v", "2,5"}}));
    i18n::set_language(i18n::Language::En);
}

TEST(EventText, ThroughItsMessageOrItsNameAndValues) {
    EXPECT_EQ(event_message_key("TurnoutMovedUnderTrain"), "ev-turnout-moved-under-train");
    EXPECT_EQ(event_message_key("Command"), "ev-command");

    EXPECT_EQ(event_text(sim::event::TurnoutMovedUnderTrain{.turnout = "W3", .trains = {"F1", "F2"}}),
              "Turnout W3 moved under F1, F2");
    EXPECT_EQ(event_text(sim::event::Sensor{.address = 4, .active = true, .sensor = "s0", .interface = {}}),
              "Sensor s0 (4) occupied");
    EXPECT_EQ(event_text(sim::event::Sensor{.address = 4, .active = false, .sensor = "s0", .interface = {}}),
              "Sensor s0 (4) free");
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(event_text(sim::event::Sensor{.address = 4, .active = true, .sensor = "s0", .interface = {}}),
              "Rückmelder s0 (4) belegt");
    i18n::set_language(i18n::Language::En);
}

TEST(SimTimeText, WholeDivisions) {
    EXPECT_EQ(sim_time_text(0), "0:00:00.00");
    EXPECT_EQ(sim_time_text(5'000), "0:00:05.00");
    EXPECT_EQ(sim_time_text(3'723'456), "1:02:03.45");
    EXPECT_EQ(sim_time_text(36'000'009), "10:00:00.00");
}

sim::EventLog log_of(std::vector<sim::SimEvent> events) {
    sim::EventLog log(100000, 1u << 26);
    for (auto &e : events)
        log.push_back(std::move(e));
    return log;
}

TEST(RunLogList, MergesLinesByTimeAndFilters) {
    const sim::EventLog log = log_of({
        {1000, sim::event::Power{.on = true, .interface = {}}},
        {3500, sim::event::Collision{.trains = {"F1", "F2"}}},
    });
    const std::deque<server::LogEntry> lines{{"early", 500}, {"same", 1000}, {"late", 9000}};
    using T = RunLogEntry::Tone;
    EXPECT_EQ(run_log_list(log, lines, false),
              (std::vector<RunLogEntry>{{"     0.50 s  early", T::Dim},
                                        {"     1.00 s  same", T::Dim},
                                        {"     1.00 s  Track power on", T::Normal},
                                        {"     3.50 s  Collision: F1, F2", T::Danger},
                                        {"     9.00 s  late", T::Dim}}));
    // The filter keeps the safety events alone: no connection line scrolls them away.
    EXPECT_EQ(run_log_list(log, lines, true),
              (std::vector<RunLogEntry>{{"     3.50 s  Collision: F1, F2", T::Danger}}));
    EXPECT_EQ(safety_event_count(log), 1u);
}

// A line made while the simulated clock stood (before run mode, in a
// pause) reads the time of day it was made, as wide as the seconds; its
// simulated time would read the same for every one of them.
TEST(RunLogList, LinesMadeWhileTheClockStoodReadTheTimeOfDay) {
    const sim::EventLog log = log_of({{10, sim::event::Power{.on = true, .interface = {}}}});
    server::LogEntry before{.text = "assistant connected", .sim_time_ms = 10};
    before.clock_stood = true;
    before.made = std::chrono::system_clock::now();
    const std::deque<server::LogEntry> lines{before, {"running", 10}};
    const auto list = run_log_list(log, lines, false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(
        std::regex_match(list[0].text, std::regex(R"( \d\d:\d\d:\d\d    assistant connected)")))
        << list[0].text;
    EXPECT_EQ(list[1].text, "     0.01 s  running");
    EXPECT_EQ(list[0].text.find("assistant"), list[1].text.find("running")) << "the texts line up";
}

TEST(RunLogList, OnlyTheNewest400Events) {
    std::vector<sim::SimEvent> events;
    for (std::uint64_t i = 0; i < 1000; ++i)
        events.push_back({i * 10, sim::event::Power{.on = i % 2 == 0, .interface = {}}});
    const sim::EventLog log = log_of(std::move(events));
    const std::deque<server::LogEntry> lines{{"first", 0}};
    const auto list = run_log_list(log, lines, false);
    ASSERT_EQ(list.size(), 401u);
    // The line is older than every event shown and still comes first.
    EXPECT_EQ(list.front().text, "     0.00 s  first");
    EXPECT_EQ(list[1].text, "     6.00 s  Track power on");
    EXPECT_EQ(list.back().text, "     9.99 s  Track power off");
}

// The kept list against the whole list after each frame's additions: the
// same entries, worded from the start only where appending would differ.
TEST(RunLogKept, AppendsWhatCameAndRebuildsOnlyWhereTheOrderOrWordsChange) {
    sim::EventLog log(100000, 1u << 26);
    std::deque<server::LogEntry> lines;
    std::uint64_t dropped = 0, t = 0;
    bool safety = false;
    RunLog kept;
    // One line per entry, its tone marked: a difference reads as text.
    const auto text = [](const std::vector<RunLogEntry> &entries) {
        std::string out;
        for (const RunLogEntry &e : entries)
            out += e.text + (e.tone == RunLogEntry::Tone::Dim ? " ~" : e.tone == RunLogEntry::Tone::Danger ? " !" : "") + "\n";
        return out;
    };
    const auto same = [&](std::string_view what) {
        EXPECT_EQ(text(kept.entries(log, lines, dropped, safety)), text(run_log_list(log, lines, safety))) << what;
        EXPECT_EQ(kept.safety_events(log), safety_event_count(log)) << what;
    };
    const auto events = [&](int n) {
        for (int i = 0; i < n; ++i, t += 10)
            log.push_back(i % 7 == 3 ? sim::SimEvent{t, sim::event::Collision{.trains = {"F1", "F2"}}}
                                     : sim::SimEvent{t, sim::event::Power{.on = i % 2 == 0, .interface = {}}});
    };
    same("empty");
    events(5);
    lines.push_back({"hello", t});
    same("a line after the events");
    EXPECT_EQ(kept.rebuilds(), 1u);
    // Steady frames: events and lines later than all listed, past the
    // newest 400 events, the oldest events leaving the list.
    for (int frame = 0; frame < 60; ++frame) {
        events(frame % 3 == 0 ? 0 : 17);
        if (frame % 10 == 4)
            lines.push_back({"client " + std::to_string(frame), t - 5});
        same("frame " + std::to_string(frame));
    }
    EXPECT_EQ(kept.rebuilds(), 1u);
    // A line of the same time as the last event listed sorts before it.
    lines.push_back({"same time", t - 10});
    same("a line of the last event's time");
    events(3);
    same("events after it");
    // Lines let go at the front, the filter, the language, another simulator.
    lines.pop_front();
    ++dropped;
    same("a line let go");
    safety = true;
    same("safety events only");
    events(30);
    same("safety events appended");
    safety = false;
    i18n::set_language(i18n::Language::De);
    same("German");
    i18n::set_language(i18n::Language::En);
    same("English");
    const std::uint64_t before = kept.rebuilds();
    log = sim::EventLog(100000, 1u << 26);
    t = 0;
    events(4);
    same("a new simulator's log at the same place");
    EXPECT_GT(kept.rebuilds(), before);
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

using RunPlan = AppTest;

TEST_F(RunPlan, PreviewJoinsItsPlacingErrors) {
    App &a = start({"--demo"});
    a.status = "kept";
    a.trains.placements.clear();
    a.vehicles_stale = true;
    a.refresh_preview();
    // Nothing placed, nothing to show: no simulator is built for it.
    EXPECT_FALSE(a.preview);
    EXPECT_FALSE(a.vehicles_stale);
    EXPECT_EQ(a.status, "kept");

    a.trains = sim::demo::trains();
    a.trains.placements.push_back({"X1", TrackPos{"e0", 900.0, Dir::AtoB}, {}});
    a.trains.placements.push_back({"X2", TrackPos{"e0", 900.0, Dir::AtoB}, {}});
    a.vehicles_stale = true;
    a.refresh_preview();
    EXPECT_EQ(a.status, "train X1 not placed: unknown consist X1; train X2 not placed: unknown consist X2");
    ASSERT_EQ(a.preview->trains.size(), 1u);
    EXPECT_FALSE(a.vehicles_stale);

    // Not stale: left as it is.
    const sim::Sim *before = a.preview.get();
    a.status.clear();
    a.refresh_preview();
    EXPECT_EQ(a.preview.get(), before);
    EXPECT_EQ(a.status, "");
}

TEST_F(RunPlan, BladesFollowTheSetLegIn035s) {
    App &a = start({"--demo"});
    a.drawn.refresh(a.layout(), a.layout_revision);
    const std::string id = a.layout().turnouts.at(0).id;
    // Track mode: the default position, set straight on the first frame.
    EXPECT_FALSE(step_blades(a, 0.016));
    ASSERT_EQ(a.blades.count(id), 1u);
    EXPECT_EQ(a.blades.at(id), 0.0);

    a.set_run_mode(true);
    live_sim(a)->command(sim::cmd::SetTurnout{id, "turnout"}, std::nullopt);
    for (int i = 0; i < 100; ++i)
        live_sim(a)->tick();
    const auto inactive = inactive_legs(a);
    EXPECT_EQ(inactive, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(blade_target(a, 0, inactive), 1.0);
    // A frame gap of a whole second counts as 0.1 s.
    EXPECT_TRUE(step_blades(a, 1.0));
    EXPECT_NEAR(a.blades.at(id), 0.1 / 0.35, 1e-9);
    EXPECT_TRUE(step_blades(a, 0.1));
    EXPECT_TRUE(step_blades(a, 0.1));
    EXPECT_FALSE(step_blades(a, 0.1));
    EXPECT_EQ(a.blades.at(id), 1.0);

    // A stale simulator shows nothing of its state.
    a.sim_stale = true;
    EXPECT_EQ(inactive_legs(a), std::vector<std::uint8_t>(6, 0));
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

TEST(TrainsFileEdits, AddRenameAndRemove) {
    TrainsFile t;
    for (int i = 0; i < 3; ++i)
        add_car(t);
    add_loco(t);
    ASSERT_EQ(t.vehicles.size(), 4u);
    EXPECT_EQ(t.vehicles[2].id, "car3");
    EXPECT_EQ(t.vehicles[3].id, "loco1");
    EXPECT_EQ(std::get<LocoSpec>(t.vehicles[3].kind).address, 3);
    add_consist(t);
    add_consist(t);
    EXPECT_EQ(t.consists[1].id, "train2");
    t.consists[0].vehicles = {{"loco1", Facing::forward}, {"car2", Facing::forward}, {"gone", Facing::forward}};
    t.consists[0].lead = 1;
    t.consists[1].vehicles = {{"car2", Facing::reversed}};
    EXPECT_EQ(consist_length(t, t.consists[0]), 350.0);
    EXPECT_EQ(consist_length(t, Consist{}), 0.0);

    // A rename moves the consists' entries; empty and taken ids are refused.
    ASSERT_TRUE(rename_vehicle(t, 1, "wagon").ok());
    EXPECT_EQ(t.consists[0].vehicles[1].vehicle, "wagon");
    EXPECT_EQ(t.consists[1].vehicles[0].vehicle, "wagon");
    const TrainsFile before = t;
    auto taken = rename_vehicle(t, 1, "car1");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), "vehicle wagon keeps its id: car1 is taken");
    auto empty = rename_vehicle(t, 1, "");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "vehicle wagon keeps its id: an id cannot be empty");
    EXPECT_EQ(t, before);

    // Removing a vehicle takes it out of both consists; the lead follows.
    t.consists[0].lead = 2;
    remove_vehicle(t, 1);
    EXPECT_EQ(t.consists[0].vehicles.size(), 2u);
    EXPECT_EQ(t.consists[0].lead, 1u);
    EXPECT_TRUE(t.consists[1].vehicles.empty());
    add_car(t);
    EXPECT_EQ(t.vehicles.back().id, "car2");

    // Removing a consist takes its placements with it.
    t.placements = {{"train1", TrackPos{"e0", 10, Dir::AtoB}, {}},
                    {"train2", TrackPos{"e1", 10, Dir::AtoB}, {}}};
    remove_consist(t, 0);
    ASSERT_EQ(t.placements.size(), 1u);
    EXPECT_EQ(t.placements[0].consist, "train2");
}

} // namespace
} // namespace cv::gui::test
