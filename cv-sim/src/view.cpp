#include "cv/sim/view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "cv/layout/consist.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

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
    return json::make_object({{"edge", sim.layout.edges[edge].id},
                              {"heading", b_to_a ? "BtoA" : "AtoB"},
                              {"offset_mm", tenth(offset_from_a)}});
}

bool touch(const EdgeInterval &a, const EdgeInterval &b) {
    return a.edge == b.edge && a.to_mm - 1e-6 > b.from_mm && a.from_mm < b.to_mm - 1e-6;
}

bool any_touch(const std::vector<EdgeInterval> &a, const std::vector<EdgeInterval> &b) {
    for (const EdgeInterval &x : a)
        for (const EdgeInterval &y : b)
            if (touch(x, y))
                return true;
    return false;
}

std::string_view trailing_name(Trailing t) {
    switch (t) {
    case Trailing::switch_over:
        return "switch_over";
    case Trailing::short_:
        return "short";
    case Trailing::merge:
        return "merge";
    }
    return "switch_over";
}

json::Value train_entry(const Sim &sim, const SimTrain &t, const std::vector<EdgeInterval> &str,
                        const std::vector<std::vector<EdgeInterval>> &section_str) {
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
    for (std::size_t i = 0; i < section_str.size(); ++i)
        if (any_touch(section_str[i], str))
            sections.emplace_back(sim.layout.sections[i].id);
    json::Array blocks;
    for (const SimBlock &b : sim.blocks)
        if (any_touch(b.intervals, str))
            blocks.emplace_back(b.name);
    json::Array vehicles;
    for (const TrainVehicle &v : t.vehicles)
        vehicles.push_back(json::make_object({{"detected", v.detected},
                                              {"id", v.id},
                                              {"length_mm", v.length_mm},
                                              {"loco", v.is_loco}}));
    json::Object functions;
    for (const auto &[f, on] : t.functions)
        functions.push_back({std::to_string(f), on});
    std::sort(functions.begin(), functions.end(),
              [](const json::Member &a, const json::Member &b) { return a.key < b.key; });

    return json::make_object({
        {"address", t.loco ? json::Value(static_cast<unsigned>(t.loco->address)) : json::Value()},
        {"blocks", std::move(blocks)},
        {"front", track_pos_json(sim, front.edge, fx, front.reversed)},
        {"functions", std::move(functions)},
        {"id", t.name},
        {"length_mm", t.length_mm},
        {"motion", motion},
        {"rear", track_pos_json(sim, rear.edge, rx, !rear.reversed)},
        {"sections", std::move(sections)},
        {"speed_mm_s", tenth(t.speed_mm_s)},
        {"stuck", t.stuck_since.has_value()},
        {"throttle", json::make_object({{"forward", t.wanted_forward != flip},
                                        {"percent", t.throttle_pct}})},
        {"vehicles", std::move(vehicles)},
    });
}

json::Value block_entry(const Sim &sim, const SimBlock &b, const Block &lb,
                        const std::vector<std::vector<EdgeInterval>> &train_str) {
    json::Array sections;
    bool reported = false;
    for (std::size_t s : b.sections) {
        sections.emplace_back(sim.layout.sections[s].id);
        reported = reported || sim.section_reported[s];
    }
    json::Array inside;
    for (std::size_t i = 0; i < sim.trains.size(); ++i)
        if (any_touch(train_str[i], b.intervals))
            inside.emplace_back(sim.trains[i].name);
    const bool train = !inside.empty();
    const char *state = reported ? (train ? "occupied" : "occupied_without_train")
                                 : (train ? "undetected_train" : "free");
    return json::make_object({{"id", b.name},
                              {"ov_id", text_or_null(lb.ov_id)},
                              {"sections", std::move(sections)},
                              {"sensors_report_occupied", reported},
                              {"state", state},
                              {"trains_inside", std::move(inside)}});
}

json::Value turnout_entry(const Sim &sim, std::size_t k) {
    const Turnout &t = sim.layout.turnouts[k];
    const TurnoutState &st = sim.turnouts[k];
    json::Array ports;
    for (std::size_t p = 0; p < t.ports.size(); ++p) {
        const bool green = p < st.port_colours.size() && st.port_colours[p] == PortColor::green;
        ports.push_back(json::make_object({{"address", static_cast<unsigned>(t.ports[p].address)},
                                           {"color", green ? "green" : "red"},
                                           {"interface", text_or_null(t.ports[p].interface)}}));
    }
    return json::make_object({
        {"id", t.id},
        {"moving", st.moving},
        {"ov_id", text_or_null(t.ov_id)},
        {"ports", std::move(ports)},
        {"position", st.position < t.positions.size() ? t.positions[st.position].name : "?"},
        {"rocrail_id", text_or_null(t.rocrail_id)},
        {"run_through", std::string(trailing_name(sim.turnout_trailing[k]))},
    });
}

json::Value approach_json(const Approach &a) {
    return json::make_object({{"enter", texts(a.enter)}, {"in", texts(a.in)}});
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
        out.push_back(json::make_object({
            {"address", static_cast<unsigned>(p.address)},
            {"color", state.port_colours[k] == PortColor::green ? "green" : "red"},
            {"interface", p.interface ? json::Value(*p.interface) : json::Value(nullptr)},
        }));
    }
    return out;
}

