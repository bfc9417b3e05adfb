#include <fmt/format.h>

#include "app/app.hpp"
#include "app/canvas/tools/canvas_click.hpp"
#include "app/core/job.hpp"
#include "app/core/remote/remote.hpp"
#include "app/core/remote/sim_worker.hpp"
#include "app/core/remote/view_answers.hpp"
#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "cv/base/check.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/server/core_sim.hpp"

namespace cv::gui {

namespace {

// The viewers' copy of the simulator just put in place, for their geometry
// answers of this state. The copy was made before the server gave the
// simulator its realism and the commands clients gave the one it replaced:
// one with other settings, or without those commands (each logs an
// event), serves nobody.
void offer_view(App &ed, std::shared_ptr<const server::Simulator> view) {
    const server::SimServer &srv = *ed.sim_server;
    const server::Simulator &s = *srv.sim;
    if (!(view && view->realism() == s.realism() && view->events().size() == s.events().size()))
        return free_off_frame(std::move(view));
    ed.view_answers->offer({&s, s.tick_count(), s.events().size(), srv.layout_revision},
                            std::move(view));
}

} // namespace

void App::start_listener() {
    auto bound = sim_server->listen(listen_address);
    if (bound.ok()) {
        // The address shows in the status bar's share area: the status
        // line keeps the message before, unless it was the listener's own
        // failure, which is over now.
        listen_retry_at.reset();
        if (!listen_failure.empty() && status == listen_failure)
            status.clear();
        listen_failure.clear();
        return;
    }
    status = i18n::tr("status-cannot-listen", {{"addr", listen_address}, {"error", bound.error()}});
    listen_failure = status;
    listen_retry_at = platform.now() + kListenRetry;
}

bool App::listening() const {
    return sim_server->listen_addr.has_value();
}

Result<sim::Sim> App::plan_sim() {
    // Kept for a second copy only while the preview may want one too.
    const bool shared = places_something(trains);
    if (!sim_base || sim_base_revision != layout_revision) {
        // The clients' simulator first: its documents wrote the track
        // that the new one's first document takes over where it can.
        const sim::Sim *before = live_sim(*this);
        if (!before)
            before = sim_base ? sim_base.get() : preview.get();
        auto built = sim::Sim::create(layout(), editor_sim_config(), before);
        sim_base.reset();
        if (!built.ok())
            return built.take_error();
        if (!shared)
            return built;
        sim_base = std::make_unique<sim::Sim>(std::move(*built));
        sim_base_revision = layout_revision;
    }
    if (!shared) {
        sim::Sim only = std::move(*sim_base);
        sim_base.reset();
        return only;
    }
    return sim::Sim(*sim_base);
}

void App::restart_sim() {
    // A build off the frame reads the simulator in place, so it ends
    // before that one is replaced; it is taken when it is of the plan and
    // the trains as they are now, rather than built again.
    if (sim_worker->busy()) {
        SimWorker::Built done = sim_worker->wait();
        if (done.revision == layout_revision && done.trains == trains) {
            if (put_sim_in_place(std::move(done.sim), done.placed)) {
                sim_stale = false;
                offer_view(*this, std::move(done.view));
            } else {
                free_off_frame(std::move(done.view));
            }
            return;
        }
        if (done.sim.ok())
            sim_worker->free_later(std::move(*done.sim));
        free_off_frame(std::move(done.view));
    }
    Result<std::unique_ptr<server::Simulator>> built = fail("");
    if (auto plan = plan_sim(); plan.ok())
        built = std::unique_ptr<server::Simulator>(std::make_unique<server::CoreSim>(std::move(*plan)));
    else
        built = plan.take_error();
    TrainsPlaced placed;
    if (built.ok())
        placed = place_trains(**built, trains);
    if (put_sim_in_place(std::move(built), placed))
        sim_stale = false;
}

void App::put_ready_sim(PlanSim ready) {
    // A build under way is of the plan before and reads the simulator in
    // place: as in `restart_sim` it ends before that one goes, and is let go.
    if (sim_worker->busy()) {
        SimWorker::Built done = sim_worker->wait();
        if (done.sim.ok())
            sim_worker->free_later(std::move(*done.sim));
        free_off_frame(std::move(done.view));
    }
    free_off_frame(std::exchange(sim_base, std::move(ready.base)));
    if (sim_base)
        sim_base_revision = layout_revision;
    Result<std::unique_ptr<server::Simulator>> built = fail(ready.error);
    if (ready.sim)
        built = std::move(ready.sim);
    const bool placed = put_sim_in_place(std::move(built), ready.placed);
    if (placed)
        sim_stale = false;
    // Announced at once, as the frame would announce it later: the
    // viewers' copy is of the state they are told of.
    published_revision = layout_revision;
    if (sim_server->has_watchers())
        sim_server->notify_layout_changed();
    if (placed)
        offer_view(*this, std::move(ready.view));
    else
        free_off_frame(std::move(ready.view));
}

bool App::put_sim_in_place(Result<std::unique_ptr<server::Simulator>> built,
                           const TrainsPlaced &placed) {
    // The copy offered was of the simulator going: a new one may even get
    // its address.
    view_answers->offer({}, nullptr);
    if (!built.ok()) {
        // The plan cannot run: clients see an empty simulator, never one of
        // a plan that is no longer open.
        status = built.error();
        server::CoreSimBuilder builder;
        auto empty = builder.build(Layout{}, editor_sim_config());
        CV_CHECK(empty.ok(), "the simulator of an empty layout builds: " + empty.error());
        sim_worker->free_later(sim_server->replace_sim(std::move(*empty)));
        return false;
    }
    sim_worker->free_later(sim_server->replace_sim(std::move(*built)));
    throttles.clear();
    // The trains this rebuild placed are the trains file's own, not a
    // client's placing to take into it.
    events_seen = sim_server->sim->events().size();
    if (!placed.errors.empty()) {
        std::vector<std::string> errors;
        for (const std::string &e : placed.errors)
            errors.push_back(sim_error_text(e));
        status =
            i18n::tr("status-sim-placed", {{"placed", placed.placed},
                                           {"errors", fmt::format("{}", fmt::join(errors, "; "))}});
    }
    return true;
}

void App::start_sim_build() {
    // The shared base is for a preview, which has nothing to show here.
    sim_base.reset();
    SimWorker::Job job;
    job.revision = layout_revision;
    job.plan = edit::shared_layout(session);
    job.config = editor_sim_config();
    job.previous = live_sim(*this);
    job.trains = trains;
    job.view = remote::viewers_may_ask(*this);
    sim_worker->start(std::move(job));
}

void App::take_built_sim() {
    std::optional<SimWorker::Built> done = sim_worker->take();
    if (!done)
        return;
    // Announced even when the plan changed again meanwhile: the clients
    // then see one plan the editor had, and the next build follows.
    const bool current = done->revision == layout_revision && done->trains == trains;
    const bool placed = put_sim_in_place(std::move(done->sim), done->placed);
    if (placed && current)
        sim_stale = false;
    published_revision = done->revision;
    sim_server->notify_layout_changed();
    if (placed)
        offer_view(*this, std::move(done->view));
    else
        free_off_frame(std::move(done->view));
}

void App::set_turnout_legs(std::span<const std::pair<std::size_t, std::string>> legs) {
    canvas_click::set_legs(*this, legs);
}

void App::refresh_preview() {
    if (!vehicles_stale && preview)
        return;
    vehicles_stale = false;
    if (trains.placements.empty() && trains.car_placements.empty()) {
        preview.reset();
        return;
    }
    auto built = plan_sim();
    if (!built.ok()) {
        status = built.error();
        preview.reset();
        return;
    }
    std::vector<std::string> errors;
    for (const Placement &p : trains.placements)
        if (auto err = built->place_with_trains(trains, p))
            errors.push_back(sim_error_text(sim::to_text(*err)));
    if (auto err = built->place_road_vehicles(trains))
        errors.push_back(sim_error_text(sim::to_text(*err)));
    if (!errors.empty())
        status = fmt::format("{}", fmt::join(errors, "; "));
    preview = std::make_unique<sim::Sim>(std::move(*built));
}

} // namespace cv::gui
