#pragma once
// The decoder (accessory) addresses the layout's objects are switched on:
// what a command station sends to turnouts, signals, outputs, IR modules,
// cable cars, tables and road barriers. Feedback addresses (sections, point
// sensors) are another space.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cv {

struct Layout;

enum class DecoderObject : std::uint8_t { turnout, signal, output, ir_module, cable_car, table, barrier };

// One object listening on one address.
struct DecoderUse {
    std::string object; // its id; "road <n>" (from 1) for the barriers of a road
    DecoderObject kind = DecoderObject::turnout;
    std::optional<std::string> interface; // none: it answers every interface
    std::uint16_t address = 0;
    bool operator==(const DecoderUse &) const = default;
};

// Every (object, address) pair once, objects in layout order, kind by kind.
// A table without an Orvinta id takes its two stops per address from its
// own address on, so it holds one address per two positions.
std::vector<DecoderUse> decoder_uses(const Layout &l);

// The addresses a new accessory must not take: those of `decoder_uses`
// and, as they count in `highest_port`, those of the point sensors.
std::set<std::uint16_t> used_decoder_addresses(const Layout &l);

} // namespace cv
