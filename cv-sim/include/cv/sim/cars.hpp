#pragma once
// A road vehicle of the car system running in the simulator: a tractor with
// its trailers that follows a guide along the guide edges, reads magnet
// codes with its hall sensor and IR commands with its receiver, and keeps
// its distance to the vehicle ahead. Lengths mm, speeds mm/s, angles
// degrees, times simulated ms.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cv/layout/cars.hpp"
#include "cv/layout/vec.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/lookups.hpp"
#include "cv/sim/path.hpp"

namespace cv::tracklib {
struct CarProfile;
}

namespace cv::sim {

// Poles read so far of a code that a longer code may still continue.
struct PendingCode {
    std::string letters;  // "N"/"S" in reading order
    std::string source;   // magnet of the last pole
    double odometer_mm = 0; // at the last pole
    Vec2 point;           // of the last pole
    bool operator==(const PendingCode &) const = default;
};

// One IR send of the current tick, read by every vehicle.
struct IrTransmission {
    std::string cmd;
    std::uint16_t code = 0;
    IrRange range = IrRange::normal; // the send's own
    std::size_t module = 0;
    std::size_t output = 0;
    bool short_range = false; // the range it reaches this time
    bool operator==(const IrTransmission &) const = default;
};

// (module, output, command, code, send range) of a reception.
using IrSeenKey = std::tuple<std::size_t, std::size_t, std::string, std::uint16_t, IrRange>;

// One body as (front point, rear point).
using Body = std::pair<Vec2, Vec2>;

// What one effect does: the effect with the values of the sequence or IR
// command that names it.
struct EffectInput {
    Effect does = Effect::stop;
    std::optional<std::string> function;
    std::optional<std::string> label;
    std::string source; // magnet or IR module id
    std::uint16_t arg = 0;
    double t_ms = 0;
    double scale = 87; // at least 1
};

struct SimCar {
    RoadVehicle vehicle; // own copy of the vehicle type; at least one link
    std::string id;      // from its car placement
    Path route;          // the guide edges under the guide point
    std::vector<Vec2> trailer_axles; // one per link after the first
    std::vector<SequenceDef> sequences; // searched before the profile's
    std::optional<std::string> lost_guide; // final until placed again
    std::optional<std::string> held_by;
    bool held_by_ir = false;
    std::optional<std::string> keeping_distance_to;
    std::optional<PendingCode> pending_code;
    std::optional<std::uint32_t> lane;
    std::optional<std::uint32_t> base_lane; // restored by a cancel
    // Into the process-wide car catalogue, which outlives every simulator.
    const tracklib::CarProfile *profile = nullptr;
    double speed_mm_s = 0;
    double follow_integral = 0;
    Vec2 guide_point;
    Vec2 front_axle;
    Vec2 rear_axle;
    double steering_deg = 0; // magnitude
    std::set<std::size_t> poles_under_sensor; // positions in the simulator's pole list
    std::map<IrSeenKey, double> ir_seen;      // last reception, ms
    double odometer_mm = 0;
    double speed_set_mm_s = 0;
    std::set<std::string> functions;
    std::map<std::string, double> function_off_at; // odometer reading
    bool running = true;
    bool braking = false;
    std::optional<double> limit_mm_s;
    std::optional<double> gap_mm;
    std::optional<double> follow_cap_mm_s;
    std::optional<double> speed_override_mm_s;
    std::optional<double> speed_min_mm_s;
    std::optional<double> last_ir_stop_ms;
    std::optional<double> brake_release_at_mm;
    std::optional<double> brake_decel_mm_s2;
    bool operator==(const SimCar &) const = default;

    // "lost_guide", "held", "off", "following", "braked" or "cruising".
    std::string_view state_name() const;
    // The speed the vehicle wants without its follow cap: 0 when off the
    // guide, held or switched off.
    double unfollowed_target() const;
    double target_speed() const;
    // The vehicle type's top speed; a negative one counts as 0.
    double max_speed() const;

    // Tractor first; each trailer hangs `hitch_behind_mm` behind the body
    // before it, along that body's axis.
    std::vector<Body> hitch_chain() const;
    // One outline per body, grown by `margin` on all sides; corners front
    // right, front left, rear left, rear right.
    std::vector<Quad> body_poses(double margin) const;
    // Middle of the last body's rear edge, and the unit vector out of it.
    std::pair<Vec2, Vec2> rear_face() const;
    Vec2 heading() const; // unit, rear axle to front axle; (1, 0) when degenerate
    // Front end of the tractor, where the distance sensor and IR receiver sit.
    Vec2 sensor_point() const;
    Vec2 hall_point() const;

    // The distance sensor's reading of `other` from `sensor` (weighted by
    // the angles off both axes), when it lies ahead within reach.
    std::optional<std::pair<double, std::string>> ahead_distance(Vec2 sensor,
                                                                 const SimCar &other) const;
    // The same with `other`'s rear face already known.
    std::optional<std::pair<double, std::string>>
    ahead_distance(Vec2 sensor, const SimCar &other, const std::pair<Vec2, Vec2> &face) const;
    // The following controller for one tick of `dt_s` seconds.
    void follow(const std::optional<std::pair<double, std::string>> &reading, double dt_s);

    // Applies one effect; the word it reports (or the label in its place).
    std::string apply_command(const EffectInput &in, bool nested = false);
    std::string apply_sequence(const SequenceDef &seq, const std::string &source, double t_ms,
                               double scale, bool nested = false);
    // The own sequences first, then the profile's.
    const SequenceDef *find_sequence(std::string_view code) const;
    // A sequence longer than `code` begins with it.
    bool code_continues(std::string_view code) const;
    // Applies the sequence of a finished code: (code, effect), or none for a
    // code without one or a single at-once pole that has already fired.
    std::optional<std::pair<std::string, std::string>>
    run_magnet_code(const std::string &code, const std::string &source, double t_ms, double scale);
    // One pole under the hall sensor.
    std::optional<std::pair<std::string, std::string>>
    read_magnet_pole(const std::string &magnet, Pole letter, Vec2 at, double t_ms, double scale);
    // "unknown" when the profile has no IR command of that name.
    std::string receive_ir_command(const std::string &module, const IrTransmission &t, double t_ms,
                                   double scale);
};

// A CarTrigger for the car, with x, y and its speed rounded to 0.1.
event::CarTrigger car_trigger_event(const SimCar &car, std::string source, std::string command,
                                    std::string effect, double x, double y);

// The axes (side directions turned by +90°, not normalised) of sides
// first … last − 1 of a quadrilateral; last is at most 4.
std::vector<Vec2> quad_edge_normals(const Quad &q, std::size_t first, std::size_t last);
// Separating-axis test on the sides of both; touching counts as apart.
bool rects_overlap(const Quad &a, const Quad &b);

} // namespace cv::sim
