#include "app/core/remote/view_answers.hpp"

#include "app/core/thread_priority.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/queries.hpp"

namespace cv::gui {

namespace {

std::shared_ptr<const std::string> line_of(std::string what, json::Value data) {
    return std::make_shared<const std::string>(
        protocol::ServerMsg(protocol::msg::QueryResult{std::move(what), std::move(data)}).to_line());
}

} // namespace

ViewAnswers::ViewAnswers(const server::Services &services, std::function<void()> wake)
    : services_(services), wake_(std::move(wake)), thread_([this] { run(); }) {}

ViewAnswers::~ViewAnswers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    ready_.notify_all();
    thread_.join();
}

void ViewAnswers::geometry(std::uint64_t client, const SimState &now,
                           const std::function<std::unique_ptr<server::Simulator>()> &copy) {
    {
        std::lock_guard lock(mutex_);
        if (made_ == now && made_line_) {
            answers_.push_back({client, made_line_});
            return;
        }
        // One copy waits at a time: taken after the geometry being made
        // began, it serves every ask that comes before it is started.
        if (geometry_waiting_) {
            geometry_waiting_->clients.push_back(client);
            return;
        }
        if (making_ == now) {
            making_for_.push_back(client);
            return;
        }
    }
    std::shared_ptr<const server::Simulator> sim;
    {
        std::lock_guard lock(mutex_);
        if (offered_state_ == now)
            sim = offered_;

    }
    if (!sim) {
        sim = copy();
        std::lock_guard lock(mutex_);
        copies_ += 1;
    }
    Geometry g{now, std::move(sim), {client}};
    {
        std::lock_guard lock(mutex_);
        geometry_waiting_ = std::move(g);
        // The line of a state gone by serves nobody any more.
        made_.reset();
        made_line_.reset();
    }
    ready_.notify_one();
}

void ViewAnswers::offer(const SimState &state, std::shared_ptr<const server::Simulator> sim) {
    {
        std::lock_guard lock(mutex_);
        if (offered_)
            to_free_.push_back(std::move(offered_));
        offered_ = std::move(sim);
        offered_state_ = offered_ ? std::optional<SimState>(state) : std::nullopt;
        if (!offered_) {
            // The clients' simulator goes. The clients that asked already
            // get the line being made; no state of it is taken again.
            made_.reset();
            made_line_.reset();
            making_.reset();
        }
    }
    ready_.notify_one();
}

void ViewAnswers::model(std::uint64_t client, json::Value args) {
    {
        std::lock_guard lock(mutex_);
        models_waiting_.push_back({client, std::move(args)});
    }
    ready_.notify_one();
}

std::vector<ViewAnswers::Answer> ViewAnswers::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
}

bool ViewAnswers::idle() const {
    std::lock_guard lock(mutex_);
    return !busy_ && !geometry_waiting_ && models_waiting_.empty() && answers_.empty();
}

std::uint64_t ViewAnswers::copies_made() const {
    std::lock_guard lock(mutex_);
    return copies_;
}

void ViewAnswers::run() {
    lower_thread_priority();
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] {
            return stop_ || geometry_waiting_ || !models_waiting_.empty() || !to_free_.empty();
        });
        if (stop_)
            return;
        if (!to_free_.empty()) {
            std::vector<std::shared_ptr<const server::Simulator>> old = std::move(to_free_);
            to_free_.clear();
            lock.unlock();
            old.clear();
            lock.lock();
            continue;
        }
        busy_ = true;
        if (geometry_waiting_) {
            Geometry g = std::move(*geometry_waiting_);
            geometry_waiting_.reset();
            making_ = g.state;
            making_for_ = std::move(g.clients);
            lock.unlock();
            std::shared_ptr<const std::string> line = line_of("geometry", g.sim->geometry());
            // The copy goes here, not on the frame's thread.
            g.sim.reset();
            lock.lock();
            for (std::uint64_t c : making_for_)
                answers_.push_back({c, line});
            making_for_.clear();
            if (!geometry_waiting_) {
                made_ = making_;
                made_line_ = std::move(line);
            }
            making_.reset();
        } else {
            Model m = std::move(models_waiting_.front());
            models_waiting_.pop_front();
            lock.unlock();
            std::shared_ptr<const std::string> line =
                line_of("model", server::model_answer(services_, m.args));
            lock.lock();
            answers_.push_back({m.client, std::move(line)});
        }
        busy_ = false;
        if (wake_)
            wake_();
    }
}

} // namespace cv::gui
