#pragma once
// The track layer of the plan and its marks: pieces as roadbed, sleepers
// and rails (one line when zoomed out), tunnels, whole turnouts with their
// blades, closure and selection marks; the track ends; heights and grades.
// Painting only.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "app/canvas/view/piece_path.hpp"
#include "app/canvas/view/view.hpp"

namespace cv::gui {
class App;
class Editor;
namespace ui {
class Painter;
}
} // namespace cv::gui

namespace cv::gui::track_draw {

// Zooms (points per mm) from which the roadbed and rails, and then the
// sleepers, are drawn.
inline constexpr float kBedZoom = 0.5f, kSleeperZoom = 1.4f;
// Pieces this far (mm) outside the view are still drawn.
inline constexpr double kCullMarginMm = 50;

// `inactive`: per edge 1 for a turnout leg that is not the set one (run
// mode); `skip`: per edge 1 for a table track away from its table's
// position. Either may be shorter than the edges, or empty.
void draw_track(Editor &ed, ui::Painter &painter, const ScreenRect &canvas,
                std::span<const std::uint8_t> inactive, std::span<const std::uint8_t> skip);
// The canvas's blades that `draw_track` draws away from where it would
// without them, given the same `inactive`: all of the blades its picture
// depends on, so blades first set to where they were already drawn (the
// first frame after an open) keep the track layer's picture.
std::map<std::string, double> drawn_blades(const Editor &ed,
                                           std::span<const std::uint8_t> inactive);
// Buffer stops, open ends and turnouts without a toe.
void draw_end_marks(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// As the canvas's kept layer paints it (canvas_panels.cpp).
void draw_end_marks(App &ed, ui::Painter &painter, const ScreenRect &canvas);
// Node heights (with "Heights" on) and the steepest grade of each run
// (with "Heights" on or the Grade tool active).
void draw_heights_and_grades(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

// Where the move drag in progress would put the piece of edge `edge`;
// none while nothing is dragged.
std::optional<MovePreview> move_preview(const Editor &ed, std::size_t edge);

} // namespace cv::gui::track_draw
