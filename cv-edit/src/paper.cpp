/*
 * Gives a paper's label and its size in millimetres, from a fixed table for named sizes and from
 * the paper's own fields for a Sheet.
 */
#include "cv/edit/paper.hpp"

#include <fmt/format.h>

namespace cv::edit {

namespace {
struct Named {
    const char *label;
    double w;
    double h;
};
// Indexed by the numeric value of Paper::Size, so the rows must keep the enum's order; Sheet has
// no row and is handled before each lookup.
constexpr Named kNamed[] = {
    {"A4", 210, 297}, {"A3", 297, 420}, {"A1", 594, 841}, {"A0", 841, 1189}, {"Letter", 215.9, 279.4},
};
} // namespace

std::string Paper::label() const {
    // Whole millimetres in the label only: 609.6 by 914.4 reads "610 × 914 mm".
    if (size == Size::Sheet)
        return fmt::format("{:.0f} × {:.0f} mm", sheet_width_mm, sheet_height_mm);
    return kNamed[static_cast<std::size_t>(size)].label;
}

double Paper::width_mm() const {
    return size == Size::Sheet ? sheet_width_mm : kNamed[static_cast<std::size_t>(size)].w;
}

double Paper::height_mm() const {
    return size == Size::Sheet ? sheet_height_mm : kNamed[static_cast<std::size_t>(size)].h;
}

} // namespace cv::edit
