/*
 * Turns what a road vehicle's sensors report into state on the vehicle, and derives its target
 * speed, outline and sensor positions from that state. Magnet poles are gathered letter by letter
 * into codes, codes are looked up as sequences, and sequences and IR commands both end in
 * apply_command, which sets holds, limits, speeds, functions and lane. unfollowed_target reads
 * those fields back as a speed, and follow lowers it further through a cap when another vehicle is
 * ahead. Nothing here moves the vehicle: the tick changes speed_mm_s and odometer_mm, and
 * distance-based releases are stored as odometer readings for it to compare.
 */
#include "cv/sim/cars.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "cv/base/check.hpp"
#include "cv/tracklib/car_file.hpp"
#include "plane.hpp"

namespace cv::sim {

namespace {

using plane::norm;
using plane::unit_or_x;

// min and max that leave the other operand when one is NaN.
double nan_min(double a, double b) { return std::fmin(a, b); }
double nan_max(double a, double b) { return std::fmax(a, b); }

// arg in km/h of the real vehicle as model mm/s.
double model_speed(std::uint16_t arg, double scale) {
    // 50 km/h at scale 87 gives 50 * 1000000 / 3600 / 87, about 159.6 mm/s.
    return static_cast<double>(arg) * 1000000.0 / 3600.0 / scale;
}

// A static list lets code_continues bind a reference when there is no profile, without copying the
// profile's list when there is one.
const std::vector<SequenceDef> &no_sequences() {
    static const std::vector<SequenceDef> none;
    return none;
}

} // namespace

double SimCar::max_speed() const { return std::max(vehicle.max_mm_s, 0.0); }

// Kept apart from target_speed because follow bounds its own cap by this value; reading the capped
// speed there would feed last tick's cap back into the new one.
double SimCar::unfollowed_target() const {
    if (lost_guide || held_by || !running)
        return 0;
    // An override replaces the set speed, the minimum then raises it, and the limit has the last
    // word: set 100, minimum 150 and limit 120 give 120, or 150 without the limit.
    double v = speed_override_mm_s.value_or(speed_set_mm_s);
    v = nan_max(v, speed_min_mm_s.value_or(0.0));
    if (limit_mm_s)
        v = nan_min(v, *limit_mm_s);
    return v;
}

double SimCar::target_speed() const {
    const double v = unfollowed_target();
    return follow_cap_mm_s ? nan_min(v, *follow_cap_mm_s) : v;
}

// The tests run from the strongest state down, so a held vehicle that is also following reports
// "held".
std::string_view SimCar::state_name() const {
    if (lost_guide)
        return "lost_guide";
    if (held_by)
        return "held";
    if (!running)
        return "off";
    // A cap that does not lower the speed is not reported: a vehicle with a distant one ahead
    // still counts as braked or cruising.
    if (follow_cap_mm_s && *follow_cap_mm_s < unfollowed_target())
        return "following";
    if (limit_mm_s)
        return "braked";
    return "cruising";
}

// Each body is a pair of its front point and its rear axle. A trailer has no front axle, so its
// front point is the hitch, set back from the rear axle of the body ahead along that body's
// direction. links[0] belongs to the leading body, hence links[i + 1] for trailer i.
std::vector<Body> SimCar::hitch_chain() const {
    CV_CHECK(vehicle.links.size() > trailer_axles.size(), "a road vehicle has a link per body");
    std::vector<Body> out;
    out.reserve(trailer_axles.size() + 1);
    out.emplace_back(front_axle, rear_axle);
    for (std::size_t i = 0; i < trailer_axles.size(); ++i) {
        const Body &ahead = out.back();
        const Vec2 u = unit_or_x(ahead.first - ahead.second);
        out.emplace_back(ahead.second - u * vehicle.links[i + 1].hitch_behind_mm,
                         trailer_axles[i]);
    }
    return out;
}

// The corner order is part of the contract: 0 and 1 are the front edge, 2 and 3 the rear edge, and
// rear_face relies on it.
std::vector<Quad> SimCar::body_poses(double margin) const {
    std::vector<Quad> out;
    const std::vector<Body> chain = hitch_chain();
    out.reserve(chain.size());
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Link &link = vehicle.links[k];
        const Vec2 front = chain[k].first;
        const Vec2 u = unit_or_x(front - chain[k].second);
        const Vec2 n = dir(heading_of(u) + 90.0);
        const double h = link.width_mm / 2 + margin;
        const Vec2 e = front + u * (link.front_overhang_mm + margin);
        // The length is measured from the front edge, not from the axle: overhang 10, length 50
        // and margin 2 put the front edge 12 ahead of the front point and the rear edge 42 behind
        // it.
        const Vec2 g = front + u * (link.front_overhang_mm - link.length_mm - margin);
        out.push_back({e - n * h, e + n * h, g + n * h, g - n * h});
    }
    return out;
}

