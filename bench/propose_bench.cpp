// "Propose the rest" while the panel waits: a line of 400 turnouts over
// 3,000 edges with 500 sensors, drawn by Orvinta in 10,000 placements, one
// switch assigned (≤ 300 ms); reading that drawn plan alone (≤ 30 ms); and
// `mapping_propose` from the files to the report (≤ 500 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/geom.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/orvinta/schematic.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/testing/temp_dir.hpp"
#include "tools.hpp"

namespace {

using cv::json::Value;

constexpr int kTurnouts = 400;
constexpr int kMainCells = 14; // drawn cells between two switches
constexpr int kStubCells = 8;  // drawn cells of each siding, ending at a bumper
constexpr int kTailCells = 300;
constexpr int kStubSensors = 100; // sidings that carry a sensor, after the 400 on the main line

std::string n(const char *p, int i) { return p + std::to_string(i); }

// Turnout k sits at node "t<k>"; its toe edge comes from the west, its
// straight leg and three more edges (a section) reach the next turnout, its
// diverging leg and two more edges (a section on the first 100) end at a
// buffer stop. The first turnout carries its Orvinta switch.
cv::Layout laid() {
    cv::Layout l;
    int edge = 0;
    auto add = [&](const std::string &a, const std::string &b, double x0, double y0, double x1, double y1) {
        cv::Edge e;
        e.id = n("e", edge++);
        e.a = a;
        e.b = b;
        e.geometry = cv::Straight{{x0, y0}, {x1, y1}};
        e.length_mm = cv::length(e.geometry);
        e.source.index = static_cast<std::size_t>(edge);
        l.edges.push_back(std::move(e));
        return l.edges.back().id;
    };
    auto node = [&](const std::string &id, double x, double y) { l.nodes.push_back({id, {x, y, 0}}); };
    const double step = 400; // mm from turnout to turnout
    node("start", -100, 0);
    std::string toe = add("start", "t0", -100, 0, 0, 0);
    for (int k = 0; k < kTurnouts; ++k) {
        const double x = k * step;
        const std::string t = n("t", k);
        node(t, x, 0);
        // Main line: the straight leg and three edges to the next turnout (or the tail).
        std::vector<std::string> main;
        std::string from = t;
        for (int j = 0; j < 4; ++j) {
            const std::string to = j == 3 ? (k + 1 < kTurnouts ? n("t", k + 1) : std::string("tail0"))
                                          : n("m", k * 4 + j);
            if (j < 3)
                node(to, x + (j + 1) * 100, 0);
            main.push_back(add(from, to, x + j * 100, 0, x + (j + 1) * 100, 0));
            from = to;
        }
        std::vector<std::string> stub;
        from = t;
        for (int j = 0; j < 3; ++j) {
            const std::string to = n("s", k * 3 + j);
            node(to, x + (j + 1) * 80, (j + 1) * 80);
            stub.push_back(add(from, to, x + j * 80, j * 80, x + (j + 1) * 80, (j + 1) * 80));
            from = to;
        }
        l.track_ends.push_back(cv::TrackEnd{from, true});
        cv::Turnout tu;
        tu.id = n("T", k);
        tu.node = t;
        tu.toe = cv::EdgeEnd{toe, cv::End::B};
        tu.legs = {{"straight", {main[0], cv::End::A}}, {"turnout", {stub[0], cv::End::A}}};
        tu.positions = {{"straight", 0, {}}, {"turnout", 1, {}}};
        if (k == 0)
            tu.ov_id = "W0";
        l.turnouts.push_back(std::move(tu));
        cv::Section sec;
        sec.id = n("main", k);
        for (int j = 1; j < 4; ++j)
            sec.intervals.push_back({main[j], 0, 100});
        l.sections.push_back(std::move(sec));
        if (k < kStubSensors) {
            cv::Section s;
            s.id = n("stub", k);
            for (int j = 1; j < 3; ++j)
                s.intervals.push_back({stub[j], 0, cv::length(l.edges[l.edges.size() - 3 + j].geometry)});
            l.sections.push_back(std::move(s));
        }
        toe = main[3];
    }
    // The tail: the rest of the 3,000 edges, ending open.
    std::string from = "tail0";
    node(from, kTurnouts * step, 0);
    for (int j = 1; l.edges.size() < 3000; ++j) {
        const std::string to = n("tail", j);
        node(to, kTurnouts * step + j * 100, 0);
        add(from, to, kTurnouts * step + (j - 1) * 100, 0, kTurnouts * step + j * 100, 0);
        from = to;
    }
    return l;
}

// Orvinta's registries for the same line: switch k drawn at cell (24k, 0),
// its siding climbing to the north-east, a sensor on each stretch between
// switches and on the first sidings.
std::string registries_text() {
    std::string s = R"({"element_types":[{"type_id":"sw","plugin_id":"switch","category":"standalone",)"
                    R"("natural_axis":"ew","topology":{"ports":{"0":{"edge":"w"},"1":{"edge":"e"},"2":{"edge":"ne"}},)"
                    R"("paths":{"center":[["0","1"]],"diverging":[["0","2"]]}}},{"type_id":"sen","plugin_id":"sensor"}],)";
    s += R"("switches":[)";
    for (int k = 0; k < kTurnouts; ++k)
        s += (k ? "," : "") + std::string(R"({"uuid":"W)") + std::to_string(k) + R"(","name":"W)" +
             std::to_string(k) + R"(","kind":"turnout_left"})";
    s += R"(],"sensors":[)";
    for (int i = 0; i < kTurnouts + kStubSensors; ++i)
        s += (i ? "," : "") + std::string(R"({"uuid":"S)") + std::to_string(i) + R"(","name":"Sensor )" +
             std::to_string(i) + R"(","address":{"type":"Integer","value":)" + std::to_string(i + 1) + "}}";
    s += R"(],"placements":[)";
    bool first = true;
    auto place = [&](const std::string &body) {
        s += (first ? "" : ",") + body;
        first = false;
    };
    auto track = [&](const std::string &id, long x, long y, const char *form, const char *orientation,
                     bool bumper) {
        place(R"({"placement_id":")" + id + R"(","element_type":"core.track","geometry":{"cell":[)" +
              std::to_string(x) + "," + std::to_string(y) + R"(]},"form":")" + form + R"(","orientation":")" +
              orientation + "\"" + (bumper ? R"(,"connections":[{"endpoint":"b","bumper":true}])" : "") + "}");
    };
    auto sensor = [&](int i, long x, long y) {
        place(R"({"placement_id":")" + n("q", i) + R"(","element_type":"sen","geometry":{"cell":[)" +
              std::to_string(x) + "," + std::to_string(y) + R"(]},"domain_ref":")" + n("S", i) + "\"}");
    };
    const long pitch = kMainCells + 1; // a switch and the cells to the next
    for (int k = 0; k < kTurnouts; ++k) {
        const long x = k * pitch;
        place(R"({"placement_id":")" + n("p", k) + R"(","element_type":"sw","geometry":{"cell":[)" +
              std::to_string(x) + R"(,0]},"domain_ref":")" + n("W", k) + "\"}");
        for (int j = 1; j <= kMainCells; ++j)
            track(n("m", k * kMainCells + j), x + j, 0, "straight", "ew", false);
        sensor(k, x + kMainCells / 2, 0);
        for (int j = 1; j <= kStubCells; ++j)
            track(n("d", k * kStubCells + j), x + j, -j, "diagonal", "swne", j == kStubCells);
        if (k < kStubSensors)
            sensor(kTurnouts + k, x + kStubCells / 2, -kStubCells / 2);
    }
    for (int j = 1; j <= kTailCells; ++j)
        track(n("z", j), kTurnouts * pitch + j - 1, 0, "straight", "ew", false);
    s += "]}";
    return s;
}

