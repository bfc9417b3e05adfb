#pragma once
// Boards and drawings as the editor changes them: each change one edit
// command for `App::apply`. Plan coordinates in mm, angles in degrees
// (positive turns clockwise on the plan).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/tools/shapes.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::shapes {

// The shape's corners (a board's `outline`, a drawing's `points`); none
// for a kind that is no shape or an index outside its list.
const std::vector<Vec2> *outline_of(const Layout &l, const ShapeRef &shape);

// The shape copied whole with its corners replaced: `update_board` or
// `update_drawing`; none for an index outside its list.
std::optional<edit::EditCommand> update_command(const Layout &l, const ShapeRef &shape,
                                                std::vector<Vec2> outline);

// The track edges whose middle lies inside the outline (even-odd), widened
// to whole pieces, sorted.
std::vector<std::string> pieces_on_outline(const Layout &l, std::span<const Vec2> outline);

// The modules that move with a module board: its own first, then the
// other selected modules; empty for a board without a module or a drawing.
std::vector<std::string> moving_modules(const App &app, const ShapeRef &shape);

// The point a shape turns about when the caller gives none: the middle of
// the moving modules' boards for a module board, else the centre of the
// shape's own bounding box; none for an index outside its list.
std::optional<Vec2> turn_pivot(const App &app, const ShapeRef &shape);

// The command that turns the shape by `deg` about `pivot` (else its own
// pivot): a module board turns its module(s) under "Turn module", another
// board its corners and the track on it under "Turn board with its track",
// a drawing its corners alone.
std::optional<edit::EditCommand> turn_command(const App &app, const ShapeRef &shape, double deg,
                                              std::optional<Vec2> pivot);

} // namespace cv::gui::shapes
