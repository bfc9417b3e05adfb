#pragma once
// Turning SVG text into PDF pages and PNG pictures. The only code that sees
// the SVG renderer, cairo or the PNG encoder; everything above it speaks in
// SVG text and bytes.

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
