#include "cv/sim/view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "cv/layout/consist.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

// Members moved in, not copied as an initializer list would: the reports
// nest large lists.
class Fields {
  public:
    // Sized for the members it will get: the report holds thousands of
    // small objects, and their memory is most of its cost.
    explicit Fields(std::size_t members = 12) { members_.reserve(members); }
    Fields &add(std::string key, json::Value value) {
        members_.push_back({std::move(key), std::move(value)});
        return *this;
    }
    // Keys are added in byte order, each once; anything else is sorted.
    json::Value done() {
        for (std::size_t i = 1; i < members_.size(); ++i)
            if (!(members_[i - 1].key < members_[i].key))
                return json::make_object(std::move(members_));
        return json::Value(std::move(members_));
    }

  private:
    json::Object members_;
};

json::Value text_or_null(const std::optional<std::string> &s) {
    return s ? json::Value(*s) : json::Value(nullptr);
}

json::Value address_or_null(const std::optional<std::uint16_t> &a) {
    return a ? json::Value(static_cast<unsigned>(*a)) : json::Value(nullptr);
}

json::Value texts(const std::vector<std::string> &list) {
    json::Array out;
    out.reserve(list.size());
    for (const std::string &s : list)
        out.emplace_back(s);
    return out;
}

double tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

// An end of a train: the edge, the offset from end A to a tenth, the way it faces.
json::Value track_pos_json(const Sim &sim, std::size_t edge, double offset_from_a, bool b_to_a) {
    return Fields(3)
        .add("edge", sim.layout.edges[edge].id)
        .add("heading", json::name(b_to_a ? Dir::BtoA : Dir::AtoB))
        .add("offset_mm", tenth(offset_from_a))
        .done();
}

bool touch(const EdgeInterval &a, const EdgeInterval &b) {
    return a.edge == b.edge && a.to_mm - 1e-6 > b.from_mm && a.from_mm < b.to_mm - 1e-6;
}

// The sections (in layout order) and blocks (in block order) a train's
// stretches touch, found through the by-edge tables.
struct Occupancy {
    std::vector<std::size_t> sections;
    std::vector<std::size_t> blocks;
};

