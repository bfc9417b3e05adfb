/*
 * Runs a plan's checks on one long-lived thread, taking jobs from a queue that start() fills.
 * serve() brings its private copy of the plan to the job's revision, runs the checks directly or
 * on a second thread that can be told to stop, then publishes the findings under `mutex_` and
 * calls `wake_`. The frame collects them with take(), or asks for one revision with want() and
 * fetches it with wanted(). Waiting is done on the one condition variable `changed_`, so a change
 * to what a wait tests must be followed by a notify.
 */
#include "app/core/check_worker.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "app/core/job.hpp"
#include "app/core/thread_priority.hpp"

namespace cv::gui {

CheckWorker::CheckWorker(const tracklib::Library &lib, std::function<void()> wake)
    : CheckWorker(lib, std::move(wake), edit::Extensions::make()) {}

CheckWorker::CheckWorker(const tracklib::Library &lib, std::function<void()> wake, edit::Extensions checks)
    : lib_(lib), checks_(std::move(checks)), wake_(std::move(wake)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "cv-checks");
        serve();
    });
}

CheckWorker::~CheckWorker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    thread_.join();
    // Only the worker's thread touches this list, so after the join above it needs no lock. These
    // threads still use the mutex and the checks, which must outlive them.
    for (const std::shared_ptr<Behind> &run : given_way_)
        run->thread.join();
}

void CheckWorker::start(std::uint64_t revision, edit::SharedLayout plan, CheckPace pace) {
    // Holds the replaced job until the lock is released, so that freeing its plan holds nobody up.
    // With 5 waiting, start(6) replaces it; had 5 been wanted, both would stay, 5 first.
    std::optional<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty() && !waiting_.back().wanted) {
            dropped = std::move(waiting_.back());
            waiting_.pop_back();
        }
        waiting_.push_back(Job{revision, std::move(plan), false, pace});
    }
    changed_.notify_all();
}

std::optional<CheckWorker::Findings> CheckWorker::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, std::nullopt);
}

void CheckWorker::want(std::uint64_t revision) {
    {
        std::lock_guard lock(mutex_);
        // The revision may be the newest waiting, running, or the last finished. Once a run's
        // findings are out, setting running_wanted_ would come too late to be seen, so they are
        // copied from last_. A revision found in none of these changes nothing.
        if (!waiting_.empty() && waiting_.back().revision == revision)
            waiting_.back().wanted = true;
        else if (running_ && !running_told_ && running_revision_ == revision)
            running_wanted_ = true;
        else if (last_ && last_->revision == revision)
            answered_[revision] = last_->issues;
    }
    // A run behind the window gives way once its findings are wanted.
    changed_.notify_all();
}

std::optional<std::vector<Issue>> CheckWorker::wanted(std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    auto it = answered_.find(revision);
    if (it == answered_.end())
        return std::nullopt;
    std::vector<Issue> out = std::move(it->second);
    answered_.erase(it);
    return out;
}

bool CheckWorker::wanted_in(std::uint64_t revision) const {
    std::lock_guard lock(mutex_);
    return answered_.contains(revision);
}

bool CheckWorker::busy() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty() || running_;
}

void CheckWorker::wait() const {
    std::unique_lock lock(mutex_);
    // running_ stays set while wake_ is called, so a wake that called this would wait for itself.
    changed_.wait(lock, [this] { return waiting_.empty() && !running_; });
}

bool CheckWorker::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return waiting_.empty() && !running_; });
}

