// The terrain tool's work per frame on a 6 × 3 m board at 1:87: one brush
// step (the raise on the stroke's copy, the ground with its brush work
// built again, shaded into the picture's pixels with its iso-lines), the
// snap of a hovered point against the board and 200 walls, the terrain
// painted from its caches with 10,000 trees, the shape under the pointer
// among 500 shapes and the frame grid laid over four boards.
//
// On the club plans with scenery (2k and 10k pieces, a hill, pond, forest
// and road on each board): an edit and the terrain frame after it, for an
// edit that leaves the ground alone (sleepers) and one that moves track
// (the ground is fitted to it), with the ground built on the frame or off
// it; and opening the plan until its first terrain frame.
//
// Where the time went (Release, this machine under a load of about 25,
// medians of 5 edits or 3 opens; 2k / 10k plan). On the frame (as before for
// every edit, whatever it touched): a track move and its terrain frame
// 5.1 s / 7.2 s, nearly all of it ground_heights (fit to the track, fill)
// and GroundMesh::build; opening to the first terrain frame 4.5 s / 7.3 s.
// Now an edit that leaves the ground alone keeps ground, picture, trees and
// poles (no picture made); off the frame a track move and its frame take
// 50 ms / 82 ms (the apply, the simulator and the old picture drawn) while
// the worker builds the new ground, and opening shows the track after
// 92 ms / 294 ms, the ground 4.5 s / 7.1 s later.
// After the terrain layer compared only what it draws and the ground kept
// the part shown before (load 9-14): a track move and its terrain frame off
// the frame 73.9 ms / 100 ms (no picture made on the frame), opening to the
// first terrain frame 78 ms / 233 ms, the ground 5.0 s / 7.9 s later. An
// edit of the track no longer paints the terrain's kept layer until its
// ground is there (the editor writes the track's height and roadbed width
// into the terrain, which the layer does not draw), and an edit taken back
// finds its ground kept.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/testing/club_plan.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "once.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/terrain/terrain_kept.hpp"
#include "ui/terrain/terrain_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

std::unique_ptr<App> board_app(gui::test::FakePlatform &platform, std::size_t walls) {
    Args args;
    args.no_start = true;
    args.port = 0;
    auto app = std::make_unique<App>(platform, args, nullptr);
    Layout l;
    Board b;
    b.outline = {{0, 0}, {6000, 0}, {6000, 3000}, {0, 3000}};
    l.boards.push_back(b);
    l.settings.scale = 87;
    Terrain t;
    for (std::size_t i = 0; i < walls; ++i) {
        Wall w;
        const double y = 100 + static_cast<double>(i) * 14;
        w.points = {{100, y}, {5900, y}};
        t.walls.push_back(w);
    }
    l.terrain = t;
    app->replace_layout(l, std::nullopt);
    app->view = View{{0, 0}, 0.2f};
    app->tool = Tool::Terrain;
    return app;
}

void BM_BrushStep(benchmark::State &state) {
    gui::test::FakePlatform platform;
    auto app = board_app(platform, 0);
    ground::choose_terrain_tool(app->terrain_state(), TerrainTool::Raise);
    CanvasInput in;
    in.pointer = in.press = {600, 300}; // (3000, 1500) mm at 0.2 points per mm
    in.hovered = in.primary_down = true;
    in.frame_seconds = 1.0 / 60;
    ground::terrain_pointer(app->terrain_state(), *app, in); // the stroke and its ground grid begin
    const std::optional<HeightField> first =
        ground::ground_with_sculpt(app->terrain_caches(), *app);
    if (!first) {
        state.SkipWithError("no ground on the board");
        return;
    }
    state.counters["nodes"] = static_cast<double>(first->nx * first->ny);
    for (auto _ : state) {
        ground::terrain_pointer(app->terrain_state(), *app, in);
        benchmark::DoNotOptimize(
            ground::refresh_ground_picture(app->terrain_caches(), *app, false));
    }
    state.counters["pictures"] = static_cast<double>(app->ground_picture_builds);
}
BENCHMARK(BM_BrushStep)->Unit(benchmark::kMillisecond);

void BM_SnapHover(benchmark::State &state) {
    gui::test::FakePlatform platform;
    auto app = board_app(platform, 200);
    (void)ground::snap_terrain_point(app->terrain_state(), app->terrain_caches(), *app,
                                     {3000, 1500}, false); // the targets once per revision
    for (auto _ : state)
        benchmark::DoNotOptimize(ground::snap_terrain_point(
            app->terrain_state(), app->terrain_caches(), *app, {3000, 1503}, false));
}
BENCHMARK(BM_SnapHover)->Unit(benchmark::kMicrosecond);

