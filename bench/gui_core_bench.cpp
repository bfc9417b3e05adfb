// The editor's edit path without a window: one edit with every check on a
// plan of 5,000 edges, the memory that 200 one-edge steps hold, and a
// frame's share of 100 queued remote edits; a client's one-piece move on
// 10,000 loose pieces with the next frame's logic; the save of a 4.7 MB
// plan and the autosave of a 10 MB one.

#include <malloc.h>

#include <filesystem>
#include <functional>

#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/fake_platform.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "plan_fixtures.hpp"

namespace {

using cv::gui::App;

// A headless editor, listening on `port` when one is given; with a file name, the plan is that file's in a
// folder of its own, beside the editor's settings folder.
struct Editor {
    cv::gui::test::TempDir dir;
    cv::gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
    explicit Editor(cv::Layout layout, std::optional<std::string> file_name = std::nullopt,
                    std::uint16_t port = 0) {
        (void)cv::tracklib::Library::global();
        cv::gui::Args args;
        args.no_start = true;
        args.port = port;
        if (file_name)
            platform.config = dir.path() / "config";
        app = std::make_unique<App>(platform, args, nullptr);
        app->replace_layout(std::move(layout), file_name ? std::optional(dir.path() / *file_name)
                                                         : std::nullopt);
    }
    cv::gui::Path file() const { return *app->layout_path(); }
};

cv::edit::EditCommand move_edge(std::string id, double dx) {
    cv::edit::Move m;
    m.edges = {std::move(id)};
    m.dx = dx;
    m.strand = false;
    return cv::edit::EditCommand(m);
}

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// One move through App::apply, with the step, layout_changed and all checks.
void BM_ApplyWithChecks(benchmark::State &state) {
    Editor ed(cv::gui::test::chain(static_cast<std::size_t>(state.range(0))));
    double dx = 1;
    for (auto _ : state) {
        auto r = ed.app->apply(move_edge("e1", dx));
        if (!r)
            state.SkipWithError(r.error().c_str());
        dx = -dx;
    }
    state.counters["edges"] = double(ed.app->layout().edges.size());
}
BENCHMARK(BM_ApplyWithChecks)->Arg(5000)->Unit(benchmark::kMillisecond);

// The heap that 200 steps of one edge each hold, against one more copy of
// the layout.
void BM_MemoryOf200Steps(benchmark::State &state) {
    for (auto _ : state) {
        Editor ed(cv::gui::test::chain(5000));
        const std::size_t before = heap_in_use();
        cv::Layout copy = ed.app->layout();
        const std::size_t one_layout = heap_in_use() - before;
        benchmark::DoNotOptimize(copy);
        const std::size_t start = heap_in_use();
        for (int i = 0; i < 200; ++i)
            (void)ed.app->apply(move_edge("e" + std::to_string(1 + i * 20), 1));
        const std::size_t steps = heap_in_use() - start;
        state.counters["layout_MB"] = double(one_layout) / 1e6;
        state.counters["steps_MB"] = double(steps) / 1e6;
        state.counters["steps_per_layout"] = double(steps) / double(one_layout);
    }
}
BENCHMARK(BM_MemoryOf200Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame's drain of 100 queued remote edits: stops at the 8 ms budget.
void BM_RemoteDrainPerFrame(benchmark::State &state) {
    Editor ed(cv::gui::test::chain(500));
    auto &queue = ed.app->sim_server->host_requests;
    std::size_t handled = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queue.clear();
        for (int i = 0; i < 100; ++i) {
            cv::server::host::Edit e;
            e.client = 0;
            e.command = *cv::json::parse(move_edge("e" + std::to_string(1 + i), 1).to_text());
            queue.push_back(std::move(e));
        }
        state.ResumeTiming();
        cv::gui::remote::handle_requests(*ed.app);
        handled += 100 - queue.size();
        ++frames;
    }
    state.counters["edits_per_frame"] = double(handled) / double(frames);
}
BENCHMARK(BM_RemoteDrainPerFrame)->Unit(benchmark::kMillisecond);

// Pieces of straight track 100 mm long in rows of 100, each on its own
// two nodes: `count` more pieces p<k>.1 after the `l.edges.size()` there.
void add_loose(cv::Layout &l, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = l.edges.size();
        const double x = static_cast<double>(n % 100) * 120.0, y = static_cast<double>(n / 100) * 60.0;
        const std::string a = "n" + std::to_string(n) + "a", b = "n" + std::to_string(n) + "b";
        l.nodes.push_back(cv::Node{a, {x, y, 0}});
        l.nodes.push_back(cv::Node{b, {x + 100, y, 0}});
        cv::Edge e = cv::test::straight("p" + std::to_string(n) + ".1", a, b, {x, y}, {x + 100, y});
        e.source.part_no = "24188";
        e.source.index = n;
        l.edges.push_back(std::move(e));
    }
}

