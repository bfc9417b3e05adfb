// The protocol and server at the sizes the editor meets: a frame of a big
// layout as a line, an edit's reply listing 20,000 open ends, a frame fanned out to 64 loopback clients, a poll that
// owes 200,000 ticks, 64 connections' full backlogs served in turn, and
// merging four imported plans.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cv/json/kept.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/merge.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "ratios.hpp"

namespace {

using namespace cv;

// 50 trains of 6 vehicles, 2,000 turnouts and 1,000 occupied sections of a
// 5,000-edge layout.
sim::Frame big_frame() {
    sim::Frame f;
    f.sim_time_ms = 123456;
    f.running = true;
    f.time_factor = 1;
    f.power = true;
    for (int t = 0; t < 50; ++t) {
        sim::FrameTrain train{"train" + std::to_string(t), 123.456, t % 2 == 0, true, {}};
        for (int v = 0; v < 6; ++v)
            train.vehicles.push_back({"v" + std::to_string(t * 6 + v), true,
                                      {{"e" + std::to_string(t * 100 + v), 12.5, 180.25}},
                                      sim::Point{1000.5 + v, 2000.25, 12},
                                      sim::Point{1180.5 + v, 2000.25, 12},
                                      {{1040.1, 2000.2, 12}, {1140.1, 2000.2, 12}},
                                      false});
        f.trains.push_back(std::move(train));
    }
    for (int i = 0; i < 2000; ++i)
        f.turnouts.push_back({"t" + std::to_string(i), i % 2 ? "straight" : "turnout", false});
    for (int i = 0; i < 1000; ++i)
        f.occupied.push_back("s" + std::to_string(i));
    return f;
}

void BM_FrameLine(benchmark::State &state) {
    protocol::ServerMsg m = big_frame();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string line = m.to_line();
        bytes = line.size();
        benchmark::DoNotOptimize(line);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameLine)->Unit(benchmark::kMicrosecond);

// An edit's reply on a plan of 10,000 loose pieces: 20,000 open ends, each
// entry a shared value as the session's kept list holds it. With arg 1 each
// keeps its compact text and the reply holds the list shared, as the list
// makes them; with 0 each entry is only parsed and the list is copied into
// the reply. Release, on a machine at load 14-70 (medians of CPU time):
// before, parsed entries each written again and checked for key order,
// 13.4-17.8 ms; now 0: 10-11 ms, 1: 3.7-6.5 ms, most of it the 1.5 MB
// moved (the entries' texts, the writer's buffer into the line and the
// line grown by its line feed) and the fresh pages it lands in.
void BM_EditReplyLine(benchmark::State &state) {
    const bool kept = state.range(0) != 0;
    json::Array ends;
    for (int i = 0; i < 20000; ++i) {
        json::Value e(json::make_object({
            {"edge", json::Value("p" + std::to_string(i / 2 + 1))},
            {"end", json::Value(i % 2 ? "B" : "A")},
            {"heading", json::Value(i % 2 ? 180.0 : 0.0)},
            {"x", json::Value(50.0 * (i / 2) + (i % 2) * 188.3)},
            {"y", json::Value(-1234.5)},
            {"z", json::Value(0.0)},
        }));
        ends.push_back(kept ? json::kept_compact(e) : *json::parse(json::to_string(e, false)));
    }
    const json::Value reply(json::make_object({
        {"name", json::Value("Move")},
        {"changed", json::Value(json::Array{json::Value("p17")})},
        {"new_ends", json::Value(json::Array{})},
        {"deviation", json::Value(nullptr)},
        {"warnings", json::Value(json::Array{})},
        {"state", json::Value(json::make_object({
                      {"pieces", json::Value(10000)},
                      {"open_ends", kept ? json::shared(json::Value(std::move(ends))) : json::Value(std::move(ends))},
                      {"problems", json::Value(json::Array{})},
                  }))},
    }));
    std::size_t bytes = 0;
    for (auto _ : state) {
        protocol::msg::EditResult r;
        r.request_id = 7;
        r.ok = true;
        r.result = reply;
        std::string line = protocol::ServerMsg(std::move(r)).to_line();
        bytes = line.size();
        benchmark::DoNotOptimize(line);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EditReplyLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::unique_ptr<server::SimServer> demo_server() {
    auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    return std::make_unique<server::SimServer>(std::make_unique<server::CoreSim>(std::move(*s)));
}

void BM_FanOut64(benchmark::State &state) {
    auto srv = demo_server();
    auto at = srv->listen("127.0.0.1:0");
    if (!at.ok()) {
        state.SkipWithError(at.error().c_str());
        return;
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<std::size_t> received{0};
    for (int i = 0; i < 64; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(at->port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        const char *hello = "{\"type\":\"Hello\",\"client\":\"b\",\"version\":1,\"role\":\"viewer\"}\n";
        ::send(fd, hello, std::strlen(hello), MSG_NOSIGNAL);
        readers.emplace_back([fd, &done, &received] {
            char buf[65536];
            while (!done.load()) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                received += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        // Each one in before the next connects: the server closes the oldest
        // of more than 16 connections whose Hello it has not yet read, which
        // a loaded machine reaches when all 64 connect at once.
        while (srv->viewer_count() < static_cast<std::size_t>(i + 1))
            srv->poll(server::Clock::now());
    }
    protocol::ServerMsg frame = big_frame();
    const std::size_t line = frame.to_line().size();
    for (auto _ : state) {
        std::size_t before = received.load();
        srv->publish(frame, true);
        // Until every client has its copy.
        while (received.load() < before + 64 * line)
            std::this_thread::yield();
    }
    done = true;
    srv->stop_listening();
    srv->clients.clear();
    for (auto &t : readers)
        t.join();
}
BENCHMARK(BM_FanOut64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PollAtFactor1000(benchmark::State &state) {
    auto srv = demo_server();
    srv->time_factor = 1000;
    server::Clock::time_point now = server::Clock::now();
    srv->poll(now);
    for (auto _ : state) {
        now += std::chrono::seconds(3); // past the cap: 200,000 ticks owed
        srv->poll(now);
    }
    state.counters["ticks"] = static_cast<double>(srv->sim->tick_count()) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_PollAtFactor1000)->Unit(benchmark::kMillisecond);

// A full table of connections, each with as many messages waiting as it may
// have (sensor snapshot requests): the polls that serve them all, turn by
// turn. Decoding the lines (the readers' work) is left out.
void BM_DrainBacklog64(benchmark::State &state) {
    auto srv = demo_server();
    srv->frame_interval = std::chrono::hours(1);
    const server::Clock::time_point now = server::Clock::now();
    std::vector<std::unique_ptr<server::MemoryClient>> clients;
    for (std::uint16_t i = 0; i < server::kMaxClients; ++i) {
        clients.push_back(std::make_unique<server::MemoryClient>(srv->inbox_sender, i + 1u,
                                                                 server::PeerAddr::v4_addr(127, 0, 0, 1, 40000 + i)));
        clients.back()->send("{\"type\":\"Hello\",\"client\":\"b\",\"version\":1}\n");
    }
    srv->poll(now);
    std::string backlog;
    for (std::ptrdiff_t i = 0; i < server::kMaxUnhandled; ++i)
        backlog += "{\"type\":\"SensorStateRequest\"}\n";
    for (auto _ : state) {
        state.PauseTiming();
        for (auto &c : clients) {
            while (c->next_line())
                ;
            c->send(backlog);
        }
        state.ResumeTiming();
        do
            srv->poll(now);
        while (srv->has_pending());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(clients.size()) * server::kMaxUnhandled);
}
BENCHMARK(BM_DrainBacklog64)->Unit(benchmark::kMillisecond);

// A plan of `tracks` straight tracks side by side, each open at both ends.
Layout plan(int tracks, double x0) {
    Layout l;
    for (int i = 0; i < tracks; ++i) {
        std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
        double y = i * 50.0;
        l.nodes.push_back({a, {x0, y, 0}});
        l.nodes.push_back({b, {x0 + 100, y, 0}});
        Edge e;
        e.id = "e" + std::to_string(i);
        e.a = a;
        e.b = b;
        e.geometry = Straight{{x0, y}, {x0 + 100, y}};
        e.length_mm = 100;
        l.edges.push_back(std::move(e));
        l.track_ends.push_back({a, false});
        l.track_ends.push_back({b, false});
    }
    return l;
}

// Four plans side by side, each 2 mm short of the next: every end between
// two plans joins, the outer ends are left as seams.
void merge_four_plans(benchmark::State &state, int tracks) {
    std::vector<PlanToMerge> plans;
    for (int p = 0; p < 4; ++p)
        plans.push_back({plan(tracks, p * 102.0), "p" + std::to_string(p), 0});
    for (auto _ : state) {
        auto m = merge_plans("all", plans, MergeOptions{});
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * 4 * tracks);
}

void BM_MergeFourPlans_quarter(benchmark::State &state) { merge_four_plans(state, 188); }
void BM_MergeFourPlans(benchmark::State &state) { merge_four_plans(state, 750); }
void BM_MergeFourPlans_x4(benchmark::State &state) { merge_four_plans(state, 3000); }
BENCHMARK(BM_MergeFourPlans_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeFourPlans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeFourPlans_x4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Four times the edges, at most six times the time: the work per edge
    // may grow by half with the size, no more.
    return cv::bench::run_with_ratios(argc, argv,
                                      {
                                          {"merge four plans: x4 / base", "BM_MergeFourPlans_x4", "BM_MergeFourPlans", 6.0},
                                      });
}