// Gives the middle of the last body's rear edge and the unit direction pointing backwards out of
// it, so a trailer's tail is what following vehicles see.
std::pair<Vec2, Vec2> SimCar::rear_face() const {
    const std::vector<Quad> bodies = body_poses(0);
    CV_CHECK(!bodies.empty(), "a vehicle has a body");
    const Quad &q = bodies.back();
    const Vec2 r = (q[2] + q[3]) * 0.5;
    const Vec2 f = (q[0] + q[1]) * 0.5;
    return {r, unit_or_x(r - f)};
}

Vec2 SimCar::heading() const { return unit_or_x(front_axle - rear_axle); }

Vec2 SimCar::sensor_point() const {
    const double overhang = vehicle.links.empty() ? 0.0 : vehicle.links.front().front_overhang_mm;
    return front_axle + heading() * overhang;
}

Vec2 SimCar::hall_point() const {
    const double h = heading_of(front_axle - rear_axle);
    return front_axle - dir(h) * vehicle.hall_behind_mm + dir(h + 90.0) * vehicle.hall_right_mm;
}

// Works out the rear face for a single query; a caller that compares many vehicles passes faces
// computed beforehand to the other overload.
std::optional<std::pair<double, std::string>> SimCar::ahead_distance(Vec2 sensor,
                                                                     const SimCar &other) const {
    return ahead_distance(sensor, other, other.rear_face());
}

std::optional<std::pair<double, std::string>>
SimCar::ahead_distance(Vec2 sensor, const SimCar &other, const std::pair<Vec2, Vec2> &face) const {
    const auto &[r, d] = face;
    const double e = norm(r - sensor);
    // The weight only ever lengthens the distance.
    if (e > vehicle.distance_range_mm)
        return std::nullopt;
    // alpha is how far the other's tail lies off this vehicle's heading, beta how far the sensor
    // lies off the direction in which that tail faces. Either at 90 degrees or more means no
    // reading.
    const double alpha =
        std::abs(heading_diff(heading_of(r - sensor), heading_of(front_axle - rear_axle)));
    const double beta = std::abs(heading_diff(heading_of(sensor - r), heading_of(d)));
    if (e > 1e-6 && (alpha >= 90 || beta >= 90))
        return std::nullopt;
    double w = e;
    // At practically zero distance the direction between the points means nothing, so the angles
    // are left out of both the rejection and the weight.
    if (!(e < 1e-6)) {
        const double a = alpha / std::max(vehicle.ir_fov_deg, 1e-6);
        const double c = beta / std::max(other.vehicle.rear_ir_cone_deg, 1e-6);
        // Off-axis vehicles read as farther away: an angle equal to its limit on one side
        // multiplies the distance by the square root of 2, on both sides by 2. So 100 mm straight
        // ahead reads 100, and 100 mm at the edge of the field of view about 141. The angles fade
        // a vehicle out rather than cutting it off at the cone.
        w = e * std::exp2((a * a + c * c) / 2);
    }
    // Written as a negated comparison so that a NaN weight also gives no reading.
    if (!(w <= vehicle.distance_range_mm))
        return std::nullopt;
    return std::pair{w, other.id};
}

