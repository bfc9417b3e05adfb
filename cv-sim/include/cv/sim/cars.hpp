#pragma once
// A road vehicle of the car system running in the simulator. The car
// system's step keeps the rest of its state beside these members.

#include <string>

#include "cv/layout/cars.hpp"
#include "cv/sim/path.hpp"

namespace cv::sim {

struct SimCar {
    RoadVehicle vehicle; // own copy of the vehicle type
    std::string id;      // from its car placement
    Path path;           // the guide edges it drives along
    double speed_mm_s = 0;
    bool on = true;
    bool operator==(const SimCar &) const = default;
};

} // namespace cv::sim
