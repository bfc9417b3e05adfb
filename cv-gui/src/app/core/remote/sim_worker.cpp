#include "app/core/remote/sim_worker.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "app/core/job.hpp"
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
            out.errors.push_back({p.consist, st.error()});
    }
    if (auto st = next.place_road_vehicles(trains); !st.ok())
        out.errors.push_back({"", st.error()});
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

TrainPreview train_preview(sim::Sim base, const TrainsFile &trains) {
    TrainPreview out;
    base.set_trains(trains); // the tables first, at the stops the trains stand at
    for (const Placement &p : trains.placements)
        if (auto err = base.place_with_trains(trains, p))
            out.errors.push_back({p.consist, sim::to_text(*err)});
    if (auto err = base.place_road_vehicles(trains))
        out.errors.push_back({"", sim::to_text(*err)});
    out.sim = std::make_unique<sim::Sim>(std::move(base));
    return out;
}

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

namespace {

// The job's plan built and its trains placed as the clients' simulator is:
// none when the plan cannot run.
std::unique_ptr<server::Simulator> placed_sim(const SimWorker::Job &job, Result<sim::Sim> made,
                                              TrainsPlaced *placed) {
    if (!made.ok())
        return nullptr;
    std::unique_ptr<server::Simulator> out = std::make_unique<server::CoreSim>(std::move(*made));
    TrainsPlaced p = place_trains(*out, job.trains);
    if (placed)
        *placed = std::move(p);
    return out;
}

// How many viewers' copies handed over are kept waiting until no one else
// holds them; older ones are let go without giving their records back.
constexpr std::size_t kViewsKept = 3;

const server::CoreSim *core_of(const server::Simulator *s) {
    return dynamic_cast<const server::CoreSim *>(s);
}

} // namespace

void SimWorker::take_views_back() {
    for (auto it = views_out_.rbegin(); it != views_out_.rend(); ++it) {
        if (it->first.use_count() != 1)
            continue;
        // The count is read relaxed: what the viewers did with the copy
        // must be ordered before its plan is taken here. A copy's increment
        // of the count is an acquire of it, so it synchronises with the
        // last viewer's release (as an acquire fence would, but
        // ThreadSanitizer sees no fences; GCC refuses them under it).
        (void)std::shared_ptr<const server::Simulator>(it->first);
        // Made as a mutable simulator and shared as a constant one: with no
        // one else holding it, its plan may be taken.
        auto *core = const_cast<server::CoreSim *>(core_of(it->first.get()));
        if (core && !kept_[kView])
            kept_[kView] = KeptPlan{std::move(it->second), std::move(core->core().layout)};
        to_free_.push_back({nullptr, std::move(it->first), std::nullopt});
    }
    std::erase_if(views_out_, [](const auto &v) { return v.first == nullptr; });
}

Layout SimWorker::plan_for(const Job &job, Role role) {
    std::optional<KeptPlan> kept;
    {
        std::lock_guard lock(mutex_);
        if (role == kView)
            take_views_back();
        kept = std::exchange(kept_[role], std::nullopt);
        if (kept)
            ++from_kept_[role];
    }
    if (!kept)
        return job.plan.layout();
    job.plan.update(kept->layout, kept->of);
    return std::move(kept->layout);
}

std::size_t SimWorker::builds_from_kept() const {
    std::lock_guard lock(mutex_);
    return from_kept_[kClients] + from_kept_[kView];
}

std::size_t SimWorker::previews_from_kept() const {
    std::lock_guard lock(mutex_);
    return from_kept_[kPreview];
}

std::size_t SimWorker::builds_from_earlier() const { return from_earlier_; }

std::size_t SimWorker::trims() const { return trims_; }

