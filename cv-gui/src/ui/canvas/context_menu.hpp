#pragma once
// The plan's context menu: an immediate-mode builder the toolkit calls
// every frame while the menu is open. It reads `App::context_target`,
// `context_point` and `side_point` and the layout anew each frame, lays
// out the rows of the target, of the clicked point and "Fit to window",
// and carries out a clicked row in that frame. The decisions are in
// app/canvas/tools/context_rows.hpp.

#include <optional>
#include <string_view>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::canvas {

// The rows, into the popup the caller has begun.
void context_menu(App &ed);
// The common tail of a piece's rows: parallel track, select between,
// delete, the layer rows.
void piece_rows(App &ed, std::string_view edge);

} // namespace cv::gui::canvas

namespace cv::gui {

// The rows of the "Parallel track" submenu; `point` decides the sides.
// Beside the whole run of `edge`, or only beside `along` when given.
void parallel_menu(App &ed, std::string_view edge, const std::optional<Vec2> &point,
                   const std::vector<std::string> &along = {});

} // namespace cv::gui
