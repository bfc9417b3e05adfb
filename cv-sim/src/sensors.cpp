/*
 * Turns what stands on the track into sensor reports, one step at a time. step_sensors marks the
 * sections and point sensors that trains and cars hit, compares the marks with the state of the
 * step before, and pushes an event for a change where the sensor has an address. A section's
 * report can flicker or drop out: overrides from bounce_schedule or a dropout stand between its
 * detected and its reported state. Removing a train and switching realism off end in another step,
 * so the reports follow at once.
 */
#include <algorithm>
#include <array>

#include "cv/sim/lib.hpp"
#include "detected_runs.hpp"
#include "ticks.hpp"

namespace cv::sim {

std::vector<SensorOverride> bounce_schedule(Rng &rng, bool state, u64 now, u64 c) {
    std::vector<SensorOverride> out;
    bounce_schedule(rng, state, now, c, out);
    return out;
}

// Fills `out` with alternating overrides that begin with the new state and end with its opposite;
// once the last one runs out, the plain state shows again. `c` bounds the draws in ticks, and at 0
// or 1 the list stays empty, so the change shows at once. With c = 5 and draws 4 and 2 at tick
// 100: `state` until 102, the opposite until 104, then `state`.
void bounce_schedule(Rng &rng, bool state, u64 now, u64 c, std::vector<SensorOverride> &out) {
    out.clear();
    if (c <= 1)
        return;
    const u64 n = c >= 4 ? 2 * rng.uniform_int(1, 2) : 2;
    // At most four offsets: kept in place rather than on the heap.
    std::array<u64, 4> offsets{};
    for (u64 k = 0; k < n; ++k)
        offsets[k] = rng.uniform_int(1, c);
    std::sort(offsets.begin(), offsets.begin() + static_cast<long>(n));
    // Equal draws are pushed apart, as two overrides that end on the same tick would lose a flip:
    // 2, 2, 2, 5 becomes 2, 3, 4, 5.
    for (std::size_t k = 1; k < n; ++k)
        offsets[k] = std::max(offsets[k], saturating_add(offsets[k - 1], 1));
    for (std::size_t k = 0; k < n; ++k)
        out.push_back({saturating_add(now, offsets[k]), k % 2 == 0 ? state : !state});
}

void Sim::step_sensors() {
    step_sensors({});
}

void Sim::step_sensors(std::span<const TrainCover> covers) {
    const u64 now = tick_count;
    const u64 tms = config.tick_ms;

    TickScratch &scratch = tick_scratch;
    std::vector<EdgeInterval> &run = scratch.stretches;
    // Only sections hit now or not yet at rest (`sections_live`) are
    // looked at, in ascending order as the faults draw from `rng`. Per
    // sensor a byte says it is hit (1) or listed (2); all are 0 between steps.
    std::vector<std::uint8_t> &raw_sections = scratch.raw_sections;
    std::vector<std::uint8_t> &raw_points = scratch.raw_points;
    std::vector<std::size_t> &visit = scratch.visit;
    std::vector<std::size_t> &visit_points = scratch.visit_points;
    // Growing writes only the new bytes, so each step relies on the one before having set its
    // marks back to 0.
    raw_sections.resize(layout.sections.size(), 0);
    raw_points.resize(layout.point_sensors.size(), 0);
    visit.assign(sections_live.begin(), sections_live.end());
    visit_points.assign(points_live.begin(), points_live.end());
    for (std::size_t i : visit)
        raw_sections[i] = 2;
    for (std::size_t j : visit_points)
        raw_points[j] = 2;
    // Few sensors are hit that are not listed already; they are put in place.
    auto hit = [](std::vector<std::uint8_t> &bytes, std::vector<std::size_t> &list,
                  std::size_t i) {
        // A zero byte means not in the list yet. With 2 and 7 listed, a hit on 5 gives 2, 5, 7 and
        // byte 1; a hit on 7 just turns its byte from 2 to 3.
        if (bytes[i] == 0)
            list.insert(std::upper_bound(list.begin(), list.end(), i), i);
        bytes[i] |= 1;
    };
    auto seen = [&](const EdgeInterval &x) {
        // A section needs an overlap of more than a millionth of a millimetre, so a train that
        // ends exactly at its border does not hit it. A point sensor is hit at the very ends of
        // the stretch too.
        for (const SectionSpan &s : edge_spans.sections_on(x.edge))
            if (x.to_mm - 1e-6 > s.from_mm && s.to_mm - 1e-6 > x.from_mm)
                hit(raw_sections, visit, s.section);
        for (const PointSensorSpot &p : edge_spans.points_on(x.edge))
            if (x.from_mm <= p.offset_mm && p.offset_mm <= x.to_mm)
                hit(raw_points, visit_points, p.sensor);
    };
    // Most edges carry no sensor: their byte is all that is read of them.
    auto on_sensors = [&](const EdgeInterval &x) {
        return (edge_spans.kinds[x.edge] & (EdgeSpans::kSection | EdgeSpans::kPoint)) != 0;
    };
    // Detected vehicles next to each other are looked up as one stretch.
    // A run of the whole train is the train's cover: what the trains' step
    // noted of the vehicles says so without the list being read.
    const bool covered = covers.size() == trains.size();
    const std::vector<DetectedRun> &known = scratch.detected;
    const bool keyed = covered && known.size() == trains.size();
    auto take_cover = [&](std::size_t ti) {
        for (std::size_t s : covers[ti].sections)
            hit(raw_sections, visit, s);
        for (std::size_t p : covers[ti].points)
            hit(raw_points, visit_points, p);
    };
    for (std::size_t ti = 0, n = trains.size(); ti < n; ++ti) {
        const DetectedRun lie = keyed ? known[ti] : DetectedRun::Walk;
        if (lie == DetectedRun::None)
            continue;
        if (lie == DetectedRun::Whole) {
            take_cover(ti);
            continue;
        }
        const SimTrain &t = trains[ti];
        for_each_detected_run(t, [&](double from, double to) {
            if (covered && from == 0 && to == t.length_mm) {
                take_cover(ti);
                return;
            }
            t.path.intervals_between(index, from, to, run);
            for (const EdgeInterval &x : run)
                if (on_sensors(x))
                    seen(x);
        });
    }
    for (const SimCar &car : cars) {
        IndexedPos f = car.route.front_pos(index);
        seen({f.edge, f.offset_mm - 3.0, f.offset_mm + 3.0});
    }

    sections_live.clear();
    for (std::size_t i : visit) {
        const bool raw = (raw_sections[i] & 1) != 0;
        raw_sections[i] = 0;
        std::vector<SensorOverride> &pending = section_overrides[i];
        if (raw != section_detected[i]) {
            section_detected[i] = raw;
            if (realism.enabled && realism.bounce_ms > 0)
                bounce_schedule(rng, raw, now, realism.bounce_ms / tms, pending);
            else
                pending.clear();
        } else if (raw && realism.enabled && realism.dropout_every_s > 0 && pending.empty()) {
            // The chance per step is the tick length over the mean gap: ticks of 10 ms and a gap
            // of 20 s give 0.0005. It is drawn only for a section that stays hit and has nothing
            // pending.
            const double r = rng.next_f64();
            if ((static_cast<double>(tms) / 1000.0) / realism.dropout_every_s > r) {
                const u64 k = rng.uniform_int(1, std::max<u64>(realism.dropout_ms / tms, 1));
                pending.assign(1, {saturating_add(now, k), false});
            }
        }
        // Expired entries go first, so that the front is the override in force; with none left the
        // raw state is reported.
        std::erase_if(pending, [&](const SensorOverride &o) { return o.until_tick <= now; });
        const bool state = pending.empty() ? raw : pending.front().active;
        if (state != section_reported[i]) {
            section_reported[i] = state;
            const Section &s = layout.sections[i];
            if (s.address)
                push_event(event::Sensor{*s.address, state, s.id, s.interface});
        }
        // A section stays listed while it is hit, overridden or still reported; dropped earlier,
        // its last change would not be noticed.
        if (section_detected[i] || !pending.empty() || section_reported[i])
            sections_live.push_back(i);
    }

    std::vector<ContactAction> actions;
    points_live.clear();
    for (std::size_t j : visit_points) {
        const bool raw = (raw_points[j] & 1) != 0;
        raw_points[j] = 0;
        if (raw)
            points_live.push_back(j);
        if (raw == point_sensor_active[j])
            continue;
        point_sensor_active[j] = raw;
        const PointSensor &p = layout.point_sensors[j];
        if (raw && p.action)
            actions.push_back(*p.action);
        if (p.address)
            push_event(event::Sensor{*p.address, raw, p.id, p.interface});
    }
    // Commands wait until the loop is done, so the sensor events of this step come before anything
    // the contacts set off.
    for (const ContactAction &a : actions)
        command(cmd::Accessory{a.address, to_position(a.position)}, std::nullopt);
}

void Sim::remove_train(std::string_view name) {
    std::erase_if(trains, [&](const SimTrain &t) { return t.name == name; });
    tick_scratch.forget_keys();
    // Sections the train held are still in `sections_live`, so this step finds them no longer hit,
    // unless something else stands there, and releases them.
    step_sensors();
}

void Sim::set_realism(const Realism &r) {
    const bool was_on = realism.enabled;
    realism = r;
    if (!was_on || r.enabled)
        return;
    // Pending bounces and dropouts must go before the step at the end, which then reports the raw
    // state.
    for (std::vector<SensorOverride> &pending : section_overrides)
        pending.clear();
    (void)regain_contact(std::nullopt, false);
    for (SimTrain &t : trains) {
        t.stuck_since.reset();
        t.speed_factor = 0;
        t.speed_factor_target = 0;
        t.speed_factor_hold_s = 0;
    }
    step_sensors();
}

// Without a name all stuck trains are freed; the result names those that were, so it is empty for
// a train that was not stuck.
std::vector<std::string> Sim::regain_contact(const std::optional<std::string> &name, bool pushed) {
    std::vector<std::string> freed;
    for (SimTrain &t : trains) {
        if (!t.stuck_since || (name && t.name != *name))
            continue;
        t.stuck_since.reset();
        push_event(event::ContactRegained{t.name, pushed});
        freed.push_back(t.name);
    }
    return freed;
}

Result<std::vector<std::string>> Sim::push_train(const std::optional<std::string> &name) {
    if (name && !train_by_name(*name))
        return fail("no train " + *name);
    return regain_contact(name, true);
}

} // namespace cv::sim
