/*
 * Looks up vehicles and consists, finds placements that share a vehicle, and works out train
 * lengths, body joints, couplers and speeds. The two id lookups scan the TrainsFile and return
 * pointers into its vectors, so a result lasts only while those vectors stay unchanged.
 * speed_curve_from_table turns measured points into percent and fraction pairs plus a top speed,
 * the form that speed_at interpolates.
 */
#include "cv/layout/consist.hpp"

#include "cv/base/text.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

namespace cv {

// The first match wins when an id occurs twice; an unknown id gives null, which consist_length
// turns into a length of 0.
const Consist *consist_by_id(const TrainsFile &f, std::string_view id) {
    for (const Consist &c : f.consists)
        if (c.id == id)
            return &c;
    return nullptr;
}

const Vehicle *vehicle_by_id(const TrainsFile &f, std::string_view id) {
    for (const Vehicle &v : f.vehicles)
        if (v.id == id)
            return &v;
    return nullptr;
}

std::string vehicle_running_text(std::string_view vehicle, std::string_view train) {
    return fmt::format("{} already runs in train {}: a vehicle is on the track in one train at a time", vehicle,
                       train);
}

// Walks the placements in file order, so the earlier train keeps a disputed vehicle and the later
// one is reported. With A holding v1 and B holding v1 and v2, placements A, B yield one entry:
// index 1, B, v1, A.
std::vector<SharedVehiclePlacement> shared_vehicle_placements(const TrainsFile &f) {
    std::vector<SharedVehiclePlacement> out;
    if (f.placements.size() < 2)
        return out;
    // The views used as keys here and in held point into f, which must stay unchanged during the
    // walk. try_emplace keeps the first consist of a repeated id, as consist_by_id does.
    std::unordered_map<std::string_view, const Consist *> consists;
    for (const Consist &c : f.consists)
        consists.try_emplace(c.id, &c);
    // Vehicle id -> the consist of the placed train that holds it.
    std::unordered_map<std::string_view, std::string_view> held;
    for (std::size_t i = 0; i < f.placements.size(); ++i) {
        auto found = consists.find(f.placements[i].consist);
        if (found == consists.end())
            continue;
        const Consist &c = *found->second;
        // A vehicle held under the same consist id is no conflict, so placing one consist twice is
        // not reported here.
        const auto taken = std::find_if(c.vehicles.begin(), c.vehicles.end(), [&](const ConsistVehicle &m) {
            auto h = held.find(m.vehicle);
            return h != held.end() && h->second != c.id;
        });
        if (taken != c.vehicles.end()) {
            // The continue skips the claiming loop: a reported train holds none of its vehicles,
            // so a later train may still take its others.
            out.push_back({i, c.id, taken->vehicle, std::string(held.at(taken->vehicle))});
            continue;
        }
        for (const ConsistVehicle &m : c.vehicles)
            held.try_emplace(m.vehicle, c.id);
    }
    return out;
}

std::string left_off_text(const SharedVehiclePlacement &s) {
    return fmt::format("train {} not placed: {}", s.train, vehicle_running_text(s.vehicle, s.other));
}

double consist_length(const TrainsFile &f, std::string_view consist_id) {
    const Consist *c = consist_by_id(f, consist_id);
    if (!c)
        return 0;
    double sum = 0;
    // Members whose vehicle id is unknown add nothing to the sum.
    for (const ConsistVehicle &cv : c->vehicles)
        if (const Vehicle *v = vehicle_by_id(f, cv.vehicle))
            sum += v->length_over_buffers_mm;
    return sum;
}

// Gives the distance of each joint between neighbouring bodies, scaled so that the bodies fill the
// length over buffers. Bodies of 100, 200 and 100 with a length of 440 scale by 1.1 and give 110
// and 330.
std::vector<double> body_joints(const Vehicle &v) {
    double total = 0;
    for (double b : v.bodies_mm)
        total += b;
    std::vector<double> out;
    // The negated comparison also catches a NaN total, and keeps the division below away from
    // zero.
    if (v.bodies_mm.size() < 2 || !(total > 0))
        return out;
    double f = v.length_over_buffers_mm / total;
    double run = 0;
    for (std::size_t i = 0; i + 1 < v.bodies_mm.size(); ++i) {
        run += v.bodies_mm[i];
        out.push_back(run * f);
    }
    return out;
}

// Interpolates linearly between curve points, starting from an implied point at 0, 0. With points
// (50, 0.3) and (100, 1), a throttle of 75 gives 0.3 + 0.7 * 25 / 50 = 0.65 of v_max_mm_s. An
// empty curve means a straight proportion.
double speed_at(const LocoSpec &spec, double throttle_pct) {
    if (!(throttle_pct > 0))
        return 0;
    double x = std::min(throttle_pct, 100.0);
    double fraction = 0;
    if (spec.curve.empty()) {
        fraction = x / 100.0;
    } else {
        fraction = spec.curve.back().second; // beyond the last point
        CurvePoint prev{0, 0};
        for (const CurvePoint &p : spec.curve) {
            if (p.first >= x) {
                if (p.first == prev.first)
                    fraction = p.second;
                else
                    fraction = prev.second +
                               (p.second - prev.second) * (x - prev.first) / (p.first - prev.first);
                break;
            }
            prev = p;
        }
    }
    return spec.v_max_mm_s * fraction;
}

namespace {


std::string_view trim(std::string_view s) { return trim_ascii(s); }

} // namespace

std::optional<Coupler> coupler_from_function(std::uint16_t function, std::string_view name) {
    std::string n = lower_latin1(trim(name));
    auto has = [&](std::string_view w) { return n.find(w) != std::string::npos; };
    // Tested first, so that a function naming a coupler's sound is not taken for the coupler
    // itself.
    if (has("sound") || has("geräusch"))
        return std::nullopt;
    // Comes before the prefix test, because a name such as "Kupplungswalzer" would otherwise count
    // as Electric.
    if (has("walzer") || has("waltz"))
        return Coupler{function, CouplerKind::Waltz};
    if (n.starts_with("coupler") || n.starts_with("kupplung") || n == "uncouple")
        return Coupler{function, CouplerKind::Electric};
    return std::nullopt;
}

std::optional<SpeedCurve>
speed_curve_from_table(const std::vector<std::pair<double, double>> &points, double ratio) {
    std::vector<std::pair<double, double>> pts;
    for (const auto &p : points)
        if (p.first > 0 && p.first <= 100 && p.second > 0)
            pts.push_back(p);
    // The stable sort followed by unique keeps the first listed point of a repeated percentage,
    // and leaves no zero step to divide by later.
    std::stable_sort(pts.begin(), pts.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const auto &a, const auto &b) { return a.first == b.first; }),
              pts.end());
    if (pts.empty())
        return std::nullopt;
    auto [last_pct, top] = pts.back();
    // A table ending below 100 percent is extended along its last slope, measured from the origin
    // if there is one point. A single point (50, 60) has slope 1.2, so top becomes 120 and the
    // curve (50, 0.5), (100, 1).
    if (last_pct < 100) {
        std::pair<double, double> before =
            pts.size() >= 2 ? pts[pts.size() - 2] : std::pair{0.0, 0.0};
        top += (100 - last_pct) * ((pts.back().second - before.second) / (last_pct - before.first));
    }
    // A falling last segment can extend to zero or below, which leaves nothing to scale by.
    if (!(top > 0))
        return std::nullopt;
    SpeedCurve out;
    for (const auto &p : pts)
        out.curve.emplace_back(p.first, p.second / top);
    if (last_pct < 100)
        out.curve.emplace_back(100.0, 1.0);
    // Turns km/h into mm/s and divides by the scale ratio: 120 at a ratio of 87 gives about 383.
    out.v_max_mm_s = top * 1000.0 / 3.6 / ratio;
    return out;
}

} // namespace cv
