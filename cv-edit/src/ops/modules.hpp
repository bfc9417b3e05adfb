#pragma once
// Module helpers of the edit side.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cv/layout/module.hpp"
#include "cv/layout/vec.hpp"

namespace cv::edit::modules {

// The width (mm) of the built-in plate profile of that name, or none.
using PlateWidthLookup = std::function<std::optional<double>(std::string_view profile)>;

// An end plate of a module built by the wizard, on the segment a–b (mm).
// With a built-in profile the plate keeps the segment's middle and direction
// and gets the profile's width exactly; otherwise it is the segment. The
// profile name is kept as given; `joint` is false and `side` none.
EndPlate wizard_plate(std::string_view letter, Vec2 a, Vec2 b, std::string_view profile,
                      const PlateWidthLookup &builtin_width);

} // namespace cv::edit::modules
