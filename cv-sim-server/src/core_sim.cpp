#include "cv/server/core_sim.hpp"

#include "cv/server/queries.hpp"
#include "cv/sim/layout_view.hpp"

namespace cv::server {

void CoreSim::tick() { sim_.tick(); }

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
