// The developer panel's Orvinta actions beyond the single choices: the
// choosers' rows kept per registry and plan, "Propose the rest" with its
// ticks, and the trains file brought in line with Orvinta's rolling stock.

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app.hpp"
#include "cv/orvinta/rolling_stock.hpp"

namespace cv::gui {

namespace {

std::size_t count_ticked(const std::vector<bool> &v) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), true));
}

bool fresh(const std::optional<OvChoices> &c, const App &app, std::string_view target) {
    return c && c->registry_generation == app.ov_generation && c->layout_revision == app.layout_revision &&
           c->target == target;
}

} // namespace

bool ov_connected(const App &app) {
    if (!app.sim_server)
        return false;
    const auto &clients = app.sim_server->clients;
    return std::any_of(clients.begin(), clients.end(),
                       [](const server::ClientSlot &c) { return c.role == protocol::Role::Controller; });
}

ProposalState ProposalState::open(ov::Proposal proposal) {
    ProposalState s;
    s.ticks.switches.assign(proposal.switches.size(), true);
    for (const ov::SectionAssignment &a : proposal.sensors)
        s.ticks.sensors.push_back(!a.guessed);
    s.ticks.new_sections.assign(proposal.new_sections.size(), true);
    s.ticks.new_points.assign(proposal.new_points.size(), false);
    s.proposal = std::move(proposal);
    return s;
}

std::size_t ProposalState::ticked() const {
    return count_ticked(ticks.switches) + count_ticked(ticks.sensors) + count_ticked(ticks.new_sections) +
           count_ticked(ticks.new_points);
}

void ProposalState::tick_all(bool on) {
    for (std::vector<bool> *v : {&ticks.switches, &ticks.sensors, &ticks.new_sections, &ticks.new_points})
        std::fill(v->begin(), v->end(), on);
}

std::string proposal_status(const ov::Proposal &p) {
    return fmt::format("proposed {} switch(es), {} sensor(s), {} new section(s), {} new point sensor(s) from {} "
                       "switch(es); {} problem(s)",
                       p.switches.size(), p.sensors.size(), p.new_sections.size(), p.new_points.size(),
                       p.seeds.size(), p.problems.size());
}

std::string proposal_from_text(const ov::Proposal &p) {
    if (p.seeds.size() > 6)
        return fmt::format("From {} assigned switches:", p.seeds.size());
    return fmt::format("From {}:", fmt::join(p.seeds, ", "));
}

const OvChoices &App::ov_sensor_chooser(std::string_view target) {
    if (!fresh(ov_sensor_rows, *this, target)) {
        ov_sensor_rows = ov_sensor_choices(ov_registry, layout(), target);
        ov_sensor_rows->registry_generation = ov_generation;
        ov_sensor_rows->layout_revision = layout_revision;
    }
    return *ov_sensor_rows;
}

const OvChoices &App::ov_switch_chooser(const Turnout &turnout) {
    if (!fresh(ov_switch_rows, *this, turnout.id)) {
        ov_switch_rows = ov_switch_choices(ov_registry, layout(), turnout);
        ov_switch_rows->registry_generation = ov_generation;
        ov_switch_rows->layout_revision = layout_revision;
    }
    return *ov_switch_rows;
}

void App::propose_ov_rest() {
    std::optional<ov::Proposal> proposal = ov::propose_rest(ov_registries, ov_registry, layout());
    if (!proposal) {
        ov_proposal.reset();
        status = "no proposal: Orvinta sent no track plan, or no assigned switch is on it";
        return;
    }
    status = proposal_status(*proposal);
    ov_proposal = ProposalState::open(std::move(*proposal));
}

void App::apply_open_proposal() {
    if (!ov_proposal)
        return;
    const ProposalState open = std::move(*ov_proposal);
    ov_proposal.reset();
    apply_ov_proposal(open.proposal, open.ticks);
}

void App::add_ov_rolling_stock() {
    const std::size_t locos = ov::add_ov_locos(trains, ov_registry);
    const std::size_t cars = ov::add_ov_cars(trains, ov_registry);
    const ov::TrainSync sync = ov::sync_ov_trains(trains, ov_registry);
    trains_dirty = sim_stale = vehicles_stale = true;
    status = fmt::format("added {} loco(s), {} car(s), {} train(s){}", locos, cars, sync.added, ov_sync_suffix(sync));
}

void App::update_ov_rolling_stock() {
    const std::size_t locos = ov::update_locos_from_registry(trains, ov_registry);
    const std::size_t cars = ov::update_cars_from_registry(trains, ov_registry);
    const ov::TrainSync sync = ov::sync_ov_trains(trains, ov_registry);
    trains_dirty = sim_stale = vehicles_stale = true;
    status = fmt::format("updated {} loco(s), {} car(s), {} train(s), added {} train(s){}", locos, cars,
                         sync.updated, sync.added, ov_sync_suffix(sync));
}

} // namespace cv::gui
