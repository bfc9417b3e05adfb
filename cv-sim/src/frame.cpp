/*
 * Puts the simulator's state together into one frame that speaks of ids, names and points instead
 * of indices. frame() collects the parts from the helpers here and changes nothing in the
 * simulator. Layout entries and their states are matched by their place in parallel lists. Turning
 * tables are worked out first and passed down to every vehicle, because they affect where its
 * points lie. Other queries tell whether anything moves, which sections lack power and which
 * sensor addresses are active.
 */
#include "cv/sim/frame.hpp"

#include <algorithm>
#include <compare>

#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

Point point_of(const Vec3 &v) {
    return {v.x, v.y, v.z};
}

// Carries a missing point through, so front or rear stays empty when no position was found.
std::optional<Point> point_of(const std::optional<Vec3> &v) {
    if (!v)
        return std::nullopt;
    return point_of(*v);
}

} // namespace

FrameVehicle FrameVehicle::from_vehicle(const Sim &sim, std::span<const TurnedTable> turned,
                                        const SimTrain &train, const TrainVehicle &vehicle) {
    // Front and rear of the vehicle, in mm behind the train's front.
    const double a = vehicle.offset_mm, l = vehicle.length_mm, b = a + l;
    FrameVehicle out;
    out.id = vehicle.id;
    out.detected = vehicle.detected;
    out.reversed = vehicle.reversed;
    out.front = point_of(point_behind_front(train.path, sim.index, sim.layout, a, turned));
    out.rear = point_of(point_behind_front(train.path, sim.index, sim.layout, b, turned));
    for (const EdgeInterval &iv : train.path.intervals_between(sim.index, a, b))
        out.intervals.push_back({sim.layout.edges[iv.edge].id, iv.from_mm, iv.to_mm});
    std::vector<double> joints = vehicle.joints;
    // In a reversed vehicle the joints count from the other end, so they are mirrored: in one of
    // 200 mm, a joint at 60 moves to 140. That turns their order round, and the sort restores
    // front to rear.
    if (vehicle.reversed)
        for (double &j : joints)
            j = l - j;
    // strong_order also ranks NaN, where a plain less-than would break the consistent order that
    // std::sort requires.
    std::sort(joints.begin(), joints.end(),
              [](double x, double y) { return std::strong_order(x, y) < 0; });
    // A joint without a position is left out, so there may be fewer points than joints.
    for (double j : joints)
        if (auto p = point_behind_front(train.path, sim.index, sim.layout, a + j, turned))
            out.joints.push_back(point_of(*p));
    return out;
}

FrameTrain FrameTrain::from_train(const Sim &sim, std::span<const TurnedTable> turned,
                                  const SimTrain &train) {
    FrameTrain out;
    out.id = train.name;
    out.speed_mm_s = train.speed_mm_s;
    // A moving train shows the way it really runs, a standing one the way it is meant to go, so a
    // change of direction shows before the train starts.
    out.backwards = train.speed_mm_s > 0 ? !train.forward : !train.wanted_forward;
    if (auto it = train.functions.find(0); it != train.functions.end())
        out.headlights = it->second;
    out.vehicles.reserve(train.vehicles.size());
    for (const TrainVehicle &v : train.vehicles)
        out.vehicles.push_back(FrameVehicle::from_vehicle(sim, turned, train, v));
    return out;
}

std::vector<std::pair<std::string, std::string>> Sim::frame_signals() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t k = 0; k < layout.signals.size() && k < signals.size(); ++k) {
        std::vector<SignalAspect> aspects = layout.signals[k].effective_aspects();
        std::size_t a = signals[k].aspect;
        // An aspect number beyond the signal's list gives an empty name rather than a read past
        // the end.
        out.emplace_back(layout.signals[k].id, a < aspects.size() ? aspects[a].name : "");
    }
    return out;
}

std::vector<bool> Sim::unpowered_sections() const {
    std::vector<bool> out;
    unpowered_sections(out);
    return out;
}

