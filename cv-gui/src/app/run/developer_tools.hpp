#pragma once
// The developer mode's tools on the track: Gap puts in an insulating gap,
// Section starts or extends a detection section, Point places a point
// sensor, and Place train puts the chosen train down, in the trains file in
// track mode and in the running simulation in run mode.

#include "app/core/tool.hpp"

namespace cv::gui {

ToolSpec gap_tool();
ToolSpec section_tool();
ToolSpec point_tool();
ToolSpec place_train_tool();

} // namespace cv::gui
