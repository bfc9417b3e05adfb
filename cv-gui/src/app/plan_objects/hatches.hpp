#pragma once
// Access hatches on the plan: which one lies under a point, a hatch moved
// or resized, and the dashes of its outline.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;

struct HatchDrag {
    std::string id;
    Vec2 start{}, current{};
    bool operator==(const HatchDrag &) const = default;
};

} // namespace cv::gui

namespace cv::gui::hatches {

// The last hatch, in layout order, whose outline (three points or more)
// holds the plan point (mm), by the even-odd rule.
std::optional<std::string> hatch_at(const Editor &ed, double x, double y);

// A copy with every outline point shifted by (dx, dy) mm.
Hatch moved(const Hatch &h, double dx, double dy);

// The hatch as the canvas shows it now: moved by the drag in progress.
Hatch as_drawn(const Editor &ed, const Hatch &h);

// The outline's bounding box: lower-left corner and size (mm).
struct Box {
    Vec2 min{};
    double width = 0, height = 0;
};
Box bounds(const std::vector<Vec2> &outline);
// The outline stretched from its box's lower-left corner to the new size,
// axis by axis; a flat box counts as 1e-6 mm.
std::vector<Vec2> resized(const std::vector<Vec2> &outline, double width, double height);

// The drawn pieces of a dashed edge `length` long (screen points): dashes
// of 6 and gaps of 6 as fractions [from, to] of the edge; one whole dash
// for an edge up to 6.
std::vector<std::pair<double, double>> dashes(double length);

// The Select tool's access hatches in one frame: select, drag the
// selected one, delete; true when it took the pointer.
bool hatch_canvas(Editor &ed, const CanvasInput &in);
// The same as the row among the plan gestures.
PlanGesture hatch_gesture();

} // namespace cv::gui::hatches
