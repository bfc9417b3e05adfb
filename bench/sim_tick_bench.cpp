// The simulator at the sizes of a large club layout. At time factor 1000
// the server runs 100,000 ticks of 10 ms per second, so one tick on 10,000
// edges, 2,000 turnouts, 300 sections and 50 running trains with faults on
// must stay at or below 10 µs. Frames go to every viewer ten times a
// second and the state report on request: each well under 1 ms on 5,000
// edges with 50 trains. The grade check drives 20 climbs on 2,000 edges in
// under a second.
//
// Each of the tick and the state report also runs at a quarter and at four
// times its size (edges, turnouts, sections and trains alike): the time per
// element at four times the size should stay within 1.5 times that at the
// base size, so the ratio of the times stays at or below 6.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "cv/sim/fixtures.hpp"
#include "cv/sim/grade_check.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/placing.hpp"
#include "ratios.hpp"
#include "turnout_line.hpp"

namespace {
// Calls of operator new while counting; the tick loop counts apart from the
// timed loop, so the hook costs the timed figures nothing.
std::atomic<bool> g_counting{false};
std::atomic<long> g_news{0};
// Out of line, so that the compiler does not see free() meet a pointer from
// operator new where the hooks are inlined.
[[gnu::noinline]] void release(void *p) {
    std::free(p);
}
} // namespace

