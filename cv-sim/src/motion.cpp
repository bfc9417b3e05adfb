#include <algorithm>
#include <cmath>

#include "cover_index.hpp"
#include "cv/base/check.hpp"
#include "cv/layout/consist.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

constexpr double kGentleMmS = 30.0;     // combined speed up to which trains couple
constexpr double kSeparationMmS = 20.0; // speed of a separation move
constexpr double kStuckBrakeMmS2 = 2000.0;

bool function_on(const SimTrain &t, std::uint16_t f) {
    auto it = t.functions.find(f);
    return it != t.functions.end() && it->second;
}

std::optional<std::size_t> driving_vehicle(const SimTrain &t) {
    if (t.driver && *t.driver < t.vehicles.size())
        return t.driver;
    for (std::size_t k = 0; k < t.vehicles.size(); ++k)
        if (t.vehicles[k].is_loco)
            return k;
    return std::nullopt;
}

// Half away from zero to a tenth.
double round_tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

} // namespace

bool covers_clash(const TrainCover &a, const TrainCover &b) {
    if (a.stretches.empty() || b.stretches.empty())
        return false;
    for (const EdgeInterval &x : a.stretches)
        for (const EdgeInterval &y : b.stretches)
            if (overlaps(x, y))
                return true;
    // Both lists are ascending.
    auto i = a.areas.begin(), j = b.areas.begin();
    while (i != a.areas.end() && j != b.areas.end()) {
        if (*i == *j)
            return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

double speed_factor(SimTrain &t, Rng &rng, const Realism &realism, double dt_s) {
    const double v = realism.speed_variation_pct / 100.0;
    if (!(v > 0))
        return 1.0;
    if (t.speed_factor == 0) {
        t.speed_factor = 1.0 + v * (2.0 * rng.next_f64() - 1.0);
        t.speed_factor_hold_s = 0;
    }
    t.speed_factor_hold_s -= dt_s;
    if (t.speed_factor_hold_s <= 0) {
        t.speed_factor_target = 1.0 + v * (2.0 * rng.next_f64() - 1.0);
        t.speed_factor_hold_s = 5.0 + 10.0 * rng.uniform(0.0, 1.0);
    }
    const double step = 0.01 * dt_s;
    double f = t.speed_factor;
    f += std::clamp(t.speed_factor_target - f, -step, step);
    f = std::clamp(f, 1.0 - v, 1.0 + v);
    t.speed_factor = f;
    return f;
}

double Sim::train_grade(const SimTrain &t) const {
    if (!(t.length_mm > 0))
        return 0;
    auto height = [&](const PathStep &s, double along) {
        const Edge &e = layout.edges[s.edge];
        double x = s.reversed ? index.edge_lengths[s.edge] - along : along;
        return e.height_at(x);
    };
    const double front = height(t.path.steps.back(), t.path.front_mm);
    const double rear = height(t.path.steps.front(), t.path.rear_mm);
    return (t.forward ? front - rear : rear - front) / t.length_mm;
}

bool Sim::loco_in_dead_section(const SimTrain &t, const std::vector<bool> &dead) const {
    for (const TrainVehicle &v : t.vehicles) {
        if (!v.is_loco)
            continue;
        const double c = v.offset_mm + v.length_mm / 2;
        std::vector<EdgeInterval> at = t.path.intervals_between(index, c, c);
        if (at.empty())
            continue;
        const double x = at.front().from_mm;
        for (const SectionSpan &s : sections_by_edge[at.front().edge])
            if (dead[s.section] && s.from_mm - 1e-6 <= x && x <= s.to_mm + 1e-6)
                return true;
    }
    return false;
}

bool Sim::train_on_turnout(const SimTrain &t, std::size_t node, std::size_t turnout) const {
    if (t.path.passes_node(index, node))
        return true;
    CV_CHECK(turnout < fouling_areas.size(), "turnout without a fouling area");
    for (const EdgeInterval &x : t.path.intervals_between(index, 0, t.length_mm))
        for (const EdgeInterval &a : fouling_areas[turnout])
            if (x.edge == a.edge && x.to_mm - 1e-6 > a.from_mm && x.from_mm < a.to_mm - 1e-6)
                return true;
    return false;
}

std::optional<std::size_t> Sim::switch_over_position(std::size_t turnout, std::size_t leg) const {
    CV_CHECK(turnout < layout.turnouts.size(), "turnout index outside the simulator");
    const Turnout &t = layout.turnouts[turnout];
    std::optional<std::size_t> best;
    std::size_t best_changes = 0;
    for (std::size_t p = 0; p < t.positions.size(); ++p) {
        if (t.positions[p].leg != leg)
            continue;
        std::size_t changes = 0;
        for (std::size_t g : turnout_siblings[turnout]) {
            if (g == turnout)
                continue;
            for (const TurnoutPosition &gp : layout.turnouts[g].positions)
                if (gp.name == t.positions[p].name) {
                    if (gp.leg != turnout_legs[g])
                        ++changes;
                    break;
                }
        }
        if (!best || changes < best_changes) {
            best = p;
            best_changes = changes;
        }
    }
    return best;
}

std::vector<TrainCover> Sim::step_trains_covering() {
    const double dt = static_cast<double>(config.tick_ms) / 1000.0;

    // 1. Electric couplers: while the function is on, a driven loco leaves
    // the cars on its far side standing.
    std::vector<std::pair<std::string, std::size_t>> splits;
    for (const SimTrain &t : trains) {
        if (!t.loco)
            continue;
        auto coupler =
            std::find_if(t.loco->couplers.begin(), t.loco->couplers.end(), [&](const Coupler &c) {
                return c.kind == CouplerKind::Electric && function_on(t, c.function);
            });
        if (coupler == t.loco->couplers.end())
            continue;
        if (t.throttle_pct <= 0 && t.speed_mm_s <= 0)
            continue;
        std::optional<std::size_t> k = driving_vehicle(t);
        if (!k)
            continue;
        const bool fwd = t.speed_mm_s > 0 ? t.forward : t.wanted_forward;
        const std::size_t split = *k + (fwd ? 1 : 0);
        if (split == 0 || split >= t.vehicles.size())
            continue;
        splits.emplace_back(t.name, split);
    }
    for (const auto &entry : splits) {
        const auto &name = entry.first;
        auto it = std::find_if(trains.begin(), trains.end(),
                               [&](const SimTrain &t) { return t.name == name; });
        if (it != trains.end())
            (void)uncouple(static_cast<std::size_t>(it - trains.begin()), entry.second);
    }

    // 2–4. Power, dead sections, stretches.
    const bool power = power_on();
    const std::vector<bool> dead = dead_sections();
    const bool any_dead = std::find(dead.begin(), dead.end(), true) != dead.end();
    std::vector<TrainCover> covers;
    covers.reserve(trains.size());
    for (const SimTrain &t : trains)
        covers.push_back(cover_of(t));
    CoverIndex near(cover_scratch, layout.edges.size(), fouling_areas.size(), covers);
    std::vector<std::size_t> nearby;

    // 5. Motion, train by train; later trains see the new places of earlier ones.
    std::vector<std::pair<std::size_t, std::size_t>> run_through; // (turnout, leg)
    bool shorted = false;
    const RouteContext ctx = route();
    for (std::size_t i = 0; i < trains.size(); ++i) {
        SimTrain &t = trains[i];
        if (!power) {
            t.speed_mm_s = 0;
            continue;
        }
        if (t.separation_dir != Separation::None) {
            const double step = std::min(t.separation_left_mm, kSeparationMmS * dt);
            std::vector<PathOutcome> dropped;
            double moved = 0;
            if (t.separation_dir == Separation::Forward) {
                moved = t.path.advance_front(step, index, ctx, dropped);
                t.path.trim_rear(moved, index);
            } else {
                moved = t.path.extend_rear(step, index, ctx, dropped);
                t.path.trim_front(moved, index);
            }
            t.separation_left_mm -= step;
            if (moved < step - 1e-9 || t.separation_left_mm <= 1e-9)
                t.separation_dir = Separation::None;
            covers[i] = cover_of(t);
            near.add(i, covers[i]);
            continue;
        }
        if (!t.loco)
            continue;

        double target =
            any_dead && loco_in_dead_section(t, dead) ? 0.0 : speed_at(*t.loco, t.throttle_pct);
        if (realism.enabled) {
            const u64 stuck_ticks =
                t.stuck_since && tick_count > *t.stuck_since ? tick_count - *t.stuck_since : 0;
            if (t.stuck_since && realism.unstick_after_s > 0 &&
                dt * static_cast<double>(stuck_ticks) >= realism.unstick_after_s) {
                t.stuck_since.reset();
                push_event(event::ContactRegained{t.name, false});
            }
            const double f = speed_factor(t, rng, realism, dt);
            target = t.stuck_since ? 0.0 : target * f;
        }
        if (has_grades) {
            const double g = train_grade(t);
            if (g <= 0) {
                t.stalled = false;
            } else {
                double mass = 0, effort = 0;
                for (const TrainVehicle &v : t.vehicles) {
                    mass += v.mass_g;
                    effort += v.tractive_effort_g;
                }
                const double available = effort - 0.012 * mass;
                const double u = available <= 0 ? 0.0 : 1.0 - mass * g / available;
                if (u < 1)
                    target = std::min(target, std::max(u, 0.0) * t.loco->v_max_mm_s);
                if (u <= 0 && t.speed_mm_s <= 0 && t.throttle_pct > 0 && !t.stalled) {
                    t.stalled = true;
                    push_event(event::Stalled{t.name, round_tenth(g * 100.0)});
                }
                if (u > 0)
                    t.stalled = false;
            }
        } else {
            t.stalled = false;
        }
        if (t.speed_mm_s <= 0)
            t.forward = t.wanted_forward;
        else if (t.wanted_forward != t.forward)
            target = 0; // brake to a stop before reversing
        if (target > t.speed_mm_s) {
            t.speed_mm_s = std::min(target, t.speed_mm_s + t.loco->accel_mm_s2 * dt);
        } else if (target < t.speed_mm_s) {
            double rate = t.loco->brake_mm_s2;
            if (t.stuck_since)
                rate = std::max(rate, kStuckBrakeMmS2);
            t.speed_mm_s = std::max(target, t.speed_mm_s - rate * dt);
        }
        if (!(t.speed_mm_s > 0))
            continue;

        Path moved = t.path;
        std::vector<PathOutcome> outcomes;
        double covered = 0;
        if (t.forward) {
            covered = moved.advance_front(t.speed_mm_s * dt, index, ctx, outcomes);
            moved.trim_rear(covered, index);
        } else {
            covered = moved.extend_rear(t.speed_mm_s * dt, index, ctx, outcomes);
            moved.trim_front(covered, index);
        }
        TrainCover after = cover_of(moved.intervals_between(index, 0, t.length_mm));

        std::vector<std::size_t> hit;
        near.candidates(after, nearby);
        for (std::size_t j : nearby) {
            if (j == i || !covers_clash(after, covers[j]) || covers_clash(covers[i], covers[j]))
                continue;
            if (t.speed_mm_s + trains[j].speed_mm_s > kGentleMmS ||
                collided_pairs.contains(train_pair(t.name, trains[j].name)))
                hit.push_back(j);
        }
        if (!hit.empty()) {
            t.speed_mm_s = 0;
            for (std::size_t j : hit)
                if (collided_pairs.insert(train_pair(t.name, trains[j].name)).second)
                    push_event(event::Collision{{t.name, trains[j].name}});
            continue;
        }
        t.path = std::move(moved);
        covers[i] = std::move(after);
        near.add(i, covers[i]);

        if (covered > 0 && realism.enabled && realism.stuck_every_m > 0 && !t.stuck_since) {
            const double r = rng.next_f64();
            if (covered / (realism.stuck_every_m * 1000.0) > r) {
                t.stuck_since = tick_count;
                double c = 0;
                for (const TrainVehicle &v : t.vehicles)
                    if (v.is_loco) {
                        c = v.offset_mm + v.length_mm / 2;
                        break;
                    }
                std::vector<EdgeInterval> at = t.path.intervals_between(index, c, c);
                std::size_t edge = 0;
                double x = 0;
                if (!at.empty()) {
                    edge = at.front().edge;
                    x = at.front().from_mm;
                } else {
                    IndexedPos f = t.path.front_pos(index);
                    edge = f.edge;
                    x = f.offset_mm;
                }
                push_event(event::ContactLost{t.name, layout.edges[edge].id, round_tenth(x)});
            }
        }

        bool stop = false;
        for (const PathOutcome &o : outcomes)
            std::visit(Overloaded{
                           [&](const outcome::RunThrough &r) {
                               push_event(event::RunThrough{t.name, layout.turnouts[r.turnout].id});
                               if (r.thrown)
                                   run_through.emplace_back(r.turnout, r.leg);
                           },
                           [&](const outcome::Short &s) {
                               push_event(event::Short{t.name, layout.turnouts[s.turnout].id});
                               stop = true;
                               shorted = true;
                           },
                           [&](const outcome::Overrun &o) {
                               stop = true;
                               if (!t.halted)
                                   push_event(event::Overrun{t.name, layout.nodes[o.node].id});
                           },
                       },
                       o);
        if (stop) {
            t.speed_mm_s = 0;
            t.halted = true;
        } else if (covered > 0) {
            t.halted = false;
        }
    }

    // 6. Collided pairs more than 50 mm apart are forgotten.
    std::vector<TrainPair> apart;
    for (const TrainPair &pair : collided_pairs) {
        const SimTrain *a = train_by_name(pair.first);
        const SimTrain *b = train_by_name(pair.second);
        if (!a || !b) {
            apart.push_back(pair);
            continue;
        }
        const std::size_t ia = static_cast<std::size_t>(a - trains.data());
        const std::size_t ib = static_cast<std::size_t>(b - trains.data());
        bool close = false;
        for (const EdgeInterval &x : covers[ia].stretches)
            for (const EdgeInterval &y : covers[ib].stretches)
                if (x.edge == y.edge && x.from_mm - 50 < y.to_mm - 1e-6 &&
                    x.to_mm + 50 - 1e-6 > y.from_mm)
                    close = true;
        if (!close)
            apart.push_back(pair);
    }
    for (const TrainPair &pair : apart)
        collided_pairs.erase(pair);

    // 8. Gentle contacts become one train.
    couple_trains(covers);

    // 9. Turnouts run through are thrown, with their piece, to the position
    // chosen before any is thrown.
    std::vector<std::pair<std::size_t, std::size_t>> thrown; // (turnout, position)
    for (const auto &[turnout, leg] : run_through)
        if (auto p = switch_over_position(turnout, leg))
            thrown.emplace_back(turnout, *p);
    for (const auto &[turnout, position] : thrown) {
        const std::string &name = layout.turnouts[turnout].positions[position].name;
        for (std::size_t g : turnout_siblings[turnout]) {
            const Turnout &gt = layout.turnouts[g];
            for (std::size_t p = 0; p < gt.positions.size(); ++p) {
                if (gt.positions[p].name != name)
                    continue;
                TurnoutState &st = turnouts[g];
                st.position = p;
                st.target = p;
                st.moving = false;
                if (!gt.positions[p].ports.empty())
                    st.port_colours = gt.positions[p].ports;
                turnout_legs[g] = gt.positions[p].leg;
                push_event(event::TurnoutMoved{gt.id, name});
                break;
            }
        }
    }

    // 10. A short trips every central.
    if (shorted) {
        for (auto &[central, on] : power_by_central)
            on = false;
        for (SimTrain &t : trains)
            t.speed_mm_s = 0;
        push_event(event::Power{false, std::nullopt});
    }
    return covers;
}

} // namespace cv::sim
