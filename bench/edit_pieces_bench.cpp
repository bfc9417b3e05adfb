// One `add_piece` at the open end of a 10k-edge layout, through the edit
// frame on a copy of the layout as the session applies it: the step a user
// or an assistant repeats piece after piece. And batches of many pieces
// sent as one edit, as a client sends a whole plan: free-standing ones and
// ones laid end to end. The time per piece stays the same from 1,000 to
// 5,000 pieces; the whole edit of 5,000, as the server takes it, stays well
// under 2 s.

#include <string>

#include <benchmark/benchmark.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/session.hpp"
#include "cv/json/parse.hpp"
#include "ratios.hpp"

namespace {

// 10,000 straights of 188 mm in rows of 100, each its own placed piece,
// open at the two ends of the whole run.
cv::Layout long_run() {
    cv::Layout l;
    l.name = "run";
    constexpr int kEdges = 10000;
    auto at = [](int i) { return cv::Vec3{(i % 100) * 188.0, (i / 100) * 300.0, 0}; };
    for (int i = 0; i <= kEdges; ++i)
        l.nodes.push_back({"n" + std::to_string(i), at(i)});
    for (int i = 0; i < kEdges; ++i) {
        cv::Edge e;
        e.id = "e" + std::to_string(i);
        e.a = "n" + std::to_string(i);
        e.b = "n" + std::to_string(i + 1);
        e.geometry = cv::Straight{at(i).xy(), at(i + 1).xy()};
        e.length_mm = 188;
        e.source = cv::PieceRef{static_cast<std::size_t>(i + 1), "24188", std::nullopt, ""};
        l.edges.push_back(std::move(e));
    }
    l.track_ends = {{"n0", false}, {"n" + std::to_string(kEdges), false}};
    return l;
}

void BM_AddPieceAtTheEndOf10kEdges(benchmark::State &state) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    const cv::edit::Extensions ext;
    const cv::Layout base = long_run();
    cv::edit::AddPiece add;
    add.system = "Maerklin H0 C";
    add.part_no = "24188";
    add.at = cv::EdgeEnd{"e9999", cv::End::B};
    const cv::edit::EditCommand cmd(add);
    for (auto _ : state) {
        cv::Layout copy = base;
        auto r = cv::edit::apply_command(copy, lib, ext, cmd);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AddPieceAtTheEndOf10kEdges)->Unit(benchmark::kMillisecond);

// A batch of `n` straights, each laid free at a pose of its own, 300 mm
// apart in rows of 100 so that no two ends meet.
cv::json::Value free_piece_batch(int n) {
    std::string text = R"({"op":"batch","name":"plan","commands":[)";
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":)" +
                std::to_string((i % 100) * 300) + R"(,"y":)" + std::to_string((i / 100) * 300) +
                R"(},"heading":0}})";
    }
    text += "]}";
    return std::move(cv::json::parse(text)).value();
}

// A batch of `n` pieces laid end to end: a straight at the origin, then
// curves turning left and right in turn, turnouts and straights, each
// attached at the far end of the piece before.
cv::json::Value chained_piece_batch(int n) {
    std::string text = R"({"op":"batch","name":"plan","commands":[)"
                       R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":0}})";
    // Each part, the port it is attached by, and where the next one goes
    // on: the far end of its edge (a curve attached by its second point
    // runs from its end B to its end A) or of a turnout's straight road.
    struct Next {
        const char *part_no;
        int port;
        const char *road;
        const char *far;
    };
    const Next parts[] = {{"24130", 0, "", "B"}, {"24611", 0, ".straight", "B"}, {"24188", 0, "", "B"},
                          {"24130", 1, "", "A"}, {"24611", 0, ".straight", "B"}, {"24188", 0, "", "B"}};
    std::string at = R"({"edge":"p1","end":"B"})";
    for (int i = 1; i < n; ++i) {
        const Next &next = parts[(i - 1) % std::size(parts)];
        text += R"(,{"op":"add_piece","system":"Maerklin H0 C","part_no":")" + std::string(next.part_no) +
                R"(","port":)" + std::to_string(next.port) + R"(,"at":)" + at + "}";
        at = R"({"edge":"p)" + std::to_string(i + 1) + next.road + R"(","end":")" + next.far + R"("})";
    }
    text += "]}";
    return std::move(cv::json::parse(text)).value();
}

// The whole edit as the server takes it from an editor client: decoded from
// JSON, applied to an empty plan's session, and its report built (the
// report and the checks see the whole plan once).
void whole_edit(benchmark::State &state, const cv::json::Value &batch, int n) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    for (auto _ : state) {
        state.PauseTiming();
        cv::Layout empty;
        empty.name = "empty";
        cv::edit::EditSession session(lib, std::move(empty));
        state.ResumeTiming();
        auto r = session.apply_json(batch);
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        cv::json::Value reply = cv::edit::reply_json(session, *r);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["per_piece"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The pieces alone: the decoded batch through the frame on an empty plan.
void pieces(benchmark::State &state, const cv::json::Value &batch, int n) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    const cv::edit::Extensions ext;
    const cv::edit::EditCommand cmd = std::move(cv::edit::EditCommand::from_json(batch)).value();
    for (auto _ : state) {
        cv::Layout l;
        auto r = cv::edit::apply_command(l, lib, ext, cmd);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        l = {};
        state.ResumeTiming();
    }
    state.counters["per_piece"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BatchOf1000FreePieces(benchmark::State &state) { pieces(state, free_piece_batch(1000), 1000); }
void BM_BatchOf5000FreePieces(benchmark::State &state) { pieces(state, free_piece_batch(5000), 5000); }
void BM_BatchOf1000ChainedPieces(benchmark::State &state) { pieces(state, chained_piece_batch(1000), 1000); }
void BM_BatchOf5000ChainedPieces(benchmark::State &state) { pieces(state, chained_piece_batch(5000), 5000); }
void BM_EditOf5000FreePieces(benchmark::State &state) { whole_edit(state, free_piece_batch(5000), 5000); }
void BM_EditOf5000ChainedPieces(benchmark::State &state) { whole_edit(state, chained_piece_batch(5000), 5000); }
BENCHMARK(BM_BatchOf1000FreePieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchOf5000FreePieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchOf1000ChainedPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchOf5000ChainedPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditOf5000FreePieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditOf5000ChainedPieces)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Five times the pieces, about five times the time: what each piece
    // costs does not grow with the pieces before it, only the index's
    // tables, five times as large, miss the caches a little more often.
    return cv::bench::run_with_ratios(argc, argv,
                                      {
                                          {"5,000 free pieces / 1,000", "BM_BatchOf5000FreePieces",
                                           "BM_BatchOf1000FreePieces", 6.0},
                                          {"5,000 chained pieces / 1,000", "BM_BatchOf5000ChainedPieces",
                                           "BM_BatchOf1000ChainedPieces", 6.0},
                                      });
}
