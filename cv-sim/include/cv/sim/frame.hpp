#pragma once
// The trains of a frame, the snapshot of everything that moves that viewer
// clients receive: per vehicle its stretches of track and the 3-D points of
// its ends and joints.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"
#include "cv/sim/path.hpp"
#include "cv/sim/train.hpp"

namespace cv::sim {

struct Sim;

struct FrameInterval {
    std::string edge;
    double from_mm = 0;
    double to_mm = 0;
    bool operator==(const FrameInterval &) const = default;
};

struct FrameVehicle {
    std::string id;
    std::optional<Vec3> front; // rounded to 0.01 mm
    std::optional<Vec3> rear;
    bool detected = false;
    std::vector<FrameInterval> intervals; // unrounded
    std::vector<Vec3> joints;             // front to back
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

} // namespace cv::sim