bool CheckWorker::start_behind(const std::shared_ptr<Behind> &run) {
    try {
        // The thread holds the run until its end, which the worker may no
        // longer wait for.
        run->thread = std::thread([this, run] {
            lower_thread_priority();
            std::vector<Issue> found;
            std::exception_ptr failed;
            try {
                found = checks_.run_checks(run->plan, lib_, {}, {kBehindThreads, run->stop.get_token()});
            } catch (...) {
                // An exception that left the thread's function would end the process, so it is
                // carried to serve() instead.
                failed = std::current_exception();
            }
            // Let go, the run frees its copy of the plan here.
            if (run->stop.stop_requested())
                run->plan = Layout{};
            const std::lock_guard lock(mutex_);
            run->found = std::move(found);
            run->failed = failed;
            run->done = true;
            changed_.notify_all();
        });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void CheckWorker::serve() {
    std::unique_lock lock(mutex_);
    // A run freed its temporaries since the last trim.
    bool trim_due = false;
    for (;;) {
        const auto wanted = [this] { return stopping_ || !waiting_.empty(); };
        // After a run the next idle wait has a time limit; if it passes without a job, memory is
        // trimmed once and the wait after it has no limit.
        if (!trim_due) {
            changed_.wait(lock, wanted);
        } else if (!changed_.wait_for(lock, kQuietBeforeTrim, wanted)) {
            // The pages the runs' temporaries freed go back to the system,
            // rather than staying resident between the undo steps' chunks.
            trim_due = false;
            lock.unlock();
            give_back_free_memory();
            lock.lock();
            continue;
        }
        if (stopping_)
            return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        // Set under the same lock as the pop, so busy() and want() never find the job neither
        // waiting nor running.
        running_ = true;
        running_revision_ = job.revision;
        running_wanted_ = job.wanted;
        std::vector<std::shared_ptr<Behind>> ended;
        for (auto run = given_way_.begin(); run != given_way_.end();) {
            if ((*run)->done) {
                ended.push_back(std::move(*run));
                run = given_way_.erase(run);
            } else {
                ++run;
            }
        }
        lock.unlock();
        for (const std::shared_ptr<Behind> &run : ended)
            run->thread.join();
        ended.clear();
        // update() starts from copy_of_, so copy_ has to be the plan of exactly that value
        // whenever it is set.
        if (copy_)
            job.plan.update(*copy_, copy_of_);
        else
            copy_ = job.plan.layout();
        copy_of_ = job.plan;
        std::vector<Issue> issues;
        std::shared_ptr<Behind> behind;
        if (job.pace == CheckPace::Behind && !job.wanted) {
            behind = std::make_shared<Behind>();
            behind->plan = std::move(*copy_);
            // A moved-from plan must not pass for the copy of copy_of_: without the reset, the
            // next job would update it instead of copying afresh.
            copy_.reset();
            if (!start_behind(behind)) {
                // No thread to be had: run here, beside.
                copy_ = std::move(behind->plan);
                behind.reset();
            }
        }
        if (!behind)
            issues = checks_.run_checks(*copy_, lib_);
        lock.lock();
        if (behind) {
            changed_.wait(lock, [&] { return behind->done || stopping_ || !waiting_.empty() || running_wanted_; });
            if (!behind->done) {
                // Someone waits: the run gives way, and is checked again
                // beside when its own findings are wanted. The next run
                // makes its copy of the plan afresh.
                behind->stop.request_stop();
                given_way_.push_back(std::move(behind));
                copy_of_ = {};
                // Say 7 runs behind: want(7) puts it back at the front, wanted and beside, so that
                // it is not run behind again. If start(8) comes instead, 7 goes without findings.
                if (running_wanted_ && !stopping_)
                    waiting_.push_front(Job{job.revision, std::move(job.plan), true, CheckPace::Beside});
                running_ = false;
                running_wanted_ = false;
                changed_.notify_all();
                lock.unlock();
                job = Job{};
                lock.lock();
                continue;
            }
            lock.unlock();
            behind->thread.join();
            copy_ = std::move(behind->plan);
            if (behind->failed)
                std::rethrow_exception(behind->failed);
            issues = std::move(behind->found);
            behind.reset();
            lock.lock();
        }
        Findings found{job.revision, std::move(issues)};
        if (running_wanted_)
            answered_[found.revision] = found.issues;
        // Findings already out of date wake nobody unless they are wanted: when 5 ends unwanted
        // with 6 waiting, last_ takes them and done_ keeps what it held.
        const bool wake = (waiting_.empty() || running_wanted_) && wake_;
        last_ = found;
        // A newer run waiting makes these findings stale for the frame.
        if (waiting_.empty())
            done_ = std::move(found);
        running_told_ = true;
        changed_.notify_all();
        lock.unlock();
        if (wake)
            wake_();
        // The findings are out before the job is let go (off the frame's
        // thread too); the run counts as running until then.
        job = Job{};
        lock.lock();
        trim_due = true;
        running_ = false;
        running_told_ = false;
        changed_.notify_all();
    }
}

} // namespace cv::gui
