/*
 * Holds the run mode's logic: it words the simulator's events and log lines, gives access to the
 * embedded simulator, moves the drawn turnout blades and edits the trains. Event texts go through
 * JSON, so an event's fields can be named in a translated message. Views of the simulator go
 * through live_sim, which may give null, and plan indices are matched with it just while
 * sim_current holds. Edits to the trains work on the TrainsFile; the stale and dirty flags in
 * CoreState tell the rest of the program what must be saved or rebuilt.
 */
#include "app/run/run.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "app/canvas/view/drawn_plan.hpp"
#include "app/core/editor.hpp"
#include "app/core/orders.hpp"
#include "app/run/run_texts.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/codec.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/sim/codecs.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/placing.hpp"

namespace cv::gui {

std::string json_value_text(const json::Value &v) {
    switch (v.kind()) {
    case json::Kind::UInt:
        return std::to_string(v.as_uint());
    case json::Kind::NegInt:
        return std::to_string(v.as_negint());
    case json::Kind::Double:
        return i18n::fmt_decimal(v.as_double(), 1);
    case json::Kind::String:
        // Strings come out bare, without the quotes that the JSON writer in the default case would
        // put around them.
        return std::string(std::string_view(v.as_string()));
    default:
        return json::to_string(v, false);
    }
}

std::vector<std::string> json_values_texts(json::ArrayView values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const json::Value &v : values)
        out.push_back(json_value_text(v));
    return out;
}

namespace {

// Flattens one level of nesting: an array becomes a comma list, an object its type followed by the
// other values. For example, type "signal" with id "S1" and aspect 2 reads "signal S1, 2". Values
// nested deeper fall to json_value_text and stay JSON.
std::string nested_text(const json::Value &v) {
    if (v.is_array())
        return fmt::format("{}", fmt::join(json_values_texts(v.as_array()), ", "));
    if (!v.is_object())
        return json_value_text(v);
    const json::Value *type = v.find("type");
    std::vector<std::string> rest;
    for (const json::Member &m : v.as_object())
        if (std::string_view(m.key) != "type")
            rest.push_back(json_value_text(m.value));
    return fmt::format("{} {}", type ? json_value_text(*type) : std::string(),
                       fmt::join(rest, ", "));
}

} // namespace

std::vector<std::pair<std::string, std::string>> event_field_texts(const json::Value &object) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!object.is_object())
        return out;
    for (const json::Member &m : object.as_object()) {
        const std::string_view key = m.key;
        // The kind names the event itself and is worded separately, so it is no field.
        if (key == "kind")
            continue;
        out.emplace_back(std::string(key), nested_text(m.value));
    }
    // Parsed objects are key-ordered already; objects built in code need not be.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

// Makes the message key from the event's name: "TrainStopped" becomes "ev-train-stopped". Each
// capital gets its own dash, so "AB" gives "ev-a-b". The casts to unsigned char are needed because
// isupper and tolower are undefined for negative char values.
std::string event_message_key(std::string_view kind_name) {
    std::string key = "ev";
    for (char c : kind_name) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            key += '-';
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            key += c;
        }
    }
    return key;
}

std::string event_text(const sim::EventKind &kind) {
    const std::string_view name = sim::kind_name(kind);
    // The event is written and parsed again to reach its fields by name; should parsing fail, the
    // text is made without fields.
    auto object = json::parse(json::to_text(kind, false));
    const auto fields = object.ok() ? event_field_texts(*object)
                                    : std::vector<std::pair<std::string, std::string>>{};
    const std::string key = event_message_key(name);
    if (i18n::has_message(key)) {
        std::vector<i18n::MessageArg> args;
        args.reserve(fields.size());
        for (const auto &[field, text] : fields)
            args.push_back({field, text});
        // The arguments are worked over after they are collected and before the message is filled
        // in. `args` refers to the strings in `fields`, or copies them; either way `fields`
        // outlives the call.
        word_event_arguments(kind, args);
        return i18n::tr(key, args);
    }
    // Without a message for the key, the untranslated name is followed by the bare field values,
    // so a new kind of event still shows up in the log.
    std::string out(name);
    for (const auto &field : fields)
        out += " " + field.second;
    return out;
}

