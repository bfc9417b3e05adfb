#include "cv/sim/frame.hpp"

#include <algorithm>
#include <compare>

#include "cv/sim/lib.hpp"

namespace cv::sim {

FrameVehicle FrameVehicle::from_vehicle(const Sim &sim, std::span<const TurnedTable> turned,
                                        const SimTrain &train, const TrainVehicle &vehicle) {
    const double a = vehicle.offset_mm, l = vehicle.length_mm, b = a + l;
    FrameVehicle out;
    out.id = vehicle.id;
    out.detected = vehicle.detected;
    out.reversed = vehicle.reversed;
    out.front = point_behind_front(train.path, sim.index, sim.layout, a, turned);
    out.rear = point_behind_front(train.path, sim.index, sim.layout, b, turned);
    for (const EdgeInterval &iv : train.path.intervals_between(sim.index, a, b))
        out.intervals.push_back({sim.layout.edges[iv.edge].id, iv.from_mm, iv.to_mm});
    std::vector<double> joints = vehicle.joints;
    if (vehicle.reversed)
        for (double &j : joints)
            j = l - j;
    std::sort(joints.begin(), joints.end(),
              [](double x, double y) { return std::strong_order(x, y) < 0; });
    for (double j : joints)
        if (auto p = point_behind_front(train.path, sim.index, sim.layout, a + j, turned))
            out.joints.push_back(*p);
    return out;
}

FrameTrain FrameTrain::from_train(const Sim &sim, std::span<const TurnedTable> turned,
                                  const SimTrain &train) {
    FrameTrain out;
    out.id = train.name;
    out.speed_mm_s = train.speed_mm_s;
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
        out.emplace_back(layout.signals[k].id, a < aspects.size() ? aspects[a].name : "");
    }
    return out;
}

std::vector<bool> Sim::unpowered_sections() const {
    std::vector<bool> out(layout.sections.size(), false);
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const auto &power = layout.sections[i].power;
        if (!power)
            continue;
        if (power->kind == SectionPowerKind::signal) {
            out[i] = signal_aspect_name(power->id) == "Hp0";
            continue;
        }
        for (std::size_t o = 0; o < layout.outputs.size(); ++o)
            if (layout.outputs[o].id == power->id) {
                out[i] = !outputs_on[o];
                break;
            }
    }
    return out;
}

} // namespace cv::sim