Occupancy occupancy_of(const Sim &sim, const std::vector<EdgeInterval> &str) {
    Occupancy o;
    for (const EdgeInterval &x : str) {
        for (const SectionSpan &sp : sim.sections_by_edge[x.edge])
            if (touch(x, EdgeInterval{x.edge, sp.from_mm, sp.to_mm}))
                o.sections.push_back(sp.section);
        for (const OwnedSpan &b : sim.block_spans_by_edge[x.edge])
            if (touch(x, EdgeInterval{x.edge, b.from_mm, b.to_mm}))
                o.blocks.push_back(b.owner);
    }
    for (std::vector<std::size_t> *v : {&o.sections, &o.blocks}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    return o;
}

json::Value train_entry(const Sim &sim, const SimTrain &t, const Occupancy &occ) {
    // Directions are kept relative to the train's front; a loco that faces
    // backwards in its consist reads them as its own.
    const bool flip = t.loco && t.loco_reversed;
    std::string motion = "stopped";
    if (t.speed_mm_s > 0)
        motion = t.forward != flip ? "forward" : "reverse";

    const PathStep &front = t.path.steps.back();
    const PathStep &rear = t.path.steps.front();
    const double front_len = sim.index.edge_lengths[front.edge];
    const double rear_len = sim.index.edge_lengths[rear.edge];
    const double fx = front.reversed ? front_len - t.path.front_mm : t.path.front_mm;
    const double rx = rear.reversed ? rear_len - t.path.rear_mm : t.path.rear_mm;

    json::Array sections;
    sections.reserve(occ.sections.size());
    for (std::size_t i : occ.sections)
        sections.emplace_back(sim.layout.sections[i].id);
    json::Array blocks;
    blocks.reserve(occ.blocks.size());
    for (std::size_t b : occ.blocks)
        blocks.emplace_back(sim.blocks[b].name);
    json::Array vehicles;
    vehicles.reserve(t.vehicles.size());
    for (const TrainVehicle &v : t.vehicles)
        vehicles.push_back(Fields(4)
                               .add("detected", v.detected)
                               .add("id", v.id)
                               .add("length_mm", v.length_mm)
                               .add("loco", v.is_loco)
                               .done());
    json::Object functions;
    for (const auto &[f, on] : t.functions)
        functions.push_back({std::to_string(f), on});
    std::sort(functions.begin(), functions.end(),
              [](const json::Member &a, const json::Member &b) { return a.key < b.key; });

    return Fields(13)
        .add("address",
             t.loco ? json::Value(static_cast<unsigned>(t.loco->address)) : json::Value())
        .add("blocks", std::move(blocks))
        .add("front", track_pos_json(sim, front.edge, fx, front.reversed))
        .add("functions", std::move(functions))
        .add("id", t.name)
        .add("length_mm", t.length_mm)
        .add("motion", motion)
        .add("rear", track_pos_json(sim, rear.edge, rx, !rear.reversed))
        .add("sections", std::move(sections))
        .add("speed_mm_s", tenth(t.speed_mm_s))
        .add("stuck", t.stuck_since.has_value())
        .add("throttle", Fields(2)
                             .add("forward", t.wanted_forward != flip)
                             .add("percent", t.throttle_pct)
                             .done())
        .add("vehicles", std::move(vehicles))
        .done();
}

json::Value block_entry(const Sim &sim, const SimBlock &b, const Block &lb,
                        const std::vector<std::size_t> &trains_inside) {
    json::Array sections;
    bool reported = false;
    for (std::size_t s : b.sections) {
        sections.emplace_back(sim.layout.sections[s].id);
        reported = reported || sim.section_reported[s];
    }
    json::Array inside;
    for (std::size_t i : trains_inside)
        inside.emplace_back(sim.trains[i].name);
    const bool train = !inside.empty();
    const char *state = reported ? (train ? "occupied" : "occupied_without_train")
                                 : (train ? "undetected_train" : "free");
    return Fields(6)
        .add("id", b.name)
        .add("ov_id", text_or_null(lb.ov_id))
        .add("sections", std::move(sections))
        .add("sensors_report_occupied", reported)
        .add("state", state)
        .add("trains_inside", std::move(inside))
        .done();
}

json::Value turnout_entry(const Sim &sim, std::size_t k) {
    const Turnout &t = sim.layout.turnouts[k];
    const TurnoutState &st = sim.turnouts[k];
    json::Array ports;
    ports.reserve(t.ports.size());
    for (std::size_t p = 0; p < t.ports.size(); ++p) {
        const PortColor colour = p < st.port_colours.size() ? st.port_colours[p] : PortColor::red;
        ports.push_back(Fields(3)
                            .add("address", static_cast<unsigned>(t.ports[p].address))
                            .add("color", json::name(colour))
                            .add("interface", text_or_null(t.ports[p].interface))
                            .done());
    }
    return Fields(7)
        .add("id", t.id)
        .add("moving", st.moving)
        .add("ov_id", text_or_null(t.ov_id))
        .add("ports", std::move(ports))
        .add("position", st.position < t.positions.size() ? t.positions[st.position].name : "?")
        .add("rocrail_id", text_or_null(t.rocrail_id))
        .add("run_through", json::name(sim.turnout_trailing[k]))
        .done();
}

json::Value approach_json(const Approach &a) {
    return Fields().add("enter", texts(a.enter)).add("in", texts(a.in)).done();
}

// The driving locomotive's address: the lead when it is a locomotive, else
// the first locomotive the trains file knows.
json::Value consist_address(const TrainsFile &f, const Consist &c) {
    auto loco_of = [&](const ConsistVehicle &cv) -> const LocoSpec * {
        const Vehicle *v = vehicle_by_id(f, cv.vehicle);
        return v ? std::get_if<LocoSpec>(&v->kind) : nullptr;
    };
    if (c.lead && *c.lead < c.vehicles.size())
        if (const LocoSpec *spec = loco_of(c.vehicles[*c.lead]))
            return static_cast<unsigned>(spec->address);
    for (const ConsistVehicle &cv : c.vehicles)
        if (const LocoSpec *spec = loco_of(cv))
            return static_cast<unsigned>(spec->address);
    return nullptr;
}

} // namespace

