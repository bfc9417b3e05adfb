// Whole editor frames on a real GL 3 context (llvmpipe under Xvfb): the
// logic step, the panels and the plan canvas, ImGui's render and the GL
// renderer's draw, finished on the GPU. The demo layout, synthetic plans
// of straights, curves and tunnels, and the car-system plan with its
// trucks, fitted into the window; the big plan panned and zoomed. The club
// plans (joined C track with a station, sections, blocks, and scenery on
// boards) at rest, panned, zoomed, after select-all and in run mode, and a
// client's edits and a palette click until the frame that draws them. Needs
// a display (run under xvfb-run); without one the benchmark reports an
// error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/canvas/view/zoom.hpp"
#include "car_plan.hpp"
#include "loco_trains.hpp"
#include "cv/edit/queries.hpp"
#include "cv/sim/fixtures.hpp"
#include "app/core/keys.hpp"
#include "app/run/run.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/line_socket.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/fake_platform.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "host/gl_textures.hpp"
#include "host/panel_pictures.hpp"
#include "ui/core/context.hpp"
#include "ui/core/frame.hpp"
#include "ui/widgets/style.hpp"

namespace {

using namespace cv;

// `pieces` pieces on a square grid 150 mm apart: straights of 100 mm and
// 15° curves of radius 360 mm by turns, every seventh in a tunnel.
Layout synthetic_plan(int pieces) {
    Layout l;
    l.name = "bench";
    const int side = static_cast<int>(std::ceil(std::sqrt(pieces)));
    for (int i = 0; i < pieces; ++i) {
        const Vec2 at{150.0 * (i % side), 150.0 * (i / side)};
        Geometry g = i % 2 == 0 ? Geometry{Straight{at, at + Vec2{100, 0}}}
                                : Geometry{Arc{at + Vec2{0, 360}, 360, 0, 15}};
        const std::string id = "e" + std::to_string(i);
        const Vec2 end = pose_at(g, length(g)).pos;
        l.nodes.push_back(Node{id + ".a", Vec3{at.x, at.y, 0}});
        l.nodes.push_back(Node{id + ".b", Vec3{end.x, end.y, 0}});
        Edge e;
        e.id = id;
        e.a = id + ".a";
        e.b = id + ".b";
        e.length_mm = length(g);
        e.geometry = std::move(g);
        e.source.index = static_cast<std::size_t>(i);
        e.source.part_no = "24188";
        e.tunnel = i % 7 == 0;
        l.edges.push_back(std::move(e));
    }
    return l;
}

struct Window {
    GLFWwindow *window = nullptr;
    Window() {
        if (!glfwInit())
            return;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(1500, 950, "gui_frame_bench", nullptr, nullptr);
        if (window) {
            glfwMakeContextCurrent(window);
            glfwSwapInterval(0);
        }
    }
    ~Window() {
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
    }
};

// An editor that `prepare` set up, after two frames that upload the fonts
// and fit the plan, handed to `run` with the function that draws one whole
// frame.
template <typename Prepare, typename Run>
void with_editor(benchmark::State &state, bool demo, Prepare prepare, Run run) {
    (void)tracklib::Library::global();
    // One window for the process: GLFW on X11 does not always open a
    // second after the first was closed.
    static Window w;
    if (!w.window) {
        state.SkipWithError("no display with OpenGL 3 (run under xvfb-run)");
        return;
    }
    ImGuiContext *ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    gui::ui::Context ui;
    ui.appearance = gui::Appearance::Light;
    gui::ui::install(ui);
    ImGui_ImplGlfw_InitForOpenGL(w.window, false);
    ImGui_ImplOpenGL3_Init("#version 130");
    {
        // The program's textures: painted images and the pictures of big
        // kept layers.
        gui::GlTextures textures;
        ui.textures = &textures;
        gui::PanelPictures pictures;
        gui::test::FakePlatform platform;
        platform.dark = false;
        gui::Args args;
        args.no_start = true;
        args.port = 0;
        args.demo = demo;
        gui::App app(platform, args, nullptr);
        prepare(app);
        gui::style::setup(false, 1.0f);
        auto frame = [&] {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            app.logic();
            cv::gui::ui::frame(app);
            ImGui::Render();
            // As the program's window: over the window colour, the
            // unchanged panels from their picture.
            gui::render_frame(pictures, textures, 1500, 950);
            glFinish();
            app.input = gui::FrameInput{};
        };
        frame();
        frame();
        run(app, frame, pictures);
        ui.textures = nullptr;
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(ctx);
}

// Frames of an editor that `prepare` set up, each one timed.
// `step` changes the app before each timed frame (a pan, a zoom).
template <typename Prepare, typename Done = void (*)(gui::App &),
          typename Step = void (*)(gui::App &)>
void gui_frames(benchmark::State &state, bool demo, Prepare prepare, Done done = [](gui::App &) {},
                Step step = [](gui::App &) {}) {
    with_editor(state, demo, prepare, [&](gui::App &app, const auto &frame, const gui::PanelPictures &pictures) {
        std::size_t vertices = 0;
        double longest = 0;
        for (auto _ : state) {
            step(app);
            const auto t0 = std::chrono::steady_clock::now();
            frame();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - t0)
                                            .count());
            vertices = static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
        }
        state.counters["vertices"] = static_cast<double>(vertices);
        state.counters["longest_ms"] = longest;
        state.counters["zoom"] = app.view.zoom;
        state.counters["pictured"] = pictures.pictured();
        // Paints of the kept track layer over the run: 1 when every frame took it as kept.
        state.counters["track_paints"] = static_cast<double>(gui::ui::context().plan_layers.track.builds());
        done(app);
    });
}

void BM_GuiFrame(benchmark::State &state) {
    const int pieces = static_cast<int>(state.range(0));
    gui_frames(state, pieces == 0, [&](gui::App &app) {
        if (pieces > 0)
            app.replace_layout(synthetic_plan(pieces), std::nullopt);
    });
}
// 0: the demo layout.
BENCHMARK(BM_GuiFrame)->Arg(0)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Frames of the fitted plan of 10,000 pieces, `step` changing the view
// before each.
// A step that zooms the first view 1.02^k about the canvas's middle for
// k = 1 2 3 4 3 2 1 2 …: each frame another zoom, within one zoom band.
auto zoom_steps() {
    return [fitted = std::optional<gui::View>{}, frames = 0](gui::App &app) mutable {
        if (!fitted)
            fitted = app.view;
        constexpr int kSteps[] = {1, 2, 3, 4, 3, 2};
        const int k = kSteps[frames++ % 6];
        const gui::ScreenRect &r = app.canvas_rect;
        app.view = gui::view::zoom_about(*fitted, Vec2{r.w / 2, r.h / 2}, std::pow(1.02, k));
    };
}

