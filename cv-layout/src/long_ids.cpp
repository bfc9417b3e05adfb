/*
 * Finds records whose id exceeds the byte limit, in a layout or a trains file, and words the
 * messages about them. Both searches run one template over each list in turn, so results come
 * grouped by list and, within a list, in record order.
 */
#include "cv/layout/long_ids.hpp"

#include <fmt/format.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv {

namespace {

// Length counts bytes, not characters, and an id exactly at the limit passes. The place is written
// as key and zero-based index, so the fourth node gives nodes[3].id.
template <class R> void add_long(std::vector<LongId> &out, std::string_view key, const std::vector<R> &records) {
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].id.size() > kMaxIdBytes)
            out.push_back({fmt::format("{}[{}].id", key, i), records[i].id});
}

} // namespace

std::string id_too_long_text(std::size_t bytes) {
    return fmt::format("an id has at most {} bytes, this one {}", kMaxIdBytes, bytes);
}

std::vector<LongId> long_ids(const Layout &l) {
    std::vector<LongId> out;
    add_long(out, "nodes", l.nodes);
    add_long(out, "edges", l.edges);
    add_long(out, "turnouts", l.turnouts);
    add_long(out, "tables", l.tables);
    add_long(out, "gaps", l.gaps);
    add_long(out, "sections", l.sections);
    add_long(out, "point_sensors", l.point_sensors);
    add_long(out, "signals", l.signals);
    add_long(out, "blocks", l.blocks);
    add_long(out, "buildings", l.buildings);
    add_long(out, "scenes", l.scenes);
    add_long(out, "hatches", l.hatches);
    add_long(out, "cable_cars", l.cable_cars);
    add_long(out, "magnets", l.magnets);
    add_long(out, "ir_modules", l.ir_modules);
    add_long(out, "photos", l.photos);
    add_long(out, "outputs", l.outputs);
    add_long(out, "bridges", l.bridges);
    add_long(out, "modules", l.modules);
    add_long(out, "templates", l.templates);
    // The dotted key carries the nesting into the reported place, as in plan_edits.flex[0].id.
    add_long(out, "plan_edits.flex", l.plan_edits.flex);
    add_long(out, "plan_edits.added", l.plan_edits.added);
    return out;
}

std::vector<LongId> long_ids(const TrainsFile &t) {
    std::vector<LongId> out;
    add_long(out, "vehicles", t.vehicles);
    add_long(out, "consists", t.consists);
    add_long(out, "road_vehicles", t.road_vehicles);
    add_long(out, "car_placements", t.car_placements);
    return out;
}

// Words a finding from the searches above, naming its place and its size in bytes.
std::string long_id_text(const LongId &id) {
    return fmt::format("{} has {} bytes, more than the {} a new id may have", id.where, id.id.size(), kMaxIdBytes);
}

} // namespace cv
