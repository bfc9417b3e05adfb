// The Orvinta link's work in a frame and in a send: rebuilding the registry
// and following its addresses (≤ 5 ms), the checklist (≤ 2 ms), a whole
// send (≤ 20 ms), the drawing with 500 groups at one point (≤ 100 ms) and
// the block lengths of 300 blocks (≤ 50 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "cv/json/parse.hpp"
#include "cv/orvinta/assignment_edits.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/drawing.hpp"
#include "cv/orvinta/registry.hpp"
#include "cv/sim/fixtures.hpp"
#include "ratios.hpp"

namespace {

using cv::json::Value;

// The name is the prefix followed by the number, so n("S", 3) is "S3". The plan and the registry
// text below are written separately and meet only through such names: a section's ov_id "S3" has
// to spell the uuid of the fourth sensor in registries().
std::string n(const char *p, int i) { return p + std::to_string(i); }

// A straight main line of `edges` edges of 100 mm with a turnout and a stub
// every `edges / switches` edges; `sections` sections spread along it (the
// first `sensors` of them carry Orvinta sensors) and `blocks` blocks of
// consecutive sections.
cv::Layout line(int edges, int switches, int sections, int blocks, int sensors) {
    // The counts must fit each other. switches, sections and blocks are divisors, so none may be
    // zero. With more sections than main edges, per is 0 and the sections stay empty; with more
    // blocks than sections, spb is 0 and front() below would be called on an empty list.
    cv::Layout l;
    // The stubs count towards `edges`: 5000 edges with 500 switches give a main line of 4500
    // edges, e0 to e4499, and 500 stubs, w0 to w499.
    const int main = edges - switches;
    // One node more than there are main edges, since edge i runs from node i to node i + 1.
    for (int i = 0; i <= main; ++i)
        l.nodes.push_back({n("n", i), {i * 100.0, 0, 0}});
    for (int i = 0; i < main; ++i) {
        cv::Edge e;
        e.id = n("e", i);
        e.a = n("n", i);
        e.b = n("n", i + 1);
        e.geometry = cv::Straight{{i * 100.0, 0}, {i * 100.0 + 100, 0}};
        e.length_mm = 100;
        e.source.index = static_cast<std::size_t>(i);
        l.edges.push_back(std::move(e));
    }
    // Whole division: 4500 / 500 puts a turnout at every ninth node. The step has to be at least 2
    // so that the last turnout still has a main edge after it; with 9, the last one stands at
    // n4492 and its straight leg is e4492.
    const int step = main / switches;
    for (int k = 0; k < switches; ++k) {
        // Starts at node 1, not 0, because the toe below is the B end of the edge before the
        // turnout. For k = 0 the node is n1, the toe is on e0 and the straight leg is e1.
        const int at = 1 + k * step;
        l.nodes.push_back({n("b", k), {at * 100.0 + 100, 80, 0}});
        cv::Edge e;
        e.id = n("w", k);
        e.a = n("n", at);
        e.b = n("b", k);
        e.geometry = cv::Straight{{at * 100.0, 0}, {at * 100.0 + 100, 80}};
        // The stub runs 100 mm along and 80 mm aside, so it is about 128 mm long and its length is
        // taken from the geometry, not set to 100.
        e.length_mm = cv::length(e.geometry);
        e.source.index = static_cast<std::size_t>(at); // the turnout's piece, with its straight leg
        l.edges.push_back(std::move(e));
        cv::Turnout t;
        t.id = n("t", k);
        t.node = n("n", at);
        t.toe = cv::EdgeEnd{n("e", at - 1), cv::End::B};
        t.legs = {{"straight", {n("e", at), cv::End::A}}, {"diverging", {e.id, cv::End::A}}};
        t.positions = {{"straight", 0, {cv::PortColor::green}}, {"turnout", 1, {cv::PortColor::red}}};
        // Ports count from 1 on interface "I", the uuid that registries() gives its Bus. The cast
        // to 16 bits limits how many turnouts, and below sections, can have distinct addresses.
        t.ports = {cv::Port{static_cast<std::uint16_t>(k + 1), std::string("I")}};
        t.ov_id = n("W", k);
        l.turnouts.push_back(std::move(t));
    }
    // The remainder of the division stays uncovered at the end of the line: 4500 / 2000 gives 2
    // edges a section, so 2000 sections take e0 to e3999 and the last 500 edges belong to none.
    const int per = main / sections;
    for (int s = 0; s < sections; ++s) {
        cv::Section sec;
        sec.id = n("s", s);
        for (int i = s * per; i < (s + 1) * per; ++i)
            sec.intervals.push_back({n("e", i), 0, 100});
        sec.address = static_cast<std::uint16_t>(s + 1);
        if (s < sensors)
            sec.ov_id = n("S", s);
        l.sections.push_back(std::move(sec));
    }
    // Rounded down as well: 2000 sections in 300 blocks make 6 a block, and sections s1800 to
    // s1999 lie in no block.
    const int spb = sections / blocks;
    for (int b = 0; b < blocks; ++b) {
        cv::Block blk;
        blk.id = n("B", b);
        for (int s = b * spb; s < (b + 1) * spb; ++s)
            blk.sections.push_back(n("s", s));
        // The first section serves side A and the last one side B. With one section a block, as in
        // the whole send, both sides name the same section.
        blk.side_a = {"A", {blk.sections.front()}, {blk.sections.front()}, std::nullopt};
        blk.side_b = {"B", {blk.sections.back()}, {blk.sections.back()}, std::nullopt};
        blk.ov_id = n("OB", b);
        l.blocks.push_back(std::move(blk));
    }
    return l;
}

// Orvinta's registries for such a line, every address moved by one.
Value registries(int sensors, int switches, int blocks, int locos) {
    // Addresses here are i + 2 where line() gives i + 1: section s0 has address 1 and its sensor
    // S0 has 2, and turnout t0 has port 1 and its switch W0 has 2. Following the registry
    // therefore finds a difference at every linked item.
    std::string s = R"({"interfaces":[{"uuid":"C","system":"corvane"},{"uuid":"I","name":"Bus"}],"sensors":[)";
    for (int i = 0; i < sensors; ++i)
        s += (i ? "," : "") + std::string(R"({"uuid":"S)") + std::to_string(i) + R"(","name":"S)" +
             std::to_string(i) + R"(","interface_id":"I","address":{"type":"Integer","value":)" +
             std::to_string(i + 2) + "}}";
    s += R"(],"switches":[)";
    for (int i = 0; i < switches; ++i)
        s += (i ? "," : "") + std::string(R"({"uuid":"W)") + std::to_string(i) + R"(","name":"W)" +
             std::to_string(i) + R"(","kind":"turnout_left","interface_id":"I","positions":{"straight":[{"address":)" +
             std::to_string(i + 2) + R"(,"state":"Green"}],"diverging":[{"address":)" + std::to_string(i + 2) +
             R"(,"state":"Red"}]}})";
    s += R"(],"blocks":[)";
    for (int i = 0; i < blocks; ++i)
        s += (i ? "," : "") + std::string(R"({"uuid":"OB)") + std::to_string(i) + R"(","name":"B)" +
             std::to_string(i) + R"(","approaches":{"A":[{"sensor":"S)" + std::to_string(i) + R"(","role":"enter"}]}})";
    s += R"(],"locomotives":[)";
    for (int i = 0; i < locos; ++i)
        s += (i ? "," : "") + std::string(R"({"uuid":"L)") + std::to_string(i) + R"(","name":"L)" +
             std::to_string(i) + R"(","address":)" + std::to_string(i + 1) + "}";
    s += "]}";
    // The parse result is dereferenced unchecked, so an edit to the text above must keep it valid
    // JSON, with a comma before every item but the first.
    return *cv::json::parse(s);
}

