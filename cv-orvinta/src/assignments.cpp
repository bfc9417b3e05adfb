/*
 * Checks whether an Orvinta switch fits a turnout, translates its positions into the layout's
 * names, ports and colours, and compares the registry with the layout row by row. `switch_mapping`
 * tests the fit first and then renames each position through `turnout_position_name`. Its address
 * list is what `ports_from_addresses` should be given, because the colours in `states` are in that
 * order. `ov_checklist` fills the rows, and `OvChecklist::counts` reduces them to pairs of done
 * and total. The layout is only read here.
 */
#include "cv/orvinta/assignments.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/orvinta/tables.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

// How a number that may be missing is shown: "None" or "Some(5)".
std::string debug_form(const std::optional<std::uint16_t> &n) {
    return n ? fmt::format("Some({})", *n) : std::string("None");
}

} // namespace

// A slip is recognised by its exact set of position names, in whatever order, and any other
// turnout by its number of legs.
Status check_switch_fits(const Turnout &t, const OvSwitch &s) {
    std::set<std::string_view> names;
    for (const TurnoutPosition &p : t.positions)
        names.insert(p.name);
    const std::set<std::string_view> slip_1m{"crossing", "turn"};
    const std::set<std::string_view> slip{"left", "right", "straight", "turnout"};
    if (names == slip_1m || names == slip) {
        const std::string_view expected = names == slip_1m ? "double_slip_1m" : "double_slip";
        // A "single_slip" fits only the slip with the two positions "crossing" and "turn"; the one
        // with four positions takes "double_slip" alone.
        if (s.kind == expected || (names == slip_1m && s.kind == "single_slip"))
            return {};
        return fail(fmt::format("{} switch {} does not fit slip {} (needs {})", s.kind, s.name, t.id, expected));
    }
    // For a turnout that is no slip, the switch kind sets the legs needed. A "turnout_left" on
    // three legs fails with "does not fit 3-leg turnout".
    std::size_t legs = 0;
    if (s.kind == "turnout_left" || s.kind == "turnout_right")
        legs = 2;
    else if (s.kind == "threeway")
        legs = 3;
    else
        return fail(fmt::format("{} switches are not supported yet", s.kind));
    if (t.legs.size() == legs)
        return {};
    return fail(fmt::format("{} switch {} does not fit {}-leg turnout {}", s.kind, s.name, t.legs.size(), t.id));
}

// Translates Orvinta's position name into the turnout's. The slip case has to come first, since
// "diverging" means "turn" there and "turnout" elsewhere. Names without a rule, such as "left",
// pass unchanged.
std::string turnout_position_name(const Turnout &t, std::string_view kind, std::string_view name) {
    if (kind == "single_slip" && t.position_by_name("crossing")) {
        if (name == "straight")
            return "crossing";
        if (name == "diverging")
            return "turn";
    }
    if (name == "center")
        return "straight";
    if (name == "diverging")
        return "turnout";
    return std::string(name);
}

// Colours are listed in the order of `m.addresses`, not of the ops. With addresses 11, 12 and the
// ops 12 red, 11 green, the position gets green, red.
Result<SwitchMapping> switch_mapping(const Turnout &t, const OvSwitch &s) {
    CV_TRY(check_switch_fits(t, s));
    SwitchMapping m;
    m.addresses = s.addresses();
    for (const auto &[name, ops] : s.positions) {
        std::vector<PortColor> colours;
        // A position without ops gets an empty colour list and is no error. One with ops must
        // cover every address of the switch, or the whole mapping fails.
        if (!ops.empty())
            for (std::uint16_t a : m.addresses) {
                auto op = std::find_if(ops.begin(), ops.end(), [a](const OvAccessoryOp &o) { return o.address == a; });
                if (op == ops.end())
                    return fail(fmt::format("position {} of {} has no op for address {}", name, s.name, a));
                colours.push_back(op->state == OpState::Green ? PortColor::green : PortColor::red);
            }
        // Stored under the layout's name, which is what `assign_switch_at` looks up for each
        // turnout position.
        m.states[turnout_position_name(t, s.kind, name)] = std::move(colours);
    }
    return m;
}

