/*
 * Carries out commands given to the simulated layout and reports which sensors are active. A
 * command is first logged as an event, then sent by its type to the branch that changes trains,
 * turnouts, power or accessories. Commands for a locomotive go through one lookup that turns an id
 * or address into indices of trains, so several trains may obey one command. An accessory command
 * is offered to the devices on its address, and several may answer. Speed, turnout and accessory
 * commands that find no target end in an Ignored event instead of an error.
 */
#include <algorithm>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/lookups.hpp"
#include "named.hpp"

namespace cv::sim {

namespace {

// Inherits the call operator of each lambda, so that std::visit picks the branch by the type held
// in the command. A command type that no branch accepts stops the build.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// An id match wins: the address is tried when no id was given or no train carries it. With both
// given, the address reaches just those locomotives that have no id of their own. For address 3
// and id "A", a train with id "B" on address 3 is passed over, while one without an id on address
// 3 is hit. The result is ascending, and empty if nothing fits.
std::vector<std::size_t> Sim::trains_for_loco(std::optional<std::uint16_t> address,
                                              const std::optional<std::string> &loco) const {
    std::vector<std::size_t> out;
    if (loco) {
        for (std::size_t i = 0; i < trains.size(); ++i)
            if (trains[i].loco && trains[i].loco->ov_id == loco)
                out.push_back(i);
        if (!out.empty())
            return out;
    }
    if (address)
        for (std::size_t i = 0; i < trains.size(); ++i) {
            const auto &spec = trains[i].loco;
            if (spec && spec->address == *address && (!loco || !spec->ov_id))
                out.push_back(i);
        }
    return out;
}

// Gathers occupied sections, point sensors and table feedback into one list. A section or sensor
// without an address is left out, as it has nothing to report under.
std::vector<ActiveSensor> Sim::active_sensors() const {
    std::vector<ActiveSensor> out;
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        if (section_reported[i] && layout.sections[i].address)
            out.push_back({layout.sections[i].interface, *layout.sections[i].address});
    for (std::size_t i = 0; i < layout.point_sensors.size(); ++i)
        if (point_sensor_active[i] && layout.point_sensors[i].address)
            out.push_back({layout.point_sensors[i].interface, *layout.point_sensors[i].address});
    for (const TableFeedback &fb : table_feedback)
        for (const FeedbackEntry &e : fb.entries)
            out.push_back({e.interface, e.address});
    // std::unique drops equal neighbours only, so the sort must come first. Two sections that
    // share an interface and address then appear once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The event is pushed before the command acts, so the log shows the command ahead of its Ignored
// or Power event.
void Sim::command(const Command &c, const std::optional<std::string> &interface) {
    push_event(event::Command{c, interface});
    std::visit(
        Overloaded{
            [&](const cmd::Power &p) {
                // Read before the map changes, to tell a real loss of power from a repeated off.
                bool was_on = power_on();
                if (!interface) {
                    // Without an interface the command reaches every central in the map, and adds
                    // none.
                    for (auto &[central, on] : power_by_central)
                        on = p.on;
                } else {
                    // A single entry stored under no interface is dropped before the named one
                    // goes in. Otherwise its old value would stay beside the new entry.
                    if (power_by_central.size() == 1 && !power_by_central.begin()->first)
                        power_by_central.clear();
                    power_by_central[interface] = p.on;
                }
                // Trains halt at once when the layout as a whole goes from on to off, not when one
                // central goes off and power_on() still holds. Their throttle and direction are
                // left as they were, unlike after an emergency stop.
                if (was_on && !power_on())
                    for (SimTrain &t : trains)
                        t.speed_mm_s = 0;
                push_event(event::Power{p.on, interface});
            },
            [&](const cmd::LocoSpeed &s) {
                std::vector<std::size_t> hit = trains_for_loco(s.address, s.loco);
                if (hit.empty()) {
                    push_event(event::Ignored{fmt::format("no loco with address {}", s.address)});
                    return;
                }
                double pct = std::clamp(s.percent, 0.0, 100.0);
                // std::clamp gives back NaN, since each comparison with it is false. The negated
                // test is true for NaN and turns it into 0, while 140 has already become 100 and
                // -5 has become 0.
                if (!(pct >= 0)) // NaN
                    pct = 0;
                for (std::size_t i : hit) {
                    trains[i].throttle_pct = pct;
                    // The command speaks of the locomotive's own forward, the train of its first
                    // vehicle's end. For a locomotive standing reversed, forward true gives
                    // wanted_forward false.
                    trains[i].wanted_forward = s.forward != trains[i].loco_reversed;
                }
            },
            [&](const cmd::LocoFunction &f) { loco_function(f); },
            [&](const cmd::EmergencyStop &e) {
                std::vector<std::size_t> hit;
                // Neither address nor id means every train. The throttle is cleared along with the
                // speed, so no old setting remains.
                if (!e.address && !e.loco)
                    for (std::size_t i = 0; i < trains.size(); ++i)
                        hit.push_back(i);
                else
                    hit = trains_for_loco(e.address, e.loco);
                for (std::size_t i : hit) {
                    trains[i].speed_mm_s = 0;
                    trains[i].throttle_pct = 0;
                }
            },
            [&](const cmd::Accessory &a) { accessory(a, interface); },
            [&](const cmd::SetTurnout &t) {
                if (!power_on()) {
                    push_event(event::Ignored{fmt::format("turnout {}: track power is off", t.id)});
                    return;
                }
                const Turnout *found = nullptr;
                // Declared outside the loop because the index is needed afterwards to set the
                // position.
                std::size_t k = 0;
                for (; k < layout.turnouts.size(); ++k)
                    if (layout.turnouts[k].id == t.id) {
                        found = &layout.turnouts[k];
                        break;
                    }
                if (!found) {
                    push_event(event::Ignored{fmt::format("no turnout {}", t.id)});
                    return;
                }
                if (auto p = index_of_name(found->positions, t.position)) {
                    set_turnout_position(k, *p);
                    return;
                }
                push_event(
                    event::Ignored{fmt::format("turnout {} has no position {}", t.id, t.position)});
            },
        },
        c);
}

// Works in two passes: the first stores the function state and notes which trains must part, the
// second uncouples them. Uncoupling inserts into the list of trains, which would upset the indices
// the first loop walks over.
void Sim::loco_function(const cmd::LocoFunction &f) {
    std::vector<std::string> waltz;
    for (std::size_t i : trains_for_loco(f.address, f.loco)) {
        SimTrain &t = trains[i];
        auto it = t.functions.find(f.f);
        // A function not yet in the map counts as off. Only the step from off to on uncouples, so
        // sending on twice parts the train once.
        bool was_on = it != t.functions.end() && it->second;
        t.functions[f.f] = f.on;
        bool rise = f.on && !was_on;
        // The new state is already stored here, so a moving train keeps its function setting but
        // does not uncouple.
        if (!t.loco || !rise || t.speed_mm_s > 0)
            continue;
        for (const Coupler &c : t.loco->couplers)
            if (c.function == f.f && c.kind == CouplerKind::Waltz) {
                waltz.push_back(t.name);
                // One entry per train is enough, even if two couplers answer to the same function.
                break;
            }
    }
    for (const std::string &name : waltz) {
        // Looked up by name because an earlier round may have inserted a train and shifted the
        // ones behind it.
        auto it = std::find_if(trains.begin(), trains.end(),
                               [&](const SimTrain &t) { return t.name == name; });
        if (it == trains.end())
            continue;
        const std::size_t i = static_cast<std::size_t>(it - trains.begin());
        // The driving vehicle, else the first locomotive.
        std::optional<std::size_t> driver =
            it->driver && *it->driver < it->vehicles.size() ? it->driver : std::nullopt;
        if (!driver) {
            auto loco = std::find_if(it->vehicles.begin(), it->vehicles.end(),
                                     [](const TrainVehicle &v) { return v.is_loco; });
            if (loco == it->vehicles.end())
                continue;
            driver = static_cast<std::size_t>(loco - it->vehicles.begin());
        }
        const std::size_t k = *driver;
        const std::size_t n = it->vehicles.size();
        // Chooses the coupling beside the driving vehicle. With four vehicles and driver 0, split
        // is 1 and the driver leaves forward alone. With driver 1, forward gives split 2 and
        // backward gives split 1. With driver 3, the last, split is 3 and it leaves backward. The
        // split thus stays between 1 and n - 1, as uncouple needs.
        bool ahead = false;
        std::size_t split = k;
        if (k + 1 < n) {
            ahead = k == 0 || it->wanted_forward;
            split = ahead ? k + 1 : k;
        } else if (k == 0) {
            continue; // a lone locomotive
        }
        auto parts = uncouple(i, split);
        if (!parts)
            continue;
        // The first name returned is the part that keeps the drive, and it alone is given the 30
        // mm to draw away, on the side away from the cut.
        for (SimTrain &t : trains)
            if (t.name == parts->first) {
                t.separation_left_mm = 30.0;
                t.separation_dir = ahead ? Separation::Forward : Separation::Backward;
                break;
            }
    }
}

// Several devices may share an address, so the search goes on after a hit. The Ignored event is
// for an address that nothing answers.
void Sim::accessory(const cmd::Accessory &a, const std::optional<std::string> &interface) {
    if (!power_on()) {
        push_event(event::Ignored{fmt::format("accessory {}: track power is off", a.address)});
        return;
    }
    const PortColor c = to_colour(a.position);
    bool answered = false;
    std::vector<TurnoutPort> turnout_ports =
        turnout_ports_on_address(layout.turnouts, a.address, interface);

    for (std::size_t s = 0; s < layout.signals.size(); ++s)
        for (std::size_t p = 0; p < layout.signals[s].ports.size(); ++p)
            if (port_answers(layout.signals[s].ports[p], a.address, interface)) {
                take_signal_colour(s, p, c);
                answered = true;
            }
    for (std::size_t o = 0; o < layout.outputs.size(); ++o)
        if (port_answers(layout.outputs[o].port, a.address, interface)) {
            // An output is on for its own configured colour and off for the other, so either
            // colour may be the one that switches it on.
            outputs_on[o] = c == layout.outputs[o].on;
            answered = true;
        }
    for (std::size_t k = 0; k < layout.cable_cars.size() && k < cable_cars.size(); ++k)
        if (layout.cable_cars[k].address == a.address) {
            cable_cars[k].running = c == PortColor::green;
            answered = true;
        }
    for (const TableStop &ts : tables_on_accessory(layout.tables, a.address, c)) {
        move_table(ts.table, ts.stop);
        answered = true;
    }
    for (std::size_t t = 0; t < layout.tables.size(); ++t)
        if (layout.tables[t].ov_id && take_table_op_colour(t, a.address, c, interface))
            answered = true;
    for (std::size_t m = 0; m < layout.ir_modules.size() && m < ir_module_states.size(); ++m) {
        const IrModule &mod = layout.ir_modules[m];
        IrModuleState &st = ir_module_states[m];
        // The colours are changed in a copy, which is stored once a port of this module has
        // answered.
        std::vector<PortColor> colours = st.ports;
        bool hit = false;
        for (std::size_t p = 0; p < mod.ports.size(); ++p)
            if (port_answers(mod.ports[p], a.address, interface)) {
                // Ports are added as they are first addressed, those before them starting red. An
                // empty list hit at port 2 becomes red, red and the new colour.
                if (colours.size() < p + 1)
                    colours.resize(p + 1, PortColor::red);
                colours[p] = c;
                hit = true;
            }
        if (!hit)
            continue;
        answered = true;
        st.ports = colours;
        // A state fits when its whole list of colours is equal, length included, and the first fit
        // wins. If none fits, the module stays in its present state.
        for (std::size_t i = 0; i < mod.states.size(); ++i)
            if (mod.states[i].ports == colours) {
                // Sending starts afresh on a change of state; a repeated command leaves the
                // running outputs alone.
                if (i != st.state) {
                    st.state = i;
                    double now = static_cast<double>(config.tick_ms * tick_count);
                    for (IrSend &send : st.outputs)
                        send = {0, 0, now};
                }
                break;
            }
    }
    if (layout.terrain)
        for (const Road &r : layout.terrain->roads)
            if (r.barrier_address == a.address) {
                if (c == PortColor::red)
                    barriers_down.insert(a.address);
                else
                    barriers_down.erase(a.address);
                answered = true;
                // Barriers are kept by address, not by road, so the first road found settles it
                // for all roads on that address.
                break;
            }
    for (const TurnoutPort &tp : turnout_ports) {
        take_turnout_colour(tp.turnout, tp.port, c);
        answered = true;
    }
    if (!answered)
        push_event(event::Ignored{fmt::format("no turnout on accessory address {}", a.address)});
}

} // namespace cv::sim
