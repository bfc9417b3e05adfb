#pragma once
// The plan's small painters: boards under everything, the joints where
// pieces meet, the problem markers of the checks and the part numbers;
// then drawings, turntables and transfer tables, catenary and bridges.
// Each paints one layer of the canvas and changes nothing.

#include <cstdint>
#include <vector>

#include "app/canvas/view/view.hpp"

namespace cv::sim {
struct Sim;
}

namespace cv::gui {
class App;
class Editor;
namespace ui {
class Painter;
}

void paint_boards(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// What a board is filled with: the ground that texts on the plan are read on.
std::uint32_t board_fill(bool dark);
// With "Piece joints" on, from zoom 0.15.
void paint_joints(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// In track mode, above zoom 0.25 or while the problems list is open; the
// hovered marker's text beside the pointer.
void paint_problem_markers(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// With "Part numbers" on: beside each piece long enough for its label, on
// the side away from other track, never over another label.
void paint_part_numbers(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// The three above as the canvas's kept layers paint them (canvas_panels.cpp).
void paint_boards(App &ed, ui::Painter &painter, const ScreenRect &canvas);
void paint_joints(App &ed, ui::Painter &painter, const ScreenRect &canvas);
void paint_part_numbers(App &ed, ui::Painter &painter, const ScreenRect &canvas);

void paint_drawings(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// Pits and bridges; per edge 1 for a table track away from its table's
// current position (the track painter's `skip`), empty without tables.
// The tables stand where `sim` has them, with none at their default
// positions; the second passes the running simulation in run mode while
// it is current (canvas_panels.cpp).
std::vector<std::uint8_t> paint_tables(const Editor &ed, const sim::Sim *sim,
                                       ui::Painter &painter, const ScreenRect &canvas);
std::vector<std::uint8_t> paint_tables(App &ed, ui::Painter &painter, const ScreenRect &canvas);
// Masts, cross wires and contact wires, from zoom 0.15 when any edge has
// catenary.
void paint_catenary(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

namespace view {
// Bands along the track, as wide as their kits, with the kit's part number.
void paint_bridges(const Editor &ed, ui::Painter &painter);
} // namespace view

} // namespace cv::gui
