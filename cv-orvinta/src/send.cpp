/*
 * Builds the first batch of requests that bring Orvinta in line with a layout and its trains, and
 * the Dispatch state that goes with them. send settles the central, the panel and the blocks'
 * signals first and gives up there if something needed is absent. It then goes through sensors,
 * switches, signals, outputs, locomotives and cars, gathering creations and updates for each. The
 * helpers ahead of it work out speed profiles and signal wiring. If nothing has to be requested,
 * the stage for blocks and trains is entered at once.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/layout/turnout_rails.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/rolling_stock.hpp"
#include "cv/layout/index.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

using detail::mm_value;
using detail::obj;
using detail::signal_type;
using json::Value;

constexpr std::string_view kPanelName = "Corvane";

// The fraction of top speed at throttle x percent, along the stored curve
// in list order (from (0, 0) to its first point); x / 100 without points.
double curve_at(const std::vector<CurvePoint> &curve, double x) {
    if (curve.empty())
        return x / 100.0;
    // Up to the first point the curve is a straight line from (0, 0): with a first point of (20,
    // 0.3), x = 10 gives 10 * 0.3 / 20 = 0.15. Callers pass 10 to 100, so a first point at 0 fails
    // this test and never becomes the divisor.
    if (curve.front().first >= x)
        return x * curve.front().second / curve.front().first;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        const auto &[xk, yk] = curve[k];
        // Each earlier point was found to lie below x, so xk - xp is above zero here even when two
        // points share an x. Between (20, 0.3) and (60, 0.7), x = 30 gives 10 * 0.4 / 40 + 0.3 =
        // 0.4.
        if (xk >= x) {
            const auto &[xp, yp] = curve[k - 1];
            return (x - xp) * (yk - yp) / (xk - xp) + yp;
        }
    }
    return curve.back().second;
}

// JSON has no way to write NaN or infinity, so 0 is sent in their place.
Value finite_or_zero(double v) { return Value(std::isfinite(v) ? v : 0.0); }

std::set<std::string_view> uuids_of(const auto &list) {
    std::set<std::string_view> out;
    for (const auto &x : list)
        out.insert(x.uuid);
    return out;
}

// An absent id counts as not in the set, so an entry without a uuid and one whose uuid Orvinta
// does not list are treated alike.
bool in(const std::set<std::string_view> &set, const std::optional<std::string> &id) {
    return id && set.count(*id) > 0;
}

} // namespace

namespace dispatch {

json::Value loco_profile(const LocoSpec &spec) {
    json::Array points;
    for (int k = 1; k <= 10; ++k) {
        // Model mm/s become km/h through 3.6 / 1000 and are scaled up by 87; the factor 10 here
        // and the division by 10 below round to one decimal. With v_max_mm_s 400 and no curve
        // points, k = 5 gives 200 mm/s, then 62.64, stored as 62.6.
        const double r = std::round(curve_at(spec.curve, 10.0 * k) * spec.v_max_mm_s * 3.6 * 87 / 1000 * 10);
        points.push_back(obj({{"internal", Value(static_cast<std::uint64_t>(10 * k))}, {"kmh", finite_or_zero(r / 10)}}));
    }
    Value list(std::move(points));
    // Braking distance v * v / (2 * a) from the speed at throttle 10, the step that levels calls
    // v_min. At 40 mm/s and a brake value of 100 that is 1600 / 200 = 8 mm. The floor of 1.0 keeps
    // a zero or negative brake value out of the divisor.
    const double v = curve_at(spec.curve, 10) * spec.v_max_mm_s;
    const Value brake = mm_value(v * v / (2 * std::max(spec.brake_mm_s2, 1.0)));
    // A braced list's elements are made in order: "forward" copies the
    // list before "reverse" takes it.
    return obj({
        {"brake_compensation_mm", obj({{"forward", brake}, {"reverse", brake}})},
        {"calibration", obj({{"forward", list}, {"reverse", std::move(list)}})},
        {"levels", obj({{"v_cruise", Value(80)}, {"v_max", Value(100)}, {"v_mid", Value(50)}, {"v_min", Value(10)}})},
    });
}

// An aspect not recognised for its kind falls to the restrictive end: "Stop" for main and shunt
// signals, "ExpectStop" for the rest. "Hp0" on a main signal gets "Stop" this way, with no test of
// its own. A new aspect needs a line here, or it is wired as stop.
std::string ov_aspect_name(SignalKind kind, std::string_view aspect) {
    const bool main = kind == SignalKind::main || kind == SignalKind::main_two || kind == SignalKind::shunt;
    if (aspect.size() == 3) {
        if ((kind == SignalKind::main || kind == SignalKind::main_two) && aspect == "Hp1")
            return "Proceed";
        if (kind == SignalKind::main_two && aspect == "Hp2")
            return "Caution";
        if ((kind == SignalKind::distant || kind == SignalKind::distant_two) && aspect == "Vr1")
            return "ExpectProceed";
        if (kind == SignalKind::distant_two && aspect == "Vr2")
            return "ExpectCaution";
        if (kind == SignalKind::shunt && aspect == "Sh1")
            return "Proceed";
    }
    return main ? "Stop" : "ExpectStop";
}

// Port i of the signal takes state i of the aspect, so the order of both lists carries meaning.
// Lists of unequal length are cut to the shorter: three ports and two states give two operations.
json::Value signal_wiring(const Signal &s, const std::vector<SignalAspect> &aspects) {
    std::vector<json::Member> members;
    for (const SignalAspect &a : aspects) {
        json::Array ops;
        const std::size_t n = std::min(s.ports.size(), a.ports.size());
        for (std::size_t i = 0; i < n; ++i)
            ops.push_back(OvAccessoryOp::to_json(s.ports[i].address, a.ports[i]));
        members.push_back({json::Key(ov_aspect_name(s.kind, a.name)), Value(std::move(ops))});
    }
    return obj(std::move(members));
}

// Besides filling the result this changes trains: a locomotive recognised in Orvinta gets its uuid
// stored in its spec, so the caller has to keep the modified trains for that link to last.
Result<Started> send(const Layout &l, TrainsFile &trains, const OvRegistry &r, const json::Value &registries,
                     bool draw) {
    Started out;
    Dispatch &d = out.dispatch;
    d.draw = draw;

    auto central = std::find_if(r.interfaces.begin(), r.interfaces.end(),
                                [](const OvInterface &i) { return i.system == "corvane" || i.simulator; });
    if (central == r.interfaces.end())
        return fail("Orvinta has no Corvane Simulator central (connect it first)");
    d.central_id = central->uuid;
    if (l.blocks.empty())
        return fail("the layout has no blocks yet (Propose blocks first)");

    bool have_panel = false;
    if (const Value *panels = registries.find("panels"); panels && panels->is_array()) {
        for (const Value &p : panels->as_array())
            d.panels.push_back(p);
        for (const Value &p : panels->as_array()) {
            const Value *name = detail::string_member(p, "name");
            if (!name || name->as_string() != kPanelName)
                continue;
            if (const Value *id = detail::string_member(p, "id")) {
                d.panel_id = std::string(id->as_string());
                have_panel = true;
            }
            break;
        }
    }
    if (!have_panel)
        d.panel_id = new_uuid_v4();
    if (const Value *blocks = registries.find("blocks"); blocks && blocks->is_array())
        for (const Value &b : blocks->as_array())
            if (const Value *uuid = detail::string_member(b, "uuid")) {
                // A listed block without signals still gets an entry, an empty object, so it can
                // be told from a block Orvinta does not list.
                const Value *signals = b.find("signals");
                d.block_signals[std::string(uuid->as_string())] = signals ? *signals : Value(json::Object{});
            }
    if (draw && have_panel)
        return fail(fmt::format("Orvinta has a panel \"{}\" already: delete it there to draw it again", kPanelName));

    // Every failing return lies above this point and trains is first touched below it, so a failed
    // call leaves the trains as they were. requests refers into out, so filling it fills the
    // result.
    std::vector<BusRequest> &requests = out.requests;
    const Value central_id(d.central_id);

    // Sensors.
    {
        const auto known = uuids_of(r.sensors);
        // Section id to its block and its place there, counted from 1: the second section of block
        // B3 is named "B3 2". emplace keeps the first entry, so a section listed by two blocks is
        // named after the earlier one.
        std::unordered_map<std::string_view, std::pair<std::string_view, std::size_t>> in_block;
        for (const Block &b : l.blocks)
            for (std::size_t i = 0; i < b.sections.size(); ++i)
                in_block.emplace(b.sections[i], std::pair<std::string_view, std::size_t>{b.id, i + 1});
        std::vector<std::vector<std::string>> ids;
        std::vector<Value> items;
        for (const Section &s : l.sections) {
            if (in(known, s.ov_id) || !s.address)
                continue;
            auto at = in_block.find(s.id);
            std::string name = at == in_block.end() ? s.id : fmt::format("{} {}", at->second.first, at->second.second);
            items.push_back(obj({{"address", obj({{"type", Value("Integer")},
                                                  {"value", Value(static_cast<std::uint64_t>(*s.address))}})},
                                 {"interface_id", central_id},
                                 {"name", Value(std::move(name))}}));
            // ids and items grow together, here and in the parts below, so that ids[i] names the
            // layout entry behind items[i]; a skip has to come before both pushes.
            ids.push_back({s.id});
        }
        d.request_add_many(requests, "sensor", "cv-send-sensors", std::move(ids), std::move(items));
    }

    // Switches: plain two-leg turnouts alone on their piece, one port.
    {
        const auto known = uuids_of(r.switches);
        const auto pieces = piece_turnouts_each(l);
        const EdgesById edges(l.edges);
        std::vector<std::vector<std::string>> ids;
        std::vector<Value> items;
        // The loop counts by index because pieces runs parallel to l.turnouts.
        for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
            const Turnout &t = l.turnouts[i];
            if (t.legs.size() != 2 || t.ports.size() != 1 || in(known, t.ov_id) || pieces[i].size() > 1)
                continue;
            // Both positions must exist and give a state for the port, since front() is taken from
            // each below and an empty list has no front.
            const TurnoutPosition *straight = t.position_by_name("straight");
            const TurnoutPosition *turnout = t.position_by_name("turnout");
            if (!straight || straight->ports.empty() || !turnout || turnout->ports.empty())
                continue;
            const std::uint16_t a = t.ports.front().address;
            const std::string hand = turnout_hand(l, t, &edges).value_or("right");
            Value positions =
                obj({{"diverging", Value(json::Array{OvAccessoryOp::to_json(a, turnout->ports.front())})},
                     {"straight", Value(json::Array{OvAccessoryOp::to_json(a, straight->ports.front())})}});
            items.push_back(obj({{"interface_id", central_id},
                                 {"kind", Value("turnout_" + hand)},
                                 {"name", Value(fmt::format("W{}", a))},
                                 {"positions", std::move(positions)}}));
            ids.push_back({t.id});
        }
        d.request_add_many(requests, "switch", "cv-send-switches", std::move(ids), std::move(items));
    }

    // Signals: new ones created, known ones updated.
    {
        std::vector<std::vector<std::string>> ids;
        std::vector<Value> items;
        std::vector<OvUpdate> updates;
        for (const Signal &s : l.signals) {
            if (s.ports.empty())
                continue;
            Value type(signal_type(s.kind));
            Value wiring = signal_wiring(s, s.effective_aspects());
            // ov_id alone decides here, without a look at the registry. An update carries type and
            // wiring but leaves out the name and interface_id.
            if (!s.ov_id) {
                items.push_back(obj({{"interface_id", central_id},
                                     {"name", Value(s.id)},
                                     {"pack_id", Value("generic")},
                                     {"signal_type_id", std::move(type)},
                                     {"wiring", std::move(wiring)}}));
                ids.push_back({s.id});
            } else {
                updates.push_back({s.id, obj({{"pack_id", Value("generic")},
                                              {"signal_type_id", std::move(type)},
                                              {"uuid", Value(*s.ov_id)},
                                              {"wiring", std::move(wiring)}})});
            }
        }
        d.request_add_many(requests, "signal", "cv-send-signals", std::move(ids), std::move(items));
        d.request_updates(requests, "signal", std::move(updates));
    }

    // Accessory outputs without a uuid.
    {
        std::vector<std::vector<std::string>> ids;
        std::vector<Value> items;
        for (const Output &o : l.outputs) {
            if (o.ov_id)
                continue;
            items.push_back(
                obj({{"accessory", obj({{"address", Value(static_cast<std::uint64_t>(o.port.address))},
                                        {"interface_id", central_id},
                                        {"on_state", Value(o.on == PortColor::green ? "Green" : "Red")}})},
                     {"name", Value(o.name.empty() ? o.id : o.name)}}));
            ids.push_back({o.id});
        }
        d.request_add_many(requests, "output", "cv-send-outputs", std::move(ids), std::move(items));
    }

    // Locomotives: those Orvinta has are adopted and updated, the others created.
    {
        // Adoption has to come before the loop over vehicles: a locomotive given its uuid here is
        // found in known there and gets an update. Otherwise it would be left out for its taken
        // address or created a second time. A uuid already stored is never replaced.
        for (const OvLoco &loco : r.locomotives)
            if (auto i = vehicle_for_ov_loco(trains, r, loco))
                if (auto *spec = std::get_if<LocoSpec>(&trains.vehicles[*i].kind); spec && !spec->ov_id)
                    spec->ov_id = loco.uuid;
        const auto known = uuids_of(r.locomotives);
        std::vector<std::vector<std::string>> ids;
        std::vector<Value> items;
        std::vector<OvUpdate> updates;
        for (const Vehicle &v : trains.vehicles) {
            const auto *spec = std::get_if<LocoSpec>(&v.kind);
            if (!spec)
                continue;
            const Value len = mm_value(v.length_over_buffers_mm);
            if (in(known, spec->ov_id)) {
                updates.push_back({v.id, obj({{"length_mm", len},
                                              {"profile", loco_profile(*spec)},
                                              {"uuid", Value(*spec->ov_id)}})});
                continue;
            }
            // Reached by locomotives Orvinta does not know by uuid. If one of its own has the
            // address, they are logged and left out, so nothing is created at an address the
            // registry has in use.
            bool taken = std::any_of(r.locomotives.begin(), r.locomotives.end(),
                                     [&](const OvLoco &o) { return o.address && *o.address == spec->address; });
            if (taken) {
                d.log.push_back(fmt::format("loco {}: the Dispatcher has another loco at address {}; not created",
                                            v.id, spec->address));
                continue;
            }
            items.push_back(obj({{"address", Value(static_cast<std::uint64_t>(spec->address))},
                                 {"interface_id", central_id},
                                 {"length_mm", len},
                                 {"max_functions", Value(16)},
                                 {"name", Value(v.name.empty() ? v.id : v.name)},
                                 {"profile", loco_profile(*spec)},
                                 {"speed_steps", Value(static_cast<std::uint64_t>(spec->speed_steps))}}));
            ids.push_back({v.id});
        }
        d.request_add_many(requests, "locomotive", "cv-send-locos", std::move(ids), std::move(items));
        d.request_updates(requests, "locomotive", std::move(updates));
    }

    // Cars, paired with Orvinta's by name.
    {
        std::unordered_map<std::string_view, std::size_t> named;
        for (const Vehicle &v : trains.vehicles)
            if (std::holds_alternative<CarKind>(v.kind))
                ++named[v.name];
        std::vector<std::vector<std::string>> ids;
        std::vector<Value> items;
        std::vector<OvUpdate> updates;
        for (const Vehicle &v : trains.vehicles) {
            if (!std::holds_alternative<CarKind>(v.kind))
                continue;
            // A name can pair cars only if a single car bears it, hence the count beforehand: two
            // cars called "Boxcar" both go by their ids, as does a car with no name. The name sent
            // on creation is the one searched for here, so a later call can find the car again.
            const std::string &name = !v.name.empty() && named[v.name] == 1 ? v.name : v.id;
            const Value len = mm_value(v.length_over_buffers_mm);
            auto car = std::find_if(r.cars.begin(), r.cars.end(), [&](const OvCar &c) { return c.name == name; });
            if (car == r.cars.end()) {
                items.push_back(obj({{"detected", Value(v.detected)}, {"length_mm", len}, {"name", Value(name)}}));
                ids.push_back({v.id});
                continue;
            }
            d.car_uuids[v.id] = car->uuid;
            // Lengths are compared in the form mm_value gives them, so a difference that would
            // vanish in the request causes no update. A car without a length in Orvinta counts as
            // different.
            bool same = car->length_mm && mm_value(*car->length_mm) == len && car->detected == v.detected;
            if (!same)
                updates.push_back(
                    {v.id, obj({{"detected", Value(v.detected)}, {"length_mm", len}, {"uuid", Value(car->uuid)}})});
        }
        d.request_add_many(requests, "car", "cv-send-cars", std::move(ids), std::move(items));
        d.request_updates(requests, "car", std::move(updates));
    }

    // With no creation or update to wait for, the blocks and trains go out in this same call.
    // Otherwise the stage stays as constructed and the caller gets the requests gathered above.
    if (requests.empty()) {
        d.stage = Stage::blocks_and_trains;
        requests = send_blocks_and_trains(d, l, trains, r);
    }
    return out;
}

} // namespace dispatch

} // namespace cv::ov