template <typename Step> void big_plan_frames(benchmark::State &state, Step step) {
    gui_frames(
        state, false,
        [](gui::App &app) { app.replace_layout(synthetic_plan(10000), std::nullopt); },
        [](gui::App &) {}, step);
}

// Panned by 3 points a frame, back and forth.
void BM_GuiFramePan(benchmark::State &state) {
    int frames = 0;
    big_plan_frames(state, [&](gui::App &app) {
        const double step = 3.0 / app.view.zoom;
        app.view.pan.x += (frames++ / 4) % 2 == 0 ? step : -step;
    });
}
BENCHMARK(BM_GuiFramePan)->Unit(benchmark::kMillisecond);

// Zoomed in and out by 2 % a frame about the canvas's middle, as a wheel
// gesture does, within one zoom band.
void BM_GuiFrameZoom(benchmark::State &state) {
    big_plan_frames(state, zoom_steps());
}
BENCHMARK(BM_GuiFrameZoom)->Unit(benchmark::kMillisecond);

// The guides, magnets, IR modules and trucks drawn in the track mode's
// preview.
void BM_GuiFrameCarSystem(benchmark::State &state) {
    gui_frames(state, false, [](gui::App &app) {
        app.replace_layout(bench::guide_plan(), std::nullopt);
        bench::place_trucks(app);
        app.refresh_preview();
    });
}
BENCHMARK(BM_GuiFrameCarSystem)->Unit(benchmark::kMillisecond);

// Viewers on loopback, each asking for the picture of the plan again as
// soon as its last one came, until stopped.
class RenderFlood {
  public:
    RenderFlood(std::uint16_t port, int viewers) {
        for (int i = 0; i < viewers; ++i)
            threads_.emplace_back([this, port] { ask(port); });
    }
    ~RenderFlood() {
        stop_ = true;
        for (std::thread &t : threads_)
            t.join();
    }
    std::atomic<int> pictures{0}, busy{0};