// Port i is made from address i, and all ports share the switch's interface. Reordering them would
// break the match with the colours.
std::vector<Port> ports_from_addresses(const std::vector<std::uint16_t> &addresses, const OvSwitch &s) {
    std::vector<Port> out;
    out.reserve(addresses.size());
    for (std::uint16_t a : addresses)
        out.push_back(Port{a, s.interface_id});
    return out;
}

// In each pair `first` is what is done and `second` the total. The keys for sensors, switches,
// blocks and locos are present even at 0 of 0, the one for turntables only when there are any.
ChecklistCounts OvChecklist::counts() const {
    ChecklistCounts out;
    auto &sensor = out["sensors"];
    sensor.second = sensors.size();
    // A sensor with a target but a differing address is not counted as done.
    for (const SensorRow &r : sensors)
        sensor.first += r.target && !r.problem ? 1 : 0;
    auto &sw = out["switches"];
    sw.second = switches.size();
    for (const SwitchRow &r : switches)
        sw.first += r.turnout ? 1 : 0;
    auto &block = out["blocks"];
    block.second = blocks.size();
    for (const BlockRow &r : blocks)
        block.first += r.assigned ? 1 : 0;
    auto &loco = out["locos"];
    // Locos without an address are left out of the total as well. Of three locos, one without an
    // address and one matched to a vehicle, the result is 1 of 2.
    for (const LocoRow &r : locos) {
        loco.second += r.address ? 1 : 0;
        loco.first += r.address && r.vehicle ? 1 : 0;
    }
    if (!turntables.empty()) {
        auto &table = out["turntables"];
        table.second = turntables.size();
        // Being assigned is not enough: a table with a track still missing stays open.
        for (const TurntableRow &r : turntables)
            table.first += r.table && r.missing.empty() ? 1 : 0;
    }
    return out;
}

