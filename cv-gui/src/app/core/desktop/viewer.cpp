/*
 * Starts the 3D viewer as a child process, arranges its window and the editor's for the three view
 * modes, and ends the process again. start_viewer() remembers the process id that set_view_mode()
 * and end_viewer() later rely on. The editor's window is moved through the platform, the viewer's
 * by a message that the simulation server broadcasts.
 */
#include "app/core/desktop/viewer.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/core/desktop/companions.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::viewer {

Result<ProcessId> launch(Platform &p, const Path &path, std::uint16_t port,
                         std::optional<std::pair<int, int>> size) {
    std::vector<std::string> argv{path.string()};
    for (std::string &a : launch_args(port, size))
        argv.push_back(std::move(a));
    auto started = p.spawn(argv);
    if (started.ok())
        return *started;
    // The platform names the program itself; the reason is what follows.
    std::string reason = started.error();
    // Removes the platform's own prefix so that the path isn't named twice; an error worded
    // differently is kept whole.
    const std::string own = "cannot start " + path.string() + ": ";
    if (reason.starts_with(own))
        reason.erase(0, own.size());
    return fail("cannot start the 3D view " + path.string() + ": " + reason);
}

std::int32_t pixels(double v) {
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // The limits are tested before the cast, since converting a double outside the integer's range
    // is undefined. Infinities end up at the limits too, and -2.5 rounds to -3.
    if (r <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (r >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::optional<protocol::msg::Window> window_for(int mode, const Monitor &m) {
    // A zero, negative or non-finite scale counts as 1. With a 1920 by 1080 monitor at scale 1.5,
    // mode 1 gives x 1440, width 1440 and height 1620.
    const double f = std::isfinite(m.scale) && m.scale > 0 ? m.scale : 1.0;
    if (mode == 1)
        return protocol::msg::Window{pixels(m.width / 2 * f), 0, pixels(m.width / 2 * f),
                                     pixels(m.height * f), false};
    if (mode == 2)
        return protocol::msg::Window{0, 0, pixels(m.width * f), pixels(m.height * f), true};
    return std::nullopt;
}

} // namespace cv::gui::viewer

namespace cv::gui {

void App::start_viewer(const Args &args) {
    const std::optional<Path> exe = platform.exe_dir();
    std::optional<Path> path;
    // A viewer asked for explicitly but not found is reported on the status line; without such a
    // request a missing installation passes silently.
    if (args.with_3d) {
        path = viewer::resolve(*args.with_3d, exe);
        if (!path) {
            status = i18n::tr("status-no-3d");
            return;
        }
    } else if (!args.no_3d) {
        const std::optional<Path> installed = viewer::find_installed(exe);
        if (!installed)
            return;
        path = viewer::resolve(installed->string(), exe);
    }
    if (!path)
        return;
    // The port the server is actually listening on takes precedence over the one from the
    // arguments.
    const std::uint16_t port = sim_server->listen_addr ? sim_server->listen_addr->port : args.port;
    auto started = viewer::launch(platform, *path, port, viewer::kStartSize);
    if (started.ok())
        viewer_process = *started;
    else
        status = started.error();
}

void App::set_view_mode(int mode) {
    if (mode < 0 || mode > 2)
        return;
    // Either sign of a viewer is enough: one that is connected, whoever started it, or one started
    // here that may not have connected yet. Mode 0 needs neither.
    if (mode != 0 && sim_server->viewer_count() == 0 && !viewer_process) {
        status = i18n::tr("status-3d-not-running");
        return;
    }
    const std::optional<Monitor> m = platform.monitor();
    if (!m)
        return;
    WindowPlacement editor;
    editor.focus = true;
    if (mode == 0) {
        editor.maximised = true;
        platform.place_window(editor);
        return;
    }
    const auto window = viewer::window_for(mode, *m);
    // The editor takes the left half, as x and y stay 0. Its size is not multiplied by the scale,
    // unlike the viewer's: on the monitor above it is 960 by 1080. The window is dereferenced
    // without a test because modes 1 and 2 both yield one.
    if (mode == 1) {
        editor.width = viewer::pixels(m->width / 2);
        editor.height = viewer::pixels(m->height);
        platform.place_window(editor);
        sim_server->broadcast(protocol::ServerMsg(*window));
        return;
    }
    sim_server->broadcast(protocol::ServerMsg(*window));
    editor.focus = false;
    editor.minimised = true;
    platform.place_window(editor);
}

// The id is forgotten before the kill, so a second call does nothing. The wait is at most 20
// rounds of 10 ms, about 200 ms, and stops as soon as an exit status is collected.
void App::end_viewer() {
    if (!viewer_process)
        return;
    const ProcessId p = *viewer_process;
    viewer_process.reset();
    platform.kill(p);
    // Collected when it ends within a moment; otherwise the system reaps it
    // after the editor.
    for (int i = 0; i < 20 && !platform.collect(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace cv::gui
