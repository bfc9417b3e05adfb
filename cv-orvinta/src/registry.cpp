/*
 * Turns the registries' JSON into plain lists of structs and answers questions about them by uuid.
 * Reading is lenient: a missing or mistyped value becomes an empty string, an empty optional or
 * false, and a nested entry lacking what it needs is left out, with no error reported. The small
 * readers at the top set these rules, the reader for each kind builds on them, and from_json runs
 * them all. Lookups scan the lists in order and hand out pointers into them, so such a pointer
 * lasts only as long as its list stays unchanged.
 */
#include "cv/orvinta/registry.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cv/base/utf8.hpp"
#include "cv/layout/layout.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

using detail::string_member;
using json::Value;

// A missing key, a value of another type and an empty string all give the same empty result. Where
// the difference between set and unset matters, opt_text is used.
std::string text(const Value &v, std::string_view key) {
    const Value *m = v.find(key);
    return m && m->is_string() ? std::string(m->as_string()) : std::string();
}

// An empty string counts as not set, so a caller that finds a value has at least one character.
std::optional<std::string> opt_text(const Value &v, std::string_view key) {
    const Value *m = v.find(key);
    if (!m || !m->is_string() || m->as_string().empty())
        return std::nullopt;
    return std::string(m->as_string());
}

// A number written without sign, fraction or exponent.
std::optional<u64> unsigned_of(const Value *v) {
    if (!v || v->kind() != json::Kind::UInt)
        return std::nullopt;
    return v->as_uint();
}

// A number too large is refused rather than wrapped: 65535 is kept, while 65536 gives nothing
// instead of turning into address 0.
std::optional<std::uint16_t> u16_of(const Value *v) {
    auto u = unsigned_of(v);
    if (!u || *u > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*u);
}

std::optional<double> number_of(const Value *v) {
    if (!v || !v->is_number())
        return std::nullopt;
    return v->to_double();
}

// Zero and negative lengths count as unknown. The test is written as a negated comparison so that
// NaN, which compares false with everything, is refused too.
std::optional<double> length_of(const Value &v, std::string_view key) {
    auto n = number_of(v.find(key));
    if (!n || !(*n > 0))
        return std::nullopt;
    return n;
}

// Only a JSON true counts. A number 1 or a string "true" reads as false, just like a missing key.
bool flag(const Value &v, std::string_view key) {
    const Value *m = v.find(key);
    return m && m->is_bool() && m->as_bool();
}

// The array under the key, or an empty view.
json::ArrayView array_of(const Value *v) {
    if (!v || !v->is_array())
        return {};
    return v->as_array();
}

json::ObjectView object_of(const Value *v) {
    if (!v || !v->is_object())
        return {};
    return v->as_object();
}

// Keeps the order of the entries. One without a usable address, or with a state other than exactly
// "Red" or "Green", is dropped while the rest stay, so the result can be shorter than the input.
std::vector<OvAccessoryOp> ops_of(const Value *v) {
    std::vector<OvAccessoryOp> out;
    for (const Value &item : array_of(v)) {
        auto address = u16_of(item.find("address"));
        const Value *state = string_member(item, "state");
        if (!address || !state)
            continue;
        std::string_view s = state->as_string();
        if (s == "Red")
            out.push_back({*address, OpState::Red});
        else if (s == "Green")
            out.push_back({*address, OpState::Green});
    }
    return out;
}

OvSensor read_sensor(const Value &v) {
    OvSensor s;
    s.uuid = text(v, "uuid");
    s.name = text(v, "name");
    s.interface_id = opt_text(v, "interface_id");
    // Only an address of type "Integer" whose value fits 16 bits is taken. Otherwise the sensor is
    // still read, with its address left empty.
    if (const Value *a = v.find("address")) {
        const Value *type = string_member(*a, "type");
        if (type && type->as_string() == "Integer")
            s.address = u16_of(a->find("value"));
    }
    return s;
}

OvBlock read_block(const Value &v) {
    OvBlock b;
    b.uuid = text(v, "uuid");
    b.name = text(v, "name");
    b.length_mm = length_of(v, "length_mm");
    // An entry whose value is not an array still gets its key, with an empty list. Missing texts
    // within an approach become empty strings.
    for (const json::Member &entry : object_of(v.find("approaches"))) {
        std::vector<OvApproach> list;
        for (const Value &item : array_of(&entry.value))
            list.push_back({text(item, "sensor"), text(item, "role")});
        b.approaches[entry.key.str()] = std::move(list);
    }
    // Unlike the approaches, an entry appears here only if its "in_at" holds a numeric "after_mm".
    // Zero is accepted, since this is a position and not a length.
    for (const json::Member &entry : object_of(v.find("distances"))) {
        const Value *in_at = entry.value.find("in_at");
        if (!in_at)
            continue;
        auto after = number_of(in_at->find("after_mm"));
        if (!after)
            continue;
        b.distances[entry.key.str()] = OvDistance{text(*in_at, "sensor"), *after};
    }
    return b;
}

