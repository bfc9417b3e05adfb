/*
 * Brings locomotives, cars and trains from an OvRegistry into a TrainsFile, changing it in place.
 * The add functions create vehicles for registry entries without a match, the update functions
 * copy registry values onto vehicles already there, and the sync turns explicit trains into
 * consists. Locos match by stored uuid first, then by address and name; cars match by name or id.
 * The sync creates vehicles for placeholders but not for locos or cars, so those need adding
 * before it runs, or they end up in not_found.
 */
#include "cv/orvinta/rolling_stock.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "cv/layout/consist.hpp"

namespace cv::ov {

namespace {

// Null for a vehicle that isn't a loco, so it serves as kind test and as access. The pointer goes
// into v and is lost when v.kind is replaced.
LocoSpec *spec_of(Vehicle &v) { return std::get_if<LocoSpec>(&v.kind); }
const LocoSpec *spec_of(const Vehicle &v) { return std::get_if<LocoSpec>(&v.kind); }
bool is_car(const Vehicle &v) { return std::holds_alternative<CarKind>(v.kind); }

// `wanted`, with apostrophes appended until no vehicle or consist has it as id.
std::string unique_vehicle_id(const TrainsFile &t, std::string wanted) {
    // Vehicles and consists are checked together because add_ov_locos gives a new loco's own
    // consist the same id as the vehicle. With "Re 4" and "Re 4'" both in use, the result is "Re
    // 4''".
    auto taken = [&](const std::string &id) {
        return std::any_of(t.vehicles.begin(), t.vehicles.end(), [&](const Vehicle &v) { return v.id == id; }) ||
               std::any_of(t.consists.begin(), t.consists.end(), [&](const Consist &c) { return c.id == id; });
    };
    while (taken(wanted))
        wanted += '\'';
    return wanted;
}

const OvLoco *loco_with_uuid(const OvRegistry &r, std::string_view uuid) {
    for (const OvLoco &l : r.locomotives)
        if (l.uuid == uuid)
            return &l;
    return nullptr;
}

const OvCar *car_with_uuid(const OvRegistry &r, std::string_view uuid) {
    for (const OvCar &c : r.cars)
        if (c.uuid == uuid)
            return &c;
    return nullptr;
}

// Implicit trains are passed over, so a loco found in those alone counts as unlisted and gets its
// own consist in add_ov_locos.
bool listed_by_explicit_train(const OvRegistry &r, std::string_view uuid) {
    for (const OvTrain &t : r.trains) {
        if (t.implicit)
            continue;
        for (const OvTrainVehicle &v : t.vehicles)
            if (const auto *loco = std::get_if<ref::Loco>(&v.vehicle); loco && loco->uuid == uuid)
                return true;
    }
    return false;
}

Vehicle new_car(std::string id, std::string name, double length_mm, bool detected) {
    Vehicle v;
    v.id = std::move(id);
    v.name = std::move(name);
    v.kind = CarKind{};
    v.length_over_buffers_mm = length_mm;
    v.detected = detected;
    return v;
}

} // namespace

// Returns an index, which stays valid when t.vehicles grows, unlike a pointer. A stored uuid
// decides at once; failing that the address must agree, and a vehicle already linked to another
// uuid is never taken.
std::optional<std::size_t> vehicle_for_ov_loco(const TrainsFile &t, const OvRegistry &r, const OvLoco &loco) {
    for (std::size_t i = 0; i < t.vehicles.size(); ++i)
        if (const LocoSpec *s = spec_of(t.vehicles[i]); s && s->ov_id && *s->ov_id == loco.uuid)
            return i;
    if (!loco.address)
        return std::nullopt;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < t.vehicles.size(); ++i)
        if (const LocoSpec *s = spec_of(t.vehicles[i]); s && s->address == *loco.address && !s->ov_id)
            candidates.push_back(i);
    // Vehicles may share an address, so the name picks between them.
    for (std::size_t i : candidates)
        if (t.vehicles[i].name == loco.name || t.vehicles[i].id == loco.name)
            return i;
    // Without a matching name, the address decides only if it is unique on both sides. Two
    // registry locos at address 3 and one unlinked vehicle at 3 give no match, since the vehicle
    // could be either.
    auto sharing = std::count_if(r.locomotives.begin(), r.locomotives.end(),
                                 [&](const OvLoco &o) { return o.address == loco.address; });
    if (sharing == 1 && candidates.size() == 1)
        return candidates.front();
    return std::nullopt;
}

