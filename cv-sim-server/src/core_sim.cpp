#include "cv/server/core_sim.hpp"

#include "cv/server/queries.hpp"
#include "cv/sim/frame.hpp"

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
    protocol::Frame f;
    f.sim_time_ms = sim_.tick_count * sim_.config.tick_ms;
    f.running = running;
    f.time_factor = time_factor;
    f.power = sim_.power_on();
    for (const sim::SimTrain &t : sim_.trains)
        f.trains.push_back(wire_train(sim::FrameTrain::from_train(sim_, {}, t)));
    f.signals = sim_.frame_signals();
    return f;
}

json::Value CoreSim::state_json() const { return error_object("state: not built yet"); }
json::Value CoreSim::layout_summary() const { return error_object("layout: not built yet"); }
json::Value CoreSim::geometry() const { return error_object("geometry: not built yet"); }

Result<std::vector<std::string>> CoreSim::push(const std::optional<std::string> &) {
    return fail("push: not built yet");
}

Result<sim::Realism> CoreSim::patch_realism(const json::Value &) const {
    return fail("test_mode: not built yet");
}

json::Value CoreSim::realism_json(const sim::Realism &) const { return error_object("test_mode: not built yet"); }

Status CoreSim::place_with_trains(const TrainsFile &trains, const Placement &p) {
    if (auto e = sim_.place_with_trains(trains, p))
        return fail(sim::to_text(*e));
    return {};
}

Status CoreSim::place_road_vehicles(const TrainsFile &) { return {}; }

Result<std::unique_ptr<Simulator>> CoreSimBuilder::build(Layout layout, const sim::SimConfig &config) const {
    auto s = sim::Sim::create(std::move(layout), config);
    if (!s.ok())
        return s.take_error();
    return std::unique_ptr<Simulator>(std::make_unique<CoreSim>(std::move(*s)));
}

} // namespace cv::server