OvSwitch read_switch(const Value &v) {
    OvSwitch s;
    s.uuid = text(v, "uuid");
    s.name = text(v, "name");
    s.kind = text(v, "kind");
    s.interface_id = opt_text(v, "interface_id");
    // A position stays in the map even when none of its operations could be read, so its name is
    // not lost.
    for (const json::Member &p : object_of(v.find("positions")))
        s.positions[p.key.str()] = ops_of(&p.value);
    return s;
}

OvLoco read_loco(const Value &v) {
    OvLoco l;
    l.uuid = text(v, "uuid");
    l.name = text(v, "name");
    l.address = u16_of(v.find("address"));
    if (auto steps = unsigned_of(v.find("speed_steps")))
        l.speed_steps = static_cast<std::uint16_t>(*steps & 0xFFFF);
    l.interface_id = opt_text(v, "interface_id");
    l.length_mm = length_of(v, "length_mm");
    // A calibration point needs both numbers. Half a point is dropped, since a speed without its
    // step, or the reverse, cannot be used.
    for (const Value &p : array_of(detail::at_path(v, {"profile", "calibration", "forward"}))) {
        auto internal = number_of(p.find("internal"));
        auto kmh = number_of(p.find("kmh"));
        if (internal && kmh)
            l.calibration.push_back({*internal, *kmh});
    }
    for (const Value &f : array_of(v.find("functions"))) {
        auto number = u16_of(f.find("number"));
        const Value *label = string_member(f, "label");
        if (number && label)
            l.functions.push_back({*number, std::string(label->as_string())});
    }
    return l;
}

OvCar read_car(const Value &v) {
    OvCar c;
    c.uuid = text(v, "uuid");
    c.name = text(v, "name");
    c.length_mm = length_of(v, "length_mm");
    // A boolean "effective_detected" decides, even when it is false and a decoder is present. Only
    // without it does the decoder count, and then a null decoder is the same as none.
    const Value *eff = v.find("effective_detected");
    if (eff && eff->is_bool()) {
        c.detected = eff->as_bool();
    } else {
        const Value *decoder = v.find("decoder");
        c.detected = decoder && !decoder->is_null();
    }
    return c;
}

// The key tells the kind of vehicle, tried in the order below, and the first that fits wins. A
// loco or car needs a string under its key, while a placeholder is accepted with neither label nor
// length. Nothing recognised gives nullopt, and read_train then leaves the vehicle out.
std::optional<OvVehicleRef> read_vehicle_ref(const Value &v) {
    if (const Value *loco = string_member(v, "Loco"))
        return ref::Loco{std::string(loco->as_string())};
    if (const Value *car = string_member(v, "Car"))
        return ref::Car{std::string(car->as_string())};
    if (const Value *p = v.find("Placeholder")) {
        ref::Placeholder ph;
        if (const Value *label = string_member(*p, "label"))
            ph.label = std::string(label->as_string());
        ph.length_mm = length_of(*p, "length_mm");
        return ph;
    }
    return std::nullopt;
}

OvTrain read_train(const Value &v) {
    OvTrain t;
    t.uuid = text(v, "uuid");
    t.name = text(v, "name");
    t.implicit = flag(v, "implicit");
    t.lead = unsigned_of(v.find("lead"));
    for (const Value &item : array_of(v.find("vehicles"))) {
        const Value *vehicle = item.find("vehicle");
        if (!vehicle)
            continue;
        auto r = read_vehicle_ref(*vehicle);
        if (!r)
            continue;
        // Anything but exactly "Reversed", a missing orientation included, means that the vehicle
        // is not reversed.
        const Value *orientation = string_member(item, "orientation");
        t.vehicles.push_back({std::move(*r), orientation && orientation->as_string() == "Reversed"});
    }
    return t;
}

OvInterface read_interface(const Value &v) {
    return {text(v, "uuid"), text(v, "system"), text(v, "name"), flag(v, "simulator")};
}

OvTrack read_track(const Value &v) {
    OvTrack t;
    t.uuid = text(v, "uuid");
    t.name = text(v, "name");
    t.block = text(v, "block");
    // Each section adds an entry, an empty string if it names no sensor, so the positions in the
    // list still match those in the JSON.
    for (const Value &s : array_of(v.find("sections")))
        t.sections.push_back(text(s, "sensor"));
    return t;
}

OvTurntable read_turntable(const Value &v) {
    OvTurntable t;
    t.uuid = text(v, "uuid");
    t.name = text(v, "name");
    if (const Value *kind = string_member(v, "kind"))
        t.kind = std::string(kind->as_string());
    for (const Value &item : array_of(v.find("tracks"))) {
        // The number is what identifies a track here, so a track without one, or with one that
        // does not fit 32 bits, is dropped whole. Its other fields may be missing.
        auto nr = unsigned_of(item.find("nr"));
        if (!nr || *nr > 0xFFFFFFFFull)
            continue;
        OvTableTrack track;
        track.nr = static_cast<std::uint32_t>(*nr);
        track.name = text(item, "name");
        track.block = opt_text(item, "block");
        track.sensor = opt_text(item, "sensor");
        track.ops = ops_of(item.find("ops"));
        t.tracks.push_back(std::move(track));
    }
    t.turn = ops_of(v.find("turn"));
    t.interface_id = opt_text(v, "interface_id");
    t.bridge_block = opt_text(v, "bridge_block");
    return t;
}