// All 2000 sections, 500 turnouts and 300 blocks are linked. The plan is copied in each iteration
// so that every pass starts from the unfollowed addresses; the time of that copy is part of the
// result.
void BM_RegistryAndFollow(benchmark::State &state) {
    const cv::Layout l = line(5000, 500, 2000, 300, 2000);
    const Value regs = registries(2000, 500, 300, 0);
    for (auto _ : state) {
        cv::ov::OvRegistry r = cv::ov::OvRegistry::from_json(regs);
        cv::Layout copy = l;
        benchmark::DoNotOptimize(cv::ov::follow_ov_addresses(copy, r));
    }
}
BENCHMARK(BM_RegistryAndFollow)->Unit(benchmark::kMillisecond);

// The plan, registry and trains are built once and are const, so an iteration times the checklist
// and its counts alone.
void BM_Checklist(benchmark::State &state) {
    const cv::Layout l = line(5000, 500, 2000, 300, 2000);
    const cv::ov::OvRegistry r = cv::ov::OvRegistry::from_json(registries(2000, 500, 300, 200));
    const cv::TrainsFile t = cv::sim::demo::trains();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::ov::ov_checklist(r, l, &t).counts());
}
BENCHMARK(BM_Checklist)->Unit(benchmark::kMillisecond);

