// The simulator and the layout view of a club plan after an edit, as the
// editor and `cv-sim serve --edit` rebuild them for their clients: the 10k
// club plan (10,089 pieces, 11,058 edges, 969 turnouts) and the 2k one,
// without their scenery (whose ground is another cache's), one piece moved
// by 1 mm through the edit command.
//
// `Sim::create` after the edit, built after the simulator before it, keeps
// the fouling areas of the junctions the move left alone; `Fresh` measures
// them all, as a plan just opened. The first layout document after the
// edit takes over the elements of the edges and turnouts the move left
// alone from the document before; `Uncarried` writes them all.
//
// Release, this machine with six builds beside it (load 15 on 15 cores,
// so noisy): Sim::create of the 10k plan 67 ms fresh (the build of every
// editor rebuild before), 15–16 ms after the one before. Fresh, the profile
// is hypot 40 % and junction_fouling_area 10 % (the junction walk), then
// memcmp 10 % (id maps); kept, GapWalk::run 10 % (blocks' gap walk),
// IdMap::find 9 %, memcmp 8 %, malloc and free. The first document: 157–181
// ms uncarried, 90–112 ms carried; of a carried one the sections and
// blocks take 73 ms (6,156 sections and 2,052 blocks written anew each
// time), the lookups 14 ms, the turnouts 12 ms, the edges 6 ms.
//   after (load 17-27 on 15 cores): the first document carried 37-45 ms,
//   uncarried 123-191 ms: the sections and blocks whose records and edges
//   read the same are taken over from the document before, as the edges
//   and turnouts are.
//   after (Release, load 8-13 on 15 cores, medians of three, two runs,
//   each beside the build before in turn): Sim::create of the 10k plan
//   after the one before 13.4-14.4 ms (16.4-24.0 before), fresh 53.9 ms
//   (60.3-61.1), the 2k plan 1.88-2.02 ms (2.55-2.60); the first document
//   carried 25.3-27.4 ms (32.0-33.5). Kept, the profile is build_blocks
//   51 % (its gap walks half of it: GapWalk::run, 2,622 walks of 15 edges
//   on average), LayoutIndex::build 17 %, index_by_edge 6 %, piece_groups
//   5 % (12 % before: it hashed every edge id for the turnouts' first
//   legs), crossing_areas 5 %, to_edge_interval 4 %. build_blocks looks
//   each section's stretches up once (they were looked up again for
//   every block, walk and pruned section) and asks only the blocks with
//   gaps on a section's edge whether it lies in theirs. Taking the walks
//   over from the build before was tried and measured slower (15.8 against
//   14.0 ms at best): checking that a walk's edges, their nodes' edge ends
//   and turnouts and their stops read the same costs what the walk does.
//   Then the crossing areas group the edges by piece with a stable sort,
//   not a map of every piece: kept 12.4-16.0 ms, fresh 53.4-55.9 ms, the
//   2k plan 2.17-2.93 ms (load 8-13, the build before 17.6-31.2, 62.7-75.0
//   and 2.21-2.65 ms in the same runs).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/sim/layout_view.hpp"
#include "cv/sim/lib.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "first_document.hpp"
#include "once.hpp"
#include "cv/tracklib/library.hpp"