json::Value Sim::state_report() const {
    std::vector<std::vector<EdgeInterval>> section_str(layout.sections.size());
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        for (const Interval &iv : layout.sections[i].intervals)
            if (auto e = to_edge_interval(iv, index))
                section_str[i].push_back(*e);
    std::vector<std::vector<EdgeInterval>> train_str;
    train_str.reserve(trains.size());
    for (const SimTrain &t : trains)
        train_str.push_back(t.path.intervals_between(index, 0, t.length_mm));

    json::Array train_list;
    for (std::size_t i = 0; i < trains.size(); ++i)
        train_list.push_back(train_entry(*this, trains[i], train_str[i], section_str));
    json::Array block_list;
    for (std::size_t b = 0; b < blocks.size() && b < layout.blocks.size(); ++b)
        block_list.push_back(block_entry(*this, blocks[b], layout.blocks[b], train_str));
    json::Array turnout_list;
    for (std::size_t k = 0; k < layout.turnouts.size(); ++k)
        turnout_list.push_back(turnout_entry(*this, k));
    json::Array active;
    auto sensor = [](const auto &s, const char *kind) {
        return json::make_object({{"address", address_or_null(s.address)},
                                  {"id", s.id},
                                  {"interface", text_or_null(s.interface)},
                                  {"kind", kind},
                                  {"ov_id", text_or_null(s.ov_id)}});
    };
    for (std::size_t i = 0; i < layout.sections.size() && i < section_reported.size(); ++i)
        if (section_reported[i])
            active.push_back(sensor(layout.sections[i], "section"));
    for (std::size_t i = 0; i < layout.point_sensors.size() && i < point_sensor_active.size(); ++i)
        if (point_sensor_active[i])
            active.push_back(sensor(layout.point_sensors[i], "point"));
    json::Array centrals;
    for (const auto &[interface, on] : power_by_central)
        centrals.push_back(json::make_object({{"interface", text_or_null(interface)}, {"on", on}}));

    std::vector<json::Member> members{
        {"active_sensors", std::move(active)},
        {"blocks", std::move(block_list)},
        {"event_count", static_cast<std::uint64_t>(events.size())},
        {"layout", layout.name},
        {"power", power_on()},
        {"power_by_central", std::move(centrals)},
        {"test_mode", realism.to_json()},
        {"time_ms", static_cast<std::uint64_t>(tick_count * config.tick_ms)},
        {"trains", std::move(train_list)},
        {"turnouts", std::move(turnout_list)},
    };
    // Road vehicles get entries of the car system's own view.
    if (!cars.empty()) {
        json::Array car_list;
        for (const SimCar &c : cars)
            car_list.push_back(json::make_object({{"id", c.id},
                                                  {"on", c.on},
                                                  {"speed_mm_s", tenth(c.speed_mm_s)},
                                                  {"vehicle", c.vehicle.id}}));
        members.push_back({"cars", std::move(car_list)});
    }
    return json::make_object(std::move(members));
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
            sections.push_back(json::make_object({{"address", address_or_null(sec.address)},
                                                  {"id", sec.id},
                                                  {"interface", text_or_null(sec.interface)},
                                                  {"ov_id", text_or_null(sec.ov_id)}}));
        }
        json::Array ends;
        for (const BlockEnd &e : block_ends(*this, b))
            ends.push_back(e.to_json());
        const Block &lb = layout.blocks[b];
        block_list.push_back(json::make_object({{"ends", std::move(ends)},
                                                {"id", blocks[b].name},
                                                {"length_mm", std::round(length)},
                                                {"ov_id", text_or_null(lb.ov_id)},
                                                {"sections", std::move(sections)},
                                                {"side_a", approach_json(lb.side_a)},
                                                {"side_b", approach_json(lb.side_b)},
                                                {"unmonitored_mm", std::round(unmonitored)}}));
    }
    json::Array turnout_list;
    for (const Turnout &t : layout.turnouts) {
        json::Array positions;
        for (const TurnoutPosition &p : t.positions)
            positions.push_back(json::make_object(
                {{"leg", p.leg < t.legs.size() ? t.legs[p.leg].name : "?"}, {"name", p.name}}));
        turnout_list.push_back(json::make_object({{"id", t.id},
                                                  {"ov_id", text_or_null(t.ov_id)},
                                                  {"part_no", t.part_no},
                                                  {"positions", std::move(positions)},
                                                  {"rocrail_id", text_or_null(t.rocrail_id)}}));
    }
    json::Array consist_list;
    for (const Consist &c : trains_file.consists)
        consist_list.push_back(
            json::make_object({{"address", consist_address(trains_file, c)},
                               {"id", c.id},
                               {"length_mm", consist_length(trains_file, c.id)},
                               {"placed", train_by_name(c.id) != nullptr}}));
    return json::make_object({{"blocks", std::move(block_list)},
                              {"consists", std::move(consist_list)},
                              {"layout", layout.name},
                              {"turnouts", std::move(turnout_list)}});
}

} // namespace cv::sim