// Every request answered with a uuid per item, until the send ends. Sizes
// in quarters of the base: 1500 edges, 100 turnouts, 500 sections, 300
// blocks, 200 locos.
void whole_send(benchmark::State &state, int quarters) {
    // Four quarters give the base size, 16 give 6000 edges, 400 turnouts, 2000 sections, 1200
    // blocks and 800 locos. All counts grow together, which lets the ratios in main compare like
    // with like.
    cv::Layout base = line(375 * quarters, 25 * quarters, 125 * quarters, 75 * quarters, 0);
    // line() sets these ids on every block and turnout. With them cleared, no sensors asked for
    // and an empty registry, nothing in the plan is linked when the send starts.
    for (cv::Block &b : base.blocks)
        b.ov_id.reset();
    for (cv::Turnout &t : base.turnouts)
        t.ov_id.reset();
    cv::TrainsFile trains;
    for (int i = 0; i < 50 * quarters; ++i)
        trains.vehicles.push_back(cv::sim::loco_vehicle(n("L", i), static_cast<std::uint16_t>(i + 1), 200));
    const Value regs = registries(0, 0, 0, 0);
    const cv::ov::OvRegistry r = cv::ov::OvRegistry::from_json(regs);
    for (auto _ : state) {
        // Fresh copies, so that whatever one send changes in the plan or the trains cannot reach
        // the next iteration. Copying is timed too.
        cv::Layout l = base;
        cv::TrainsFile t = trains;
        auto started = cv::ov::dispatch::send(l, t, r, regs, true);
        if (!started.ok()) {
            state.SkipWithError(started.error().c_str());
            return;
        }
        cv::ov::Dispatch d = std::move(started->dispatch);
        std::vector<cv::ov::BusRequest> queue = std::move(started->requests);
        int answer = 0;
        // Works in rounds: every request of the queue is answered, and the requests those answers
        // bring form the next queue. It ends when a round brings none or the dispatch has
        // finished.
        while (!queue.empty() && d.stage != cv::ov::Stage::finished) {
            std::vector<cv::ov::BusRequest> next;
            for (const cv::ov::BusRequest &q : queue) {
                // The answer repeats this id, so a request without one gets no answer.
                const Value *rid = q.payload.find("request_id");
                if (!rid)
                    continue;
                // The items are either at the top of the payload or under action.AddMany, which
                // wins when present. A request with neither gets an empty results list.
                const Value *items = q.payload.find("items");
                if (const Value *a = q.payload.find("action"); a && a->is_object() && a->find("AddMany"))
                    items = a->find("AddMany")->find("items");
                cv::json::Array results;
                // One Ok per item, in the order of the items. The counter runs on through the
                // whole send, so no uuid is given twice: u1, u2 and so on.
                for (std::size_t i = 0; items && items->is_array() && i < items->as_array().size(); ++i)
                    results.push_back(Value(cv::json::make_object(
                        {{"Ok", Value(cv::json::make_object({{"uuid", Value(n("u", ++answer))}}))}})));
                Value ok(cv::json::make_object({{"results", Value(std::move(results))},
                                                {"placement_ids", Value(cv::json::Array{})}}));
                Value payload(cv::json::make_object(
                    {{"request_id", *rid}, {"result", Value(cv::json::make_object({{"Ok", std::move(ok)}}))}}));
                const std::string topic =
                    q.topic == "route_generator.generate" ? "route_generator.generated" : q.topic;
                // Follow-up requests go to a separate list, because growing the queue inside the
                // loop over it would invalidate the loop's iterators and q.
                for (cv::ov::BusRequest &more : cv::ov::dispatch::on_bus_response(d, l, t, r, topic, payload))
                    next.push_back(std::move(more));
            }
            queue = std::move(next);
        }
        benchmark::DoNotOptimize(d.log.size());
    }
}
void BM_WholeSend_quarter(benchmark::State &state) { whole_send(state, 1); }
void BM_WholeSend(benchmark::State &state) { whole_send(state, 4); }
void BM_WholeSend_x4(benchmark::State &state) { whole_send(state, 16); }
BENCHMARK(BM_WholeSend_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeSend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeSend_x4)->Unit(benchmark::kMillisecond);