bool update_from_ov_loco(Vehicle &v, const OvLoco &loco) {
    // Comparing with this copy at the end means that writing back equal values doesn't count as a
    // change.
    const Vehicle before = v;
    if (loco.length_mm)
        v.length_over_buffers_mm = *loco.length_mm;
    if (LocoSpec *spec = spec_of(v)) {
        std::vector<std::pair<double, double>> points;
        points.reserve(loco.calibration.size());
        for (const OvCalibrationPoint &p : loco.calibration)
            points.emplace_back(p.internal, p.kmh);
        // A calibration table that yields no curve leaves the present top speed and curve as they
        // are.
        if (auto curve = speed_curve_from_table(points, kOvScale)) {
            spec->v_max_mm_s = curve->v_max_mm_s;
            spec->curve = std::move(curve->curve);
        }
        // Couplers are rebuilt from the registry's functions, so earlier ones are lost unless a
        // function yields them again. Without the clear, repeated updates would pile up
        // duplicates.
        spec->couplers.clear();
        for (const OvFunction &f : loco.functions)
            if (auto c = coupler_from_function(f.number, f.label))
                spec->couplers.push_back(*c);
    }
    return !(v == before);
}

std::size_t add_ov_locos(TrainsFile &t, const OvRegistry &r) {
    std::size_t added = 0;
    for (const OvLoco &loco : r.locomotives) {
        if (!loco.address)
            continue;
        if (auto found = vehicle_for_ov_loco(t, r, loco)) {
            // Storing the uuid lets later calls match at the first step even after a change of
            // name or address. The link isn't counted in the result.
            if (LocoSpec *s = spec_of(t.vehicles[*found]); s && !s->ov_id)
                s->ov_id = loco.uuid;
            continue;
        }
        Vehicle v;
        v.id = unique_vehicle_id(t, loco.name.empty() ? fmt::format("loco{}", *loco.address) : loco.name);
        v.name = loco.name;
        LocoSpec spec;
        spec.address = *loco.address;
        spec.speed_steps = loco.speed_steps;
        // Starting values: update_from_ov_loco replaces the top speed if the calibration gives a
        // curve, and the length if the registry has one, so it must run after them. It doesn't
        // touch acceleration and braking.
        spec.v_max_mm_s = 100.0;
        spec.accel_mm_s2 = 50.0;
        spec.brake_mm_s2 = 80.0;
        spec.ov_id = loco.uuid;
        v.kind = std::move(spec);
        v.length_over_buffers_mm = 200.0;
        v.detected = true;
        update_from_ov_loco(v, loco);
        const std::string id = v.id;
        // Pushed inside the loop so that the next registry loco sees it: one of the same name gets
        // an apostrophe, and one at the same address isn't matched to this vehicle, which already
        // has an ov_id.
        t.vehicles.push_back(std::move(v));
        ++added;
        // A loco in an explicit train is left to sync_ov_trains, which puts it in the train's
        // consist.
        if (!listed_by_explicit_train(r, loco.uuid)) {
            Consist c;
            c.id = id;
            c.name = loco.name;
            c.vehicles = {ConsistVehicle{id, Facing::forward}};
            t.consists.push_back(std::move(c));
        }
    }
    return added;
}

std::size_t add_ov_cars(TrainsFile &t, const OvRegistry &r) {
    std::size_t added = 0;
    for (const OvCar &car : r.cars) {
        if (car.name.empty())
            continue;
        // Locos are compared too, so a car named like any existing vehicle isn't added. New cars
        // join t.vehicles at once, so a second registry car of the same name is skipped as well.
        bool known = std::any_of(t.vehicles.begin(), t.vehicles.end(),
                                 [&](const Vehicle &v) { return v.name == car.name || v.id == car.name; });
        if (known)
            continue;
        t.vehicles.push_back(new_car(unique_vehicle_id(t, car.name), car.name, car.length_mm.value_or(150.0),
                                     car.detected));
        ++added;
    }
    return added;
}

std::size_t update_locos_from_registry(TrainsFile &t, const OvRegistry &r) {
    std::size_t changed = 0;
    for (Vehicle &v : t.vehicles) {
        const LocoSpec *spec = spec_of(v);
        if (!spec)
            continue;
        // A stored uuid that the registry doesn't hold gives null, and the search goes on by
        // address as for an unlinked vehicle.
        const OvLoco *loco = spec->ov_id ? loco_with_uuid(r, *spec->ov_id) : nullptr;
        if (!loco) {
            std::vector<const OvLoco *> same;
            for (const OvLoco &o : r.locomotives)
                if (o.address && *o.address == spec->address)
                    same.push_back(&o);
            // Two passes make a name match win over an id match, wherever each stands in the list.
            for (const OvLoco *o : same)
                if (o->name == v.name) {
                    loco = o;
                    break;
                }
            if (!loco)
                for (const OvLoco *o : same)
                    if (o->name == v.id) {
                        loco = o;
                        break;
                    }
            if (!loco && same.size() == 1)
                loco = same.front();
        }
        if (loco && update_from_ov_loco(v, *loco))
            ++changed;
    }
    return changed;
}

