#include <fmt/format.h>

#include "app/app.hpp"
#include "app/canvas/tools/canvas_click.hpp"
#include "app/run/run.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/server/core_sim.hpp"

namespace cv::gui {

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

namespace {

bool places_something(const TrainsFile &trains) {
    return !trains.placements.empty() || !trains.car_placements.empty();
}

} // namespace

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
    server::CoreSimBuilder builder;
    Result<std::unique_ptr<server::Simulator>> built = fail("");
    if (auto plan = plan_sim(); plan.ok())
        built = std::unique_ptr<server::Simulator>(std::make_unique<server::CoreSim>(std::move(*plan)));
    else
        built = plan.take_error();
    if (!built.ok()) {
        // The plan cannot run: clients see an empty simulator, never one of
        // a plan that is no longer open.
        status = built.error();
        auto empty = builder.build(Layout{}, editor_sim_config());
        CV_CHECK(empty.ok(), "the simulator of an empty layout builds: " + empty.error());
        sim_server->replace_sim(std::move(*empty));
        return;
    }
    std::unique_ptr<server::Simulator> next = std::move(*built);
    next->set_trains(trains);
    std::size_t placed = 0;
    std::vector<std::string> errors;
    for (const Placement &p : trains.placements) {
        auto st = next->place_with_trains(trains, p);
        if (st.ok())
            ++placed;
        else
            errors.push_back(st.error());
    }
    if (auto st = next->place_road_vehicles(trains); !st.ok())
        errors.push_back(st.error());
    next->tick();
    sim_server->replace_sim(std::move(next));
    sim_stale = false;
    throttles.clear();
    // The trains this rebuild placed are the trains file's own, not a
    // client's placing to take into it.
    events_seen = sim_server->sim->events().size();
    if (!errors.empty())
        status =
            i18n::tr("status-sim-placed",
                     {{"placed", placed}, {"errors", fmt::format("{}", fmt::join(errors, "; "))}});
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
            errors.push_back(sim::to_text(*err));
    if (auto err = built->place_road_vehicles(trains))
        errors.push_back(sim::to_text(*err));
    if (!errors.empty())
        status = fmt::format("{}", fmt::join(errors, "; "));
    preview = std::make_unique<sim::Sim>(std::move(*built));
}

} // namespace cv::gui
