// The plan's painters on a renderer-less ImGui context: one frame of the
// canvas's layers over synthetic plans of 2,000 and 10,000 pieces (straights,
// arcs, turnouts, tunnels), fitted into a 1500 × 950 canvas and at zooms 1
// and 3 over the plan's middle, with the vertices a frame makes, painted
// anew and from kept geometry; the frame after an edit; the drawn plan's
// rebuild at 10,000 edges; and the search for the piece under the pointer
// (the hover label's) at 10,000 pieces.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/canvas/tools/pick.hpp"
#include "cv/layout/geom.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/plan_marks.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/canvas/retained_layer.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

constexpr double kCell = 250; // mm per piece, in a square grid

// n pieces; every tenth a tunnel, two in ten turnouts, three in ten arcs.
Layout synthetic_plan(std::size_t pieces) {
    Layout l;
    l.name = "synthetic";
    auto cols = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(pieces))));
    std::size_t node = 0;
    auto add_node = [&](Vec2 at) {
        std::string id = "n" + std::to_string(node++);
        l.nodes.push_back({id, {at.x, at.y, 0}});
        return id;
    };
    auto add_edge = [&](std::string id, const std::string &a, Geometry g, std::size_t piece,
                        const std::string &part) {
        Edge e;
        e.id = std::move(id);
        e.a = a;
        e.length_mm = length(g);
        e.b = add_node(pose_at(g, e.length_mm).pos);
        e.geometry = std::move(g);
        e.source.index = piece;
        e.source.part_no = part;
        l.edges.push_back(std::move(e));
        return l.edges.back().id;
    };
    for (std::size_t i = 0; i < pieces; ++i) {
        Vec2 at{static_cast<double>(i % cols) * kCell, static_cast<double>(i / cols) * kCell};
        std::string start = add_node(at);
        std::string id = "p" + std::to_string(i);
        switch (i % 10) {
        case 4:
        case 5:
        case 6:
            add_edge(id, start, Arc{{at.x, at.y + 360}, 360, 0, 30}, i, "24130");
            break;
        case 7:
        case 8: {
            std::string a =
                add_edge(id + ".1", start, Straight{at, {at.x + 188.3, at.y}}, i, "24611");
            std::string b =
                add_edge(id + ".2", start, Arc{{at.x, at.y + 437.5}, 437.5, 0, 24.3}, i, "24611");
            Turnout t;
            t.id = id;
            t.node = start;
            t.legs = {{"straight", {a, End::A}}, {"curve", {b, End::A}}};
            t.positions = {{"straight", 0, {}}, {"curve", 1, {}}};
            t.default_position = "straight";
            t.toe = EdgeEnd{a, End::A};
            l.turnouts.push_back(std::move(t));
            break;
        }
        default:
            add_edge(id, start, Straight{at, {at.x + 180, at.y}}, i, "24188");
            l.edges.back().tunnel = i % 10 == 9;
        }
    }
    return l;
}