std::size_t update_cars_from_registry(TrainsFile &t, const OvRegistry &r) {
    std::size_t changed = 0;
    for (Vehicle &v : t.vehicles) {
        if (!is_car(v))
            continue;
        auto named = [&](const std::string &name) -> const OvCar * {
            for (const OvCar &c : r.cars)
                if (c.name == name)
                    return &c;
            return nullptr;
        };
        const OvCar *car = named(v.name);
        if (!car)
            car = named(v.id);
        if (!car)
            continue;
        bool any = false;
        // A registry car without a length leaves the vehicle's own, while detected is copied in
        // any case.
        if (car->length_mm && v.length_over_buffers_mm != *car->length_mm) {
            v.length_over_buffers_mm = *car->length_mm;
            any = true;
        }
        if (v.detected != car->detected) {
            v.detected = car->detected;
            any = true;
        }
        changed += any ? 1 : 0;
    }
    return changed;
}

// Resolves each explicit train to members, writes them to its consist, then drops single-loco
// consists of its locos. A train without any resolved member leaves the consists as they were.
TrainSync sync_ov_trains(TrainsFile &t, const OvRegistry &r) {
    TrainSync out;
    for (const OvTrain &train : r.trains) {
        if (train.implicit || train.vehicles.empty())
            continue;
        std::vector<ConsistVehicle> members;
        std::optional<std::size_t> lead;
        for (std::size_t k = 0; k < train.vehicles.size(); ++k) {
            const OvTrainVehicle &entry = train.vehicles[k];
            std::optional<std::string> member;
            if (const auto *l = std::get_if<ref::Loco>(&entry.vehicle)) {
                if (const OvLoco *loco = loco_with_uuid(r, l->uuid))
                    if (auto i = vehicle_for_ov_loco(t, r, *loco))
                        member = t.vehicles[*i].id;
            } else if (const auto *c = std::get_if<ref::Car>(&entry.vehicle)) {
                if (const OvCar *car = car_with_uuid(r, c->uuid))
                    for (const Vehicle &v : t.vehicles)
                        if (is_car(v) && (v.name == car->name || v.id == car->name)) {
                            member = v.id;
                            break;
                        }
            } else {
                const auto &p = std::get<ref::Placeholder>(entry.vehicle);
                // Train name and one-based position make the id repeatable, so a later sync finds
                // the same car instead of adding another. The second entry of train "Freight" with
                // label "Tank" becomes "Freight: Tank (2)".
                std::string id = fmt::format("{}: {} ({})", train.name, p.label, k + 1);
                if (!vehicle_by_id(t, id))
                    t.vehicles.push_back(new_car(id, p.label, p.length_mm.value_or(150.0), false));
                member = std::move(id);
            }
            if (!member) {
                out.not_found.push_back(fmt::format("{}: vehicle {}", train.name, k + 1));
                continue;
            }
            // The lead counts in members, not in the registry's list, because entries not found
            // are left out. If entry 0 is missing and entry 2 leads, members holds one vehicle
            // here and lead becomes 1.
            if (train.lead && *train.lead == k)
                lead = members.size();
            members.push_back({std::move(*member), entry.reversed ? Facing::reversed : Facing::forward});
        }
        if (members.empty())
            continue;

        // The size stands for "none found". It is also the index the new consist gets from
        // push_back below, so own names the train's consist in both cases.
        std::size_t own = t.consists.size();
        for (std::size_t i = 0; i < t.consists.size(); ++i)
            if (t.consists[i].id == train.name || t.consists[i].name == train.name) {
                own = i;
                break;
            }
        if (own < t.consists.size()) {
            Consist &c = t.consists[own];
            // Compared first so that an unchanged train doesn't count as updated.
            if (c.vehicles != members || c.lead != lead) {
                c.vehicles = members;
                c.lead = lead;
                ++out.updated;
            }
        } else {
            Consist c;
            c.id = unique_vehicle_id(t, train.name);
            c.name = train.name;
            c.vehicles = members;
            c.lead = lead;
            t.consists.push_back(std::move(c));
            ++out.added;
        }

        std::set<std::string> locos; // members naming a loco vehicle
        for (const ConsistVehicle &m : members)
            if (const Vehicle *v = vehicle_by_id(t, m.vehicle); v && spec_of(*v))
                locos.insert(m.vehicle);
        // Consists that a placement names must stay, or the placement would refer to nothing.
        std::set<std::string> placed;
        for (const Placement &p : t.placements)
            placed.insert(p.consist);
        // A loco's single-vehicle consist goes once the loco is in this train, else it would be in
        // two consists. If consist "Re 4" holds just that loco and train "Freight" now includes
        // it, "Re 4" is dropped unless placed.
        std::vector<Consist> kept;
        kept.reserve(t.consists.size());
        for (std::size_t i = 0; i < t.consists.size(); ++i) {
            Consist &c = t.consists[i];
            // The train's own consist stays, even with one loco and another name.
            bool lone = i != own && c.vehicles.size() == 1 && locos.count(c.vehicles.front().vehicle) &&
                        c.name != train.name && !placed.count(c.id);
            if (lone)
                ++out.removed;
            else
                kept.push_back(std::move(c));
        }
        t.consists = std::move(kept);
    }
    return out;
}

} // namespace cv::ov
