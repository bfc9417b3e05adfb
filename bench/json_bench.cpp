// Parsing and writing a layout-shaped document of about 22 MB, timed in the
// same run against the tree libraries it is measured by: simdjson's DOM
// parse, RapidJSON's Document::Parse and PrettyWriter, and nlohmann-json's
// parse and dump(2). The peak memory of one parsed tree is counted by the
// allocation hooks below and reported as counters of BM_Parse.
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <type_traits>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "ratios.hpp"

namespace {
// While counting: bytes held through operator new, and the most held since
// counting began. Off while the clock runs, so every library's allocations
// cost the same as without the hooks.
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Counts the usable size of the block, not the size asked for, because release() can learn only
// the former from a pointer. Both sides must use the same measure, or the live count would drift.
void note_alloc(void *p) {
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    // Raises the peak without a lock. When the exchange fails, peak is reloaded with the stored
    // value, so the loop ends as soon as this thread has stored its figure or another has stored
    // one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
// Out of line, so that the compiler does not see free() meet a pointer from
// operator new where the hooks are inlined.
[[gnu::noinline]] void release(void *p) {
    // The size has to be read before free(), since the block may not be examined afterwards.
    if (g_counting.load(std::memory_order_relaxed))
        g_live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void *operator new(std::size_t n) {
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // give a non-null pointer even for zero bytes. Asking for one byte avoids that.
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void operator delete(void *p) noexcept {
    if (p)
        release(p);
}
// The size passed by the compiler is ignored: the count relies on malloc_usable_size, so both
// forms of delete take the same path.
void operator delete(void *p, std::size_t) noexcept {
    operator delete(p);
}
// The nothrow forms too (simdjson's parser takes one): left to a
// sanitizer's own, they would hand free() a pointer of its operator new.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    // Same zero-size rule as above, but a failure is handed back as null instead of thrown, and
    // null is not counted.
    void *p = std::malloc(n ? n : 1);
    if (p)
        note_alloc(p);
    return p;
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    operator delete(p);
}

namespace {

using cv::json::Member;
using cv::json::Value;

// Built by appending: GCC 12 warns falsely on literal + std::string at -O3.
std::string id(const char *prefix, int n) {
    std::string s(prefix);
    s.append(std::to_string(n));
    return s;
}

Value vec3(double x, double y, double z) {
    return cv::json::make_object({{"x", x}, {"y", y}, {"z", z}});
}

// Builds the document on the first call and keeps it for the rest of the process, so the
// benchmarks all work on identical text. Callers fetch it before their timed loop, which keeps the
// building out of the figures.
const std::string &layout_text() {
    static const std::string text = [] {
        cv::json::Array nodes, edges, turnouts, buildings;
        for (int i = 0; i < 10000; ++i)
            nodes.push_back(cv::json::make_object(
                {{"id", id("n", i)}, {"pos", vec3(i * 1.25, i * 0.5 - 300.0, 12.5)}}));
        for (int i = 0; i < 20000; ++i) {
            cv::json::Array points;
            for (int k = 0; k < 24; ++k)
                points.push_back(
                    cv::json::make_object({{"x", i * 0.1 + k * 7.31}, {"y", k * 0.913}}));
            // The polyline test comes first, then odd and even decide the rest. From i = 0 the
            // kinds run arc, straight, polyline, straight, arc, polyline and then repeat, so each
            // makes up about a third of the edges. The 24 points are built for every edge but used
            // by polylines only.
            Value geom = i % 3 == 2
                             ? cv::json::make_object({{"kind", "polyline"}, {"points", points}})
                         : i % 2 ? cv::json::make_object({{"kind", "straight"},
                                                          {"from", vec3(i * 0.1, 2.0, 0)},
                                                          {"to", vec3(i * 0.1 + 188.3, 2.0, 0)}})
                                 : cv::json::make_object({{"kind", "arc"},
                                                          {"centre", vec3(100.5, -360.0, 0)},
                                                          {"radius", 360.0},
                                                          {"start_deg", i * 0.37},
                                                          {"sweep_deg", 30.0}});
            // The nodes form a ring: edge 0 joins n0 to n1, and edge 9999 joins n9999 back to n0.
            // Edges from 10000 on go round the same ring again, so every node id named here
            // exists.
            edges.push_back(cv::json::make_object(
                {{"id", id("p", i) + ".1"},
                 {"a", id("n", i % 10000)},
                 {"b", id("n", (i + 1) % 10000)},
                 {"geometry", geom},
                 {"length_mm", 188.3},
                 {"height_a", 0.0},
                 {"height_b", 1.5},
                 {"source", cv::json::make_object({{"index", i}, {"part_no", "24188"}})},
                 {"layer", "main"}}));
        }
        // The address wraps at 2048, so t2048 has address 0 again, as t0 does. The ids and nodes
        // do not repeat.
        for (int i = 0; i < 3000; ++i)
            turnouts.push_back(cv::json::make_object(
                {{"id", id("t", i)},
                 {"node", id("n", i)},
                 {"part_no", "24611"},
                 {"ports", cv::json::Array{cv::json::make_object({{"address", i % 2048}})}},
                 {"default_position", "straight"}}));
        // The names hold quotation marks and a letter outside ASCII, so the text contains escapes
        // and multi-byte UTF-8 and not just plain strings.
        for (int i = 0; i < 2000; ++i)
            buildings.push_back(cv::json::make_object(
                {{"id", id("b", i)},
                 {"kit", cv::json::make_object({{"maker", "Faller"}, {"part_no", id("130", i)}})},
                 {"pos", vec3(i * 3.0, 50.0, 0)},
                 {"rotation_deg", 90.0},
                 {"name", "Bahnhof \"Süd\" " + std::to_string(i)}}));
        Value root = cv::json::make_object({{"format_version", 1},
                                            {"name", "bench"},
                                            {"nodes", nodes},
                                            {"edges", edges},
                                            {"turnouts", turnouts},
                                            {"buildings", buildings}});
        // The indented form is what gets parsed, so each parser's time includes skipping the white
        // space.
        return cv::json::to_string(root, true);
    }();
    return text;
}

// Counts from zero, so the tree's own release after the peak may take the
// count below zero (wrapping); only the peak is read.
std::size_t parsed_tree_peak(const std::string &text) {
    // Both counts are cleared before counting is switched on. The text already exists by then, so
    // it is not part of the peak.
    g_live.store(0);
    g_peak.store(0);
    g_counting.store(true);
    std::size_t peak = 0;
    {
        auto v = cv::json::parse(text);
        benchmark::DoNotOptimize(v);
        // Taken while the tree is still alive. It is the highest point during the parse, so
        // anything the parser held for a while through operator new is included, not just the
        // finished tree.
        peak = g_peak.load();
    }
    g_counting.store(false);
    return peak;
}

void BM_Parse(benchmark::State &state) {
    const std::string &text = layout_text();
    // Measured before the loop, so counting is off again when the clock runs and the hooks cost no
    // more than a test of the flag.
    std::size_t peak = parsed_tree_peak(text);
    for (auto _ : state) {
        auto v = cv::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["tree_peak_MB"] = static_cast<double>(peak) / 1e6;
    // Bytes of memory per byte of text: a 22 MB text with a 44 MB peak would give 2.
    state.counters["peak_per_text"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

// The tree is parsed once outside the loop, so only writing is timed, including allocating and
// freeing the output string. Throughput is based on the bytes written, so pretty and compact are
// each measured by their own output size.
void write_bench(benchmark::State &state, bool pretty) {
    auto v = cv::json::parse(layout_text());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out = cv::json::to_string(*v, pretty);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
void BM_WritePretty(benchmark::State &state) {
    write_bench(state, true);
}
// Protocol lines: no white space.
void BM_WriteCompact(benchmark::State &state) {
    write_bench(state, false);
}

void BM_SimdjsonParse(benchmark::State &state) {
    // simdjson may read past the end of its input and needs spare bytes there, which padded_string
    // provides. The copy is made before the loop and is not timed.
    simdjson::padded_string text(layout_text());
    // One parser serves all iterations, so its buffers are reused. The element refers to memory
    // the parser owns and is valid only until the next parse, which is why doc lives inside the
    // loop body.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(text).get(doc) != simdjson::SUCCESS)
            state.SkipWithError("simdjson refused the text");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RapidjsonParse(benchmark::State &state) {
    const std::string &text = layout_text();
    for (auto _ : state) {
        // A new Document in each iteration, so allocating and releasing the tree is timed, as it
        // is in BM_Parse.
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        if (d.HasParseError())
            state.SkipWithError("RapidJSON refused the text");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Shared by both RapidJSON writers, with W choosing the format. The buffer is new in each
// iteration, so its growth is timed like that of the strings the other writers return.
template <class W> void rapidjson_write_bench(benchmark::State &state) {
    rapidjson::Document d;
    d.Parse(layout_text().data(), layout_text().size());
    std::size_t size = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buf;
        W w(buf);
        // Has to be if constexpr: the plain Writer has no SetIndent, so an ordinary if would not
        // compile for it. Two spaces match nlohmann's dump(2) in place of PrettyWriter's default
        // of four.
        if constexpr (std::is_same_v<W, rapidjson::PrettyWriter<rapidjson::StringBuffer>>)
            w.SetIndent(' ', 2);
        d.Accept(w);
        size = buf.GetSize();
        benchmark::DoNotOptimize(buf.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
void BM_RapidjsonPretty(benchmark::State &state) {
    rapidjson_write_bench<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state);
}
void BM_RapidjsonCompact(benchmark::State &state) {
    rapidjson_write_bench<rapidjson::Writer<rapidjson::StringBuffer>>(state);
}

void BM_NlohmannParse(benchmark::State &state) {
    const std::string &text = layout_text();
    for (auto _ : state) {
        // Needs no error check of its own, since nlohmann's parse throws on malformed text by
        // default.
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDump(benchmark::State &state) {
    // Parsed ahead of the loop, so only dump is timed.
    auto v = nlohmann::json::parse(layout_text());
    for (auto _ : state) {
        std::string out = v.dump(2);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * layout_text().size()));
}

// Each benchmark is registered under its function's name, and the table in main refers to it by
// that name as a string. Rename one and the table must follow; adding an Arg would also change the
// name, by a suffix.
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidjsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidjsonPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidjsonCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

} // namespace

// This program has its own main, so it must not be combined with BENCHMARK_MAIN. Each row holds a
// label, then the two benchmarks in the order the label names them, then a number.
int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"parse / RapidJSON parse", "BM_Parse", "BM_RapidjsonParse", 1.0},
            {"parse / simdjson parse", "BM_Parse", "BM_SimdjsonParse", 2.5},
            {"parse / nlohmann parse", "BM_Parse", "BM_NlohmannParse", 1.0},
            {"pretty write / RapidJSON pretty", "BM_WritePretty", "BM_RapidjsonPretty", 1.0},
            {"pretty write / nlohmann dump(2)", "BM_WritePretty", "BM_NlohmannDump", 1.0},
            {"compact write / pretty write", "BM_WriteCompact", "BM_WritePretty", 1.0},
            {"compact write / RapidJSON compact", "BM_WriteCompact", "BM_RapidjsonCompact", 1.0},
        });
}
