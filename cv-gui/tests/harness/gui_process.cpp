/*
 * Runs the editor as a child process on a private X display and drives it from outside through
 * command-line X tools. The constructor starts the display, then the editor with its probe and
 * output files in the configuration folder. Input methods first get the window id from window(),
 * then run a helper to its end through run_program(). Results are read back from the probe file,
 * the X server or the exit status. `status_` is filled once the editor has been reaped, and its
 * pid must not be signalled or waited for after that.
 */
#include "harness/gui_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "cv/json/parse.hpp"
#include "harness/window_close.hpp"

// POSIX leaves it to the program to declare this variable; no header is bound to.
extern char **environ;

namespace cv::gui::test {

namespace fs = std::filesystem;

namespace {

// The test's environment with `extra` ("NAME=value") over it; of two
// entries for one name in `extra`, the later wins.
std::vector<std::string> environment_with(const std::vector<std::string> &extra) {
    // Cuts at the first '=', so "A=b=c" gives "A"; an entry without '=' is its own name.
    auto name_of = [](const std::string &kv) { return kv.substr(0, kv.find('=')); };
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string &x : extra) {
        // The old entry has to go, not just be followed by the new one: with two entries of one
        // name, it would be up to the reader which one counts.
        std::erase_if(env, [&](const std::string &kv) { return name_of(kv) == name_of(x); });
        env.push_back(x);
    }
    return env;
}

// The pointers lead into the strings of `v`, so `v` must outlive the result and stay unchanged
// while it is used. The closing null is what ends an argv or environment array for posix_spawn.
std::vector<char *> c_strings(std::vector<std::string> &v) {
    std::vector<char *> out;
    for (std::string &s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts argv with its output into the files (or /dev/null) and the
// extra environment; keeps `keep_fd` open in the child.
pid_t start(std::vector<std::string> argv, const std::vector<std::string> &extra_env,
            const fs::path &out, const fs::path &err, int keep_fd = -1) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.empty() ? "/dev/null" : err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)keep_fd;
    auto env = environment_with(extra_env);
    auto cargv = c_strings(argv);
    auto cenv = c_strings(env);
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno. Any failure becomes -1, which
    // callers test before they wait for or signal the pid.
    if (::posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, cargv.data(), cenv.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Strips the end only; leading spaces and inner line breaks stay, so output of several lines keeps
// its lines.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The process id keeps test programs running at the same time apart, the counter the calls within
// one of them.
fs::path scratch(const std::string &what) {
    static int n = 0; // distinct names for one test process's helper outputs
    return fs::temp_directory_path() /
           ("cv-gui-" + std::to_string(::getpid()) + "-" + what + "-" + std::to_string(++n));
}

} // namespace

std::uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    // The port stays 0 from the initialisation above, which asks the kernel to choose a free one
    // at bind; getsockname then tells which. It comes in network byte order, hence ntohs.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The condition is looked at before the clock, so it is tried at least once even with a
    // deadline of zero. A slow `done` is not interrupted: the deadline is only checked between two
    // looks.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(10)); // between looks, not a wait for a state
    }
    return true;
}

// Returns only once the server has reported its display number, or has failed to. Each failure
// leaves `display_` empty, which ok() reports.
XServer::XServer(const std::string &screen) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // The write end without close-on-exec: Xvfb writes its display number
    // there once it accepts clients.
    std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                  "-screen",   "0",          screen + "x24",
                                  "-nolisten", "tcp",        "-noreset"};
    auto cargv = c_strings(argv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The child needs only the write end.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "Xvfb", &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return;
    }
    // Stored before the number is read, so that the destructor also ends a server that started but
    // never reported a display.
    pid_ = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The parent's write end is closed by now, so a server that dies early gives end of file and
    // ends the loop without the full wait. The 20 s limit applies to each byte. The bytes "12\n"
    // give the display ":12".
    while (::poll(&p, 1, 20000) == 1) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

