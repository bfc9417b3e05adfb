#pragma once
// Scene markers: the panel of the selected scene and the rows of its
// field grid, which other panels of scenes share.

#include <string>

#include "cv/layout/scenery.hpp"

namespace cv::gui {

class Editor;
struct ScreenRect;

namespace ui {
class Painter;
// The rows "scene-label", "scene-name" and "scene-radius" (0 to 5000 mm)
// on copies of the scene's fields, inside a two-column table; each ends
// its row. True when one changed this frame.
bool scene_fields(std::string &label, std::string &name, double &radius_mm);
} // namespace ui

// The selected scene's panel; the selection goes when the scene has gone.
void scene_panel(Editor &ed, const std::string &id);
// Every scene marker, the dragged one where the drag has it.
void paint_scenes(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

} // namespace cv::gui