cv::Layout loose_pieces(std::size_t count) {
    cv::Layout l = cv::new_layout("loose");
    add_loose(l, count);
    return l;
}

// A plan of straight track whose layout file is about `bytes` long.
cv::Layout plan_of_size(std::size_t bytes) {
    cv::Layout l = cv::new_layout("autosaved");
    add_loose(l, 1000);
    const std::size_t per_piece = cv::layout_to_json(l).size() / 1000;
    add_loose(l, bytes / per_piece - 1000);
    return l;
}

// One autosave of a changed 10 MB plan beside its file: the layout
// written whole through a temporary file.
void BM_GuiAutosave10MB(benchmark::State &state) {
    Editor ed(plan_of_size(10'000'000), "big.cv-layout.json");
    App &app = *ed.app;
    app.layout_dirty_extra = true;
    for (auto _ : state) {
        auto st = app.autosave();
        if (!st.ok())
            state.SkipWithError(st.error().c_str());
    }
    state.counters["MB"] =
        static_cast<double>(std::filesystem::file_size(cv::gui::autosave_path(ed.file()))) / 1e6;
}
BENCHMARK(BM_GuiAutosave10MB)->Unit(benchmark::kMillisecond);

// A one-piece move on 10,000 loose pieces through App::apply and the
// frame logic that follows. The canvas's own refresh is measured in
// canvas_bench.
void BM_EditorMoveOn10k(benchmark::State &state) {
    Editor ed(loose_pieces(10'000), "big.cv-layout.json");
    App &app = *ed.app;
    double dx = 1;
    for (auto _ : state) {
        if (auto r = app.apply(move_edge("p5000.1", dx)); !r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        app.logic();
        dx = -dx;
    }
    app.settle_checks();
    state.counters["issues"] = double(app.issues.size());
}
BENCHMARK(BM_EditorMoveOn10k)->Unit(benchmark::kMillisecond);

// An editor client on loopback of a headless editor, its Welcome taken.
struct EditorClient {
    Editor ed;
    cv::gui::test::LineClient client;
    explicit EditorClient(cv::Layout plan)
        : ed(std::move(plan), "big.cv-layout.json", cv::gui::test::free_port()),
          client(ed.app->sim_server->listen_addr->port) {
        client.send(R"({"type":"Hello","client":"bench","version":1,"role":"editor"})");
    }
    // The first line holding `marker`, the editor's frames running meanwhile.
    std::optional<std::string> until(std::string_view marker) {
        for (int frames = 0; frames < 100000; ++frames) {
            ed.app->logic();
            while (auto line = client.poll_line())
                if (line->find(marker) != std::string::npos)
                    return line;
        }
        return std::nullopt;
    }
    // The answer of one request, timed by `state`.
    void answered(benchmark::State &state, const std::function<std::string()> &request) {
        if (!until("Welcome"))
            return state.SkipWithError("no Welcome");
        std::size_t bytes = 0;
        for (auto _ : state) {
            client.send(request());
            auto answer = until("EditResult");
            if (!answer)
                return state.SkipWithError("no answer");
            bytes = answer->size();
        }
        state.counters["answer_kB"] = double(bytes) / 1e3;
    }
};

// The same move asked by an editor client on loopback, from its request
// to its answer: the frames' logic until the answer came, the edit's
// report, the rebuilt simulator and the new plan sent to the client.
void BM_EditorClientMoveOn10k(benchmark::State &state) {
    EditorClient c(loose_pieces(10'000));
    double dx = 1;
    c.answered(state, [&] {
        dx = -dx;
        return R"({"type":"Edit","request_id":1,"command":)" + move_edge("p5000.1", dx).to_text() + "}";
    });
}
BENCHMARK(BM_EditorClientMoveOn10k)->Unit(benchmark::kMillisecond);

// A client's save of a changed 4.7 MB plan, from its request to its answer.
void BM_EditorClientSaveOf4_7MB(benchmark::State &state) {
    EditorClient c(plan_of_size(4'700'000));
    c.answered(state, [&] {
        c.ed.app->layout_dirty_extra = true;
        return std::string(R"({"type":"History","action":"save","request_id":2})");
    });
}
BENCHMARK(BM_EditorClientSaveOf4_7MB)->Unit(benchmark::kMillisecond);

// The editor's save of a changed 4.7 MB plan to its file, as File › Save
// and a client's save do it: written whole through a temporary file.
void BM_EditorSaveOf4_7MB(benchmark::State &state) {
    Editor ed(plan_of_size(4'700'000), "big.cv-layout.json");
    App &app = *ed.app;
    for (auto _ : state) {
        app.layout_dirty_extra = true;
        if (auto st = app.save_for_client(); !st.ok()) {
            state.SkipWithError(st.error().c_str());
            break;
        }
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(ed.file())) / 1e6;
}
BENCHMARK(BM_EditorSaveOf4_7MB)->Unit(benchmark::kMillisecond);

} // namespace
