#pragma once
// Cable cars on the plan and their palette card; the decisions are in
// app/cable.

namespace cv::gui {
class App;
namespace ui {
class Painter;
}
} // namespace cv::gui

namespace cv::gui::cable_ui {

// The card that adds a cable car in the middle of the view.
void palette_card(App &app);

} // namespace cv::gui::cable_ui

namespace cv::gui::canvas {

// Every cable car's rope and stations (a dragged station at the drag
// point), and in run mode its cabins where the simulator has them.
void draw_cable_cars(App &app, ui::Painter &painter);

} // namespace cv::gui::canvas
