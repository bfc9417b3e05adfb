#pragma once
// The Flex tool: two clicks lay a flex from an open end to another open end
// or to a free point; a click on a flex selects it for shaping, one on an
// imported fixed curve turns it into flex. The preview between the clicks
// is worked out here and painted by `flex_tool::preview` (ui/canvas/flex_ui).
// Plan mm and degrees.

#include <optional>
#include <string>
#include <vector>

#include "app/canvas/track/flex_card.hpp"
#include "app/core/tool.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
struct CanvasState;
}

namespace cv::gui::flex_tool {

// An open end is picked within 1.5 × the pick radius (12 points).
inline constexpr double kEndPickPt = 1.5 * 12;
// A module end plate is looked for within this many points.
inline constexpr double kPlatePickPt = 24;
// Shapes whose smallest radius is this large count as straight.
inline constexpr double kStraightRadiusMm = 1e6;

// The usable open end nearest `p` within 18 / zoom mm, as the edge end a
// flex attaches to.
std::optional<EdgeEnd> open_end_near(const Editor &ed, Vec2 p);

// The track point of a module end plate within `radius_mm` of `p`, turned
// to lead away from the plate into its module: x, y, heading, z.
std::optional<std::array<double, 4>> plate_start_near(const Editor &ed, Vec2 p, double radius_mm);

// The edges of the flex under the point (pieces within `radius_mm`), or
// none. Reads the drawn plan as the canvas last refreshed it.
std::optional<std::vector<std::string>> flex_at(const Editor &ed, Vec2 p, double radius_mm);

// The click rules of the tool at plan point `c`, for the click that the
// gesture stage left.
void click(Editor &ed, Vec2 c);

// The tool's row: its clicks, hints and typed radius.
ToolSpec flex_tool();

// ", n × part, each mm each" for a flex of `length_mm` cut from the
// palette's flex product; empty without one.
std::string pieces_text(const CanvasState &canvas, double length_mm);

// Where equal pieces of the chosen flex would meet along the polyline:
// the point and the direction of the segment there. Empty without a flex
// product, for one piece or for fewer than two points.
struct Tick {
    Vec2 at{};
    Vec2 along{}; // unit
};
std::vector<Tick> tick_points(const std::optional<FlexCard> &card, const std::vector<Vec2> &line);

// The flex as it would be laid from the pending start to the pointer.
struct PreviewShape {
    Vec2 start{};
    std::vector<Vec2> line;
    bool good = false;
    std::string label;
    Vec2 end{};                      // where the label goes
    std::optional<Vec2> plate_ring;  // a plate the free end snaps to
};
// None without a pending start (or its pose) or without a pointer; the
// start alone (empty `line`) when there is no pointer.
std::optional<PreviewShape> preview_shape(const Editor &ed);

// The radius part of the labels: "R min <n> mm", or "straight".
std::string radius_text(double radius_mm);

} // namespace cv::gui::flex_tool
