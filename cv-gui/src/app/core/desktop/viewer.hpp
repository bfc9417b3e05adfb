#pragma once
// Starting the 3D viewer beside the editor and telling it where its window
// goes. Finding it is companions.hpp's.

#include <cstdint>
#include <optional>
#include <utility>

#include "app/core/desktop/platform.hpp"
#include "cv/base/result.hpp"
#include "cv/protocol/server_msg.hpp"

namespace cv::gui::viewer {

// The viewer's window when the editor starts it, in pixels.
inline constexpr std::pair<int, int> kStartSize{1200, 800};

// Starts `path` through the platform with `launch_args`, without waiting.
// The error reads "cannot start the 3D view <path>: <system's reason>".
[[nodiscard]] Result<ProcessId> launch(Platform &p, const Path &path, std::uint16_t port,
                                       std::optional<std::pair<int, int>> size);

// A length in screen pixels: rounded half away from zero, saturated to
// the 32-bit range, 0 for what is no number.
std::int32_t pixels(double v);

// The viewer's window of a view mode on `monitor`: the right half for 1
// (side by side), the whole screen in front for 2 (3D only); none for 0.
std::optional<protocol::msg::Window> window_for(int mode, const Monitor &monitor);

} // namespace cv::gui::viewer