  private:
    void ask(std::uint16_t port) {
        test::LineSocket s(port);
        s.send_line(R"({"type":"Hello","client":"flood","version":1,"role":"viewer"})");
        while (!stop_) {
            if (!s.send_line(R"({"type":"Query","what":"render","args":{}})"))
                return;
            while (!stop_) {
                auto line = s.line(std::chrono::milliseconds(50));
                if (!line)
                    continue;
                if (!line->starts_with(R"({"type":"QueryResult")"))
                    continue;
                (line->find("png_base64") != std::string::npos ? pictures : busy) += 1;
                break;
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Frames of the demo while four viewers keep asking for its picture (about
// 2 s each when the frame made them itself).
void BM_GuiFrameWhileViewersRender(benchmark::State &state) {
    std::unique_ptr<RenderFlood> flood;
    gui_frames(
        state, true,
        [&](gui::App &app) {
            flood = std::make_unique<RenderFlood>(app.sim_server->listen_addr->port,
                                                  static_cast<int>(state.range(0)));
        },
        [&](gui::App &) {
            state.counters["pictures"] = flood->pictures.load();
            state.counters["busy"] = flood->busy.load();
            flood.reset();
        });
}
BENCHMARK(BM_GuiFrameWhileViewersRender)->Arg(4)->MinTime(8.0)->Unit(benchmark::kMillisecond);

// One picture of the demo: what a frame took on top when it answered the
// query itself.
void BM_DemoRenderQuery(benchmark::State &state) {
    const Layout l = sim::demo::layout();
    const edit::Extensions ext = edit::Extensions::make();
    for (auto _ : state)
        benchmark::DoNotOptimize(edit::query(l, TrainsFile{}, tracklib::Library::global(), ext,
                                             "render", json::Value(json::Object{})));
}
BENCHMARK(BM_DemoRenderQuery)->Unit(benchmark::kMillisecond);

// The demo's frames while the save question of Open shows: the dialog is
// held open on the fake platform as a user would keep zenity open.
void BM_GuiFrameDialogOpen(benchmark::State &state) {
    gui_frames(state, true, [](gui::App &app) {
        auto &platform = static_cast<gui::test::FakePlatform &>(app.platform);
        platform.hold_dialogs = true;
        app.layout_dirty_extra = true;
        app.open_dialog();
    });
}
BENCHMARK(BM_GuiFrameDialogOpen)->Unit(benchmark::kMillisecond);

// A client's state query answered by the real editor, on a private Xvfb,
// while its open dialog (a zenity that a script stands in for, open until
// the end) shows: the whole round trip, the wait for the next frame included.
void BM_StateQueryWhileDialogOpen(benchmark::State &state) {
    namespace fs = std::filesystem;
    cv::test::TempDir dir;
    const fs::path bin = dir.path() / "bin", shown = dir.path() / "shown";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\ntouch " << shown.string() << "\nsleep 3600\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::uint16_t port = gui::test::free_port();
    const char *path = std::getenv("PATH");
    gui::test::GuiProcess g({"--port", std::to_string(port)}, dir.path() / "config",
                            {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
    if (!g.window() || !gui::test::wait_until([&] { return g.probed("start-open").has_value(); }) ||
        !g.click("start-open").ok() || !gui::test::wait_until([&] { return fs::exists(shown); })) {
        state.SkipWithError("the editor or its dialog did not come up");
        return;
    }
    gui::test::LineClient client(port);
    client.send(R"({"type":"Hello","client":"bench","version":1,"role":"viewer"})");
    (void)client.line();
    for (auto _ : state) {
        client.send(R"({"type":"Query","what":"state"})");
        bool answered = false;
        while (!answered) {
            auto line = client.line();
            if (!line) {
                state.SkipWithError("no answer");
                return;
            }
            answered = line->find("\"QueryResult\"") != std::string::npos;
        }
    }
    (void)g.terminate();
}
BENCHMARK(BM_StateQueryWhileDialogOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- the club plans ------------------------------------------------------------------
//
// The plans of cv/testing/club_plan.hpp, by their arguments (copies, scenery):
// 11 copies, 1,947 pieces, 2,134 edges, 759 sections, 253 blocks, 957 gaps,
// 11 boards; 57 copies, 10,089 pieces, 11,058 edges, 3,933 sections, 1,311
// blocks, 4,959 gaps, 57 boards. Scenery 1: each board with a hill, a pond, a
// forest and a road; 0: the track alone. Beside them, BM_GuiFrame/2000 and
// /10000 above are today's bare plans. Numbers are per frame (or per edit),
// Release, under xvfb-run on this machine's llvmpipe (wall time; measured
// while other builds ran, load about 17 on 15 cores); "before" is the tree
// these benchmarks came with, "after" the one that made the editor fast.
// The chief benchmarks' profiles (perf record -g, perf report --no-children)
// are in their notes.

Layout club(const benchmark::State &state) {
    return test::club_plan({static_cast<int>(state.range(0)), state.range(1) != 0});
}

void club_args(benchmark::internal::Benchmark *b) {
    b->Args({test::kClubCopies2k, 1})
        ->Args({test::kClubCopies10k, 0})
        ->Args({test::kClubCopies10k, 1})
        ->Unit(benchmark::kMillisecond);
}

// The same with a fixed count of frames: a frame of seconds stays bearable.
void club_frame_args(benchmark::internal::Benchmark *b) {
    club_args(b);
    b->Iterations(20);
}

// Frames of the fitted club plan, `step` changing the view before each.
template <typename Step = void (*)(gui::App &)>
void club_frames(benchmark::State &state, Step step = [](gui::App &) {}) {
    Layout plan = club(state);
    gui_frames(
        state, false, [&](gui::App &app) { app.replace_layout(std::move(plan), std::nullopt); },
        [](gui::App &) {}, step);
}

// At rest: nothing changes between frames.
//   before: 11/1 57.3 ms; 57/0 13.2 ms; 57/1 150 ms
//   after:  11/1 7.6 ms; 57/0 7.8 ms; 57/1 9.1 ms (the kept layers' pictures; load about 17)
//   this session, after the terrain's changes (load 10): 11/1 12.0 ms; 57/1 17.9 ms
//   (CPU 2.5 / 5.1 ms: no terrain work at rest; the wall time is llvmpipe's)
//   profile before (57/1): the run with its set-up, which the ground's build fills
//   (propagate_envelope 12 %, memcmp 6 %, terrain project 6 %, hypot 4 %,
//   match_soft_pins, fill_free_ground, CGAL's Delaunay); the frames' own
//   share is paint_terrain's (contour_lines, offset_polyline, road_path_3d,
//   ImDrawList::AddPolyline)
void BM_ClubFrame(benchmark::State &state) {
    club_frames(state);
}
BENCHMARK(BM_ClubFrame)->Apply(club_frame_args);

// Panned by 3 points a frame, back and forth.
//   before: 11/1 64.4 ms; 57/0 11.3 ms; 57/1 149 ms
//   after:  11/1 7.5 ms; 57/0 7.0 ms; 57/1 8.9 ms (load about 17)
//   this session, after the terrain's changes (load 10): 11/1 14.5 ms; 57/1 13.1 ms
//   (CPU 2.3 / 5.2 ms; the pans stay in the kept layers' region)
void BM_ClubFramePan(benchmark::State &state) {
    int frames = 0;
    club_frames(state, [&](gui::App &app) {
        const double step = 3.0 / app.view.zoom;
        app.view.pan.x += (frames++ / 4) % 2 == 0 ? step : -step;
    });
}
BENCHMARK(BM_ClubFramePan)->Apply(club_frame_args);

// Zoomed in and out by 2 % a frame about the canvas's middle.
//   before: 11/1 73.7 ms; 57/0 20.6 ms; 57/1 160 ms
//   after:  11/1 7.2 ms; 57/0 7.7 ms; 57/1 9.4 ms (load about 17)
void BM_ClubFrameZoom(benchmark::State &state) {
    club_frames(state, zoom_steps());
}
BENCHMARK(BM_ClubFrameZoom)->Apply(club_frame_args);

// Every frame after Ctrl+A ("act-select-all"): the whole plan selected.
//   before: 11/1 118 ms; 57/0 1,292 ms; 57/1 1,533 ms
//   after the id index (last session, load about 17): 11/1 14.1 ms; 57/0 45.1 ms; 57/1 53.8 ms
//   after:  11/1 12.7–15.5 ms; 57/0 22.9–26.8 ms; 57/1 21.2–50 ms (CPU 5, 15, 14–16 ms;
//   load 13–22 while seven other builds ran; the frame at rest beside it 14–29 ms, CPU 5 ms)
//   profile before (57/0): memcmp 71 %, edge_by_id 21 %: the linear lookup
//   of each selected edge by id, several times a frame
//   profile after the id index (57/0, the frames only): memcmp 19 %,
//   _Rb_tree_increment 12 %, IdMap::find 11 %, LayoutIds::edge: the kept
//   layers' key copying and comparing the selected set per layer, the
//   inspector's edges_of, piece_count and layer row, selection_info's piece
//   set, selected_flex from the status line and the overlay, the rotate
//   handle's 55,000 outline points, first_edge's linear search per row
//   profile after (57/0, the frames only): App::selection_facts 16 % (its
//   compare of the selection with the kept one, a few per frame), the
//   selection bar's and the layer row's copies of the ids 6–7 %, the rest
//   the frame at rest's (kept layers, ImGui, the renderer)
//   again (load 17–20, beside the run layers' change): 11/1 29.7–36.3 ms;
//   57/0 30.3–43.2 ms; 57/1 30.3–37.3 ms (CPU 3.8–5.1, 11.1–17.2, 11.7–13.9 ms)
//   after the selection's serial (the facts, the server's published
//   selection and the kept layers key on it; no ids copied or compared per
//   frame) and the kept pictures shown only over their painted squares
//   (load 26–32, six other builds): 11/1 32.5 ms; 57/0 31.2–31.8 ms; 57/1
//   33.6 ms (CPU 4.2, 9.5–11.0, 10.3 ms; the frame at rest beside it 24–37 ms,
//   CPU 2.9–5.5 ms); at load 9–10: 11/1 11.4 ms; 57/0 15.5 ms; 57/1 15.0 ms
//   (CPU 4.4, 11.2, 8.0 ms; at rest beside it 9.0, 7.0, 10.3 ms). The wall
//   time is llvmpipe's: with LP_NUM_THREADS=0 the frame at rest on 11/1
//   rasterises for 40 ms on one thread before the squares, 32 ms after
//   them (the run frame's numbers below). What is left of the CPU after
//   Ctrl+A is the inspector's
//   track page walking the selected edges (track_page, flag_state,
//   piece_edges, edge_level, layer_list: memcmp 8 %, _Rb_tree_increment 6 %)
//   after the track page's kept facts (its ids, total, flags, support spans,
//   levels and template found once per selection and plan; load 13–20, two
//   other builds): 57/0 16.2–20.7 ms; 57/1 14.5–18.5 ms (CPU 5.7–7.0,
//   6.0–7.8 ms; before it, beside it: 57/0 18.9–24.2 ms, 57/1 24.9–30.5 ms,
//   CPU 8.4–8.7, 8.7–9.8 ms). Profile after (57/0, with the plan's
//   making): track_page, flag_state and edge_level gone from the frame;
//   piece_edges 0.5 % and layer_list 0.2 % are left from outside the
//   inspector, the rest the frame at rest's
void BM_ClubFrameSelectAll(benchmark::State &state) {
    Layout plan = club(state);
    gui_frames(state, false, [&](gui::App &app) {
        app.replace_layout(std::move(plan), std::nullopt);
        app.run_action(*gui::action_by_key("act-select-all"));
    });
}
BENCHMARK(BM_ClubFrameSelectAll)->Apply(club_frame_args);

// The demo's first locomotive copied into `n` one-loco trains, on plain
// straights of the ovals' far sides spread over the plan.
TrainsFile club_trains(const Layout &l, std::size_t n) {
    std::vector<TrackPos> fronts;
    const std::size_t copies = l.edges.size() / (test::kClubPiecesPerCopy + test::kClubTurnoutsPerCopy);
    for (std::size_t c = 0; fronts.size() < n; ++c) {
        // Pieces 115 to 119 of a copy are straights of the far side.
        const std::size_t copy = c % copies, piece = 115 + (c / copies) % 5;
        fronts.push_back(TrackPos{"p" + std::to_string(copy * test::kClubPiecesPerCopy + piece), 120, Dir::AtoB});
    }
    return ::bench::loco_trains(fronts);
}

// Run mode with 50 trains placed and running, the block overlay on.
//   before: 11/1 115 ms; 57/0 729 ms; 57/1 755 ms
//   after the id index (last session, load about 17): 11/1 16.8 ms; 57/0 49.8 ms; 57/1 43.9 ms
//   after:  11/1 17.8–42 ms; 57/0 36–98 ms; 57/1 37.6–53.5 ms (CPU 7–9, 27–45, 23–24 ms;
//   load 13–22, the same runs as above; 57/0 before this change at load 13: 86 ms, CPU 55 ms)
//   profile before (57/0): memcmp 66 %, edge_by_id 13 %, blocks_ui's
//   edge_index 3 %, section_by_id 1.4 %: lookups by id per section interval,
//   gap and block anchor in the run layers
//   profile after the id index (57/0, the frames only): the renderer 44 %,
//   run_layers::electrical 29 % (slice_on_screen 13 %: an id lookup and a
//   PiecePath::slice per section interval, spot's point_at per gap)
//   profile after (57/0, the frames only): the renderer
//   (ImGui_ImplOpenGL3_RenderDrawData, llvmpipe taking the 162,000 vertices
//   and its buffers' page faults) 56 %, electrical 11 % (mapping the kept
//   places and ImGui's polylines), blocks_ui::draw_blocks 4 %. What is left
//   is the vertex count: the overlay's sections, gaps and rings drawn as
//   vertices every frame (a kept picture of the parts that do not change
//   with occupancy would take most of them)
// The run layers kept (the blocks' marks, set legs and electrical overlay
// as one picture, the turnout markers as another; trains painted anew):
//   before (the tree before, the same sessions, load 17–20): 11/1 18.4–38.2 ms;
//   57/0 48.9–54.5 ms; 57/1 46.2–60.4 ms (CPU 6.8, 21.8–38.4, 18.2–20.3 ms;
//   161,700 vertices a frame at 57/0: electrical 90,500, track 44,200,
//   blocks 32,300, turnout markers 23,300, set legs 7,800, trains 2,600)
//   after: 11/1 44.8–59.0 ms; 57/0 44.0–51.3 ms; 57/1 45.0–60.0 ms (CPU 3.2–4.5,
//   4.5–6.4, 4.9–6.0 ms; 7,900 vertices; the overlay painted 2 times in 22
//   frames: the first and one change of occupancy). The frame at rest beside
//   it: 15.1–28.4 ms, CPU 3.5–5.3 ms. The frame's own work is a fifth of what
//   it was; the wall time is llvmpipe's under this load (its threads
//   drawing the pictures and the panels until glFinish, beside the
//   simulator's thread), as noisy as the frame at rest's (11/1 without the
//   kept layers: 18.4 and 38.2 ms in two runs)
//   where the wall time goes (frame phases timed, LP_NUM_THREADS=0 to count
//   llvmpipe's rasterising as the frame's CPU): not GL submission (ImGui's
//   render 1–2 ms), not a sleep or pacing (none in the benchmark's loop),
//   not the simulator: the rasterising of 50–55 ms a frame on one thread,
//   spread over llvmpipe's 15 threads under load 16–30, the GUI thread
//   waiting in ImGui_ImplOpenGL3_RenderDrawData and glFinish. 31 ms of it
//   were the three kept pictures (terrain/track, the run overlay, the
//   turnout markers), each a blended texture over the whole canvas, mostly
//   transparent.
//   after (the pictures shown only over their painted 16-pixel squares;
//   load 26–32): 11/1 35.2 ms; 57/0 23.0 ms; 57/1 32.9 ms (CPU 3.7, 4.5,
//   6.1 ms); at load 9–10: 11/1 19.3 ms; 57/0 13.9 ms; 57/1 9.8 ms (CPU 4.4,
//   4.8, 5.2 ms); one-thread rasterising 11/1 53–55 → 36–40 ms. Left: the
//   canvas window's own background under the opaque fill and the panels
//   (15 ms on one thread), and GL_LINEAR sampling of the pictures
void BM_ClubRunFrame(benchmark::State &state) {
    constexpr std::size_t kTrains = 50;
    Layout plan = club(state);
    std::size_t running = 0;
    gui_frames(
        state, false,
        [&](gui::App &app) {
            TrainsFile trains = club_trains(plan, kTrains);
            app.replace_layout(std::move(plan), std::nullopt);
            app.trains = std::move(trains);
            app.developer = true; // the block overlay
            app.restart_sim();
            app.set_run_mode(true);
            app.sim_server->command(sim::Command(sim::cmd::Power{true}));
            for (std::size_t i = 0; i < kTrains; ++i)
                app.sim_server->command(sim::Command(
                    sim::cmd::LocoSpeed{static_cast<std::uint16_t>(i + 1), 40, true, std::nullopt}));
            app.sim_server->play();
        },
        [&](gui::App &app) {
            if (const sim::Sim *s = gui::live_sim(app))
                running = s->trains.size();
            state.counters["trains"] = static_cast<double>(running);
            // Paints of the kept electrical overlay over the run: one per
            // change of the occupancy, the active sensors or the selection.
            state.counters["overlay_paints"] =
                static_cast<double>(gui::ui::context().plan_layers.electrical.builds());
        });
}
BENCHMARK(BM_ClubRunFrame)->Apply(club_frame_args);

// The second frame after the plan is opened from its file in a running
// editor (the panels fitted to their content already): the first paints
// every kept layer for the new plan and sets the turnouts' blades, the
// second is timed. `kept_paints` counts the track layer's paints in the
// timed frames: 0 when each took what the first painted.
//   before (every layer keyed on the blades as set: the first frame after
//   the open had none, the second all of them): 11/1 19.9, 12.8 ms; 57/0
//   30.6, 15.7 ms; 57/1 29.7, 19.8 ms (kept_paints 4: the boards, track,
//   end marks, joints, part numbers and bridges painted again); load 9-12,
//   two runs interleaved with the after tree
//   after (only the track layer keyed on the blades, and only on those
//   standing off their resting place): 11/1 8.0, 7.6 ms; 57/0 5.6, 5.6 ms;
//   57/1 8.8, 7.8 ms (kept_paints 0), the same load. The terrain's layer
//   keys on no blades and was kept before too. The whole process's profile
//   (perf, 57/1) is the ground's build on its job either way
//   (propagate_envelope 14 -> 18 %, project 7 -> 8 %, memcmp 6 -> 4 %,
//   match_soft_pins 3 -> 4 %): the timed frames are too short to show in it.
//   Not changed: started with --layout (club_plan_bench's BM_RealClientMove)
//   the program's first frame still lays out the toolbar at its first guess
//   (a frame's height and its padding, 36 points) before it fits its content
//   (41), so the canvas is 670 x 830 at y 88 in frame 1 and 670 x 825 at y 93
//   in frame 2 (a window of 1500 x 950); the fit is redone for the new
//   canvas (the same zoom, the plan 2.5 points lower on the screen) and every
//   kept layer, the terrain's with it, is painted again. Keeping them would
//   show frame 1's geometry moved by half a pixel, and a first guess of the
//   right height would change what frame 1 shows.
void BM_ClubOpenSecondFrame(benchmark::State &state) {
    cv::test::TempDir dir("cv-club-open");
    const std::filesystem::path file = cv::test::write_club_plan(
        dir.path(), {static_cast<int>(state.range(0)), state.range(1) != 0});
    with_editor(state, false, [](gui::App &) {},
                [&](gui::App &app, const auto &frame, const gui::PanelPictures &) {
                    const gui::ui::RetainedLayer &track = gui::ui::context().plan_layers.track;
                    std::uint64_t kept_paints = 0;
                    for (auto _ : state) {
                        state.PauseTiming();
                        app.open_layout(file);
                        frame();
                        const std::uint64_t before = track.builds();
                        state.ResumeTiming();
                        frame();
                        kept_paints += track.builds() - before;
                    }
                    state.counters["kept_paints"] = static_cast<double>(kept_paints);
                });
}
BENCHMARK(BM_ClubOpenSecondFrame)->Apply(club_args)->Iterations(4);

// An editor client on loopback of the editor in `with_editor`: the time
// from its request to the end of the frame that drew the answered edit.
struct ClubClient {
    gui::App &app;
    std::function<void()> frame;
    gui::test::LineClient client;
    int next_id = 1;
    ClubClient(gui::App &a, std::function<void()> f)
        : app(a), frame(std::move(f)), client(a.sim_server->listen_addr->port) {
        client.send(R"({"type":"Hello","client":"bench","version":1,"role":"editor"})");
    }
    // Frames until a line holding `marker` came; false after 100,000.
    bool until(std::string_view marker) {
        for (int frames = 0; frames < 100000; ++frames) {
            frame();
            while (auto line = client.poll_line())
                if (line->find(marker) != std::string::npos)
                    return true;
        }
        return false;
    }
    bool edit(const edit::EditCommand &c) {
        const std::string id = std::to_string(next_id++);
        client.send(R"({"type":"Edit","request_id":)" + id + R"(,"command":)" + c.to_text() + "}");
        return until(R"("request_id":)" + id);
    }
    bool undo() {
        const std::string id = std::to_string(next_id++);
        client.send(R"({"type":"History","action":"undo","request_id":)" + id + "}");
        return until(R"("request_id":)" + id);
    }
};

// `body(client)` timed per iteration, on the club plan drawn in real GL
// frames; false from it stops with an error.
// The editor as its window runs it when no frames are captured: the ground,
// its picture, trees and poles built off the frame on the worker, the plan
// drawn over the ground it had meanwhile; the watching client's simulator of
// an edit built on its worker too.
void as_the_window(gui::App &app, Layout plan) {
    app.ground_keep.off_frame = true;
    app.sim_off_frame = true;
    app.replace_layout(std::move(plan), std::nullopt);
}

template <typename Body> void club_client(benchmark::State &state, Body body) {
    Layout plan = club(state);
    with_editor(
        state, false, [&](gui::App &app) { as_the_window(app, std::move(plan)); },
        [&](gui::App &app, const auto &frame, const gui::PanelPictures &) {
            ClubClient c(app, [&] { frame(); });
            if (!c.until("Welcome"))
                return state.SkipWithError("no Welcome");
            for (auto _ : state)
                if (!body(c))
                    return state.SkipWithError("no answer, or the edit failed");
            state.counters["edges"] = static_cast<double>(app.layout().edges.size());
        });
}

// A plain straight of the far side of the middle copy.
std::string club_piece(const benchmark::State &state) {
    return "p" + std::to_string(state.range(0) / 2 * test::kClubPiecesPerCopy + 116);
}

// Halfway between the middle copy's station side and its far side, mm:
// clear ground between its hill and its pond.
double club_middle_y(const Layout &l, const benchmark::State &state) {
    const Edge *far = edge_by_id(l, club_piece(state));
    return (test::kClubCopyPitchMm * static_cast<double>(state.range(0) / 2) +
            (far ? far->pose_at(0).pos.y : 0)) /
           2;
}

// One piece moved by 1 mm, back and forth: request to the frame that drew it.
// These edit benchmarks run the window's path (`as_the_window`): the ground
// built off the frame, as a user's editor does.
//   before: 11/1 4,492 ms; 57/0 576 ms; 57/1 8,080 ms (ground on the frame)
//   window's path, before the checks' mends: 11/1 173-220 ms; 57/0 426-451 ms;
//           57/1 563-586 ms (load 10-20 on 15 cores)
//   after:  11/1 145 ms; 57/0 315 ms; 57/1 338 ms (load 20)
//   profile after (57/0), per edit: the frame that applies it (the step's
//   copy of the plan and its snapshot, the command, the checks' copy, the
//   reply), the simulator for the watching client (Sim::create: build_blocks
//   31 %, fouling areas 15 %, LayoutIndex 14 %, the plan's copy 21 %), the
//   first frame after it (track layer repainted, DrawnPlan::refresh, gap
//   marks, level counts), then the wait for the check worker (about 190 ms
//   at load 20: grade runs 33 %, plan_hits 29 %, graph checks 21 %, joint
//   shapes 12 %). Before the mends the checks took about 370 ms: turnout
//   blends looked at every turnout for every run (blends_of, memcmp) and the
//   joints' play searched the added pieces' list per edge (system_of_piece).
//   profile before (57/1): the ground built anew for the edit:
//   propagate_envelope 21 %, terrain project 10 %, match_soft_pins 5 %,
//   hypot 5 %, fill_free_ground 5 %, outline_contains 4 %, CGAL's Delaunay
//   6 %. Without scenery (57/0): memcmp 19 % (lookups by id), hypot 10 %,
//   grade blends_of 3 %, sim junction_fouling_area 2.5 %, IdMap::find 1.7 %
//   this session, the same tree (two runs each, load 19-22 on 15 cores):
//   11/1 121-153 ms; 57/0 217-299 ms; 57/1 335-366 ms
//   after the checks ran side by side: 11/1 113-152 ms; 57/0 232-263 ms;
//   57/1 263-341 ms (same runs, taken in turn with the ones above)
//   profile of that tree (57/0, the timed edits): the check worker's one
//   thread ran about 1.6 times as long as the GUI thread's work for the
//   edit, the longest path to the reply.
//   profile after (57/0, the timed edits): of the checks' threads, the
//   grade check 34 % (its blended run profiles), plan_hits 25 %, the graph
//   check 15 %, joint play 13 %, the helpers' pages faulted in after each
//   run's trim; the grade check alone is now the longest path. The GUI
//   thread per edit (about 53 ms of CPU): App::apply 43 % (the session's
//   step 27 %, the checks' copy of the plan 16 %), the watching client's
//   Sim::create 25 % (build_blocks, gap walks, fouling areas), then the
//   frames after it.
//   before (the GUI thread's part of an edit; load 19-29 on 15 cores, five
//   runs, taken in turn with the after ones): 57/0 212-389 ms wall, GUI
//   CPU 125-171 ms; 57/1 341-591 ms, CPU 179-247 ms. Profile (timed
//   edits, GUI thread): App::apply 30 % (about 30 ms an edit: the copy the
//   command worked on and the checks' copy 24 %, the step's snapshot 6 %,
//   the old plan freed), canvas::show 33 %, restart_sim 12 %.
//   after (the check worker copies the plan from the undo steps' shared
//   chunks on its own thread, not the GUI thread per edit; a step shares the
//   earlier step's chunks by place first): see the lines below, same loads,
//   taken in turn with the before runs. Profile of the tree where commands
//   also edited the session's layout in place (left out: a failed edit then
//   put the layout back from the newest step, which freed the lists that
//   callers still held references into): App::apply 13 % (about 11 ms an
//   edit: the frame's scans and the move 5 %, the snapshot's compare of
//   unchanged chunks 7 %), restart_sim 16 % (Sim::create's own copy of the
//   plan 9 %, the old simulator freed 7 %), and the frames after the edit
//   (DrawnPlan::refresh 11 %, the layers panel's objects_per_level 9 %,
//   gap marks 10 %, the ground's tunnel cache 8 %). Without the in-place
//   edits the command's copy of the plan (about 8 ms of App::apply) stays.
//   The wall time is the check worker's run, which now makes the copy.
//   measured again (two runs each, load 28-31, in turn): before 57/0 253-368 ms,
//   CPU 162-171 ms; 57/1 341-426 ms, CPU 179-218 ms. after 57/0 252-303 ms,
//   CPU 140-152 ms; 57/1 402-429 ms, CPU 184-216 ms. Profile after (57/0,
//   timed edits, GUI thread): App::apply 24 % (about 23 ms an edit, from
//   30: the command's copy of the plan 7 %, the old plan freed and the
//   snapshot in take_step 10 %, the frame's scans and the move 8 %),
//   restart_sim 14 % (Sim::create's copy of the plan 10 %), the frames
//   after it (DrawnPlan::refresh 10 %, layers panel 8 %, gap marks 8 %,
//   the ground's tunnel cache 7 %).
//   after the terrain's layer and ground (load 9-14): 11/1 52.4 ms; 57/1 147 ms
//   (the first move writes the track's height into the terrain; the moves
//   after it go back and forth between two grounds, both kept)
//   after the layers panel's counts stopped gathering every edge's id into
//   a set per level (each level's pieces counted from flags on its edges,
//   the merges looked up once per (plan, layer)); two runs each, in turn,
//   load 14-20: before 57/0 141-142 ms, CPU 125-128 ms; 57/1 148-163 ms,
//   CPU 124-142 ms. after 57/0 124-151 ms, CPU 114-139 ms; 57/1 115-171 ms,
//   CPU 102-151 ms (within the load's noise). Profile (57/0, timed edits,
//   GUI thread, share of the edits' time): objects_per_level 14 % before,
//   3.5 % after; left on top: App::apply 39 %, DrawnPlan::refresh 28 %,
//   restart_sim 21 %, the gap marks 11 % (find_gaps 7 %), the ground's
//   tunnel cache 11 %.
//   the frames after the edit, 57/1 (perf at 2 kHz, GUI thread, the timed
//   edits, share of the thread's samples; load 9-16): before 188 ms wall,
//   CPU 108 ms: canvas::show 24 % (DrawnPlan::refresh 7.2 %, the kept track
//   layer painted again 6.6 %: its painter 3 %, its picture 3 %; the gap
//   marks 5.1 %: find_gaps 2.9 % and the ends' places 2.2 %, two hash maps
//   with a node per id of every edge and node), the palette's systems
//   (systems_used, a set lookup per edge) 2.7 %, step_blades 1.2 %; the
//   club plan has no bridge track, so the tunnel cache is not rebuilt for an
//   edit (under 0.3 %). After (the gaps' ends found by one pass over the
//   lists for the few ids asked for): 228 ms wall, CPU 111 ms (load 20-30);
//   gap marks 3.4 %, of it the ends' places 0.3 %; the rest as before. Taken
//   in turn at load 35-50 the wall times swing 336-476 ms either way.
//   the watching client's simulator built on a worker of its own (from the
//   undo steps' shared chunks, after the simulator in place) and announced
//   when it is in place, the edit's answer after the announcement; the old
//   simulator freed there too. One run each, in turn, load 27-43 (a build
//   of the tests beside them): before 57/0 438 ms, CPU 163 ms; 57/1 425 ms,
//   CPU 143 ms. after 57/0 284 ms, CPU 91.7 ms; 57/1 332 ms, CPU 89.0 ms.
//   Profile (57/0, GUI thread, timed edits, perf at 499 Hz): before,
//   plan_sim 26 % (Sim::create 18 %: gap walks, build_blocks, the plan's
//   copy), the old simulator freed 5.6 %, replace_sim 4.7 %; about 35 ms of
//   the GUI thread an edit at this load. After, none of 268 samples in the
//   simulator's build, its taking or the freeing (under 2 ms an edit); they
//   run on cv-sim-build (145 samples over the six edits, beside cv-checks'
//   242). Left on top: canvas::show 38 % (DrawnPlan::refresh 11 %),
//   App::apply 25 %, memcmp 7.5 %, IdMap lookups 8 %.
//   with the session's edits on its kept second layout (no copy of the plan
//   per edit and none freed; the layout before is brought to the new one by
//   the chunks the steps do not share), the step's rest compared in place,
//   the terrain's systems noted once per run of a part number; before and
//   after taken in turn, two runs each, load 25-33 on 15 cores:
//   before 11/1 101-637 ms, CPU 30.3-116 ms; 57/1 215-395 ms, CPU 95.9-152 ms.
//   after 11/1 79.4-92.0 ms, CPU 22.9-26.2 ms; 57/1 157-197 ms, CPU 90.2-112 ms.
//   Profile after (57/1, GUI thread, App::apply alone): the session's
//   keep_if_applied 96 %: the move 36 % (unjoin_marked 31 %, and within
//   that tidy_nodes 22 %), the step 26 % (its snapshot comparing the chunks 24 %), the
//   terrain's systems 12 % (before the runs were noted once), the frame's
//   id lists and repeats 9 %; the one copy of the plan the first edit
//   still makes 11 % over these six edits. callgrind of the session's apply
//   (BM_ClubSessionMove/57/1): 58.6 M instructions an edit before, about
//   38 M after.
void BM_ClubClientMove(benchmark::State &state) {
    const std::string piece = club_piece(state);
    double dx = 1;
    club_client(state, [&](ClubClient &c) {
        edit::Move m;
        m.edges = {piece};
        m.dx = dx = -dx;
        m.strand = false;
        return c.edit(edit::EditCommand(m));
    });
}
BENCHMARK(BM_ClubClientMove)->Apply(club_args)->Iterations(6);

// One piece deleted, then the delete undone, each a timed request.
//   before: 11/1 4,768 ms; 57/0 354 ms; 57/1 8,441 ms (ground on the frame)
//   window's path, before the checks' mends (load 22): 11/1 305 ms; 57/0 518 ms; 57/1 1,165 ms
//   after:  11/1 224 ms; 57/0 300 ms; 57/1 663 ms (load 20)
//   this session, the same tree (load 19-22): 11/1 293-301 ms; 57/0 235-347 ms; 57/1 777-873 ms
//   after the checks ran side by side: 11/1 185-219 ms; 57/0 223-228 ms; 57/1 547-660 ms
//   profile after (57/1): the terrain's kept layer painted again each time
//   the worker's new ground arrives (paint_terrain_layer 37 %) and its
//   picture uploaded (GlTextures::render 33 %, page faults)
//   before the checks' shared plan (load 24-28, two runs):
//   57/0 321-379 ms, CPU 135-145 ms; 57/1 959-1,475 ms, CPU 559-783 ms
//   with the checks' shared plan and in-place edits (the latter left out
//   again; same runs, in turn): 57/0 281-321 ms, CPU 137-138 ms; 57/1
//   1,073-1,269 ms, CPU 570-674 ms
//   the terrain's layer and ground: before (load 16-18):
//   11/1 209-241 ms; 57/1 707-797 ms
//   after (load 9-14, two runs): 11/1 58.0-67.9 ms; 57/1 180-196 ms
//   profile before (57/1, perf and timers): the layer was painted anew on
//   every delete and every undo, not on the ground's arrival: the edit
//   writes the track's height and roadbed width into the terrain (the
//   undo takes them out), and the layer compared the whole terrain. Each
//   paint 12-25 ms, then its kept vertices and picture (GlTextures::render,
//   page faults): 300-450 ms a time on 57/1, 60-140 ms on 11/1. Beside it
//   the worker (a third of the samples) built the ground of each edit,
//   6.8-8 s a build at 57/1 (propagate_envelope 11 %, project 6 %,
//   fill_free_ground, match_soft_pins), taking a core from the checks
//   profile after (57/1): the layer compares what it draws and waits for
//   the new ground; the ground shown before is kept, so an undo gets its
//   picture back with nothing built, and the delete after it the ground
//   that came meanwhile. The GUI thread's terrain share is under 0.5 %
//   (RetainedLayer::keep 0.2 %, GlTextures::render 0.1 %); what is left is
//   the apply, the checks and the simulator as without scenery
//   the frames after the edit, 57/1 (perf at 2 kHz, GUI thread, the timed
//   edits, share of the thread's samples): before (load 9-16) 156-234 ms
//   wall, CPU 108-121 ms: canvas::show 28 %: DrawnPlan::refresh 12.2 %
//   (reuse_paths 3.9 %: new lists of every edge, path and bound after an
//   index shift, the edges' moves and frees and the new pages), the track
//   layer painted again 8.7 %, gap marks 2.7 % (the open ends' tables of
//   search_gaps), step_blades 1.4 %; beside it App::apply 12.9 %,
//   Sim::create 21 %, the palette's systems_used 1.7 %. After (the kept
//   paths shifted within their lists, the path groups from a flat table):
//   142 ms wall, CPU 123 ms (load 20-30); DrawnPlan::refresh 7.3 %
//   (reuse_paths 1.2 %, the node and edge tables 2 %, the joints' marks
//   1.1 %), gap marks 3.9 % (all the open ends' tables), the track layer
//   8.9 %. Left: that repaint of the whole track layer and its picture for
//   any edit, and the gap search's tables of every edge and node.
//   the watching client's simulator built on its worker (see the move
//   above; same runs, in turn, load 27-43): before 57/0 317 ms, CPU 130 ms;
//   57/1 350 ms, CPU 132 ms. after 57/0 366 ms, CPU 106 ms; 57/1 309 ms,
//   CPU 103 ms (the wall time is the check worker's run at this load)
//   with the session's edits and undo steps on its kept second layout (the
//   undo brings the spare to the restored step by the chunks they do not
//   share, no layout made from the step's chunks): before and after in
//   turn, load 25-33: before 11/1 116-169 ms, CPU 22.7-35.6 ms; 57/1
//   245-429 ms, CPU 110-154 ms. after 11/1 65.0-92.7 ms, CPU 22.1-28.3 ms;
//   57/1 159-317 ms, CPU 107-158 ms (one run of 1,190 ms while a build
//   linked beside it, not seen again in three more)
void BM_ClubClientDeleteUndo(benchmark::State &state) {
    const std::string piece = club_piece(state);
    bool deleted = false;
    club_client(state, [&](ClubClient &c) {
        deleted = !deleted;
        return deleted ? c.edit(edit::EditCommand(edit::Delete{{piece}, false})) : c.undo();
    });
}
BENCHMARK(BM_ClubClientDeleteUndo)->Apply(club_args)->Iterations(6);

// A turnout added free inside the middle oval; its undo is not timed.
//   before: 11/1 4,968 ms; 57/0 383 ms; 57/1 8,126 ms (ground on the frame)
//   window's path, before the checks' mends (load 22): 11/1 499 ms; 57/0 473 ms; 57/1 1,039 ms
//   after:  11/1 380 ms; 57/0 347 ms; 57/1 728 ms (load 20)
//   this session, the same tree (load 19-22): 11/1 417-466 ms; 57/0 318-408 ms; 57/1 730-784 ms
//   after the checks ran side by side: 11/1 198-315 ms; 57/0 279-293 ms; 57/1 624-691 ms
//   before the checks' shared plan (load 24-28, two runs):
//   57/0 393-416 ms, CPU 184-188 ms; 57/1 797-813 ms, CPU 407-484 ms
//   with the checks' shared plan and in-place edits (the latter left out
//   again; same runs, in turn): 57/0 399-437 ms, CPU 177-212 ms; 57/1
//   780-1,360 ms, CPU 391-608 ms
//   the terrain's layer and ground: before (load 16-18):
//   11/1 200 ms; 57/1 774 ms; after (load 9-14, two runs): 11/1 67.3-82.6 ms;
//   57/1 179-243 ms (the layer no longer painted for the edit nor its undo;
//   the added turnout's ground is built on the worker once, its undo's
//   ground is the one kept from before)
void BM_ClubClientAddTurnout(benchmark::State &state) {
    club_client(state, [&](ClubClient &c) {
        const double y = club_middle_y(c.app.layout(), state);
        edit::AddPiece a;
        a.system = "Maerklin H0 C";
        a.part_no = "24611";
        a.pose = Pose{{3800, y}, 0};
        const bool added = c.edit(edit::EditCommand(a));
        state.PauseTiming();
        const bool undone = c.undo();
        state.ResumeTiming();
        return added && undone;
    });
}
BENCHMARK(BM_ClubClientAddTurnout)->Apply(club_args)->Iterations(4);

// A palette click (the turnout's tile, no end marked: placed free) until a
// frame shows the changed count of open ends; its undo is not timed.
//   before: 11/1 5,592 ms; 57/0 245 ms; 57/1 8,903 ms (ground on the frame)
//   window's path, before the checks' mends (load 22): 11/1 235 ms; 57/0 402 ms; 57/1 961 ms
//   after:  11/1 189 ms; 57/0 177 ms; 57/1 510 ms (load 20)
//   before the checks' shared plan (load 24-28, two runs):
//   57/0 295-333 ms, CPU 149-158 ms; 57/1 851-924 ms, CPU 522-528 ms
//   with the checks' shared plan and in-place edits (the latter left out
//   again; same runs, in turn): 57/0 305-340 ms, CPU 126-145 ms; 57/1
//   912-1,053 ms, CPU 415-492 ms
void BM_ClubPaletteClick(benchmark::State &state) {
    Layout plan = club(state);
    with_editor(
        state, false, [&](gui::App &app) { as_the_window(app, std::move(plan)); },
        [&](gui::App &app, const auto &frame, const gui::PanelPictures &) {
            const std::size_t ends = open_end_count(app.layout());
            for (auto _ : state) {
                gui::tools::add_part(app, "Maerklin H0 C", "24611", std::nullopt, std::nullopt);
                int frames = 0;
                do
                    frame();
                while (open_end_count(app.layout()) == ends && ++frames < 1000);
                state.PauseTiming();
                if (open_end_count(app.layout()) == ends || !app.undo()) {
                    state.SkipWithError("the turnout was not placed, or not undone");
                    break;
                }
                frame();
                state.ResumeTiming();
            }
        });
}
BENCHMARK(BM_ClubPaletteClick)->Apply(club_args)->Iterations(4);

} // namespace
