#include "cv/server/given_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "cv/layout/layout.hpp"
#include "cv/server/simulator.hpp"

namespace cv::server {

namespace {

// One locomotive: by Orvinta's id when both commands name one, as the
// simulator looks a locomotive up by it first; else by address.
bool same_loco(std::optional<std::uint16_t> address, const std::optional<std::string> &loco,
               std::uint16_t other_address, const std::optional<std::string> &other_loco) {
    if (loco && other_loco)
        return *loco == *other_loco;
    return address && *address == other_address;
}

// Whether `earlier` sets nothing that `later` does not set anew.
bool replaced_by(const GivenCommands::Given &earlier, const sim::Command &later,
                 const std::optional<std::string> &interface) {
    return std::visit(
        [&](const auto &l) {
            using L = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<L, sim::cmd::Power>) {
                // Power without an interface switches every central.
                return std::holds_alternative<sim::cmd::Power>(earlier.command) &&
                       (!interface || earlier.interface == interface);
            } else if constexpr (std::is_same_v<L, sim::cmd::LocoSpeed>) {
                const auto *e = std::get_if<sim::cmd::LocoSpeed>(&earlier.command);
                return e && same_loco(l.address, l.loco, e->address, e->loco);
            } else if constexpr (std::is_same_v<L, sim::cmd::LocoFunction>) {
                const auto *e = std::get_if<sim::cmd::LocoFunction>(&earlier.command);
                return e && e->f == l.f && same_loco(l.address, l.loco, e->address, e->loco);
            } else if constexpr (std::is_same_v<L, sim::cmd::EmergencyStop>) {
                return false; // it stops the throttles, see `forget`
            } else if constexpr (std::is_same_v<L, sim::cmd::Accessory>) {
                const auto *e = std::get_if<sim::cmd::Accessory>(&earlier.command);
                return e && e->address == l.address && earlier.interface == interface;
            } else {
                const auto *e = std::get_if<sim::cmd::SetTurnout>(&earlier.command);
                return e && e->id == l.id;
            }
        },
        later);
}

// The heap a text holds beyond its own record (none while it is short
// enough to live inside it).
std::size_t outside(const std::string &s) {
    const char *self = reinterpret_cast<const char *>(&s);
    return s.data() >= self && s.data() < self + sizeof s ? 0 : s.capacity() + 1;
}
std::size_t outside(const std::optional<std::string> &s) {
    return s ? outside(*s) : 0;
}

std::size_t footprint(const GivenCommands::Given &g) {
    std::size_t n = sizeof g + outside(g.interface);
    std::visit(
        [&](const auto &c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, sim::cmd::LocoSpeed> ||
                          std::is_same_v<C, sim::cmd::LocoFunction>)
                n += outside(c.loco);
            else if constexpr (std::is_same_v<C, sim::cmd::SetTurnout>)
                n += outside(c.id) + outside(c.position);
        },
        g.command);
    return n;
}

// Whether the trains have a locomotive the simulator finds for `address`
// and `loco`, as `Sim::trains_for_loco` finds one among those placed.
bool has_loco(const TrainsFile &trains, std::uint16_t address,
              const std::optional<std::string> &loco) {
    auto spec = [](const Vehicle &v) { return std::get_if<LocoSpec>(&v.kind); };
    if (loco && std::any_of(trains.vehicles.begin(), trains.vehicles.end(), [&](const Vehicle &v) {
            const LocoSpec *s = spec(v);
            return s && s->ov_id == loco;
        }))
        return true;
    return std::any_of(trains.vehicles.begin(), trains.vehicles.end(), [&](const Vehicle &v) {
        const LocoSpec *s = spec(v);
        return s && s->address == address && (!loco || !s->ov_id);
    });
}

bool has_ov_id(const TrainsFile &trains, const std::string &id) {
    return std::any_of(trains.vehicles.begin(), trains.vehicles.end(), [&](const Vehicle &v) {
        const auto *s = std::get_if<LocoSpec>(&v.kind);
        return s && s->ov_id == id;
    });
}

