#pragma once
// The built-in example a new user sees first: `loop_with_siding`, a
// 2000 × 1000 mm loop with a siding off one turnout, and a trains file whose
// one train fits on it; and the small constructors of rail vehicles the
// demo and the grade check's test train use. Rebuilt on every call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::sim {

// A car of that length; nothing else set.
Vehicle car_vehicle(std::string_view id, double length_mm, bool detected);
// A detected locomotive: 128 speed steps, 200 mm/s top speed, 100 mm/s²
// acceleration, 200 mm/s² braking, a straight speed curve.
Vehicle loco_vehicle(std::string_view id, std::uint16_t address, double length_mm);
// The vehicles in order, all facing forward, no lead.
Consist consist_from_vehicles(std::string_view id, const std::vector<std::string> &vehicles);

namespace demo {

// Nodes n0 … n5, straight edges e0 … e4 round the loop and e5 to the buffer
// at n5, turnout t1 at n1 (port 10: green straight, red into the siding),
// one detected section s<i> (address i + 1) and one block B<i> per edge.
Layout layout();
// L3 (loco, address 3, 200 mm), C1 (150 mm, detected), C2 (150 mm, not
// detected) in consist F1, placed with its front at e0 900 mm, heading AtoB.
TrainsFile trains();

} // namespace demo

} // namespace cv::sim
