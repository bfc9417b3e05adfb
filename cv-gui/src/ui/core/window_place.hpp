#pragma once
// Where the editor's own windows open: inside the work area, each a step
// down and to the right of the last when another open window already
// stands at its place, as ImGui alone opens every new window at (60, 60).

#include <optional>
#include <vector>

#include <imgui.h>

namespace cv::gui::ui {

// Screen points between two places of the cascade, along both axes.
inline constexpr float kCascadeStep = 28;

// The top-left corner for a window of `size` in the area [min, max]: the
// first of `origin`, `origin` + one step, … (wrapping inside the area) that
// is no other window's corner (`taken`, within a few points). The whole
// window stays inside when it fits; a larger one keeps its corner and
// title bar inside (`title` points high). When every place is taken the
// first one is used.
ImVec2 cascade_spot(ImVec2 origin, ImVec2 min, ImVec2 max, ImVec2 size, float title,
                    const std::vector<ImVec2> &taken);

// Before ImGui::Begin of a titled window, with the same `name`. On the
// frames it appears, it goes to its place: `at` with the window's `pivot`
// on it when given (its place in the ini file when it has one, else the
// first of the cascade from the top-left of the plan), moved down the
// cascade while another open window stands there, and always inside the
// work area; a window larger than the work area, unless it fits its
// content, is made as large as the work area. Later frames leave it where
// the user puts it.
void place_window(const char *name, std::optional<ImVec2> at = std::nullopt,
                  ImVec2 pivot = ImVec2(0, 0));

} // namespace cv::gui::ui
