#pragma once
// The car logic spells the poles a vehicle's sensor has read as a magnet
// sequence text, to look it up among the vehicle's sequences.

#include <cstdint>
#include <span>
#include <string>

namespace cv {

// One letter per flag: "N" for 0 (a north pole), "S" for any other value.
std::string magnet_pole_letters(std::span<const std::uint8_t> south_flags);

} // namespace cv
