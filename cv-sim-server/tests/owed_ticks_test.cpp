// Ticks run between polls on another thread, and cut short there, give the
// run that ticks in the poll give: the same events at the same simulated
// times and the trains at the same places after the same ticks.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cv/json/write.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/testing/club_trains.hpp"

namespace cv::server {
namespace {

// Two club ovals with a train of a loco and two cars on each, both running:
// sensors change as the trains go round.
std::unique_ptr<SimServer> two_trains_server() {
    const Layout plan = cv::test::club_plan({2, false});
    const TrainsFile trains = cv::test::club_trains(plan, 2);
    auto s = sim::Sim::create(plan, sim::SimConfig{});
    EXPECT_TRUE(s.ok());
    auto server = std::make_unique<SimServer>(std::make_unique<CoreSim>(std::move(*s)));
    server->sim->set_trains(trains);
    for (const Placement &p : trains.placements)
        EXPECT_TRUE(server->sim->place_with_trains(trains, p).ok()) << p.consist;
    server->time_factor = 10;
    server->command(sim::Command(sim::cmd::Power{true}));
    server->command(sim::Command(sim::cmd::LocoSpeed{1, 80, true, std::nullopt}));
    server->command(sim::Command(sim::cmd::LocoSpeed{2, 60, false, std::nullopt}));
    return server;
}

// The held events as text, and where everything stands.
struct RunOutcome {
    std::vector<std::string> events;
    std::string frame;
    u64 ticks = 0;
};
RunOutcome run_outcome(SimServer &s) {
    RunOutcome o;
    const sim::EventLog &log = s.sim->events();
    for (u64 i = log.first(); i < log.size(); ++i)
        o.events.push_back(std::to_string(log[i].t_ms) + " " + json::to_string(protocol::event_value(log[i]), false));
    o.frame = protocol::ServerMsg(s.sim->frame(true, 1)).to_line();
    o.ticks = s.sim->tick_count();
    return o;
}

TEST(OwedTicks, OffThePollingThreadAndCutShortTheyGiveTheRunOfThePoll) {
    constexpr int kFrames = 400; // 16 ms each at factor 10: 64 s of the run
    const auto start = Clock::time_point() + std::chrono::hours(1);

    std::unique_ptr<SimServer> inline_ticks = two_trains_server();
    for (int f = 0; f <= kFrames; ++f)
        inline_ticks->poll(start + std::chrono::milliseconds(16 * f));

    std::unique_ptr<SimServer> elsewhere = two_trains_server();
    elsewhere->ticks_elsewhere = true;
    u64 on_thread = 0;
    int left_owed = 0;
    for (int f = 0; f <= kFrames; ++f) {
        elsewhere->poll(start + std::chrono::milliseconds(16 * f));
        // As the next frame stops them where they are: at once every third
        // frame, a moment after they started every other one, never the rest.
        std::atomic<bool> stop{f % 3 == 0};
        std::thread ticks([&] { on_thread += elsewhere->run_owed_ticks(stop); });
        if (f % 3 == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            stop = true;
        }
        ticks.join();
        left_owed += elsewhere->ticks_owed() ? 1 : 0;
    }
    const std::atomic<bool> never{false};
    on_thread += elsewhere->run_owed_ticks(never);
    EXPECT_GT(on_thread, 0u);
    EXPECT_GT(left_owed, 0);

    // No owed time is lost; the two sums of it may part by a rounding at
    // the end, and the run behind takes the tick it lacks.
    const u64 a_ticks = inline_ticks->sim->tick_count(), b_ticks = elsewhere->sim->tick_count();
    EXPECT_LE(std::max(a_ticks, b_ticks) - std::min(a_ticks, b_ticks), 1u) << a_ticks << " " << b_ticks;
    while (inline_ticks->sim->tick_count() < elsewhere->sim->tick_count())
        (void)inline_ticks->step();
    while (elsewhere->sim->tick_count() < inline_ticks->sim->tick_count())
        (void)elsewhere->step();
    const RunOutcome a = run_outcome(*inline_ticks), b = run_outcome(*elsewhere);
    ASSERT_GT(a.ticks, 6000u);
    EXPECT_GT(a.events.size(), 20u) << "the trains pass sensors";
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.frame, b.frame);
}

} // namespace
} // namespace cv::server