Value registries() { return *cv::json::parse(registries_text()); }

void BM_ProposeRest(benchmark::State &state) {
    const cv::Layout l = laid();
    const Value regs = registries();
    const cv::ov::OvRegistry r = cv::ov::OvRegistry::from_json(regs);
    for (auto _ : state) {
        std::optional<cv::ov::Proposal> p = cv::ov::propose_rest(regs, r, l);
        if (!p || p->switches.size() != kTurnouts - 1 || !p->problems.empty()) {
            state.SkipWithError(p && !p->problems.empty() ? p->problems.front().c_str()
                                                          : "not the whole line proposed");
            return;
        }
        state.counters["switches"] = static_cast<double>(p->switches.size());
        state.counters["sensors"] = static_cast<double>(p->sensors.size() + p->new_sections.size() +
                                                        p->new_points.size());
    }
}
BENCHMARK(BM_ProposeRest)->Unit(benchmark::kMillisecond);

void BM_FromPlan(benchmark::State &state) {
    const Value regs = registries();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::ov::Schematic::from_plan(regs).runs.size());
}
BENCHMARK(BM_FromPlan)->Unit(benchmark::kMillisecond);

// Reading both files, proposing and writing the report.
void BM_MappingPropose(benchmark::State &state) {
    cv::test::TempDir dir("cv-propose-bench");
    const std::filesystem::path layout = dir.path() / "line.cv-layout.json";
    std::ofstream(layout) << cv::layout_to_json(laid());
    cv::ov::SnapshotFile snap;
    snap.registries = registries();
    if (!cv::ov::save_snapshot(cv::ov::snapshot_path(layout), snap).ok()) {
        state.SkipWithError("snapshot not written");
        return;
    }
    const Value args(cv::json::make_object({{"layout", Value(layout.string())}}));
    for (auto _ : state) {
        cv::mcp::Outcome out = cv::mcp::mapping_propose(args);
        if (!out.ok()) {
            state.SkipWithError(out.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(out->is_object());
    }
}
BENCHMARK(BM_MappingPropose)->Unit(benchmark::kMillisecond);

} // namespace
