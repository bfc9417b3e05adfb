// cv-mcp as an assistant sees it: a tools/call round trip through the
// program to a running `cv-sim serve`, a file-mode edit with its save on a
// plan of 5,000 pieces, and 100 MB of input lines read through a pipe.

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

// 100 MB of notifications (no answers), each padded with blanks to the
// argument's length in bytes, then a ping whose answer ends the round. The
// pipe hands them over at most 64 KiB a read, so a long line arrives in
// many reads; the last size is one line far over the line limit.
void BM_InputLines(benchmark::State &state) {
    constexpr std::size_t kTotal = 100'000'000;
    const auto line_bytes = static_cast<std::size_t>(state.range(0));
    std::string line = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
    line.resize(line_bytes - 1, ' ');
    line.push_back('\n');
    std::string input;
    input.reserve(kTotal + line_bytes);
    while (input.size() < kTotal)
        input += line;
    mcp::test::McpProcess mcp({"--sim", "127.0.0.1:1"});
    for (auto _ : state) {
        mcp.send_raw(input);
        mcp.send(R"({"jsonrpc":"2.0","id":"end","method":"ping"})");
        for (;;) {
            auto l = mcp.line(600s);
            if (!l) {
                state.SkipWithError("no answer to the ping");
                return;
            }
            if (l->find(R"("id":"end")") != std::string::npos)
                break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    mcp.close_input();
    mcp.wait();
}
BENCHMARK(BM_InputLines)
    ->Arg(100)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Arg(100'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