// A proportional-integral controller on the gap error, run once per tick before the speed changes.
// Its output is a cap on the speed, not a speed to reach, so it can only slow the vehicle. An
// empty reading ends following and lifts the cap.
void SimCar::follow(const std::optional<std::pair<double, std::string>> &reading, double dt_s) {
    if (!reading) {
        keeping_distance_to.reset();
        gap_mm.reset();
        follow_cap_mm_s.reset();
        return;
    }
    const auto [k1, k2] = vehicle.follow_gains();
    const double gap = reading->first;
    const double diff = gap - vehicle.follow_gap_mm;
    const double e = k1 * diff;
    // When following begins, the integral is chosen so that e + k2 * integral equals the current
    // speed, which avoids a jump in the cap. A change to another vehicle ahead keeps the integral,
    // because keeping_distance_to is still set.
    if (!keeping_distance_to)
        follow_integral = k2 > 0 ? (speed_mm_s - e) / k2 : 0.0;
    // The highest speed from which follow_decel_mm_s2 still stops the vehicle at the minimum gap:
    // with 200 mm/s2, a gap of 60 and a minimum of 10, sqrt(2 * 200 * 50) is about 141 mm/s.
    const double stop =
        std::sqrt(2 * vehicle.follow_decel_mm_s2 * std::max(gap - vehicle.follow_min_gap_mm, 0.0));
    const double l = nan_min(stop, unfollowed_target());
    const double m = k2 * follow_integral + e;
    // The integral stands still while the output is already at a bound and the error would push it
    // further: too close with m at or below 0, or too far with m at or above l. Otherwise it would
    // build up during a long stop and delay the reaction afterwards.
    if ((diff > 0 || m > 0) && (diff < 0 || l > m))
        follow_integral += dt_s * diff;
    double cap = 0;
    if (!(gap <= vehicle.follow_min_gap_mm))
        cap = std::clamp(e + k2 * follow_integral, 0.0, std::max(l, 0.0));
    keeping_distance_to = reading->second;
    gap_mm = gap;
    follow_cap_mm_s = cap;
}

// The vehicle's own sequences come first, so one of them replaces a profile sequence with the same
// code.
const SequenceDef *SimCar::find_sequence(std::string_view code) const {
    for (const SequenceDef &s : sequences)
        if (s.code.text() == code)
            return &s;
    return profile ? profile->sequence_by_code(code) : nullptr;
}

// Only strictly longer codes count: with "N" and "NS" defined, "N" can continue and "NS" cannot.
bool SimCar::code_continues(std::string_view code) const {
    auto continues = [&](const std::vector<SequenceDef> &list) {
        return std::any_of(list.begin(), list.end(), [&](const SequenceDef &s) {
            const std::string &t = s.code.text();
            return t.size() > code.size() && t.starts_with(code);
        });
    };
    return continues(profile ? profile->sequences : no_sequences()) || continues(sequences);
}

