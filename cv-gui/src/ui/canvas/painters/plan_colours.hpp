#pragma once
// Colours of the plan's painters: a light-theme and a dark-theme value,
// picked by the theme of the frame.

#include <imgui.h>

#include "ui/canvas/painter.hpp"

namespace cv::gui::ui {

struct Duo {
    ImU32 light, dark;
    ImU32 pick(bool dark_mode) const { return dark_mode ? dark : light; }
};

// The frame's own colours.
inline constexpr Duo kBackground{rgba(252, 252, 253), rgba(24, 26, 29)};
inline constexpr Duo kGrey{rgba(110, 115, 125), rgba(150, 155, 165)};
inline constexpr Duo kInk{rgba(30, 32, 36), rgba(230, 232, 236)};

// The painters' layer names, as the counters know them.
namespace layer {
inline constexpr std::string_view drawings = "drawings", tables = "tables", boards = "boards",
                                  bridges = "bridges", track = "track", catenary = "catenary",
                                  end_marks = "end-marks", labels = "labels", joints = "joints",
                                  problems = "problems", part_numbers = "part-numbers";
} // namespace layer

} // namespace cv::gui::ui
