#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "cover_index.hpp"
#include "cv/base/check.hpp"
#include "cv/layout/consist.hpp"
#include "cv/sim/lib.hpp"
#include "detected_runs.hpp"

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

namespace {

// Both covers touch the area, on different edges of it: two trains on one
// leg of a junction stand end to end on that leg, and only their stretches
// tell whether they touch.
bool touch_apart(const TrainCover &a, const TrainCover &b, const FoulingArea &area) {
    for (const EdgeInterval &x : a.stretches)
        for (const EdgeInterval &s : area)
            if (overlaps(x, s))
                for (const EdgeInterval &y : b.stretches)
                    if (y.edge != x.edge)
                        for (const EdgeInterval &t : area)
                            if (overlaps(y, t))
                                return true;
    return false;
}

// Calls `f` with each area both covers touch (both lists are ascending).
template <class F> bool any_shared_area(const TrainCover &a, const TrainCover &b, F &&f) {
    auto i = a.areas.begin(), j = b.areas.begin();
    while (i != a.areas.end() && j != b.areas.end()) {
        if (*i == *j) {
            if (f(*i))
                return true;
            ++i;
            ++j;
        } else if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

} // namespace

bool covers_clash(const TrainCover &a, const TrainCover &b, std::span<const FoulingArea> areas) {
    if (a.stretches.empty() || b.stretches.empty())
        return false;
    for (const EdgeInterval &x : a.stretches)
        for (const EdgeInterval &y : b.stretches)
            if (overlaps(x, y))
                return true;
    return any_shared_area(a, b, [&](std::size_t k) {
        CV_CHECK(k < areas.size(), "cover touching an area the simulator does not have");
        return touch_apart(a, b, areas[k]);
    });
}

namespace {

// The draws of `speed_factor` and the hold they go with. Out of line: most
// ticks draw nothing, and what is left of it the tick's move takes inline.
[[gnu::noinline]] void draw_speed_factor(SimTrain &t, Rng &rng, double v, double dt_s) {
    if (t.speed_factor == 0) {
        t.speed_factor = 1.0 + v * (2.0 * rng.next_f64() - 1.0);
        t.speed_factor_hold_s = 0;
    }
    t.speed_factor_hold_s -= dt_s;
    if (t.speed_factor_hold_s <= 0) {
        t.speed_factor_target = 1.0 + v * (2.0 * rng.next_f64() - 1.0);
        t.speed_factor_hold_s = 5.0 + 10.0 * rng.uniform(0.0, 1.0);
    }
}

// `speed_factor`, inline in every train's move.
double varied_factor(SimTrain &t, Rng &rng, const Realism &realism, double dt_s) {
    const double v = realism.speed_variation_pct / 100.0;
    if (!(v > 0))
        return 1.0;
    if (t.speed_factor == 0 || t.speed_factor_hold_s - dt_s <= 0)
        draw_speed_factor(t, rng, v, dt_s);
    else
        t.speed_factor_hold_s -= dt_s;
    const double step = 0.01 * dt_s;
    double f = t.speed_factor;
    f += std::clamp(t.speed_factor_target - f, -step, step);
    f = std::clamp(f, 1.0 - v, 1.0 + v);
    t.speed_factor = f;
    return f;
}

} // namespace

double speed_factor(SimTrain &t, Rng &rng, const Realism &realism, double dt_s) {
    return varied_factor(t, rng, realism, dt_s);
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
        const std::optional<EdgeInterval> at = t.path.interval_at(index, c);
        if (!at)
            continue;
        const double x = at->from_mm;
        for (const SectionSpan &s : edge_spans.sections_on(at->edge))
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

namespace {

// 1. Electric couplers: while the function is on, a driven loco leaves the
// cars on its far side standing.
void uncouple_electric(Sim &sim) {
    std::vector<std::pair<std::string, std::size_t>> splits;
    for (const SimTrain &t : sim.trains) {
        // Most locos have no coupler to look through.
        if (!t.loco || t.loco->couplers.empty())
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
        auto it = std::find_if(sim.trains.begin(), sim.trains.end(),
                               [&](const SimTrain &t) { return t.name == name; });
        if (it != sim.trains.end())
            (void)sim.uncouple(static_cast<std::size_t>(it - sim.trains.begin()), entry.second);
    }
}

struct Motion;
bool key_matches(const Sim &sim, const CoverKey &k, const SimTrain &t);
void recover(Sim &sim, Motion &m, std::size_t i, bool indexed);

// What moving the trains one by one shares: power, dead sections and the
// covers (2–4), and what the moves leave for the steps after them.
// Its lists live in the simulator's tick scratch.
struct Motion {
    const double dt;
    const bool power;
    const std::vector<bool> &dead;
    const bool any_dead;
    std::vector<TrainCover> &covers;
    CoverIndex near;
    std::vector<std::size_t> &nearby;
    std::vector<std::pair<std::size_t, std::size_t>> &run_through; // (turnout, leg)
    bool shorted = false;
    const RouteContext ctx;

    Motion(Sim &sim, double tick_s)
        : dt(tick_s), power(sim.power_on()), dead(dead_of(sim)),
          any_dead(std::any_of(sim.powered_sections.begin(), sim.powered_sections.end(),
                               [&](std::size_t s) { return dead[s]; })),
          covers(sim.tick_scratch.covers),
          near(sim.cover_scratch, sim.layout.edges.size(), sim.fouling_areas.size()),
          nearby(sim.tick_scratch.nearby), run_through(sim.tick_scratch.run_through),
          ctx(sim.route()) {
        run_through.clear();
        take_covers(sim);
    }

    static const std::vector<bool> &dead_of(Sim &sim) {
        sim.unpowered_sections(sim.tick_scratch.dead);
        return sim.tick_scratch.dead;
    }
    // Covers keep their lists' memory from the tick before, and are taken
    // over from it where the train and the tables are as they were then;
    // the index follows them.
    void take_covers(Sim &sim) {
        std::vector<CoverKey> &keys = sim.tick_scratch.cover_keys;
        const std::size_t n = sim.trains.size();
        const bool kept = near.holds(n) && covers.size() == n;
        covers.resize(n);
        keys.resize(n);
        sim.tick_scratch.detected.resize(n, DetectedRun::Walk);
        sim.tick_scratch.unwalked.resize(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (!key_matches(sim, keys[i], sim.trains[i]))
                recover(sim, *this, i, kept);
        if (!kept)
            near.rebuild(covers);
    }
};

// A step as `CoverKey::packed_steps` holds it; none for an edge too far
// on to fit.
std::optional<std::uint32_t> packed(const PathStep &s) {
    if (s.edge > (std::numeric_limits<std::uint32_t>::max() >> 1))
        return std::nullopt;
    return static_cast<std::uint32_t>(s.edge << 1 | (s.reversed ? 1u : 0u));
}

bool key_matches(const Sim &sim, const CoverKey &k, const SimTrain &t) {
    if (!(k.valid && k.tables == sim.edge_spans_generation && k.front_mm == t.path.front_mm &&
          k.rear_mm == t.path.rear_mm && k.length_mm == t.length_mm &&
          k.vehicles == t.vehicles.data() && k.vehicle_count == t.vehicles.size()))
        return false;
    // Step by step, counting them on the way: std::equal over a deque goes
    // segment by segment, and a deque's size takes more than these few
    // steps' comparisons.
    auto it = t.path.steps.begin();
    const auto end = t.path.steps.end();
    if (k.packed) {
        for (std::uint32_t n = 0; n < k.step_count; ++n, ++it)
            if (it == end || k.packed_steps[n] != (it->edge << 1 | (it->reversed ? 1u : 0u)))
                return false;
        return it == end;
    }
    for (const MeasuredStep &s : k.steps) {
        if (it == end || !(s.step == *it))
            return false;
        ++it;
    }
    return it == end;
}

void set_key(Sim &sim, std::size_t i) {
    CoverKey &k = sim.tick_scratch.cover_keys[i];
    const SimTrain &t = sim.trains[i];
    k.valid = true;
    k.tables = sim.edge_spans_generation;
    const std::size_t n = t.path.steps.size();
    CV_CHECK(n <= std::numeric_limits<std::uint32_t>::max(), "path of more steps than a key holds");
    k.step_count = static_cast<std::uint32_t>(n);
    k.packed = n <= CoverKey::kPackedSteps;
    k.steps.clear();
    for (const PathStep &s : t.path.steps) {
        CV_CHECK(s.edge < sim.index.edge_lengths.size(), "path step outside the layout index");
        if (k.packed) {
            const std::optional<std::uint32_t> p = packed(s);
            k.packed = p.has_value();
            if (p)
                k.packed_steps[k.steps.size()] = *p;
        }
        k.steps.push_back({s, sim.index.edge_lengths[s.edge]});
    }
    k.front_mm = t.path.front_mm;
    k.rear_mm = t.path.rear_mm;
    k.length_mm = t.length_mm;
    k.vehicles = t.vehicles.data();
    k.vehicle_count = t.vehicles.size();
    sim.tick_scratch.detected[i] = detected_run(t);
}

// Train i's cover computed afresh from where it stands, with its key; the
// index follows when `indexed`.
void recover(Sim &sim, Motion &m, std::size_t i, bool indexed) {
    TrainCover &fresh = sim.tick_scratch.moved_cover;
    sim.cover_of(sim.trains[i], fresh);
    CoverKey &key = sim.tick_scratch.cover_keys[i];
    key.spare_forward = sim.trains[i].forward;
    key.spare_mm = sim.cover_spare_mm(fresh, key.spare_forward);
    if (indexed)
        m.near.replace(i, m.covers[i], fresh);
    // Swapped, not moved: the scratch keeps the old cover's memory.
    swap(m.covers[i], fresh);
    sim.tick_scratch.unwalked[i] = 0;
    set_key(sim, i);
}

// Takes a move of the path back: it had `size` steps and these ends before,
// and the trim after the walk left `dropped` behind, in the order they went.
void undo_move(Path &p, bool forward, std::size_t size, double front_mm, double rear_mm,
               const std::vector<PathStep> &dropped) {
    if (forward) {
        for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
            p.steps.push_front(*it);
        while (p.steps.size() > size)
            p.steps.pop_back();
    } else {
        for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
            p.steps.push_back(*it);
        while (p.steps.size() > size)
            p.steps.pop_front();
    }
    p.front_mm = front_mm;
    p.rear_mm = rear_mm;
}

// A separation move of the train, at its own speed until its distance is done.
void separate(Sim &sim, Motion &m, std::size_t i) {
    SimTrain &t = sim.trains[i];
    const double step = std::min(t.separation_left_mm, kSeparationMmS * m.dt);
    std::vector<PathOutcome> dropped;
    double moved = 0;
    if (t.separation_dir == Separation::Forward) {
        moved = t.path.advance_front(step, sim.index, m.ctx, dropped);
        t.path.trim_rear(moved, sim.index);
    } else {
        moved = t.path.extend_rear(step, sim.index, m.ctx, dropped);
        t.path.trim_front(moved, sim.index);
    }
    t.separation_left_mm -= step;
    if (moved < step - 1e-9 || t.separation_left_mm <= 1e-9)
        t.separation_dir = Separation::None;
    recover(sim, m, i, true);
}

// The speed the loco's throttle asks for, with the train's faults.
double faulted_speed(Sim &sim, const Motion &m, SimTrain &t) {
    double target =
        m.any_dead && sim.loco_in_dead_section(t, m.dead) ? 0.0 : speed_at(*t.loco, t.throttle_pct);
    if (sim.realism.enabled) {
        const u64 stuck_ticks =
            t.stuck_since && sim.tick_count > *t.stuck_since ? sim.tick_count - *t.stuck_since : 0;
        if (t.stuck_since && sim.realism.unstick_after_s > 0 &&
            m.dt * static_cast<double>(stuck_ticks) >= sim.realism.unstick_after_s) {
            t.stuck_since.reset();
            sim.push_event(event::ContactRegained{t.name, false});
        }
        const double f = varied_factor(t, sim.rng, sim.realism, m.dt);
        target = t.stuck_since ? 0.0 : target * f;
    }
    return target;
}

// The target held to what the locos can pull up the grade; a train that
// cannot start on it stalls.
double graded_speed(Sim &sim, SimTrain &t, double target) {
    if (!sim.has_grades) {
        t.stalled = false;
        return target;
    }
    const double g = sim.train_grade(t);
    if (g <= 0) {
        t.stalled = false;
        return target;
    }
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
        sim.push_event(event::Stalled{t.name, round_tenth(g * 100.0)});
    }
    if (u > 0)
        t.stalled = false;
    return target;
}

// Accelerates or brakes towards the target; a train turns only at a stand.
void approach_speed(SimTrain &t, double target, double dt) {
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
}

// The length of track two covers share.
double shared_mm(const TrainCover &a, const TrainCover &b) {
    double sum = 0;
    for (const EdgeInterval &x : a.stretches)
        for (const EdgeInterval &y : b.stretches)
            if (x.edge == y.edge)
                sum += std::max(0.0, std::min(x.to_mm, y.to_mm) - std::max(x.from_mm, y.from_mm));
    return sum;
}

// What of fouling area k a cover reaches: the length of the area's track
// it covers, and how near it comes to where the area's tracks meet (a
// junction's node, the middle of a crossing's stretch; infinite when it
// has nothing in the area).
struct AreaReach {
    double covered_mm = 0;
    double to_meeting_mm = std::numeric_limits<double>::infinity();
};
AreaReach area_reach(const Sim &sim, const TrainCover &c, std::size_t k) {
    const FoulingArea &area = sim.fouling_areas[k];
    const bool junction = k < sim.index.turnout_legs.size();
    AreaReach r;
    for (std::size_t n = 0; n < area.size(); ++n) {
        const EdgeInterval &s = area[n];
        double meet = (s.from_mm + s.to_mm) / 2;
        if (junction && n < sim.index.turnout_legs[k].size()) {
            const EndRef &leg = sim.index.turnout_legs[k][n];
            meet = leg.end == End::A ? 0.0 : sim.index.edge_lengths[leg.edge];
        }
        for (const EdgeInterval &x : c.stretches) {
            if (!overlaps(x, s))
                continue;
            const double from = std::max(x.from_mm, s.from_mm), to = std::min(x.to_mm, s.to_mm);
            r.covered_mm += to - from;
            r.to_meeting_mm = std::min(r.to_meeting_mm, meet < from ? from - meet
                                                        : meet > to ? meet - to
                                                                    : 0.0);
        }
    }
    return r;
}

// A move from `before` to `after` of a train already touching `other` goes
// further into it: onto more of its track, into a fouling area where it
// now touches it, over more of that area's track, or (as much of it
// covered) nearer to where its tracks meet. Backing out, or running on
// beside it over as much of the area, does not.
bool goes_deeper(const Sim &sim, const TrainCover &before, const TrainCover &after,
                 const TrainCover &other) {
    if (shared_mm(after, other) > shared_mm(before, other) + 1e-6)
        return true;
    return any_shared_area(after, other, [&](std::size_t k) {
        const FoulingArea &area = sim.fouling_areas[k];
        if (!touch_apart(after, other, area))
            return false;
        if (!touch_apart(before, other, area))
            return true;
        const AreaReach was = area_reach(sim, before, k), now = area_reach(sim, after, k);
        if (now.covered_mm > was.covered_mm + 1e-6)
            return true;
        return now.covered_mm > was.covered_mm - 1e-6 &&
               now.to_meeting_mm < was.to_meeting_mm - 1e-6;
    });
}

// The pair was found fouling at the end of the last tick, which told it.
bool told_fouling(const Sim &sim, const std::string &a, const std::string &b) {
    return sim.clash_pairs.contains({a, b}) || sim.clash_pairs.contains({b, a});
}

// The trains the move onto `after` runs into, into `hit`: newly touching
// and too fast to couple or already collided; or touching already and
// going further in, when that is so or when they touched at the end of the
// last tick already (placed so, or one brushed the other standing on the
// next leg of a junction), which no coupling joins: no train runs through
// another. `m.nearby` holds the trains that share a key with `after`, and
// their covers and `after` are walked.
void run_into(Sim &sim, Motion &m, std::size_t i, const TrainCover &after,
              std::vector<std::size_t> &hit) {
    const SimTrain &t = sim.trains[i];
    hit.clear();
    sim.walk_cover(i);
    for (std::size_t j : m.nearby)
        sim.walk_cover(j);
    for (std::size_t j : m.nearby) {
        const TrainCover &other = m.covers[j];
        if (!covers_clash(after, other, sim.fouling_areas))
            continue;
        const SimTrain &u = sim.trains[j];
        const bool hard = t.speed_mm_s + u.speed_mm_s > kGentleMmS ||
                          sim.collided_pairs.contains(train_pair(t.name, u.name));
        if (!covers_clash(m.covers[i], other, sim.fouling_areas)) {
            if (hard)
                hit.push_back(j);
        } else if ((hard || told_fouling(sim, t.name, u.name)) &&
                   goes_deeper(sim, m.covers[i], after, other)) {
            hit.push_back(j);
        }
    }
}

// Loss of contact drawn over the distance covered, at the first loco's
// centre (the front without one).
void maybe_get_stuck(Sim &sim, SimTrain &t, double covered) {
    if (!(covered > 0 && sim.realism.enabled && sim.realism.stuck_every_m > 0 && !t.stuck_since))
        return;
    const double r = sim.rng.next_f64();
    if (!(covered / (sim.realism.stuck_every_m * 1000.0) > r))
        return;
    t.stuck_since = sim.tick_count;
    double c = 0;
    for (const TrainVehicle &v : t.vehicles)
        if (v.is_loco) {
            c = v.offset_mm + v.length_mm / 2;
            break;
        }
    std::vector<EdgeInterval> at = t.path.intervals_between(sim.index, c, c);
    std::size_t edge = 0;
    double x = 0;
    if (!at.empty()) {
        edge = at.front().edge;
        x = at.front().from_mm;
    } else {
        IndexedPos f = t.path.front_pos(sim.index);
        edge = f.edge;
        x = f.offset_mm;
    }
    sim.push_event(event::ContactLost{t.name, sim.layout.edges[edge].id, round_tenth(x)});
}

// Turnouts run through, shorts and overruns of the move; a short or an
// overrun stops the train where it stands.
void take_outcomes(Sim &sim, Motion &m, SimTrain &t, const std::vector<PathOutcome> &outcomes,
                   double covered) {
    bool stop = false;
    for (const PathOutcome &o : outcomes)
        std::visit(
            Overloaded{
                [&](const outcome::RunThrough &r) {
                    sim.push_event(event::RunThrough{t.name, sim.layout.turnouts[r.turnout].id});
                    if (r.thrown)
                        m.run_through.emplace_back(r.turnout, r.leg);
                },
                [&](const outcome::Short &s) {
                    sim.push_event(event::Short{t.name, sim.layout.turnouts[s.turnout].id});
                    stop = true;
                    m.shorted = true;
                },
                [&](const outcome::Overrun &o) {
                    stop = true;
                    if (!t.halted)
                        sim.push_event(event::Overrun{t.name, sim.layout.nodes[o.node].id});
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

// 5. One train's move; later trains see the new places of earlier ones.
void move_train(Sim &sim, Motion &m, std::size_t i) {
    SimTrain &t = sim.trains[i];
    if (!m.power) {
        t.speed_mm_s = 0;
        return;
    }
    if (t.separation_dir != Separation::None) {
        separate(sim, m, i);
        return;
    }
    if (!t.loco)
        return;
    double target = faulted_speed(sim, m, t);
    target = graded_speed(sim, t, target);
    approach_speed(t, target, m.dt);
    if (!(t.speed_mm_s > 0))
        return;

    // The path moves in place and is put back on a hit.
    TickScratch &scratch = sim.tick_scratch;
    Path &moved = t.path;
    const std::size_t size_before = moved.steps.size();
    const double front_before = moved.front_mm, rear_before = moved.rear_mm;
    std::vector<PathStep> &dropped = scratch.dropped;
    dropped.clear();
    std::vector<PathOutcome> &outcomes = scratch.outcomes;
    outcomes.clear();
    double covered = t.speed_mm_s * m.dt;
    const bool shifted = moved.shift_within_steps(covered, t.forward, sim.index);
    if (!shifted && t.forward) {
        covered = moved.advance_front(covered, sim.index, m.ctx, outcomes);
        moved.trim_rear(covered, sim.index, &dropped);
    } else if (!shifted) {
        covered = moved.extend_rear(covered, sim.index, m.ctx, outcomes);
        moved.trim_front(covered, sim.index, &dropped);
    }
    TrainCover &after = scratch.moved_cover;
    CoverKey &key = scratch.cover_keys[i];
    const bool same_steps =
        key.valid && (shifted || (dropped.empty() && moved.steps.size() == size_before));
    // Within its spare distance the cover keeps its edges and all it
    // touches; its stretches are walked only when another train is near.
    const bool followed = same_steps && key.spare_forward == t.forward && covered < key.spare_mm;
    if (followed) {
        key.spare_mm -= covered;
    } else {
        sim.cover_of(moved, t.length_mm, after);
        key.spare_forward = t.forward;
        key.spare_mm = sim.cover_spare_mm(after, t.forward);
    }
    const bool same_keys = followed || CoverIndex::same_keys(m.covers[i], after);
    if (same_keys)
        m.near.candidates_held(m.covers[i], i, m.nearby);
    else
        m.near.candidates(after, i, m.nearby);
    bool walked = !followed;
    std::vector<std::size_t> &hit = scratch.hit;
    hit.clear();
    if (!m.nearby.empty()) {
        if (followed) {
            intervals_of(key.steps, moved.front_mm, moved.rear_mm, 0, t.length_mm, after.stretches);
            after.areas.assign(m.covers[i].areas.begin(), m.covers[i].areas.end());
            walked = true;
        }
        run_into(sim, m, i, after, hit);
    }
    if (!hit.empty()) {
        undo_move(moved, t.forward, size_before, front_before, rear_before, dropped);
        // The spare distance may have been measured from where it did not go.
        key.spare_mm = 0;
        t.speed_mm_s = 0;
        for (std::size_t j : hit)
            if (sim.collided_pairs.insert(train_pair(t.name, sim.trains[j].name)).second &&
                !told_fouling(sim, t.name, sim.trains[j].name))
                sim.push_event(event::Collision{{t.name, sim.trains[j].name}});
        return;
    }
    if (!same_keys)
        m.near.replace_keys(i, m.covers[i], after);
    if (followed && walked) {
        // Of the same number: the list stays where it is.
        m.covers[i].stretches.assign(after.stretches.begin(), after.stretches.end());
        scratch.unwalked[i] = 0;
    } else if (followed) {
        scratch.unwalked[i] = 1;
    } else {
        // Swapped, not moved: the scratch keeps the old cover's memory.
        swap(m.covers[i], after);
        scratch.unwalked[i] = 0;
    }
    // The key matched the path before the move; most moves stay within
    // the same steps, and then only the ends are new.
    if (same_steps) {
        key.front_mm = moved.front_mm;
        key.rear_mm = moved.rear_mm;
    } else {
        set_key(sim, i);
    }
    maybe_get_stuck(sim, t, covered);
    take_outcomes(sim, m, t, outcomes, covered);
}

// The train's cover grown by `mm` at both ends, along the track as it is
// set.
TrainCover grown_cover(const Sim &sim, const SimTrain &t, double mm) {
    Path p = t.path;
    std::vector<PathOutcome> ignored;
    const RouteContext ctx = sim.route();
    const double ahead = p.advance_front(mm, sim.index, ctx, ignored);
    const double behind = p.extend_rear(mm, sim.index, ctx, ignored);
    TrainCover c;
    sim.cover_of(p, t.length_mm + ahead + behind, c);
    return c;
}

// Within `mm` of each other along the track, across joints and junctions
// too: a train stopped at a turnout by one standing on its next leg is
// still at it, though their own edges never meet.
bool within_along(const Sim &sim, std::size_t a, std::size_t b,
                  const std::vector<TrainCover> &covers, double mm) {
    return covers_clash(grown_cover(sim, sim.trains[a], mm), covers[b], sim.fouling_areas) ||
           covers_clash(grown_cover(sim, sim.trains[b], mm), covers[a], sim.fouling_areas);
}

// 6. Collided pairs more than 50 mm apart are forgotten.
void forget_parted(Sim &sim, const std::vector<TrainCover> &covers) {
    std::vector<TrainPair> apart;
    for (const TrainPair &pair : sim.collided_pairs) {
        const SimTrain *a = sim.train_by_name(pair.first);
        const SimTrain *b = sim.train_by_name(pair.second);
        if (!a || !b) {
            apart.push_back(pair);
            continue;
        }
        const std::size_t ia = static_cast<std::size_t>(a - sim.trains.data());
        const std::size_t ib = static_cast<std::size_t>(b - sim.trains.data());
        sim.walk_cover(ia);
        sim.walk_cover(ib);
        bool close = false;
        for (const EdgeInterval &x : covers[ia].stretches)
            for (const EdgeInterval &y : covers[ib].stretches)
                if (x.edge == y.edge && x.from_mm - 50 < y.to_mm - 1e-6 &&
                    x.to_mm + 50 - 1e-6 > y.from_mm)
                    close = true;
        if (!close && !within_along(sim, ia, ib, covers, 50))
            apart.push_back(pair);
    }
    for (const TrainPair &pair : apart)
        sim.collided_pairs.erase(pair);
}

// 9. Turnouts run through are thrown, with their piece, to the position
// chosen before any is thrown.
void throw_run_through(Sim &sim,
                       const std::vector<std::pair<std::size_t, std::size_t>> &run_through) {
    std::vector<std::pair<std::size_t, std::size_t>> thrown; // (turnout, position)
    for (const auto &[turnout, leg] : run_through)
        if (auto p = sim.switch_over_position(turnout, leg))
            thrown.emplace_back(turnout, *p);
    for (const auto &[turnout, position] : thrown) {
        const std::string &name = sim.layout.turnouts[turnout].positions[position].name;
        for (std::size_t g : sim.turnout_siblings[turnout]) {
            const Turnout &gt = sim.layout.turnouts[g];
            for (std::size_t p = 0; p < gt.positions.size(); ++p) {
                if (gt.positions[p].name != name)
                    continue;
                TurnoutState &st = sim.turnouts[g];
                st.position = p;
                st.target = p;
                st.moving = false;
                if (!gt.positions[p].ports.empty())
                    st.port_colours = gt.positions[p].ports;
                sim.turnout_legs[g] = gt.positions[p].leg;
                sim.push_event(event::TurnoutMoved{gt.id, name});
                break;
            }
        }
    }
}

// 10. A short trips every central.
void trip_power(Sim &sim) {
    for (auto &[central, on] : sim.power_by_central)
        on = false;
    for (SimTrain &t : sim.trains)
        t.speed_mm_s = 0;
    sim.push_event(event::Power{false, std::nullopt});
}

} // namespace

std::vector<TrainCover> Sim::step_trains_covering() {
    step_trains_into_scratch();
    walk_covers();
    return tick_scratch.covers;
}

void Sim::step_trains_into_scratch() {
    uncouple_electric(*this);
    Motion m(*this, static_cast<double>(config.tick_ms) / 1000.0);
    // No move adds or removes a train: that comes after, with the couplings.
    const std::size_t moving = trains.size();
    for (std::size_t i = 0; i < moving; ++i)
        move_train(*this, m, i);
    forget_parted(*this, m.covers);
    // 8. Gentle contacts become one train.
    const std::size_t before = trains.size();
    couple_trains(m.covers);
    if (trains.size() != before) {
        m.near.drop();
        tick_scratch.cover_keys.resize(trains.size());
        tick_scratch.detected.resize(trains.size());
        tick_scratch.unwalked.assign(trains.size(), 0);
        tick_scratch.forget_keys();
    }
    throw_run_through(*this, m.run_through);
    if (m.shorted)
        trip_power(*this);
}

} // namespace cv::sim
