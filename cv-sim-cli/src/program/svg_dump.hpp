#pragma once
// A drawing of an imported layout to compare by eye with the plan in the
// program it came from: boards, drawings, every edge with its part number,
// nodes, turnouts and rings at marked places (the open ends an importer
// reported). One SVG unit is one millimetre; y is drawn as it is.

#include <string>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::program {

struct SvgMark {
    double x = 0; // mm
    double y = 0;
    std::string title;
};

// The whole document; `labels` adds the part number at the middle of each
// edge and the id beside each turnout.
std::string svg_dump(const Layout &layout, const std::vector<SvgMark> &marks, bool labels);

} // namespace cv::program
