#pragma once
// The end-plate diagram's geometry: a plate seen from the front, its
// landscape, its tracks and its caption, scaled into a region of a given
// width. Made anew each frame; ui/modules/module_ui paints it.

#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/plate_profiles.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::modules {

struct PlateDiagram {
    bool standard = false; // a known profile was found
    double width_mm = 500;
    double scale = 1;    // points per mm
    double height = 176; // points: the drawing above the baseline, then 16 for the caption
    // (across, height) mm of the landscape's top line, from the left end;
    // with no standard the block's corners from (0, 0) to (500, 95).
    std::vector<Vec2> top;
    std::vector<double> tracks; // centre lines, mm from the left end
    double bed_mm = 95;        // where the sleepers rest
    std::string caption;
};

// An empty or unknown name gives the plate of no standard, 500 mm wide.
PlateDiagram plate_diagram_layout(std::string_view profile, double width_points);
// The same for a profile (none, or one without width: no standard).
PlateDiagram plate_diagram_layout(const edit::modules::PlateProfile *profile, double width_points);

} // namespace cv::gui::modules
