/*
 * Edits IR modules and placed trucks for their inspector pages. The module functions take an
 * `IrModule` by value and return the changed copy, so the plan stays as it was until the caller
 * places the result. They keep two parallel lists in step: a state's colours follow the module's
 * ports by position, and its command lists follow the LEDs. The truck functions instead find the
 * placement by id in the trains data and write to it directly. Depending on the function, they
 * then mark that data as changed or pass the change to the running simulator.
 */
#include "app/cars/car_pages.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "cv/layout/layout.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/placing.hpp"
#include "cv/tracklib/cars.hpp"

namespace cv::gui::cars {

namespace {

// An index past the end leaves the vector alone, so a state with fewer colours than the module has
// ports passes through unharmed.
template <class V> void erase_at(V &v, std::size_t i) {
    if (i < v.size())
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
}

// The pointer leads into the placement vector, so it goes stale as soon as a placement is added or
// erased. An unknown id gives null.
CarPlacement *placement(Editor &ed, std::string_view id) {
    auto &all = ed.core_state().trains.car_placements;
    auto it = std::find_if(all.begin(), all.end(), [&](const CarPlacement &p) { return p.id == id; });
    return it == all.end() ? nullptr : &*it;
}

} // namespace

LedMode led_mode(const tracklib::IrModuleType &t, const IrModule &m) {
    switch (ir_command_sharing(t.for_layout(), m)) {
    case 0:
        return LedMode::SameOnAll;
    case 1:
        return LedMode::PresetPerLed;
    default:
        return LedMode::OwnPerLed;
    }
}

IrModule without_port(IrModule m, std::size_t port) {
    if (port >= m.ports.size())
        return m;
    // Colours belong to ports by position, so the same index must go from both lists. With ports
    // 10, 11, 12 and colours red, green, red, removing index 1 leaves 10, 12 and red, red.
    erase_at(m.ports, port);
    for (IrState &s : m.states)
        erase_at(s.ports, port);
    return m;
}

IrModule with_port(IrModule m, std::uint16_t address) {
    m.ports.push_back(Port{address, std::nullopt});
    for (IrState &s : m.states)
        s.ports.push_back(PortColor::red);
    return m;
}

IrModule with_state_name(IrModule m, std::size_t state, std::string_view name) {
    if (state >= m.states.size() || name.empty() || m.states[state].name == name)
        return m;
    // This must run before the state is renamed, because it compares the start state with the old
    // name.
    if (m.default_state == m.states[state].name)
        m.default_state = std::string(name);
    m.states[state].name = std::string(name);
    return m;
}

IrModule with_colour_flipped(IrModule m, std::size_t state, std::size_t port) {
    if (state < m.states.size() && port < m.states[state].ports.size()) {
        PortColor &c = m.states[state].ports[port];
        c = c == PortColor::red ? PortColor::green : PortColor::red;
    }
    return m;
}

IrModule without_state(IrModule m, std::size_t state) {
    erase_at(m.states, state);
    // When the last state goes, there is no other to name, and `default_state` keeps its old text.
    if (!m.states.empty() && !ir_state_by_name(m, m.default_state))
        m.default_state = m.states.front().name;
    return m;
}

IrModule with_new_state(IrModule m) {
    std::string name;
    // With state1 and state3 taken, n stops at 2. The loop ends because a module has a finite
    // number of states.
    for (std::size_t n = 1;; ++n) {
        name = fmt::format("state{}", n);
        if (!ir_state_by_name(m, name))
            break;
    }
    // Both lists are sized from the module, so that index k of a state means port k or LED k from
    // the start.
    m.states.push_back(IrState{name, std::vector<PortColor>(m.ports.size(), PortColor::red),
                               std::vector<std::vector<IrCommand>>(m.outputs.size())});
    return m;
}

IrModule with_commands(IrModule m, std::size_t state, std::optional<std::size_t> led, LedMode mode,
                       const std::vector<IrCommand> &cmds) {
    if (state >= m.states.size())
        return m;
    auto &sends = m.states[state].sends;
    // A state may hold fewer lists than there are LEDs. The lists are grown first, never cut, so
    // that a valid LED index has a place to write to.
    sends.resize(std::max(sends.size(), m.outputs.size()));
    if (mode != LedMode::SameOnAll && led && *led < sends.size())
        sends[*led] = cmds;
    else
        std::fill(sends.begin(), sends.end(), cmds);
    return m;
}

IrModule with_own_per_led(IrModule m, const tracklib::IrModuleType &t, bool on) {
    m.own_per_led = on;
    // Switching on keeps the present lists, so separate editing starts from what the LEDs send
    // now.
    if (on)
        return m;
    const cv::IrModuleType type = t.for_layout();
    if (!type.leds_share_commands(m.preset)) {
        type.apply_preset(m, m.preset);
        return m;
    }
    for (IrState &s : m.states) {
        // The first list is copied because `assign` replaces the vector it comes from. With three
        // LEDs sending A, B, C the state ends up with A, A, A; a state without lists gets empty
        // ones.
        const std::vector<IrCommand> first = s.sends.empty() ? std::vector<IrCommand>{} : s.sends.front();
        s.sends.assign(m.outputs.size(), first);
    }
    return m;
}

IrModule with_preset(IrModule m, const tracklib::IrModuleType &t, std::string_view preset) {
    t.for_layout().apply_preset(m, preset);
    return m;
}

IrModule with_aim_flipped(IrModule m, std::size_t led) {
    if (led < m.outputs.size()) {
        Dir &aim = m.outputs[led].aim;
        aim = aim == Dir::AtoB ? Dir::BtoA : Dir::AtoB;
    }
    return m;
}

// `pivot` adds up how far the current body's hitch lies behind the guide pick-up. Take a tractor
// of length 60, overhang 10 and wheelbase 40, and a trailer of length 100, overhang 0, hitched 5
// behind. The tractor reaches 50, the trailer 40 + 5 + 100 = 145, and an arm of 8 makes 153.
double turn_length(const RoadVehicle &v) {
    double pivot = 0, reach = 0;
    for (std::size_t i = 0; i < v.links.size(); ++i) {
        const Link &k = v.links[i];
        if (i > 0)
            pivot += v.links[i - 1].wheelbase_mm + k.hitch_behind_mm;
        reach = std::max(reach, pivot + k.length_mm - k.front_overhang_mm);
    }
    return reach + v.arm_mm;
}

// The vehicle trails behind its front, so after turning, the new front is where the tail was. With
// length 153 on a 500 mm edge, BtoA at 300 becomes AtoB at 453, and BtoA at 400 stops at 500. AtoB
// at 100 becomes BtoA at 0. The result stays on the same edge.
TrackPos turned(const TrackPos &at, double length_mm, double edge_mm) {
    TrackPos out = at;
    if (at.heading == Dir::BtoA) {
        out.offset_mm = std::min(at.offset_mm + length_mm, edge_mm);
        out.heading = Dir::AtoB;
    } else {
        out.offset_mm = std::max(at.offset_mm - length_mm, 0.0);
        out.heading = Dir::BtoA;
    }
    return out;
}

void turn_around(Editor &ed, std::string_view id) {
    CoreState &core = ed.core_state();
    CarPlacement *p = placement(ed, id);
    if (!p)
        return;
    const auto &types = core.trains.road_vehicles;
    const auto type = std::find_if(types.begin(), types.end(),
                                   [&](const RoadVehicle &v) { return v.id == p->vehicle; });
    if (type == types.end())
        return;
    sim::Sim *live = ed.run_state().run_mode && sim_current(ed) ? live_sim(ed) : nullptr;
    TrackPos at = p->at;
    if (live) {
        const auto car = std::find_if(live->cars.begin(), live->cars.end(),
                                      [&](const sim::SimCar &c) { return c.id == id; });
        if (car != live->cars.end()) {
            // If the route's front edge is not in the simulator's layout, `at` keeps the stored
            // position.
            const sim::IndexedPos front = car->route.front_pos(live->index);
            if (front.edge < live->layout.edges.size())
                at = TrackPos{live->layout.edges[front.edge].id, front.offset_mm, front.heading};
        }
    }
    const Edge *e = edge_by_id(ed.layout(), at.edge);
    const double edge_mm = e && std::isfinite(e->length_mm) ? std::max(e->length_mm, 0.0) : 0.0;
    p->at = turned(at, turn_length(*type), edge_mm);
    core.trains_dirty = true;
    core.vehicles_stale = true;
    // The live simulator takes the turned truck at once, and a refusal shows in the status.
    // Without one, the simulator is marked stale instead.
    if (live) {
        if (std::optional<sim::PlaceError> err = live->place_car(*p, *type))
            core.status = sim_error_text(sim::to_text(*err));
    } else {
        core.sim_stale = true;
    }
}

std::vector<const SequenceDef *> sequence_offers(const tracklib::CarProfile &p,
                                                 std::string_view code, std::string_view lang) {
    std::vector<const SequenceDef *> out;
    std::set<std::string> names;
    for (const SequenceDef &s : p.sequences) {
        if (s.code.text() == code || (code.size() > 1 && s.does == Effect::stop))
            continue;
        // `insert` reports false for a name already seen, so the first sequence of that name wins.
        // The pointers lead into the profile and are good as long as it is.
        if (names.insert(pick_localized(s.name, lang)).second)
            out.push_back(&s);
    }
    return out;
}

void set_sequence(Editor &ed, std::string_view id, const SequenceDef &factory,
                  const SequenceDef *chosen) {
    CarPlacement *p = placement(ed, id);
    if (!p)
        return;
    // The old entry goes first in either case, so a code has at most one own sequence and a null
    // `chosen` simply leaves none.
    std::erase_if(p->sequences, [&](const SequenceDef &s) { return s.code == factory.code; });
    if (chosen) {
        SequenceDef own = *chosen;
        own.code = factory.code;
        own.at_once = factory.at_once;
        p->sequences.push_back(std::move(own));
    }
    gui::trains_changed(ed.core_state());
}

void set_lane(Editor &ed, std::string_view id, std::optional<std::uint32_t> lane) {
    CarPlacement *p = placement(ed, id);
    if (!p)
        return;
    p->lane = lane;
    gui::trains_changed(ed.core_state());
}

void store_vehicle(Editor &ed, const RoadVehicle &copy) {
    CoreState &core = ed.core_state();
    auto &types = core.trains.road_vehicles;
    const auto it = std::find_if(types.begin(), types.end(),
                                 [&](const RoadVehicle &v) { return v.id == copy.id; });
    // An unknown id is ignored rather than added, and an equal copy returns before the trains data
    // is marked as changed.
    if (it == types.end() || *it == copy)
        return;
    if (sim::Sim *live = live_sim(ed))
        live->update_road_vehicle(copy);
    *it = copy;
    core.trains_dirty = true;
    core.vehicles_stale = true;
}

} // namespace cv::gui::cars
