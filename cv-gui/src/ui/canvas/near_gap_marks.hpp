#pragma once
// The near gaps' marks: for each pair of open ends that nearly meet, a
// dash between the ends, a ring at the middle and the label of its
// distance and angle. Painted by the tools' overlay, or by the canvas as a
// kept layer noted gap by gap, so that a move repaints the marks of the
// gaps it changed and copies the others.

#include <vector>

#include "app/canvas/view/view.hpp"
#include "ui/canvas/overlay.hpp"

namespace cv::gui {
class Editor;
namespace ui {
class Painter;
class PatchLog;
struct PatchShape;
} // namespace ui
} // namespace cv::gui

namespace cv::gui::tools {

// The marks of the gaps that reach `within` (screen points), in an order
// that stays from one plan revision to the next: the good ones under the
// others (as the nearest come first in the gaps' list), and within each
// colour in an order their two ends fix. With `log`, the painting is noted there gap
// by gap, for `patch_near_gaps`.
void paint_near_gaps(const Editor &ed, ui::Painter &painter, const OverlayColours &colours,
                     const ScreenRect &within, ui::PatchLog *log = nullptr);
// The gaps changed since the painting `log` holds, painted on `painter`'s
// list as `patch` of it: those that opened, closed, changed colour or
// their label's length too (`ui::PatchShape::resized`). False when the
// painting changed otherwise (more gaps than a patch follows, the view),
// and then nothing is to be kept of it.
bool patch_near_gaps(const Editor &ed, ui::Painter &painter, const OverlayColours &colours,
                     const ScreenRect &within, ui::PatchLog &log, std::vector<ui::PatchShape> &patch);

} // namespace cv::gui::tools
