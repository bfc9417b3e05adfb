// Saving and loading a large layout (the editor autosaves on its GUI thread
// every 30 s) and a trains file of 500 vehicles; the layout's text parsed
// and written as a bare tree too, so that the cost of the records on top of
// the tree shows as a ratio.

#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "ratios.hpp"

namespace {

// About 20 MB of text: 10k nodes, 20k edges (straights, arcs, short
// polylines), 3k turnouts, 2k buildings.
cv::Layout big_layout() {
    // The values come from the index alone, with no random numbers, so each run writes the same
    // text and times can be compared between runs.
    cv::Layout l;
    l.name = "bench";
    for (int i = 0; i < 10000; ++i)
        l.nodes.push_back({"n" + std::to_string(i), {i * 100.5, (i % 97) * 33.25, (i % 7) * 1.5}});
    for (int i = 0; i < 20000; ++i) {
        cv::Edge e;
        e.id = "e" + std::to_string(i);
        // The 20,000 edges go twice round a ring of 10,000 nodes: e9999 leads from n9999 back to
        // n0, and e10000 joins n0 and n1 as e0 does. The geometry does not wrap, as x keeps
        // growing with i.
        e.a = "n" + std::to_string(i % 10000);
        e.b = "n" + std::to_string((i + 1) % 10000);
        double x = i * 100.5;
        if (i % 3 == 0)
            e.geometry = cv::Straight{{x, 0.25}, {x + 100.5, 3.125}};
        else if (i % 3 == 1)
            e.geometry = cv::Arc{{x, 360}, 360, i * 0.1, 15};
        else {
            cv::Polyline p;
            for (int k = 0; k < 14; ++k)
                p.points.push_back({x + k * 7.3, k * k * 0.0625});
            e.geometry = std::move(p);
        }
        e.length_mm = 100.5 + i % 13;
        e.height_a = (i % 11) * 0.75;
        e.height_b = (i % 5) * 1.25;
        e.source =
            cv::PieceRef{static_cast<std::size_t>(i), "24188", std::nullopt, i % 4 ? "" : "b"};
        e.layer = i % 2 ? "" : "upper";
        // Set on one edge in five and otherwise left at its default, so that the text holds edges
        // with and without it.
        if (i % 5 == 0)
            e.slope_a = 0.0125;
        e.tunnel = i % 17 == 0;
        l.edges.push_back(std::move(e));
    }
    for (int i = 0; i < 3000; ++i) {
        cv::Turnout t;
        t.id = "t" + std::to_string(i);
        t.node = "n" + std::to_string(i * 3);
        t.part_no = "24611";
        // The ids must exist, or the reference check on loading would have something to report.
        // The last turnout, i = 2999, names n8997 and e17994 to e17996, within the 10,000 nodes
        // and 20,000 edges.
        t.toe = cv::EdgeEnd{"e" + std::to_string(i * 6), cv::End::B};
        t.legs = {{"straight", {"e" + std::to_string(i * 6 + 1), cv::End::A}},
                  {"branch", {"e" + std::to_string(i * 6 + 2), cv::End::A}}};
        t.positions = {{"straight", 0, {cv::PortColor::green}},
                       {"branch", 1, {cv::PortColor::red}}};
        t.default_position = "straight";
        t.ports = {{static_cast<std::uint16_t>(i + 1), std::nullopt}};
        l.turnouts.push_back(std::move(t));
    }
    for (int i = 0; i < 2000; ++i) {
        cv::Building b;
        b.id = "h" + std::to_string(i);
        b.maker = "Faller";
        b.part_no = std::to_string(130000 + i);
        b.pos = {i * 10.25, i * 3.5};
        b.heading = (i % 36) * 10.0;
        l.buildings.push_back(std::move(b));
    }
    return l;
}

cv::TrainsFile big_trains() {
    cv::TrainsFile t;
    for (int i = 0; i < 500; ++i) {
        cv::Vehicle v;
        v.id = "v" + std::to_string(i);
        v.name = "Vehicle " + std::to_string(i);
        v.length_over_buffers_mm = 100 + i % 150;
        v.detected = i % 2;
        // One vehicle in five is a locomotive, 100 in all; the other 400 are plain cars, which
        // have far less to write.
        if (i % 5 == 0) {
            cv::LocoSpec s;
            s.address = static_cast<std::uint16_t>(i);
            s.v_max_mm_s = 383.14;
            s.accel_mm_s2 = 50;
            s.brake_mm_s2 = 80;
            s.curve = {{25, 0.2}, {50, 0.45}, {75, 0.7}, {100, 1}};
            s.couplers = {{4, cv::CouplerKind::Electric}};
            v.kind = s;
        } else {
            v.kind = cv::CarKind{};
        }
        // The lengths run from 100 to 249 mm, so the axles are in rising order: 10, 30, 70 and 90
        // for the shortest. Below 60 mm the middle two would change places.
        v.axles_mm = std::vector<double>{10, 30, v.length_over_buffers_mm - 30,
                                         v.length_over_buffers_mm - 10};
        t.vehicles.push_back(std::move(v));
    }
    for (int c = 0; c < 50; ++c) {
        cv::Consist k;
        k.id = "c" + std::to_string(c);
        // Fifty consists of ten use up the 500 vehicles, each exactly once: c0 takes v0 to v9 and
        // c49 takes v490 to v499. A change to one of these counts must keep the product at or
        // below the number of vehicles.
        for (int j = 0; j < 10; ++j)
            k.vehicles.push_back({"v" + std::to_string(c * 10 + j), cv::Facing::forward});
        t.consists.push_back(std::move(k));
        t.placements.push_back(
            {"c" + std::to_string(c), {"e" + std::to_string(c), 12.5, cv::Dir::AtoB}, {}});
    }
    return t;
}

const cv::Layout &layout() {
    // Built on the first call and then shared by the layout benchmarks, as is the text below,
    // since the library may call a benchmark function several times. Being const, neither can be
    // changed by one row for the next.
    static const cv::Layout l = big_layout();
    return l;
}
const std::string &layout_text() {
    static const std::string t = cv::layout_to_json(layout());
    return t;
}

void BM_LayoutToJson(benchmark::State &state) {
    layout_text(); // built before the clock runs
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::layout_to_json(layout()));
    // The rate is reckoned from the size of layout_text(), which is what one iteration writes. The
    // other layout rows use the same size, so their bytes per second can be set side by side.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout_text().size()));
    state.counters["MB"] = static_cast<double>(layout_text().size()) / 1e6;
}
BENCHMARK(BM_LayoutToJson)->Unit(benchmark::kMillisecond);

