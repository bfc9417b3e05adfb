/*
 * Writes the simulator as JSON: the running state, the cars, a turnout's ports and a summary of
 * the layout. The state report streams through one json::Builder, while the smaller results
 * collect their members in Fields. state_report first finds the sections and blocks under each
 * train and turns that round into a list of trains per block, because blocks are written before
 * trains. The entry helpers only read the Sim and find names by index, so the lists of blocks,
 * sections, turnouts and their states must stay parallel.
 */
#include "cv/sim/view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "cv/base/text.hpp"
#include "cv/json/builder.hpp"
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
        // Strictly rising keys let the members be used as they are; a key out of place or given
        // twice goes through make_object instead. Either way the members are moved out, so done()
        // is for one call only.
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

// Rounds to one decimal to keep the report short: 12.36 becomes 12.4.
double tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

// The state report is built in one arena: it holds thousands of small
// objects, and allocating each of them was most of its cost.
void text_or_null(json::Builder &b, const std::optional<std::string> &s) {
    if (s)
        b.string(*s);
    else
        b.null();
}

// An end of a train: the edge, the offset from end A to a tenth, the way it faces.
void track_pos_json(json::Builder &b, const Sim &sim, std::size_t edge, double offset_from_a,
                    bool b_to_a) {
    b.begin_object();
    b.key("edge");
    b.string(sim.layout.edges[edge].id);
    b.key("heading");
    b.string(json::name(b_to_a ? Dir::BtoA : Dir::AtoB));
    b.key("offset_mm");
    b.number(tenth(offset_from_a));
    b.end_object();
}

// The same tolerance as in step_sensors: stretches of 0 to 100 and 100 to 200 on one edge only
// meet and do not touch.
bool touch(const EdgeInterval &a, const EdgeInterval &b) {
    return a.edge == b.edge && a.to_mm - 1e-6 > b.from_mm && a.from_mm < b.to_mm - 1e-6;
}

// The sections (in layout order) and blocks (in block order) a train's
// stretches touch, found through the by-edge tables; into `o`, its memory
// reused.
struct Occupancy {
    std::vector<std::size_t> sections;
    std::vector<std::size_t> blocks;
};

