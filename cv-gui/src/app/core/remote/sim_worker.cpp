#include "app/core/remote/sim_worker.hpp"

#include <pthread.h>

#include <utility>

#include "cv/base/check.hpp"
#include "cv/server/core_sim.hpp"

namespace cv::gui {

bool places_something(const TrainsFile &trains) {
    return !trains.placements.empty() || !trains.car_placements.empty();
}

TrainsPlaced place_trains(server::Simulator &next, const TrainsFile &trains) {
    TrainsPlaced out;
    next.set_trains(trains);
    for (const Placement &p : trains.placements) {
        auto st = next.place_with_trains(trains, p);
        if (st.ok())
            ++out.placed;
        else
            out.errors.push_back(st.error());
    }
    if (auto st = next.place_road_vehicles(trains); !st.ok())
        out.errors.push_back(st.error());
    next.tick();
    return out;
}

namespace {

// The copy made where the simulator was made, before any frame touches it.
std::shared_ptr<const server::Simulator> view_copy(const server::Simulator &s) {
    const auto *core = dynamic_cast<const server::CoreSim *>(&s);
    return core ? std::make_shared<const server::CoreSim>(core->core()) : nullptr;
}

} // namespace

PlanSim plan_sim_of(const Layout &layout, const TrainsFile &trains, const sim::SimConfig &config,
                    bool view) {
    PlanSim out;
    auto made = sim::Sim::create(layout, config);
    if (!made.ok()) {
        out.error = made.error();
        return out;
    }
    if (places_something(trains))
        out.base = std::make_unique<sim::Sim>(*made);
    out.sim = std::make_unique<server::CoreSim>(std::move(*made));
    out.placed = place_trains(*out.sim, trains);
    if (view)
        out.view = view_copy(*out.sim);
    return out;
}

SimWorker::SimWorker(std::function<void()> wake) : wake_(std::move(wake)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "cv-sim-build");
        serve();
    });
}

SimWorker::~SimWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        job_.reset();
    }
    changed_.notify_all();
    thread_.join();
}

void SimWorker::start(Job job) {
    {
        std::lock_guard lock(mutex_);
        CV_CHECK(!job_ && !running_ && !done_, "one simulator build at a time");
        job_ = std::move(job);
    }
    changed_.notify_all();
}

bool SimWorker::busy() const {
    std::lock_guard lock(mutex_);
    return job_ || running_ || done_;
}

std::optional<SimWorker::Built> SimWorker::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, std::nullopt);
}

SimWorker::Built SimWorker::wait() {
    std::unique_lock lock(mutex_);
    CV_CHECK(job_ || running_ || done_, "a simulator build to wait for");
    changed_.wait(lock, [this] { return done_.has_value(); });
    Built out = std::move(*done_);
    done_.reset();
    return out;
}

void SimWorker::free_later(std::unique_ptr<server::Simulator> old) {
    if (!old)
        return;
    {
        std::lock_guard lock(mutex_);
        to_free_.push_back(std::move(old));
    }
    changed_.notify_all();
}

void SimWorker::hold(bool on) {
    {
        std::lock_guard lock(mutex_);
        held_ = on;
    }
    changed_.notify_all();
}

void SimWorker::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock,
                      [this] { return stopping_ || (job_ && !held_) || !to_free_.empty(); });
        // Freed outside the lock: the frame may hand over more meanwhile.
        std::vector<std::unique_ptr<server::Simulator>> old = std::move(to_free_);
        to_free_.clear();
        if (!old.empty()) {
            lock.unlock();
            old.clear();
            lock.lock();
        }
        if (!job_ || (held_ && !stopping_)) {
            if (stopping_ && to_free_.empty())
                return;
            continue;
        }
        Job job = std::move(*job_);
        job_.reset();
        running_ = true;
        lock.unlock();

        Built built;
        built.revision = job.revision;
        auto made = sim::Sim::create(job.plan.layout(), job.config, job.previous);
        if (made.ok()) {
            std::unique_ptr<server::Simulator> next =
                std::make_unique<server::CoreSim>(std::move(*made));
            built.placed = place_trains(*next, job.trains);
            if (job.view)
                built.view = view_copy(*next);
            built.sim = std::move(next);
        } else {
            built.sim = made.take_error();
        }
        built.trains = std::move(job.trains);

        lock.lock();
        running_ = false;
        done_ = std::move(built);
        changed_.notify_all();
        lock.unlock();
        wake_();
        lock.lock();
    }
}

} // namespace cv::gui
