#pragma once
// The real editor for the benchmarks that time what a user waits for: the
// cv-gui program on a private Xvfb with llvmpipe, started on a port of its
// own, and clients of its listener as an assistant or a controller drive
// it. Times are wall-clock; the editor's frames do the work, the benchmark
// only waits.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cv/testing/proc_text.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "once.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The editor started with `args` and "--port <port>" on a free port, its
// settings in a fresh folder named from `folder`, with `env` added to its
// environment ({"CV_GUI_CAPTURE="}: probed but not pictured, so that the
// ground is built off the frame as in a user's window).
struct RealEditor {
    cv::test::TempDir dir;
    std::uint16_t port = cv::gui::test::free_port();
    Clock::time_point started = Clock::now();
    cv::gui::test::GuiProcess g;

    RealEditor(std::string_view folder, std::vector<std::string> args,
               std::vector<std::string> env = {})
        : dir(folder), g(with_port(std::move(args), port), dir.path() / "config", std::move(env)) {}

  private:
    static std::vector<std::string> with_port(std::vector<std::string> args, std::uint16_t port) {
        args.insert(args.end(), {"--port", std::to_string(port)});
        return args;
    }
};

// A /proc `stat` file's task: its name and its CPU seconds (user and
// system), read once; empty and 0 when it is gone.
struct TaskStat {
    std::string name;
    double cpu = 0;
};
inline TaskStat task_stat(const std::filesystem::path &stat) {
    const std::string text = cv::test::proc_text(stat);
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 > text.size())
        return {};
    TaskStat t{text.substr(open + 1, close - open - 1)};
    // After the name: state, then fields 4 … ; utime and stime are fields 14 and 15.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    t.cpu = (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return t;
}

// The CPU seconds of a /proc `stat` file's task; 0 when it is gone.
inline double stat_cpu(const std::filesystem::path &stat) { return task_stat(stat).cpu; }

// CPU seconds of a process's threads by kind, from /proc/<pid>/task/*/stat:
// the window's (the main thread), llvmpipe's rasterisers, the simulator's
// stepping thread, the simulator's builds, the checks (their thread and
// its helpers), and all the others (the ground's jobs, the queries).
struct ThreadTimes {
    double window = 0, llvmpipe = 0, steps = 0, sim_build = 0, checks = 0, others = 0;
};
inline ThreadTimes thread_times(long pid) {
    namespace fs = std::filesystem;
    ThreadTimes t;
    std::error_code ec;
    // Stepped with an error code: the list of a process that has ended
    // fails its next read, which the range's step would throw.
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::directory_entry &task = *it;
        const auto [name, s] = task_stat(task.path() / "stat");
        if (task.path().filename() == std::to_string(pid))
            t.window += s;
        else if (name.starts_with("llvmpipe"))
            t.llvmpipe += s;
        else if (name.starts_with("cv-sim-steps"))
            t.steps += s;
        else if (name.starts_with("cv-sim-build"))
            t.sim_build += s;
        else if (name.starts_with("cv-checks"))
            t.checks += s;
        else
            t.others += s;
    }
    return t;
}

// The longest wait for an editor's threads to rest: a minute, or run once
// in the test command (bench/once.hpp) two looks half a second apart. The
// rest only keeps an opening's or an earlier edit's work out of the
// figures; under the sanitizers a club plan's ground is still being built
// a minute after it shows, and the rows waited the whole minute each.
inline double rest_deadline_ms() { return cv::bench_once::once() ? 1000 : 60000; }

