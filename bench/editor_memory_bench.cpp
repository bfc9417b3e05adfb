// The editor's memory over a series of edits on the club plans: the heap
// (and the resident set) that each edit adds in the whole editor, its frames
// included, against what the same edits add in an edit session alone, which
// is what the undo steps need. The difference is what the editor keeps per
// edit beyond its undo steps; it should be near zero.
//
// Edits are one-edge moves of edges spread over the plan, each followed by
// two frames (logic, panels and canvas on a renderer-less ImGui context);
// the first ten are not counted, as they fill the caches that are made once.
//
// Release, 10k club plan without scenery, 40 edits counted, per edit:
//   before: resident +175 kB, heap +68.3 kB, the session's steps +56.7 kB:
//           the resident set grew 118 kB an edit beyond the steps. heaptrack
//           found no list or cache growing with the edits; the heap beyond
//           the steps is 11.6 kB an edit. The rest was the heap itself: each
//           edit's copies of the plan's record lists (the checks' copy, the
//           simulators' builds, a few MB each) were freed into the heap,
//           where glibc had raised its mapping threshold after the first
//           such free, and the undo steps' small chunks, allocated between,
//           kept those pages resident.
//   after (blocks of 256 kB and more mapped and given back; the check
//           worker trims the heap after each run): resident +97 kB, heap
//           +68.9 kB, the steps +56.7 kB: 40 kB an edit beyond the steps.
//   this session, before (load 18, two runs): resident +255-319 kB, heap
//           +68.0 kB, the steps +56.8 kB; the main heap's resident set
//           +52-79 kB, and +247-287 kB still resident after malloc_trim.
//   after (the checks copy the plan on their thread from the steps'
//           chunks; the first four of these runs also with commands that
//           edited the layout in place, since left out; load 18-25):
//           resident +161-381 kB, heap +68.5-69.3 kB (11-13 kB beyond the
//           steps), the main heap's resident set +64-93 kB. The main heap
//           grows about as the heap in use; the rest of the resident
//           growth is in the other threads' malloc arenas (the checks'
//           threads), and a trim gives little of it back. With one arena
//           for all threads (glibc.malloc.arena_max=1) the resident set
//           grew 105 kB an edit, with two 128 kB, with four 75-233 kB (one,
//           one and three runs); but with fewer arenas the checks' threads
//           wait on each other's allocations (with two, a move took 10-13 %
//           longer end to end), so that is left as it is. heaptrack (120
//           edits against 40, the heap alive at the end): beyond the
//           steps' chunks only the findings, gap lists and draw lists,
//           which grow with the open gaps the moves make.
//   with the session's edits on its kept second layout (one more layout
//   held from the first edit on, the same for every edit after; none
//   copied or freed per edit), one run each, in turn, load 25-30:
//           57/0 before: resident +127 kB, heap +69.2 kB, the steps
//           +56.8 kB (12.4 kB beyond them); after: resident +53 kB, heap
//           +69.4 kB, the steps +57.0 kB (12.4 kB beyond them). 11/1 (20
//           edits) before: resident +26 kB, heap +33.6 kB, the steps
//           +25.8 kB; after: resident -816 kB, heap +39.7 kB, the steps
//           +31.7 kB (7.9 kB beyond them, 7.8 before).
//   later (Release, load 15-31, 57 copies without scenery, 40 edits):
//           resident +2 to +258 kB an edit over twelve runs of one build
//           (median 128), heap +68.1-69.5 kB (11-13 kB beyond the steps).
//           By mapping (/proc/self/smaps before and after the counted
//           edits, three runs): the main heap +62-92 kB an edit, the other
//           threads' arenas +95-251 kB, mapped blocks and stacks +6-15 kB.
//           malloc_stats in one such run: the other arenas' bytes in
//           use grew 0.3 MB in all, their system bytes 11 MB (one arena's
//           live data went from 2.4 MB to 0.1 MB while another's went from
//           0.1 MB to 2.5 MB): the growth is free space inside the arenas'
//           heaps left where data made on one thread moved to another's
//           arena, which the trim after each run does not give back.
//           Tried: the check worker copying the findings onto its own
//           thread, so that the check helpers' arenas hold nothing after a
//           run: resident +4 to +195 kB an edit over eight runs interleaved
//           with the build before (median 143): no difference beyond the
//           noise, so left out.
//   over ten minutes' worth of edits (300 counted, Release, 57 copies
//           without scenery, load 8-12): the steps +39.8 kB an edit, the
//           heap +54.1 kB (14.3 kB beyond the steps), the resident set
//           +55.9 and +23.1 kB (two runs): the arenas' free space stops
//           growing after the first few dozen edits and the resident set
//           then follows the heap in use. Each random move leaves two more
//           open ends, and the 14 kB beyond the steps are their findings,
//           gap lists and marks: with one piece moved to and fro instead,
//           the heap grew 0.13 kB an edit beyond the steps (35.2 kB against
//           35.3). With at most two arenas (MALLOC_ARENA_MAX=2) the 40-edit
//           row's resident set grew 76-114 kB an edit against 233-249 kB,
//           but the 300-edit row's 64.6 kB against 55.9: the same in the
//           long run, so the arenas are left as glibc sets them.
// The counters: the resident set after malloc_trim (what the heap keeps
// free but resident) and the main heap's own resident set (the GUI
// thread's arena), beside the whole.
//
// With scenery (57 copies) and on the plan a club made (copies 0:
// cv/testing/club_made.hpp, with its 50 trains), the editor as the window
// runs it (the simulators, the train preview and the ground built off the
// frame).

