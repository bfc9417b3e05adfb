#include "cv/server/core_sim.hpp"

#include "cv/server/queries.hpp"
#include "cv/sim/frame.hpp"
#include "cv/sim/layout_view.hpp"

namespace cv::server {

namespace {

protocol::Point point(const Vec3 &v) { return {v.x, v.y, v.z}; }

protocol::FrameTrain wire_train(const sim::FrameTrain &t) {
    protocol::FrameTrain out{t.id, t.speed_mm_s, t.backwards, t.headlights, {}};
    for (const sim::FrameVehicle &v : t.vehicles) {
        protocol::FrameVehicle w;
        w.id = v.id;
        w.detected = v.detected;
        for (const sim::FrameInterval &iv : v.intervals)
            w.intervals.push_back({iv.edge, iv.from_mm, iv.to_mm});
        if (v.front)
            w.front = point(*v.front);
        if (v.rear)
            w.rear = point(*v.rear);
        for (const Vec3 &j : v.joints)
            w.joints.push_back(point(j));
        w.reversed = v.reversed;
        out.vehicles.push_back(std::move(w));
    }
    return out;
}

} // namespace

void CoreSim::tick() { sim_.tick(); }

protocol::Frame CoreSim::frame(bool running, double time_factor) const {
    const sim::Frame in = sim_.frame(running, time_factor);
    protocol::Frame f;
    f.sim_time_ms = in.sim_time_ms;
    f.running = in.running;
    f.time_factor = in.time_factor;
    f.power = in.power;
    for (const sim::FrameTrain &t : in.trains)
        f.trains.push_back(wire_train(t));
    for (const sim::FrameTurnout &t : in.turnouts)
        f.turnouts.push_back({t.id, t.position, t.pending});
    f.occupied = in.occupied;
    f.signals = in.signals;
    f.lights = in.lights;
    for (const sim::FrameTable &t : in.tables)
        f.tables.push_back({t.id, t.position, t.angle_deg, t.moving});
    for (const sim::FrameCable &c : in.cable_cars) {
        protocol::FrameCable w{c.id, {}, c.running};
        for (const Vec3 &p : c.cabins)
            w.cabins.push_back(point(p));
        f.cable_cars.push_back(std::move(w));
    }
    for (const sim::FrameCar &c : in.cars) {
        protocol::FrameCar w;
        w.id = c.id;
        w.vehicle = c.vehicle;
        w.front = point(c.front);
        w.rear = point(c.rear);
        for (const auto &[front, rear] : c.trailers)
            w.trailers.push_back({point(front), point(rear)});
        w.steering_deg = c.steering_deg;
        w.speed_mm_s = c.speed_mm_s;
        w.state = c.state;
        w.functions = c.functions;
        f.cars.push_back(std::move(w));
    }
    f.ir_lit = in.ir_lit;
    f.ir_states = in.ir_states;
    f.barriers_down = in.barriers_down;
    return f;
}

json::Value CoreSim::state_json() const { return sim_.state_report(); }
json::Value CoreSim::layout_summary() const { return sim_.layout_summary(); }
json::Value CoreSim::geometry() const { return sim::view::layout_json(sim_); }

Result<std::vector<std::string>> CoreSim::push(const std::optional<std::string> &train) {
    return sim_.push_train(train);
}

Result<sim::Realism> CoreSim::patch_realism(const json::Value &args) const {
    return sim::Realism::patch(sim_.realism, args);
}

json::Value CoreSim::realism_json(const sim::Realism &r) const { return r.to_json(); }

Status CoreSim::place_with_trains(const TrainsFile &trains, const Placement &p) {
    if (auto e = sim_.place_with_trains(trains, p))
        return fail(sim::to_text(*e));
    return {};
}

Status CoreSim::place_road_vehicles(const TrainsFile &trains) {
    if (auto e = sim_.place_road_vehicles(trains))
        return fail(sim::to_text(*e));
    return {};
}

Result<std::unique_ptr<Simulator>> CoreSimBuilder::build(Layout layout, const sim::SimConfig &config) const {
    auto s = sim::Sim::create(std::move(layout), config);
    if (!s.ok())
        return s.take_error();
    return std::unique_ptr<Simulator>(std::make_unique<CoreSim>(std::move(*s)));
}

} // namespace cv::server
