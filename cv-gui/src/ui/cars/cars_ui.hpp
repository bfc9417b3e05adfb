#pragma once
// The car system on the plan and in the guide's context menu: the guide
// wires, magnets, IR modules, reed contacts and vehicles painted, and the
// entries that add them. The decisions are in app/cars/cars_edit.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
struct Turnout;
} // namespace cv

namespace cv::gui {
class Editor;
namespace ui {
class Painter;
}
} // namespace cv::gui

namespace cv::gui::cars_ui {

// Every guide edge that is shown, in layout order.
std::vector<std::size_t> shown_guide_edges(const Editor &ed);
// The disc that marks a junction of the guide: centre and radius (mm);
// none when the turnout's node or its first leg's edge is missing.
std::optional<std::pair<Vec2, double>> junction_disc(const Layout &l, const Turnout &t);

// Below the track: the roadway bands, the junction discs, the wires.
void draw_guides(Editor &ed, ui::Painter &painter);
// Above the track: IR fans and LEDs, magnets, the previewed magnet, reed
// contacts, trigger ripples and the vehicles.
void draw_car_system(Editor &ed, ui::Painter &painter);

// The guide's entries of the plan's context menu at `at_mm` along `edge`:
// "Car system" outside run mode, and "Place a vehicle here".
void guide_car_entries(Editor &ed, std::string_view edge, double at_mm);

// The inspector's page of the selected car-system object; a selection
// whose object is gone is dropped.
void inspector_page(Editor &ed);

// The run panel's car section: per vehicle its speed and state, its own
// speed, functions, switching and removing; per IR module its states.
void run_panel(Editor &ed);

} // namespace cv::gui::cars_ui
