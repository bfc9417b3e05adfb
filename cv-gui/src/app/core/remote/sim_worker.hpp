#pragma once
// The watching clients' simulator of a changed plan and track mode's train
// preview, built on a thread of its own while the frames go on, and the
// simulators taken out of service, freed there too: on a club plan a build
// takes a frame or more, placing its trains as long again, and freeing one
// a few milliseconds. One build at a time; the frame takes it when it is
// done and puts it in place (`App::take_built_sim`).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/simulator.hpp"
#include "cv/sim/lib.hpp"

namespace cv::gui {

// Whether the trains file places a train or a road vehicle: then the
// track mode's preview has something to show.
bool places_something(const TrainsFile &trains);

// A placement of the trains file that did not go (`train` its consist), or
// the road vehicles (`train` empty), with the simulator's English text.
struct NotPlaced {
    std::string train;
    std::string error;
    bool operator==(const NotPlaced &) const = default;
};

// What putting the trains file on a new simulator placed: the placements
// that went, and the errors of the ones (and of the road vehicles) that
// did not.
struct TrainsPlaced {
    std::size_t placed = 0;
    std::vector<NotPlaced> errors;
};
// The trains file's trains and road vehicles put on `next`, which then
// takes its first tick.
TrainsPlaced place_trains(server::Simulator &next, const TrainsFile &trains);

// The clients' simulator of a plan made off the frame: built, its trains
// placed and its first tick taken (`place_trains`), and, for viewers
// connected when it was made, an immutable copy of that state for their
// geometry answers, so that neither the build nor a copy falls on a frame.
struct PlanSim {
    std::unique_ptr<server::Simulator> sim; // none: the plan cannot run
    std::string error;                      // why it cannot
    TrainsPlaced placed;
    std::shared_ptr<const server::Simulator> view;
    // The plan's simulator before the trains were placed, for the track
    // mode's preview (`App::sim_base`): only when the trains place something.
    std::unique_ptr<sim::Sim> base;
    // The simulator's "state" line, made where it was built (a plan read
    // off the frame), with the server's members as they were then.
    std::optional<server::SimServer::KeptState> state;
};

// `layout` with `trains` as `App::restart_sim` would put it in place;
// `view`: make the viewers' copy too.
PlanSim plan_sim_of(const Layout &layout, const TrainsFile &trains, const sim::SimConfig &config,
                    bool view);

// Track mode's train preview of a plan: its simulator without trains with
// the trains file's trains and road vehicles placed (no tick), and the
// simulator's own texts of those that did not go.
struct TrainPreview {
    std::unique_ptr<sim::Sim> sim;
    std::vector<NotPlaced> errors;
};
TrainPreview train_preview(sim::Sim base, const TrainsFile &trains);

class SimWorker {
  public:
    // `wake` is called on the worker's thread once a build is done, to
    // bring the next frame.
    explicit SimWorker(std::function<void()> wake);
    // A build under way is finished first; the simulators waiting to be
    // freed are freed.
    ~SimWorker();
    SimWorker(const SimWorker &) = delete;
    SimWorker &operator=(const SimWorker &) = delete;

    struct Job {
        std::uint64_t revision = 0; // the layout revision of `plan`
        edit::SharedLayout plan;
        sim::SimConfig config;
        // The simulator built before, whose junctions the build reads: it
        // stays where it is, its plan unchanged, until the build is taken.
        const sim::Sim *previous = nullptr;
        TrainsFile trains;
        bool clients = true; // the watching clients' simulator
        bool view = false;   // a copy of it for the viewers' geometry answers too
        // Track mode's preview too, when the trains place something.
        bool preview = false;
        // The server's members for the clients' simulator's first "state"
        // line, made with it (`Built::state`); none: no line.
        std::optional<json::Object> state_members;
        // Set by the worker: the track parts of the clients' simulator
        // `previous` replaced, which an undo's build takes over.
        std::shared_ptr<const sim::TrackParts> earlier;
    };
    struct Built {
        std::uint64_t revision = 0;
        TrainsFile trains; // the job's, to tell whether the build is current
        bool clients = true; // the job asked for `sim`
        bool preview = false; // the job asked for `preview`
        Result<std::unique_ptr<server::Simulator>> sim{std::unique_ptr<server::Simulator>()};
        TrainsPlaced placed;
        // The viewers' copy of `sim` as built, when the job asked for one.
        std::shared_ptr<const server::Simulator> view;
        // The job's plan, which `sim` and `view` hold (see `free_later`),
        // or `shown.sim` in the preview's part (see `keep_preview_plan`).
        edit::SharedLayout plan;
        TrainPreview shown; // when asked for: none when the plan cannot run
        std::string error;  // why the plan cannot run; empty when it can
        // `sim`'s "state" line with the job's members, when it asked for one.
        std::optional<server::SimServer::KeptState> state;
        // The clients were told of this plan while it waited to be taken
        // (`tell_clients_built`): taking it announces nothing again.
        bool told = false;
    };