// An App with the plan open, and the canvas frame's painting.
struct Canvas {
    explicit Canvas(std::size_t pieces) {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->appearance = Appearance::Light;
        app->replace_layout(synthetic_plan(pieces), std::nullopt);
        app->drawn.refresh(app->layout(), app->layout_revision);
    }
    // The view that fits the plan, as the canvas fits it.
    view::Mapping fitted() const {
        Vec2 lo = app->drawn.extent_min, hi = app->drawn.extent_max;
        double ex = std::max(hi.x - lo.x, 1.0) * 1.1, ey = std::max(hi.y - lo.y, 1.0) * 1.1;
        double z = std::min(kRect.w / ex, kRect.h / ey);
        Vec2 c = (lo + hi) * 0.5;
        return {{c.x - kRect.w / 2 / z, c.y - kRect.h / 2 / z}, static_cast<float>(z), {0, 0}};
    }
    view::Mapping at_zoom(float z) const {
        Vec2 c = (app->drawn.extent_min + app->drawn.extent_max) * 0.5;
        return {{c.x - kRect.w / 2 / z, c.y - kRect.h / 2 / z}, z, {0, 0}};
    }
    // One frame of the plan's layers; the vertices it made. With `kept`,
    // the boards, the track and the end marks come from kept geometry as
    // the canvas draws them.
    std::size_t frame(const view::Mapping &m, ui::RetainedPlan *kept = nullptr) {
        ImGui::NewFrame();
        App &a = *app;
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        ImDrawList &list = *ImGui::GetBackgroundDrawList();
        ui::Painter p(list, m, counts);
        ui::RetainedKey key;
        if (kept)
            key = ui::retained_key(a, list);
        if (kept)
            kept->boards.draw(p, kRect, key, [&](ui::Painter &q, const ScreenRect &r) {
                paint_boards(a, q, r);
            });
        else
            paint_boards(a, p, kRect);
        paint_drawings(a, p, kRect);
        auto skip = paint_tables(a, p, kRect);
        view::paint_bridges(a, p);
        if (kept) {
            ui::RetainedKey track = key;
            track.skip = skip;
            kept->track.draw(p, kRect, track, [&](ui::Painter &q, const ScreenRect &r) {
                track_draw::draw_track(a, q, r, {}, skip);
            });
        } else {
            track_draw::draw_track(a, p, kRect, {}, skip);
        }
        paint_catenary(a, p, kRect);
        if (kept)
            kept->end_marks.draw(p, kRect, key, [&](ui::Painter &q, const ScreenRect &r) {
                track_draw::draw_end_marks(a, q, r, &kept->end_mark_cache);
            });
        else
            track_draw::draw_end_marks(a, p, kRect);
        paint_joints(a, p, kRect);
        paint_problem_markers(a, p, kRect);
        paint_part_numbers(a, p, kRect);
        track_draw::draw_heights_and_grades(a, p, kRect);
        auto n = static_cast<std::size_t>(list.VtxBuffer.Size);
        ImGui::EndFrame();
        return n;
    }
    static constexpr ScreenRect kRect{0, 0, 1500, 950};
    test::FakePlatform platform;
    std::unique_ptr<App> app;
    ui::PaintCounts *counts = nullptr;
};

// Arguments: pieces, zoom in tenths (0: fitted).
void BM_CanvasFrame(benchmark::State &state) {
    test::PaintFrame ctx; // ends the frame it opened: each iteration opens its own
    ImGui::EndFrame();
    Canvas c(static_cast<std::size_t>(state.range(0)));
    const view::Mapping m =
        state.range(1) == 0 ? c.fitted() : c.at_zoom(static_cast<float>(state.range(1)) / 10);
    std::size_t vertices = 0;
    for (auto _ : state)
        vertices = c.frame(m);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["zoom"] = m.zoom;
    // CV_BENCH_LAYERS=1: what the frame painted, per layer and colour.
    if (std::getenv("CV_BENCH_LAYERS")) {
        ui::PaintCounts pc;
        c.counts = &pc;
        c.frame(m);
        for (auto &[layer, cs] : pc.layers)
            for (auto &[col, n] : cs)
                std::fprintf(stderr, "%s %08x shapes %zu vertices %zu\n", layer.c_str(), col,
                             n.shapes, n.vertices);
        c.counts = nullptr;
    }
    ImGui::NewFrame(); // for the context's own EndFrame
}
BENCHMARK(BM_CanvasFrame)
    ->ArgsProduct({{2000, 10000}, {0, 10, 30}})
    ->ArgNames({"pieces", "zoom10"})
    ->Unit(benchmark::kMillisecond);

