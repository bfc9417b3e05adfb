#pragma once
// The paper sizes the plan is printed on. Whether a page is used upright or
// turned is for printing to decide, not the paper.

#include <cstdint>
#include <string>

namespace cv::edit {

struct Paper {
    // In the print panel's order; there is no A2.
    enum class Size : std::uint8_t { A4, A3, A1, A0, Letter, Sheet };
    Size size = Size::A4;
    // mm, portrait; only a sheet of its own size holds its own.
    double sheet_width_mm = 0;
    double sheet_height_mm = 0;
    bool operator==(const Paper &) const = default;

    static Paper sheet(double width_mm, double height_mm) { return {Size::Sheet, width_mm, height_mm}; }
    // "A4" … "Letter"; a sheet "632 × 449 mm" (whole millimetres, width first).
    std::string label() const;
    // Width and height in mm, portrait.
    double width_mm() const;
    double height_mm() const;
};

} // namespace cv::edit
