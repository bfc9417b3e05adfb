#pragma once
// Work the user started that outlasts a frame (a drawing made or written,
// a model file read), run on a thread of its own over a copy of what it
// needs, so that the frame, the server and autosave go on meanwhile. The
// frame takes the result once it is there. Dropping the job is its Cancel:
// the work is asked to stop through its stop token (a model read ends its
// reader process and stops between its stages), the thread finishes on its
// own and what it made is let go with it, off the frame's thread. The
// thread runs behind the window's (`lower_thread_priority`): the frames
// never wait for it and come first.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "app/core/heap.hpp"
#include "app/core/thread_priority.hpp"
#include "cv/base/result.hpp"

namespace cv::gui {

// Jobs whose thread has not ended yet, dropped ones included. A program
// that ends while one runs leaves without running the destructors of its
// statics, which such a thread may still use.
std::size_t jobs_running();
namespace job_detail {
std::atomic<std::size_t> &running_count();
// Names the calling thread "cv-job". A thread takes its creator's name, so
// a job's thread was named as the window's, and a profile of the window's
// thread by name counted the jobs' work in it (the autosave's text, made
// on its job, read as the frame's).
void name_thread();
} // namespace job_detail

// `R` is a `Result<T>` or a `Status`: the work's outcome, or its failure.
// An exception that escapes the work (an allocation that fails) becomes the
// failure "<what> failed: <text>".
template <class R> class Job {
  public:
    // Starts `work` on a thread; `wake` is called from that thread once the
    // result is there (to bring the next frame), never after the job was
    // dropped. The work's stop token is asked to stop when the job is
    // dropped; what the work returns then is let go.
    Job(std::string what, std::function<R(std::stop_token)> work, std::function<void()> wake)
        : state_(std::make_shared<State>()) {
        state_->wake = std::move(wake);
        job_detail::running_count() += 1;
        std::thread([state = state_, what = std::move(what), work = std::move(work),
                     stop = state_->stop.get_token()]() mutable {
            lower_thread_priority();
            job_detail::name_thread();
            std::optional<R> r;
            try {
                r.emplace(work(stop));
            } catch (const std::bad_alloc &) {
                r.emplace(fail(what + " failed: out of memory"));
            } catch (const std::exception &e) {
                r.emplace(fail(what + " failed: " + e.what()));
            }
            // What the work held goes here, not on the frame's thread.
            work = nullptr;
            {
                std::lock_guard lock(state->mutex);
                if (!state->dropped) {
                    state->result = std::move(r);
                    if (state->wake)
                        state->wake();
                }
                state->done.notify_all();
            }
            job_detail::running_count() -= 1;
        }).detach();
    }
    // Work that cannot stop part way.
    Job(std::string what, std::function<R()> work, std::function<void()> wake)
        : Job(
              std::move(what), [work = std::move(work)](std::stop_token) { return work(); },
              std::move(wake)) {}
    ~Job() {
        state_->stop.request_stop();
        std::lock_guard lock(state_->mutex);
        state_->dropped = true;
        state_->wake = nullptr;
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    // Asks the work to stop, as dropping the job does, while the job is
    // kept: its result (what the work did before it stopped) is still taken.
    void stop() { state_->stop.request_stop(); }
    // The result once the work ended, taken once.
    std::optional<R> take() {
        std::lock_guard lock(state_->mutex);
        return std::exchange(state_->result, std::nullopt);
    }
    bool finished() const {
        std::lock_guard lock(state_->mutex);
        return state_->result.has_value();
    }
    // Until the result is there: for callers without a frame loop.
    void wait() const {
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [this] { return state_->result.has_value(); });
    }

  private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable done;
        std::optional<R> result;
        std::function<void()> wake;
        bool dropped = false;
        std::stop_source stop;
    };
    std::shared_ptr<State> state_;
};

// `old` let go on a thread of its own behind the window's: what takes
// longer than a frame to free (a club plan's session with its steps).
template <class T> void free_off_frame(T old) {
    if constexpr (requires { old == nullptr; })
        if (old == nullptr)
            return;
    Job<Status>(
        "freeing",
        [held = std::make_shared<T>(std::move(old))]() mutable {
            held.reset();
            return Status{};
        },
        {});
}

} // namespace cv::gui
