// The car system's tick: IR sends, following, speed, motion along the guide,
// the bodies behind the guide point, losing the guide, magnets and IR, and
// vehicles touching each other or a train.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cv/sim/lib.hpp"
#include "cv/tracklib/cars.hpp"
#include "plane.hpp"

namespace cv::sim {

namespace {

using plane::norm;
using plane::unit_or_x;

double wrap(double a) { return heading_diff(a, 0.0); }

constexpr double kInf = std::numeric_limits<double>::infinity();

// IR receptions forget a transmission after this long without it.
constexpr double kIrFreshMs = 300;

// Codes a command goes out with, from the profile of the module's type; 1
// when the catalogue does not know them.
u64 ir_repetitions(const std::string &kind, const std::string &cmd) {
    const tracklib::CarCatalogue &cat = tracklib::CarCatalogue::global();
    const tracklib::IrModuleType *type = cat.ir_module_type(kind);
    if (!type)
        return 1;
    const tracklib::CarProfile *profile = cat.profile(type->profile);
    if (!profile)
        return 1;
    const tracklib::IrCommandDef *def = profile->command_by_id(cmd);
    // A command "sent 0 times" still goes out once before the list moves on.
    return def ? std::max<u64>(def->codes, 1) : 1;
}

// A piece of a train's footprint: at most 10 mm of one vehicle's track.
struct TrainPiece {
    Quad rect;
    Vec2 mid;
    double z = 0;
};

constexpr std::size_t kMostPieces = 100000; // per stretch, like edge sampling

std::vector<TrainPiece> train_footprint(const Sim &sim, const SimTrain &t, double half_width) {
    std::vector<TrainPiece> out;
    for (const TrainVehicle &v : t.vehicles)
        for (const EdgeInterval &iv :
             t.path.intervals_between(sim.index, v.offset_mm, v.offset_mm + v.length_mm)) {
            const Edge &edge = sim.layout.edges[iv.edge];
            const double len = iv.to_mm - iv.from_mm;
            double want = std::ceil(len / 10.0);
            const std::size_t n =
                !(want >= 1) ? 1 : want >= kMostPieces ? kMostPieces : static_cast<std::size_t>(want);
            Vec2 p0 = edge.pose_at(iv.from_mm).pos;
            for (std::size_t k = 0; k < n; ++k) {
                const double s1 = iv.from_mm + len * static_cast<double>(k + 1) / static_cast<double>(n);
                const double s0 = iv.from_mm + len * static_cast<double>(k) / static_cast<double>(n);
                const Vec2 p1 = edge.pose_at(s1).pos;
                const Vec2 d = unit_or_x(p1 - p0);
                const Vec2 side = Vec2{-d.y, d.x} * half_width;
                out.push_back({{p0 - side, p0 + side, p1 + side, p1 - side},
                               (p0 + p1) * 0.5,
                               edge.height_at((s0 + s1) / 2)});
                p0 = p1;
            }
        }
    return out;
}

// The nearest running vehicle of the same lane that `car`'s sensor sees;
// the earlier one on a tie. `faces` holds every vehicle's rear face.
std::optional<std::pair<double, std::string>>
distance_ahead(const std::vector<SimCar> &cars, const std::vector<std::pair<Vec2, Vec2>> &faces,
               std::size_t car) {
    const SimCar &c = cars[car];
    const Vec2 p = c.sensor_point();
    std::optional<std::pair<double, std::string>> best;
    for (std::size_t o = 0; o < cars.size(); ++o) {
        if (o == car || !cars[o].running || cars[o].lane != c.lane)
            continue;
        auto r = c.ahead_distance(p, cars[o], faces[o]);
        if (r && (!best || std::isless(r->first, best->first)))
            best = std::move(r);
    }
    return best;
}

// Every vehicle's rear face, as the distance sensors see it.
std::vector<std::pair<Vec2, Vec2>> rear_faces(const std::vector<SimCar> &cars) {
    std::vector<std::pair<Vec2, Vec2>> faces;
    faces.reserve(cars.size());
    for (const SimCar &c : cars)
        faces.push_back(c.rear_face());
    return faces;
}

} // namespace

std::optional<std::pair<double, std::string>> Sim::car_distance_ahead(std::size_t car) const {
    return distance_ahead(cars, rear_faces(cars), car);
}

std::vector<IrTransmission> Sim::ir_beacons() {
    std::vector<IrTransmission> out;
    const double now = static_cast<double>(tick_count * config.tick_ms);
    const double tick = static_cast<double>(config.tick_ms);
    for (std::size_t m = 0; m < layout.ir_modules.size() && m < ir_module_states.size(); ++m) {
        const IrModule &module = layout.ir_modules[m];
        IrModuleState &st = ir_module_states[m];
        if (st.state >= module.states.size())
            continue;
        const IrState &state = module.states[st.state];
        for (std::size_t o = 0; o < module.outputs.size() && o < st.outputs.size(); ++o) {
            if (o >= state.sends.size() || state.sends[o].empty())
                continue;
            const std::vector<IrCommand> &list = state.sends[o];
            IrSend &s = st.outputs[o];
            while (s.next_ms <= now) {
                const IrCommand &cmd = list[s.cursor % list.size()];
                const u64 r = ir_repetitions(module.kind, cmd.cmd);
                const bool short_range =
                    cmd.range == IrRange::short_ || (r == 2 && s.repeats == 0);
                out.push_back({cmd.cmd, cmd.arg, cmd.range, m, o, short_range});
                const double u =
                    static_cast<double>(rng.next_u64() >> 12) / 4503599627370496.0; // 2^52
                if (++s.repeats >= r) {
                    s.repeats = 0;
                    s.cursor = (s.cursor + 1) % list.size();
                }
                s.next_ms = (u * 10 + 5) + (std::max(s.next_ms, now - tick) + 3.4);
            }
        }
    }
    return out;
}

namespace {

// What every vehicle's turn of one tick reads. Vehicles follow every
// junction as it is set, and never run one through; `junctions` refers into
// `follow_set` and the simulator, so the record stays where it is built.
struct CarTick {
    const double dt;
    const double now;
    const double scale;
    const std::vector<Trailing> follow_set;
    const RouteContext junctions;
    const std::set<std::size_t> moving;