json::Value view::port_states_json(const Turnout &turnout, const TurnoutState &state) {
    json::Array out;
    for (std::size_t k = 0; k < turnout.ports.size() && k < state.port_colours.size(); ++k) {
        const Port &p = turnout.ports[k];
        out.push_back(
            Fields()
                .add("address", static_cast<unsigned>(p.address))
                .add("color", json::name(state.port_colours[k]))
                .add("interface", p.interface ? json::Value(*p.interface) : json::Value(nullptr))
                .done());
    }
    return out;
}

json::Value Sim::state_report() const {
    // Sections and blocks are matched through the by-edge tables, which hold
    // the same stretches as the sections' intervals and the blocks' lists.
    json::Array train_list;
    train_list.reserve(trains.size());
    std::vector<std::vector<std::size_t>> inside(blocks.size());
    for (std::size_t i = 0; i < trains.size(); ++i) {
        const std::vector<EdgeInterval> str =
            trains[i].path.intervals_between(index, 0, trains[i].length_mm);
        const Occupancy occ = occupancy_of(*this, str);
        for (std::size_t b : occ.blocks)
            inside[b].push_back(i);
        train_list.push_back(train_entry(*this, trains[i], occ));
    }
    json::Array block_list;
    block_list.reserve(std::min(blocks.size(), layout.blocks.size()));
    for (std::size_t b = 0; b < blocks.size() && b < layout.blocks.size(); ++b)
        block_list.push_back(block_entry(*this, blocks[b], layout.blocks[b], inside[b]));
    json::Array turnout_list;
    turnout_list.reserve(layout.turnouts.size());
    for (std::size_t k = 0; k < layout.turnouts.size(); ++k)
        turnout_list.push_back(turnout_entry(*this, k));
    json::Array active;
    auto sensor = [](const auto &s, const char *kind) {
        return Fields(5)
            .add("address", address_or_null(s.address))
            .add("id", s.id)
            .add("interface", text_or_null(s.interface))
            .add("kind", kind)
            .add("ov_id", text_or_null(s.ov_id))
            .done();
    };
    for (std::size_t i = 0; i < layout.sections.size() && i < section_reported.size(); ++i)
        if (section_reported[i])
            active.push_back(sensor(layout.sections[i], "section"));
    for (std::size_t i = 0; i < layout.point_sensors.size() && i < point_sensor_active.size(); ++i)
        if (point_sensor_active[i])
            active.push_back(sensor(layout.point_sensors[i], "point"));
    json::Array centrals;
    for (const auto &[interface, on] : power_by_central)
        centrals.push_back(
            Fields(2).add("interface", text_or_null(interface)).add("on", on).done());

    Fields members;
    members.add("active_sensors", std::move(active))
        .add("blocks", std::move(block_list))
        .add("event_count", static_cast<std::uint64_t>(events.size()))
        .add("layout", layout.name)
        .add("power", power_on())
        .add("power_by_central", std::move(centrals))
        .add("test_mode", realism.to_json())
        .add("time_ms", static_cast<std::uint64_t>(tick_count * config.tick_ms))
        .add("trains", std::move(train_list))
        .add("turnouts", std::move(turnout_list));
    if (!cars.empty())
        members.add("cars", cars_json());
    return members.done();
}