// `c` as it is kept for `plan`: none when the plan has nothing it is for.
// Orvinta's id of a locomotive the plan does not have becomes the empty
// id, which the simulator resolves by address as it did that id: the
// commands for one locomotive then take each other's place, and an id a
// client made megabytes long is not held.
std::optional<sim::Command> for_plan(const Simulator &plan, const sim::Command &c) {
    if (!plan_has_target(plan, c))
        return std::nullopt;
    sim::Command kept = c;
    std::visit(
        [&](auto &k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, sim::cmd::LocoSpeed> ||
                          std::is_same_v<K, sim::cmd::LocoFunction>)
                if (k.loco && !has_ov_id(plan.trains(), *k.loco) && !has_ov_id(plan.trains(), ""))
                    k.loco = std::string();
        },
        kept);
    return kept;
}

} // namespace

bool plan_has_target(const Simulator &plan, const sim::Command &c) {
    if (const auto *s = std::get_if<sim::cmd::LocoSpeed>(&c))
        return has_loco(plan.trains(), s->address, s->loco);
    if (const auto *f = std::get_if<sim::cmd::LocoFunction>(&c))
        return has_loco(plan.trains(), f->address, f->loco);
    if (const auto *t = std::get_if<sim::cmd::SetTurnout>(&c)) {
        const auto &turnouts = plan.layout().turnouts;
        return std::any_of(turnouts.begin(), turnouts.end(),
                           [&](const Turnout &x) { return x.id == t->id; });
    }
    return true;
}

void GivenCommands::forget(const sim::Command &c, const std::optional<std::string> &interface) {
    if (const auto *stop = std::get_if<sim::cmd::EmergencyStop>(&c)) {
        // The throttles it reaches are at 0, their directions as they were.
        for (Given &g : given_)
            if (auto *speed = std::get_if<sim::cmd::LocoSpeed>(&g.command))
                if ((!stop->address && !stop->loco) ||
                    same_loco(stop->address, stop->loco, speed->address, speed->loco))
                    speed->percent = 0;
        return;
    }
    std::erase_if(given_, [&](const Given &g) { return replaced_by(g, c, interface); });
}

void GivenCommands::recount() {
    bytes_ = 0;
    for (const Given &g : given_)
        bytes_ += footprint(g);
}

void GivenCommands::give(const sim::Command &given, const std::optional<std::string> &interface,
                         const Simulator *plan) {
    // What the plan has no locomotive or turnout for changed nothing, and
    // takes the place of nothing either.
    std::optional<sim::Command> kept = plan ? for_plan(*plan, given) : given;
    if (!kept)
        return;
    const sim::Command &c = *kept;
    forget(c, interface);
    // One larger than the whole bound is not kept: it would push out all
    // the others.
    if (Given g{c, interface};
        !std::holds_alternative<sim::cmd::EmergencyStop>(c) && footprint(g) <= kMaxGivenBytes)
        given_.push_back(std::move(g));
    recount();
    std::size_t drop = 0;
    while (drop < given_.size() &&
           (given_.size() - drop > kMaxGivenCommands || bytes_ > kMaxGivenBytes))
        bytes_ -= footprint(given_[drop++]);
    given_.erase(given_.begin(), given_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void GivenCommands::overridden(const sim::Command &c, const std::optional<std::string> &interface) {
    forget(c, interface);
    recount();
}

void GivenCommands::replay(Simulator &next) {
    // Kept again as `next` keeps them: what it has nothing for goes, and
    // ids it does not know are its own no longer.
    std::vector<Given> was;
    was.swap(given_);
    bytes_ = 0;
    for (const Given &g : was)
        give(g.command, g.interface, &next);
    for (const Given &g : given_)
        next.command(g.command, g.interface);
}

void GivenCommands::clear() {
    // Its memory goes too: after a flood of long ids the list's own
    // storage would stay as large.
    std::vector<Given>().swap(given_);
    bytes_ = 0;
}

} // namespace cv::server
