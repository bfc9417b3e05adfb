/*
 * Puts the simulator library's `Sim` behind the server's `Simulator` interface, handing calls on
 * and turning the library's answers into the `Result`, `Status` and JSON the server expects. The
 * geometry is made in two steps: the library's view of the layout first, then `add_frames` puts
 * the construction frames into the same document. The builder creates the `Sim` and moves it into
 * a new `CoreSim`, which owns it from then on.
 */
#include "cv/server/core_sim.hpp"

#include "cv/edit/frames.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/server/queries.hpp"
#include "cv/sim/layout_view.hpp"

#include <atomic>

namespace cv::server {

// One counter serves the whole process, so two simulators never share a serial. `fetch_add`
// returns the value before the addition, hence the + 1: the first call gives 1. Relaxed order is
// enough, as the number only has to be unique and publishes no other data.
u64 new_state_serial() {
    static std::atomic<u64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CoreSim::tick() { core().tick(); }

json::Value CoreSim::state_json() const { return sim_.state_report(); }
json::Value CoreSim::state_json_with(json::Object members) const { return sim_.state_report(members); }
json::Value CoreSim::layout_summary() const { return sim_.layout_summary(); }
namespace {

json::Value obj(std::vector<json::Member> members) { return json::Value(json::make_object(std::move(members))); }

// The construction frames as solids of the construction's frame thickness.
json::Array frames_json(const Layout &l, const HeightField *ground) {
    const double thickness = l.settings.effective_construction().frame_thickness_mm;
    json::Array list;
    for (const edit::TerrainFrame &f : edit::frames::terrain_frames(l, ground)) {
        edit::FrameSolid solid = f.solid(thickness);
        json::Array points, triangles;
        for (const Vec3 &p : solid.points)
            points.push_back(obj({{"x", p.x}, {"y", p.y}, {"z", p.z}}));
        // The corner indices go into one flat list, triangle after triangle: (0, 1, 2) and (0, 2,
        // 3) become 0, 1, 2, 0, 2, 3.
        for (const auto &t : solid.triangles)
            for (std::size_t i : t)
                triangles.emplace_back(static_cast<std::uint64_t>(i));
        list.push_back(obj({{"id", f.name}, {"points", json::Value(std::move(points))},
                            {"triangles", json::Value(std::move(triangles))}}));
    }
    return list;
}

} // namespace

// The view and the frames stand on one ground, kept while the layout
// stays as it is.
void CoreSim::add_frames(json::Value &doc, std::shared_ptr<const Ground> ground) const {
    const Layout &l = sim_.layout;
    if (l.terrain && !ground)
        ground = shared_ground(l);
    // Points into `ground`, which the parameter keeps alive until the frames are built. Null for a
    // layout without terrain when the caller passed no ground.
    const HeightField *g = ground ? &ground->field : nullptr;
    // A layout without frames answers the view alone.
    if (json::Array frames = frames_json(l, g); !frames.empty() && doc.is_object())
        json::set_member(doc.as_object(), "frames", json::Value(std::move(frames)));
}

json::Value CoreSim::geometry() const {
    json::Value doc = sim::view::layout_json(sim_);
    add_frames(doc);
    return doc;
}

Simulator::GeometryApart CoreSim::geometry_apart() const {
    sim::view::ViewApart view = sim::view::layout_json_apart(sim_);
    // Hands on the ground the view was made from, so that the frames stand on that one; it has to
    // happen before the document is moved into the result.
    add_frames(view.doc, std::move(view.ground));
    return {std::move(view.doc), std::move(view.mesh)};
}

std::shared_ptr<const GroundMesh> CoreSim::geometry_mesh() const {
    return sim::view::ground_mesh(sim_);
}

Result<std::vector<std::string>> CoreSim::push(const std::optional<std::string> &train) {
    return core().push_train(train);
}

Result<sim::Realism> CoreSim::patch_realism(const json::Value &args) const {
    return sim::Realism::patch(sim_.realism, args);
}

json::Value CoreSim::realism_json(const sim::Realism &r) const { return r.to_json(); }

Status CoreSim::place_with_trains(const TrainsFile &trains, const Placement &p) {
    // The library gives back an error or nothing, so a value here means failure.
    if (auto e = core().place_with_trains(trains, p))
        return fail(sim::to_text(*e));
    return {};
}

Status CoreSim::place_road_vehicles(const TrainsFile &trains) {
    if (auto e = core().place_road_vehicles(trains))
        return fail(sim::to_text(*e));
    return {};
}

Result<std::unique_ptr<Simulator>> CoreSimBuilder::build(Layout layout, const sim::SimConfig &config) const {
    auto s = sim::Sim::create(std::move(layout), config);
    if (!s.ok())
        return s.take_error();
    return std::unique_ptr<Simulator>(std::make_unique<CoreSim>(std::move(*s)));
}

Result<std::unique_ptr<Simulator>> CoreSimBuilder::build_after(Layout layout, const sim::SimConfig &config,
                                                               const Simulator &previous) const {
    const auto *core = dynamic_cast<const CoreSim *>(&previous);
    // The cast gives null when `previous` is another kind of simulator; the `Sim` is then created
    // with no earlier core to take over from, instead of failing.
    auto s = sim::Sim::create(std::move(layout), config, core ? &core->core() : nullptr);
    if (!s.ok())
        return s.take_error();
    return std::unique_ptr<Simulator>(std::make_unique<CoreSim>(std::move(*s)));
}

} // namespace cv::server
