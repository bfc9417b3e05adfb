/*
 * One worker thread sleeps on `changed_` until `server_` is set, runs the owed ticks with the
 * mutex released, then clears `server_` and wakes whoever waits in `finish`. `server_` is thus
 * both the job and the busy mark. `stop_ticks_` is atomic because it is set while the ticks run
 * without the lock.
 */
#include "app/run/sim_steps.hpp"

#include <pthread.h>

#include "cv/base/check.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::gui {

SimSteps::SimSteps() {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "cv-sim-steps");
        serve();
    });
}

SimSteps::~SimSteps() {
    stop_ticks_ = true;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SimSteps::start(server::SimServer &server) {
    {
        std::lock_guard lock(mutex_);
        CV_CHECK(server_ == nullptr, "the simulator's ticks started twice");
        // Cleared before `server_` is set, so the stop left over from the last `finish` cannot cut
        // the new ticks short.
        stop_ticks_ = false;
        server_ = &server;
    }
    changed_.notify_all();
}

void SimSteps::finish() {
    stop_ticks_ = true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return server_ == nullptr; });
}

bool SimSteps::busy() const {
    std::lock_guard lock(mutex_);
    return server_ != nullptr;
}

void SimSteps::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || server_ != nullptr; });
        if (stopping_)
            return;
        server::SimServer &server = *server_;
        lock.unlock();
        (void)server.run_owed_ticks(stop_ticks_);
        lock.lock();
        server_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace cv::gui
