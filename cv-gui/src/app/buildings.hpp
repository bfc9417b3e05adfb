#pragma once
// Buildings as the plan shows and picks them. Plan mm, headings in degrees.

#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui::buildings_ui {

// The block a building stands as when it has neither a placeholder of its
// own nor a kit the library knows: the default placeholder's size.
inline constexpr double kStandInLengthMm = 200, kStandInWidthMm = 120;

// Whether the building is drawn as its kit (the library knows it and it
// has no placeholder of its own).
bool has_kit(const Building &b);

// The building's outline on the plan at `pos`, turned by `heading`: its
// placeholder's, else its kit's footprint, else the 200 × 120 mm stand-in
// of a kit the library lacks (so that it can still be seen, picked,
// turned and removed).
std::vector<Vec2> footprint(const Building &b);

} // namespace cv::gui::buildings_ui
