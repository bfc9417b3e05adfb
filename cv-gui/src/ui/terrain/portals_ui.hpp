#pragma once
// The panel of the selected tunnel portal: its values, the double-track
// join or split, and the masonry buttons.

#include <string>
#include <string_view>

#include "cv/layout/terrain/portals.hpp"

namespace cv::gui {

class Editor;

// Clears the selection when the portal has gone.
void portal_panel(Editor &ed, const std::string &node);
// "For every portal" and "Back to the common settings"; the second only
// for a portal with a record of its own (`own_node` not empty).
void portal_style_row(Editor &ed, WallStyle effective, std::string_view own_node,
                      std::string_view node);

namespace portals {
// The rows of the "portal-values" grid; every change goes through the
// portal setters, a dragged value as one step per drag.
void values_grid(Editor &ed, const PortalPlacement &placed, const Portal &record,
                 double default_width, double default_height, double k);
} // namespace portals

} // namespace cv::gui