// Fills the caller's vector, whose memory can then serve again on the next call. Sections not in
// powered_sections stay false, that is, powered.
void Sim::unpowered_sections(std::vector<bool> &out) const {
    out.assign(layout.sections.size(), false);
    for (std::size_t i : powered_sections) {
        // Read without a test, so powered_sections may list only sections that have a power entry.
        const auto &power = layout.sections[i].power;
        if (power->kind == SectionPowerKind::signal) {
            // A section fed through a signal is dead while that signal shows Hp0, and live at any
            // other aspect.
            out[i] = signal_aspect_name(power->id) == "Hp0";
            continue;
        }
        for (std::size_t o = 0; o < layout.outputs.size(); ++o)
            if (layout.outputs[o].id == power->id) {
                // Dead while the output is off. If no output has the id, the section keeps the
                // false set above.
                out[i] = !outputs_on[o];
                break;
            }
    }
}

} // namespace cv::sim

namespace cv::sim {

// The rotation of each table in motion, for placing the vehicles that stand on it. A table at
// rest, or one without a centre, a valid start position or the angles needed, is left out.
std::vector<TurnedTable> Sim::turning_tables() const {
    std::vector<TurnedTable> out;
    for (std::size_t l = 0; l < layout.tables.size() && l < tables.size(); ++l) {
        const Table &t = layout.tables[l];
        const TableState &st = tables[l];
        if (!st.moving || st.from >= t.positions.size() || !t.centre)
            continue;
        const TablePosition &from = t.positions[st.from];
        std::optional<std::size_t> edge = index.edge(from.edge);
        std::optional<double> now = table_position(l).angle_deg;
        if (!edge || !now || !from.angle_deg)
            continue;
        // The angle is relative to where the move began, and goes with the edge of that position:
        // from 30 degrees and now at 45, the edge is turned by 15.
        out.push_back({*t.centre, *edge, *now - *from.angle_deg});
    }
    return out;
}

std::vector<FrameTurnout> Sim::frame_turnouts() const {
    std::vector<FrameTurnout> out;
    out.reserve(layout.turnouts.size());
    for (std::size_t k = 0; k < layout.turnouts.size(); ++k) {
        const Turnout &t = layout.turnouts[k];
        // Relies on one state per turnout in the layout, as the loop is bounded by the layout
        // alone.
        const TurnoutState &st = turnouts[k];
        out.push_back({t.id, st.position < t.positions.size() ? t.positions[st.position].name : "?",
                       st.moving});
    }
    return out;
}

std::vector<FrameTable> Sim::frame_tables() const {
    std::vector<FrameTable> out;
    for (std::size_t l = 0; l < layout.tables.size() && l < tables.size(); ++l) {
        const Table &t = layout.tables[l];
        // The name comes from the current position while the angle comes from the pose, so during
        // a move the angle can lie between positions.
        const std::size_t c = tables[l].current;
        TablePose pose = table_position(l);
        out.push_back({t.id, c < t.positions.size() ? t.positions[c].name : "?", pose.angle_deg,
                       pose.moving});
    }
    return out;
}

std::vector<FrameCable> Sim::frame_cable_cars() const {
    std::vector<FrameCable> out;
    for (std::size_t k = 0; k < layout.cable_cars.size() && k < cable_cars.size(); ++k) {
        CableCabins c = cable_car_cabins(k);
        FrameCable f{layout.cable_cars[k].id, {}, c.running};
        for (const Vec3 &p : c.cabins)
            f.cabins.push_back({round_to(p.x, 10), round_to(p.y, 10), round_to(p.z, 10)});
        out.push_back(std::move(f));
    }
    return out;
}

// Names each lit output as module id, dot, output name.
std::vector<std::string> Sim::ir_lit() const {
    std::vector<std::string> out;
    for (std::size_t m = 0; m < layout.ir_modules.size(); ++m)
        for (std::size_t o = 0; o < layout.ir_modules[m].outputs.size(); ++o)
            if (ir_output_lit(m, o))
                out.push_back(layout.ir_modules[m].id + "." + layout.ir_modules[m].outputs[o].name);
    return out;
}

Frame Sim::frame(bool running, double time_factor) const {
    Frame f;
    // Simulated time, not real time: 250 ticks of 20 ms give 5000 ms, whatever the time factor.
    f.sim_time_ms = tick_count * config.tick_ms;
    f.running = running;
    f.time_factor = time_factor;
    f.power = power_on();
    // Worked out once per frame, before the trains, so that all vehicles are placed with the same
    // table angles.
    const std::vector<TurnedTable> turned = turning_tables();
    f.trains.reserve(trains.size());
    for (const SimTrain &t : trains)
        f.trains.push_back(FrameTrain::from_train(*this, turned, t));
    f.turnouts = frame_turnouts();
    // Uses the reported state, the same one that active_sensor_addresses reads, so both agree on
    // which sections are occupied.
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        if (section_reported[i])
            f.occupied.push_back(layout.sections[i].id);
    f.signals = frame_signals();
    for (std::size_t o = 0; o < layout.outputs.size(); ++o)
        if (outputs_on[o])
            f.lights.push_back(layout.outputs[o].id);
    f.tables = frame_tables();
    f.cable_cars = frame_cable_cars();
    f.cars.reserve(cars.size());
    for (const SimCar &c : cars)
        f.cars.push_back(frame_car(c));
    f.ir_lit = ir_lit();
    f.ir_states = frame_ir_states();
    f.barriers_down.assign(barriers_down.begin(), barriers_down.end());
    return f;
}

std::vector<std::pair<std::string, std::string>> Sim::frame_ir_states() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t m = 0; m < layout.ir_modules.size() && m < ir_module_states.size(); ++m)
        out.emplace_back(layout.ir_modules[m].id, ir_state_name(m));
    return out;
}