// The canvas's frame with its kept layers: arguments as BM_CanvasFrame's,
// and a pan of a point a frame when `pan` is 1 (kept geometry moved, not
// painted anew).
void BM_CanvasFrameKept(benchmark::State &state) {
    test::PaintFrame ctx;
    ImGui::EndFrame();
    Canvas c(static_cast<std::size_t>(state.range(0)));
    view::Mapping m =
        state.range(1) == 0 ? c.fitted() : c.at_zoom(static_cast<float>(state.range(1)) / 10);
    ui::RetainedPlan kept;
    c.frame(m, &kept);
    std::size_t vertices = 0;
    double step = 1.0 / m.zoom;
    for (auto _ : state) {
        if (state.range(2) == 1) {
            m.pan.x += step; // back and forth, within the kept region
            step = -step;
        }
        vertices = c.frame(m, &kept);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["builds"] = static_cast<double>(kept.track.builds());
    ImGui::NewFrame();
}
BENCHMARK(BM_CanvasFrameKept)
    ->ArgsProduct({{2000, 10000}, {0, 30}, {0, 1}})
    ->ArgNames({"pieces", "zoom10", "pan"})
    ->Unit(benchmark::kMillisecond);

// The frame after an edit, fitted: the drawn plan and the kept layers
// rebuilt for a new plan revision.
void BM_CanvasFrameAfterEdit(benchmark::State &state) {
    test::PaintFrame ctx;
    ImGui::EndFrame();
    Canvas c(static_cast<std::size_t>(state.range(0)));
    const view::Mapping m = c.fitted();
    ui::RetainedPlan kept;
    c.frame(m, &kept);
    for (auto _ : state) {
        c.app->layout_revision += 1;
        c.frame(m, &kept);
    }
    state.counters["builds"] = static_cast<double>(kept.track.builds());
    ImGui::NewFrame();
}
BENCHMARK(BM_CanvasFrameAfterEdit)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DrawnPlanRefresh(benchmark::State &state) {
    // About 10,000 edges: two in ten pieces are turnouts of two edges.
    Layout l = synthetic_plan(static_cast<std::size_t>(state.range(0)) * 10 / 12);
    DrawnPlan d;
    std::uint64_t revision = 0;
    for (auto _ : state) {
        d.refresh(l, ++revision);
        benchmark::DoNotOptimize(d.paths.data());
    }
    state.counters["edges"] = static_cast<double>(l.edges.size());
}
BENCHMARK(BM_DrawnPlanRefresh)->Arg(10000)->Unit(benchmark::kMillisecond);

// The refresh after one piece moved back and forth, and after one edge in
// the middle went and came back (every later edge's index shifts).
void BM_DrawnPlanRefreshAfterEdit(benchmark::State &state) {
    Layout l = synthetic_plan(10000 * 10 / 12);
    const Layout whole = l;
    const std::size_t mid = l.edges.size() / 2;
    DrawnPlan d;
    std::uint64_t revision = 0;
    d.refresh(l, ++revision);
    bool out = false;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            auto &g = std::get<Straight>(l.edges[0].geometry);
            double dx = out ? -1 : 1;
            g.from.x += dx;
            g.to.x += dx;
        } else if (out) {
            l.edges.insert(l.edges.begin() + static_cast<std::ptrdiff_t>(mid), whole.edges[mid]);
        } else {
            l.edges.erase(l.edges.begin() + static_cast<std::ptrdiff_t>(mid));
        }
        out = !out;
        d.refresh(l, ++revision);
        benchmark::DoNotOptimize(d.paths.data());
    }
}
BENCHMARK(BM_DrawnPlanRefreshAfterEdit)->ArgName("delete")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The key test alone: an unchanged plan.
void BM_DrawnPlanUnchanged(benchmark::State &state) {
    Layout l = synthetic_plan(static_cast<std::size_t>(state.range(0)) * 10 / 12);
    DrawnPlan d;
    d.refresh(l, 1);
    for (auto _ : state) {
        d.refresh(l, 1);
        benchmark::DoNotOptimize(d.rebuilds);
    }
}
BENCHMARK(BM_DrawnPlanUnchanged)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The piece under the pointer, as the hover label finds it after an edit,
// at 12 mm: `beside` 1 puts the pointer beside the plan, where no piece is
// in reach and every path is looked at; 0 on the plan's last piece.
void BM_PieceUnderThePointer(benchmark::State &state) {
    Canvas c(10000 * 10 / 12);
    const App &a = *c.app;
    const Vec2 last = a.drawn.paths.back().point_at(a.drawn.paths.back().total / 2);
    const Vec2 at = state.range(0) == 1 ? a.drawn.extent_max + Vec2{500, 500} : last;
    std::size_t found = 0;
    for (auto _ : state) {
        auto hit = pick::piece(a, at, 12);
        found += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PieceUnderThePointer)->ArgName("beside")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
