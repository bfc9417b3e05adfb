#pragma once
// The grade profile: the edge whose run is shown, none before a track is
// picked.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace cv::gui {

struct GradeView {
    std::optional<std::string> edge;
    // The places picked with the tool (node ids): the first, and the second
    // of a Shift-click, whose stretch between them is shown instead.
    std::optional<std::string> from, to;
    std::optional<std::size_t> point;                   // the selected profile point
    std::optional<std::pair<std::size_t, double>> drag; // point, height under the pointer (mm)
    // The plot's bottom and top heights (mm) as the drag found them: the
    // axis holds still under the pointer while it drags, else the height
    // it reads would lift the axis that it is read on, frame after frame.
    std::optional<std::pair<double, double>> drag_axis;
    // The Start and End fields (mm); NaN until taken from the profile.
    double start_z = std::numeric_limits<double>::quiet_NaN();
    double end_z = std::numeric_limits<double>::quiet_NaN();
    bool ends_editing = false; // the user works in Start or End
    bool operator==(const GradeView &) const = default;
};

} // namespace cv::gui
