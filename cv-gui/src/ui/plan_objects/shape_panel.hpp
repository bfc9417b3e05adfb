#pragma once
// The inspector's panel of a selected board or drawing and the rows it is
// made of. Every change is one edit command through the editor.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/tools/shapes.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {
class App;
class Editor;
}

namespace cv::gui::shapes {

// The whole panel: caption, Board / Drawing switch, the fields, the edge
// section of a board and Delete.
void shape_panel(App &ed, const ShapeRef &shape);

// In the plan's summary: "Make boards from n shapes", n the closed
// drawings of three corners or more; nothing when there is none.
void make_boards_button(Editor &ed);

// "Board" and "Drawing" side by side; true when it converted the shape
// (the converted one is then selected).
bool kind_switch(Editor &ed, const ShapeRef &shape);

// The inspector's two-column grid (label, control; the labels 110 points
// wide) around `rows`, which fill it row by row.
void grid(const std::string &id, const std::function<void()> &rows);

// The shape's rows in a two-column grid; nothing for an index outside its list.
void fields_grid(Editor &ed, const ShapeRef &shape);

// The board's collapsible "Ground at the edge"; one `update_board` when a
// row changed. Nothing for an index outside the boards.
void edge_section(Editor &ed, std::size_t board);
// Its body, editing `board` in place.
void edge_section_body(Board &board, std::size_t index, bool &changed);

} // namespace cv::gui::shapes

namespace cv::gui::panels {

// Name (boards when asked), outline as x / y / width / depth or corners
// and size, a drawing's layer, a board's top, thickness and backdrop; laid
// into the caller's two-column grid.
void shape_fields_grid(bool show_name, const shapes::ShapeRef &shape, Editor &ed,
                       std::vector<Vec2> points);
// A drawing's name row and, closed, its fill row.
void drawing_fields_grid(std::size_t index, const Drawing &drawing, Editor &ed, bool closed);
// The fill check box and, with a fill, its colour button.
void drawing_fill_row(const Drawing &drawing, Editor &ed, std::size_t index);

// The per-corner and per-side rows of a board's edge, editing the lists in
// place; `changed` set on every edit.
void board_edge_rows(std::span<const Vec2> outline, double top,
                     std::vector<std::optional<double>> &edge_z, bool free_edge,
                     std::vector<std::size_t> &free_sides, std::vector<ProfilePoint> &profile,
                     std::vector<std::array<double, 2>> &free_spans, bool &changed);
// One corner's height number and, with a height of its own, its reset button.
void corner_height_control(double value, std::vector<std::optional<double>> &edge_z,
                           std::size_t corners, std::size_t corner, bool &changed, bool own);

// The text naming a substructure preset.
std::string sub_preset_label(std::string_view preset);

} // namespace cv::gui::panels