// SIGTERM lets the server shut down in order and remove its lock file and socket; waitpid then
// reaps it, so no zombie stays behind.
XServer::~XServer() {
    if (pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    }
}

// Blocks until the program exits, with no time limit of its own. Output goes to files rather than
// pipes, so a program that prints a lot cannot stall on a full pipe. A program that could not be
// started leaves the status at -1.
Ran run_program(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env) {
    Ran r;
    const fs::path out = scratch("out"), err = scratch("err");
    const pid_t pid = start(argv, extra_env, out, err);
    if (pid < 0)
        return r;
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    // Follows the shell's convention: an exit code is kept as it is, and death by a signal adds
    // 128, so SIGTERM (15) gives 143.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(out);
    r.err = slurp(err);
    // With an error code, a failed removal is ignored instead of throwing.
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(err, ec);
    return r;
}

// `x_` is declared before the other members, so the display is up before the editor starts. On the
// way out the destructor's body ends the editor first, and only then is the display taken down.
GuiProcess::GuiProcess(std::vector<std::string> args, fs::path config,
                       std::vector<std::string> extra_env, const std::string &screen)
    : x_(screen), config_(std::move(config)) {
    fs::create_directories(config_);
    // An editor run before in this folder left its last frames' probe:
    // until this one writes its own, a test would read that editor's.
    std::error_code ec;
    fs::remove(config_ / "probe.json", ec);
    // Without a display `pid_` stays -1: running() is false, and window() gives none without
    // waiting for its deadline.
    if (!x_.ok())
        return;
    std::vector<std::string> env = x_env();
    env.push_back("CV_CONFIG_DIR=" + config_.string());
    env.push_back("CV_GUI_PROBE=" + (config_ / "probe.json").string());
    // Added last, so a test's own entry replaces one of the same name above, as environment_with()
    // lets the later one win.
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> argv{CV_GUI_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = start(argv, env, config_ / "stdout.txt", config_ / "stderr.txt");
}

// With `status_` set the child has been reaped and its pid may belong to another process, so it
// must not be signalled.
GuiProcess::~GuiProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    }
}

// Given to the editor and to the helper programs alike, so that both reach the private display
// even when the test runs inside a desktop session.
std::vector<std::string> GuiProcess::x_env() const {
    // No desktop's own settings: the editor follows what the test sets.
    return {"DISPLAY=" + x_.display(), "XAUTHORITY=", "GTK_THEME="};
}

bool GuiProcess::running() {
    if (pid_ <= 0 || status_)
        return false;
    // WNOHANG makes waitpid return 0 while the editor lives. When it returns the pid, the child is
    // reaped in the same call and its status can't be asked for again, so it is stored here.
    int ws = 0;
    if (::waitpid(static_cast<pid_t>(pid_), &ws, WNOHANG) == static_cast<pid_t>(pid_)) {
        status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        return false;
    }
    return true;
}

// The id is looked up once and kept, so later calls return at once, even after the editor has
// ended.
std::optional<std::string> GuiProcess::window(std::chrono::milliseconds deadline) {
    if (window_)
        return window_;
    wait_until(
        [&] {
            // True here ends the wait, not the search: once the editor has exited no window can
            // come, and the caller gets the empty `window_` without sitting out the deadline.
            if (!running())
                return true;
            Ran r = run_program(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, x_env());
            std::string id = trim(r.out);
            if (r.status == 0 && !id.empty()) {
                // xdotool prints one id per line; with several visible windows the first is taken.
                window_ = id.substr(0, id.find('\n'));
                return true;
            }
            return false;
        },
        deadline);
    return window_;
}

// Nothing here waits for the editor to exit, since it may ask the user something first; running()
// tells when it is gone. The id is in decimal, as xdotool prints it, which is what stoul reads by
// default.
Status GuiProcess::request_close() {
    auto w = window();
    if (!w)
        return fail("the editor shows no window");
    if (std::optional<std::string> error = send_window_close(x_.display(), std::stoul(*w)))
        return fail(std::move(*error));
    return {};
}