json::Value Sim::cars_json() const {
    json::Array out;
    out.reserve(cars.size());
    for (const SimCar &c : cars) {
        const IndexedPos at = c.route.front_pos(index);
        json::Array functions;
        for (const std::string &f : c.functions)
            functions.emplace_back(f);
        Fields f;
        f.add("edge", layout.edges[at.edge].id)
            .add("functions", std::move(functions))
            .add("gap_mm", c.gap_mm ? json::Value(std::round(*c.gap_mm)) : json::Value(nullptr))
            .add("heading", json::name(at.heading))
            .add("held_by", text_or_null(c.held_by))
            .add("id", c.id)
            .add("keeping_distance_to", text_or_null(c.keeping_distance_to))
            .add("lane", c.lane ? json::Value(static_cast<std::uint64_t>(*c.lane))
                                : json::Value(nullptr))
            .add("limit_mm_s", c.limit_mm_s ? json::Value(*c.limit_mm_s) : json::Value(nullptr))
            .add("lost_guide", text_or_null(c.lost_guide))
            .add("odometer_mm", std::round(c.odometer_mm))
            .add("offset_mm", tenth(at.offset_mm))
            .add("speed_mm_s", tenth(c.speed_mm_s))
            .add("speed_set_mm_s", tenth(c.speed_set_mm_s))
            .add("state", std::string(c.state_name()))
            .add("steering_deg", tenth(c.steering_deg))
            .add("target_mm_s", tenth(c.target_speed()))
            .add("vehicle", c.vehicle.id);
        out.push_back(f.done());
    }
    return out;
}

json::Value Sim::layout_summary() const {
    json::Array block_list;
    for (std::size_t b = 0; b < blocks.size() && b < layout.blocks.size(); ++b) {
        double length = 0, unmonitored = 0;
        for (const BlockInterval &iv : block_intervals(*this, b)) {
            length += iv.to_mm - iv.from_mm;
            if (!iv.from_section)
                unmonitored += iv.to_mm - iv.from_mm;
        }
        json::Array sections;
        for (std::size_t s : blocks[b].sections) {
            const Section &sec = layout.sections[s];
            sections.push_back(Fields()
                                   .add("address", address_or_null(sec.address))
                                   .add("id", sec.id)
                                   .add("interface", text_or_null(sec.interface))
                                   .add("ov_id", text_or_null(sec.ov_id))
                                   .done());
        }
        json::Array ends;
        for (const BlockEnd &e : block_ends(*this, b))
            ends.push_back(e.to_json());
        const Block &lb = layout.blocks[b];
        block_list.push_back(Fields()
                                 .add("ends", std::move(ends))
                                 .add("id", blocks[b].name)
                                 .add("length_mm", std::round(length))
                                 .add("ov_id", text_or_null(lb.ov_id))
                                 .add("sections", std::move(sections))
                                 .add("side_a", approach_json(lb.side_a))
                                 .add("side_b", approach_json(lb.side_b))
                                 .add("unmonitored_mm", std::round(unmonitored))
                                 .done());
    }
    json::Array turnout_list;
    for (const Turnout &t : layout.turnouts) {
        json::Array positions;
        for (const TurnoutPosition &p : t.positions)
            positions.push_back(json::make_object(
                {{"leg", p.leg < t.legs.size() ? t.legs[p.leg].name : "?"}, {"name", p.name}}));
        turnout_list.push_back(Fields()
                                   .add("id", t.id)
                                   .add("ov_id", text_or_null(t.ov_id))
                                   .add("part_no", t.part_no)
                                   .add("positions", std::move(positions))
                                   .add("rocrail_id", text_or_null(t.rocrail_id))
                                   .done());
    }
    json::Array consist_list;
    for (const Consist &c : trains_file.consists)
        consist_list.push_back(Fields()
                                   .add("address", consist_address(trains_file, c))
                                   .add("id", c.id)
                                   .add("length_mm", consist_length(trains_file, c.id))
                                   .add("placed", train_by_name(c.id) != nullptr)
                                   .done());
    return Fields()
        .add("blocks", std::move(block_list))
        .add("consists", std::move(consist_list))
        .add("layout", layout.name)
        .add("turnouts", std::move(turnout_list))
        .done();
}

} // namespace cv::sim
