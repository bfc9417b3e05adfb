#include "app/core/check_worker.hpp"

#include <pthread.h>

#include <utility>

#include "app/core/job.hpp"

namespace cv::gui {

CheckWorker::CheckWorker(const tracklib::Library &lib, std::function<void()> wake)
    : lib_(lib), wake_(std::move(wake)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "cv-checks");
        serve();
    });
}

CheckWorker::~CheckWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void CheckWorker::start(std::uint64_t revision, edit::SharedLayout plan) {
    std::optional<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty() && !waiting_.back().wanted) {
            dropped = std::move(waiting_.back());
            waiting_.pop_back();
        }
        waiting_.push_back(Job{revision, std::move(plan), false});
    }
    changed_.notify_all();
}

std::optional<CheckWorker::Findings> CheckWorker::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, std::nullopt);
}

void CheckWorker::want(std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    if (!waiting_.empty() && waiting_.back().revision == revision)
        waiting_.back().wanted = true;
    else if (running_ && !running_told_ && running_revision_ == revision)
        running_wanted_ = true;
    else if (last_ && last_->revision == revision)
        answered_[revision] = last_->issues;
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
    changed_.wait(lock, [this] { return waiting_.empty() && !running_; });
}

bool CheckWorker::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return waiting_.empty() && !running_; });
}

void CheckWorker::serve() {
    std::unique_lock lock(mutex_);
    // A run freed its temporaries since the last trim.
    bool trim_due = false;
    for (;;) {
        const auto wanted = [this] { return stopping_ || !waiting_.empty(); };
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
        running_ = true;
        running_revision_ = job.revision;
        running_wanted_ = job.wanted;
        lock.unlock();
        if (copy_)
            job.plan.update(*copy_, copy_of_);
        else
            copy_ = job.plan.layout();
        copy_of_ = job.plan;
        Findings found{job.revision, checks_.run_checks(*copy_, lib_)};
        lock.lock();
        if (running_wanted_)
            answered_[found.revision] = found.issues;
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
