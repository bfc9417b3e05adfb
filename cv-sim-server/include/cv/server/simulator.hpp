#pragma once
// The running simulation as the server uses it. The server owns one and
// ticks it; `CoreSim` (core_sim.hpp) puts the simulator library's `Sim`
// behind it, and tests script their own.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/event_log.hpp"
#include "cv/sim/frame.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/realism.hpp"

namespace cv {
struct GroundMesh;
}

namespace cv::server {

// A serial no simulator of this process has given before; thread-safe.
u64 new_state_serial();

class Simulator {
public:
    virtual ~Simulator() = default;

    // Changes whenever the state `state_json` reports may have changed, and
    // is never the same for two simulators that differ: two reads that give
    // the same serial give the same report. A simulator that does not follow
    // its changes gives a new serial each time.
    virtual u64 state_serial() const { return new_state_serial(); }

    virtual const sim::SimConfig &config() const = 0;
    virtual u64 tick_count() const = 0;
    // Ordered and append-only, with indices from the first event ever
    // logged; only the latest events are held.
    virtual const sim::EventLog &events() const = 0;
    virtual const Layout &layout() const = 0;
    virtual const TrainsFile &trains() const = 0;
    // Track power per central (none: no central); in key order.
    virtual std::map<std::optional<std::string>, bool> power_map() const = 0;
    // The active sensors, by interface (none first) and address.
    virtual std::vector<sim::ActiveSensor> sensor_states() const = 0;

    // One tick of `config().tick_ms`; its events are appended to the log.
    virtual void tick() = 0;
    // Never fails: what cannot be done becomes an Ignored event.
    virtual void command(const sim::Command &c, const std::optional<std::string> &interface) = 0;

    virtual sim::Frame frame(bool running, double time_factor) const = 0;
    // The state object ("layout", "time_ms", "power", ...), the layout
    // summary and the layout's geometry view, as key-ordered JSON objects.
    virtual json::Value state_json() const = 0;
    // The state object with `members` put in, a member of a key it has in
    // place of its own, as `json::set_member` puts each into a copy of it:
    // what the server answers to "state". A simulator whose report is built
    // here lays them out with it instead of copying the report.
    virtual json::Value state_json_with(json::Object members) const {
        json::Value report = state_json();
        if (!report.is_object())
            report = json::Value(json::Object{});
        json::Object &o = report.as_object();
        for (json::Member &m : members)
            json::set_member(o, m.key, std::move(m.value));
        return report;
    }
    virtual json::Value layout_summary() const = 0;
    virtual json::Value geometry() const = 0;
    // `geometry()` with the ground's mesh apart: the document without
    // "mesh" in "terrain", and the mesh its lists come from (none when the
    // document is whole), so that a document too large to send is never
    // held with them as JSON values (geometry_answer.hpp).
    struct GeometryApart {
        json::Value doc;
        std::shared_ptr<const GroundMesh> mesh;
    };
    virtual GeometryApart geometry_apart() const { return {geometry(), nullptr}; }
    // The mesh of `geometry_apart` alone, for the pages of its lists.
    virtual std::shared_ptr<const GroundMesh> geometry_mesh() const { return nullptr; }

    virtual std::vector<Placement> placements() const = 0;
    // The tables off their default position, as a trains file keeps them;
    // none for a simulator without tables.
    virtual std::vector<TablePlacement> table_placements() const { return {}; }
    [[nodiscard]] virtual Result<json::Value> place_in_block(const std::string &train,
                                                             const std::string &block,
                                                             const std::string &facing,
                                                             double distance_mm) = 0;
    // The trains pushed: every held one, or only `train` when it is held.
    [[nodiscard]] virtual Result<std::vector<std::string>> push(const std::optional<std::string> &train) = 0;

    virtual const sim::Realism &realism() const = 0;
    virtual void set_realism(const sim::Realism &r) = 0;
    // The settings changed by the members of `args`, or why not.
    [[nodiscard]] virtual Result<sim::Realism> patch_realism(const json::Value &args) const = 0;
    virtual json::Value realism_json(const sim::Realism &r) const = 0;

    virtual void set_trains(const TrainsFile &trains) = 0;
    // Places a consist of `trains`; the error text when it cannot.
    [[nodiscard]] virtual Status place_with_trains(const TrainsFile &trains, const Placement &p) = 0;
    // Puts every road vehicle of `trains` on its guide.
    [[nodiscard]] virtual Status place_road_vehicles(const TrainsFile &trains) = 0;
    // The sensors take the states the placed trains give them, as at the
    // start before the first tick.
    virtual void step_sensors() = 0;
};

// Builds a simulator of a layout, as the server does when it rebuilds.
class SimBuilder {
public:
    virtual ~SimBuilder() = default;
    [[nodiscard]] virtual Result<std::unique_ptr<Simulator>> build(Layout layout,
                                                                   const sim::SimConfig &config) const = 0;
    // The same after an edit of the plan `previous` simulates: a builder
    // may take over from it what the edit left as it was, the result being
    // what `build` gives.
    [[nodiscard]] virtual Result<std::unique_ptr<Simulator>> build_after(
        Layout layout, const sim::SimConfig &config, const Simulator &previous) const {
        (void)previous;
        return build(std::move(layout), config);
    }
};

} // namespace cv::server
