// The editor's window: GLFW with an OpenGL 3 context, Dear ImGui's GLFW and
// OpenGL 3 backends, and a plain frame loop that waits for input or for the
// delay the last frame asked for.

#include "host/window.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <spdlog/spdlog.h>
#include <stb_image.h>

#include "app/app.hpp"
#include "app/run/sim_steps.hpp"
#include "host/capture.hpp"
#include "host/cursors.hpp"
#include "host/gl_textures.hpp"
#include "host/icon.hpp"
#include "host/linux_platform.hpp"
#include "host/panel_pictures.hpp"
#include "host/sub_buffer.hpp"
#include "ui/core/context.hpp"
#include "ui/core/frame.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui {

namespace {

constexpr int kWidth = 1500, kHeight = 950;

// The first window's size in points: 1500 × 950, or what the primary
// monitor's work area (the screen less the desktop's bars) holds of it,
// less room for the window manager's frame.
std::pair<int, int> first_size() {
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return {kWidth, kHeight};
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    float sx = 1, sy = 1;
    // Sizes are given in points when the window scales to the monitor.
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    if (w <= 0 || h <= 0 || !(sx > 0) || !(sy > 0))
        return {kWidth, kHeight};
    // A title bar and borders, when a window manager draws them.
    constexpr int kFrameW = 16, kFrameH = 48;
    constexpr int kSmallest = 320;
    const int fit_w = static_cast<int>(static_cast<float>(w) / sx) - kFrameW;
    const int fit_h = static_cast<int>(static_cast<float>(h) / sy) - kFrameH;
    return {std::clamp(fit_w, kSmallest, kWidth), std::clamp(fit_h, kSmallest, kHeight)};
}

// What the window's callbacks write into: the frame input of the app.
struct Host {
    App *app = nullptr;
    // The window system lost the window's pixels (it was covered, or
    // shown again): the next frame is drawn even when unchanged.
    bool damaged = true;
    // For the benchmarks of a release's wait (the probe without pictures): when the
    // last mouse button event was taken from the window system, steady
    // clock microseconds (the clock other processes read too).
    std::int64_t button_us = 0;
};

std::int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Key key_of(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - GLFW_KEY_A));
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - GLFW_KEY_0));
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - GLFW_KEY_KP_0));
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - GLFW_KEY_F1));
    switch (k) {
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        return Key::Enter;
    case GLFW_KEY_ESCAPE:
        return Key::Escape;
    case GLFW_KEY_BACKSPACE:
        return Key::Backspace;
    case GLFW_KEY_DELETE:
        return Key::Delete;
    case GLFW_KEY_TAB:
        return Key::Tab;
    case GLFW_KEY_SPACE:
        return Key::Space;
    case GLFW_KEY_INSERT:
        return Key::Insert;
    case GLFW_KEY_LEFT:
        return Key::Left;
    case GLFW_KEY_RIGHT:
        return Key::Right;
    case GLFW_KEY_UP:
        return Key::Up;
    case GLFW_KEY_DOWN:
        return Key::Down;
    case GLFW_KEY_HOME:
        return Key::Home;
    case GLFW_KEY_END:
        return Key::End;
    case GLFW_KEY_PAGE_UP:
        return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN:
        return Key::PageDown;
    case GLFW_KEY_MINUS:
    case GLFW_KEY_KP_SUBTRACT:
        return Key::Minus;
    case GLFW_KEY_PERIOD:
        return Key::Period;
    case GLFW_KEY_COMMA:
        return Key::Comma;
    default:
        return Key::None; // "+" and "?" come from the typed character
    }
}

Mods mods_of(int m) {
    return Mods{(m & GLFW_MOD_CONTROL) != 0, (m & GLFW_MOD_SHIFT) != 0, (m & GLFW_MOD_ALT) != 0,
                (m & GLFW_MOD_SUPER) != 0};
}

Host &host_of(GLFWwindow *w) {
    return *static_cast<Host *>(glfwGetWindowUserPointer(w));
}

// Installed before ImGui's backend, which calls them from its own.
void on_key(GLFWwindow *w, int key, int, int action, int mods) {
    const Key k = key_of(key);
    if (k != Key::None && host_of(w).app)
        host_of(w).app->input.keys.push_back(
            KeyPress{k, mods_of(mods), action == GLFW_REPEAT, action == GLFW_RELEASE});
}