SimWorker::Built SimWorker::clients_part(const Job &job) {
    Built built;
    built.revision = job.revision;
    built.trains = job.trains;
    built.clients = true;
    built.plan = job.plan;
    // The viewers' copy is a second build of the same plan beside this one:
    // a build and its placing give the same state every time, and a copy of
    // the finished simulator (its plan, index and lists) would keep the
    // edit's answer waiting a third as long again on a club plan.
    std::shared_ptr<const server::Simulator> view;
    std::thread beside;
    const auto counted = [this](Result<sim::Sim> made) {
        if (made.ok() && made->track_from == sim::Sim::TrackFrom::earlier)
            ++from_earlier_;
        return made;
    };
    if (job.view)
        beside = std::thread([this, &job, &view, &counted] {
            pthread_setname_np(pthread_self(), "cv-sim-build");
            view = placed_sim(
                job, counted(sim::Sim::create(plan_for(job, kView), job.config, job.previous, job.earlier.get())),
                nullptr);
        });
    auto made = counted(sim::Sim::create(plan_for(job, kClients), job.config, job.previous, job.earlier.get()));
    std::string error = made.ok() ? std::string() : made.error();
    std::unique_ptr<server::Simulator> next = placed_sim(job, std::move(made), &built.placed);
    // While the viewers' copy is still being built: a client asks for the
    // state after an edit's answer, and on a 10k-piece plan making the line
    // cost the frame that answered it 2 ms.
    if (next && job.state_members)
        built.state = server::SimServer::state_of(*next, *job.state_members);
    if (beside.joinable())
        beside.join();
    if (!next) {
        built.preview = job.preview && places_something(job.trains);
        built.error = error;
        built.sim = fail(std::move(error));
        return built;
    }
    if (view) {
        std::lock_guard lock(mutex_);
        views_out_.emplace_back(view, job.plan);
        if (views_out_.size() > kViewsKept) {
            to_free_.push_back({nullptr, std::move(views_out_.front().first), std::nullopt});
            views_out_.pop_front();
        }
    }
    built.view = std::move(view);
    built.sim = std::move(next);
    return built;
}

SimWorker::Built SimWorker::preview_part(const Job &job, const sim::Sim *previous) {
    Built built;
    built.revision = job.revision;
    built.trains = job.trains;
    built.clients = false;
    built.preview = true;
    auto made = sim::Sim::create(plan_for(job, kPreview), job.config, previous, job.earlier.get());
    if (!made.ok()) {
        built.error = made.error();
        return built;
    }
    built.plan = job.plan;
    built.shown = train_preview(std::move(*made), job.trains);
    return built;
}

void SimWorker::keep_preview_plan(sim::Sim &old, const edit::SharedLayout &of) {
    std::lock_guard lock(mutex_);
    // Moving the records is a handful of pointers: cheap under the lock and
    // on the frame, while freeing them is left to the caller's free.
    if (!kept_[kPreview])
        kept_[kPreview] = KeptPlan{of, std::move(old.layout)};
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
        CV_CHECK(!job_ && !running_ && done_.empty(), "one simulator build at a time");
        job_ = std::move(job);
    }
    changed_.notify_all();
}

bool SimWorker::busy() const {
    std::lock_guard lock(mutex_);
    return job_ || running_ || !done_.empty();
}

std::optional<SimWorker::Built> SimWorker::take() {
    std::lock_guard lock(mutex_);
    if (done_.empty())
        return std::nullopt;
    Built out = std::move(done_.front());
    done_.pop_front();
    return out;
}

std::optional<std::uint64_t> SimWorker::built_for_clients() const {
    std::lock_guard lock(mutex_);
    if (done_.empty() || !done_.front().clients)
        return std::nullopt;
    return done_.front().revision;
}

void SimWorker::tell_clients_built() {
    std::lock_guard lock(mutex_);
    CV_CHECK(!done_.empty() && done_.front().clients, "a clients' simulator built to tell of");
    done_.front().told = true;
}

bool SimWorker::clients_told() const {
    std::lock_guard lock(mutex_);
    return !done_.empty() && done_.front().clients && done_.front().told;
}

SimWorker::Built SimWorker::wait() {
    std::unique_lock lock(mutex_);
    CV_CHECK(job_ || running_ || !done_.empty(), "a simulator build to wait for");
    changed_.wait(lock, [this] { return !job_ && !running_ && !done_.empty(); });
    Built out = std::move(done_.front());
    done_.pop_front();
    for (; !done_.empty(); done_.pop_front()) {
        Built &more = done_.front();
        out.preview = true;
        out.shown = std::move(more.shown);
        if (out.error.empty())
            out.error = std::move(more.error);
    }
    return out;
}

