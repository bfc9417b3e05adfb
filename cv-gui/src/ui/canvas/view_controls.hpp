#pragma once
// The small floating rows of the canvas: the view controls (zoom, fit, the
// heights and part-number switches) and the Draw tool's shape bar, and the
// terrain value prompt's and terrain panel's bodies. The canvas lays out
// their boxes; these fill them, every frame.

#include <string>
#include <string_view>

#include <imgui.h>

#include "app/canvas/view/view.hpp"
#include "app/terrain/terrain_tool.hpp"

namespace cv::gui {

struct PlanObjectsState;

// Zoom out, the zoom in percent, zoom in, fit, heights, part numbers. The
// zoom buttons keep the plan point at the canvas centre in place.
void view_controls(const ScreenRect &canvas, View &view, bool &fit_requested, bool &show_heights,
                   bool &show_part_numbers, ImU32 grey);

// The four shapes of the Draw tool; choosing another drops the shape in
// progress.
void draw_shape_bar(PlanObjectsState &objects);

// The question, the value field (which keeps the keyboard) and its two
// buttons; Enter in the field and the first button confirm, the second
// and Escape cancel.
enum class PromptResult : std::uint8_t { Pending, Confirmed, Cancelled };
void terrain_value_prompt(TerrainTool tool, std::string &text, PromptResult &result);

// The terrain tool's options; its object editor while the tool edits.

} // namespace cv::gui
