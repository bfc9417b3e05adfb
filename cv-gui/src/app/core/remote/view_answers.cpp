#include "app/core/remote/view_answers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/heap.hpp"
#include "app/core/thread_priority.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/queries.hpp"
#include "cv/server/sim_server.hpp"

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

void ViewAnswers::geometry(std::uint64_t client, const std::string &account,
                           const server::GeometryAsk &ask, const SimState &now,
                           const std::function<std::unique_ptr<server::Simulator>()> &copy) {
    std::shared_ptr<const server::Simulator> sim;
    SimState state = now;
    {
        std::lock_guard lock(mutex_);
        if (made_ && made_->ask == ask && made_->state == now) {
            answers_.push_back({client, made_->line});
            return;
        }
        // A page comes from the parts kept: the same ask, the same answer.
        if (making_ && making_->ask == ask && (ask.part || making_->state == now)) {
            making_->clients.push_back(client);
            return;
        }
        std::size_t of_account = 0;
        for (Geometry &g : geometries_waiting_) {
            // Taken a little earlier, the copy waiting serves every ask that
            // comes before it is made, while its simulator is in place.
            if (g.ask == ask && (ask.part || g.state.sim)) {
                g.clients.push_back(client);
                return;
            }
            of_account += g.account == account;
        }
        if (of_account >= kMaxWaitingAsks) {
            answers_.push_back({client, line_of("geometry", server::error_object(fmt::format(
                                                                "{} geometry answers wait for this "
                                                                "account already: ask again once "
                                                                "they came",
                                                                kMaxWaitingAsks)))});
            return;
        }
        if (ask.part) {
            // Pages need no copy of the simulator.
            geometries_waiting_.push_back(Geometry{ask, account, now, nullptr, {client}});
        } else {
            for (auto it = geometries_waiting_.rbegin(); it != geometries_waiting_.rend() && !sim;
                 ++it)
                if (it->sim && it->state.sim) {
                    sim = it->sim;
                    state = it->state;
                }
            if (!sim && offered_state_ == now)
                sim = offered_;
            if (!sim && making_ && making_->sim && making_->state == now)
                sim = making_->sim;
        }
    }
    if (!ask.part) {
        if (!sim) {
            sim = copy();
            std::lock_guard lock(mutex_);
            copies_ += 1;
        }
        std::lock_guard lock(mutex_);
        geometries_waiting_.push_back(Geometry{ask, account, state, std::move(sim), {client}});
        // The line of a state gone by serves nobody any more.
        if (made_ && made_->state != now)
            made_.reset();
    }
    ready_.notify_one();
}

std::size_t ViewAnswers::next_turn() const {
    std::size_t best = 0;
    std::uint64_t best_turn = 0;
    for (std::size_t i = 0; i < geometries_waiting_.size(); ++i) {
        auto it = turns_.find(geometries_waiting_[i].account);
        const std::uint64_t turn = it == turns_.end() ? 0 : it->second;
        if (i == 0 || turn < best_turn) {
            best = i;
            best_turn = turn;
        }
    }
    return best;
}

std::vector<std::string> ViewAnswers::accounts_served() const {
    std::lock_guard lock(mutex_);
    return served_;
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
            // get the lines being made and waiting; no state of it is taken
            // again.
            made_.reset();
            if (making_)
                making_->state = SimState{};
            for (Geometry &g : geometries_waiting_)
                g.state = SimState{};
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
    return !busy_ && geometries_waiting_.empty() && models_waiting_.empty() && answers_.empty();
}

std::uint64_t ViewAnswers::copies_made() const {
    std::lock_guard lock(mutex_);
    return copies_;
}

void ViewAnswers::run() {
    lower_thread_priority();
    std::unique_lock lock(mutex_);
    for (;;) {
        auto work = [this] {
            return stop_ || !geometries_waiting_.empty() || !models_waiting_.empty() ||
                   !to_free_.empty();
        };
        if (parts_.kept() == 0) {
            ready_.wait(lock, work);
        } else if (!ready_.wait_for(lock, server::GeometryParts::kKeptFor, work)) {
            // Parts kept for pages nobody asks for any more.
            if (parts_.let_go(std::chrono::steady_clock::now())) {
                lock.unlock();
                give_back_free_memory();
                lock.lock();
            }
            continue;
        }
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
        if (!geometries_waiting_.empty()) {
            const std::size_t turn = next_turn();
            making_ = std::move(geometries_waiting_[turn]);
            geometries_waiting_.erase(geometries_waiting_.begin() +
                                      static_cast<std::ptrdiff_t>(turn));
            served_.push_back(making_->account);
            if (served_.size() > kServedKept)
                served_.erase(served_.begin());
            // Only accounts with asks still waiting keep their turn; one
            // that comes again later goes before those that kept asking.
            turns_[making_->account] = ++turn_;
            std::erase_if(turns_, [&](const auto &t) {
                return std::none_of(geometries_waiting_.begin(), geometries_waiting_.end(),
                                    [&](const Geometry &g) { return g.account == t.first; });
            });
            const server::GeometryAsk ask = making_->ask;
            std::shared_ptr<const server::Simulator> sim = making_->sim;
            // The parts whose pages wait are in use: behind other accounts'
            // documents a page may wait longer than parts are kept unused.
            std::vector<std::uint64_t> paging;
            for (const Geometry &g : geometries_waiting_)
                if (g.ask.parts_of)
                    paging.push_back(*g.ask.parts_of);
            lock.unlock();
            const auto now = std::chrono::steady_clock::now();
            for (std::uint64_t id : paging)
                parts_.keep(id, now);
            server::GeometryParts::Answer made =
                parts_.answer(sim.get(), ask, now, server::kMaxQueuedOut);
            // Its parts are kept from when the document was made, not asked
            // for: on a club's plan under load the making alone may outlast
            // the time parts are kept unused.
            if (made.parts_of)
                parts_.keep(*made.parts_of, std::chrono::steady_clock::now());
            std::shared_ptr<const std::string> line =
                std::make_shared<const std::string>(std::move(made.line));
            lock.lock();
            Geometry done = std::move(*making_);
            making_.reset();
            for (std::uint64_t c : done.clients)
                answers_.push_back({c, line});
            // A line of the simulator gone serves nobody, nor one in parts:
            // each ask of the document in parts keeps them anew, for as
            // long as its pages are asked for.
            if (done.state.sim && !done.ask.part && !made.parts_of)
                made_ = Made{done.ask, done.state, line};
            if (geometries_waiting_.empty()) {
                // Nothing waits: the copies go here, not on the frame's
                // thread, and what the answer was made of is given back.
                lock.unlock();
                sim.reset();
                done.sim.reset();
                give_back_free_memory();
                lock.lock();
            } else {
                lock.unlock();
                sim.reset();
                done.sim.reset();
                lock.lock();
            }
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
