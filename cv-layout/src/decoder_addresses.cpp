/*
 * Lists which layout objects use which decoder addresses, and reduces that list to a set of
 * occupied numbers. decoder_uses keeps one entry per object and port, so an address shared by two
 * objects appears under both. used_decoder_addresses drops the owners and adds the point sensors,
 * which the list leaves out.
 */
#include "cv/layout/decoder_addresses.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cv/layout/layout.hpp"

namespace cv {

namespace {

// Appends the object's ports, each address once.
void add_ports(std::vector<DecoderUse> &out, const std::string &id, DecoderObject kind,
               const std::vector<Port> &ports) {
    // The duplicate search starts at this object's first entry, so equal addresses of other
    // objects stay visible.
    const std::size_t first = out.size();
    for (const Port &p : ports) {
        DecoderUse u{id, kind, p.interface, p.address};
        if (std::find(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), u) == out.end())
            out.push_back(std::move(u));
    }
}

} // namespace

std::vector<DecoderUse> decoder_uses(const Layout &l) {
    std::vector<DecoderUse> out;
    for (const Turnout &t : l.turnouts)
        add_ports(out, t.id, DecoderObject::turnout, t.ports);
    for (const Signal &s : l.signals)
        add_ports(out, s.id, DecoderObject::signal, s.ports);
    for (const Output &o : l.outputs)
        add_ports(out, o.id, DecoderObject::output, {o.port});
    for (const IrModule &m : l.ir_modules)
        add_ports(out, m.id, DecoderObject::ir_module, m.ports);
    for (const CableCar &c : l.cable_cars)
        if (c.address)
            out.push_back({c.id, DecoderObject::cable_car, std::nullopt, *c.address});
    for (const Table &t : l.tables) {
        // A table with ov_id is described by the ports of its operations; its plain address is
        // then ignored.
        if (t.ov_id) {
            std::vector<Port> ports;
            for (const TableTrack &track : t.ov_tracks)
                for (const TableOp &op : track.ops)
                    ports.push_back(op.port);
            for (const TableOp &op : t.ov_turn)
                ports.push_back(op.port);
            add_ports(out, t.id, DecoderObject::table, ports);
        } else if (t.address) {
            // One address serves two positions, rounded up, with at least one: 5 positions from
            // address 10 occupy 10, 11 and 12.
            const std::size_t n = std::max<std::size_t>((t.positions.size() + 1) / 2, 1);
            // The sum is formed in size_t, so the range stops at 65535 instead of wrapping to 0 in
            // the cast.
            for (std::size_t k = 0; k < n && *t.address + k <= 65535u; ++k)
                out.push_back({t.id, DecoderObject::table, std::nullopt, static_cast<std::uint16_t>(*t.address + k)});
        }
    }
    if (l.terrain)
        for (std::size_t r = 0; r < l.terrain->roads.size(); ++r)
            if (const auto &a = l.terrain->roads[r].barrier_address)
                out.push_back({fmt::format("road {}", r + 1), DecoderObject::barrier, std::nullopt, *a});
    return out;
}

std::set<std::uint16_t> used_decoder_addresses(const Layout &l) {
    std::set<std::uint16_t> out;
    for (const DecoderUse &u : decoder_uses(l))
        out.insert(u.address);
    for (const PointSensor &p : l.point_sensors)
        if (p.address)
            out.insert(*p.address);
    return out;
}

} // namespace cv