void BM_PaintTerrainTrees(benchmark::State &state) {
    gui::test::FakePlatform platform;
    auto app = board_app(platform, 0);
    app->tool = Tool::Select;
    Terrain t;
    for (int i = 0; i < 10000; ++i)
        t.trees.push_back(Tree{{100 + (i % 100) * 58.0, 100 + (i / 100) * 28.0}, TreeKind::spruce, 40});
    Layout l = app->layout();
    l.terrain = t;
    app->replace_layout(l, std::nullopt);
    gui::test::PaintFrame frame;
    ui::PaintCounts counts;
    const ScreenRect canvas{0, 0, 1200, 800};
    {
        ui::Painter warm(frame.list(), {{0, 0}, 0.2f, {0, 0}}, &counts);
        paint_terrain(*app, warm, canvas); // the caches
    }
    for (auto _ : state) {
        frame.list()._ResetForNewFrame();
        counts.clear();
        ui::Painter p(frame.list(), {{0, 0}, 0.2f, {0, 0}}, &counts);
        paint_terrain(*app, p, canvas);
    }
    state.counters["vertices"] = static_cast<double>(counts.vertices());
}
BENCHMARK(BM_PaintTerrainTrees)->Unit(benchmark::kMillisecond);

// 500 shapes of every kind spread over the board, the pointer among them.
void BM_PickShape(benchmark::State &state) {
    Terrain t;
    for (int i = 0; i < 500; ++i) {
        const double x = 100 + (i % 25) * 230.0, y = 100 + (i / 25) * 140.0;
        const std::vector<Vec2> ring{{x, y}, {x + 200, y}, {x + 200, y + 120}, {x, y + 120}};
        switch (i % 8) {
        case 0:
            t.points.push_back(HeightPoint{x, y, 10});
            break;
        case 1:
            t.walls.emplace_back().points = {{x, y}, {x + 200, y + 120}};
            break;
        case 2:
            t.contours.emplace_back().points = {ring[0], ring[1], ring[2], ring[3], ring[0]};
            break;
        case 3:
            t.waters.emplace_back().outline = ring;
            break;
        case 4:
            t.forests.emplace_back().outline = ring;
            break;
        case 5: {
            Road &r = t.roads.emplace_back();
            r.points = {{x, y + 60}, {x + 100, y}, {x + 200, y + 60}};
            r.handles = {Handles{}, Handles{{-40, 0}, {40, 0}}, Handles{}};
            r.width_mm = 40;
            break;
        }
        case 6:
            t.squares.emplace_back().outline = ring;
            break;
        default:
            t.covers.emplace_back().outline = ring;
        }
    }
    const view::Mapping m{{0, 0}, 0.2f, {0, 0}};
    for (auto _ : state)
        benchmark::DoNotOptimize(terrain_edit::pick_shape(t, m, {600, 301}));
    state.counters["shapes"] = 500;
}
BENCHMARK(BM_PickShape)->Unit(benchmark::kMicrosecond);

