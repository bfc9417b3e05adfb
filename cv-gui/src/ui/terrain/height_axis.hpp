#pragma once
// The height axis of the grade profile and of the terrain strips: a grid
// line and its height in mm at each step, the steps thinned to what the
// plot's height has room for.

#include <string>

#include <imgui.h>

namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::terrain_axis {

// The smallest of 1, 2 and 5 times a power of ten, and at least `min_step`
// mm, that stands `min_gap` points or more apart on a plot `plot_height`
// points tall showing `range_mm`.
double step_mm(double range_mm, float plot_height, float min_gap = 16, double min_step = 10);

struct Axis {
    double low_mm = 0, high_mm = 100; // the heights at `bottom` and `top`
    float top = 0, bottom = 1;        // screen points
    float grid_left = 0, grid_right = 1;
    float label_x = 0; // the labels' left side
    ImU32 grid = 0, label = 0;
    std::string probe_key; // each label is logged as "<key>:<k>", lowest first
};

// The grid lines under the plot's lines; labels follow with `labels`, which
// need not be under the plot's clip.
void grid(ui::Painter &painter, const Axis &axis);
void labels(ui::Painter &painter, const Axis &axis);

} // namespace cv::gui::terrain_axis
