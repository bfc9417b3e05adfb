#pragma once
// The frame, the snapshot of everything that moves that viewer clients
// receive: per vehicle its stretches of track and the 3-D points of its ends
// and joints, the states of turnouts, signals, tables and road vehicles. The
// protocol writes these records as they stand: members in their written
// order, points as [x, y, z].

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/types.hpp"

namespace cv::sim {

struct Sim;
struct SimTrain;
struct TrainVehicle;
struct TurnedTable;

// A point of the frame in mm, [x, y, z] as it is written.
using Point = std::array<double, 3>;

// A stretch of track a vehicle covers, written [edge, from, to].
struct FrameInterval {
    std::string edge;
    double from_mm = 0;
    double to_mm = 0;
    bool operator==(const FrameInterval &) const = default;
};

struct FrameVehicle {
    std::string id;
    bool detected = false;
    std::vector<FrameInterval> intervals; // unrounded
    std::optional<Point> front;           // rounded to 0.01 mm
    std::optional<Point> rear;
    std::vector<Point> joints; // front to back
    bool reversed = false;
    bool operator==(const FrameVehicle &) const = default;

    static FrameVehicle from_vehicle(const Sim &sim, std::span<const TurnedTable> turned,
                                     const SimTrain &train, const TrainVehicle &vehicle);
};

struct FrameTrain {
    std::string id;
    double speed_mm_s = 0;
    bool backwards = false;
    std::optional<bool> headlights; // function 0; none while never switched
    std::vector<FrameVehicle> vehicles;
    bool operator==(const FrameTrain &) const = default;

    static FrameTrain from_train(const Sim &sim, std::span<const TurnedTable> turned,
                                 const SimTrain &train);
};

// Written [id, position name ("?" past the turnout's positions), move
// pending].
struct FrameTurnout {
    std::string id;
    std::string position;
    bool pending = false;
    bool operator==(const FrameTurnout &) const = default;
};

struct FrameTable {
    std::string id;
    std::string position;            // the stop it stands at or left; "?" past its stops
    std::optional<double> angle_deg; // a turntable's bridge now
    bool moving = false;
    bool operator==(const FrameTable &) const = default;
};

struct FrameCable {
    std::string id;
    std::vector<Point> cabins; // each coordinate rounded to 0.1 mm
    bool running = false;
    bool operator==(const FrameCable &) const = default;
};

// A trailer of a road vehicle.
struct FrameLink {
    Point front{};
    Point rear{};
    bool operator==(const FrameLink &) const = default;
};

// A road vehicle of the car system, as the car system's view fills it.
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

// Everything that moves, for viewers; lists in the order of the layout's
// lists, of `trains` and of `cars`.
struct Frame {
    u64 sim_time_ms = 0;
    bool running = false;
    double time_factor = 1.0;
    bool power = false;
    std::vector<FrameTrain> trains;
    std::vector<FrameTurnout> turnouts;
    std::vector<std::string> occupied; // sections reported occupied
    std::vector<std::pair<std::string, std::string>> signals; // (id, aspect shown)
    std::vector<std::string> lights;                          // outputs on
    std::vector<FrameTable> tables;
    std::vector<FrameCable> cable_cars;
    std::vector<FrameCar> cars;
    std::vector<std::string> ir_lit;                            // "<module>.<output>"
    std::vector<std::pair<std::string, std::string>> ir_states; // (module, state name)
    std::vector<std::uint16_t> barriers_down;                   // ascending
    bool operator==(const Frame &) const = default;
};

} // namespace cv::sim
