#pragma once
// The page grid's numbers, known before any page is made: a grid of
// billions of pages is refused from its size alone.

#include <cstdint>
#include <vector>

#include "cv/edit/print.hpp"

namespace cv::edit::print {

struct Grid {
    double scale = 1;                // plan mm per paper mm
    double page_w = 0, page_h = 0;   // plan mm
    double step_x = 0, step_y = 0;   // plan mm
    Vec2 origin;                     // of page A1
    PlanExtent extent;
    std::uint32_t columns = 1, rows = 1;
};

Grid grid(const Layout &l, const PrintOptions &o);
// The grid of settings a sheet can be made of (a margin of 0 mm or more, a
// scale above 0, room to print), of at most 10000 pages; known from its
// numbers before any page is made.
Result<Grid> checked_grid(const Layout &l, const PrintOptions &o);
// The scale for the footer and messages: "1:25", or "3:1" for an
// enlargement that "1:0" would hide.
std::string scale_text(double s);
std::vector<PrintPage> pages(const Layout &l, const PrintOptions &o, const Grid &g);
// Whether the page is printed: not empty while empty pages are skipped, and
// not left out.
bool printed(const PrintOptions &o, const PrintPage &p);

} // namespace cv::edit::print