#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/core/job.hpp"
#include "app/core/remote/sim_worker.hpp"
#include "cv/base/check.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "once.hpp"

namespace {

using namespace cv;

// Bytes in use, mapped blocks included.
std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::size_t resident_bytes() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The resident bytes of the main heap (the GUI thread's arena; other
// threads' arenas are mappings of their own).
std::size_t main_heap_resident_bytes() {
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool in_heap = false;
    std::size_t kb = 0;
    while (std::getline(f, line)) {
        // A mapping's line starts with its address range; its fields with
        // their capitalised names.
        if (line.empty())
            continue;
        if (!std::isupper(static_cast<unsigned char>(line[0])))
            in_heap = line.ends_with("[heap]");
        else if (in_heap && line.starts_with("Rss:"))
            kb += std::stoul(line.substr(4));
    }
    return kb * 1024;
}

std::vector<edit::EditCommand> moves(const Layout &l, std::size_t count) {
    std::mt19937 rng(1);
    std::vector<edit::EditCommand> out;
    for (std::size_t i = 0; i < count; ++i) {
        edit::Move m;
        m.edges = {l.edges[rng() % l.edges.size()].id};
        m.dx = i % 2 ? 1 : -1;
        m.strand = false;
        out.emplace_back(std::move(m));
    }
    return out;
}

constexpr std::size_t kWarmEdits = 10;

// The copies argument of the plan a club made, in place of a generated one.
constexpr int kClubMade = 0;

struct PlanAndTrains {
    Layout plan;
    TrainsFile trains;
};

// The club's plan and its trains, unzipped and read.
PlanAndTrains club_made() {
    const test::TempDir dir("cv-memory-bench");
    const std::filesystem::path file = test::unzip_club_made(dir.path());
    auto plan = load_layout_file(file);
    CV_CHECK(plan.ok(), "the club's plan: " + (plan.ok() ? std::string() : plan.error()));
    auto trains = load_trains_file(dir.path() / "club57.cv-trains.json");
    CV_CHECK(trains.ok(), "the club's trains: " + (trains.ok() ? std::string() : trains.error()));
    return {std::move(*plan), std::move(*trains)};
}

// Arguments: the plan's copies of the club oval, scenery (1) or none (0),
// the edits counted.
void BM_EditorMemoryPerEdit(benchmark::State &state) {
    const auto &lib = tracklib::Library::global();
    test::ClubPlanOptions o;
    // Run once in the test command, a small plan of the same kind and a
    // few edits: the row's calls, no figure.
    o.copies = cv::bench_once::club_copies(static_cast<int>(state.range(0)));
    o.scenery = state.range(1) != 0;
    const auto counted = cv::bench_once::once() ? std::size_t{2} : static_cast<std::size_t>(state.range(2));
    const std::size_t warm = cv::bench_once::once() ? 1 : kWarmEdits;
    if (o.copies == kClubMade)
        if (const std::string missing = test::club_made_missing(); !missing.empty())
            return cv::bench_once::skip_unavailable(state, missing);
    for (auto _ : state) {
        PlanAndTrains made = o.copies == kClubMade ? club_made() : PlanAndTrains{test::club_plan(o), {}};
        Layout plan = std::move(made.plan);
        const std::vector<edit::EditCommand> edits = moves(plan, warm + counted);

        // The undo steps' own share: the same edits in a session alone.
        double steps = 0;
        {
            edit::EditSession s(lib, plan);
            for (std::size_t i = 0; i < warm; ++i)
                (void)s.apply(edits[i]);
            const std::size_t before = heap_in_use();
            for (std::size_t i = warm; i < edits.size(); ++i)
                (void)s.apply(edits[i]);
            steps = double(heap_in_use()) - double(before);
        }

        gui::test::FakePlatform platform;
        gui::Args args;
        args.no_start = true;
        args.port = 0;
        gui::App app(platform, args, nullptr);
        app.sim_off_frame = true;
        app.ground_keep.off_frame = true;
        app.replace_layout(std::move(plan), std::nullopt, std::move(made.trains));
        gui::test::Driver d(app);
        // A club plan's canvas holds more than 64k vertices a list, as the
        // GL renderer allows.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        auto edit_and_draw = [&](const edit::EditCommand &c) {
            if (auto r = app.apply(c); !r)
                state.SkipWithError(r.error().c_str());
            d.frames(2);
        };
        // The checks, the simulators' and the ground's builds and the jobs
        // that free what went all ended, and taken in by the frames: what
        // is measured is what the editor keeps, not what a build under way
        // holds for a moment (a ground build of the 10k plan with scenery
        // holds over 100 MB).
        auto settle = [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            do {
                app.settle_checks();
                d.frame();
                if (gui::jobs_running() == 0 && !app.sim_worker->busy() && !app.ground_keep.job)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (std::chrono::steady_clock::now() < until);
            state.SkipWithError("the editor's workers did not end");
        };
        for (std::size_t i = 0; i < warm; ++i)
            edit_and_draw(edits[i]);
        settle();
        const std::size_t resident_before = resident_bytes(), before = heap_in_use();
        const std::size_t main_before = main_heap_resident_bytes();
        for (std::size_t i = warm; i < edits.size(); ++i)
            edit_and_draw(edits[i]);
        settle();
        const double resident = double(resident_bytes()) - double(resident_before);
        const double main_heap = double(main_heap_resident_bytes()) - double(main_before);
        // What of it is free heap the allocator kept rather than gave back.
        (void)malloc_trim(0);
        const double trimmed = double(resident_bytes()) - double(resident_before);
        const double editor = double(heap_in_use()) - double(before);
        const double n = double(counted);
        state.counters["steps_kB_per_edit"] = steps / n / 1e3;
        state.counters["editor_kB_per_edit"] = editor / n / 1e3;
        state.counters["beyond_steps_kB_per_edit"] = (editor - steps) / n / 1e3;
        state.counters["rss_kB_per_edit"] = resident / n / 1e3;
        state.counters["rss_trimmed_kB_per_edit"] = trimmed / n / 1e3;
        state.counters["rss_main_heap_kB_per_edit"] = main_heap / n / 1e3;
        state.counters["edges"] = double(app.layout().edges.size());
    }
}
BENCHMARK(BM_EditorMemoryPerEdit)
    ->Args({test::kClubCopies10k, 0, 40})
    // About ten minutes of a planner's edits.
    ->Args({test::kClubCopies10k, 0, 300})
    ->Args({test::kClubCopies2k, 1, 20})
    ->Args({test::kClubCopies10k, 1, 300})
    ->Args({kClubMade, 1, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
