/*
 * Looks a tool's canvas view up by linear search in one table, built on the first call and kept
 * until exit, so returned pointers stay valid.
 */
#include "ui/canvas/tool_views.hpp"

#include <array>

#include "ui/canvas/flex_ui.hpp"
#include "ui/plan_objects/shapes_ui.hpp"
#include "ui/terrain/terrain_ui.hpp"

namespace cv::gui::canvas {

const ToolView *tool_view(Tool tool) {
    // One line per tool that shows something.
    static const std::array views{
        flex_tool::flex_tool_view(),
        shapes::draw_tool_view(),
        terrain_tool_view(),
    };
    for (const ToolView &v : views)
        if (v.tool == tool)
            return &v;
    return nullptr;
}

} // namespace cv::gui::canvas
