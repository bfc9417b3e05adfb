#pragma once
// The settings window's rows of the AI assistants.

#include <optional>
#include <vector>

#include "app/windows/ai_setup.hpp"

namespace cv::gui::ai_setup {

// One row per assistant in the given order: its name, its state and, where
// one applies, a set-up or remove button, whose click lands in `request`.
// Nothing while the states are not computed yet.
void rows(const std::optional<std::vector<AssistantStatus>> &states,
          std::optional<Request> &request);

} // namespace cv::gui::ai_setup