// The save path: the number check runs on every save.
void BM_LayoutToJsonChecked(benchmark::State &state) {
    for (auto _ : state) {
        auto text = cv::layout_to_json_checked(layout());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout_text().size()));
}
BENCHMARK(BM_LayoutToJsonChecked)->Unit(benchmark::kMillisecond);

// Parse, version check, records, repairs and the reference check. What is
// read is freed outside the time, here and in the tree parse below: freeing
// a layout's many small parts is not reading them.
void BM_LayoutFromJson(benchmark::State &state) {
    for (auto _ : state) {
        // The optional lets the result be destroyed by reset() while the clock is stopped; a plain
        // local would be freed at the end of the body, inside the time.
        std::optional<cv::Result<cv::Layout>> l(cv::layout_from_json(layout_text()));
        // A failed load marks the row as an error, so that an early refusal does not pass for a
        // fast load.
        if (!l->ok())
            state.SkipWithError(l->error().c_str());
        benchmark::DoNotOptimize(l);
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout_text().size()));
}
BENCHMARK(BM_LayoutFromJson)->Unit(benchmark::kMillisecond);

// The yardstick for BM_LayoutFromJson: it must read the same text and free its result outside the
// time in the same way, or the ratio of the two would compare different work.
void BM_TreeParse(benchmark::State &state) {
    for (auto _ : state) {
        std::optional<cv::Result<cv::json::Value>> v(cv::json::parse(layout_text()));
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout_text().size()));
}
BENCHMARK(BM_TreeParse)->Unit(benchmark::kMillisecond);

void BM_TreeWritePretty(benchmark::State &state) {
    // Parsed once before the loop, so only the writing is timed.
    auto v = cv::json::parse(layout_text());
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::json::to_string(*v, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout_text().size()));
}
BENCHMARK(BM_TreeWritePretty)->Unit(benchmark::kMillisecond);

void BM_TrainsToJson(benchmark::State &state) {
    static const cv::TrainsFile t = big_trains();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::trains_to_json(t));
}
BENCHMARK(BM_TrainsToJson)->Unit(benchmark::kMicrosecond);

void BM_TrainsFromJson(benchmark::State &state) {
    // The text is made once from a temporary that is gone before the loop starts; reading needs
    // only the string.
    static const std::string text = cv::trains_to_json(big_trains());
    for (auto _ : state) {
        auto t = cv::trains_from_json(text);
        if (!t.ok())
            state.SkipWithError(t.error().c_str());
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_TrainsFromJson)->Unit(benchmark::kMicrosecond);

} // namespace

// A main of its own, in place of the library's, hands the rows to the ratio report. The BM_ names
// are plain strings that the compiler does not check, so a benchmark renamed above must be renamed
// here too.
int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"layout from_json / tree parse", "BM_LayoutFromJson", "BM_TreeParse", 1.5},
            {"layout to_json / tree pretty write", "BM_LayoutToJson", "BM_TreeWritePretty", 1.0},
        });
}
