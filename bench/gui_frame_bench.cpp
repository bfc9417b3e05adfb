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
#include "app/core/keys.hpp"
#include "app/core/remote/view_answers.hpp"
#include "app/run/run.hpp"
#include "car_plan.hpp"
#include "cv/edit/queries.hpp"
#include "cv/layout/join.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/line_socket.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/fake_platform.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "host/gl_textures.hpp"
#include "host/panel_pictures.hpp"
#include "loco_trains.hpp"
#include "once.hpp"
#include "ui/canvas/canvas_kept.hpp"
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
        cv::bench_once::skip_unavailable(state, "no display with OpenGL 3 (run under xvfb-run)");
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
            cv::gui::ui::FrameEnd gpu;
            // As the program's window: over the window colour, the
            // unchanged panels from their picture.
            gpu.rendered = [&] {
                gui::render_frame(pictures, textures, 1500, 950);
                glFinish();
            };
            gpu.shown = [&] {
                pictures.draw_pending();
                glFinish();
            };
            cv::gui::ui::end_frame(app, gpu);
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
    with_editor(state, demo, prepare, [&](gui::App &ed, const auto &frame, const gui::PanelPictures &pictures) {
        std::size_t vertices = 0;
        double longest = 0;
        for (auto _ : state) {
            step(ed);
            const auto t0 = std::chrono::steady_clock::now();
            frame();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - t0)
                                            .count());
            vertices = static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
        }
        state.counters["vertices"] = static_cast<double>(vertices);
        state.counters["longest_ms"] = longest;
        state.counters["zoom"] = ed.view.zoom;
        state.counters["pictured"] = pictures.pictured();
        // Paints of the kept track layer over the run: 1 when every frame took it as kept.
        state.counters["track_paints"] = static_cast<double>(gui::ui::context().canvas->plan_layers.track.builds());
        done(ed);
    });
}

void BM_GuiFrame(benchmark::State &state) {
    const int pieces = static_cast<int>(state.range(0));
    gui_frames(state, pieces == 0, [&](gui::App &ed) {
        if (pieces > 0)
            ed.replace_layout(synthetic_plan(pieces), std::nullopt);
    });
}
// 0: the demo layout.
BENCHMARK(BM_GuiFrame)->Arg(0)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Frames of the fitted plan of 10,000 pieces, `step` changing the view
// before each.
// A step that zooms the first view 1.02^k about the canvas's middle for
// k = 1 2 3 4 3 2 1 2 …: each frame another zoom, within one zoom band.
auto zoom_steps() {
    return [fitted = std::optional<gui::View>{}, frames = 0](gui::App &ed) mutable {
        if (!fitted)
            fitted = ed.view;
        constexpr int kSteps[] = {1, 2, 3, 4, 3, 2};
        const int k = kSteps[frames++ % 6];
        const gui::ScreenRect &r = ed.canvas_rect;
        ed.view = gui::view::zoom_about(*fitted, Vec2{r.w / 2, r.h / 2}, std::pow(1.02, k));
    };
}

template <typename Step> void big_plan_frames(benchmark::State &state, Step step) {
    gui_frames(
        state, false,
        [](gui::App &ed) { ed.replace_layout(synthetic_plan(10000), std::nullopt); },
        [](gui::App &) {}, step);
}