// Returns the word reported in the trigger event. `nested` matters to the magnet effect alone,
// where it stops a pattern from starting another one.
std::string SimCar::apply_command(const EffectInput &in, bool nested) {
    const double max = max_speed();
    std::string word;
    switch (in.does) {
    case Effect::stop:
        held_by = in.source;
        held_by_ir = false;
        word = "stop";
        break;
    case Effect::ir_stop:
        // An IR stop does not take over a hold that came from elsewhere; marking that hold as IR
        // would let it expire after the IR release time. The time of the stop is noted either way,
        // so repeated sends keep an IR hold alive.
        if (!held_by || held_by_ir) {
            held_by = in.source;
            held_by_ir = true;
        }
        last_ir_stop_ms = in.t_ms;
        word = "stop";
        break;
    case Effect::continue_: {
        bool released = held_by.has_value();
        last_ir_stop_ms.reset();
        // Only a limit set by the brake effect is lifted here. One set by speed_max leaves
        // `braking` false and stays until its distance has run or a restore comes.
        if (braking) {
            limit_mm_s.reset();
            brake_release_at_mm.reset();
            brake_decel_mm_s2.reset();
            braking = false;
            released = true;
        }
        held_by.reset();
        word = released ? "release" : "none";
        break;
    }
    case Effect::brake: {
        auto renew = [&] {
            if (vehicle.brake_release_mm)
                brake_release_at_mm = *vehicle.brake_release_mm + odometer_mm;
            else
                brake_release_at_mm.reset();
        };
        // A repeated brake command only extends the release distance. Working out the deceleration
        // again from the speed already lost would make the braking gentler each time and overrun
        // the braking distance.
        if (!(limit_mm_s && *limit_mm_s == vehicle.brake_mm_s && brake_decel_mm_s2)) {
            limit_mm_s = vehicle.brake_mm_s;
            braking = true;
            if (vehicle.brake_distance_mm && *vehicle.brake_distance_mm > 0) {
                const double u = std::max(speed_mm_s, vehicle.brake_mm_s);
                // Constant deceleration from u to the brake speed within the braking distance:
                // from 200 to 50 mm/s over 100 mm is (40000 - 2500) / 200 = 187.5 mm/s2. The
                // normal deceleration is the lower bound.
                const double a = (u * u - vehicle.brake_mm_s * vehicle.brake_mm_s) /
                                 (2 * *vehicle.brake_distance_mm);
                brake_decel_mm_s2 = std::max(a, vehicle.decel_mm_s2);
            } else {
                brake_decel_mm_s2.reset();
            }
        }
        renew();
        word = "brake";
        break;
    }
    case Effect::restore:
        // Only functions waiting to be switched off by distance end here; those switched on
        // without a distance stay on. A hold and the set speed are untouched too.
        for (const auto &[f, at] : function_off_at)
            functions.erase(f);
        function_off_at.clear();
        limit_mm_s.reset();
        brake_release_at_mm.reset();
        brake_decel_mm_s2.reset();
        speed_override_mm_s.reset();
        speed_min_mm_s.reset();
        braking = false;
        lane = base_lane;
        word = "cancel";
        break;
    case Effect::speed:
        speed_override_mm_s = nan_min(model_speed(in.arg, in.scale), max);
        word = "speed";
        break;
    case Effect::speed_min:
        speed_min_mm_s = nan_min(model_speed(in.arg, in.scale), max);
        word = "speed";
        break;
    case Effect::speed_max:
        // Not capped at the top speed, since a limit only ever lowers the target. Clearing the
        // release distance drops one left by an earlier command; apply_sequence sets the new one
        // afterwards.
        limit_mm_s = model_speed(in.arg, in.scale);
        brake_release_at_mm.reset();
        brake_decel_mm_s2.reset();
        braking = false;
        word = "limit";
        break;
    case Effect::speed_default:
        speed_set_mm_s = nan_min(model_speed(in.arg, in.scale), max);
        word = "speed";
        break;
    case Effect::function_on:
    case Effect::function_off: {
        const tracklib::FunctionDef *f = nullptr;
        if (profile) {
            // A named function wins over the numeric argument, which otherwise indexes the
            // profile's list and is ignored when out of range.
            if (in.function)
                f = profile->function_by_id(*in.function);
            else if (in.arg < profile->functions.size())
                f = &profile->functions[in.arg];
        }
        if (!f) {
            word = "unknown";
        } else if (f->sound) {
            word = "sound";
        } else {
            if (in.does == Effect::function_on)
                functions.insert(f->id);
            else
                functions.erase(f->id);
            word = "function";
        }
        break;
    }
    case Effect::lane:
        if (profile && in.arg < profile->lanes) {
            lane = in.arg;
            word = "lane";
        } else {
            word = "not simulated";
        }
        break;
    case Effect::magnet: {
        // A pattern's sequence that names a pattern again would recurse
        // without end (a sequence naming its own pattern): one level only.
        const SequenceDef *seq = nullptr;
        if (!nested && profile && in.arg < profile->magnet_patterns.size())
            seq = find_sequence(profile->magnet_patterns[in.arg].text());
        if (!seq)
            word = "not simulated";
        else
            word = apply_sequence(*seq, in.source, in.t_ms, in.scale, true);
        break;
    }
    case Effect::log:
        word = "log";
        break;
    case Effect::not_simulated:
        word = "not simulated";
        break;
    }
    // A label replaces the plain word, except where nothing was released or the function was not
    // found, so the event still shows that the command had no effect.
    if (in.label && word != "none" && word != "unknown")
        return *in.label;
    return word;
}

std::string SimCar::apply_sequence(const SequenceDef &seq, const std::string &source, double t_ms,
                                   double scale, bool nested) {
    auto timing = [&](Effect does, const std::optional<std::string> &function,
                      const std::optional<double> &for_mm) {
        // Must run after apply_command, because speed_max clears brake_release_at_mm. At odometer
        // 1000, a for_mm of 300 ends the effect at 1300.
        if (does == Effect::function_on && function && for_mm)
            function_off_at[*function] = odometer_mm + *for_mm;
        else if (does == Effect::speed_max && for_mm)
            brake_release_at_mm = odometer_mm + *for_mm;
    };
    std::string text = apply_command(
        {seq.does, seq.function, seq.label, source, seq.arg, t_ms, scale}, nested);
    timing(seq.does, seq.function, seq.for_mm);
    // The further actions take effect in order, but their words are dropped: the event reports the
    // main effect only.
    for (const Action &a : seq.also) {
        (void)apply_command({a.does, a.function, std::nullopt, source, a.arg, t_ms, scale},
                            nested);
        timing(a.does, a.function, a.for_mm);
    }
    return text;
}