namespace {

struct Edited {
    cv::Layout before, after;
    cv::TrainsFile trains; // of the club-made plan
    cv::Layout moved;      // the club-made plan with the same straight moved by 1 mm
};

// The club plan of `copies` ovals, and the same with the piece of one edge
// in the middle of the plan moved by 1 mm.
const Edited &edited(int copies) {
    copies = cv::bench_once::club_copies(copies); // run once, a small plan of the same kind
    static std::map<int, Edited> plans;
    auto it = plans.find(copies);
    if (it != plans.end())
        return it->second;
    Edited e;
    e.before = cv::test::club_plan({.copies = copies, .scenery = false});
    e.after = e.before;
    cv::edit::Move m;
    m.edges = {e.after.edges[e.after.edges.size() / 2].id};
    m.dx = 1;
    m.strand = false;
    auto moved = cv::edit::apply_command(e.after, cv::tracklib::Library::global(),
                                         cv::edit::Extensions::make(), cv::edit::EditCommand(m));
    if (!moved.ok())
        std::abort();
    return plans.emplace(copies, std::move(e)).first->second;
}

void time_create(benchmark::State &state, int copies, bool after_the_one_before) {
    const Edited &e = edited(copies);
    auto was = cv::sim::Sim::create(e.before, cv::sim::SimConfig{});
    if (!was.ok())
        return state.SkipWithError(was.error().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        cv::Layout copy = e.after; // the owner hands over a copy of its plan
        state.ResumeTiming();
        std::optional<cv::Result<cv::sim::Sim>> sim;
        sim.emplace(cv::sim::Sim::create(std::move(copy), cv::sim::SimConfig{},
                                         after_the_one_before ? &*was : nullptr));
        benchmark::DoNotOptimize(*sim);
        state.PauseTiming();
        sim.reset();
        state.ResumeTiming();
    }
}

// The plan a club made (cv/testing/club_made.hpp), and the same with one
// plain straight of its middle board deleted through the edit command.
const Edited &club_made_deleted() {
    static const Edited plans = [] {
        cv::test::TempDir dir("cv-sim-club-made");
        auto loaded = cv::load_layout_file(cv::test::unzip_club_made(dir.path()));
        if (!loaded.ok())
            std::abort();
        auto trains = cv::load_trains_file(dir.path() / "club57.cv-trains.json");
        if (!trains.ok())
            std::abort();
        Edited e;
        e.before = std::move(*loaded);
        e.trains = std::move(*trains);
        e.after = e.before;
        const auto &lib = cv::tracklib::Library::global();
        const cv::edit::Extensions x = cv::edit::Extensions::make();
        auto deleted = cv::edit::apply_command(e.after, lib, x,
                                               cv::edit::EditCommand(cv::edit::Delete{{cv::test::kClubMadePiece}, false}));
        e.moved = e.before;
        cv::edit::Move m;
        m.edges = {cv::test::kClubMadePiece};
        m.dx = 1;
        m.strand = false;
        auto moved = cv::edit::apply_command(e.moved, lib, x, cv::edit::EditCommand(m));
        if (!deleted.ok() || !moved.ok())
            std::abort();
        return e;
    }();
    return plans;
}

enum class ClubMadeEdit { move, remove, undo };

// The build after an edit of the club-made plan, after the simulator of the
// plan before it: the straight moved, deleted, or the delete undone (the
// plan with it again, after the simulator of the one without, and given the
// track parts of the one it replaced, as the editor's worker keeps them).
// With `placed`, its 50 trains placed as the editor places them on its
// clients' simulator.
void time_club_made_build(benchmark::State &state, ClubMadeEdit edit, bool placed) {
    const Edited &e = club_made_deleted();
    auto was = cv::sim::Sim::create(e.before, cv::sim::SimConfig{});
    std::optional<cv::sim::TrackParts> earlier;
    if (was.ok() && edit == ClubMadeEdit::undo) {
        auto deleted = cv::sim::Sim::create(e.after, cv::sim::SimConfig{}, &*was);
        earlier = cv::sim::take_track_parts(*was);
        was = std::move(deleted);
    }
    if (!was.ok())
        return state.SkipWithError(was.error().c_str());
    const cv::Layout &to = edit == ClubMadeEdit::move ? e.moved : edit == ClubMadeEdit::remove ? e.after : e.before;
    for (auto _ : state) {
        state.PauseTiming();
        cv::Layout copy = to;
        state.ResumeTiming();
        std::optional<cv::Result<cv::sim::Sim>> sim;
        sim.emplace(cv::sim::Sim::create(std::move(copy), cv::sim::SimConfig{}, &*was, earlier ? &*earlier : nullptr));
        if (placed && sim->ok()) {
            cv::sim::Sim &s = **sim;
            s.set_trains(e.trains);
            for (const cv::Placement &p : e.trains.placements)
                benchmark::DoNotOptimize(s.place_with_trains(e.trains, p));
            benchmark::DoNotOptimize(s.place_road_vehicles(e.trains));
            s.tick();
        }
        benchmark::DoNotOptimize(*sim);
        state.PauseTiming();
        sim.reset();
        state.ResumeTiming();
    }
}

void time_first_document(benchmark::State &state, int copies, bool carried) {
    const Edited &e = edited(copies);
    auto was = cv::sim::Sim::create(e.before, cv::sim::SimConfig{});
    if (!was.ok())
        return state.SkipWithError(was.error().c_str());
    benchmark::DoNotOptimize(cv::sim::view::layout_json(*was));
    auto sim = cv::sim::Sim::create(e.after, cv::sim::SimConfig{}, carried ? &*was : nullptr);
    if (!sim.ok())
        return state.SkipWithError(sim.error().c_str());
    cv::bench::time_first_documents(state, *sim);
}

// The "state" answer a client's query gets of the 10k plan's simulator at
// rest: the report and its line, as the server sends it.
//   0.70 ms, 335 kB (load 6); in the editor the answer cost 3-5 ms of a
//   frame, its report copied to add the server's members and freed again.
void BM_StateAnswerClub10k(benchmark::State &state) {
    auto sim = cv::sim::Sim::create(edited(cv::test::kClubCopies10k).before, cv::sim::SimConfig{});
    if (!sim.ok())
        return state.SkipWithError(sim.error().c_str());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string line =
            cv::protocol::ServerMsg(cv::protocol::msg::QueryResult{"state", sim->state_report()}).to_line();
        bytes = line.size();
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateAnswerClub10k)->Unit(benchmark::kMillisecond);

void BM_SimCreateClub10k(benchmark::State &s) { time_create(s, cv::test::kClubCopies10k, true); }
void BM_SimCreateClub10kFresh(benchmark::State &s) { time_create(s, cv::test::kClubCopies10k, false); }
void BM_SimCreateClub2k(benchmark::State &s) { time_create(s, cv::test::kClubCopies2k, true); }
void BM_LayoutJsonFirstClub10k(benchmark::State &s) { time_first_document(s, cv::test::kClubCopies10k, true); }
void BM_LayoutJsonFirstClub10kUncarried(benchmark::State &s) {
    time_first_document(s, cv::test::kClubCopies10k, false);
}
void BM_SimCreateClubMade(benchmark::State &s) {
    time_club_made_build(s, static_cast<ClubMadeEdit>(s.range(0)), s.range(1) != 0);
}
BENCHMARK(BM_SimCreateClub10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimCreateClubMade)
    ->ArgNames({"edit", "placed"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimCreateClub10kFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimCreateClub2k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonFirstClub10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonFirstClub10kUncarried)->Unit(benchmark::kMillisecond);

} // namespace