// Ribs and stringers over four 1200 × 600 boards at 1:87 with their
// ground, the grid's one edit taken back after each pass.
void BM_MakeFrameGrid(benchmark::State &state) {
    gui::test::FakePlatform platform;
    Args args;
    args.no_start = true;
    args.port = 0;
    App app(platform, args, nullptr);
    Layout l;
    for (int b = 0; b < 4; ++b) {
        Board board;
        const double x = b * 1300.0;
        board.outline = {{x, 0}, {x + 1200, 0}, {x + 1200, 600}, {x, 600}};
        l.boards.push_back(board);
    }
    l.settings.scale = 87;
    app.replace_layout(l, std::nullopt);
    FrameGridSettings settings = default_frame_grid(app.layout());
    settings.board.reset();
    std::size_t frames = 0;
    for (auto _ : state) {
        if (!ground::make_frame_grid(app.terrain_state(), app, settings)) {
            state.SkipWithError("no frame grid");
            return;
        }
        state.PauseTiming();
        frames = app.layout().terrain ? app.layout().terrain->profiles.size() : 0;
        (void)app.undo();
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_MakeFrameGrid)->Unit(benchmark::kMillisecond);

// The club plan open in an editor, drawn once with its ground settled;
// run once, a small one of the same kind (bench/once.hpp).
std::unique_ptr<App> club_app(gui::test::FakePlatform &platform, int copies, bool off_frame) {
    copies = cv::bench_once::club_copies(copies);
    static std::map<int, Layout> plans;
    if (!plans.count(copies)) {
        cv::test::ClubPlanOptions o;
        o.copies = copies;
        plans.emplace(copies, cv::test::club_plan(o));
    }
    Args args;
    args.no_start = true;
    args.port = 0;
    auto app = std::make_unique<App>(platform, args, nullptr);
    app->ground_keep.off_frame = off_frame;
    app->replace_layout(plans.at(copies), std::nullopt);
    app->view = View{{0, 0}, 0.05f};
    return app;
}

// One frame of the terrain as the canvas draws it.
void terrain_frame(App &ed) {
    gui::test::PaintFrame frame;
    ui::Painter p(frame.list(), {{0, 0}, 0.05f, {0, 0}}, nullptr);
    paint_terrain(ed, p, ScreenRect{0, 0, 1500, 950});
    ground::tunnel_cache(ed.terrain_caches(), ed);
}

void settle(App &ed) {
    terrain_frame(ed);
    if (ed.ground_keep.job)
        ed.ground_keep.job->wait();
    terrain_frame(ed);
}

// Args: copies (11: 2k pieces, 57: 10k), whether the edit moves track (1)
// or only sets sleepers (0), whether the ground is built off the frame.
void BM_ClubEditTerrainFrame(benchmark::State &state) {
    gui::test::FakePlatform platform;
    const bool moves = state.range(1) != 0;
    auto app = club_app(platform, static_cast<int>(state.range(0)), state.range(2) != 0);
    settle(*app);
    const std::string edge = app->layout().edges.front().id;
    const std::size_t pictures = app->ground_picture_builds;
    double dx = 1;
    bool concrete = false;
    for (auto _ : state) {
        Result<edit::EditOutcome> r =
            moves ? app->apply(edit::Move{{edge}, dx, 0, 0, true})
                  : app->apply(edit::SetSleepers{{edge}, (concrete = !concrete) ? SleeperKind::concrete
                                                                                : SleeperKind::wood});
        if (!r.ok()) {
            state.SkipWithError(std::string(r.error()).c_str());
            return;
        }
        dx = -dx;
        terrain_frame(*app);
    }
    state.counters["pictures"] = static_cast<double>(app->ground_picture_builds - pictures);
    if (app->ground_keep.job)
        app->ground_keep.job->wait();
}
BENCHMARK(BM_ClubEditTerrainFrame)
    ->ArgsProduct({{11, 57}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(cv::bench_once::iterations(5));

// Opening until the first terrain frame, and (off the frame) until the
// ground shows too. Args: copies, off the frame.
void BM_ClubOpenTerrainFrame(benchmark::State &state) {
    gui::test::FakePlatform platform;
    const bool off_frame = state.range(1) != 0;
    double until_ground = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)shared_ground(Layout{}); // the process keeps one ground: not this plan's
        state.ResumeTiming();
        auto app = club_app(platform, static_cast<int>(state.range(0)), off_frame);
        terrain_frame(*app);
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        settle(*app);
        until_ground += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    }
    state.counters["ground_after_ms"] = until_ground / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClubOpenTerrainFrame)
    ->ArgsProduct({{11, 57}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(cv::bench_once::iterations(3));

// The club plan's terrain with its ponds' and roads' lines curved, painted
// a step at a time as the kept terrain layer paints it anew off the frame
// (the ground, the waters to the squares, the roads eight a step, the
// rest) for the region of three canvases by three. Arg 1 flattens the
// terrain anew for each step, as every step did before the flattened
// terrain was kept: each copies and flattens the whole terrain. The time
// is one painting; `longest_step_ms` its longest step.
//   flattened per step (Arg 1) -> kept (Arg 0), medians of five, load 6:
//   11 copies 7.13 -> 8.53 ms (noise: two road steps); 57 copies 17.7 ->
//   14.0 ms a painting; load 7-10: 11 copies 7.21 -> 6.95 ms, 57 copies 19.4
//   -> 15.4 ms. The club plans as made have no curved lines: their terrain
//   was never copied, and the editor's rows do not move from this.
void BM_ClubCurvedTerrainSteps(benchmark::State &state) {
    gui::test::FakePlatform platform;
    auto app = club_app(platform, static_cast<int>(state.range(0)), false);
    Layout l = app->layout();
    for (Water &w : l.terrain->waters)
        w.handles.assign(w.outline.size(), Handles{{-40, 0}, {40, 0}});
    for (Road &r : l.terrain->roads) {
        r.handles.assign(r.points.size(), Handles{});
        r.handles[1] = Handles{{-300, 60}, {300, -60}};
    }
    app->replace_layout(l, std::nullopt);
    app->view = View{{0, 0}, 0.05f};
    settle(*app);
    const bool anew = state.range(1) != 0;
    const ScreenRect region{-1500, -950, 4500, 2850};
    double longest = 0;
    std::size_t steps = 0;
    gui::test::PaintFrame frame;
    for (auto _ : state) {
        frame.list()._ResetForNewFrame();
        ui::Painter p(frame.list(), {{0, 0}, 0.05f, {0, 0}}, nullptr);
        steps = 0;
        ui::TerrainSteps at;
        for (bool more = true; more; ++steps) {
            if (anew)
                app->terrain_caches().flat_terrain.reset();
            const auto t0 = std::chrono::steady_clock::now();
            more = paint_terrain_step(*app, p, region, steps, at);
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_ClubCurvedTerrainSteps)
    ->ArgsProduct({{11, 57}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(cv::bench_once::min_time(1.0));

} // namespace