std::optional<std::pair<std::string, std::string>>
SimCar::run_magnet_code(const std::string &code, const std::string &source, double t_ms,
                        double scale) {
    const SequenceDef *seq = find_sequence(code);
    if (!seq)
        return std::nullopt;
    // read_magnet_pole already applied such a sequence when the pole was read; running it again
    // once the wait is over would apply it twice.
    if (code.size() == 1 && seq->at_once)
        return std::nullopt; // fired at its pole
    return std::pair{code, apply_sequence(*seq, source, t_ms, scale)};
}

// With "N" and "NS" defined, a first N is kept pending. A following S completes "NS", which runs
// at this pole; if no pole follows, the tick runs "N" once the vehicle is far enough past it. A
// completed run that matches no sequence is dropped whole, and the next pole starts a new code.
std::optional<std::pair<std::string, std::string>>
SimCar::read_magnet_pole(const std::string &magnet, Pole letter, Vec2 at, double t_ms,
                         double scale) {
    const char l = letter == Pole::N ? 'N' : 'S';
    std::optional<PendingCode> pending = std::move(pending_code);
    // A moved-from optional still holds a value, so without the reset the old code would remain
    // pending.
    pending_code.reset();
    if (!pending) {
        const std::string code(1, l);
        std::optional<std::pair<std::string, std::string>> fired;
        if (const SequenceDef *seq = find_sequence(code); seq && seq->at_once)
            fired = std::pair{code, apply_sequence(*seq, magnet, t_ms, scale)};
        if (code_continues(code)) {
            pending_code = PendingCode{code, magnet, odometer_mm, at};
            return fired;
        }
        if (fired)
            return fired;
        return run_magnet_code(code, magnet, t_ms, scale);
    }
    std::string code = pending->letters + l;
    if (code_continues(code)) {
        // The odometer is taken anew at each pole, so the wait for a further letter is measured
        // from the last pole read, not the first.
        pending_code = PendingCode{std::move(code), magnet, odometer_mm, at};
        return std::nullopt;
    }
    // Completed codes run at the time they complete, so an IR stop they
    // give is timed from now, not from the start of the run.
    return run_magnet_code(code, magnet, t_ms, scale);
}

std::string SimCar::receive_ir_command(const std::string &module, const IrTransmission &t,
                                       double t_ms, double scale) {
    const tracklib::IrCommandDef *def = profile ? profile->command_by_id(t.cmd) : nullptr;
    if (!def)
        return "unknown";
    return apply_command({def->does, def->function, def->label, module, t.code, t_ms, scale});
}

// Commands change targets and limits but not speed_mm_s, so the event carries the speed at which
// the vehicle met the trigger.
event::CarTrigger car_trigger_event(const SimCar &car, std::string source, std::string command,
                                    std::string effect, double x, double y) {
    return {car.id,           std::move(source), std::move(command), std::move(effect),
            round_to(x, 10), round_to(y, 10),   round_to(car.speed_mm_s, 10)};
}

// Covers sides first to last - 1, side i running from corner i to the next one round. The normals
// keep the length of their side and are not unit vectors.
std::vector<Vec2> quad_edge_normals(const Quad &q, std::size_t first, std::size_t last) {
    CV_CHECK(last <= 4, "a quadrilateral has four sides");
    std::vector<Vec2> out;
    for (std::size_t i = first; i < last; ++i) {
        const Vec2 d = q[(i + 1) % 4] - q[i];
        out.push_back({-d.y, d.x});
    }
    return out;
}

// Separating axis test: two convex shapes are apart exactly when the normal of one of their sides
// separates them. All four sides of both are tried, so the quads need to be convex but not exact
// rectangles.
bool rects_overlap(const Quad &a, const Quad &b) {
    std::array<Vec2, 8> axes;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 da = a[(i + 1) % 4] - a[i];
        const Vec2 db = b[(i + 1) % 4] - b[i];
        axes[i] = {-da.y, da.x};
        axes[i + 4] = {-db.y, db.x};
    }
    return !separating_axis_exists(a, b, axes);
}

} // namespace cv::sim