void SimWorker::free_later(std::unique_ptr<server::Simulator> old,
                           std::optional<edit::SharedLayout> plan) {
    if (!old)
        return;
    {
        std::lock_guard lock(mutex_);
        to_free_.push_back({std::move(old), nullptr, std::move(plan)});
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
        const auto wanted = [this] { return stopping_ || (job_ && !held_) || !to_free_.empty(); };
        // A viewers' copy replaced may still be held (its geometry being
        // written, its free not yet run) when the worker looks: looked at
        // again shortly, so that a whole simulator is not kept until the
        // next edit.
        bool woke = true;
        if (views_out_.size() > 1)
            woke = changed_.wait_for(lock, std::chrono::milliseconds(500), wanted);
        else if (trim_due_)
            woke = changed_.wait_for(lock, kQuietBeforeTrim, wanted);
        else
            changed_.wait(lock, wanted);
        // A build waiting goes first: an edit's answer waits for it, while
        // the simulators it replaced (and the memory given back after
        // them, a quarter of a build on a club plan) wait for no one.
        if (!job_ || (held_ && !stopping_)) {
            // Freed outside the lock: the frame may hand over more meanwhile.
            take_views_back();
            std::vector<ToFree> old = std::move(to_free_);
            to_free_.clear();
            if (!old.empty()) {
                lock.unlock();
                // The newest clients' simulator of a known plan keeps its
                // records for the next build, and the newest one its track's
                // parts for an undo's; the kept ones before go.
                std::optional<KeptPlan> kept;
                std::shared_ptr<const sim::TrackParts> earlier;
                for (auto f = old.rbegin(); f != old.rend(); ++f)
                    if (auto *core = dynamic_cast<server::CoreSim *>(f->sim.get())) {
                        if (!earlier)
                            earlier = std::make_shared<const sim::TrackParts>(sim::take_track_parts(core->core()));
                        if (f->plan && !kept)
                            kept = KeptPlan{std::move(*f->plan), std::move(core->core().layout)};
                    }
                if (kept || earlier) {
                    lock.lock();
                    if (kept)
                        std::swap(kept, kept_[kClients]);
                    if (earlier)
                        std::swap(earlier, earlier_);
                    lock.unlock();
                }
                kept.reset();
                earlier.reset();
                old.clear();
                lock.lock();
                trim_due_ = true;
                continue;
            }
            if (!woke && trim_due_) {
                // Quiet since the last free: the edits' answers have gone.
                trim_due_ = false;
                lock.unlock();
                give_back_free_memory();
                ++trims_;
                lock.lock();
                continue;
            }
            if (stopping_)
                return;
            continue;
        }
        Job job = std::move(*job_);
        job_.reset();
        job.earlier = earlier_;
        running_ = true;
        lock.unlock();

        // The clients' simulator is handed over first: the edit's answer
        // waits for it, and the preview is drawn when it comes. The
        // preview is a build of its own rather than a copy of the clients'
        // one made before it is handed over, and is built beside it: the
        // next edit's build waits for both.
        bool more = job.preview && places_something(job.trains);
        std::optional<Built> second;
        std::thread beside;
        if (job.clients && more)
            beside = std::thread([this, &job, &second] {
                pthread_setname_np(pthread_self(), "cv-sim-build");
                second = preview_part(job, job.previous);
            });
        if (job.clients) {
            Built first = clients_part(job);
            more = more && first.sim.ok();
            lock.lock();
            running_ = more;
            done_.push_back(std::move(first));
            changed_.notify_all();
            lock.unlock();
            wake_();
        }
        if (beside.joinable())
            beside.join();
        if (more) {
            // The simulator in place before this build stays unfreed until
            // the build ends, whether or not the frame has taken the
            // clients' part.
            if (!second)
                second = preview_part(job, job.previous);
            lock.lock();
            running_ = false;
            done_.push_back(std::move(*second));
            changed_.notify_all();
            lock.unlock();
            wake_();
        }
        lock.lock();
        running_ = false;
    }
}

} // namespace cv::gui
