// The second stage of a send: Orvinta's blocks made to match the layout's,
// and a train for every consist Orvinta lacks.

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "block_lengths.hpp"
#include "cv/edit/blocks.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/drawing.hpp"
#include "links_memo.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

using detail::mm_value;
using detail::obj;
using json::Value;

// Both kinds count as main when a block's signals are chosen for sending; signals of other kinds
// are passed over in this stage.
bool is_main(SignalKind k) { return k == SignalKind::main || k == SignalKind::main_two; }

// Takes v by value and consumes it, so callers can move a value in and assign the result back. v
// must already be an object, because as_object is called without a check.
Value with_member(Value v, std::string_view key, Value member) {
    json::Object o = std::move(v.as_object());
    json::set_member(o, key, std::move(member));
    return Value(std::move(o));
}

// True for a side that says nothing: an empty object, or one whose only member is an empty
// distants array. A null side is not bare, and neither is one with a filled distants array, so
// both survive the clean-up in the merge below.
bool bare_side(const Value &x) {
    if (!x.is_object())
        return false;
    json::ObjectView o = x.as_object();
    if (o.empty())
        return true;
    return o.size() == 1 && o[0].key == "distants" && o[0].value.is_array() && o[0].value.as_array().empty();
}

} // namespace

namespace {
constexpr double kNoLocoRampMm = 400;
} // namespace

// Finds the longest run any loco needs to brake from 80% to 10% of its top speed, plus a fifth.
// With v_max_mm_s 500 and brake_mm_s2 250 that is (400² - 50²) / 500 * 1.2 = 378 mm. Braking below
// 1 counts as 1, so a zero cannot divide. With no usable loco the result is 400 mm.
double ramp_limit(const TrainsFile &t) {
    std::optional<double> most;
    for (const Vehicle &v : t.vehicles) {
        const auto *spec = std::get_if<LocoSpec>(&v.kind);
        if (!spec)
            continue;
        const double vmax = spec->v_max_mm_s;
        const double run = ((0.8 * vmax) * (0.8 * vmax) - (0.1 * vmax) * (0.1 * vmax)) /
                           (2 * std::max(spec->brake_mm_s2, 1.0)) * 1.2;
        // A NaN stored as the first maximum would stay there, since comparing any later run with
        // it is false.
        if (std::isnan(run))
            continue;
        if (!most || run > *most)
            most = run;
    }
    return most.value_or(kNoLocoRampMm);
}

