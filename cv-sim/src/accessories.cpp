/*
 * Keeps the running state of signals, cable cars and IR modules in lists parallel to the layout's,
 * so entry i of one belongs to entry i of the other. The `initial` functions derive a starting
 * state from the layout alone; later calls change it, and the queries join it with the layout
 * again to give names, positions or lit outputs.
 */
#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/sim/lib.hpp"
#include "named.hpp"

namespace cv::sim {

SignalState SignalState::initial(const Signal &s) {
    SignalState st;
    std::vector<SignalAspect> aspects = s.effective_aspects();
    if (!aspects.empty())
        st.port_colours = aspects.front().ports;
    return st;
}

IrModuleState IrModuleState::initial(const IrModule &m) {
    IrModuleState st;
    // An unknown default name falls back to state 0, which is still out of range for a module
    // without states, so readers of `state` compare it with the state count first.
    st.state = index_of_name(m.states, m.default_state).value_or(0);
    if (st.state < m.states.size())
        st.ports = m.states[st.state].ports;
    st.outputs.assign(m.outputs.size(), IrSend{});
    return st;
}

void Sim::take_signal_colour(std::size_t signal, std::size_t port, PortColor colour) {
    CV_CHECK(signal < signals.size(), "signal index outside the simulator");
    SignalState &st = signals[signal];
    // Ports below a newly seen higher one that have no colour yet count as red.
    if (st.port_colours.size() < port + 1)
        st.port_colours.resize(port + 1, PortColor::red);
    st.port_colours[port] = colour;
    std::vector<SignalAspect> aspects = layout.signals[signal].effective_aspects();
    // The whole port list must match, and the first matching aspect wins. Going from {red, green}
    // to {green, red} one port at a time passes through {green, green}; unless that is an aspect
    // too, the old one stays.
    for (std::size_t a = 0; a < aspects.size(); ++a)
        if (aspects[a].ports == st.port_colours) {
            st.aspect = a;
            return;
        }
}

std::optional<std::string> Sim::signal_aspect_name(std::string_view id) const {
    for (std::size_t i = 0; i < layout.signals.size(); ++i) {
        if (layout.signals[i].id != id)
            continue;
        std::vector<SignalAspect> aspects = layout.signals[i].effective_aspects();
        std::size_t a = i < signals.size() ? signals[i].aspect : 0;
        if (a < aspects.size())
            return aspects[a].name;
        return std::nullopt;
    }
    return std::nullopt;
}

CableCabins Sim::cable_car_cabins(std::size_t car) const {
    if (car >= layout.cable_cars.size() || car >= cable_cars.size())
        return {};
    const CableCarState &st = cable_cars[car];
    CableCabins out{st.running, {}};
    for (const Cabin &c : cable_cabins_at(layout, layout.cable_cars[car], st.rope, st.elapsed_s))
        out.cabins.push_back(c.pos);
    return out;
}

bool Sim::set_ir_state(std::size_t module, std::string_view state) {
    if (module >= layout.ir_modules.size() || module >= ir_module_states.size())
        return false;
    auto i = index_of_name(layout.ir_modules[module].states, state);
    if (!i)
        return false;
    IrModuleState &st = ir_module_states[module];
    // Setting the current state again succeeds but leaves the outputs as they are; a real change
    // resets them all to the present simulated time, 2500 for tick_ms 10 at tick 250.
    if (st.state != *i) {
        st.state = *i;
        double now = static_cast<double>(config.tick_ms * tick_count);
        for (IrSend &send : st.outputs)
            send = {0, 0, now};
    }
    return true;
}

bool Sim::ir_output_lit(std::size_t module, std::size_t output) const {
    if (module >= layout.ir_modules.size() || module >= ir_module_states.size() || !power_on())
        return false;
    const IrModule &m = layout.ir_modules[module];
    std::size_t state = ir_module_states[module].state;
    if (state >= m.states.size() || output >= m.states[state].sends.size())
        return false;
    return !m.states[state].sends[output].empty();
}

std::string Sim::ir_state_name(std::size_t module) const {
    CV_CHECK(module < layout.ir_modules.size() && module < ir_module_states.size(),
             "IR module index outside the simulator");
    const IrModule &m = layout.ir_modules[module];
    std::size_t state = ir_module_states[module].state;
    return state < m.states.size() ? m.states[state].name : std::string();
}

} // namespace cv::sim