void on_char(GLFWwindow *w, unsigned int c) {
    Key k = c == '+' ? Key::Plus : c == '?' ? Key::Question : Key::None;
    if (k == Key::None || !host_of(w).app)
        return;
    const bool ctrl = glfwGetKey(w, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS ||
                      glfwGetKey(w, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS;
    host_of(w).app->input.keys.push_back(
        KeyPress{k, Mods{ctrl, false, false, false}, false, false});
}

// The window got the input focus: the user may come back from another
// program that wrote the open files.
void on_focus(GLFWwindow *w, int focused) {
    if (focused && host_of(w).app)
        host_of(w).app->input.focus_gained = true;
}

void on_button(GLFWwindow *w, int, int, int) {
    host_of(w).button_us = steady_us();
}

void on_refresh(GLFWwindow *w) {
    host_of(w).damaged = true;
}

void on_drop(GLFWwindow *w, int count, const char **paths) {
    if (!host_of(w).app)
        return;
    for (int i = 0; i < count; ++i)
        host_of(w).app->input.dropped.emplace_back(paths[i]);
}

// SIGTERM ends the editor as a session end does: settings and autosave,
// no question; so do the end of the terminal's session (SIGHUP) and Ctrl+C
// in it (SIGINT). They are taken by a thread of their own from a mask set
// before any other thread starts.
std::atomic<bool> g_terminate{false};
// Whether GLFW is set up, under its mutex: the watcher wakes the window's
// loop only then. A signal during glfwInit or after glfwTerminate would
// otherwise reach GLFW's state while the window's thread writes it; the
// loop reads g_terminate before its first wait, so nothing is lost.
std::mutex g_glfw_mutex;
bool g_glfw_up = false;

void set_glfw_up(bool up) {
    std::lock_guard lock(g_glfw_mutex);
    g_glfw_up = up;
}

void watch_sigterm() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) == 0) {
            g_terminate = true;
            std::lock_guard lock(g_glfw_mutex);
            if (g_glfw_up)
                glfwPostEmptyEvent();
        }
    }).detach();
}

// The built-in icon; a picture that does not decode leaves the window without one.
void set_icon(GLFWwindow *window) {
    for (const EmbeddedImage &e : embedded_icon()) {
        int w = 0, h = 0, n = 0;
        stbi_uc *pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(e.bytes.data()),
                                                static_cast<int>(e.bytes.size()), &w, &h, &n, 4);
        if (!pixels)
            continue;
        GLFWimage image{w, h, pixels};
        glfwSetWindowIcon(window, 1, &image);
        stbi_image_free(pixels);
    }
}

void write_settings(App &ed, Storage &storage, const std::optional<Path> &config) {
    ed.save(storage);
    if (!config)
        return;
    if (auto st = storage.save(*config / kSettingsFile); !st.ok())
        spdlog::warn("cannot save the settings: {}", st.error());
    if (const char *ini = ImGui::GetIO().IniFilename)
        ImGui::SaveIniSettingsToDisk(ini);
}

// Mesa's llvmpipe (the GL of a machine without a GPU, of a remote desktop,
// of the benchmarks' Xvfb) starts a rasterising thread per core, and each
// frame wakes them all for work a few do as fast (the editor's kept
// pictures are composed, not drawn; 23-31 ms of their CPU for the frames
// of a client's move and back on the club-made plan). On a busy machine
// those threads took the cores from the simulator's builds the edit's
// answer waits for.
// Four threads against fifteen on 15 cores, six runs each in turn at load
// 17-35, medians: a client's move on the club-made plan 75 -> 61 ms, its
// delete 82 -> 75 ms, its undo 73 -> 75 ms; the flex-rich plan's delete
// 59 -> 51 ms, its undo 66 -> 61 ms. At load 11-13 the club-made delete
// was answered in 38 ms instead of 42 and its undo in 35 instead of 41, the
// window thread waiting 4 ms for a core instead of 6-8. The render of the
// frame under way when an edit came took 3-8 ms either way, and the
// longest frame after an open moved within its noise.
// A count the user set stays; other drivers do not read it. Set before any
// thread that may read the environment starts.
void cap_software_rasteriser_threads() {
    constexpr int kThreads = 4;
    (void)::setenv("LP_NUM_THREADS", std::to_string(kThreads).c_str(), 0);
}

} // namespace