namespace dispatch {

std::vector<BusRequest> send_blocks_and_trains(Dispatch &d, const Layout &l, const TrainsFile &trains,
                                               const OvRegistry &r) {
    edit::blocks::TrackSurvey survey = edit::blocks::survey(l);
    // The links go into the memo so that draw_plan can use them again for the same layout instead
    // of computing them a second time. The measures are moved out of the survey separately below.
    d.memo.links = detail::remember_links(l, std::move(survey.links));
    const auto sides = signal_block_sides(l, d.memo.links->links);
    const std::map<std::string, edit::blocks::BlockMeasure> proposal = std::move(survey.measures);
    const std::map<std::string, double> lengths = detail::block_lengths(l, proposal);
    const double limit = ramp_limit(trains);

    // The set holds views into the registry's own strings, so r must stay unchanged while it is in
    // use.
    std::set<std::string_view> known;
    for (const OvBlock &b : r.blocks)
        known.insert(b.uuid);
    auto id = [](const auto &x) -> const std::string & { return x.id; };
    const auto section_by_id = detail::first_positions(l.sections, id);
    const auto signal_by_id = detail::first_positions(l.signals, id);
    // These uuids tell the layout's own signals from others when an old main signal is considered
    // for removal further down.
    std::set<std::string_view> signal_uuids;
    for (const Signal &s : l.signals)
        if (s.ov_id)
            signal_uuids.insert(*s.ov_id);
    // Per block, its signals in ascending id with their sides.
    std::unordered_map<std::string_view, std::vector<std::pair<const Signal *, std::string_view>>> signals_of;
    for (const auto &[signal, where] : sides)
        if (const std::size_t *i = detail::lookup(signal_by_id, signal))
            signals_of[where.first].push_back({&l.signals[*i], where.second});

    std::vector<std::vector<std::string>> new_ids;
    std::vector<Value> new_items;
    std::vector<OvUpdate> updates;
    for (const Block &b : l.blocks) {
        std::vector<json::Member> approaches, distances;
        const edit::blocks::BlockMeasure *measure = nullptr;
        if (auto it = proposal.find(b.id); it != proposal.end())
            measure = &it->second;
        // Reads one figure of the block's measure, with the member pointer choosing between in_mm
        // and stop_mm. It gives nothing when the proposal lacks the block or the side, and the
        // distance is then left out of the message.
        auto figure = [&](const std::map<std::string, double> edit::blocks::BlockMeasure::*which,
                          const char *side) -> std::optional<double> {
            if (!measure)
                return std::nullopt;
            const auto &m = measure->*which;
            auto it = m.find(side);
            return it == m.end() ? std::nullopt : std::optional<double>(it->second);
        };
        // Only the first enter section of a side counts. A side whose enter section is absent from
        // the layout or has no Orvinta uuid gets neither an approach nor a distance.
        for (const auto &[side, ap] : {std::pair<const char *, const Approach *>{"A", &b.side_a}, {"B", &b.side_b}}) {
            if (ap->enter.empty() || l.sections.empty())
                continue;
            const std::size_t *ei = detail::lookup(section_by_id, ap->enter.front());
            if (!ei || !l.sections[*ei].ov_id)
                continue;
            const std::string &e = *l.sections[*ei].ov_id;
            json::Array sensors{obj({{"role", Value("enter")}, {"sensor", Value(e)}})};
            // A stop distance set in the layout wins over measured figures, and a negative one is
            // raised to 0. Otherwise a separate in section becomes a second sensor, and failing
            // that the stop is placed at a measured distance after the enter sensor.
            if (ap->stop_mm) {
                distances.push_back(
                    {side, obj({{"in_at", obj({{"after_mm", mm_value(std::max(*ap->stop_mm, 0.0))},
                                               {"sensor", Value(e)}})}})});
            } else if (!ap->in.empty() && ap->in.front() != ap->enter.front()) {
                // If the in section has no Orvinta uuid, the side still goes out with its enter
                // sensor alone. The measured stop is not tried then, because this branch has
                // already been taken.
                const std::size_t *ii = detail::lookup(section_by_id, ap->in.front());
                if (ii && l.sections[*ii].ov_id) {
                    sensors.push_back(obj({{"role", Value("in")}, {"sensor", Value(*l.sections[*ii].ov_id)}}));
                    if (auto dist = figure(&edit::blocks::BlockMeasure::in_mm, side))
                        distances.push_back({side, with_member(ramp_entry(e, *dist, limit), "in_mm", mm_value(*dist))});
                }
            } else if (auto dist = figure(&edit::blocks::BlockMeasure::stop_mm, side)) {
                distances.push_back(
                    {side, with_member(ramp_entry(e, *dist, limit), "in_at",
                                       obj({{"after_mm", mm_value(*dist)}, {"sensor", Value(e)}}))});
            }
            approaches.push_back({side, Value(std::move(sensors))});
        }
        // A block whose length could not be found is sent with length 0, so the member is present
        // in additions and updates alike.
        const auto len = lengths.find(b.id);
        const Value length = mm_value(len == lengths.end() ? 0.0 : len->second);
        const auto signals = signals_of.find(b.id);
        // Gives the first main signal of the side in signal-id order that has an Orvinta uuid, or
        // null. The pointer leads into the layout.
        auto main_on = [&](std::string_view side) -> const std::string * {
            if (signals == signals_of.end())
                return nullptr;
            for (const auto &[s, at] : signals->second)
                if (at == side && is_main(s->kind) && s->ov_id)
                    return &*s->ov_id;
            return nullptr;
        };

        std::vector<json::Member> fields;
        fields.push_back({"approaches", obj(std::move(approaches))});
        fields.push_back({"length_mm", length});
        if (!distances.empty())
            fields.push_back({"distances", obj(std::move(distances))});
        // A block is added when it has no uuid, and also when it has one that the registry does
        // not list. Otherwise it is updated under its uuid.
        if (!b.ov_id || !known.count(*b.ov_id)) {
            // The last main signal of a side in signal-id order stands for it.
            std::vector<json::Member> mains;
            if (signals != signals_of.end())
                for (const auto &[s, at] : signals->second)
                    if (is_main(s->kind) && s->ov_id)
                        mains.push_back({json::Key(at), obj({{"main", Value(*s->ov_id)}})});
            if (!mains.empty())
                fields.push_back({"signals", obj(std::move(mains))});
            fields.push_back({"name", Value(b.id)});
            new_items.push_back(obj(std::move(fields)));
            // new_ids and new_items are filled in step, so that each position in one belongs to
            // the same position in the other.
            new_ids.push_back({b.id});
            continue;
        }
        fields.push_back({"uuid", Value(*b.ov_id)});
        auto held = d.block_signals.find(*b.ov_id);
        // Signals are merged into what Orvinta already holds for the block, so members this code
        // does not touch are kept. Without a held object the update carries no signals member.
        if (held != d.block_signals.end() && held->second.is_object()) {
            const Value &was = held->second;
            json::Object merged(was.as_object().begin(), was.as_object().end());
            for (const char *side : {"A", "B"}) {
                const std::string *main = main_on(side);
                json::Value *x = nullptr;
                for (json::Member &m : merged)
                    if (m.key == side)
                        x = &m.value;
                // Adding a member can move the others in memory, so the pointer is looked up again
                // afterwards. If the layout has no main signal for this side, the bare side added
                // here is removed again at the end of the loop.
                if (!x) {
                    json::set_member(merged, side, obj({{"distants", Value(json::Array{})}}));
                    for (json::Member &m : merged)
                        if (m.key == side)
                            x = &m.value;
                }
                if (!x->is_object() && !x->is_null()) {
                    if (!main)
                        continue;
                    // Orvinta's side is not an object: the layout's main signal
                    // takes its place.
                    *x = obj({{"main", Value(*main)}});
                } else if (main) {
                    // A null side becomes an empty object first, since with_member needs an
                    // object.
                    if (x->is_null())
                        *x = Value(json::Object{});
                    *x = with_member(std::move(*x), "main", Value(*main));
                } else if (x->is_object()) {
                    // With no main signal on this side in the layout, the held one is dropped only
                    // if it is one of the layout's own signals. If the side was {"main": u1,
                    // "distants": []} and u1 is such a signal, only the empty distants remain and
                    // the whole side goes. A main signal the layout does not know stays.
                    const Value *m = detail::string_member(*x, "main");
                    if (m && signal_uuids.count(std::string_view(m->as_string()))) {
                        json::Object o = std::move(x->as_object());
                        std::erase_if(o, [](const json::Member &mm) { return mm.key == "main"; });
                        *x = Value(std::move(o));
                    }
                }
                if (bare_side(*x))
                    std::erase_if(merged, [&](const json::Member &m) { return m.key == side; });
            }
            Value c(std::move(merged));
            // The signals member is sent only when the merge changed something.
            if (!(c == was))
                fields.push_back({"signals", std::move(c)});
        }
        updates.push_back({b.id, obj(std::move(fields))});
    }
    std::vector<BusRequest> out;
    d.request_add_many(out, "block", "cv-send-blocks", std::move(new_ids), std::move(new_items));
    d.request_updates(out, "block", std::move(updates));

    // If two vehicles share an id, the first one is kept, because emplace does not overwrite.
    std::unordered_map<std::string_view, const Vehicle *> vehicle_of;
    for (const Vehicle &v : trains.vehicles)
        vehicle_of.emplace(v.id, &v);
    std::vector<std::vector<std::string>> train_ids;
    std::vector<Value> train_items;
    for (const Consist &c : trains.consists) {
        if (c.vehicles.size() < 2)
            continue;
        // Trains are matched by name alone, with the consist's id standing in for an empty name.
        // Implicit trains do not count, so a consist whose name only an implicit train bears still
        // gets its own.
        const std::string &name = c.name.empty() ? c.id : c.name;
        bool has = std::any_of(r.trains.begin(), r.trains.end(),
                               [&](const OvTrain &t) { return !t.implicit && t.name == name; });
        if (has)
            continue;
        json::Array vehicles;
        std::vector<std::string> missing;
        std::optional<std::size_t> lead;
        bool seen = false;
        for (std::size_t k = 0; k < c.vehicles.size(); ++k) {
            const ConsistVehicle &cv = c.vehicles[k];
            auto found = vehicle_of.find(cv.vehicle);
            std::optional<Value> ref;
            if (found == vehicle_of.end()) {
                missing.push_back(cv.vehicle);
            } else if (const auto *spec = std::get_if<LocoSpec>(&found->second->kind)) {
                // The first loco leads unless c.lead points at another loco. For car, loco, loco,
                // a lead of 2 gives 2, while a lead of 0 names the car and leaves 1.
                if (!seen || (c.lead && *c.lead == k))
                    lead = k;
                seen = true;
                if (spec->ov_id)
                    ref = obj({{"Loco", Value(*spec->ov_id)}});
                else
                    missing.push_back(cv.vehicle);
            } else if (auto uuid = d.car_uuids.find(cv.vehicle); uuid != d.car_uuids.end()) {
                ref = obj({{"Car", Value(uuid->second)}});
            } else {
                missing.push_back(cv.vehicle);
            }
            if (ref)
                vehicles.push_back(obj({{"orientation", Value(cv.facing == Facing::reversed ? "Reversed" : "Forward")},
                                        {"vehicle", std::move(*ref)}}));
        }
        // A consist without any loco is passed over with no log line. Past this point lead is set,
        // which the dereference below relies on.
        if (!seen)
            continue;
        // One missing vehicle is enough to hold back the whole train. This also keeps lead
        // correct: it counts positions in the consist, which match the sent array only when no
        // vehicle was left out.
        if (!missing.empty()) {
            d.log.push_back(
                fmt::format("train {}: not created, the Dispatcher lacks {}", c.id, detail::join(missing, ", ")));
            continue;
        }
        train_items.push_back(obj({{"lead", Value(static_cast<std::uint64_t>(*lead))},
                                   {"name", Value(name)},
                                   {"vehicles", Value(std::move(vehicles))}}));
        train_ids.push_back({c.id});
    }
    d.request_add_many(out, "train", "cv-send-trains", std::move(train_ids), std::move(train_items));

    // With nothing to ask for, there is no answer to wait for, so the drawing stage starts at once
    // and its requests are returned instead.
    if (out.empty()) {
        d.stage = Stage::drawing;
        return draw_plan(d, l);
    }
    return out;
}

} // namespace dispatch

} // namespace cv::ov
