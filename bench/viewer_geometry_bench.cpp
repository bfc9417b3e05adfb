// Viewers of a club's plan in the real editor: the cv-gui program on a
// private Xvfb, the plan a club made (club57, its 50 trains with it) or the
// generated one of 57 boards with scenery, and `viewers` viewers of another
// account of this computer (of the user's own where the benchmark may not
// make one: it needs root) that each ask for the plan's geometry three
// times, putting the document together from its parts each time, while an
// editor client moves a piece of the plan now and then, as a user edits
// (edits:1), or while the plan rests (edits:0).
//
// Counters: `first_s`, the mean time from a viewer's ask to its first
// answer; `whole_s`, to the whole document put together; `pages`, the
// answers one document took; `refused`, answers that were an error (a reply
// too large among them); `rss_rest_mb`, the editor's resident set at rest
// before the viewers came; `rss_peak_mb`, its highest while they asked
// (sampled every 50 ms); `rss_after_mb`, 10 s after the last answer, and
// `rss_let_go_mb` a minute later, once the parts kept for their pages are
// let go.
//
// The issue's figures, before (club57 at rest 480 MB): four viewers of
// another account, three asks each, every answer "reply too large:
// 89927373 bytes" after 10.4-21.2 s, the editor's memory at 1.98 GB at its
// highest and 1.6 GB after.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "cv/json/parse.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/geometry_parts.hpp"
#include "cv/testing/other_account.hpp"
#include "cv/testing/temp_dir.hpp"
#include "once.hpp"
#include "real_editor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cv;
using bench::Clock;
using bench::ms_since;

// The generated plan's copies (small run once).
int generated_copies() { return cv::bench_once::club_copies(test::kClubCopies10k); }

// The club-made plan (0) or the generated one (1), in `dir`.
fs::path club_plan_in(const fs::path &dir, std::int64_t plan) {
    if (plan == 0)
        return test::unzip_club_made(dir);
    return test::write_club_plan(dir, {generated_copies(), true});
}

// A plain straight of the plan's middle board.
std::string middle_straight(std::int64_t plan) {
    if (plan == 0)
        return test::kClubMadePiece;
    return "p" + std::to_string(generated_copies() / 2 * test::kClubPiecesPerCopy + 116);
}

struct Viewer {
    std::unique_ptr<test::OtherAccountRelay> relay;
    std::unique_ptr<gui::test::LineClient> line;
    double first_s = 0, whole_s = 0;
    std::size_t pages = 0, refused = 0, wholes = 0;
    std::string failed; // why the first document that did not come together
};

// The next QueryResult's data, with the error answers counted; none when
// nothing came within two minutes.
std::optional<json::Value> answer(Viewer &v, const std::string &query) {
    v.line->send(query);
    while (auto l = v.line->line(120000)) {
        if (l->find(R"("type":"Error")") != std::string::npos) {
            ++v.refused;
            return std::nullopt;
        }
        if (!l->starts_with(R"({"type":"QueryResult")"))
            continue;
        auto parsed = json::parse(*l);
        if (!parsed.ok())
            return std::nullopt;
        json::Value data = *parsed->find("data");
        if (data.is_object() && data.find("error"))
            ++v.refused;
        return data;
    }
    return std::nullopt;
}

// Three asks a viewer; one when the benchmark runs once in the test command.
int asks_a_viewer() { return cv::bench_once::once() ? 1 : 3; }

void ask_three_times(Viewer &v) {
    for (int ask = 0; ask < asks_a_viewer(); ++ask) {
        const auto t0 = Clock::now();
        std::optional<json::Value> first = answer(v, R"({"type":"Query","what":"geometry"})");
        v.first_s += ms_since(t0) / 1000;
        if (!first || first->find("error"))
            continue;
        std::size_t pages = 1;
        auto whole = test::whole_geometry(
            std::move(*first),
            [&](const std::string &part, std::uint64_t since, std::uint64_t of) -> Result<json::Value> {
                auto page = answer(v, test::geometry_page_query(part, since, of));
                if (!page)
                    return fail("no page");
                return std::move(*page);
            },
            &pages);
        v.pages += pages;
        if (whole.ok()) {
            v.whole_s += ms_since(t0) / 1000;
            ++v.wholes;
        } else if (v.failed.empty()) {
            v.failed = whole.error();
        }
    }
}

