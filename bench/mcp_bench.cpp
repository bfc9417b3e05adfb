// cv-mcp as an assistant sees it: a tools/call round trip through the
// program to a running `cv-sim serve`, and a file-mode edit with its save on
// a plan of 5,000 pieces.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <regex>

#include <fmt/format.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "mcp_calls.hpp"

namespace {

using namespace cv;
using namespace std::chrono_literals;

// `tools/call sim_state` answered by the demo of `cv-sim serve` (aim: under
// 5 ms a call).
void BM_SimStateRoundTrip(benchmark::State &state) {
    mcp::test::McpProcess serve({"serve", "--demo", "--port", "0"}, CV_SIM_EXE);
    std::string err = serve.stderr_until(", time factor", 30s);
    std::smatch m;
    if (!std::regex_search(err, m, std::regex(R"(on (127\.0\.0\.1:\d+),)"))) {
        state.SkipWithError("cv-sim serve did not start");
        return;
    }
    mcp::test::McpProcess mcp({"--sim", m[1].str()});
    int id = 0;
    for (auto _ : state) {
        auto a = mcp::test::call(mcp, ++id, "sim_state", R"({"part":"trains"})");
        if (a.is_error) {
            state.SkipWithError(a.text.c_str());
            break;
        }
    }
    serve.terminate();
    serve.wait();
}
BENCHMARK(BM_SimStateRoundTrip)->Unit(benchmark::kMillisecond);

// 50 rows of 100 straight pieces of 100 mm.
Layout rows_of_pieces() {
    Layout l;
    l.name = "bench";
    for (int row = 0; row < 50; ++row)
        for (int i = 0; i <= 100; ++i)
            l.nodes.push_back(Node{fmt::format("n{}_{}", row, i), {i * 100.0, row * 60.0, 0}});
    for (int row = 0; row < 50; ++row)
        for (int i = 0; i < 100; ++i) {
            Edge e;
            e.id = fmt::format("e{}_{}", row, i);
            e.a = fmt::format("n{}_{}", row, i);
            e.b = fmt::format("n{}_{}", row, i + 1);
            e.geometry = Straight{{i * 100.0, row * 60.0}, {(i + 1) * 100.0, row * 60.0}};
            e.length_mm = 100;
            e.source.part_no = "24188";
            l.edges.push_back(std::move(e));
        }
    l.settings.systems = {"Maerklin H0 C"};
    return l;
}

// add_piece at an open end of the plan, then the file written by save. Until
// the edit commands are built the apply is refused before its own save, so
// the explicit save keeps the writing of the whole file in every round.
void BM_FileModeAddPieceWithSave(benchmark::State &state) {
    auto dir = std::filesystem::temp_directory_path() / fmt::format("cv-mcp-bench-{}", ::getpid());
    std::filesystem::create_directories(dir);
    auto path = dir / "bench.cv-layout.json";
    if (!save_layout_file(path, rows_of_pieces()).ok()) {
        state.SkipWithError("cannot write the plan");
        return;
    }
    mcp::test::McpProcess mcp({"--layout", path.string(), "--sim", "127.0.0.1:1"});
    int id = 0;
    for (auto _ : state) {
        (void)mcp::test::call(mcp, ++id, "add_piece", R"({"part_no":"24188","at":{"edge":"e0_99","end":"B"}})");
        auto saved = mcp::test::call(mcp, ++id, "save");
        if (saved.is_error) {
            state.SkipWithError(saved.text.c_str());
            break;
        }
    }
    mcp.close_input();
    mcp.wait();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FileModeAddPieceWithSave)->Unit(benchmark::kMillisecond);

} // namespace
