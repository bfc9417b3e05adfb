/*
 * Splits a train in two and joins slow trains whose covers overlap. Both ways rebuild path,
 * vehicle list, offsets and length together, record the resulting consists, change the list of
 * trains and push an event. Vehicles are listed from the front of the train, and the driver is an
 * index into that list, so it has to move whenever vehicles are put before it or taken away there.
 * Joining also keeps the list of covers in step with the trains, entry for entry.
 */
#include <algorithm>

#include <fmt/format.h>

#include "cover_index.hpp"
#include "cv/base/check.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

bool has_loco(const SimTrain &t) {
    return std::any_of(t.vehicles.begin(), t.vehicles.end(),
                       [](const TrainVehicle &v) { return v.is_loco; });
}

} // namespace

// The first `split` vehicles become the front part, the others the rear. The part that drives on
// stays at index `train` and the other goes in right behind it, so indices of later trains grow by
// one. Returns the two names, the driving part first, or nothing if a part would be empty.
std::optional<std::pair<std::string, std::string>> Sim::uncouple(std::size_t train,
                                                                 std::size_t split) {
    CV_CHECK(train < trains.size(), "train index outside the simulator");
    const SimTrain &t = trains[train];
    if (split == 0 || split >= t.vehicles.size())
        return std::nullopt;
    // With vehicles of 100, 80 and 80 mm and split 1, f is 100 and g is 260. The front path loses
    // 160 mm at its rear, the rear path loses 100 mm at its front, and the second vehicle's offset
    // goes from 100 to 0.
    double f = 0;
    for (std::size_t k = 0; k < split; ++k)
        f += t.vehicles[k].length_mm;
    const double g = t.length_mm;

    SimTrain front = t;
    front.path.trim_rear(g - f, index);
    front.length_mm = f;
    front.vehicles.resize(split);
    SimTrain rear = t;
    rear.path.trim_front(f, index);
    rear.length_mm = g - f;
    rear.vehicles.erase(rear.vehicles.begin(), rear.vehicles.begin() + static_cast<long>(split));
    for (TrainVehicle &v : rear.vehicles)
        v.offset_mm -= f;

    // The part holding the driving vehicle drives on; without one, the part
    // with a locomotive in it.
    const bool front_kept = t.driver && t.loco ? *t.driver < split : has_loco(front);
    SimTrain kept = std::move(front_kept ? front : rear);
    SimTrain left = std::move(front_kept ? rear : front);
    // The driver was counted in the whole train: driver 3 with split 2 is vehicle 1 of the rear
    // part. In a kept front part the index stays right.
    if (!front_kept && kept.driver)
        *kept.driver -= split;
    // The part left behind began as a copy of the whole train, so drive, speed and functions must
    // be cleared, or it would answer commands for the locomotive.
    left.loco.reset();
    left.driver.reset();
    left.speed_mm_s = 0;
    left.throttle_pct = 0;
    left.functions.clear();
    left.separation_dir = Separation::None;

    // The part the rule names T keeps T; the other is made unique against
    // every other train and against T itself, even when its own vehicle is
    // called T (a consist "BR01" led by the vehicle "BR01").
    const std::string name = t.name;
    // If the part left behind has a locomotive too, the driving part keeps the name. Otherwise the
    // wagons keep it: "Freight" led by "BR01" leaves "Freight" standing while "BR01" drives off. A
    // driving part of several vehicles would be called "Freight/BR01".
    const bool kept_is_t = has_loco(left);
    if (kept_is_t) {
        kept.name = name;
        left.name = name + "/2";
    } else {
        left.name = name;
        kept.name = kept.vehicles.size() == 1
                        ? kept.vehicles.front().id
                        : fmt::format("{}/{}", name, kept.vehicles.front().id);
    }
    std::string &other = kept_is_t ? left.name : kept.name;
    auto taken = [&] {
        if (other == name)
            return true;
        // The train's own entry is skipped since it is about to be replaced; its name was compared
        // just above.
        for (std::size_t j = 0; j < trains.size(); ++j)
            if (j != train && trains[j].name == other)
                return true;
        return false;
    };
    while (taken())
        other += "'";

    record_consist(kept);
    record_consist(left);
    // Copied before the moves below empty both trains. The reference t must not be used after them
    // either, as the insert may move the whole list.
    std::pair<std::string, std::string> names{kept.name, left.name};
    trains[train] = std::move(kept);
    trains.insert(trains.begin() + static_cast<long>(train) + 1, std::move(left));
    tick_scratch.forget_keys();
    push_event(event::Uncoupled{names.first, names.second});
    return names;
}

