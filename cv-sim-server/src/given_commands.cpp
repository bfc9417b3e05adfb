#include "cv/server/given_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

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

} // namespace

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

void GivenCommands::give(const sim::Command &c, const std::optional<std::string> &interface) {
    forget(c, interface);
    if (std::holds_alternative<sim::cmd::EmergencyStop>(c))
        return;
    given_.push_back(Given{c, interface});
    if (given_.size() > kMaxGivenCommands)
        given_.erase(given_.begin());
}

void GivenCommands::overridden(const sim::Command &c, const std::optional<std::string> &interface) {
    forget(c, interface);
}

void GivenCommands::replay(Simulator &next) const {
    for (const Given &g : given_)
        next.command(g.command, g.interface);
}

} // namespace cv::server