void *operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed))
        g_news.fetch_add(1, std::memory_order_relaxed);
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
// The nothrow forms too (std::stable_sort's buffer takes one): left to a
// sanitizer's own, they would hand free() a pointer of its operator new.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    if (g_counting.load(std::memory_order_relaxed))
        g_news.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void *p) noexcept {
    release(p);
}
void operator delete(void *p, std::size_t) noexcept {
    release(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    release(p);
}

namespace {

// A straight main line of `main` edges of 100 mm with a turnout at every
// fourth node onto a 100 mm stub, `sections` detected sections of one edge
// each spread along it and paired into blocks.
cv::Layout line_layout(int main, int turnouts, int sections) {
    return bench::turnout_line({.main = main, .turnouts = turnouts, .sections = sections,
                                .section_every = main / sections, .section_offset = 2});
}

// `trains` trains of a loco and two cars (500 mm) spread over the main line
// of `main` edges, at half throttle. Each train has cars of its own: placing
// refuses a vehicle that already runs in another train.
cv::sim::Sim running_sim(cv::Layout layout, int main, bool faults, int trains = 50) {
    const int spacing = (main - 200) / trains;
    cv::sim::Sim s = std::move(cv::sim::Sim::create(std::move(layout), {}).value());
    cv::TrainsFile f;
    for (int k = 0; k < trains; ++k) {
        const std::string n = std::to_string(k), loco = "l" + n, front = "w" + n + "a",
                          back = "w" + n + "b";
        f.vehicles.push_back(cv::sim::loco_vehicle(loco, static_cast<std::uint16_t>(k + 1), 200));
        f.vehicles.push_back(cv::sim::car_vehicle(front, 150, true));
        f.vehicles.push_back(cv::sim::car_vehicle(back, 150, true));
        f.consists.push_back(cv::sim::consist_from_vehicles("T" + n, {loco, front, back}));
    }
    s.set_trains(f);
    for (int k = 0; k < trains; ++k) {
        const std::string edge = "p" + std::to_string(100 + spacing * k) + ".1";
        if (auto refused =
                s.place({"T" + std::to_string(k), cv::TrackPos{edge, 50, cv::Dir::AtoB}, {}})) {
            std::fprintf(stderr, "placing T%d: %s\n", k, cv::sim::to_text(*refused).c_str());
            std::abort();
        }
        s.apply_command(cv::sim::cmd::LocoSpeed{static_cast<std::uint16_t>(k + 1), 50, true, {}});
    }
    if (faults) {
        cv::sim::Realism r;
        r.enabled = true;
        r.unstick_after_s = 2;
        s.set_realism(r);
    }
    for (int i = 0; i < 200; ++i) // up to speed
        s.tick();
    return s;
}

// Sizes in quarters of the base size.
void tick_at(benchmark::State &state, int quarters) {
    const int main = 2000 * quarters;
    cv::sim::Sim s = running_sim(line_layout(main, 500 * quarters, 75 * quarters), main, true,
                                 std::max(1, 50 * quarters / 4));
    for (auto _ : state)
        s.tick();
    state.SetItemsProcessed(state.iterations());
    // The steady state allocates nothing per tick; what is left comes with
    // the events logged (their texts and the log's own growth).
    constexpr int kCounted = 1000;
    const auto events_before = s.events.size();
    g_news = 0;
    g_counting = true;
    for (int i = 0; i < kCounted; ++i)
        s.tick();
    g_counting = false;
    state.counters["allocs_per_tick"] = static_cast<double>(g_news.load()) / kCounted;
    state.counters["events_per_tick"] =
        static_cast<double>(s.events.size() - events_before) / kCounted;
}
void BM_Tick_quarter(benchmark::State &state) {
    tick_at(state, 1);
}
void BM_Tick(benchmark::State &state) {
    tick_at(state, 4);
}
void BM_Tick_x4(benchmark::State &state) {
    tick_at(state, 16);
}
BENCHMARK(BM_Tick_quarter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick_x4)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State &state) {
    const cv::sim::Sim s = running_sim(line_layout(4000, 1000, 300), 4000, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.frame(true, 1.0));
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void state_report_at(benchmark::State &state, int quarters) {
    const int main = 1000 * quarters;
    const cv::sim::Sim s = running_sim(line_layout(main, 250 * quarters, 75 * quarters), main,
                                       false, std::max(1, 50 * quarters / 4));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.state_report());
}
void BM_StateReport_quarter(benchmark::State &state) {
    state_report_at(state, 1);
}
void BM_StateReport(benchmark::State &state) {
    state_report_at(state, 4);
}
void BM_StateReport_x4(benchmark::State &state) {
    state_report_at(state, 16);
}
BENCHMARK(BM_StateReport_quarter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateReport_x4)->Unit(benchmark::kMicrosecond);

// 20 climbs of 3 m at 2 % between level stretches, on 2,000 edges.
cv::Layout climbs_layout() {
    cv::Layout l;
    constexpr int kEdges = 2000, kPerClimb = 100;
    double z = 0;
    auto nid = [](int i) { return "n" + std::to_string(i); };
    l.nodes.push_back({nid(0), {0, 0, 0}});
    for (int i = 0; i < kEdges; ++i) {
        const bool rising = i % kPerClimb < 30;
        const double z_next = z + (rising ? 2.0 : 0.0);
        l.nodes.push_back({nid(i + 1), {(i + 1) * 100.0, 0, z_next}});
        cv::Edge e;
        e.id = "e" + std::to_string(i);
        e.a = nid(i);
        e.b = nid(i + 1);
        e.geometry = cv::Straight{{i * 100.0, 0}, {(i + 1) * 100.0, 0}};
        e.length_mm = 100;
        e.height_a = z;
        e.height_b = z_next;
        l.edges.push_back(std::move(e));
        z = z_next;
    }
    // A buffer node every 100 edges splits the line into 20 runs.
    for (int k = 1; k < kEdges / kPerClimb; ++k) {
        const std::string n = "x" + std::to_string(k);
        l.nodes.push_back({n, {k * kPerClimb * 100.0, 100, z}});
        cv::Edge e;
        e.id = "spur" + std::to_string(k);
        e.a = nid(k * kPerClimb);
        e.b = n;
        e.geometry = cv::Straight{{k * kPerClimb * 100.0, 0}, {k * kPerClimb * 100.0, 100}};
        e.length_mm = 100;
        l.edges.push_back(std::move(e));
    }
    return l;
}

void BM_GradeCheck(benchmark::State &state) {
    const cv::Layout layout = climbs_layout();
    const cv::TrainsFile none;
    std::size_t climbs = 0;
    for (auto _ : state) {
        auto runs = cv::sim::grade_check::run_all(layout, none, 0.5);
        climbs = runs.size();
        benchmark::DoNotOptimize(runs);
    }
    state.counters["climbs"] = static_cast<double>(climbs);
}
BENCHMARK(BM_GradeCheck)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"tick: 4x size / base size", "BM_Tick_x4", "BM_Tick", 6.0},
            {"tick: base size / quarter size", "BM_Tick", "BM_Tick_quarter", 6.0},
            {"state report: 4x size / base size", "BM_StateReport_x4", "BM_StateReport", 6.0},
            {"state report: base size / quarter size", "BM_StateReport", "BM_StateReport_quarter",
             6.0},
        });
}