// Rows come in registry order. `trains` may be null, in which case no loco row gets a vehicle.
OvChecklist ov_checklist(const OvRegistry &r, const Layout &l, const TrainsFile *trains) {
    using detail::first_positions;
    using detail::first_positions_opt;
    using detail::lookup;
    // Each index keeps the first element holding a uuid or id, so that one is shown if several do.
    auto ov_id = [](const auto &x) -> const std::optional<std::string> & { return x.ov_id; };
    const auto section_of = first_positions_opt(l.sections, ov_id);
    const auto point_of = first_positions_opt(l.point_sensors, ov_id);
    const auto turnout_of = first_positions_opt(l.turnouts, ov_id);
    const auto table_of = first_positions_opt(l.tables, ov_id);
    const auto block_of = first_positions_opt(l.blocks, ov_id);
    auto id = [](const auto &x) -> const std::string & { return x.id; };
    const auto section_by_id = first_positions(l.sections, id);
    const auto point_by_id = first_positions(l.point_sensors, id);

    // Every use of every sensor, in the order `sensor_uses` lists them.
    std::unordered_map<std::string_view, std::vector<std::string>> uses;
    // Gives texts such as "Main A in" for a block approach. The turntable loop adds those like
    // "Pit track 3 in position".
    for (const OvBlock &b : r.blocks)
        for (const auto &[entry, list] : b.approaches)
            for (const OvApproach &a : list)
                uses[a.sensor].push_back(fmt::format("{} {} {}", b.name, entry, a.role));
    for (const OvTurntable &t : r.turntables)
        for (const OvTableTrack &track : t.tracks)
            if (track.sensor)
                uses[*track.sensor].push_back(fmt::format("{} track {} in position", t.name, track.nr));

    OvChecklist c;
    for (const OvSensor &s : r.sensors) {
        // Sensors without an address get no row and so do not enter the total either.
        if (!s.address)
            continue;
        SensorRow row;
        row.uuid = s.uuid;
        row.name = s.name;
        row.interface = r.interface_name(s.interface_id);
        if (auto it = uses.find(s.uuid); it != uses.end())
            row.uses = it->second;
        row.address = *s.address;
        if (const std::size_t *i = lookup(section_of, s.uuid))
            row.target = l.sections[*i].id;
        else if (const std::size_t *p = lookup(point_of, s.uuid))
            row.target = l.point_sensors[*p].id;
        if (row.target) {
            std::optional<std::uint16_t> address;
            const std::optional<std::string> *interface = nullptr;
            if (const std::size_t *i = lookup(section_by_id, *row.target)) {
                address = l.sections[*i].address;
                interface = &l.sections[*i].interface;
            } else if (const std::size_t *p = lookup(point_by_id, *row.target)) {
                address = l.point_sensors[*p].address;
                interface = &l.point_sensors[*p].interface;
            }
            // Address and interface must both agree with Orvinta. A layout element without an
            // address is reported as "layout has address None, Orvinta Some(5)".
            if (interface && !(address && *address == *s.address && *interface == s.interface_id))
                row.problem = fmt::format("layout has address {}, Orvinta {}", debug_form(address),
                                          debug_form(s.address));
        } else {
            // A sensor linked to no section or point sensor may still be the in-position sensor of
            // a turntable track. It counts as placed when that turntable is assigned and the
            // track's number is in the table's `ov_tracks`, giving a target like "T1 track 3". The
            // first such turntable is taken, and no address is compared.
            for (const OvTurntable &t : r.turntables) {
                auto track = std::find_if(t.tracks.begin(), t.tracks.end(), [&](const OvTableTrack &x) {
                    return x.sensor && *x.sensor == s.uuid;
                });
                if (track == t.tracks.end())
                    continue;
                const std::size_t *ti = lookup(table_of, t.uuid);
                if (!ti)
                    continue;
                const Table &table = l.tables[*ti];
                bool placed = std::any_of(table.ov_tracks.begin(), table.ov_tracks.end(),
                                          [&](const TableTrack &x) { return x.nr == track->nr; });
                if (!placed)
                    continue;
                row.target = fmt::format("{} track {}", table.id, track->nr);
                break;
            }
        }
        c.sensors.push_back(std::move(row));
    }
    for (const OvSwitch &s : r.switches) {
        // Slips and other kinds get no row, so the switch total covers these three kinds only.
        if (s.kind != "turnout_left" && s.kind != "turnout_right" && s.kind != "threeway")
            continue;
        SwitchRow row{s.uuid, s.name, s.kind, r.interface_name(s.interface_id), s.addresses(), std::nullopt};
        if (const std::size_t *i = lookup(turnout_of, s.uuid))
            row.turnout = l.turnouts[*i].id;
        c.switches.push_back(std::move(row));
    }
    for (const OvBlock &b : r.blocks)
        c.blocks.push_back({b.uuid, b.name, lookup(block_of, b.uuid) != nullptr});

    std::unordered_map<std::uint16_t, std::string_view> loco_at; // the first loco vehicle per address
    if (trains)
        for (const Vehicle &v : trains->vehicles)
            if (const auto *spec = std::get_if<LocoSpec>(&v.kind))
                loco_at.emplace(spec->address, v.id);
    // Vehicles are matched by address, not by the `ov_id` in their spec. A loco without an address
    // still gets its row, which `counts` then ignores.
    for (const OvLoco &loco : r.locomotives) {
        LocoRow row{loco.uuid, loco.name, std::nullopt, loco.address};
        if (trains && loco.address)
            if (auto it = loco_at.find(*loco.address); it != loco_at.end())
                row.vehicle = std::string(it->second);
        c.locos.push_back(std::move(row));
    }
    // An unassigned turntable has an empty `missing` too, so that list means "complete" only
    // together with a set `table`.
    for (const OvTurntable &t : r.turntables) {
        TurntableRow row{t.uuid, t.name, t.kind, {}, std::nullopt};
        if (const std::size_t *ti = lookup(table_of, t.uuid)) {
            row.table = l.tables[*ti].id;
            row.missing = tables::missing_tracks(t, l.tables[*ti]);
        }
        c.turntables.push_back(std::move(row));
    }
    return c;
}

} // namespace cv::ov
