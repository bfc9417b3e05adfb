#pragma once
// The frame: a snapshot of everything that moves, sent to viewers and
// editors up to ten times a second. Lengths and points are in mm; points are
// written as [x, y, z]; the groups a table of the frame holds per object
// (interval, turnout, signal, IR state) are written as arrays.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"

namespace cv::protocol {

using Point = std::array<double, 3>;

// A stretch of track a vehicle covers: [edge, from, to].
struct FrameInterval {
    std::string edge;
    double from_mm = 0;
    double to_mm = 0;
    bool operator==(const FrameInterval &) const = default;
};

// [id, position name ("?" past the turnout's positions), move pending].
struct FrameTurnout {
    std::string id;
    std::string position;
    bool pending = false;
    bool operator==(const FrameTurnout &) const = default;
};

struct FrameVehicle {
    std::string id;
    bool detected = false;
    std::vector<FrameInterval> intervals;
    std::optional<Point> front;
    std::optional<Point> rear;
    std::vector<Point> joints;
    bool reversed = false;
    bool operator==(const FrameVehicle &) const = default;
};

struct FrameTrain {
    std::string id; // the consist's
    double speed_mm_s = 0;
    bool backwards = false;
    std::optional<bool> headlights;
    std::vector<FrameVehicle> vehicles;
    bool operator==(const FrameTrain &) const = default;
};

// A trailer of a road vehicle.
struct FrameLink {
    Point front{};
    Point rear{};
    bool operator==(const FrameLink &) const = default;
};

struct FrameCar {
    std::string id;
    std::string vehicle; // its type in the car catalogue
    Point front{};
    Point rear{};
    std::vector<FrameLink> trailers;
    double steering_deg = 0;
    double speed_mm_s = 0;
    std::string state; // "cruising", "following", "braked", "held", "off", "lost_guide"
    std::vector<std::string> functions; // those switched on
    bool operator==(const FrameCar &) const = default;
};

struct FrameCable {
    std::string id;
    std::vector<Point> cabins; // each coordinate rounded to 0.1 mm
    bool running = false;
    bool operator==(const FrameCable &) const = default;
};

struct FrameTable {
    std::string id;
    std::string position; // the stop's name, "?" past its stops
    std::optional<double> angle_deg;
    bool moving = false;
    bool operator==(const FrameTable &) const = default;
};

struct Frame {
    u64 sim_time_ms = 0;
    bool running = true;
    double time_factor = 1.0;
    bool power = false;
    std::vector<FrameTrain> trains;
    std::vector<FrameTurnout> turnouts;
    std::vector<std::string> occupied; // section ids
    std::vector<std::pair<std::string, std::string>> signals; // (id, aspect name)
    std::vector<std::string> lights;
    std::vector<FrameTable> tables;
    std::vector<FrameCable> cable_cars;
    std::vector<FrameCar> cars;
    std::vector<std::string> ir_lit;
    std::vector<std::pair<std::string, std::string>> ir_states; // (module id, state name)
    std::vector<std::uint16_t> barriers_down;
    bool operator==(const Frame &) const = default;

    // Reads a frame from a Frame message's members (the "type" key taken
    // out, or skipped): object or array form, missing lists empty.
    [[nodiscard]] static Result<Frame> from_content(json::Value v);
};

} // namespace cv::protocol