int run_window(Args args) {
    cap_software_rasteriser_threads();
    watch_sigterm();
    glfwSetErrorCallback(
        [](int code, const char *text) { spdlog::debug("glfw error {}: {}", code, text); });
    if (!glfwInit()) {
        const char *why = nullptr;
        glfwGetError(&why);
        std::fprintf(stderr, "Error: cannot open a window: %s\n", why ? why : "no display");
        return 1;
    }
    set_glfw_up(true);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    const auto [width, height] = first_size();
    GLFWwindow *window =
        glfwCreateWindow(width, height, std::string(kProductName).c_str(), nullptr, nullptr);
    if (!window) {
        const char *why = nullptr;
        glfwGetError(&why);
        std::fprintf(stderr, "Error: cannot open a window: %s\n", why ? why : "no OpenGL 3");
        set_glfw_up(false);
        glfwTerminate();
        return 1;
    }
    set_icon(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    Host host;
    glfwSetWindowUserPointer(window, &host);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetDropCallback(window, on_drop);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetWindowFocusCallback(window, on_focus);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    LinuxPlatform platform(window);
    const std::optional<Path> config = platform.config_dir();
    const std::string ini = config ? (*config / kImguiIniFile).string() : std::string();
    io.IniFilename = config ? ini.c_str() : nullptr;
    ui::Context ui_ctx;
    FrameCapture capture = FrameCapture::from_env();
    ui_ctx.probe = capture.probe();
    // Released before the GL context goes.
    std::optional<GlTextures> textures;
    textures.emplace();
    ui_ctx.textures = &*textures;
    // The kept pictures' textures made ahead in a hidden window's context
    // that shares this one's objects; without it they are made on the frame.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (GLFWwindow *maker = glfwCreateWindow(1, 1, "", nullptr, window))
        textures->set_maker(std::make_unique<TextureMaker>(maker));
    glfwDefaultWindowHints();
    glfwMakeContextCurrent(window);
    std::optional<PanelPictures> panel_pictures;
    panel_pictures.emplace();
    // A frame whose picture is captured is drawn whole and swapped: the
    // capture reads the back buffer the frame drew.
    const std::unique_ptr<SubBufferPresenter> sub_buffer =
        capture.pictures() ? nullptr : SubBufferPresenter::for_current_context();
    spdlog::debug("frames shown {}", sub_buffer ? "by the rectangle they drew" : "by swapping the whole window");
    textures->set_pictures_wait(software_renderer());
    ui::install(ui_ctx);
    // A benchmark's probe, written with every frame, no picture taken.
    const bool timed = ui_ctx.probe && !capture.pictures();
    if (timed)
        glfwSetMouseButtonCallback(window, on_button);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    // Destroyed before the window goes.
    std::optional<PlanCursors> plan_cursors;
    plan_cursors.emplace();

    Storage storage = config ? Storage::load(*config / kSettingsFile) : Storage();
    // The plans named on the command line and those opened later, the
    // ground, the watching clients' simulator of an edit and the own
    // models' previews are made off the frame, the window drawing what it
    // had meanwhile; a captured picture shows its own plan's. Run mode's
    // ticks run while the frame renders and waits, and the autosave every
    // 30 s is written by a job (a club plan's takes tens of ms, a frame
    // held while the user drags or a client edits).
    args.off_frame = OffFrame::window(capture.pictures());
    App app(platform, std::move(args), config ? &storage : nullptr);
    host.app = &app;

    float scale_x = 1, scale_y = 1;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    bool styled_dark = app.dark_mode();
    float styled_scale = scale_x;
    // The renderer uploads the atlas with its first frame.
    style::setup(styled_dark, styled_scale);

    // The next frame is due its delay after the last one began, so that a
    // frame of 10 ms in run mode waits 6 of its 16, not 16 more.
    std::chrono::steady_clock::time_point frame_began = std::chrono::steady_clock::now();
    // For the benchmarks (`timed`): the last frame that changed the plan,
    // told in the probe of the frames after it.
    struct EditFrame {
        std::uint64_t revision = 0;
        // Steady clock µs: the last mouse button event before it, its start,
        // its end, the end of the frame after it, and the end of the first
        // frame drawn from it on (a frame that draws what the window shows
        // already is not drawn).
        std::int64_t button = 0, began = 0, ended = 0, next = 0, shown = 0;
    };
    std::optional<EditFrame> edit_frame;
    // With `sub_buffer`: the framebuffer's size when the last frame was
    // drawn, and whether it was shown by a copy (the back buffer then holds
    // it). A swap leaves the back buffer's pixels undefined and is what
    // takes the window's new size for it: a frame at a new size is drawn
    // whole and swapped, the one after drawn whole and copied.
    int last_w = 0, last_h = 0;
    bool back_kept = false;
    for (;;) {
        const std::chrono::duration<double> left =
            frame_began + platform.repaint_delay() - std::chrono::steady_clock::now();
        if (left.count() > 0)
            glfwWaitEventsTimeout(left.count());
        else
            glfwPollEvents();
        frame_began = std::chrono::steady_clock::now();
        if (g_terminate)
            break;
        const bool close_requested = glfwWindowShouldClose(window);
        app.input.close_requested = close_requested;

        glfwGetWindowContentScale(window, &scale_x, &scale_y);
        if (app.dark_mode() != styled_dark || scale_x != styled_scale) {
            styled_dark = app.dark_mode();
            styled_scale = scale_x;
            if (style::setup(styled_dark, styled_scale)) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
                panel_pictures->forget();
            }
        }
        const std::uint64_t revision = app.layout_revision;
        if (ui_ctx.probe) {
            ui_ctx.probe->begin_frame();
            if (timed && edit_frame) {
                ui::ProbeEntry e;
                e.key = "edit-frame";
                e.value =
                    std::to_string(edit_frame->revision) + " " +
                    std::to_string(edit_frame->button) + " " + std::to_string(edit_frame->began) +
                    " " + std::to_string(edit_frame->ended) + " " +
                    std::to_string(edit_frame->next) + " " + std::to_string(edit_frame->shown);
                ui_ctx.probe->log(std::move(e));
            }
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.logic();
        ui::frame(app);
        bool drawn = false;
        PixelRect drawn_rect;
        int drawn_height = 0;
        bool copy = false;
        ui::FrameEnd window_end;
        window_end.panels_drawn = [&] { plan_cursors->show(window, app.plan_cursor); };
        window_end.rendered = [&] {
            int fb_w = 0, fb_h = 0;
            glfwGetFramebufferSize(window, &fb_w, &fb_h);
            // A frame that draws what the window shows already is neither
            // drawn nor swapped; one whose picture is captured always is.
            const bool same_size = fb_w == last_w && fb_h == last_h;
            copy = sub_buffer && same_size;
            drawn = render_frame(*panel_pictures, *textures, fb_w, fb_h,
                                 !capture.pictures() && !std::exchange(host.damaged, false) &&
                                     (!sub_buffer || (same_size && back_kept)),
                                 sub_buffer ? &drawn_rect : nullptr);
            if (drawn) {
                last_w = fb_w;
                last_h = fb_h;
            }
            drawn_height = fb_h;
            capture.after_render(fb_w, fb_h, drawn);
        };
        window_end.shown = [&] {
            if (!drawn)
                return;
            if (copy) {
                back_kept = sub_buffer->present(drawn_rect, drawn_height);
                if (!back_kept)
                    last_w = last_h = 0;
            } else {
                glfwSwapBuffers(window);
                back_kept = false;
            }
            panel_pictures->draw_pending();
        };
        ui::end_frame(app, window_end);
        if (timed) {
            const std::int64_t ended = steady_us();
            if (app.layout_revision != revision)
                edit_frame = EditFrame{app.layout_revision,
                                       host.button_us,
                                       std::chrono::duration_cast<std::chrono::microseconds>(
                                           frame_began.time_since_epoch())
                                           .count(),
                                       ended,
                                       0,
                                       0};
            else if (edit_frame && edit_frame->next == 0)
                edit_frame->next = ended;
            if (edit_frame && drawn && edit_frame->shown == 0)
                edit_frame->shown = ended;
        }

        if ((close_requested && !platform.take_close_cancelled()) || platform.closing())
            break;
        if (app.save_due())
            write_settings(app, storage, config);
    }
    if (app.sim_steps)
        app.sim_steps->finish();
    // The last autosave is written before the window goes, one under way first.
    app.autosave_off_frame = false;
    write_settings(app, storage, config);

    host.app = nullptr;
    ui_ctx.textures = nullptr;
    panel_pictures.reset();
    textures.reset();
    plan_cursors.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    set_glfw_up(false);
    glfwTerminate();
    return 0;
}

} // namespace cv::gui
