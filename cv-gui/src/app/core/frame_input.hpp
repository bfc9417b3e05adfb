#pragma once
// What the window brought in since the last frame. The host fills it; the
// frame takes it in and the host clears it after the frame.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/keys.hpp"

namespace cv::gui {

struct FrameInput {
    std::vector<KeyPress> keys; // presses and releases in their order, repeats included
    std::vector<std::filesystem::path> dropped; // files dropped onto the window
    bool close_requested = false;
    bool focus_gained = false; // the window got the input focus
    std::optional<std::string> paste; // the clipboard text of a paste
};

} // namespace cv::gui