void BM_RealViewersOfAClubPlan(benchmark::State &state) {
    const std::int64_t plan_kind = state.range(0);
    // Run once in the test command, a row is one viewer's one ask and no
    // waits for the memory to come back: enough to find a row that aborts.
    const bool once = cv::bench_once::once();
    const int viewers = once ? 1 : static_cast<int>(state.range(1));
    const bool editing = state.range(2) != 0;
    test::TempDir plans("cv-viewer-plans");
    fs::permissions(plans.path(), fs::perms::all);
    if (plan_kind == 0) {
        const std::string missing = test::club_made_missing();
        if (!missing.empty())
            return cv::bench_once::skip_unavailable(state, missing);
    }
    const fs::path plan = club_plan_in(plans.path(), plan_kind);
    const bool other_account = ::geteuid() == 0;
    for (auto _ : state) {
        bench::RealEditor e("cv-viewer-geometry", {"--layout", plan.string()}, {"CV_GUI_CAPTURE="});
        std::unique_ptr<bench::EditorClient> editor = bench::welcomed_client(e, "editor", std::chrono::minutes(3));
        if (!editor || !gui::test::wait_until([&] { return !e.g.running() || bench::shows_big_plan(e.g); },
                                               std::chrono::minutes(3)) ||
            !e.g.running()) {
            state.SkipWithError("the editor did not open the plan");
            return;
        }
        bench::until_editor_rests(e.g.pid());
        const double rest_mb = static_cast<double>(bench::resident_bytes(e.g.pid())) / (1 << 20);

        std::atomic<bool> sampling{true};
        std::atomic<std::size_t> peak{0};
        std::thread sampler([&] {
            while (sampling) {
                peak = std::max<std::size_t>(peak, bench::resident_bytes(e.g.pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::vector<Viewer> vs(static_cast<std::size_t>(viewers));
        for (std::size_t i = 0; i < vs.size(); ++i) {
            std::uint16_t port = e.port;
            if (other_account) {
                const fs::path own = plans.path() / ("viewer" + std::to_string(i));
                fs::create_directories(own);
                fs::permissions(own, fs::perms::all);
                vs[i].relay = std::make_unique<test::OtherAccountRelay>(e.port, own);
                port = vs[i].relay->port();
            }
            vs[i].line = std::make_unique<gui::test::LineClient>(port);
            vs[i].line->send(R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})");
        }
        // The user's assistant moves one piece to and fro while they ask
        // (edits:1), or the plan rests (edits:0, as the issue met it).
        std::atomic<bool> asking{true};
        const std::string piece = middle_straight(plan_kind);
        std::thread edits([&] {
            for (int i = 0; asking && editing; ++i) {
                (void)editor->answered(R"({"type":"Edit","command":{"op":"move","edges":[")" + piece +
                                       R"("],"dx":)" + (i % 2 ? "-1" : "1") + R"(,"dy":0,"strand":false})");
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
        });
        std::vector<std::thread> asks;
        for (Viewer &v : vs)
            asks.emplace_back([&v] { ask_three_times(v); });
        for (std::thread &t : asks)
            t.join();
        asking = false;
        edits.join();
        std::this_thread::sleep_for(std::chrono::seconds(once ? 1 : 10));
        const double after_mb = static_cast<double>(bench::resident_bytes(e.g.pid())) / (1 << 20);
        sampling = false;
        sampler.join();
        // The parts kept for pages nobody asks for any more are let go.
        std::this_thread::sleep_for(std::chrono::seconds(once ? 1 : 60));
        const double let_go_mb = static_cast<double>(bench::resident_bytes(e.g.pid())) / (1 << 20);

        double first = 0, whole = 0, pages = 0, refused = 0, wholes = 0;
        for (Viewer &v : vs) {
            if (!v.failed.empty())
                state.SetLabel(v.failed.substr(0, 200));
            first += v.first_s / asks_a_viewer();
            whole += v.wholes ? v.whole_s / static_cast<double>(v.wholes) : 0;
            pages += v.wholes ? static_cast<double>(v.pages) / asks_a_viewer() : 0;
            refused += static_cast<double>(v.refused);
            wholes += static_cast<double>(v.wholes);
            v.line.reset();
        }
        const double n = static_cast<double>(vs.size());
        state.counters["first_s"] = first / n;
        state.counters["whole_s"] = whole / n;
        state.counters["pages"] = pages / n;
        state.counters["refused"] = refused;
        state.counters["wholes"] = wholes;
        state.counters["rss_rest_mb"] = rest_mb;
        state.counters["rss_peak_mb"] = static_cast<double>(peak.load()) / (1 << 20);
        state.counters["rss_after_mb"] = after_mb;
        state.counters["rss_let_go_mb"] = let_go_mb;
        state.counters["other_account"] = other_account;
        vs.clear();
        editor.reset();
        (void)e.g.terminate();
    }
}
BENCHMARK(BM_RealViewersOfAClubPlan)
    ->ArgNames({"plan", "viewers", "edits"})
    ->Args({0, 4, 0})
    ->Args({0, 4, 1})
    ->Args({1, 4, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
