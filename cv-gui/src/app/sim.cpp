/*
 * Connects the app to its simulator server: opening the listener, swapping in a simulator built
 * from the current plan, and sending turnout positions. Outcomes are reported through `status`. A
 * new simulator is filled completely before `replace_sim` hands it over, so a failed build leaves
 * the running one in place.
 */
#include <fmt/format.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/server/core_sim.hpp"

namespace cv::gui {

void App::start_listener() {
    auto bound = sim_server->listen(listen_address);
    if (bound.ok()) {
        status = i18n::tr("status-listening", {{"addr", bound->to_string()}});
        listen_retry_at.reset();
        return;
    }
    status = i18n::tr("status-cannot-listen", {{"addr", listen_address}, {"error", bound.error()}});
    // A failed attempt leaves a time for the next one; success clears it.
    listen_retry_at = platform.now() + kListenRetry;
}

bool App::listening() const {
    return sim_server->listen_addr.has_value();
}

void App::restart_sim() {
    server::CoreSimBuilder builder;
    auto built = builder.build(layout(), editor_sim_config());
    if (!built.ok()) {
        // The server keeps the simulator it has; the plan cannot run.
        status = built.error();
        return;
    }
    std::unique_ptr<server::Simulator> next = std::move(*built);
    next->set_trains(trains);
    std::size_t placed = 0;
    std::vector<std::string> errors;
    for (const Placement &p : trains.placements) {
        // A placement that fails is noted and the rest still go on, so one bad train does not stop
        // the swap.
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
    if (!errors.empty())
        status =
            i18n::tr("status-sim-placed",
                     {{"placed", placed}, {"errors", fmt::format("{}", fmt::join(errors, "; "))}});
}

void App::set_turnout_legs(std::span<const std::pair<std::size_t, std::string>> legs) {
    const Layout &l = layout();
    for (const auto &[index, position] : legs) {
        // Indices past the turnout list are skipped, and the remaining legs are still sent.
        if (index >= l.turnouts.size())
            continue;
        sim_server->command(sim::cmd::SetTurnout{l.turnouts[index].id, position});
    }
}

} // namespace cv::gui
