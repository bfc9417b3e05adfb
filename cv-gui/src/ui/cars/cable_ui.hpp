#pragma once
// Cable cars on the plan and their palette card; the decisions are in
// app/cars/cable.

#include <cstddef>
#include <optional>
#include <string>

#include "cv/layout/accessories.hpp"

namespace cv::gui {
class Editor;
namespace ui {
class Painter;
}
} // namespace cv::gui

namespace cv::gui::cable_ui {

// The palette's payload of the cable car card dragged onto the plan.
inline constexpr const char *kCablePayload = "cv-cable-car";

// The card that adds a cable car in the middle of the view when clicked,
// or where it is dropped on the plan.
void palette_card(Editor &ed);
// The card's face: a button as wide as the palette row; true on a click.
bool cable_tile_face(const std::string &text);

// The selected cable car's panel: Start/Stop in run mode, its fields (one
// undo step per pause), its length and the remove button. A selection
// whose car is gone is dropped.
void panel(Editor &ed, const std::string &id);
// The run panel's place for it: the selected cable car's panel.
void run_section(Editor &ed);
// The panel's rows, each editing the working copy; true on a change.
bool fields_grid(CableCar &car);
bool kind_row(CableKind &kind);
// The check box "on the ground" (none) and, off it, the height in mm.
bool station_height_row(std::optional<double> &z, int station);
// The check box "by itself" (none) and, off it, the count 0 to 20.
bool masts_row(std::optional<std::size_t> &masts);

} // namespace cv::gui::cable_ui

namespace cv::gui::canvas {

// Every cable car's rope and stations (a dragged station at the drag
// point), and in run mode its cabins where the simulator has them.
void draw_cable_cars(Editor &ed, ui::Painter &painter);

} // namespace cv::gui::canvas
