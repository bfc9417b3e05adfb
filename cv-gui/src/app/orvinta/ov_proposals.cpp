// The developer panel's Orvinta actions beyond the single choices: the
// choosers' rows kept per registry and plan, "Propose the rest" with its
// ticks, and the trains file brought in line with Orvinta's rolling stock.

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/core/editor.hpp"
#include "app/orvinta/orvinta_link.hpp"
#include "app/orvinta/ov_choosers.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/orvinta/rolling_stock.hpp"

namespace cv::gui {

namespace {

std::size_t count_ticked(const std::vector<bool> &v) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), true));
}

// Rows can be reused only when all three stamps agree. The target is part of the test because
// choosing another element changes neither the registry generation nor the layout revision, yet
// the " — on" tails and the fitting switches depend on it.
bool fresh(const std::optional<OvChoices> &c, const OrvintaState &ov, const CoreState &core,
           std::string_view target) {
    return c && c->registry_generation == ov.ov_generation && c->layout_revision == core.layout_revision &&
           c->target == target;
}

} // namespace

std::string ov_address(const Editor &ed) {
    const server::SimServer *srv = ed.embedded_server();
    // The server's actual address is preferred; with no embedded server, or one without a
    // listening address, the configured text is returned.
    if (srv && srv->listen_addr)
        return srv->listen_addr->to_string();
    return ed.core_state().listen_address;
}

bool ov_connected(const Editor &ed) {
    const server::SimServer *srv = ed.embedded_server();
    if (!srv)
        return false;
    const auto &clients = srv->clients;
    // Clients in other roles do not count, so a server with only such clients still reads as not
    // connected.
    return std::any_of(clients.begin(), clients.end(),
                       [](const server::ClientSlot &c) { return c.role == protocol::Role::Controller; });
}

// Tick i belongs to item i of the matching list, so each tick list must be as long as its list in
// the proposal.
ProposalState ProposalState::open(ov::Proposal proposal) {
    ProposalState s;
    s.ticks.switches.assign(proposal.switches.size(), true);
    for (const ov::SectionAssignment &a : proposal.sensors)
        s.ticks.sensors.push_back(!a.guessed);
    s.ticks.new_sections.assign(proposal.new_sections.size(), true);
    s.ticks.new_points.assign(proposal.new_points.size(), false);
    // Moved last, because the sizes and the guessed flags above are read from `proposal`.
    s.proposal = std::move(proposal);
    return s;
}

std::size_t ProposalState::ticked() const {
    return count_ticked(ticks.switches) + count_ticked(ticks.sensors) + count_ticked(ticks.new_sections) +
           count_ticked(ticks.new_points);
}

// Covers the guessed sensors and new point sensors as well, which `open` leaves unticked. The
// lengths stay as they are.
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
    // Six seeds are still listed by name; seven give only the number.
    if (p.seeds.size() > 6)
        return i18n::tr("ov-prop-from-many", {{"n", std::to_string(p.seeds.size())}});
    return i18n::tr("ov-prop-from", {{"seeds", fmt::format("{}", fmt::join(p.seeds, ", "))}});
}

const OvChoices &ov_sensor_chooser(OrvintaState &ov, const CoreState &core, const Layout &layout,
                                   std::string_view target) {
    // The returned reference points into `ov`: a later call that rebuilds the rows replaces what
    // it refers to, and `forget_plan` ends it.
    if (!fresh(ov.ov_sensor_rows, ov, core, target)) {
        ov.ov_sensor_rows = ov_sensor_choices(ov.ov_link.registry, layout, target);
        // The builder leaves the stamps at 0, so they are set here. Without them the next call
        // would generally find the rows stale and build them again each time.
        ov.ov_sensor_rows->registry_generation = ov.ov_generation;
        ov.ov_sensor_rows->layout_revision = core.layout_revision;
    }
    return *ov.ov_sensor_rows;
}

const OvChoices &ov_switch_chooser(OrvintaState &ov, const CoreState &core, const Layout &layout,
                                   const Turnout &turnout) {
    // Switch rows have their own slot, so a turnout's rows and a sensor's rows do not push each
    // other out.
    if (!fresh(ov.ov_switch_rows, ov, core, turnout.id)) {
        ov.ov_switch_rows = ov_switch_choices(ov.ov_link.registry, layout, turnout);
        ov.ov_switch_rows->registry_generation = ov.ov_generation;
        ov.ov_switch_rows->layout_revision = core.layout_revision;
    }
    return *ov.ov_switch_rows;
}

void propose_ov_rest(OrvintaState &ov, Editor &ed) {
    std::string &status = ed.core_state().status;
    std::optional<ov::Proposal> proposal =
        ov::propose_rest(ov.ov_link.registries, ov.ov_link.registry, ed.layout());
    if (!proposal) {
        // The earlier proposal goes too, so `apply_open_proposal` then has nothing to apply.
        ov.ov_proposal.reset();
        status = "no proposal: Orvinta sent no track plan, or no assigned switch is on it";
        return;
    }
    // The counts must be read before the next statement moves the proposal away.
    status = proposal_status(*proposal);
    ov.ov_proposal = ProposalState::open(std::move(*proposal));
}

void apply_open_proposal(OrvintaState &ov, Editor &ed) {
    if (!ov.ov_proposal)
        return;
    // The proposal is taken out and closed before it is applied, so it does not stay open whatever
    // comes of the edit, and the local copy keeps its items alive meanwhile. The reset is still
    // needed: an optional that was moved from keeps holding a value.
    const ProposalState open = std::move(*ov.ov_proposal);
    ov.ov_proposal.reset();
    apply_ov_proposal(ov, ed, open.proposal, open.ticks);
}

void add_ov_rolling_stock(const OrvintaState &ov, CoreState &core) {
    TrainsFile &trains = core.trains;
    const ov::OvRegistry &registry = ov.ov_link.registry;
    // Locos and cars go in before the trains are synced, so the sync works on a trains file that
    // already has the new vehicles, and its list of members without a vehicle is taken after them.
    const std::size_t locos = ov::add_ov_locos(trains, registry);
    const std::size_t cars = ov::add_ov_cars(trains, registry);
    const ov::TrainSync sync = ov::sync_ov_trains(trains, registry);
    // Set whatever the counts are, so a run that added nothing still marks the trains file as
    // changed and the simulator and vehicles as stale.
    core.trains_dirty = core.sim_stale = core.vehicles_stale = true;
    core.status =
        fmt::format("added {} loco(s), {} car(s), {} train(s){}", locos, cars, sync.added, ov_sync_suffix(sync));
}

void update_ov_rolling_stock(const OrvintaState &ov, CoreState &core) {
    TrainsFile &trains = core.trains;
    const ov::OvRegistry &registry = ov.ov_link.registry;
    const std::size_t locos = ov::update_locos_from_registry(trains, registry);
    const std::size_t cars = ov::update_cars_from_registry(trains, registry);
    // The sync can add trains as well as update them, so the status gives both counts, unlike
    // those for locos and cars.
    const ov::TrainSync sync = ov::sync_ov_trains(trains, registry);
    core.trains_dirty = core.sim_stale = core.vehicles_stale = true;
    core.status = fmt::format("updated {} loco(s), {} car(s), {} train(s), added {} train(s){}", locos, cars,
                              sync.updated, sync.added, ov_sync_suffix(sync));
}

} // namespace cv::gui