    // Builds the job's plan with its trains; only while not `busy`.
    void start(Job job);
    // A build is under way, or done and not taken.
    bool busy() const;
    // The next part of the build that is done: the clients' simulator,
    // then the preview's (`clients` false), each as it is done.
    std::optional<Built> take();
    // What is left of the build, waited for and in one; only while `busy`.
    Built wait();
    // The revision of the clients' simulator that is built and waits to
    // be taken; none while none waits.
    std::optional<std::uint64_t> built_for_clients() const;
    // That simulator marked as told to the clients (`Built::told`), before
    // the frame may take it.
    void tell_clients_built();
    // Whether that simulator waits, told.
    bool clients_told() const;
    // Freed on the worker's thread, after any build under way. `plan`: the
    // plan `old` was built of here (`Built::plan`), untouched since; its
    // records are then kept for the next build, which changes only what
    // the edits between changed instead of taking the whole plan out of
    // the undo steps' chunks and faulting in new lists for it.
    void free_later(std::unique_ptr<server::Simulator> old,
                    std::optional<edit::SharedLayout> plan = std::nullopt);
    // `old`'s plan records taken for the next preview's build, when none
    // are kept already: `old` is a preview built here of `of` (its
    // `Built::plan`), untouched since, and is freed by the caller after.
    void keep_preview_plan(sim::Sim &old, const edit::SharedLayout &of);
    // The builds whose plan (the clients' or the viewers') started from
    // the records of one let go, and the previews' that did; for tests.
    std::size_t builds_from_kept() const;
    std::size_t previews_from_kept() const;
    // The clients' and viewers' builds that took the index and blocks
    // over from the simulator replaced before the last (an undo's); for
    // tests.
    std::size_t builds_from_earlier() const;
    // The times the worker gave the heap's free memory back to the system
    // (`give_back_free_memory`), which it does once it has been quiet for
    // `kQuietBeforeTrim` after freeing; for tests.
    std::size_t trims() const;
    // While held, a build started waits unstarted: tests see the frames
    // that go on meanwhile.
    void hold(bool on);

  private:
    void serve();
    // The job's clients' simulator, on the worker's thread.
    Built clients_part(const Job &job);
    // The job's preview, built after `previous` (a simulator of the same
    // plan or of an earlier one; may be null): handed over after the
    // clients' part.
    Built preview_part(const Job &job, const sim::Sim *previous);

    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> job_; // started, not yet running
    bool running_ = false;
    bool held_ = false;
    std::deque<Built> done_; // the clients' part before the preview's
    // A plan's records that a simulator let go held, and the plan they are.
    struct KeptPlan {
        edit::SharedLayout of;
        Layout layout;
    };
    enum Role : std::size_t { kClients, kView, kPreview, kRoles };
    // The job's plan for a build of `role`: the kept records brought to it,
    // or the whole plan taken out of its chunks.
    Layout plan_for(const Job &job, Role role);
    // The newest of the viewers' copies no one else holds gives its plan's
    // records to the next viewers' build, unless one is kept already; those
    // copies go to `to_free_`. Under the lock.
    void take_views_back();
    struct ToFree {
        std::unique_ptr<server::Simulator> sim;
        std::shared_ptr<const server::Simulator> view;
        std::optional<edit::SharedLayout> plan; // `sim` was built of it
    };
    std::vector<ToFree> to_free_;
    std::optional<KeptPlan> kept_[kRoles];
    // The viewers' copies handed over, newest last: one that no one else
    // holds any more gives its records to the next viewers' build.
    std::deque<std::pair<std::shared_ptr<const server::Simulator>, edit::SharedLayout>> views_out_;
    std::size_t from_kept_[kRoles] = {};
    // Of the newest clients' simulator freed: a build of its track again
    // (an undo, a redo) takes its index and blocks over.
    std::shared_ptr<const sim::TrackParts> earlier_;
    std::atomic<std::size_t> from_earlier_{0};
    // Simulators were freed since the last trim. Under the lock.
    bool trim_due_ = false;
    std::atomic<std::size_t> trims_{0};
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace cv::gui