std::string GuiProcess::window_name() {
    auto w = window();
    if (!w)
        return {};
    return trim(run_program({"xdotool", "getwindowname", *w}, x_env()).out);
}

std::string GuiProcess::window_size() {
    auto w = window();
    if (!w)
        return {};
    std::string out = run_program({"xdotool", "getwindowgeometry", *w}, x_env()).out;
    const auto at = out.find("Geometry: ");
    if (at == std::string::npos)
        return {};
    // "Geometry: " has 10 characters, and its line is the last one printed, so what remains after
    // trimming is "1500x950".
    return trim(out.substr(at + 10));
}

std::string GuiProcess::window_property(const std::string &name) {
    auto w = window();
    if (!w)
        return {};
    return trim(run_program({"xprop", "-id", *w, name}, x_env()).out);
}

std::string GuiProcess::probe() const {
    std::error_code ec;
    if (!fs::exists(config_ / "probe.json", ec))
        return {};
    return slurp(config_ / "probe.json");
}

// Text that does not parse, such as the empty text before the first frame, gives none, so a caller
// can simply poll. Of several entries with the same key the first is returned.
std::optional<ui::ProbeEntry> GuiProcess::probed(std::string_view key) const {
    auto tree = json::parse(probe());
    if (!tree.ok() || !tree->is_array())
        return std::nullopt;
    for (const json::Value &e : tree->as_array()) {
        if (!e.is_object())
            continue;
        ui::ProbeEntry out;
        // The members may come in any order, so the fields are collected as they pass and used
        // only if the key turns out to match. One that is absent or of the wrong type leaves its
        // default.
        bool match = false;
        for (const json::Member &m : e.as_object()) {
            if (m.key == "key")
                match = m.value.is_string() && m.value.as_string() == key;
            else if (m.key == "value" && m.value.is_string())
                out.value = m.value.as_string();
            else if (m.key == "state" && m.value.is_string())
                out.state = m.value.as_string();
            else if (m.key == "tip" && m.value.is_string())
                out.tip = m.value.as_string();
            else if (m.key == "rect" && m.value.is_array() && m.value.as_array().size() == 4) {
                const auto &r = m.value.as_array();
                out.x = static_cast<float>(r[0].to_double());
                out.y = static_cast<float>(r[1].to_double());
                out.w = static_cast<float>(r[2].to_double());
                out.h = static_cast<float>(r[3].to_double());
            }
        }
        if (match) {
            out.key = std::string(key);
            return out;
        }
    }
    return std::nullopt;
}

