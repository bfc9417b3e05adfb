#pragma once
// Turning SVG text into PDF pages and PNG pictures. The only code that sees
// the SVG renderer, cairo or the PNG encoder; everything above it speaks in
// SVG text and bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"

namespace cv::edit::render {

// One PDF page per SVG, in order, each the SVG's physical size (CSS px at
// 96 per inch, written as points at 72 per inch). The first SVG the parser
// rejects ends the document with the parser's message; no page at all is
// refused too, as a PDF without pages prints nothing.
Result<std::string> pdf_from_svgs(const std::vector<std::string> &svgs);

// A text element drawn onto a page from a drawing shared by every equal
// one: `element` is the SVG `<text>` element placed at the origin, in mm;
// `reach_mm` bounds how far its glyphs may lie from the origin.
struct Stamp {
    std::string element;
    double x_mm = 0, y_mm = 0, reach_mm = 0;
};
// The farthest reach a stamp's drawing holds (its page is at most a PDF
// page's size); a text reaching farther stays in its page's SVG.
inline constexpr double kMostStampReachMm = 2000;

// A page's SVG and the texts drawn over it, clipped to the rectangle
// (x, y, w, h) in mm of the page.
struct StampedPage {
    std::string svg;
    std::vector<Stamp> stamps;
    std::array<double, 4> clip_mm{};
};

// As `pdf_from_svgs`, each page's stamps drawn after its SVG. Each distinct
// element is laid out once for the whole document and placed as one PDF
// form on every page it appears on: text layout is most of what drawing a
// page costs, and a plan at 1:1 repeats its labels on the pages that
// overlap. A stamp element the parser rejects ends the document too.
Result<std::string> pdf_from_stamped(const std::vector<StampedPage> &pages);

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture for an SVG at a density: its size in pixels, each side
// rounded up and at least 1, and the scale from CSS px to pixels.
struct PngPlan {
    PngSize size;
    double scale = 1;
};

// An 8-bit straight RGBA PNG of `svg` at `px_per_mm` (pixels per mm of the
// drawing's physical size), scaled down evenly to at most about
// `max_pixels` pixels. Sides past cairo's 32767 px are rendered in tiles.
// Fails with the parser's or encoder's message, or "image too large" when
// the pixels cannot be held.
Result<std::string> png_from_svg(std::string_view svg, float px_per_mm, double max_pixels);

// What `png_from_svg` would draw, without drawing it.
Result<PngPlan> png_plan(std::string_view svg, float px_per_mm, double max_pixels);

} // namespace cv::edit::render
