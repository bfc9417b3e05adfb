/*
 * Sets trains down on the simulated track and reports where they came to stand. `place` is the
 * core: it resolves the consist, builds a fresh SimTrain, lays its path backwards from the front
 * and, once nothing can fail any more, puts it at the end of `trains`. `place_with_event` and
 * `place_in_block` call it, read `trains.back()` right afterwards, push the event and step the
 * sensors. `place_in_block` first turns loose words for train, block and end into a Placement.
 * `placements` goes the other way, from standing trains to Placements that `place` can lay again.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv/base/text.hpp"
#include "cv/layout/consist.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/size_checks.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

// Merges several lambdas into one callable by inheriting each operator(), so std::visit can pick
// the one that fits the alternative held; an alternative without a lambda fails to compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Only A to Z are folded, so the bytes of any non-ASCII character must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // In ASCII a small letter lies 32 above its capital: 'A' is 65, 'a' is 97.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// ["F1", "F2"]
std::string quoted_list(const std::vector<std::string> &ids) {
    // No ids give "[]". The separator goes before each id but the first, so none trails.
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? ", \"" : "\"") + ids[i] + "\"";
    return out + "]";
}

// Digits only, an optional leading "+", at most 65535.
std::optional<std::uint16_t> read_address(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // all_of holds for an empty range, so the empty test is what turns away "" and a lone "+".
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Digits alone can still overflow: "65536" gives an error code and so no address, while "007"
    // reads as 7.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// The block a placed train's front stands in, as the simulator has it:
// the block of the track just behind the front, which the train occupies.
// A front on the joint between two blocks is in the one its train is in,
// not in the one ahead of it; one on track between blocks is in none.
std::optional<std::string> front_block_of(const Sim &s, const SimTrain &t) {
    constexpr double kFrontMm = 1.0;
    // A train shorter than 1 mm is looked at over its own length, so the window never reaches past
    // its rear.
    const double window = std::min(kFrontMm, t.length_mm);
    auto in_block = [](const SimBlock &b, auto &&holds) {
        return std::any_of(b.intervals.begin(), b.intervals.end(), holds);
    };
    if (window > 1e-6) {
        // Distances count back from the front: 0 is the front itself, `window` the point furthest
        // behind it.
        for (const EdgeInterval &f : t.path.intervals_between(s.index, 0, window))
            for (const SimBlock &b : s.blocks)
                if (in_block(b, [&](const EdgeInterval &iv) {
                        // The overlap must be longer than 1e-6 mm, so intervals that merely touch
                        // at a joint do not match. A front at 500 mm heading away from 0 has its
                        // window at 499 to 500: a block from 0 to 500 shares 1 mm with it, the
                        // next one from 500 shares nothing.
                        return iv.edge == f.edge &&
                               std::min(f.to_mm, iv.to_mm) > std::max(f.from_mm, iv.from_mm) + 1e-6;
                    }))
                    return b.name;
        return std::nullopt;
    }
    // A train of no length has its front's point alone.
    const IndexedPos at = t.path.front_pos(s.index);
    for (const SimBlock &b : s.blocks)
        if (in_block(b, [&](const EdgeInterval &iv) {
                // The 0.5 mm of slack means a point at a joint can match two blocks; the earlier
                // one in s.blocks wins.
                return iv.edge == at.edge && iv.from_mm - 0.5 <= at.offset_mm &&
                       at.offset_mm <= iv.to_mm + 0.5;
            }))
            return b.name;
    return std::nullopt;
}

json::Value track_pos_json(const TrackPos &p) {
    return json::make_object({{"edge", p.edge},
                              {"heading", std::string(json::name(p.heading))},
                              {"offset_mm", p.offset_mm}});
}

// The consist's vehicles into `train`, from the front, with the driving
// locomotive's data: `lead` when it names one, else the first.
std::optional<PlaceError> lay_consist(const TrainsFile &trains, const Consist &consist,
                                      std::optional<std::size_t> lead, SimTrain &train) {
    // The distance from the train's front to the front of the next vehicle. Lengths of 100 and 80
    // mm give offsets 0 and 100 and end at 180.
    double total = 0;
    std::optional<std::size_t> first_loco;
    for (std::size_t k = 0; k < consist.vehicles.size(); ++k) {
        const ConsistVehicle &cv = consist.vehicles[k];
        const Vehicle *v = vehicle_by_id(trains, cv.vehicle);
        // An error can leave `train` partly filled, so the caller has to drop it, as `place` does
        // with its local one.
        if (!v)
            return place_error::Unknown{"vehicle", cv.vehicle};
        const double len = v->length_over_buffers_mm;
        // One NaN, infinite or negative length would spoil the offset of each vehicle behind it. A
        // length of 0 passes, which is why front_block_of has a case for a train of no length.
        if (!std::isfinite(len) || len < 0)
            return place_error::Invalid{
                fmt::format("vehicle {}: length {} mm is not a length", v->id, len)};
        const auto *spec = std::get_if<LocoSpec>(&v->kind);
        TrainVehicle tv;
        tv.id = v->id;
        tv.joints = body_joints(*v);
        tv.length_mm = len;
        tv.offset_mm = total;
        // Without a given mass a locomotive counts 2.25 g per mm and any other vehicle 0.8: at 200
        // mm that is 450 g against 160 g.
        tv.mass_g = v->mass_g.value_or((spec ? 2.25 : 0.8) * len);
        // The fallback is a quarter of the mass settled just above, so mass_g has to be set first:
        // 450 g gives 112.5 g.
        tv.tractive_effort_g = spec ? spec->tractive_effort_g.value_or(0.25 * tv.mass_g) : 0.0;
        tv.detected = v->detected;
        tv.is_loco = spec != nullptr;
        tv.reversed = cv.facing == Facing::reversed;
        train.vehicles.push_back(std::move(tv));
        total += len;
        if (spec && !first_loco)
            first_loco = k;
    }
    // A named lead wins over the first locomotive. If the vehicle chosen has no LocoSpec, or there
    // is none to choose, the driving fields of `train` stay as they came in.
    std::optional<std::size_t> driver = lead ? lead : first_loco;
    if (driver)
        if (const Vehicle *v = vehicle_by_id(trains, consist.vehicles[*driver].vehicle))
            if (const auto *spec = std::get_if<LocoSpec>(&v->kind)) {
                train.loco = *spec;
                train.driver = *driver;
                train.loco_reversed = consist.vehicles[*driver].facing == Facing::reversed;
            }
    return std::nullopt;
}

} // namespace

std::string to_text(const PlaceError &e) {
    return std::visit(
        Overloaded{
            [](const place_error::Unknown &u) {
                return fmt::format("unknown {} {}", u.what, u.id);
            },
            [](const place_error::DoesNotFit &d) {
                return fmt::format(
                    "train {} does not fit on the track behind its front ({:.0f} mm missing)",
                    d.train, d.missing_mm);
            },
            [](const place_error::Invalid &i) { return i.message; },
        },
        e);
}

// Finds the first vehicle of the consist, in consist order, that stands in a train of another
// name, and returns its id with that train's name. The train named c.id is passed over, because
// placing the consist again replaces it.
std::optional<std::pair<std::string, std::string>> Sim::running_elsewhere(const Consist &c) const {
    for (const ConsistVehicle &member : c.vehicles)
        for (const SimTrain &t : trains)
            if (t.name != c.id)
                for (const TrainVehicle &v : t.vehicles)
                    if (v.id == member.vehicle)
                        return std::pair{v.id, t.name};
    return std::nullopt;
}

// Lists the vehicles that the running train named c.id has beyond its consist, in train order. A
// consist of L1 and W1 running as L1, W1, W2 gives W2. `place` takes a list that is not empty as
// the sign to keep the train as it runs.
std::vector<std::string> Sim::running_coupled(const Consist &c) const {
    const SimTrain *running = train_by_name(c.id);
    if (!running)
        return {};
    auto runs = [&](const std::string &vehicle) {
        return std::any_of(running->vehicles.begin(), running->vehicles.end(),
                           [&](const TrainVehicle &v) { return v.id == vehicle; });
    };
    // A train that has lost one of the consist's vehicles gives an empty list too, so `place` lays
    // the consist anew from the trains file.
    if (!std::all_of(c.vehicles.begin(), c.vehicles.end(),
                     [&](const ConsistVehicle &m) { return runs(m.vehicle); }))
        return {};
    std::vector<std::string> out;
    for (const TrainVehicle &v : running->vehicles)
        if (std::none_of(c.vehicles.begin(), c.vehicles.end(),
                         [&](const ConsistVehicle &m) { return m.vehicle == v.id; }))
            out.push_back(v.id);
    return out;
}

// Builds the train in a local and touches `trains` only at the end, so after a failure the train
// placed earlier still stands where it was. It pushes no event and steps no sensors; that is left
// to the callers.
std::optional<PlaceError> Sim::place(const Placement &p) {
    const Consist *consist = consist_by_id(trains_file, p.consist);
    if (!consist)
        return place_error::Unknown{"consist", p.consist};
    if (auto running = running_elsewhere(*consist))
        return place_error::Invalid{vehicle_running_text(running->first, running->second)};
    // Two layers: an error means the consist's lead is unusable and ends the placing, while a good
    // result may still name no lead, and lay_consist then takes the first locomotive.
    auto lead = consist_lead(*consist);
    if (!lead.ok())
        return place_error::Invalid{lead.error()};
    auto edge = index.edge(p.front.edge);
    if (!edge)
        return place_error::Unknown{"edge", p.front.edge};

    SimTrain train;
    train.name = consist->id;
    if (!running_coupled(*consist).empty()) {
        // As it runs: its vehicles in their order, the driving one driving.
        const SimTrain &running = *train_by_name(consist->id);
        double offset = 0;
        // Taken by value, because the running train must stay intact while the placing can still
        // fail.
        for (TrainVehicle v : running.vehicles) {
            v.offset_mm = offset;
            offset += v.length_mm;
            train.vehicles.push_back(std::move(v));
        }
        // `driver` is a position in the vehicle list; it stays right because all vehicles were
        // copied in the same order.
        train.loco = running.loco;
        train.driver = running.driver;
        train.loco_reversed = running.loco_reversed;
    } else if (auto err = lay_consist(trains_file, *consist, *lead, train)) {
        return err;
    }
    double total = 0;
    for (const TrainVehicle &v : train.vehicles)
        total += v.length_mm;

    // On a loop the walk behind the front never ends; a train longer than
    // all the track there is cannot fit anywhere.
    const double all_track =
        std::accumulate(index.edge_lengths.begin(), index.edge_lengths.end(), 0.0);
    if (total > all_track + 1e-6)
        return place_error::DoesNotFit{consist->id, total - all_track};

    const double len = index.edge_lengths[*edge];
    double x = p.front.offset_mm;
    // Testing x > 0 sends NaN to 0 along with the negatives, since NaN fails every comparison. On
    // a 300 mm edge -5 becomes 0 and 400 becomes 300.
    x = x > 0 ? std::min(x, len) : 0.0;
    // Path::at gets the offset in the direction of travel, while a Placement counts it from one
    // fixed end. Heading BtoA at 100 mm on a 300 mm edge becomes 200.
    const bool reversed = p.front.heading == Dir::BtoA;
    if (reversed)
        x = len - x;
    train.path = Path::at(*edge, reversed, x);

    std::vector<bool> covered(layout.edges.size(), false);
    // Ids that the index does not know are passed over, so covers naming edges the layout no
    // longer has do no more than lose their say.
    for (const std::string &id : p.covers)
        if (auto e = index.edge(id))
            covered[*e] = true;
    // A copy, so the covered edges steer the walk of this train alone and no turnout is moved.
    // With no covers it equals the turnouts as they lie.
    std::vector<std::size_t> legs = turnout_legs;
    for (std::size_t t = 0; t < index.turnout_legs.size(); ++t) {
        const auto &tl = index.turnout_legs[t];
        // The first covered leg wins. A turnout lying on leg 0 whose leg 1 is the covered one is
        // walked over leg 1; with no leg covered it keeps its current one.
        for (std::size_t k = 0; k < tl.size(); ++k)
            if (covered[tl[k].edge]) {
                legs[t] = k;
                break;
            }
    }
    // The walk needs somewhere to report its outcomes; placing drops them and judges by the length
    // laid.
    std::vector<PathOutcome> ignored;
    double laid = train.path.extend_rear(total, index, {legs, turnout_trailing, edge_cut}, ignored);
    // The walk may end early, for instance where the track does: a 180 mm train with 120 mm laid
    // is refused with 60 mm missing.
    if (laid < total - 1e-6)
        return place_error::DoesNotFit{consist->id, total - laid};
    train.length_mm = total;

    // The erase has to come before the move, since its test reads train.name, which the move may
    // empty.
    std::erase_if(trains, [&](const SimTrain &t) { return t.name == train.name; });
    trains.push_back(std::move(train));
    tick_scratch.forget_keys();
    return std::nullopt;
}

// Takes over the trains file, then places without an event or a sensor step. The new file stays in
// force even when the placing fails.
std::optional<PlaceError> Sim::place_with_trains(const TrainsFile &trains_in, const Placement &p) {
    // A caller may hand in this Sim's own file; comparing addresses avoids assigning it to itself.
    if (&trains_in != &trains_file)
        trains_file = trains_in;
    return place(p);
}

std::optional<PlaceError> Sim::place_with_event(const TrainsFile &trains_in, const Placement &p) {
    if (&trains_in != &trains_file)
        trains_file = trains_in;
    // On failure there is neither event nor sensor step, though the trains file has already been
    // replaced.
    if (auto err = place(p))
        return err;
    // `place` leaves the new train last in `trains`. A front that stands in no block is told as an
    // empty block name.
    push_event(event::Placed{p.consist, front_block_of(*this, trains.back()).value_or("")});
    step_sensors(); // the sensors follow a train placed on request at once
    return std::nullopt;
}

// Puts the train's front `distance_mm` back from the block end named by `facing`, pointing at that
// end. All lookups run before `place`, which leaves `trains` alone when it fails, so an error
// moves no train.
Result<json::Value> Sim::place_in_block(std::string_view train, std::string_view block,
                                        std::string_view facing, double distance_mm) {
    std::string consist;
    // The consist id is tried before the address, so a consist called "3" wins over a locomotive
    // with address 3.
    if (consist_by_id(trains_file, train)) {
        consist = std::string(train);
    } else if (auto address = read_address(train)) {
        // When several consists hold a locomotive with this address, the first in file order is
        // taken.
        for (const Consist &c : trains_file.consists) {
            bool has = std::any_of(c.vehicles.begin(), c.vehicles.end(), [&](const auto &m) {
                const Vehicle *v = vehicle_by_id(trains_file, m.vehicle);
                const auto *spec = v ? std::get_if<LocoSpec>(&v->kind) : nullptr;
                return spec && spec->address == *address;
            });
            if (has) {
                consist = c.id;
                break;
            }
        }
        if (consist.empty())
            return fail(fmt::format("no consist with loco address {}", *address));
    } else {
        std::vector<std::string> ids;
        for (const Consist &c : trains_file.consists)
            ids.push_back(c.id);
        return fail(fmt::format("unknown train {}; consists: {}", train, quoted_list(ids)));
    }

    // The index found in layout.blocks is used for `blocks` as well further down, so both lists
    // have to keep the same order.
    std::optional<std::size_t> b;
    for (std::size_t i = 0; i < layout.blocks.size(); ++i)
        if (layout.blocks[i].id == block || layout.blocks[i].ov_id == block) {
            b = i;
            break;
        }
    if (!b) {
        std::vector<std::string> ids;
        for (const Block &bl : layout.blocks)
            ids.push_back(bl.id);
        return fail(fmt::format("unknown block {}; blocks: {}", block, quoted_list(ids)));
    }

    std::vector<BlockEnd> ends = block_ends(*this, *b);
    const std::string_view want = trim_ascii(facing);
    // The end is sought in four ways, each tried only while the ones before found nothing: its
    // side, the exact name of what lies beyond it, its edge with the outward heading, and last
    // ends_facing. A word that fits two ways thus goes to the earlier one.
    const BlockEnd *end = nullptr;
    for (const BlockEnd &e : ends)
        if (e.side && equal_ignoring_ascii_case(*e.side, want)) {
            end = &e;
            break;
        }
    if (!end)
        for (const BlockEnd &e : ends)
            if (e.beyond && *e.beyond == want) {
                end = &e;
                break;
            }
    if (!end)
        for (const BlockEnd &e : ends)
            if (equal_ignoring_ascii_case(fmt::format("{} {}", e.edge, json::name(e.outward)),
                                          want)) {
                end = &e;
                break;
            }
    // Declared outside the branch because `end` may point into it and is still read further down.
    std::vector<BlockEnd> facing_ends;
    if (!end) {
        facing_ends = ends_facing(ends, want);
        // Several matches count as none: the error then lists the ends to choose from.
        if (facing_ends.size() == 1)
            end = &facing_ends.front();
    }
    if (!end) {
        std::string described;
        for (std::size_t i = 0; i < ends.size(); ++i)
            described += (i ? ", " : "") + describe_end(ends[i]);
        return fail(fmt::format("block {} has no end {}; its ends: {}", block, want, described));
    }

    // NaN and infinity count as 0, -20 becomes 0 and 250000 becomes 100000. The upper limit also
    // keeps the walk back finite on a loop.
    double distance = std::isfinite(distance_mm) ? std::clamp(distance_mm, 0.0, 100000.0) : 0.0;
    const bool reversed = end->outward == Dir::BtoA;
    const double len = index.edge_lengths[end->edge_index];
    Path lay =
        Path::at(end->edge_index, reversed, reversed ? len - end->offset_mm : end->offset_mm);
    // This search uses switch_over for each turnout, but `place` lays the train with
    // turnout_trailing, so a spot found here can still be refused there.
    std::vector<Trailing> pass_all(turnout_trailing.size(), Trailing::switch_over);
    std::vector<PathOutcome> ignored;
    lay.extend_rear(distance, index, {turnout_legs, pass_all, edge_cut}, ignored);
    // The path reaches from the block end back by `distance`, and its rear is where the train's
    // front goes: an end at 500 mm facing AtoB with a distance of 120 gives 380.
    IndexedPos at = lay.rear_pos(index);
    TrackPos front{layout.edges[at.edge].id, at.offset_mm,
                   lay.steps.front().reversed ? Dir::BtoA : Dir::AtoB};
    const json::Value facing_end = end->to_json();

    const std::vector<std::string> coupled = running_coupled(*consist_by_id(trains_file, consist));
    // The covers are empty, so the train is laid over the turnouts as they lie now.
    if (auto err = place(Placement{consist, front, {}}))
        return fail(to_text(*err));

    const SimTrain &placed = trains.back();
    // Negative for two stretches apart on the same edge (0 to 100 and 150 to 200 give -50), so
    // callers must test the sign before adding.
    auto overlap = [](const EdgeInterval &s, const EdgeInterval &iv) {
        return iv.edge == s.edge ? std::min(s.to_mm, iv.to_mm) - std::max(s.from_mm, iv.from_mm) : 0.0;
    };
    const std::vector<EdgeInterval> covered = placed.path.intervals_between(index, 0, placed.length_mm);
    double inside = 0;
    for (const EdgeInterval &s : covered)
        for (const EdgeInterval &iv : blocks[*b].intervals)
            if (double o = overlap(s, iv); o > 1e-6)
                inside += o;
    // Rounding can carry `inside` slightly past the train's length; the floor of 0 hides that. A
    // 400 mm train with 250 mm in the block has 150 outside.
    const double outside = std::max(0.0, placed.length_mm - inside);
    // Where the train stands, as the simulator has it: the block holding its
    // front (none between blocks), and every block it reaches into, front
    // first. A distance longer than the block puts it elsewhere.
    const std::optional<std::string> front_block = front_block_of(*this, placed);
    json::Array occupied;
    for (const EdgeInterval &s : covered)
        for (const SimBlock &sb : blocks) {
            const bool in = std::any_of(sb.intervals.begin(), sb.intervals.end(),
                                        [&](const EdgeInterval &iv) { return overlap(s, iv) > 1e-6; });
            // A train can meet one block in several stretches; its name is listed once, where it
            // first turns up from the front.
            if (in && std::none_of(occupied.begin(), occupied.end(),
                                   [&](const json::Value &v) { return v.as_string() == sb.name; }))
                occupied.emplace_back(sb.name);
        }
    push_event(event::Placed{consist, front_block.value_or("")});
    step_sensors(); // the sensors follow a train placed on request at once

    const std::string &asked = layout.blocks[*b].id;
    std::string note = "The train stands: placing set its throttle to 0. Forward on the throttle drives "
                       "towards facing_end (unless the loco is reversed in its consist).";
    if (!coupled.empty())
        note = fmt::format("{} runs coupled with {}: it is placed as it runs, with them. ", consist,
                           fmt::join(coupled, ", ")) +
               note;
    // Also true when the front is in no block, as an empty optional equals no string. This text
    // goes before what `note` already holds, so it is read first.
    if (front_block != asked) {
        const double length = block_length(*this, asked).value_or(0.0);
        note = fmt::format("The front stands {}, not in {}: distance_mm {:.0f} reaches past {}'s {:.0f} mm. ",
                           front_block ? "in " + *front_block : std::string("outside every block"), asked,
                           distance, asked, length) +
               note;
    }
    // `fits` is about the block asked for, even when the front stands elsewhere, and allows just
    // under 1 mm outside: 0.6 mm still fits, although outside_block_mm then shows 1.
    json::Object answer = json::make_object({
        {"train", consist},
        {"block", front_block ? json::Value(*front_block) : json::Value(nullptr)},
        {"blocks", json::Value(std::move(occupied))},
        {"facing_end", facing_end},
        {"front", track_pos_json(front)},
        {"fits", outside < 1.0},
        {"outside_block_mm", std::round(outside)},
        // A placed train starts afresh: it stands until a speed command comes.
        {"throttle_pct", 0.0},
        {"note", std::move(note)},
    });
    if (front_block != asked)
        json::set_member(answer, "asked_block", json::Value(asked));
    return json::Value(std::move(answer));
}

// Records the edges under each train along with its front, so that `place` can lay it over the
// same turnout legs even if the turnouts have been moved since.
std::vector<Placement> Sim::placements() const {
    std::vector<Placement> out;
    out.reserve(trains.size());
    for (const SimTrain &t : trains) {
        IndexedPos f = t.path.front_pos(index);
        Placement p{t.name, TrackPos{layout.edges[f.edge].id, f.offset_mm, f.heading}, {}};
        // Walked from the last step to the first, so the covers start at the front; `place` only
        // marks them and does not depend on the order.
        for (auto it = t.path.steps.rbegin(); it != t.path.steps.rend(); ++it)
            p.covers.push_back(layout.edges[it->edge].id);
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace cv::sim