std::size_t safety_event_count(const sim::EventLog &events) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), sim::is_fault));
}

// Hours, minutes, seconds and hundredths, cut and not rounded: 3,723,456 ms gives 1:02:03.45.
// Hours are not wrapped at 24.
std::string sim_time_text(std::uint64_t ms) {
    return fmt::format("{}:{:02}:{:02}.{:02}", ms / 3'600'000, ms / 60'000 % 60, ms / 1'000 % 60,
                       ms % 1'000 / 10);
}

std::string run_log_label(std::uint64_t t_ms, std::string_view text) {
    return fmt::format("{:>9} s  {}", i18n::fmt_decimal(static_cast<double>(t_ms) / 1000.0, 2),
                       text);
}

// While the simulator's clock stood, its time would say nothing about when a line came, so the
// local time of day is shown instead. If that cannot be found, the simulated time serves after
// all.
std::string run_line_label(const server::LogEntry &line, std::string_view text) {
    if (!line.clock_stood)
        return run_log_label(line.sim_time_ms, text);
    const std::time_t made = std::chrono::system_clock::to_time_t(line.made);
    std::tm local{};
    if (!localtime_r(&made, &local))
        return run_log_label(line.sim_time_ms, text);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    // The four spaces take the place of " s  " in run_log_label, so the texts of both sorts of
    // line start in the same column.
    return fmt::format("{:>9}    {}", clock, text);
}

// Merges two lists that are each in order of time. Before an event come the lines up to and
// including its time, so at equal times the line stands first; the lines after the last event
// follow at the end.
std::vector<RunLogEntry> run_log_list(const sim::EventLog &events,
                                      const std::deque<server::LogEntry> &lines, bool safety_only) {
    std::vector<RunLogEntry> out;
    auto line = lines.begin();
    // The server's lines (connections, clients) are no safety events: the
    // filter leaves them out with the other events.
    auto lines_until = [&](std::optional<std::uint64_t> t_ms) {
        for (; line != lines.end() && (!t_ms || line->sim_time_ms <= *t_ms); ++line)
            if (!safety_only)
                out.push_back(
                    {run_line_label(*line, log_line_text(*line)), RunLogEntry::Tone::Dim});
    };
    const std::size_t held = events.held();
    // Starts at the last kRunLogEvents events. The min keeps the unsigned subtraction from
    // wrapping: with fewer events held, held - held is 0 and the list starts at the oldest.
    auto first = events.begin() + static_cast<std::ptrdiff_t>(held - std::min(held, kRunLogEvents));
    for (auto e = first; e != events.end(); ++e) {
        lines_until(e->t_ms);
        const bool fault = sim::is_fault(*e);
        if (safety_only && !fault)
            continue;
        out.push_back({run_log_label(e->t_ms, event_text(e->kind)),
                       fault ? RunLogEntry::Tone::Danger : RunLogEntry::Tone::Normal});
    }
    // No time limit: the remaining lines are written out.
    lines_until(std::nullopt);
    return out;
}

// Null without an embedded server, or when its simulator is not a CoreSim. The dynamic_cast passes
// a null pointer through, so a server without a simulator needs no check of its own.
sim::Sim *live_sim(Editor &ed) {
    server::SimServer *srv = ed.embedded_server();
    auto *core = srv ? dynamic_cast<server::CoreSim *>(srv->sim.get()) : nullptr;
    return core ? &core->core() : nullptr;
}

// Reading leaves the simulator's state serial as it is, so that a
// client's "state" answer is not made again for a frame that only looked.
const sim::Sim *live_sim(const Editor &ed) {
    const server::SimServer *srv = ed.embedded_server();
    const auto *core = srv ? dynamic_cast<const server::CoreSim *>(srv->sim.get()) : nullptr;
    return core ? &core->core() : nullptr;
}

bool sim_power_on(const Editor &ed) {
    const sim::Sim *s = live_sim(ed);
    // Without a simulator the power counts as on.
    return !s || s->power_on();
}

ThrottleState throttle_of(const sim::SimTrain &train) {
    // The simulator keeps the direction along its path; the driver's
    // "forward" is the loco's, which a reversed loco inverts.
    return {train.throttle_pct, train.wanted_forward != train.loco_reversed};
}

// Takes the direction as the driver sees it, as throttle_of returns it, so the reversal is not
// applied here again. A train without a loco gets address 0.
sim::Command throttle_command(const sim::SimTrain &train, const ThrottleState &t) {
    return sim::cmd::LocoSpeed{.address = train.loco ? train.loco->address : std::uint16_t{0},
                               .percent = t.percent,
                               .forward = t.forward,
                               .loco = std::nullopt};
}

// Needs an embedded server. The kept throttles drop to 0 as well, so they do not go on showing the
// old speed; their directions stay.
void emergency_stop(Editor &ed) {
    ed.embedded_server()->command(sim::cmd::EmergencyStop{});
    for (auto &[train, t] : ed.run_state().throttles)
        t.percent = 0;
}

double shown_time_factor(double factor) {
    // Checked before the clamp, as std::clamp would pass NaN through. Infinity also gives 1 and
    // not the slider's maximum.
    if (!std::isfinite(factor))
        return 1.0;
    return std::clamp(factor, kSliderFactorMin, kSliderFactorMax);
}

void set_time_factor_from_slider(Editor &ed, double value) {
    (void)ed.embedded_server()->set_time_factor(shown_time_factor(value));
}

// Says whether the simulator's edge and turnout indices may be used on the editor's plan. The null
// test must stand before the edge counts are compared.
bool sim_current(const Editor &ed) {
    const sim::Sim *s = live_sim(ed);
    return ed.run_state().run_mode && !ed.core_state().sim_stale && s &&
           s->layout.edges.size() == ed.layout().edges.size();
}

// One flag per edge of the plan: 1 for a leg its turnout is not set to. With legs on edges 4 and 7
// and leg 0 set, flag 7 becomes 1. Without a current simulator all flags stay 0.
std::vector<std::uint8_t> inactive_legs(const Editor &ed) {
    const Layout &l = ed.layout();
    std::vector<std::uint8_t> out(l.edges.size(), 0);
    if (!sim_current(ed))
        return out;
    const sim::Sim &s = *live_sim(ed);
    for (std::size_t t = 0; t < s.index.turnout_legs.size() && t < s.turnout_legs.size(); ++t) {
        const auto &legs = s.index.turnout_legs[t];
        for (std::size_t i = 0; i < legs.size(); ++i)
            if (i != s.turnout_legs[t] && legs[i].edge < out.size())
                out[legs[i].edge] = 1;
    }
    return out;
}

namespace {

// The turnouts drawn with blades: whole, with two legs or more.
bool has_blades(const Editor &ed, std::size_t t) {
    const DrawnPlan &d = ed.drawn_plan();
    return t < ed.layout().turnouts.size() && t < d.turnout_leg_edges.size() &&
           d.turnout_leg_edges[t].size() >= 2 && d.turnout_drawn_whole(t);
}

} // namespace

// Gives the leg the blades should lie at, judged by the first two legs: the one that is not
// flagged wins. If both or neither are flagged, as without a current simulator, the default
// position decides, and leg 0 if that name is unknown. Call it just for turnouts that pass
// has_blades, since it reads two legs unchecked.
double blade_target(const Editor &ed, std::size_t t, std::span<const std::uint8_t> inactive) {
    const auto &legs = ed.drawn_plan().turnout_leg_edges[t];
    auto flagged = [&](std::size_t e) { return e < inactive.size() && inactive[e] == 1; };
    const bool first = flagged(legs[0]), second = flagged(legs[1]);
    if (first && !second)
        return 1;
    if (second && !first)
        return 0;
    const Turnout &to = ed.layout().turnouts[t];
    const TurnoutPosition *pos = to.position_by_name(to.default_position);
    return pos ? static_cast<double>(pos->leg) : 0;
}

std::vector<double> blade_targets(const Editor &ed, std::span<const std::uint8_t> inactive) {
    // A value of -1 marks a turnout without blades; step_blades filters those out.
    std::vector<double> out(ed.layout().turnouts.size(), -1);
    for (std::size_t t = 0; t < out.size(); ++t)
        if (has_blades(ed, t))
            out[t] = blade_target(ed, t, inactive);
    return out;
}

// Moves the blades one frame further and returns whether some are still on their way, so the
// caller can tell if another frame is needed.
bool step_blades(Editor &ed, double dt_s) {
    const std::vector<double> wanted = blade_targets(ed, inactive_legs(ed));
    const auto &turnouts = ed.layout().turnouts;
    std::map<std::string, double> &blades = ed.canvas_state().blades;
    std::map<std::string, double> targets;
    for (std::size_t t = 0; t < turnouts.size(); ++t)
        if (wanted[t] >= 0)
            targets[turnouts[t].id] = wanted[t];
    // Both maps are sorted by id, so comparing them pair by pair finds any difference in the ids.
    const bool same_set =
        targets.size() == blades.size() &&
        std::equal(targets.begin(), targets.end(), blades.begin(),
                   [](const auto &a, const auto &b) { return a.first == b.first; });
    if (!same_set) {
        // On the first call, or when turnouts came or went, the blades jump to their targets
        // without travelling.
        blades = std::move(targets);
        return false;
    }
    // A full travel from 0 to 1 takes kBladeTravelS seconds. A frame of 0.5 s counts as 0.1 s, so
    // a pause does not make the blades leap.
    const double step = std::clamp(dt_s, 0.0, 0.1) / kBladeTravelS;
    bool moving = false;
    for (auto &[id, value] : blades) {
        const double target = targets.at(id);
        // Within one step the blade lands exactly on its target; adding the whole step would
        // overshoot and swing back and forth.
        if (std::abs(target - value) <= step) {
            value = target;
        } else {
            value += target > value ? step : -step;
            moving = true;
        }
    }
    return moving;
}

// For changes the simulator does not know of yet: they need saving, and both the simulator and the
// drawn vehicles are out of date.
void trains_changed(CoreState &core) {
    core.trains_dirty = true;
    core.sim_stale = true;
    core.vehicles_stale = true;
}

void add_car(TrainsFile &trains) {
    Vehicle v;
    v.id = unique_id("car", trains.vehicles);
    v.length_over_buffers_mm = 150;
    v.detected = false;
    v.kind = CarKind{};
    trains.vehicles.push_back(std::move(v));
}

void add_loco(TrainsFile &trains) {
    Vehicle v = sim::loco_vehicle(unique_id("loco", trains.vehicles), 3, 200);
    // The spec is a reference into v, so it must be filled before v is moved away. std::get throws
    // if the vehicle is no loco.
    LocoSpec &spec = std::get<LocoSpec>(v.kind);
    spec.v_max_mm_s = 100;
    spec.accel_mm_s2 = 50;
    spec.brake_mm_s2 = 80;
    trains.vehicles.push_back(std::move(v));
}

// Divides the length evenly: 3 bodies on 240 mm give 80 mm each. With 0 or 1 the list stays empty,
// which stands for an undivided vehicle.
void set_bodies(Vehicle &v, std::size_t n) {
    v.bodies_mm.clear();
    if (n > 1)
        v.bodies_mm.assign(n, v.length_over_buffers_mm / static_cast<double>(n));
}

void add_consist(TrainsFile &trains) {
    Consist c;
    c.id = unique_id("train", trains.consists);
    trains.consists.push_back(std::move(c));
}

// All checks come before the first change, so a refused name leaves the trains as they were.
Status rename_vehicle(TrainsFile &trains, std::size_t index, std::string_view id) {
    if (index >= trains.vehicles.size())
        return Error{fmt::format("no vehicle {}", index)};
    Vehicle &v = trains.vehicles[index];
    // Keeping the same id succeeds here; otherwise the search below would find the vehicle itself
    // and call the id taken.
    if (id == v.id)
        return {};
    if (id.empty())
        return Error{fmt::format("vehicle {} keeps its id: an id cannot be empty", v.id)};
    for (const Vehicle &other : trains.vehicles)
        if (other.id == id)
            return Error{fmt::format("vehicle {} keeps its id: {} is taken", v.id, id)};
    // Consists name their vehicles by id, so their entries are renamed too. This must come before
    // v.id changes, as the old id is what they are compared with.
    for (Consist &c : trains.consists)
        for (ConsistVehicle &cv : c.vehicles)
            if (cv.vehicle == v.id)
                cv.vehicle = std::string(id);
    v.id = std::string(id);
    return {};
}

void remove_vehicle(TrainsFile &trains, std::size_t index) {
    if (index >= trains.vehicles.size())
        return;
    // The id is copied, since the erase moves or destroys the vehicle that holds it.
    const std::string id = trains.vehicles[index].id;
    trains.vehicles.erase(trains.vehicles.begin() + static_cast<std::ptrdiff_t>(index));
    for (Consist &c : trains.consists) {
        // The lead is an index into the entries: it follows them, or goes.
        std::vector<ConsistVehicle> kept;
        std::optional<std::size_t> lead;
        for (std::size_t i = 0; i < c.vehicles.size(); ++i) {
            if (c.vehicles[i].vehicle == id)
                continue;
            // kept.size() is the place the lead is about to take. In A, B, C with lead 2, removing
            // A gives lead 1; removing C leaves none.
            if (c.lead == i)
                lead = kept.size();
            kept.push_back(c.vehicles[i]);
        }
        c.vehicles = std::move(kept);
        c.lead = lead;
    }
}

void remove_consist(TrainsFile &trains, std::size_t index) {
    if (index >= trains.consists.size())
        return;
    const std::string id = trains.consists[index].id;
    trains.consists.erase(trains.consists.begin() + static_cast<std::ptrdiff_t>(index));
    // Placements of the consist go with it, so none is left naming a train that no longer exists.
    std::erase_if(trains.placements, [&](const Placement &p) { return p.consist == id; });
}

// Adds the length once per entry, so a vehicle listed twice counts twice; an id without a vehicle
// adds nothing.
double consist_length(const TrainsFile &trains, const Consist &consist) {
    double total = 0;
    for (const ConsistVehicle &cv : consist.vehicles)
        for (const Vehicle &v : trains.vehicles)
            if (v.id == cv.vehicle) {
                total += v.length_over_buffers_mm;
                break;
            }
    return total;
}

void choose_train_to_place(Editor &ed, std::string_view consist) {
    ed.run_state().place_consist = std::string(consist);
    ed.canvas_state().tool = Tool::PlaceTrain;
}

bool train_on_track(const Editor &ed, std::string_view id) {
    const sim::Sim *s = live_sim(ed);
    return s && s->train_by_name(id) != nullptr;
}

// The train leaves the simulator first, and the consists and placements are then read back from
// what remains. Without a simulator nothing happens.
void take_off_track(Editor &ed, std::string_view id) {
    sim::Sim *s = live_sim(ed);
    if (!s)
        return;
    s->remove_train(id);
    take_running_consists(ed.core_state().trains, *s);
    take_placements(ed.core_state(), s->placements());
}

// Brings the consists in line with the running trains, matched by id; consists that are not
// running stay as they are. It sets no flags: the caller learns from the result whether something
// changed.
bool take_running_consists(TrainsFile &trains, const sim::Sim &s) {
    bool changed = false;
    for (const sim::SimTrain &t : s.trains) {
        Consist running = sim::consist_of(t);
        auto own = std::find_if(trains.consists.begin(), trains.consists.end(),
                                [&](const Consist &c) { return c.id == running.id; });
        if (own == trains.consists.end()) {
            trains.consists.push_back(std::move(running)); // a part an uncoupling left
            // Lead and vehicles are replaced together, as the lead is an index into the vehicles.
            // Entries that already match are left alone, lead included.
            changed = true;
        } else if (own->vehicles != running.vehicles) {
            own->vehicles = std::move(running.vehicles);
            own->lead = running.lead;
            changed = true;
        }
    }
    return changed;
}

// For placements that come from the simulator: unlike trains_changed it leaves sim_stale alone, so
// the running simulation goes on.
void take_placements(CoreState &core, std::vector<Placement> placements) {
    core.trains.placements = std::move(placements);
    core.trains_dirty = true;
    core.vehicles_stale = true;
}

} // namespace cv::gui
