#pragma once
// The run panel and the simulation log, drawn each frame in run mode from
// the editor's state and its embedded simulator server.

#include <cstdint>
#include <span>

#include <imgui.h>

namespace cv::server {
class SimServer;
}

namespace cv::gui {
class App;
class Editor;
} // namespace cv::gui

namespace cv::gui::panels {

// The side panel of run mode, top to bottom.
void run_panel(App &ed);
// Run or pause, one step, rebuild.
void run_buttons(App &ed);
// The time factor slider: 0.1 to 50, logarithmic.
void time_factor_row(Editor &ed);
// Track power and the emergency stop.
void power_row(Editor &ed);
void connections(Editor &ed);
void throttles(Editor &ed);

// Whether run mode's panels show: in run mode.
bool shown_in_run_mode(App &ed);

// The bottom panel of run mode: the header, then the list in a scroll area.
void log_panel(App &ed);
// "Log", the safety filter and the count of safety events (green at none,
// else red).
void log_header(const server::SimServer &server, bool &safety_only, ImVec4 red, ImVec4 green);
// The entries of `run_log_list`, one label each.
void run_log_list(const server::SimServer &server, bool safety_only, ImVec4 dim, ImVec4 danger);

} // namespace cv::gui::panels

namespace cv::gui::ui {
class Painter;
}

// The run state on the plan canvas: each paints one layer of the frame.
namespace cv::gui::run_layers {

// The set legs of run mode, redrawn over the track (`w`: track width, points).
void set_legs(Editor &ed, ui::Painter &painter, float w, std::span<const std::uint8_t> inactive);
// Sections, gaps, point sensors and track ends, in run and developer mode,
// as they are with no train on the track and no sensor on; false when they
// are not shown. Kept as a picture: it changes with the plan and the
// selection only.
bool electrical(Editor &ed, ui::Painter &painter, float w);
// Over it, each frame: the sections the simulator reports occupied and the
// active sensors, with the marks on the occupied track above them.
void electrical_live(Editor &ed, ui::Painter &painter, float w);
// The running trains, or in track mode the preview's.
void trains(Editor &ed, ui::Painter &painter);
// A ring per turnout group, coloured by its wiring, with its set leg in run
// mode; the labels in the theme's text colour, which reads on the board.
ImU32 turnout_label_colour(bool dark);
void turnout_markers(Editor &ed, ui::Painter &painter);

} // namespace cv::gui::run_layers