// Gives one struct per item in the same order, even for an item with no usable fields, whose uuid
// is then empty. A kind that is missing or not an array gives an empty list.
template <class T, class Reader>
std::vector<T> read_list(const Value &registries, std::string_view kind, Reader read) {
    std::vector<T> out;
    json::ArrayView items = array_of(registries.find(kind));
    out.reserve(items.size());
    for (const Value &item : items)
        out.push_back(read(item));
    return out;
}

// If two entries share a uuid, the first in the list is returned. An unknown uuid gives a null
// pointer, which callers must test for.
template <class T>
const T *first_with_uuid(const std::vector<T> &list, std::string_view uuid) {
    for (const T &x : list)
        if (x.uuid == uuid)
            return &x;
    return nullptr;
}

} // namespace

// Writes the same state words that ops_of reads. Any colour other than green is written as "Red".
json::Value OvAccessoryOp::to_json(std::uint16_t address, PortColor colour) {
    return detail::obj({{"address", json::Value(static_cast<std::uint64_t>(address))},
                        {"state", json::Value(colour == PortColor::green ? "Green" : "Red")}});
}

std::vector<std::uint16_t> OvSwitch::addresses() const {
    std::vector<std::uint16_t> out;
    for (const auto &[name, ops] : positions)
        for (const OvAccessoryOp &op : ops)
            out.push_back(op.address);
    // Sorting has to come first because std::unique only removes equal neighbours. Addresses 12,
    // 11, 12 become 11, 12, 12 and then 11, 12.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

OvRegistry OvRegistry::from_json(const json::Value &registries) {
    OvRegistry r;
    r.sensors = read_list<OvSensor>(registries, "sensors", read_sensor);
    r.blocks = read_list<OvBlock>(registries, "blocks", read_block);
    r.switches = read_list<OvSwitch>(registries, "switches", read_switch);
    r.locomotives = read_list<OvLoco>(registries, "locomotives", read_loco);
    r.cars = read_list<OvCar>(registries, "cars", read_car);
    r.trains = read_list<OvTrain>(registries, "trains", read_train);
    r.interfaces = read_list<OvInterface>(registries, "interfaces", read_interface);
    r.tracks = read_list<OvTrack>(registries, "tracks", read_track);
    r.turntables = read_list<OvTurntable>(registries, "turntables", read_turntable);
    return r;
}

const OvSensor *OvRegistry::sensor(std::string_view uuid) const { return first_with_uuid(sensors, uuid); }
const OvSwitch *OvRegistry::switch_(std::string_view uuid) const { return first_with_uuid(switches, uuid); }
const OvTurntable *OvRegistry::turntable(std::string_view uuid) const { return first_with_uuid(turntables, uuid); }

// Gives a text to show, not a key to look up: a dash when no interface is set, the name when the
// id is known, and otherwise the start of the id. An id shorter than the limit comes back whole.
std::string OvRegistry::interface_name(const std::optional<std::string> &id) const {
    if (!id)
        return "\u2014";
    if (const OvInterface *i = first_with_uuid(interfaces, *id))
        return i->name;
    // Eight characters, not bytes; a byte that is not UTF-8 counts as one.
    std::size_t at = 0;
    for (int n = 0; n < 8 && at < id->size(); ++n) {
        std::size_t len = utf8::decode(*id, at).length;
        at += len == 0 ? 1 : len;
    }
    return id->substr(0, at);
}

// Gives one text per use, so a sensor serving several approaches appears several times, with block
// uses ahead of turntable uses. A block B1 with entry "a" and role "stop" gives "B1 a stop", and
// track 3 of a turntable T gives "T track 3 in position".
std::vector<std::string> OvRegistry::sensor_uses(std::string_view uuid) const {
    std::vector<std::string> out;
    for (const OvBlock &b : blocks)
        for (const auto &[entry, list] : b.approaches)
            for (const OvApproach &a : list)
                if (a.sensor == uuid)
                    out.push_back(fmt::format("{} {} {}", b.name, entry, a.role));
    for (const OvTurntable &t : turntables)
        for (const OvTableTrack &track : t.tracks)
            if (track.sensor && *track.sensor == uuid)
                out.push_back(fmt::format("{} track {} in position", t.name, track.nr));
    return out;
}

// Searches the layout and not the registry, and returns the layout's own id of the section or
// point sensor that carries the uuid. Sections are searched first, so they win if both kinds carry
// it. Proposing relies on this to avoid giving a sensor a second place.
std::optional<std::string> ov_sensor_target(const Layout &l, std::string_view uuid) {
    for (const Section &s : l.sections)
        if (s.ov_id && *s.ov_id == uuid)
            return s.id;
    for (const PointSensor &p : l.point_sensors)
        if (p.ov_id && *p.ov_id == uuid)
            return p.id;
    return std::nullopt;
}

} // namespace cv::ov
