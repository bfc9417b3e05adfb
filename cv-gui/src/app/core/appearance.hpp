#pragma once
// The colour scheme the user asked for: as the desktop, light or dark. It
// is the UI toolkit's preference (kept in imgui.ini), not an editor setting.

#include <cstdint>

namespace cv::gui {

enum class Appearance : std::uint8_t { System, Light, Dark };

} // namespace cv::gui
