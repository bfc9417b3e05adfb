#pragma once
// The one drawing of the plan as SVG text, behind the SVG export, every
// printed sheet and the PNG render, and the text helpers other drawings
// share with it. Coordinates are plan millimetres, y downwards.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit {

// mm; x0, y0 the top-left corner.
struct PlanRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PlanRect &) const = default;
};

struct PlanSvgOptions {
    std::optional<PlanRect> viewport; // none: the plan's extent and 30 mm around it
    std::optional<double> width_mm;   // the document's physical size; none: the window's
    std::optional<double> height_mm;
    std::string extra; // SVG text put just before the closing tag
    std::string track_colour = "#34495e";
    bool detailed = false; // rails, sleepers and roadbed in place of a band
    bool part_labels = false;
    bool open_ends = true;
    bool node_labels = false;
    bool gaps_and_sensors = true;
    bool operator==(const PlanSvgOptions &) const = default;
};

struct PartLabel {
    std::vector<std::string> edges; // the ids it covers
    std::string text;
    Vec2 position;           // mm
    double heading_deg = 0;  // of the track at the label
    double length_mm = 0;    // of the edge carrying it
    bool operator==(const PartLabel &) const = default;
};

// mm
struct PlanExtent {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool operator==(const PlanExtent &) const = default;
};

std::string plan_svg(const Layout &l, const PlanSvgOptions &options);
// The box of track (sampled every 10 mm), boards and drawings; (0, 0) to
// (100, 100) when nothing is drawn.
PlanExtent plan_extent(const Layout &l);
// One label per piece or flexible track, in the byte order of their keys.
std::vector<PartLabel> part_labels(const Layout &l);
// "M x,y L x,y … " with two decimals, a blank after each point.
std::string svg_path_data(const std::vector<Vec2> &points);
// Character data for XML: "&", "<" and ">" as entities, quotes kept, and
// what XML 1.0 forbids as U+FFFD.
std::string xml_escape(std::string_view text);

} // namespace cv::edit
