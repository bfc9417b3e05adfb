#include <utility>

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

// A build's train preview in place of the one before, which is freed off
// the frame: it is of a plan at least as new. Its errors go on the status
// line, as a preview built in the frame puts them.
void take_preview_of(App &ed, SimWorker::Built &done) {
    if (!done.preview)
        return;
    std::unique_ptr<sim::Sim> old = std::exchange(ed.preview, std::move(done.shown.sim));
    // The preview going gives its plan's records to the next one's build,
    // which then changes what the edits between changed.
    if (old && ed.preview_plan)
        ed.sim_worker->keep_preview_plan(*old, *ed.preview_plan);
    ed.preview_plan.reset();
    if (ed.preview)
        ed.preview_plan = done.plan;
    free_off_frame(std::move(old));
    if (!done.error.empty()) {
        ed.status = done.error;
        return;
    }
    std::vector<std::string> errors;
    for (const NotPlaced &e : done.shown.errors)
        errors.push_back(placing_error_text(e.train, e.error));
    if (!errors.empty())
        ed.status = fmt::format("{}", fmt::join(errors, "; "));
}

// A build that is not put in place, freed off the frame.
void drop_build(App &ed, SimWorker::Built &done) {
    if (done.sim.ok())
        ed.sim_worker->free_later(std::move(*done.sim), done.plan);
    free_off_frame(std::move(done.view));
    free_off_frame(std::move(done.shown.sim));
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
        tell_plan_hold();
        return;
    }
    status = i18n::tr("status-cannot-listen", {{"addr", listen_address}, {"error", bound.error()}});
    listen_failure = status;
    listen_retry_at = platform.now() + kListenRetry;
}

void App::tell_plan_hold() {
    if (!listening())
        return;
    // Clients on this computer reach a listener on every interface at the
    // loopback address too.
    server::PeerAddr at = *sim_server->listen_addr;
    if (!at.v6 && at.bytes[0] == 0 && at.bytes[1] == 0 && at.bytes[2] == 0 && at.bytes[3] == 0)
        at = server::PeerAddr::v4_addr(127, 0, 0, 1, at.port);
    plan_hold.tell_address(at.to_string());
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
        const sim::Sim *before = live_sim(std::as_const(*this));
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
        if (done.clients && done.revision == layout_revision && done.trains == trains) {
            if (put_sim_in_place(std::move(done.sim), done.placed, done.plan)) {
                sim_stale = false;
                if (done.state)
                    sim_server->take_state(std::move(*done.state));
                offer_view(*this, std::move(done.view));
            } else {
                free_off_frame(std::move(done.view));
            }
            take_preview_of(*this, done);
            return;
        }
        take_preview_of(*this, done);
        drop_build(*this, done);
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
        drop_build(*this, done);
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
    if (placed && ready.state)
        sim_server->take_state(std::move(*ready.state));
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
                           const TrainsPlaced &placed,
                           std::optional<edit::SharedLayout> plan) {
    // The plan of the one going, when it was built on the worker: the
    // worker keeps its records for the next build.
    std::optional<edit::SharedLayout> going = std::exchange(sim_plan, std::nullopt);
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
        sim_worker->free_later(sim_server->replace_sim(std::move(*empty)), std::move(going));
        return false;
    }
    sim_worker->free_later(sim_server->replace_sim(std::move(*built)), std::move(going));
    sim_plan = std::move(plan);
    throttles.clear();
    // The trains this rebuild placed are the trains file's own, not a
    // client's placing to take into it.
    events_seen = sim_server->sim->events().size();
    if (!placed.errors.empty()) {
        std::vector<std::string> errors;
        for (const NotPlaced &e : placed.errors)
            errors.push_back(placing_error_text(e.train, e.error));
        status =
            i18n::tr("status-sim-placed", {{"placed", placed.placed},
                                           {"errors", fmt::format("{}", fmt::join(errors, "; "))}});
    }
    return true;
}

void App::start_sim_build(bool clients) {
    SimWorker::Job job;
    job.revision = layout_revision;
    job.plan = edit::shared_layout(session);
    job.config = editor_sim_config();
    // In run mode the simulator in place ticks beside the frame.
    job.previous = run_mode ? nullptr : live_sim(std::as_const(*this));
    job.trains = trains;
    job.clients = clients;
    job.view = clients && remote::viewers_may_ask(*this);
    // In run mode the simulator in place ticks beside the frame, so a line
    // made with the build would be of a state gone by the first query.
    if (clients && !run_mode && !sim_server->clients.empty())
        job.state_members = remote::state_members_as_polled(*this);
    // The preview of the trains comes with the same build. The shared
    // base the frame's builds keep is of a plan before this one.
    job.preview = places_something(trains);
    if (job.preview)
        vehicles_stale = false;
    free_off_frame(std::move(sim_base));
    sim_worker->start(std::move(job));
}

void App::take_built_sim() {
    std::optional<SimWorker::Built> done = sim_worker->take();
    if (!done)
        return;
    if (!done->clients) {
        take_preview_of(*this, *done);
        return;
    }
    // Announced even when the plan changed again meanwhile: the clients
    // then see one plan the editor had, and the next build follows.
    const bool current = done->revision == layout_revision && done->trains == trains;
    const bool placed = put_sim_in_place(std::move(done->sim), done->placed, done->plan);
    if (placed && current)
        sim_stale = false;
    if (placed && done->state)
        sim_server->take_state(std::move(*done->state));
    published_revision = done->revision;
    // Told already between the steps of the frame that built it, when
    // answers waited for it (`remote::send_ready_answers`).
    if (!done->told)
        sim_server->notify_layout_changed();
    if (placed)
        offer_view(*this, std::move(done->view));
    else
        free_off_frame(std::move(done->view));
    take_preview_of(*this, *done);
}

void App::set_turnout_legs(std::span<const std::pair<std::size_t, std::string>> legs) {
    canvas_click::set_legs(*this, legs);
}

void App::refresh_preview() {
    if (!vehicles_stale && preview)
        return;
    if (!places_something(trains)) {
        vehicles_stale = false;
        preview_plan.reset();
        free_off_frame(std::move(preview));
        return;
    }
    if (sim_off_frame) {
        // Built on the worker, after a build under way (which may bring it);
        // the preview before is drawn meanwhile, where its plan has the
        // edges of the plan shown. A build that brought none (the plan
        // cannot run) is not tried again until something changes.
        if (vehicles_stale && !sim_worker->busy())
            start_sim_build(false);
        return;
    }
    vehicles_stale = false;
    auto built = plan_sim();
    if (!built.ok()) {
        status = built.error();
        preview_plan.reset();
        preview.reset();
        return;
    }
    std::vector<std::string> errors;
    built->set_trains(trains); // the tables first, at the stops the trains stand at
    for (const Placement &p : trains.placements)
        if (auto err = built->place_with_trains(trains, p))
            errors.push_back(placing_error_text(p.consist, sim::to_text(*err)));
    if (auto err = built->place_road_vehicles(trains))
        errors.push_back(sim_error_text(sim::to_text(*err)));
    if (!errors.empty())
        status = fmt::format("{}", fmt::join(errors, "; "));
    preview_plan.reset();
    free_off_frame(std::exchange(preview, std::make_unique<sim::Sim>(std::move(*built))));
}

} // namespace cv::gui