// The lead is set for a train with a locomotive under control: its driver if that index is valid,
// else the first locomotive. For other trains it stays unset.
Consist consist_of(const SimTrain &train) {
    Consist c;
    c.id = train.name;
    c.name = train.name;
    for (const TrainVehicle &v : train.vehicles)
        c.vehicles.push_back({v.id, v.reversed ? Facing::reversed : Facing::forward});
    if (train.loco) {
        if (train.driver && *train.driver < train.vehicles.size())
            c.lead = *train.driver;
        else
            for (std::size_t k = 0; k < train.vehicles.size(); ++k)
                if (train.vehicles[k].is_loco) {
                    c.lead = k;
                    break;
                }
    }
    return c;
}

// An entry with the same id is replaced in place, so recording a train again adds no duplicate.
void Sim::record_consist(const SimTrain &train) {
    Consist c = consist_of(train);
    for (Consist &existing : trains_file.consists)
        if (existing.id == c.id) {
            existing = std::move(c);
            return;
        }
    trains_file.consists.push_back(std::move(c));
}

// Needs covers[i] to belong to trains[i]. Each pass joins one pair and then searches afresh, since
// the join shifts indices and the longer train may meet another. It ends because each join leaves
// one train fewer.
void Sim::couple_trains(std::vector<TrainCover> &covers) {
    CV_CHECK(covers.size() == trains.size(), "a cover per train");
    for (;;) {
        auto str = [&](std::size_t i) -> const std::vector<EdgeInterval> & {
            return covers[i].stretches;
        };
        // Stretches that merely touch do not overlap: 0 to 100 and 100 to 200 on one edge fail the
        // test by the small tolerance.
        auto overlap = [&](std::size_t a, std::size_t b) {
            for (const EdgeInterval &x : str(a))
                for (const EdgeInterval &y : str(b))
                    if (x.edge == y.edge && y.to_mm - 1e-6 > x.from_mm &&
                        x.to_mm - 1e-6 > y.from_mm)
                        return true;
            return false;
        };
        // Both of a pair that meets at 30 mm/s or less are that slow.
        std::vector<std::size_t> &slow = tick_scratch.slow;
        slow.clear();
        for (std::size_t i = 0; i < trains.size(); ++i)
            if (!(trains[i].speed_mm_s > 30.0))
                slow.push_back(i);
        // While the trains' index holds these covers, it names the trains a
        // cover can share an edge with; joined trains leave it behind.
        const CoverIndex near(cover_scratch, layout.edges.size(), fouling_areas.size());
        // The index is asked for the present number of trains. After a join there is one fewer, so
        // it no longer fits and the later passes test all slow pairs.
        const bool indexed = near.holds(trains.size());
        if (!indexed)
            walk_covers();
        std::vector<std::size_t> &nearby = tick_scratch.nearby;
        std::optional<std::pair<std::size_t, std::size_t>> found;
        for (std::size_t s : slow) {
            if (found)
                break;
            // The first of the pair must be moving, the second may stand. Two standing trains are
            // therefore not joined, even if they overlap.
            if (!(trains[s].speed_mm_s > 0))
                continue;
            if (indexed) {
                near.candidates(covers[s], s, nearby);
                if (nearby.empty())
                    continue;
            }
            for (std::size_t u : slow) {
                // The limit holds for the sum: 20 and 10 mm/s may couple, 20 and 15 may not.
                if (u == s || trains[s].speed_mm_s + trains[u].speed_mm_s > 30.0)
                    continue;
                // The binary search relies on the candidates being in ascending order, as the
                // index delivers them.
                if (indexed && !std::binary_search(nearby.begin(), nearby.end(), u))
                    continue;
                walk_cover(s);
                walk_cover(u);
                // The covers first: most slow pairs are far apart, and the
                // pair lookups copy both names.
                if (!overlap(s, u))
                    continue;
                if (clash_pairs.contains({trains[s].name, trains[u].name}) ||
                    collided_pairs.contains(train_pair(trains[s].name, trains[u].name)))
                    continue;
                found = {s, u};
                break;
            }
        }
        if (!found)
            return;
        // The covers are about to move in the list, away from their keys.
        walk_covers();
        const auto [s, u] = *found;
        const SimTrain &S = trains[s];
        const SimTrain &U = trains[u];
        // A margin of 1 mm on either side lets an end count as touching when it stops just at the
        // edge of the other cover.
        auto touches = [&](const IndexedPos &p, const std::vector<EdgeInterval> &list) {
            return std::any_of(list.begin(), list.end(), [&](const EdgeInterval &iv) {
                return iv.edge == p.edge && iv.from_mm - 1 <= p.offset_mm &&
                       p.offset_mm <= iv.to_mm + 1;
            });
        };
        const bool s_front = touches(S.path.front_pos(index), str(u));
        const bool u_front = touches(U.path.front_pos(index), str(s));
        std::vector<TrainVehicle> theirs = U.vehicles;
        // Needed when like ends meet, front to front or rear to rear. The order is reversed and
        // each vehicle's facing flipped, so that the joined list reads from one front to one rear.
        auto turn_round = [&] {
            std::reverse(theirs.begin(), theirs.end());
            for (TrainVehicle &v : theirs)
                v.reversed = !v.reversed;
        };
        // Starting from a copy of the moving train keeps its drive, speed, functions and
        // direction.
        SimTrain joined = S;
        std::vector<PathOutcome> dropped;
        const RouteContext ctx = route();
        if (s_front) {
            if (u_front)
                turn_round();
            (void)joined.path.advance_front(U.length_mm, index, ctx, dropped);
            joined.vehicles = theirs;
            joined.vehicles.insert(joined.vehicles.end(), S.vehicles.begin(), S.vehicles.end());
            // The other vehicles now stand in front, so driver 0 behind three of them becomes 3.
            // When they are added at the rear the index stays.
            if (joined.driver)
                *joined.driver += theirs.size();
        } else {
            if (!u_front)
                turn_round();
            (void)joined.path.extend_rear(U.length_mm, index, ctx, dropped);
            joined.vehicles.insert(joined.vehicles.end(), theirs.begin(), theirs.end());
        }
        // Offsets are counted again from the new front. Vehicles of 100 and 80 mm get 0 and 100,
        // and the length becomes 180.
        double offset = 0;
        for (TrainVehicle &v : joined.vehicles) {
            v.offset_mm = offset;
            offset += v.length_mm;
        }
        joined.length_mm = offset;
        // A lone locomotive picks up a train and takes its name.
        const bool pick_up = S.vehicles.size() == 1 && S.vehicles.front().is_loco &&
                             std::any_of(U.vehicles.begin(), U.vehicles.end(),
                                         [](const TrainVehicle &v) { return !v.is_loco; });
        // This mirrors the naming in uncouple, where a lone locomotive leaves the train's name
        // with its wagons.
        joined.name = pick_up ? U.name : S.name;
        const std::string absorbed = pick_up ? S.name : U.name;
        joined.separation_dir = Separation::None;
        record_consist(joined);
        // The joined train takes the lower place, so erasing the higher one does not move it. S
        // and U refer into this list and must not be read from here on.
        const std::size_t lo = std::min(s, u), hi = std::max(s, u);
        const std::string name = joined.name;
        trains[lo] = std::move(joined);
        trains.erase(trains.begin() + static_cast<long>(hi));
        // The cover is computed anew from the joined path, and the higher entry is erased as it
        // was for the trains, so both lists still match in the next pass.
        covers[lo] = cover_of(trains[lo]);
        covers.erase(covers.begin() + static_cast<long>(hi));
        push_event(event::Coupled{name, absorbed});
    }
}

} // namespace cv::sim
