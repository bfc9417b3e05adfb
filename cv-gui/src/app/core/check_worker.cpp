#include "app/core/check_worker.hpp"

#include <pthread.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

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
        waiting_.reset();
    }
    changed_.notify_all();
    thread_.join();
}

void CheckWorker::start(std::uint64_t revision, Layout layout) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Job{revision, std::move(layout)};
    }
    changed_.notify_all();
}

std::optional<CheckWorker::Findings> CheckWorker::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, std::nullopt);
}

bool CheckWorker::busy() const {
    std::lock_guard lock(mutex_);
    return waiting_ || running_;
}

void CheckWorker::wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !running_; });
}

bool CheckWorker::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !waiting_ && !running_; });
}

void CheckWorker::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || waiting_; });
        if (stopping_)
            return;
        Job job = std::move(*waiting_);
        waiting_.reset();
        running_ = true;
        lock.unlock();
        Findings found{job.revision, checks_.run_checks(job.layout, lib_)};
        // The copy is let go off the frame's thread too, and the pages the
        // run's temporaries freed go back to the system here rather than
        // staying resident between the undo steps' chunks.
        job = Job{};
#if defined(__GLIBC__)
        (void)malloc_trim(0);
#endif
        lock.lock();
        running_ = false;
        // A newer run waiting makes these findings stale: they are dropped.
        if (!waiting_)
            done_ = std::move(found);
        changed_.notify_all();
        if (!waiting_ && wake_) {
            lock.unlock();
            wake_();
            lock.lock();
        }
    }
}

} // namespace cv::gui