// Panned by 3 points a frame, back and forth.
void BM_GuiFramePan(benchmark::State &state) {
    int frames = 0;
    big_plan_frames(state, [&](gui::App &ed) {
        const double step = 3.0 / ed.view.zoom;
        ed.view.pan.x += (frames++ / 4) % 2 == 0 ? step : -step;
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
    gui_frames(state, false, [](gui::App &ed) {
        ed.replace_layout(bench::guide_plan(), std::nullopt);
        bench::place_trucks(ed);
        ed.refresh_preview();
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
        [&](gui::App &ed) {
            flood = std::make_unique<RenderFlood>(ed.sim_server->listen_addr->port,
                                                  static_cast<int>(state.range(0)));
        },
        [&](gui::App &) {
            state.counters["pictures"] = flood->pictures.load();
            state.counters["busy"] = flood->busy.load();
            flood.reset();
        });
}
BENCHMARK(BM_GuiFrameWhileViewersRender)
    ->Arg(4)
    ->MinTime(cv::bench_once::min_time(8.0))
    ->Unit(benchmark::kMillisecond);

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
    gui_frames(state, true, [](gui::App &ed) {
        auto &platform = static_cast<gui::test::FakePlatform &>(ed.platform);
        platform.hold_dialogs = true;
        ed.layout_dirty_extra = true;
        ed.open_dialog();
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
BENCHMARK(BM_StateQueryWhileDialogOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(cv::bench_once::iterations(20));

// ---- the club plans ------------------------------------------------------------------
//
// The plans of cv/testing/club_plan.hpp, by their arguments (copies, scenery):
// 11 copies, 1,947 pieces, 2,134 edges, 759 sections, 253 blocks, 957 gaps,
// 11 boards; 57 copies, 10,089 pieces, 11,058 edges, 3,933 sections, 1,311
// blocks, 4,959 gaps, 57 boards. Scenery 1: each board with a hill, a pond, a
// forest and a road; 0: the track alone. Beside them, BM_GuiFrame/2000 and
// /10000 above are today's bare plans. The figures measured so far, with
// their profiles, are in bench/NOTES.md.

// The copies of a row's plan; run once in the test command, a small plan
// of the same kind (bench/once.hpp).
int copies_of(const benchmark::State &state) {
    return cv::bench_once::club_copies(static_cast<int>(state.range(0)));
}

Layout club(const benchmark::State &state) {
    return test::club_plan({copies_of(state), state.range(1) != 0});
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
    b->Iterations(cv::bench_once::iterations(20));
}

// Frames of the fitted club plan, `step` changing the view before each.
template <typename Step = void (*)(gui::App &)>
void club_frames(benchmark::State &state, Step step = [](gui::App &) {}) {
    Layout plan = club(state);
    gui_frames(
        state, false, [&](gui::App &ed) { ed.replace_layout(std::move(plan), std::nullopt); },
        [](gui::App &) {}, step);
}

// At rest: nothing changes between frames.
void BM_ClubFrame(benchmark::State &state) {
    club_frames(state);
}
BENCHMARK(BM_ClubFrame)->Apply(club_frame_args);

// Panned by 3 points a frame, back and forth.
void BM_ClubFramePan(benchmark::State &state) {
    int frames = 0;
    club_frames(state, [&](gui::App &ed) {
        const double step = 3.0 / ed.view.zoom;
        ed.view.pan.x += (frames++ / 4) % 2 == 0 ? step : -step;
    });
}
BENCHMARK(BM_ClubFramePan)->Apply(club_frame_args);

// Zoomed in and out by 2 % a frame about the canvas's middle.
void BM_ClubFrameZoom(benchmark::State &state) {
    club_frames(state, zoom_steps());
}
BENCHMARK(BM_ClubFrameZoom)->Apply(club_frame_args);

// Every frame after Ctrl+A ("act-select-all"): the whole plan selected.
void BM_ClubFrameSelectAll(benchmark::State &state) {
    Layout plan = club(state);
    gui_frames(state, false, [&](gui::App &ed) {
        ed.replace_layout(std::move(plan), std::nullopt);
        ed.run_action(*gui::action_by_key("act-select-all"));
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
void BM_ClubRunFrame(benchmark::State &state) {
    // Run once, the small plan has a train a copy, as the 10k plan's 50.
    const std::size_t kTrains = cv::bench_once::once() ? static_cast<std::size_t>(copies_of(state)) : 50;
    Layout plan = club(state);
    std::size_t running = 0;
    gui_frames(
        state, false,
        [&](gui::App &ed) {
            TrainsFile trains = club_trains(plan, kTrains);
            ed.replace_layout(std::move(plan), std::nullopt);
            ed.trains = std::move(trains);
            ed.developer = true; // the block overlay
            ed.restart_sim();
            ed.set_run_mode(true);
            ed.sim_server->command(sim::Command(sim::cmd::Power{true}));
            for (std::size_t i = 0; i < kTrains; ++i)
                ed.sim_server->command(sim::Command(
                    sim::cmd::LocoSpeed{static_cast<std::uint16_t>(i + 1), 40, true, std::nullopt}));
            ed.sim_server->play();
        },
        [&](gui::App &ed) {
            if (const sim::Sim *s = gui::live_sim(ed))
                running = s->trains.size();
            state.counters["trains"] = static_cast<double>(running);
            // Paints of the kept electrical overlay over the run: one per
            // change of the occupancy, the active sensors or the selection.
            state.counters["overlay_paints"] =
                static_cast<double>(gui::ui::context().canvas->plan_layers.electrical.builds());
        });
}
BENCHMARK(BM_ClubRunFrame)->Apply(club_frame_args);

// The second frame after the plan is opened from its file in a running
// editor (the panels fitted to their content already): the first paints
// every kept layer for the new plan and sets the turnouts' blades, the
// second is timed. `kept_paints` counts the track layer's paints in the
// timed frames: 0 when each took what the first painted.
void BM_ClubOpenSecondFrame(benchmark::State &state) {
    cv::test::TempDir dir("cv-club-open");
    const std::filesystem::path file = cv::test::write_club_plan(
        dir.path(), {copies_of(state), state.range(1) != 0});
    with_editor(state, false, [](gui::App &) {},
                [&](gui::App &ed, const auto &frame, const gui::PanelPictures &) {
                    const gui::ui::RetainedLayer &track = gui::ui::context().canvas->plan_layers.track;
                    std::uint64_t kept_paints = 0;
                    for (auto _ : state) {
                        state.PauseTiming();
                        ed.open_layout(file);
                        frame();
                        const std::uint64_t before = track.builds();
                        state.ResumeTiming();
                        frame();
                        kept_paints += track.builds() - before;
                    }
                    state.counters["kept_paints"] = static_cast<double>(kept_paints);
                });
}
BENCHMARK(BM_ClubOpenSecondFrame)->Apply(club_args)->Iterations(cv::bench_once::iterations(4));

// An editor client on loopback of the editor in `with_editor`: the time
// from its request to the end of the frame that drew the answered edit.
struct ClubClient {
    gui::App &app;
    std::function<void()> frame;
    gui::test::LineClient client;
    int next_id = 1;
    ClubClient(gui::App &ed, std::function<void()> f)
        : app(ed), frame(std::move(f)), client(ed.sim_server->listen_addr->port) {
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
void as_the_window(gui::App &ed, Layout plan) {
    ed.ground_keep.off_frame = true;
    ed.sim_off_frame = true;
    ed.replace_layout(std::move(plan), std::nullopt);
}

template <typename Body> void club_client(benchmark::State &state, Body body) {
    Layout plan = club(state);
    with_editor(
        state, false, [&](gui::App &ed) { as_the_window(ed, std::move(plan)); },
        [&](gui::App &ed, const auto &frame, const gui::PanelPictures &) {
            ClubClient c(ed, [&] { frame(); });
            if (!c.until("Welcome"))
                return state.SkipWithError("no Welcome");
            for (auto _ : state)
                if (!body(c))
                    return state.SkipWithError("no answer, or the edit failed");
            state.counters["edges"] = static_cast<double>(ed.layout().edges.size());
        });
}

// A plain straight of the far side of the middle copy.
std::string club_piece(const benchmark::State &state) {
    return "p" + std::to_string(copies_of(state) / 2 * test::kClubPiecesPerCopy + 116);
}

// Halfway between the middle copy's station side and its far side, mm:
// clear ground between its hill and its pond.
double club_middle_y(const Layout &l, const benchmark::State &state) {
    const Edge *far = edge_by_id(l, club_piece(state));
    return (test::kClubCopyPitchMm * static_cast<double>(copies_of(state) / 2) +
            (far ? far->pose_at(0).pos.y : 0)) /
           2;
}

// One piece moved by 1 mm, back and forth: request to the frame that drew it.
// These edit benchmarks run the window's path (`as_the_window`): the ground
// built off the frame, as a user's editor does.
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
BENCHMARK(BM_ClubClientMove)->Apply(club_args)->Iterations(cv::bench_once::iterations(6));

// One piece deleted, then the delete undone, each a timed request.
void BM_ClubClientDeleteUndo(benchmark::State &state) {
    const std::string piece = club_piece(state);
    bool deleted = false;
    club_client(state, [&](ClubClient &c) {
        deleted = !deleted;
        return deleted ? c.edit(edit::EditCommand(edit::Delete{{piece}, false})) : c.undo();
    });
}
BENCHMARK(BM_ClubClientDeleteUndo)->Apply(club_args)->Iterations(cv::bench_once::iterations(6));

// A turnout added free inside the middle oval; its undo is not timed.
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
BENCHMARK(BM_ClubClientAddTurnout)->Apply(club_args)->Iterations(cv::bench_once::iterations(4));

// A palette click (the turnout's tile, no end marked: placed free) until a
// frame shows the changed count of open ends; its undo is not timed.
void BM_ClubPaletteClick(benchmark::State &state) {
    Layout plan = club(state);
    with_editor(
        state, false, [&](gui::App &ed) { as_the_window(ed, std::move(plan)); },
        [&](gui::App &ed, const auto &frame, const gui::PanelPictures &) {
            const std::size_t ends = open_end_count(ed.layout());
            for (auto _ : state) {
                gui::tools::add_part(ed, "Maerklin H0 C", "24611", std::nullopt, std::nullopt);
                int frames = 0;
                do
                    frame();
                while (open_end_count(ed.layout()) == ends && ++frames < 1000);
                state.PauseTiming();
                if (open_end_count(ed.layout()) == ends || !ed.undo()) {
                    state.SkipWithError("the turnout was not placed, or not undone");
                    break;
                }
                frame();
                state.ResumeTiming();
            }
        });
}
BENCHMARK(BM_ClubPaletteClick)->Apply(club_args)->Iterations(cv::bench_once::iterations(4));

// The big club plan a club's whole layout reaches: 226 copies are 40,002
// pieces, the track without scenery. (The plan's maker runs out of block
// addresses, above 65,535, well before 1,130 copies, 200,000 pieces.)
void big_club_args(benchmark::internal::Benchmark *b) {
    b->Args({226, 0})->Unit(benchmark::kMillisecond)->UseManualTime();
}

// The club plan of the benchmark's arguments (copies, scenery) written in `dir`.
std::filesystem::path club_plan_of(const cv::test::TempDir &dir, const benchmark::State &state) {
    return cv::test::write_club_plan(dir.path(), {copies_of(state), state.range(1) != 0});
}

// An editor that reads plans, the ground and its simulator off the frame,
// as the window does.
void reads_off_the_frame(gui::App &ed) {
    ed.open_off_frame = true;
    ed.ground_keep.off_frame = true;
    ed.sim_off_frame = true;
}

// A plan opened as the window opens it: read on its job while frames go
// on (a frame every 5 ms), until it is in and drawn. Timed: the longest
// frame from the open asked for to the second frame after the plan came
// in, which is the frame that paints the plan's kept layers; `repaints`
// counts the track layer's paints in the frame after it (0: the first
// paint is not repeated). The plan before is the same plan,
// opened by the iteration before (an empty one for the first). Counter
// `take_in_ms`: the taking in alone (`take_opened_plan`, called by the
// benchmark once the read is done, before the frame that paints), the
// longest of the iterations.
void BM_ClubOpenLongestFrame(benchmark::State &state) {
    cv::test::TempDir dir("cv-club-open");
    const std::filesystem::path file = club_plan_of(dir, state);
    with_editor(
        state, false,
        reads_off_the_frame,
        [&](gui::App &ed, const auto &frame, const gui::PanelPictures &) {
            const gui::ui::RetainedLayer &track = gui::ui::context().canvas->plan_layers.track;
            std::uint64_t repaints = 0;
            double frames = 0, take_in = 0;
            for (auto _ : state) {
                double longest = 0;
                auto timed = [&] {
                    const auto t0 = std::chrono::steady_clock::now();
                    frame();
                    longest = std::max(longest, std::chrono::duration<double>(
                                                    std::chrono::steady_clock::now() - t0)
                                                    .count());
                    frames += 1;
                };
                ed.open_layout(file);
                while (ed.opening) {
                    if (ed.opening->job->finished()) {
                        const auto t0 = std::chrono::steady_clock::now();
                        ed.take_opened_plan();
                        take_in = std::max(take_in, std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - t0)
                                                        .count());
                        break;
                    }
                    timed();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                timed();
                const std::uint64_t painted = track.builds();
                timed();
                repaints += track.builds() - painted;
                state.SetIterationTime(longest);
            }
            state.counters["repaints"] = static_cast<double>(repaints);
            state.counters["take_in_ms"] = take_in;
            state.counters["frames"] = frames / static_cast<double>(state.iterations());
            state.counters["pieces"] = static_cast<double>(ed.layout().edges.size());
        });
}
BENCHMARK(BM_ClubOpenLongestFrame)->Apply(big_club_args)->Iterations(cv::bench_once::iterations(2));

// A viewer's "geometry" query of the club plan just opened, as a viewer
// asks once it is told of the new plan: the longest frame from the query
// sent until the view worker has it, which is the frame that took the
// query and handed what the answer needs to the worker (20 frames, 5 ms
// apart, are timed). Each iteration opens the plan again first (untimed,
// read off the frame as the window reads it); the answers' making on the
// worker is not waited for.
void BM_ClubGeometryQueryFrame(benchmark::State &state) {
    cv::test::TempDir dir("cv-club-geometry");
    const std::filesystem::path file = club_plan_of(dir, state);
    with_editor(
        state, false,
        reads_off_the_frame,
        [&](gui::App &ed, const auto &frame, const gui::PanelPictures &) {
            gui::test::LineClient client(ed.sim_server->listen_addr->port);
            client.send(R"({"type":"Hello","client":"bench","version":1,"role":"viewer"})");
            for (int frames = 0; frames < 100000; ++frames) {
                frame();
                if (auto line = client.poll_line(); line && line->find("Welcome") != std::string::npos)
                    break;
            }
            for (auto _ : state) {
                state.PauseTiming();
                ed.open_layout(file);
                while (ed.opening) {
                    frame();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                frame();
                while (client.poll_line()) {
                }
                state.ResumeTiming();
                double longest = 0;
                client.send(R"({"type":"Query","what":"geometry"})");
                // The query is taken by the first frame or the next: its
                // line wakes the frame at once.
                for (int frames = 0; frames < 20; ++frames) {
                    const auto t0 = std::chrono::steady_clock::now();
                    frame();
                    longest = std::max(longest, std::chrono::duration<double>(
                                                    std::chrono::steady_clock::now() - t0)
                                                    .count());
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                state.SetIterationTime(longest);
            }
        });
}
BENCHMARK(BM_ClubGeometryQueryFrame)
    ->Args({226, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(cv::bench_once::iterations(3));

} // namespace
