#pragma once
// JSON values of the simulation for its clients. Objects are key-ordered;
// numbers that are not finite are written as null.

#include "cv/json/value.hpp"
#include "cv/layout/control.hpp"
#include "cv/sim/accessories.hpp"

namespace cv::sim::view {

// One {"address", "color", "interface"} per port that has a colour, in port order.
json::Value port_states_json(const Turnout &turnout, const TurnoutState &state);

} // namespace cv::sim::view