FrameCar Sim::frame_car(const SimCar &c) const {
    FrameCar f;
    f.id = c.id;
    f.vehicle = c.vehicle.id;
    const IndexedPos at = c.route.front_pos(index);
    // The height at the car's front position on its route serves all its points, those of the
    // trailers too.
    const double z = layout.edges[at.edge].height_at(at.offset_mm);
    auto point = [z](Vec2 p) {
        return Point{round_to(p.x, 100), round_to(p.y, 100), round_to(z, 100)};
    };
    const Vec2 u = c.heading();
    // The vehicle must have at least one link.
    const Link &first = c.vehicle.links.front();
    // The axle lies behind the front by the overhang, and the rear follows from the whole length:
    // with the axle at 100, an overhang of 15 and a length of 60 along the heading, the front is
    // at 115 and the rear at 55.
    const Vec2 front = c.front_axle + u * first.front_overhang_mm;
    f.front = point(front);
    f.rear = point(front - u * first.length_mm);
    const std::vector<Quad> bodies = c.body_poses(0);
    // Body 0 is the leading one, covered by front and rear above. For the others, the middle of
    // corners 0 and 1 gives one end and the middle of corners 2 and 3 the other.
    for (std::size_t k = 1; k < bodies.size(); ++k)
        f.trailers.push_back({point((bodies[k][0] + bodies[k][1]) * 0.5),
                              point((bodies[k][2] + bodies[k][3]) * 0.5)});
    f.steering_deg = round_to(c.steering_deg, 10);
    f.speed_mm_s = round_to(c.speed_mm_s, 10);
    f.state = std::string(c.state_name());
    f.functions.assign(c.functions.begin(), c.functions.end());
    return f;
}

// True only if no train or car has any speed and no turnout, table or cable car is in motion.
// Speeds are compared with exactly 0, so even a crawling train counts as moving.
bool Sim::is_idle() const {
    for (const SimTrain &t : trains)
        if (t.speed_mm_s != 0)
            return false;
    for (const SimCar &c : cars)
        if (c.speed_mm_s != 0)
            return false;
    for (const TurnoutState &t : turnouts)
        if (t.moving)
            return false;
    for (const TableState &t : tables)
        if (t.moving)
            return false;
    for (const CableCarState &c : cable_cars)
        if (c.running)
            return false;
    return true;
}

std::vector<std::uint16_t> Sim::active_sensor_addresses() const {
    std::vector<std::uint16_t> out;
    // Sections and point sensors without an address are skipped, as there is nothing to report
    // them under.
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        if (section_reported[i] && layout.sections[i].address)
            out.push_back(*layout.sections[i].address);
    for (std::size_t i = 0; i < layout.point_sensors.size(); ++i)
        if (point_sensor_active[i] && layout.point_sensors[i].address)
            out.push_back(*layout.point_sensors[i].address);
    // Table feedback entries are added as they stand; being in the list is enough to count as
    // active.
    for (const TableFeedback &fb : table_feedback)
        for (const FeedbackEntry &e : fb.entries)
            out.push_back(e.address);
    // unique removes only neighbours that are equal, so the sort has to come first: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7. An address shared by several sensors thus appears once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace cv::sim