// Until the threads `busy` sums over have used under `seconds` of CPU in
// half a second, at most `rest_deadline_ms`. A thread that ended between
// two looks (a ground build's job, the checks' helpers) is counted as busy
// through the process's CPU, which keeps what it used: summed over the
// threads listed, its whole time dropped out of the sum, and the look that
// saw the ground's build of the flex-rich plan end counted as rest; the
// edits that followed overlapped the terrain's painting of that ground
// (half of its picture's rows were drawn within the first edits).
template <class Busy> void until_threads_rest(long pid, double seconds, Busy busy) {
    const auto all = [](const ThreadTimes &t) {
        return t.window + t.llvmpipe + t.steps + t.sim_build + t.checks + t.others;
    };
    const auto look = [&] {
        const ThreadTimes t = thread_times(pid);
        const double process = stat_cpu(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
        return busy(t) + std::max(0.0, process - all(t));
    };
    const auto t0 = Clock::now();
    double last = look();
    while (ms_since(t0) < rest_deadline_ms()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double now = look();
        if (now - last < seconds)
            return;
        last = now;
    }
}

// Until the editor has used under 10 ms of CPU (every thread, llvmpipe's
// included) in half a second, at most `rest_deadline_ms`. A plan read off the frame
// has its kept layers painted a step a frame for a second or two after the
// track shows: an edit's figures taken before that include the opening's
// painting, not what the edit costs.
inline void until_editor_rests(long pid) {
    until_threads_rest(pid, 0.010, [](const ThreadTimes &t) {
        return t.window + t.llvmpipe + t.sim_build + t.checks + t.others;
    });
}

// The resident set of a process, bytes (0 once it is gone).
inline std::size_t resident_bytes(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// CPU seconds of the whole process, the threads that ended included (the
// checks and the ground's jobs run on threads of their own).
inline double process_cpu(long pid) {
    return stat_cpu(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
}

// The "sim_time_ms" of a Frame line; none for another line.
inline std::optional<double> frame_time(const std::string &line) {
    if (line.find(R"("type":"Frame")") == std::string::npos)
        return std::nullopt;
    const auto at = line.find(R"("sim_time_ms":)");
    if (at == std::string::npos)
        return std::nullopt;
    try {
        return std::stod(line.substr(at + 14));
    } catch (...) {
        return std::nullopt;
    }
}

// A client of the editor's listener in `role` ("editor", "viewer",
// "controller"), its Hello sent. The simulated time of the last Frame line
// it read is kept, with when it came.
class EditorClient {
  public:
    cv::gui::test::LineClient line;
    std::optional<double> last_sim_ms;
    Clock::time_point last_sim_at;

    EditorClient(std::uint16_t port, std::string_view role) : line(port) {
        line.send(std::string(R"({"type":"Hello","client":"bench","version":1,"role":")") +
                  std::string(role) + R"("})");
    }
    // Lines until one holds `marker` (true), or `ms` passed.
    bool until(std::string_view marker, double ms = 60000) {
        const auto t0 = Clock::now();
        while (ms_since(t0) < ms)
            if (auto l = line.line(static_cast<int>(ms)); l) {
                seen(*l);
                if (l->find(marker) != std::string::npos)
                    return true;
            }
        return false;
    }
    // What came, without waiting.
    void drain() {
        while (auto l = line.poll_line())
            seen(*l);
    }
    // A request (its JSON object without the closing brace) sent with the
    // next request id, until its answer came.
    bool answered(const std::string &request_without_id) {
        const std::string id = std::to_string(next_id_++);
        line.send(request_without_id + R"(,"request_id":)" + id + "}");
        return until(R"("request_id":)" + id);
    }
    // A query answered: the window answers a client's query at the start of
    // a frame, so this is a frame begun after the last one drawn.
    bool next_frame(std::string_view what = "state") {
        line.send(R"({"type":"Query","what":")" + std::string(what) + R"("})");
        return until(R"("QueryResult")");
    }

  private:
    void seen(const std::string &l) {
        if (auto t = frame_time(l)) {
            last_sim_ms = t;
            last_sim_at = Clock::now();
        }
    }
    int next_id_ = 1;
};

// The first client in `role` that the editor's listener welcomes within
// `deadline`: the listener answers once the plan the editor opens is in.
// None when the editor ended or the deadline passed.
inline std::unique_ptr<EditorClient> welcomed_client(RealEditor &e, std::string_view role,
                                                     std::chrono::milliseconds deadline) {
    std::unique_ptr<EditorClient> c;
    if (!cv::gui::test::wait_until(
            [&] {
                if (!e.g.running())
                    return true;
                c = std::make_unique<EditorClient>(e.port, role);
                return c->line.ok() && c->until("Welcome", 2000);
            },
            deadline) ||
        !e.g.running())
        c.reset();
    return c;
}

// Whether the editor's last frame showed a big plan fitted into its canvas:
// the canvas's zoom ("zoom pan.x pan.y") well under an empty plan's 1:1. A
// plan named with --layout is read off the frame, and the editor's
// listener welcomes clients before it shows.
inline bool shows_big_plan(const cv::gui::test::GuiProcess &g) {
    const auto canvas = g.probed("canvas");
    if (!canvas)
        return false;
    try {
        const double zoom = std::stod(canvas->value);
        return zoom > 0 && zoom < 0.5;
    } catch (...) {
        return false;
    }
}

} // namespace bench
