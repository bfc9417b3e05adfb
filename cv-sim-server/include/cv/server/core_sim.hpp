#pragma once
// The simulator library's `Sim` behind the server's Simulator interface.
// "geometry" answers the simulation view's layout document with the
// construction frames under "frames" when there are any.

#include <memory>

#include "cv/server/simulator.hpp"
#include "cv/sim/lib.hpp"

namespace cv {
struct Ground;
}

namespace cv::server {

class CoreSim final : public Simulator {
public:
    explicit CoreSim(sim::Sim s) : sim_(std::move(s)) {}

    // Whoever takes the simulator to change it in place (the editor's
    // window: a turnout clicked, a car's speed) changes its state serial;
    // readers take the const one.
    sim::Sim &core() {
        serial_ = new_state_serial();
        return sim_;
    }
    const sim::Sim &core() const { return sim_; }
    u64 state_serial() const override { return serial_; }

    const sim::SimConfig &config() const override { return sim_.config; }
    u64 tick_count() const override { return sim_.tick_count; }
    const sim::EventLog &events() const override { return sim_.events; }
    const Layout &layout() const override { return sim_.layout; }
    const TrainsFile &trains() const override { return sim_.trains_file; }
    std::map<std::optional<std::string>, bool> power_map() const override { return sim_.power_by_central; }
    std::vector<sim::ActiveSensor> sensor_states() const override { return sim_.active_sensors(); }
    void tick() override;
    void command(const sim::Command &c, const std::optional<std::string> &interface) override {
        core().command(c, interface);
    }
    sim::Frame frame(bool running, double time_factor) const override {
        return sim_.frame(running, time_factor);
    }
    json::Value state_json() const override;
    json::Value state_json_with(json::Object members) const override;
    json::Value layout_summary() const override;
    json::Value geometry() const override;
    GeometryApart geometry_apart() const override;
    std::shared_ptr<const GroundMesh> geometry_mesh() const override;
    std::vector<Placement> placements() const override { return sim_.placements(); }
    std::vector<TablePlacement> table_placements() const override {
        return sim_.table_placements();
    }
    Result<json::Value> place_in_block(const std::string &train, const std::string &block,
                                       const std::string &facing, double distance_mm) override {
        return core().place_in_block(train, block, facing, distance_mm);
    }
    Result<std::vector<std::string>> push(const std::optional<std::string> &train) override;
    const sim::Realism &realism() const override { return sim_.realism; }
    void set_realism(const sim::Realism &r) override { core().set_realism(r); }
    Result<sim::Realism> patch_realism(const json::Value &args) const override;
    json::Value realism_json(const sim::Realism &r) const override;
    void set_trains(const TrainsFile &trains) override { core().set_trains(trains); }
    Status place_with_trains(const TrainsFile &trains, const Placement &p) override;
    Status place_road_vehicles(const TrainsFile &trains) override;
    void step_sensors() override { core().step_sensors(); }

private:
    // "frames" into the view document, when the layout has any, standing
    // on `ground`, the document's (none: the layout's, from the process's
    // cache).
    void add_frames(json::Value &doc, std::shared_ptr<const Ground> ground = nullptr) const;

    sim::Sim sim_;
    u64 serial_ = new_state_serial();
};

// Builds CoreSims with `Sim::create`.
class CoreSimBuilder final : public SimBuilder {
public:
    Result<std::unique_ptr<Simulator>> build(Layout layout, const sim::SimConfig &config) const override;
    // The junctions' fouling areas a `CoreSim` before measured are kept.
    Result<std::unique_ptr<Simulator>> build_after(Layout layout, const sim::SimConfig &config,
                                                   const Simulator &previous) const override;
};

} // namespace cv::server
