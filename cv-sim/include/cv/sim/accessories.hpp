#pragma once
// The simulator's state of the accessories that accessory decoders drive:
// turnouts, signals, cable cars and infrared modules, one entry per layout
// object in layout order.

#include <cstddef>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/accessories.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/control.hpp"

namespace cv::sim {

struct TurnoutState {
    bool moving = false; // a move is scheduled and not complete yet
    u64 due_tick = 0;    // the tick the scheduled move completes in
    std::size_t target = 0;
    // The colour each port shows now; its length is that of the position it
    // was copied from.
    std::vector<PortColor> port_colours;
    std::size_t position = 0; // index into the turnout's positions
    bool operator==(const TurnoutState &) const = default;

    // At the first position named like `default_position` (0 when none is),
    // with that position's port colours.
    static TurnoutState initial(const Turnout &t);
};

struct SignalState {
    std::vector<PortColor> port_colours; // grows as ports are switched
    std::size_t aspect = 0;              // index into the signal's effective aspects
    bool operator==(const SignalState &) const = default;

    // Showing the first aspect with its port colours.
    static SignalState initial(const Signal &s);
};

struct CableCarState {
    RopeLine rope;
    bool running = false;
    double elapsed_s = 0; // seconds run in total; frozen while stopped
    bool operator==(const CableCarState &) const = default;
};

// The send schedule of one infrared output, kept by the road-vehicle step.
struct IrSend {
    std::size_t cursor = 0; // next command of the output's list
    std::size_t repeats = 0;
    double next_ms = 0; // simulated ms of the next send
    bool operator==(const IrSend &) const = default;
};

struct IrModuleState {
    std::vector<PortColor> ports; // the port colours received
    std::vector<IrSend> outputs;  // one per output of the module
    std::size_t state = 0;        // index into the module's states
    bool operator==(const IrModuleState &) const = default;

    static IrModuleState initial(const IrModule &m);
};

} // namespace cv::sim
