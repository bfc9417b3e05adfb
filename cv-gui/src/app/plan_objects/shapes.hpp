#pragma once
// Boards and drawings as the editor changes them: each change one edit
// command for `Editor::apply`. Plan coordinates in mm, angles in degrees
// (positive turns clockwise on the plan).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/shapes.hpp"
#include "app/modules/module_groups.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {
class Editor;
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
// others of the selected group when it is in it; empty for a board
// without a module or a drawing.
std::vector<std::string> moving_modules(const Editor &ed, const ShapeRef &shape);

// The point a shape turns about when the caller gives none: the middle of
// the moving modules' boards for a module board, else the centre of the
// shape's own bounding box; none for an index outside its list.
std::optional<Vec2> turn_pivot(const Editor &ed, const ShapeRef &shape);

// The command that turns the shape by `deg` about `pivot` (else its own
// pivot): a module board turns its module(s) under "Turn module", another
// board its corners and the track on it under "Turn board with its track",
// a drawing its corners alone.
std::optional<edit::EditCommand> turn_command(const Editor &ed, const ShapeRef &shape,
                                              double deg, std::optional<Vec2> pivot);

// A shape the pointer may work on: on a level neither hidden nor locked.
struct ShapeItem {
    ShapeRef ref;
    const std::vector<Vec2> *outline = nullptr; // borrowed from the layout
    bool closed = false;
};
// Boards first, then drawings, each in list order: the order every lookup
// below walks, so boards win ties over drawings.
std::vector<ShapeItem> editable_shapes(const Editor &ed);

// The smallest closed shape of more than two corners holding the point.
std::optional<ShapeRef> shape_at(const Editor &ed, Vec2 p);
// The shape whose outline passes nearest within `distance`.
std::optional<ShapeRef> shape_edge_near(const Editor &ed, Vec2 p, double distance);
// The shape's edge (longer than 1e-6 mm) nearest within `distance`, the
// lower index on ties.
std::optional<std::size_t> edge_near(const Layout &l, const ShapeRef &shape, Vec2 p,
                                     double distance);
// The shape's corner nearest within `distance`, the lower index on ties.
std::optional<std::size_t> corner_near(const Layout &l, const ShapeRef &shape, Vec2 p,
                                       double distance);
// The point snapped to the corners, else the edges, else the x and y of
// the corners of the editable shapes (and of the polygon being drawn),
// `except` left out.
Vec2 snap_point(const Editor &ed, Vec2 p, double distance,
                const std::optional<ShapeRef> &except);

// Corner `index` at `to`; a four-corner axis-parallel outline stays a
// rectangle (the neighbours sharing its old x or y follow).
std::vector<Vec2> move_corner(std::vector<Vec2> outline, std::size_t index, Vec2 to);
// Corners `index` and the next shifted by `offset` along the edge's left normal.
std::vector<Vec2> move_edge(std::vector<Vec2> outline, std::size_t index, double offset);
// The axis-parallel rectangle spanned by two points, from its smallest corner.
std::vector<Vec2> rect_outline(Vec2 a, Vec2 b);

// `update_command`, with the module's end plates found again for a module board.
std::optional<edit::EditCommand> reshape_command(const Layout &l, const ShapeRef &shape,
                                                 std::vector<Vec2> outline);
// What the Left, Top, Width and Depth fields make of the outline they give:
// a module board that only shifted moves its modules as a drag does (their
// track and end plates with them), anything else is `reshape_command`.
std::optional<edit::EditCommand> fields_command(const Editor &ed, const ShapeRef &shape,
                                                std::vector<Vec2> outline);
// A corner added at the point of the nearest side within `distance`.
bool insert_corner(Editor &ed, const ShapeRef &shape, Vec2 p, double distance);
// A corner removed; refused (with "An outline needs at least three
// corners, a line two") at the shape's minimum.
bool remove_corner(Editor &ed, const ShapeRef &shape, std::size_t corner);
// The shape moved by (dx, dy) mm, a board with the track on it, as one step.
bool move_shape(Editor &ed, const ShapeRef &shape, double dx, double dy);
// The Draw tool's corners as a new board (closed, more than two corners,
// boards drawn, not a line) or drawing, selected. With modules drawn the
// board comes with a module of its own, "module{n}", in one step.
void add_drawn_shape(Editor &ed, std::vector<Vec2> corners, bool closed);
// The shape removed and the selection cleared; the track on it stays.
bool delete_shape(Editor &ed, const ShapeRef &shape);

// The drawings that can become boards, in list order: the closed ones of
// three corners or more.
std::vector<std::uint64_t> closed_drawings(const Layout &l);
// Every such drawing made a board in one step; false when there is none
// or the step was refused.
bool make_boards(Editor &ed);

// A shape dragged with the Select tool: a corner, a side or the whole.
struct ShapeDrag {
    ShapeRef shape;
    std::optional<std::size_t> corner, side;
    std::vector<Vec2> start, current;
    Vec2 press;
    // A whole module board dragged: the modules moving with it and their
    // move so far, snapped where a plate or side meets another module's.
    std::vector<std::string> modules;
    ModuleMove module_move;
    bool operator==(const ShapeDrag &) const = default;
};

// The Draw and Select tools' handling of shapes in one frame; true when it
// took the pointer.
bool interact(Editor &ed, const CanvasInput &in);

// Boards and drawings, drawn and edited: the row among the plan gestures.
PlanGesture shape_gesture();

} // namespace cv::gui::shapes
