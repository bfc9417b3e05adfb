#pragma once
// The Draw tool: draws boards and drawings (rectangles, circles, polygons
// and lines); its gesture is the shapes' (shapes.hpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/tool.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// The Draw tool's shapes; stored as one byte.
enum class DrawShape : std::uint8_t { Rect = 0, Circle = 1, Polygon = 2, Line = 3 };

// The Draw tool's shape in progress: the points placed so far and where
// the next would go.
struct DrawTool {
    std::vector<Vec2> points;
    std::optional<Vec2> preview;
    bool operator==(const DrawTool &) const = default;
};

ToolSpec draw_tool();

} // namespace cv::gui