void occupancy_of(const Sim &sim, const std::vector<EdgeInterval> &str, Occupancy &o) {
    // Clearing keeps the memory, but without it the result of an earlier call would stay in the
    // lists.
    o.sections.clear();
    o.blocks.clear();
    for (const EdgeInterval &x : str) {
        for (const SectionSpan &sp : sim.edge_spans.sections_on(x.edge))
            if (touch(x, EdgeInterval{x.edge, sp.from_mm, sp.to_mm}))
                o.sections.push_back(sp.section);
        for (const OwnedSpan &b : sim.edge_spans.blocks_on(x.edge))
            if (touch(x, EdgeInterval{x.edge, b.from_mm, b.to_mm}))
                o.blocks.push_back(b.owner);
    }
    // A section or block that spans several edges is found once per stretch. Sorting brings the
    // repeats together, which unique needs, and gives the promised order: 4, 2, 4 becomes 2, 4.
    for (std::vector<std::size_t> *v : {&o.sections, &o.blocks}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
}

void train_entry(json::Builder &b, const Sim &sim, const SimTrain &t, const Occupancy &occ) {
    // Directions are kept relative to the train's front; a loco that faces
    // backwards in its consist reads them as its own.
    const bool flip = t.loco && t.loco_reversed;
    // With a loco that faces backwards, a train running forwards is reported as "reverse", since
    // both flags are true and so equal. Without a loco the train's own direction counts. At speed
    // 0 the direction is not looked at.
    const char *motion = "stopped";
    if (t.speed_mm_s > 0)
        motion = t.forward != flip ? "forward" : "reverse";

    // The path runs from the rear to the front, so the last step holds the front. The path must
    // have at least one step, as neither access is checked.
    const PathStep &front = t.path.steps.back();
    const PathStep &rear = t.path.steps.front();
    const double front_len = sim.index.edge_lengths[front.edge];
    const double rear_len = sim.index.edge_lengths[rear.edge];
    // Path offsets count in the direction the train passes the edge, the report counts from end A.
    // On an edge of 200 mm passed in reverse, a front at 50 mm is reported at 150.
    const double fx = front.reversed ? front_len - t.path.front_mm : t.path.front_mm;
    const double rx = rear.reversed ? rear_len - t.path.rear_mm : t.path.rear_mm;

    b.begin_object();
    b.key("address");
    if (t.loco)
        b.uint(t.loco->address);
    else
        b.null();
    b.key("blocks");
    b.begin_array();
    for (std::size_t k : occ.blocks)
        b.string(sim.blocks[k].name);
    b.end_array();
    b.key("front");
    track_pos_json(b, sim, front.edge, fx, front.reversed);
    // Keys in the order of the numbers: the object puts them in byte order.
    b.key("functions");
    b.begin_object();
    // Functions 2 and 10 are added in that order and end up as "10" before "2".
    for (const auto &[f, on] : t.functions) {
        char digits[8];
        const auto r = std::to_chars(digits, digits + sizeof digits, f);
        b.key(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
        b.boolean(on);
    }
    b.end_object();
    b.key("id");
    b.string(t.name);
    b.key("length_mm");
    b.number(t.length_mm);
    b.key("motion");
    b.string(motion);
    b.key("rear");
    // The rear faces away from the front, hence the inverted direction: a train lying from A to B
    // has its rear heading to A.
    track_pos_json(b, sim, rear.edge, rx, !rear.reversed);
    b.key("sections");
    b.begin_array();
    for (std::size_t i : occ.sections)
        b.string(sim.layout.sections[i].id);
    b.end_array();
    b.key("speed_mm_s");
    b.number(tenth(t.speed_mm_s));
    b.key("stuck");
    b.boolean(t.stuck_since.has_value());
    b.key("throttle");
    b.begin_object();
    b.key("forward");
    // This is the direction asked for, while "motion" shows the one the train has, so the two may
    // disagree.
    b.boolean(t.wanted_forward != flip);
    b.key("percent");
    b.number(t.throttle_pct);
    b.end_object();
    b.key("vehicles");
    b.begin_array();
    for (const TrainVehicle &v : t.vehicles) {
        b.begin_object();
        b.key("detected");
        b.boolean(v.detected);
        b.key("id");
        b.string(v.id);
        b.key("length_mm");
        b.number(v.length_mm);
        b.key("loco");
        b.boolean(v.is_loco);
        b.end_object();
    }
    b.end_array();
    b.end_object();
}

// Sets what the sensors report against where the trains really are. Both give "occupied", sensors
// alone "occupied_without_train", a train alone "undetected_train", neither "free". The reported
// state is used, not the detected one, so a dropout in a block's only reporting section shows here
// as "undetected_train".
void block_entry(json::Builder &out, const Sim &sim, const SimBlock &b, const Block &lb,
                 const std::vector<std::size_t> &trains_inside) {
    bool reported = false;
    for (std::size_t s : b.sections)
        reported = reported || sim.section_reported[s];
    const bool train = !trains_inside.empty();
    const char *state = reported ? (train ? "occupied" : "occupied_without_train")
                                 : (train ? "undetected_train" : "free");
    out.begin_object();
    out.key("id");
    out.string(b.name);
    out.key("ov_id");
    text_or_null(out, lb.ov_id);
    out.key("sections");
    out.begin_array();
    for (std::size_t s : b.sections)
        out.string(sim.layout.sections[s].id);
    out.end_array();
    out.key("sensors_report_occupied");
    out.boolean(reported);
    out.key("state");
    out.string(state);
    out.key("trains_inside");
    out.begin_array();
    for (std::size_t i : trains_inside)
        out.string(sim.trains[i].name);
    out.end_array();
    out.end_object();
}

void turnout_entry(json::Builder &b, const Sim &sim, std::size_t k) {
    const Turnout &t = sim.layout.turnouts[k];
    const TurnoutState &st = sim.turnouts[k];
    b.begin_object();
    b.key("id");
    b.string(t.id);
    b.key("moving");
    b.boolean(st.moving);
    b.key("ov_id");
    text_or_null(b, t.ov_id);
    b.key("ports");
    b.begin_array();
    for (std::size_t p = 0; p < t.ports.size(); ++p) {
        // A port without a stored colour is shown as red, so the list has one entry for each port
        // of the turnout.
        const PortColor colour = p < st.port_colours.size() ? st.port_colours[p] : PortColor::red;
        b.begin_object();
        b.key("address");
        b.uint(t.ports[p].address);
        b.key("color");
        b.string(json::name(colour));
        b.key("interface");
        text_or_null(b, t.ports[p].interface);
        b.end_object();
    }
    b.end_array();
    b.key("position");
    // A position index past the list gives "?" rather than a read outside it; a turnout without
    // positions ends up here.
    b.string(st.position < t.positions.size() ? std::string_view(t.positions[st.position].name)
                                              : std::string_view("?"));
    b.key("rocrail_id");
    text_or_null(b, t.rocrail_id);
    b.key("run_through");
    b.string(json::name(sim.turnout_trailing[k]));
    b.end_object();
}

json::Value approach_json(const Approach &a) {
    return Fields().add("enter", texts(a.enter)).add("in", texts(a.in)).done();
}

// The driving locomotive's address: the lead when it is a locomotive, else
// the first locomotive the trains file knows.
json::Value consist_address(const TrainsFile &f, const Consist &c) {
    // Gives null both for a vehicle the file does not know and for one that is no locomotive, so
    // the callers need a single test.
    auto loco_of = [&](const ConsistVehicle &cv) -> const LocoSpec * {
        const Vehicle *v = vehicle_by_id(f, cv.vehicle);
        return v ? std::get_if<LocoSpec>(&v->kind) : nullptr;
    };
    // A lead index past the end, or a lead that is no locomotive, falls through to the search
    // below; with no locomotive at all the address is null.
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
    // Stops at the shorter list: a port without a colour is left out here, while turnout_entry
    // would show it as red.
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

json::Value Sim::state_report(const json::Object &more) const {
    // Sections and blocks are matched through the by-edge tables, which hold
    // the same stretches as the sections' intervals and the blocks' lists.
    json::Builder b(std::size_t{64} << 10);
    b.begin_object();
    // Serves sections and point sensors alike, as both have the members read here; `kind` is what
    // tells them apart in the report.
    auto sensor = [&](const auto &s, const char *kind) {
        b.begin_object();
        b.key("address");
        if (s.address)
            b.uint(*s.address);
        else
            b.null();
        b.key("id");
        b.string(s.id);
        b.key("interface");
        text_or_null(b, s.interface);
        b.key("kind");
        b.string(kind);
        b.key("ov_id");
        text_or_null(b, s.ov_id);
        b.end_object();
    };
    b.key("active_sensors");
    b.begin_array();
    // Sections are listed by their reported state, so bounces and dropouts show. Point sensors
    // have no overrides and are listed as they are hit.
    for (std::size_t i = 0; i < layout.sections.size() && i < section_reported.size(); ++i)
        if (section_reported[i])
            sensor(layout.sections[i], "section");
    for (std::size_t i = 0; i < layout.point_sensors.size() && i < point_sensor_active.size(); ++i)
        if (point_sensor_active[i])
            sensor(layout.point_sensors[i], "point");
    b.end_array();

    // The trains come later in the report but are looked at first: the
    // blocks list the trains inside them.
    std::vector<std::vector<std::size_t>> inside(blocks.size());
    // Kept by train index, as it is needed twice: for the trains inside the blocks now and for the
    // train entries further down.
    std::vector<Occupancy> occupancy(trains.size());
    std::vector<EdgeInterval> str;
    // The stretch is the whole train from 0 to its length, so vehicles that no sensor detects
    // count too; that is what makes "undetected_train" possible.
    for (std::size_t i = 0; i < trains.size(); ++i) {
        trains[i].path.intervals_between(index, 0, trains[i].length_mm, str);
        occupancy_of(*this, str, occupancy[i]);
        // Trains are visited in index order, so each block lists its trains in that order, and
        // once each, since occupancy_of has removed repeats.
        for (std::size_t k : occupancy[i].blocks)
            inside[k].push_back(i);
    }
    b.key("blocks");
    b.begin_array();
    for (std::size_t k = 0; k < blocks.size() && k < layout.blocks.size(); ++k)
        block_entry(b, *this, blocks[k], layout.blocks[k], inside[k]);
    b.end_array();
    // The member is missing altogether when there are no cars, so a reader must not expect an
    // empty list.
    if (!cars.empty()) {
        b.key("cars");
        b.value(cars_json());
    }
    b.key("event_count");
    b.uint(events.size());
    b.key("layout");
    // A name from the file, shown: the whole of a damaged file's name would
    // make every answer too large to send.
    b.string(shown_text(layout.name));
    b.key("power");
    b.boolean(power_on());
    b.key("power_by_central");
    b.begin_array();
    // A central without an interface name gets null there, as do sensors and ports.
    for (const auto &[interface, on] : power_by_central) {
        b.begin_object();
        b.key("interface");
        text_or_null(b, interface);
        b.key("on");
        b.boolean(on);
        b.end_object();
    }
    b.end_array();
    b.key("test_mode");
    b.value(realism.to_json());
    b.key("time_ms");
    b.uint(tick_count * config.tick_ms);
    b.key("trains");
    b.begin_array();
    // Uses the occupancy found above; nothing may add, remove or reorder trains in between, or the
    // indices would no longer match.
    for (std::size_t i = 0; i < trains.size(); ++i)
        train_entry(b, *this, trains[i], occupancy[i]);
    b.end_array();
    b.key("turnouts");
    b.begin_array();
    for (std::size_t k = 0; k < layout.turnouts.size(); ++k)
        turnout_entry(b, *this, k);
    b.end_array();
    // The builder orders the members by key and keeps the later of a
    // repeated one: these, after the report's own.
    for (const json::Member &m : more) {
        b.key(m.key.view());
        b.value(m.value);
    }
    b.end_object();
    return b.take();
}

// One object per car, in the order of `cars`. Optional values that are not set come out as null
// rather than being left out, so each car has the same members.
json::Value Sim::cars_json() const {
    json::Array out;
    out.reserve(cars.size());
    for (const SimCar &c : cars) {
        const IndexedPos at = c.route.front_pos(index);
        json::Array functions;
        for (const std::string &f : c.functions)
            functions.emplace_back(f);
        // The members are added in byte order, so a new one belongs in its sorted place, as
        // "speed_mm_s" before "speed_set_mm_s"; elsewhere it still works, but done() has to sort
        // each car. Gap and odometer are rounded to whole millimetres, offset and speeds mostly to
        // tenths.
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

// Describes what the layout and the trains file offer: blocks with their ends and sections,
// turnouts with their positions, and consists. Of the running state only "placed" is included, so
// the rest does not follow the trains as they move.
json::Value Sim::layout_summary() const {
    json::Array block_list;
    for (std::size_t b = 0; b < blocks.size() && b < layout.blocks.size(); ++b) {
        double length = 0, unmonitored = 0;
        // Intervals that do not come from a section are track no sensor watches; they count in
        // both sums. With 400 mm from sections and 150 mm not, the block has 550 mm, of which 150
        // are unmonitored.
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
        // Worked out for block `b` of the simulator, while the approaches and the "ov_id" below
        // come from the layout's block of the same index.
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
        // A position whose leg index lies past the turnout's legs is still listed, with "?" for
        // the leg.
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
    // A consist counts as placed when a train bears its id as name. All consists of the file are
    // listed, placed or not, so a user can see what may still be put on the track.
    for (const Consist &c : trains_file.consists)
        consist_list.push_back(Fields()
                                   .add("address", consist_address(trains_file, c))
                                   .add("id", c.id)
                                   .add("length_mm", consist_length(trains_file, c.id))
                                   .add("placed", train_by_name(c.id) != nullptr)
                                   .done());
    // The large lists are moved in, so they are empty afterwards; the name is shortened for
    // display as in the state report.
    return Fields()
        .add("blocks", std::move(block_list))
        .add("consists", std::move(consist_list))
        .add("layout", shown_text(layout.name))
        .add("turnouts", std::move(turnout_list))
        .done();
}

} // namespace cv::sim
