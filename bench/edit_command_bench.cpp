// Parsing and decoding edit commands as they arrive from clients: a module
// import of a whole large layout, a long polyline edge, a sculpted terrain,
// many buildings at once, a batch of a hundred commands and one piece. And
// the check of the bounds of their numbers that applying them starts with.

#include <string>

#include <benchmark/benchmark.h>

#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"

namespace {

using cv::edit::EditCommand;

// About 4 MiB: 30k nodes and edges, 5k sections and a small terrain.
cv::Layout module_layout() {
    cv::Layout l;
    l.name = "module";
    // x grows by 10.5 per node while y runs through 97 values from 0 to 312 and starts over, so
    // the coordinates vary in digits and length.
    for (int i = 0; i < 30000; ++i)
        l.nodes.push_back({"n" + std::to_string(i), {i * 10.5, (i % 97) * 3.25, 0}});
    // The edges close a ring: the modulo sends e29999 back to n0, so every edge names two nodes
    // that exist.
    for (int i = 0; i < 30000; ++i) {
        cv::Edge e;
        e.id = "e" + std::to_string(i);
        e.a = "n" + std::to_string(i);
        e.b = "n" + std::to_string((i + 1) % 30000);
        const double x = i * 10.5;
        // Odd edges are straights and even ones arcs, 15,000 of each, so the decoder meets both
        // shapes in turn.
        if (i % 2)
            e.geometry = cv::Straight{{x, 0.5}, {x + 10.5, 1.5}};
        else
            e.geometry = cv::Arc{{x, 360}, 360, i * 0.1, 1.5};
        e.length_mm = 10.5;
        e.source = cv::PieceRef{static_cast<std::size_t>(i), "24188", std::nullopt, ""};
        l.edges.push_back(std::move(e));
    }
    // Section i takes edges 6i to 6i + 5, so 5,000 sections cover the 30,000 edges once each,
    // s4999 ending with e29999. Changing one count means changing the others, or intervals name
    // edges that do not exist.
    for (int i = 0; i < 5000; ++i) {
        cv::Section s;
        s.id = "s" + std::to_string(i);
        s.address = static_cast<std::uint16_t>(i);
        for (int k = 0; k < 6; ++k)
            s.intervals.push_back({"e" + std::to_string(i * 6 + k), 0, 10.5});
        l.sections.push_back(std::move(s));
    }
    cv::Terrain t;
    for (int i = 0; i < 200; ++i)
        t.points.push_back({i * 5.0, i * 2.0, i * 0.5});
    l.terrain = std::move(t);
    return l;
}

// The layout's JSON is pasted in unescaped as the value of "module", so it must be one complete
// JSON value.
std::string import_text(const cv::Layout &l) {
    return R"({"op":"import_module","at":[0,0],"module":)" + cv::layout_to_json(l) + "}";
}

void run(benchmark::State &state, const std::string &text) {
    // The result lives inside the loop body, so freeing the decoded command is timed along with
    // decoding it.
    for (auto _ : state) {
        auto c = EditCommand::from_text(text);
        if (!c.ok())
            state.SkipWithError(c.error().c_str());
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The bounds of a decoded command's numbers.
void check(benchmark::State &state, const std::string &text) {
    // Decoding happens once, before the timed loop, and its value is taken directly: the text has
    // to be one that decodes.
    const EditCommand c = std::move(EditCommand::from_text(text)).value();
    for (auto _ : state) {
        auto st = cv::edit::check_command_values(c);
        if (!st.ok())
            state.SkipWithError(st.error().c_str());
        benchmark::DoNotOptimize(st);
    }
    // The loop does not read the text; counting its bytes puts this rate on the same scale as that
    // of run() for the same command.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Built on the first call and then shared by the decoding and the bounds benchmark. As an argument
// it is ready before either loop starts, so building it is not timed.
const std::string &import_module_text() {
    static const std::string text = import_text(module_layout());
    return text;
}

void BM_ImportModule(benchmark::State &state) { run(state, import_module_text()); }
BENCHMARK(BM_ImportModule)->Unit(benchmark::kMillisecond);
void BM_ImportModuleBounds(benchmark::State &state) { check(state, import_module_text()); }
BENCHMARK(BM_ImportModuleBounds)->Unit(benchmark::kMillisecond);

void BM_LongPolylineEdge(benchmark::State &state) {
    // The library may call a benchmark function several times to settle the iteration count; the
    // static keeps the text from being rebuilt each time.
    static const std::string text = [] {
        cv::Layout l;
        l.name = "line";
        l.nodes = {{"a", {0, 0, 0}}, {"b", {1, 0, 0}}};
        cv::Edge e;
        e.id = "e";
        e.a = "a";
        e.b = "b";
        cv::Polyline p;
        for (int i = 0; i < 100000; ++i)
            p.points.push_back({i * 0.75, (i % 113) * 0.125});
        e.geometry = std::move(p);
        e.length_mm = 75000;
        l.edges.push_back(std::move(e));
        return import_text(l);
    }();
    run(state, text);
}
BENCHMARK(BM_LongPolylineEdge)->Unit(benchmark::kMillisecond);

const std::string &set_terrain_text() {
    static const std::string text = [] {
        cv::edit::SetTerrain t;
        cv::Sculpt s{{0, 0}, 5, 400, 400, {}};
        s.tenths.resize(400 * 400);
        // Heights climb from -1000 to 1000 and start over: i = 0 gives -1000, i = 2000 gives 1000,
        // i = 2001 gives -1000 again. The cast comes before the subtraction because i is unsigned
        // and would wrap below zero.
        for (std::size_t i = 0; i < s.tenths.size(); ++i)
            s.tenths[i] = static_cast<std::int32_t>(i % 2001) - 1000;
        t.sculpt = std::move(s);
        for (int f = 0; f < 50; ++f) {
            cv::Forest forest;
            for (int k = 0; k < 40; ++k)
                forest.outline.push_back({f * 100.0 + k, k * 3.0});
            forest.per_m2 = 20;
            forest.mix = {{cv::TreeKind::spruce, 2}, {cv::TreeKind::birch, 1}};
            forest.max_mm = 120;
            t.forests.push_back(std::move(forest));
        }
        return EditCommand(std::move(t)).to_text();
    }();
    return text;
}

void BM_SetTerrain(benchmark::State &state) { run(state, set_terrain_text()); }
BENCHMARK(BM_SetTerrain)->Unit(benchmark::kMillisecond);
void BM_SetTerrainBounds(benchmark::State &state) { check(state, set_terrain_text()); }
BENCHMARK(BM_SetTerrainBounds)->Unit(benchmark::kMillisecond);

void BM_PlaceBuildings(benchmark::State &state) {
    static const std::string text = [] {
        cv::edit::PlaceBuildings p;
        // Ids are unique, while the part numbers repeat after 1,000 buildings, so each occurs ten
        // times.
        for (int i = 0; i < 10000; ++i)
            p.buildings.push_back(
                {"h" + std::to_string(i), "Faller", "130" + std::to_string(i % 1000), {i * 2.5, i * 0.5}, 90, {}, "", {}});
        return EditCommand(std::move(p)).to_text();
    }();
    run(state, text);
}
BENCHMARK(BM_PlaceBuildings)->Unit(benchmark::kMillisecond);

void BM_Batch100(benchmark::State &state) {
    static const std::string text = [] {
        cv::edit::Batch b{"many", {}};
        // Even places hold added pieces and odd ones moves, 50 of each. The commands are decoded
        // but not applied, so the edges they name need no layout behind them.
        for (int i = 0; i < 100; ++i) {
            if (i % 2)
                b.commands.push_back(cv::edit::Move{{"e" + std::to_string(i), "e1"}, 10, -5, 0, true});
            else
                b.commands.push_back(cv::edit::AddPiece{"roco-geoline", "61110", cv::EdgeEnd{"e" + std::to_string(i), cv::End::B}, 0, {}, {}});
        }
        return EditCommand(std::move(b)).to_text();
    }();
    run(state, text);
}
BENCHMARK(BM_Batch100)->Unit(benchmark::kMicrosecond);

void BM_AddPiece(benchmark::State &state) {
    static const std::string text =
        R"({"op":"add_piece","system":"roco-geoline","part_no":"61110","at":{"edge":"e1","end":"B"},"port":1})";
    run(state, text);
}
BENCHMARK(BM_AddPiece)->Unit(benchmark::kMicrosecond);

} // namespace
