/*
 * Keeps one thread that sends waiting answers only while the answer path is lent to it. Its flags
 * change under one mutex, and one condition variable carries wake-ups both to the thread and back
 * to a caller waiting for a send to end.
 */
#include "app/core/remote/ready_answers.hpp"

#include <pthread.h>

#include "cv/base/check.hpp"

namespace cv::gui::remote {

AnswersWhileRendering::AnswersWhileRendering(App &ed) : ed_(ed) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "cv-answers");
        serve();
    });
}

AnswersWhileRendering::~AnswersWhileRendering() {
    {
        std::lock_guard lock(mutex_);
        CV_CHECK(!lent_, "the answer path taken back before its sender goes");
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AnswersWhileRendering::lend() {
    {
        std::lock_guard lock(mutex_);
        lent_ = true;
    }
    changed_.notify_all();
}

void AnswersWhileRendering::take_back() {
    std::unique_lock lock(mutex_);
    // Cleared before the wait, so that no further send starts once the current one ends.
    lent_ = false;
    changed_.wait(lock, [this] { return !sending_; });
}

void AnswersWhileRendering::poke() {
    {
        std::lock_guard lock(mutex_);
        poked_ = true;
    }
    changed_.notify_all();
}

void AnswersWhileRendering::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (lent_ && poked_); });
        if (stopping_)
            return;
        // Cleared before the send, so a poke that arrives during it leads to another pass.
        poked_ = false;
        sending_ = true;
        lock.unlock();
        send_ready_answers(ed_);
        lock.lock();
        sending_ = false;
        changed_.notify_all();
    }
}

} // namespace cv::gui::remote
