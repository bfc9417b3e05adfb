#pragma once
// The plan's checks after an edit, run on a thread of their own so that the
// edit and the frame after it never wait for them on a large plan. Each run
// works on a copy of the plan of one layout revision, made on the worker's
// thread from the session's shared pieces of it; the findings of the
// newest finished run are taken by the frame, and a run still waiting when
// a newer plan comes is dropped unrun.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "cv/edit/extensions.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

// How long opening a plan waits for its first checks, run on the worker
// beside the simulator's build, before the first frame goes without them.
inline constexpr auto kOpeningChecksWait = std::chrono::milliseconds(100);

// Whose time a run takes. `Beside` the window's: an edit's checks, which a
// client's answer may wait for, on up to six threads. `Behind` it: a plan
// just read off the frame, whose findings nobody waits for yet, on two
// threads at a job's level. The frames that take such a plan in draw the
// whole window, and on a busy machine the run's six threads took the cores
// the renderer's threads wait for; its longest check takes most of the
// run's time, so two threads bring its findings about as soon. A run behind
// gives way as soon as someone waits: a newer plan to check, or its own
// findings wanted (run again beside at once). It starts no further check
// then, ends the ones under way on its own thread, and its findings are
// let go.
enum class CheckPace { Beside, Behind };

class CheckWorker {
  public:
    // The library outlives the worker; `wake` is called on the worker's
    // thread once findings are ready, to bring the next frame. `checks`
    // are the ones run (the editor's own unless given).
    CheckWorker(const tracklib::Library &lib, std::function<void()> wake);
    CheckWorker(const tracklib::Library &lib, std::function<void()> wake, edit::Extensions checks);
    // A run under way is finished first (one behind the window ends the
    // checks under way and starts no other); one waiting is dropped.
    ~CheckWorker();
    CheckWorker(const CheckWorker &) = delete;
    CheckWorker &operator=(const CheckWorker &) = delete;

    struct Findings {
        std::uint64_t revision = 0;
        std::vector<Issue> issues;
    };

    // Checks `plan` as the plan of `revision`, in place of a run not
    // started yet (unless that one is wanted).
    void start(std::uint64_t revision, edit::SharedLayout plan, CheckPace pace = CheckPace::Beside);
    // The findings of the newest run finished since the last take.
    std::optional<Findings> take();
    // The run of `revision`, the newest one started, is wanted by itself:
    // a newer one does not drop it, and its findings wait for `wanted`.
    void want(std::uint64_t revision);
    // The findings of a wanted run once it is finished, taken.
    std::optional<std::vector<Issue>> wanted(std::uint64_t revision);
    // Whether `wanted` would give them now.
    bool wanted_in(std::uint64_t revision) const;
    // Whether a run waits or runs.
    bool busy() const;
    // Until no run waits or runs: for callers without a frame loop that
    // must see the findings of their last change.
    void wait() const;
    // The same for at most `limit`; true when none waits or runs.
    bool wait_for(std::chrono::milliseconds limit) const;

  private:
    void serve();
    // A run behind the window: its own plan and thread, and what it found
    // once `done` (under `mutex_`).
    static constexpr std::size_t kBehindThreads = 2;
    struct Behind {
        Layout plan;
        std::stop_source stop;
        std::vector<Issue> found;
        std::exception_ptr failed;
        bool done = false;
        std::thread thread;
    };
    // Starts `run` on its thread; false when no thread was to be had.
    bool start_behind(const std::shared_ptr<Behind> &run);

    const tracklib::Library &lib_;
    const edit::Extensions checks_; // the worker's alone
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    struct Job {
        std::uint64_t revision = 0;
        edit::SharedLayout plan;
        bool wanted = false;
        CheckPace pace = CheckPace::Beside;
    };
    // Oldest first: the wanted ones, then at most one that is not.
    std::deque<Job> waiting_;
    bool running_ = false;
    std::uint64_t running_revision_ = 0;
    bool running_wanted_ = false;
    bool running_told_ = false; // the running run's findings are out
    bool stopping_ = false;
    std::optional<Findings> done_;
    // The last run finished, for a `want` that comes after it.
    std::optional<Findings> last_;
    std::map<std::uint64_t, std::vector<Issue>> answered_;
    // The worker thread's copy of the plan of its last run, brought to the
    // next run's plan by what changed between them: made afresh for each
    // run, the copy and its freeing took as much of the worker's time on a
    // plan of many loose pieces as the checks.
    std::optional<Layout> copy_;
    edit::SharedLayout copy_of_;
    // The runs behind that gave way, ending: joined once done, and by the
    // destructor.
    std::vector<std::shared_ptr<Behind>> given_way_;
    std::thread thread_;
};

} // namespace cv::gui
