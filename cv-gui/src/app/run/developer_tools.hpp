#pragma once
// The developer mode's tools on the track: Gap puts in an insulating gap,
// Section starts or extends a detection section, Point places a point
// sensor, and Place train puts the chosen train down, in the trains file in
// track mode and in the running simulation in run mode.

#include <string_view>

#include "app/core/tool.hpp"

namespace cv::gui {

class Editor;

ToolSpec gap_tool();
ToolSpec section_tool();
ToolSpec point_tool();
ToolSpec place_train_tool();

namespace developer_tools {

// What the tools do at `offset_mm` along a track edge; each edit is one
// step and selects what it made. Gap: an insulating gap in both rails.
void add_gap_at(Editor &ed, std::string_view edge, double offset_mm);
// Section: the piece joins the selected section (a click in another
// section only selects that); with `shift`, the section there or a new one.
void extend_section_at(Editor &ed, std::string_view edge, double offset_mm, bool shift);
// Point: a point sensor.
void add_point_sensor_at(Editor &ed, std::string_view edge, double offset_mm);

} // namespace developer_tools

} // namespace cv::gui
