#pragma once
// The real cv-gui under a private Xvfb: its own display (Xvfb -displayfd),
// its own configuration folder (CV_CONFIG_DIR), a free loopback port, and
// the probe it writes (CV_GUI_PROBE), and the frame's picture
// (CV_GUI_CAPTURE) for a test that asks for it.
// Tests wait on what they can see (a port that answers, a file, the window
// title) with a deadline, never for a fixed time.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "ui/core/probe.hpp"

namespace cv::gui::test {

// How long a test waits for what it expects before it fails.
inline constexpr std::chrono::milliseconds kDeadline{20000};

// A loopback port nobody listened on a moment ago.
std::uint16_t free_port();

// Waits until `done` holds, trying every few milliseconds; false when the
// deadline passed first.
bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds deadline = kDeadline);

// A private X display for the life of the value, of one screen of
// `screen` pixels ("1920x1080").
class XServer {
  public:
    explicit XServer(const std::string &screen = "1920x1080");
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string &display() const { return display_; } // ":12"

  private:
    long pid_ = -1;
    std::string display_;
};

// A program run to its end: status and output.
struct Ran {
    int status = -1;
    std::string out, err;
};
Ran run_program(const std::vector<std::string> &argv,
                const std::vector<std::string> &extra_env = {});

class GuiProcess {
  public:
    // Starts `cv-gui` with `args` on a display of its own, of a screen of
    // `screen` pixels; `config` is its CV_CONFIG_DIR (created). The probe
    // goes into `config`, and the picture with `taking_pictures`.
    GuiProcess(std::vector<std::string> args, std::filesystem::path config,
               std::vector<std::string> extra_env = {}, const std::string &screen = "1920x1080");
    ~GuiProcess();

    bool running();
    long pid() const { return pid_; }
    const XServer &x() const { return x_; }
    // The editor's window id, once it is mapped; none before the deadline.
    std::optional<std::string> window(std::chrono::milliseconds deadline = kDeadline);
    std::string window_name();
    // "1500x950"
    std::string window_size();
    // The window resized as a window manager would, by the X server.
    Status resize(int width, int height);
    // The window's X property as xprop prints it ("" when it has none).
    std::string window_property(const std::string &name);
    // The probe of the last frame the editor wrote ("" before the first).
    std::string probe() const;
    // The entry of `key` in that probe, or none.
    std::optional<ui::ProbeEntry> probed(std::string_view key) const;
    std::filesystem::path picture_file() const { return config_ / "frame.png"; }
    // The entry of `extra_env` that has the editor write each frame's
    // picture to `picture_file()` of a process on `config`. The window then
    // makes in the frame what it makes off the frame for the user (the plan
    // read, its ground, simulator and previews), so that each picture shows
    // its own plan: a test that asks for it takes other paths than the
    // user, and only picture tests ask.
    static std::string taking_pictures(const std::filesystem::path &config) {
        return "CV_GUI_CAPTURE=" + (config / "frame.png").string();
    }
    // Clicks the middle of the probe's widget `key`, after focusing the window.
    Status click(const std::string &key);
    // A click of `button` (1 the primary, 3 the secondary) at `at` (window
    // points), after focusing the window.
    Status click_at(std::pair<float, float> at, int button = 1);
    // The secondary button clicked at `at` (window points), as a context
    // menu is opened.
    Status right_click(std::pair<float, float> at) { return click_at(at, 3); }
    // Presses the primary button at `from` (window points), moves to `to`
    // in `steps` steps with a pause after each, and lets go there.
    Status drag(std::pair<float, float> from, std::pair<float, float> to, int steps = 4);
    // The mouse wheel turned `notches` at `at` (window points): towards the
    // end of what lies there when positive, as a hand scrolls a panel.
    Status wheel(std::pair<float, float> at, int notches);
    // Keys typed into the focused window, as xdotool names them
    // ("ctrl+shift+z", "space").
    Status keys(const std::string &combo);
    // A key (as xdotool names it) held down, or let go, in the focused window.
    Status key_down(const std::string &key);
    Status key_up(const std::string &key);
    // The input focus given to the editor's window, or taken from it (to
    // the display's root window, as when the user goes to another program).
    Status focus(bool on);
    // What `xclip -o -selection clipboard` prints on the editor's display
    // ("" when the clipboard holds nothing it can give).
    std::string clipboard_text();
    // The window's close box, as a window manager passes it on: the
    // WM_DELETE_WINDOW message of the window's protocols.
    Status request_close();
    // SIGTERM, then waits for the exit; its status.
    int terminate();
    // SIGKILL, as a crash or a power cut ends it: nothing is saved.
    void kill_hard();
    std::string stderr_text() const;
    Status screenshot(const std::filesystem::path &png);

  private:
    std::vector<std::string> x_env() const;
    XServer x_;
    std::filesystem::path config_;
    long pid_ = -1;
    std::optional<int> status_;
    std::optional<std::string> window_;
};

// The value of `key` in the probe of the editor's last frame; "" when the
// frame did not show it.
std::string probed_value(const GuiProcess &g, std::string_view key);

// Where the plan lies on the screen: the canvas's place and its view
// ("zoom pan.x pan.y" in the probe).
struct SteadyCanvas {
    ui::ProbeEntry entry;
    float zoom = 0, pan_x = 0, pan_y = 0;
    // The window point of plan point (x, y) mm.
    std::pair<float, float> screen(double x, double y) const {
        return {entry.x + static_cast<float>((x - pan_x) * zoom),
                entry.y + static_cast<float>((y - pan_y) * zoom)};
    }
};
// The canvas once its view rests: the first frames fit the plan to a
// window still being laid out, so the view counts once two reads 0.3 s
// apart agree, both after a plan being opened is in place. None before
// the deadline.
std::optional<SteadyCanvas> steady_canvas(const GuiProcess &g);

// An executable shell script `bin`/`name` running `body`: a stand-in, on
// the editor's PATH, for a program it starts (zenity, xdg-open).
void put_script(const std::filesystem::path &bin, const std::string &name, const std::string &body);

// The editor's environment with `bin` first on PATH, so that the scripts
// put there stand in for the programs of the same name.
std::vector<std::string> path_first(const std::filesystem::path &bin);

} // namespace cv::gui::test