Status GuiProcess::resize(int width, int height) {
    auto w = window();
    if (!w)
        return fail("no window");
    // With --sync xdotool returns after the window's size has changed. That says nothing of the
    // editor having drawn at the new size; the probe shows that.
    Ran ran = run_program(
        {"xdotool", "windowsize", "--sync", *w, std::to_string(width), std::to_string(height)},
        x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

Status GuiProcess::keys(const std::string &combo) {
    auto w = window();
    if (!w)
        return fail("no window");
    // Focus and key go in one xdotool run, and --sync waits for the focus to arrive. `key` names
    // no window, so the X server delivers it as real input to whatever has the focus; sent
    // earlier, it could miss the editor.
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", *w, "key", combo}, x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

Status GuiProcess::key_down(const std::string &key) {
    auto w = window();
    if (!w)
        return fail("no window");
    // The key stays down in the X server after xdotool has exited, so a key_up() of the same key
    // has to follow.
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", *w, "keydown", key}, x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

Status GuiProcess::key_up(const std::string &key) {
    auto w = window();
    if (!w)
        return fail("no window");
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", *w, "keyup", key}, x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

Status GuiProcess::focus(bool on) {
    auto w = window();
    if (!w)
        return fail("no window");
    std::string to = *w;
    if (!on) {
        // The root window: no client of the display has the focus.
        const Ran root = run_program({"xwininfo", "-root"}, x_env());
        const auto at = root.out.find("Window id: ");
        if (root.status != 0 || at == std::string::npos)
            return fail("xwininfo failed: " + root.err);
        // The id starts 11 characters after the match and runs to the next space: "Window id:
        // 0x50d (the root window)" gives "0x50d".
        to = root.out.substr(at + 11, root.out.find(' ', at + 11) - (at + 11));
    }
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", to}, x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

std::string GuiProcess::clipboard_text() {
    // Bounded: the owner of the selection may be slow to answer.
    Ran ran = run_program({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}, x_env());
    // The text is not trimmed, so a line break at its end can be tested. A timeout also gives a
    // status other than 0 and so reads as empty.
    return ran.status == 0 ? ran.out : std::string();
}

Status GuiProcess::click(const std::string &key) {
    auto w = window();
    if (!w)
        return fail("no window");
    // The place comes from the last probe written, so the widget must already be shown and at
    // rest; wait for it before the click. The centre is cut to whole pixels: x 10 and width 25
    // give 22.
    const auto at = probed(key);
    if (!at)
        return fail("no widget " + key + " in the probe");
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", *w, "mousemove", "--window", *w,
                           std::to_string(static_cast<int>(at->x + at->w / 2)),
                           std::to_string(static_cast<int>(at->y + at->h / 2)), "click", "1"},
                          x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

Status GuiProcess::click_at(std::pair<float, float> at, int button) {
    auto w = window();
    if (!w)
        return fail("no window");
    // The pause between move and click gives the editor time to draw a frame with the pointer
    // there, so that what lies under it is hovered before the press.
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", *w, "mousemove", "--window", *w,
                           std::to_string(static_cast<int>(std::lround(at.first))),
                           std::to_string(static_cast<int>(std::lround(at.second))), "sleep", "0.2",
                           "click", std::to_string(button)},
                          x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

// The sign picks the button and the size the number of clicks: 3 clicks button 5 three times, -2
// clicks button 4 twice, 50 ms apart.
Status GuiProcess::wheel(std::pair<float, float> at, int notches) {
    auto w = window();
    if (!w)
        return fail("no window");
    // X reports the wheel as buttons 4 (up) and 5 (down).
    Ran ran = run_program({"xdotool", "windowfocus", "--sync", *w, "mousemove", "--window", *w,
                           std::to_string(static_cast<int>(at.first)),
                           std::to_string(static_cast<int>(at.second)), "click", "--repeat",
                           std::to_string(std::abs(notches)), "--delay", "50",
                           notches > 0 ? "5" : "4"},
                          x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

// The whole drag is built as one xdotool command, so the button is held within a single run. With
// the default 4 steps the pauses alone add up to 2.1 s.
Status GuiProcess::drag(std::pair<float, float> from, std::pair<float, float> to, int steps) {
    auto w = window();
    if (!w)
        return fail("no window");
    // The pauses let the editor draw frames between the events, as a
    // hand's drag gives it: the toolkit sees a drag only across frames.
    auto at = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", *w,   "mousemove",
                                  "--window", *w,          at(from.first), at(from.second),
                                  "sleep",    "0.3",       "mousedown",    "1", "sleep", "0.3"};
    for (int i = 1; i <= steps; ++i) {
        // The fraction of the way done, counted from 1 so that the last step lands on `to` itself:
        // from x 0 to 100 in 4 steps the pointer stops at 25, 50, 75 and 100.
        const float k = static_cast<float>(i) / static_cast<float>(steps);
        for (std::string word : {std::string("mousemove"), std::string("--window"), *w,
                                 at(from.first + (to.first - from.first) * k),
                                 at(from.second + (to.second - from.second) * k),
                                 std::string("sleep"), std::string("0.3")})
            argv.push_back(std::move(word));
    }
    // A frame at the last place before the release, as a hand gives it.
    for (const char *word : {"sleep", "0.3", "mouseup", "1"})
        argv.emplace_back(word);
    Ran ran = run_program(argv, x_env());
    if (ran.status != 0)
        return fail("xdotool failed: " + ran.err);
    return {};
}

// Gives -1 for an editor that never started, and the stored status when it has already ended. The
// wait has no deadline, so an editor that ignores SIGTERM holds the test here. One that does not
// handle the signal gives 143.
int GuiProcess::terminate() {
    if (pid_ <= 0)
        return -1;
    if (!status_) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        int ws = 0;
        ::waitpid(static_cast<pid_t>(pid_), &ws, 0);
        status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    return *status_;
}

void GuiProcess::kill_hard() {
    if (pid_ <= 0 || status_)
        return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    int ws = 0;
    ::waitpid(static_cast<pid_t>(pid_), &ws, 0);
    // 137, as a shell reports it. Setting it also keeps running(), terminate() and the destructor
    // from touching the pid again.
    status_ = 128 + SIGKILL;
}

std::string GuiProcess::stderr_text() const {
    // The file is truncated at each start, so it holds the output of this editor only, not of one
    // run earlier in the same folder.
    return slurp(config_ / "stderr.txt");
}

// Each look compares the view and the canvas's corner with those of the look before, as text.
// `last` starts empty, so the first reading never counts as steady.
std::optional<SteadyCanvas> steady_canvas(const GuiProcess &g) {
    SteadyCanvas c;
    std::string last;
    const bool steady = wait_until([&] {
        // A plan named on the command line is read off the frame: until it
        // is in place the canvas rests on the plan before it, and the view
        // fitted to the plan comes with the frame it lands in, however long
        // the read took. A user waits for the plan to show; so does this,
        // by the status line's "Opening <file>… <n> s", read before the
        // view so that the view read after it is of the plan opened.
        const std::string status = probed_value(g, "status-line");
        if (status.starts_with("Opening ") && status.find("…") != std::string::npos) {
            // Forgets the earlier reading, so that a view from before the opening cannot pair with
            // an equal one after it.
            last.clear();
            return false;
        }
        const std::optional<ui::ProbeEntry> e = g.probed("canvas");
        // All three numbers must be read and the zoom be positive, or the look does not count;
        // `last` is kept then.
        if (!e || std::sscanf(e->value.c_str(), "%f %f %f", &c.zoom, &c.pan_x, &c.pan_y) != 3 ||
            c.zoom <= 0)
            return false;
        c.entry = *e;
        const std::string seen = e->value + " " + std::to_string(e->x) + " " + std::to_string(e->y);
        const bool same = seen == last;
        last = seen;
        // Pausing only after a change puts at least 0.3 s between two readings that agree, while
        // an agreeing one returns at once.
        if (!same)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return same;
    });
    return steady ? std::optional(c) : std::nullopt;
}

// An absent widget and one with an empty value both give ""; use probed() to tell them apart.
std::string probed_value(const GuiProcess &g, std::string_view key) {
    const auto e = g.probed(key);
    return e ? e->value : "";
}

void put_script(const fs::path &bin, const std::string &name, const std::string &body) {
    fs::create_directories(bin);
    const fs::path p = bin / name;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable and run.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
}

// Meant for `extra_env`, where it replaces the test's own PATH. With `bin` "/tmp/b" and a PATH of
// "/usr/bin" it gives "PATH=/tmp/b:/usr/bin", so programs without a script are still found.
std::vector<std::string> path_first(const fs::path &bin) {
    const char *path = std::getenv("PATH");
    return {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")};
}

Status GuiProcess::screenshot(const fs::path &png) {
    // Takes the root window, so the picture is of the whole display, with any other windows on it,
    // and not just of the editor's.
    Ran r = run_program({"import", "-window", "root", png.string()}, x_env());
    if (r.status != 0)
        return fail("import failed: " + r.err);
    return {};
}

} // namespace cv::gui::test