    explicit CarTick(const Sim &sim)
        : dt(static_cast<double>(sim.config.tick_ms) / 1000.0),
          now(static_cast<double>(sim.tick_count * sim.config.tick_ms)),
          scale(scale_of(sim.layout)),
          follow_set(sim.turnouts.size(), Trailing::merge), junctions{sim.turnout_legs, follow_set,
                                                                      sim.edge_cut},
          moving(sim.moving_turnouts()) {}
    CarTick(const CarTick &) = delete;

    static double scale_of(const Layout &l) {
        double scale = l.settings.limits().scale;
        if (!(scale > 1))
            scale = 1;
        return scale;
    }
};

// The IR sends of this tick, and where each comes from and where it
// points, the same for every vehicle.
struct Beam {
    std::optional<Vec2> from; // none: the output's edge does not exist
    double aim = 0;
    double range = 0;
};
struct IrSends {
    std::vector<IrTransmission> sent;
    std::vector<Beam> beams;
};

IrSends ir_sends(Sim &sim) {
    IrSends out;
    if (sim.power_on())
        out.sent = sim.ir_beacons();
    out.beams.reserve(out.sent.size());
    for (const IrTransmission &t : out.sent) {
        const IrOutput &o = sim.layout.ir_modules[t.module].outputs[t.output];
        Beam b;
        const std::optional<std::size_t> e = sim.index.edge(o.edge);
        if (e) {
            b.from = point_along(sim.layout, o.edge, o.offset_mm, o.lateral_mm);
            const double len = sim.index.edge_lengths[*e];
            const double s = std::isnan(o.offset_mm) ? 0.0 : std::clamp(o.offset_mm, 0.0, len);
            b.aim = sim.layout.edges[*e].pose_at(s).heading + (o.aim == Dir::BtoA ? 180.0 : 0.0) +
                    o.aim_offset_deg;
            b.range = t.short_range ? o.short_range_mm : o.range_mm;
        }
        out.beams.push_back(b);
    }
    return out;
}

// Every vehicle follows what its sensor sees, from where everyone stood
// after the last tick.
void follow_ahead(std::vector<SimCar> &cars, double dt) {
    const std::vector<std::pair<Vec2, Vec2>> faces = rear_faces(cars);
    std::vector<std::optional<std::pair<double, std::string>>> readings;
    readings.reserve(cars.size());
    for (std::size_t i = 0; i < cars.size(); ++i)
        readings.push_back(distance_ahead(cars, faces, i));
    for (std::size_t i = 0; i < cars.size(); ++i)
        cars[i].follow(readings[i], dt);
}

void trigger(std::vector<EventKind> &out, const SimCar &c, std::string source, std::string command,
             std::string effect, Vec2 at) {
    out.push_back(
        car_trigger_event(c, std::move(source), std::move(command), std::move(effect), at.x, at.y));
}

// The vehicle stops where its guide point stands, for `reason`.
void lose_guide(const Sim &sim, SimCar &c, std::string reason, std::vector<EventKind> &out) {
    const IndexedPos at = c.route.front_pos(sim.index);
    c.lost_guide = reason;
    c.speed_mm_s = 0;
    out.push_back(
        event::CarLostGuide{c.id, sim.layout.edges[at.edge].id, at.offset_mm, std::move(reason)});
}

// Towards the target speed, braking as hard as what holds the vehicle asks.
void change_speed(SimCar &c, double dt) {
    const RoadVehicle &v = c.vehicle;
    const double target = c.target_speed();
    if (target > c.speed_mm_s) {
        c.speed_mm_s = std::min(c.speed_mm_s + v.accel_mm_s2 * dt, target);
    } else if (target < c.speed_mm_s) {
        double d = v.decel_mm_s2;
        if (c.held_by && c.held_by_ir)
            d = v.ir_stop_decel_mm_s2;
        else if (c.held_by)
            d = v.stop_decel_mm_s2;
        else if (c.gap_mm && *c.gap_mm <= v.follow_min_gap_mm)
            d = v.stop_decel_mm_s2;
        else if (c.follow_cap_mm_s && *c.follow_cap_mm_s < c.unfollowed_target())
            d = v.ir_stop_decel_mm_s2;
        else if (c.brake_decel_mm_s2 && c.limit_mm_s)
            d = *c.brake_decel_mm_s2;
        c.speed_mm_s = std::max(c.speed_mm_s - d * dt, target);
    }
}

// A magnet code read earlier runs once the vehicle has passed its sequence.
void run_pending_code(SimCar &c, const CarTick &tick, std::vector<EventKind> &out) {
    if (!c.pending_code || !c.profile)
        return;
    const tracklib::CarProfile &p = *c.profile;
    const double spacing = std::max(p.magnet_spacing_unlike_mm.value_or(0.0), p.magnet_spacing_mm);
    const double gap = p.sequence_gap_mm.value_or(2 * p.magnet_spacing_mm);
    if (c.odometer_mm - c.pending_code->odometer_mm > (spacing + gap) / 2) {
        const PendingCode code = std::move(*c.pending_code);
        c.pending_code.reset();
        if (auto r = c.run_magnet_code(code.letters, code.source, tick.now, tick.scale))
            trigger(out, c, code.source, r->first, r->second, code.point);
    }
}

// The first junction moving under the guide's edge, with the event.
std::optional<std::string> junction_moved_under(const Sim &sim, const CarTick &tick,
                                                const SimCar &c, std::vector<EventKind> &out) {
    const std::size_t on_edge = c.route.steps.back().edge;
    for (std::size_t t : tick.moving) {
        bool under = false;
        for (const EndRef &leg : sim.index.turnout_legs[t])
            under = under || leg.edge == on_edge;
        const std::optional<EndRef> &toe = sim.index.turnout_toe[t];
        under = under || (toe && toe->edge == on_edge);
        if (under) {
            const std::string &tid = sim.layout.turnouts[t].id;
            out.push_back(event::TurnoutMovedUnderTrain{tid, {c.id}});
            return fmt::format("junction {} moved under it", tid);
        }
    }
    return std::nullopt;
}

// The axles drawn behind the new guide point; a trailer bent or a front
// steered beyond its limit loses the guide.
std::optional<std::string> pull_bodies(const Sim &sim, SimCar &c) {
    const RoadVehicle &v = c.vehicle;
    std::optional<std::string> reason;
    const IndexedPos at = c.route.front_pos(sim.index);
    c.guide_point = sim.layout.edges[at.edge].pose_at(at.offset_mm).pos;
    c.front_axle = c.guide_point - unit_or_x(c.guide_point - c.front_axle) * v.arm_mm;
    c.rear_axle =
        c.front_axle - unit_or_x(c.front_axle - c.rear_axle) * v.links.front().wheelbase_mm;
    for (std::size_t k = 1; k <= c.trailer_axles.size(); ++k) {
        const std::vector<Body> chain = c.hitch_chain();
        const auto &[p, q] = chain[k - 1];
        const Link &link = v.links[k];
        const Vec2 h = q - unit_or_x(p - q) * link.hitch_behind_mm;
        Vec2 &axle = c.trailer_axles[k - 1];
        axle = h - unit_or_x(h - axle) * link.wheelbase_mm;
        const double bend = wrap(heading_of(p - q) - heading_of(h - axle));
        if (link.max_bend_deg && std::abs(bend) > *link.max_bend_deg + 0.5 && !reason)
            reason = fmt::format("jackknifed: trailer {} bent {:.0f}°, at most {:.0f}°", k,
                                 std::abs(bend), *link.max_bend_deg);
    }
    const double steer =
        wrap(heading_of(c.guide_point - c.front_axle) - heading_of(c.front_axle - c.rear_axle));
    c.steering_deg = std::abs(steer);
    const double limit = v.max_steer_deg();
    if (!reason && std::abs(steer) > limit + 0.5)
        reason = fmt::format("curve too tight: steering {:.0f}° beyond its {:.0f}°",
                             std::abs(steer), limit);
    return reason;
}

// The vehicle's move along its guide; why it loses the guide, if it does.
// A later reason replaces an earlier one, and the bodies' own only comes
// when there is none.
std::optional<std::string> drive(const Sim &sim, const CarTick &tick, SimCar &c,
                                 std::vector<EventKind> &out) {
    std::optional<std::string> reason;
    if (!(c.speed_mm_s * tick.dt > 0))
        return reason;
    std::vector<PathOutcome> outcomes;
    const double moved =
        c.route.advance_front(c.speed_mm_s * tick.dt, sim.index, tick.junctions, outcomes);
    c.route.trim_rear(moved, sim.index);
    c.odometer_mm += moved;
    for (const PathOutcome &o : outcomes)
        if (std::holds_alternative<outcome::Overrun>(o))
            reason = "ran off the end of the guide";
    if (std::optional<std::string> moving = junction_moved_under(sim, tick, c, out))
        reason = std::move(moving);
    if (std::optional<std::string> bodies = pull_bodies(sim, c); bodies && !reason)
        reason = std::move(bodies);
    return reason;
}

// A brake limit released and functions switched off once the vehicle has
// run as far as they last.
void release_by_distance(SimCar &c) {
    if (c.brake_release_at_mm && *c.brake_release_at_mm <= c.odometer_mm) {
        c.limit_mm_s.reset();
        c.brake_release_at_mm.reset();
        c.brake_decel_mm_s2.reset();
        c.braking = false;
    }
    for (auto it = c.function_off_at.begin(); it != c.function_off_at.end();) {
        if (it->second <= c.odometer_mm) {
            c.functions.erase(it->first);
            it = c.function_off_at.erase(it);
        } else {
            ++it;
        }
    }
}

// Magnet poles newly under the hall sensor.
void read_magnets(const Sim &sim, const CarTick &tick, SimCar &c, std::vector<EventKind> &out) {
    const std::set<std::size_t> under = sim.poles_near(c.hall_point(), c);
    for (std::size_t pole : under) {
        if (c.poles_under_sensor.contains(pole))
            continue;
        const MagnetPole &mp = sim.magnet_poles[pole];
        const std::string &magnet = sim.layout.magnets[mp.magnet].id;
        if (auto r = c.read_magnet_pole(magnet, mp.letter, *mp.point, tick.now, tick.scale))
            trigger(out, c, magnet, r->first, r->second, *mp.point);
    }
    c.poles_under_sensor = under;
}

// The sends whose beam reaches the receiver within the vehicle's field of
// view; a transmission is reported again only after a pause.
void receive_ir(const Sim &sim, const CarTick &tick, const IrSends &sends, SimCar &c,
                std::vector<EventKind> &out) {
    const double now = tick.now;
    const Vec2 receiver = c.sensor_point();
    const double h = heading_of(c.front_axle - c.rear_axle);
    for (std::size_t k = 0; k < sends.sent.size(); ++k) {
        const IrTransmission &t = sends.sent[k];
        const Beam &beam = sends.beams[k];
        if (!beam.from)
            continue;
        const IrModule &module = sim.layout.ir_modules[t.module];
        const IrOutput &o = module.outputs[t.output];
        const Vec2 *from = &*beam.from;
        const double d = norm(receiver - *from);
        bool received = d <= beam.range;
        if (received && !(d < 1e-6))
            received = std::abs(wrap(heading_of(receiver - *from) - beam.aim)) <= o.cone_deg &&
                       std::abs(wrap(heading_of(*from - receiver) - h)) <= c.vehicle.ir_fov_deg;
        if (!received)
            continue;
        std::string effect = c.receive_ir_command(module.id, t, now, tick.scale);
        IrSeenKey key{t.module, t.output, t.cmd, t.code, t.range};
        auto seen = c.ir_seen.find(key);
        const bool fresh =
            seen == c.ir_seen.end() || std::max(now - seen->second, 0.0) > kIrFreshMs;
        c.ir_seen[key] = now;
        if (fresh)
            trigger(out, c, module.id + "." + o.name,
                    t.code == 0 ? t.cmd : fmt::format("{}:{}", t.cmd, t.code), std::move(effect),
                    *from);
    }
    std::erase_if(c.ir_seen, [&](const auto &entry) { return now - entry.second > kIrFreshMs; });
}

// An IR stop lets go once no stop has come for the vehicle's release time.
void release_ir_hold(SimCar &c, double now) {
    const RoadVehicle &v = c.vehicle;
    if (c.held_by && c.held_by_ir && c.last_ir_stop_ms && v.ir_stop_release_ms &&
        std::max(now - *c.last_ir_stop_ms, 0.0) > static_cast<double>(*v.ir_stop_release_ms)) {
        c.held_by.reset();
        c.last_ir_stop_ms.reset();
    }
}

// One vehicle's turn. It changes only the vehicle itself, and no other
// turn reads it: it is worked on in place.
void step_car(const Sim &sim, const CarTick &tick, const IrSends &sends, SimCar &c,
              std::vector<EventKind> &out) {
    if (c.lost_guide) {
        c.speed_mm_s = 0;
        return;
    }
    change_speed(c, tick.dt);
    run_pending_code(c, tick, out);
    if (std::optional<std::string> reason = drive(sim, tick, c, out)) {
        lose_guide(sim, c, std::move(*reason), out);
        return;
    }
    release_by_distance(c);
    read_magnets(sim, tick, c, out);
    receive_ir(sim, tick, sends, c, out);
    release_ir_hold(c, tick.now);
}

// Each vehicle's outline, and the box of its corners.
struct Outlines {
    std::vector<std::vector<Quad>> bodies;
    std::vector<std::pair<Vec2, Vec2>> extents;
};

Outlines outlines_of(const std::vector<SimCar> &cars) {
    Outlines out;
    out.bodies.reserve(cars.size());
    out.extents.reserve(cars.size());
    for (const SimCar &c : cars) {
        out.bodies.push_back(c.body_poses(0));
        Vec2 lo{kInf, kInf}, hi{-kInf, -kInf};
        for (const Quad &q : out.bodies.back())
            for (Vec2 p : q) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
        out.extents.emplace_back(lo, hi);
    }
    return out;
}

// Vehicles touching each other, once when it begins.
void note_car_clashes(Sim &sim, const Outlines &o) {
    // Outlines whose extents only touch or lie apart cannot overlap.
    auto apart = [&](std::size_t i, std::size_t j) {
        const auto &a = o.extents[i], &b = o.extents[j];
        return a.second.x <= b.first.x || b.second.x <= a.first.x || a.second.y <= b.first.y ||
               b.second.y <= a.first.y;
    };
    auto touch = [](const std::vector<Quad> &a, const std::vector<Quad> &b) {
        for (const Quad &x : a)
            for (const Quad &y : b)
                if (rects_overlap(x, y))
                    return true;
        return false;
    };
    std::set<std::pair<std::string, std::string>> touching;
    for (std::size_t i = 0; i < sim.cars.size(); ++i)
        for (std::size_t j = i + 1; j < sim.cars.size(); ++j)
            if (!apart(i, j) && touch(o.bodies[i], o.bodies[j]))
                touching.insert(std::minmax(sim.cars[i].id, sim.cars[j].id));
    for (const auto &pair : touching)
        if (!sim.car_clash_pairs.contains(pair))
            sim.push_event(event::Collision{{pair.first, pair.second}});
    sim.car_clash_pairs = std::move(touching);
}

// A coarse box round each train: the ends of every stretch it covers,
// grown by half the stretch (no point of a stretch lies farther from both
// its ends) and the half-width.
std::vector<std::pair<Vec2, Vec2>> train_boxes(const Sim &sim, double half_width) {
    std::vector<std::pair<Vec2, Vec2>> boxes;
    boxes.reserve(sim.trains.size());
    for (const SimTrain &t : sim.trains) {
        Vec2 lo{kInf, kInf}, hi{-kInf, -kInf};
        for (const TrainVehicle &tv : t.vehicles)
            for (const EdgeInterval &iv :
                 t.path.intervals_between(sim.index, tv.offset_mm, tv.offset_mm + tv.length_mm)) {
                const Edge &edge = sim.layout.edges[iv.edge];
                const double grow = (iv.to_mm - iv.from_mm) / 2 + half_width;
                for (double s : {iv.from_mm, iv.to_mm}) {
                    const Vec2 p = edge.pose_at(s).pos;
                    lo = {std::min(lo.x, p.x - grow), std::min(lo.y, p.y - grow)};
                    hi = {std::max(hi.x, p.x + grow), std::max(hi.y, p.y + grow)};
                }
            }
        boxes.emplace_back(lo, hi);
    }
    return boxes;
}

// Some body quad overlaps a footprint piece at the vehicle's height within
// `reach2` (squared) of its guide point.
bool touches_footprint(const std::vector<Quad> &body, const std::vector<TrainPiece> &footprint,
                       Vec2 guide, double z, double reach2) {
    bool touched = false;
    for (const TrainPiece &piece : footprint) {
        const Vec2 d = piece.mid - guide;
        if (!(std::abs(piece.z - z) <= 20) || !(d.dot(d) <= reach2))
            continue;
        for (const Quad &q : body)
            touched = touched || rects_overlap(q, piece.rect);
        if (touched)
            break;
    }
    return touched;
}

// Vehicles touching a train: a collision once when it begins, and the
// vehicle loses its guide. Pieces of a train's footprint are cut only for
// the trains some vehicle can reach.
void note_train_hits(Sim &sim, const std::vector<std::vector<Quad>> &bodies, double scale) {
    const double half_width = 3150.0 / scale / 2;
    const std::vector<std::pair<Vec2, Vec2>> boxes = train_boxes(sim, half_width);
    std::vector<std::optional<std::vector<TrainPiece>>> footprints(sim.trains.size());
    std::set<std::pair<std::string, std::string>> hit;
    std::vector<EventKind> noted;
    for (std::size_t i = 0; i < sim.cars.size(); ++i) {
        SimCar &c = sim.cars[i];
        const IndexedPos at = c.route.front_pos(sim.index);
        const double z = sim.layout.edges[at.edge].height_at(at.offset_mm);
        // Pieces are looked at near the guide point only: far enough to reach
        // every body corner of a long vehicle, and the piece around it.
        double reach = 0;
        for (const Quad &q : bodies[i])
            for (Vec2 p : q)
                reach = std::max(reach, norm(p - c.guide_point));
        reach = std::max(300.0, reach + 10.0 + half_width);
        const double reach2 = reach * reach;
        for (std::size_t t = 0; t < sim.trains.size(); ++t) {
            // A train that lies wholly out of reach is passed over.
            const auto &[lo, hi] = boxes[t];
            const double bx = std::max({lo.x - c.guide_point.x, 0.0, c.guide_point.x - hi.x});
            const double by = std::max({lo.y - c.guide_point.y, 0.0, c.guide_point.y - hi.y});
            if (!(bx * bx + by * by <= reach2))
                continue;
            if (!footprints[t])
                footprints[t] = train_footprint(sim, sim.trains[t], half_width);
            if (!touches_footprint(bodies[i], *footprints[t], c.guide_point, z, reach2))
                continue;
            std::pair<std::string, std::string> pair{c.id, sim.trains[t].name};
            if (!sim.car_train_pairs.contains(pair)) {
                noted.push_back(event::Collision{{c.id, sim.trains[t].name}});
                if (!c.lost_guide)
                    lose_guide(sim, c, "hit by train " + sim.trains[t].name, noted);
            }
            hit.insert(std::move(pair));
        }
    }
    sim.car_train_pairs = std::move(hit);
    for (EventKind &e : noted)
        sim.push_event(std::move(e));
}

} // namespace

void Sim::step_cars() {
    if (cars.empty())
        return;
    const CarTick tick(*this);
    const IrSends sends = ir_sends(*this);
    follow_ahead(cars, tick.dt);
    std::vector<EventKind> pending;
    for (SimCar &c : cars)
        step_car(*this, tick, sends, c, pending);
    for (EventKind &e : pending)
        push_event(std::move(e));

    const Outlines outlines = outlines_of(cars);
    note_car_clashes(*this, outlines);
    if (trains.empty()) {
        car_train_pairs.clear();
        return;
    }
    note_train_hits(*this, outlines.bodies, tick.scale);
}

} // namespace cv::sim