// 500 blocks on short tracks that all lie at the same point.
void BM_PlacementsAtOnePoint(benchmark::State &state) {
    // Each track has its own pair of nodes, a0 and b0 for the first, so the 500 tracks cover each
    // other in place without being joined.
    cv::Layout l;
    for (int i = 0; i < 500; ++i) {
        l.nodes.push_back({n("a", i), {0, 0, 0}});
        l.nodes.push_back({n("b", i), {100, 0, 0}});
        cv::Edge e;
        e.id = n("e", i);
        e.a = n("a", i);
        e.b = n("b", i);
        e.geometry = cv::Straight{{0, 0}, {100, 0}};
        e.length_mm = 100;
        l.edges.push_back(std::move(e));
        cv::Section s;
        s.id = n("s", i);
        s.intervals = {{n("e", i), 0, 100}};
        s.ov_id = n("S", i);
        l.sections.push_back(std::move(s));
        cv::Block b;
        b.id = n("B", i);
        b.sections = {n("s", i)};
        b.side_a = {"A", {n("s", i)}, {n("s", i)}, std::nullopt};
        b.side_b = {"B", {n("s", i)}, {n("s", i)}, std::nullopt};
        b.ov_id = n("OB", i);
        l.blocks.push_back(std::move(b));
    }
    // Worked out once outside the loop; only the planning of the placements is timed.
    const cv::edit::blocks::TrackConnections links = cv::edit::blocks::connections(l);
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::ov::dispatch::plan_placements(l, links, "P").size());
}
BENCHMARK(BM_PlacementsAtOnePoint)->Unit(benchmark::kMillisecond);

// 1400 main edges in 600 sections give 2 edges a section and 2 sections a block, so a block covers
// 400 mm of the main line.
void BM_BlockLengths(benchmark::State &state) {
    const cv::Layout l = line(1500, 100, 600, 300, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::ov::measure_block_lengths(l).size());
}
BENCHMARK(BM_BlockLengths)->Unit(benchmark::kMillisecond);

} // namespace

// The names must match the registered benchmarks. In each pair the sizes differ by a factor of 4,
// so work growing linearly gives a ratio near 4 and quadratic work one near 16; 6.0 lies between.
int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"whole send: 4x size / base size", "BM_WholeSend_x4", "BM_WholeSend", 6.0},
            {"whole send: base size / quarter size", "BM_WholeSend", "BM_WholeSend_quarter", 6.0},
        });
}
