#pragma once
// Printing the plan: the print settings, the page grid on paper, the sheets
// as SVG, the PDF of them and the PNG picture of the whole plan.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/paper.hpp"
#include "cv/edit/plan_svg.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit {

// The whole plan on one page.
struct PrintFit {
    bool operator==(const PrintFit &) const = default;
};
// 1:n
struct PrintRatio {
    double n = 10;
    bool operator==(const PrintRatio &) const = default;
};
struct PrintOneToOne {
    bool operator==(const PrintOneToOne &) const = default;
};
using PrintMode = std::variant<PrintFit, PrintRatio, PrintOneToOne>;

struct PageCell {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    bool operator==(const PageCell &) const = default;
};

struct PrintOptions {
    PrintMode mode = PrintFit{};
    Paper paper;
    std::vector<PageCell> left_out; // pages the user clicked away
    std::string title;              // first text of the footer
    std::string subtitle;           // last text of the footer
    std::string key_label = "key";  // the key page's in place of a page's label
    double margin_mm = 10;          // on every side of the sheet
    double overlap_mm = 10;         // of neighbouring pages, on paper
    Vec2 offset;                    // of the grid's origin, plan mm
    bool landscape = true;
    bool skip_empty = true;
    bool part_numbers = true;
    double last_ratio = 10;
    bool operator==(const PrintOptions &) const = default;
};

struct PrintPage {
    std::string label; // "A1", "B1", … "AA1"
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the page's plan window, mm
    bool empty = false;                    // no track point on it
    bool operator==(const PrintPage &) const = default;
};

// Paper mm: the oriented sheet less the margins and the 8 mm footer band.
std::pair<double, double> printable_size(const PrintOptions &o);
// Plan mm per paper mm.
double print_scale(const Layout &l, const PrintOptions &o);

namespace print {

// The whole grid, row after row. Fails on a grid of more than 10000 pages,
// refused from its size before a page is made, and on settings no sheet
// can be made of: a margin below 0 mm, a scale 1:n with n not above 0, no
// room left to print.
Result<std::vector<PrintPage>> pages(const Layout &l, const PrintOptions &o);
// The grid less the empty pages (with `skip_empty`) and those left out.
Result<std::vector<PrintPage>> pages_to_print(const Layout &l, const PrintOptions &o);
// The column in letters, "A" … "Z", "AA", …
std::string column_letters(std::uint64_t column);

// One sheet of the paper's size with the page's window of the plan, crop
// marks and the footer.
std::string page_svg(const Layout &l, const PrintOptions &o, const PrintPage &page);
// The sheet that shows the whole grid over the plan, labelled "key"; fails
// as `pages` does.
Result<std::string> key_page_svg(const Layout &l, const PrintOptions &o);
// Every printed page, after a key page when there are two or more. Fails
// as `pages` does, on no page to print, and on a plan with too much track
// to draw.
Result<std::string> pages_pdf(const Layout &l, const PrintOptions &o);
// The whole plan on one sheet, fitted or at 1:1; a sheet sized to the plan
// gets its size here, written back into `paper`.
Result<std::string> plan_pdf(const Layout &l, Paper &paper, bool one_to_one);
// One page per SVG.
Result<std::string> pdf_from_svgs(const std::vector<std::string> &svgs);

// The whole plan as an RGBA PNG at `px_per_mm`, at most about 40,000,000
// pixels (the density is lowered to fit).
Result<std::string> plan_png(const Layout &l, float px_per_mm, bool part_labels);

} // namespace print

} // namespace cv::edit
