/*
 * Turns a layout into printable sheets as SVG text and passes that text on to the renderer for PDF
 * or PNG. A sheet is a white paper-sized SVG holding a nested SVG as the plan window, with crop
 * marks inside it and a footer line below. The multi-page path checks the amount of track, works
 * out the grid and its pages, puts a key sheet in front when two or more pages print, then draws
 * the printed pages from one shared drawing. The single-page path picks its own window and goes
 * through the same sheet code. Errors travel back as results.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/edit/print.hpp"
#include "cv/layout/layout.hpp"
#include "print/page_grid.hpp"
#include "print/plan_draw.hpp"
#include "print/render.hpp"

namespace cv::edit::print {

namespace {

constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";

// The centre, the arm and the stroke are in plan millimetres, because the marks are drawn inside
// the plan window. The stroke width therefore has to grow with `s`.
void cross(std::string &out, double x, double y, double arm, double s) {
    fmt::format_to(std::back_inserter(out),
                   "<path d=\"M{:.2f},{:.2f} L{:.2f},{:.2f} M{:.2f},{:.2f} L{:.2f},{:.2f}\" stroke=\"#000000\" "
                   "stroke-width=\"{:.2f}\"/>\n",
                   x - arm, y, x + arm, y, x, y - arm, x, y + arm, s * 0.25);
}

// Corner crosses are made for every mode, the grid of hundreds only at 1:1. The grid covers the
// half-open window: from x0 = 130 to x1 = 400 the first cross is at 200, the count is ceil(200 /
// 100) = 2, and crosses fall at 200 and 300 but not at 400.
std::string crop_marks(const PrintOptions &o, const PrintPage &p, double s) {
    std::string out;
    if (std::holds_alternative<PrintOneToOne>(o.mode)) {
        // Counted, not stepped in floating point: a huge window must not
        // spin, and the crosses stay on whole hundreds.
        const double gx0 = std::ceil(p.x0 / 100) * 100, gy0 = std::ceil(p.y0 / 100) * 100;
        const double nx = std::ceil((p.x1 - gx0) / 100), ny = std::ceil((p.y1 - gy0) / 100);
        // The cap comes before the cast, since converting a double too large for the integer type
        // is undefined. A zero, negative or NaN count fails the comparison and gives no crosses.
        const std::size_t cols = nx > 0 ? static_cast<std::size_t>(std::min(nx, 1e6)) : 0;
        const std::size_t rows = ny > 0 ? static_cast<std::size_t>(std::min(ny, 1e6)) : 0;
        for (std::size_t i = 0; i < cols; ++i) {
            const double gx = gx0 + 100.0 * static_cast<double>(i);
            if (!(gx < p.x1))
                break;
            for (std::size_t j = 0; j < rows; ++j) {
                const double gy = gy0 + 100.0 * static_cast<double>(j);
                if (!(gy < p.y1))
                    break;
                cross(out, gx, gy, 3, s);
            }
        }
    }
    // Each corner cross is centred on the corner itself, so only its inward arms lie within the
    // window.
    for (auto [x, y] : {std::pair{p.x0, p.y0}, {p.x1, p.y0}, {p.x0, p.y1}, {p.x1, p.y1}})
        cross(out, x, y, 6 * s, s);
    return out;
}

// What a sheet of `o` draws of the plan; the window, size and crop marks
// are each page's own.
PlanSvgOptions sheet_plan_options(const PrintOptions &o) {
    // The drawing's constructor and its `svg` call must agree on these options, so both take them
    // from here. Full detail and node labels are kept for 1:1.
    const bool full = std::holds_alternative<PrintOneToOne>(o.mode);
    PlanSvgOptions po;
    po.detailed = full;
    po.part_labels = o.part_numbers;
    po.open_ends = true;
    po.node_labels = full;
    po.gaps_and_sensors = true;
    po.track_colour = "#34495e";
    return po;
}

// The sheet around a page, its plan drawn from `drawing` (made with
// `sheet_plan_options(o)`). `overlay` goes into the plan window after the
// plan; `cull` leaves out what lies outside the page.
std::string sheet(const PlanDrawing &drawing, const Layout &l, const PrintOptions &o, const PrintPage &p,
                  std::string_view overlay, bool cull) {
    const double s = print_scale(l, o);
    // Landscape swaps the paper's sides here; the paper itself stays as the caller gave it.
    const double W = o.landscape ? o.paper.height_mm() : o.paper.width_mm();
    const double H = o.landscape ? o.paper.width_mm() : o.paper.height_mm();
    const double m = o.margin_mm;
    const auto [pw, ph] = printable_size(o);
    const bool full = std::holds_alternative<PrintOneToOne>(o.mode);

    PlanSvgOptions po = sheet_plan_options(o);
    po.viewport = PlanRect{p.x0, p.y0, p.x1, p.y1};
    po.width_mm = pw;
    po.height_mm = ph;
    po.extra = crop_marks(o, p, s);
    const std::string plan = drawing.svg(po, cull ? po.viewport : std::nullopt);
    // Only what is between the root tag and its closing tag is kept, so that the plan can sit in a
    // window of this sheet. This relies on the root tag being the first tag in the text.
    const std::size_t open = plan.find('>');
    const std::size_t close = plan.rfind("</svg>");
    const std::string_view body = std::string_view(plan).substr(open + 1, close - open - 1);

    std::string out;
    fmt::format_to(std::back_inserter(out),
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.2f}mm\" height=\"{:.2f}mm\" "
                   "viewBox=\"0 0 {:.2f} {:.2f}\">\n",
                   W, H, W, H);
    fmt::format_to(std::back_inserter(out), "<rect width=\"{:.2f}\" height=\"{:.2f}\" fill=\"#ffffff\"/>\n", W, H);
    // The nested viewBox lets the body and the overlay keep plan coordinates. With a window 1900
    // mm wide on a printable width of 190 mm, 10 mm of plan take 1 mm of paper.
    fmt::format_to(std::back_inserter(out),
                   "<svg x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" viewBox=\"{:.2f} {:.2f} {:.2f} "
                   "{:.2f}\">",
                   m, m, pw, ph, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
    out += body;
    out += overlay;
    out += "</svg>\n";
    // Fields left empty are left out with their separators.
    std::string footer;
    // The fields are escaped before joining because the footer goes into the markup as it is.
    // Label A1, no title, 1:1 and no subtitle give "A1 · 1:1".
    for (const std::string &field : {xml_escape(p.label), xml_escape(o.title),
                                     full ? std::string("1:1") : scale_text(s), xml_escape(o.subtitle)}) {
        if (field.empty())
            continue;
        if (!footer.empty())
            footer += " · ";
        footer += field;
    }
    fmt::format_to(std::back_inserter(out),
                   "<text x=\"{:.1f}\" y=\"{:.1f}\" font-family=\"{}\" font-size=\"4\" fill=\"#333333\">{}</text>\n",
                   m, H - m + 2, kFont, footer);
    out += "</svg>\n";
    return out;
}

// Draws the whole plan on one fitted sheet with the outline and label of every page in `all` over
// it. Pages that will not print are shaded rather than dropped, so the reader sees where they
// would lie.
std::string key_sheet(const Layout &l, const PrintOptions &o, const Grid &g, const std::vector<PrintPage> &all) {
    std::string overlay;
    for (const PrintPage &p : all) {
        fmt::format_to(std::back_inserter(overlay),
                       "<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"{}\" "
                       "stroke=\"#2563eb\" stroke-width=\"3\"/>\n",
                       p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0, printed(o, p) ? "none" : "#00000010");
        fmt::format_to(std::back_inserter(overlay),
                       "<text x=\"{:.1f}\" y=\"{:.1f}\" font-family=\"{}\" font-size=\"60\" fill=\"#2563eb\">{}</text>\n",
                       p.x0 + 20, p.y0 + 70, kFont, p.label);
    }
    // The key has a page of its own, so the mode and the left-out pages chosen for the real grid
    // must not carry over to it.
    PrintOptions ko = o;
    ko.mode = PrintFit{};
    ko.left_out.clear();
    PlanExtent box = g.extent;
    for (const PrintPage &p : all) {
        box.min_x = std::min(box.min_x, p.x0);
        box.min_y = std::min(box.min_y, p.y0);
        box.max_x = std::max(box.max_x, p.x1);
        box.max_y = std::max(box.max_y, p.y1);
    }
    // Pages may reach past the plan's extent. A board around the plan and all pages, added to a
    // copy, makes the fitted window take them in while the caller's layout stays unchanged.
    Layout copy = l;
    Board frame;
    frame.outline = {{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y}, {box.min_x, box.max_y}};
    copy.boards.push_back(std::move(frame));
    PrintPage page = pages(copy, ko, grid(copy, ko)).front();
    page.label = o.key_label;
    return sheet(PlanDrawing(copy, sheet_plan_options(ko), false), copy, ko, page, overlay, false);
}

// Called before the costly work of building a drawing, so a plan with too many points is refused
// with its count.
Status drawable(const Layout &l) {
    const std::size_t n = drawn_points(l);
    if (n > kMaxDrawnPoints)
        return fail(fmt::format("the plan has too much track to draw: {} points", n));
    return {};
}

} // namespace

// Builds a drawing for this one sheet and culls nothing. For many pages, `pages_pdf` shares a
// drawing instead.
std::string page_svg(const Layout &l, const PrintOptions &o, const PrintPage &page) {
    return sheet(PlanDrawing(l, sheet_plan_options(o), false), l, o, page, "", false);
}

Result<std::string> key_page_svg(const Layout &l, const PrintOptions &o) {
    CV_ASSIGN_OR_RETURN(const Grid g, checked_grid(l, o));
    return key_sheet(l, o, g, pages(l, o, g));
}

// The key sheet comes first and counts as an extra page: a grid of 6 pages with 4 printed gives 5
// sheets, and the key still shows all 6.
Result<std::string> pages_pdf(const Layout &l, const PrintOptions &o) {
    CV_TRY(drawable(l));
    CV_ASSIGN_OR_RETURN(const Grid g, checked_grid(l, o));
    const std::vector<PrintPage> all = pages(l, o, g);
    std::vector<std::string> sheets;
    std::size_t printed_pages = 0;
    for (const PrintPage &p : all)
        printed_pages += printed(o, p) ? 1 : 0;
    if (printed_pages == 0)
        return fail("no page to print: every page is empty or left out");
    if (printed_pages >= 2)
        sheets.push_back(key_sheet(l, o, g, all));
    // Built once outside the loop, as the pages differ only in their window, crop marks and
    // footer.
    const PlanDrawing drawing(l, sheet_plan_options(o), true);
    for (const PrintPage &p : all)
        if (printed(o, p))
            sheets.push_back(sheet(drawing, l, o, p, "", true));
    return pdf_from_svgs(sheets);
}

// `paper` is also an output: for the `Sheet` size the dimensions are fitted to the plan and
// written back to the caller.
Result<std::string> plan_pdf(const Layout &l, Paper &paper, bool one_to_one) {
    CV_TRY(drawable(l));
    const PlanExtent e = plan_extent(l);
    const double ew = e.max_x - e.min_x, eh = e.max_y - e.min_y;
    if (paper.size == Paper::Size::Sheet) {
        // The 60 mm is a 10 mm margin and 20 mm of clear space on both sides, matching the 1:1
        // window below, which starts 20 mm before the plan.
        paper.sheet_width_mm = ew + 60;
        paper.sheet_height_mm = eh + 68;
    }
    PrintOptions o;
    o.mode = one_to_one ? PrintMode(PrintOneToOne{}) : PrintMode(PrintFit{});
    o.paper = paper;
    // Turns the paper when it and the plan are not wide the same way. Paper of 210 by 297 with a
    // plan of 2000 by 1000 compares false with true, so the sheet is landscape.
    o.landscape = (paper.height_mm() < paper.width_mm()) != (eh < ew);
    o.margin_mm = 10;
    o.overlap_mm = 10;
    o.offset = {0, 0};
    o.skip_empty = false;
    o.part_numbers = true;
    PrintPage page;
    if (one_to_one) {
        const auto [pw, ph] = printable_size(o);
        // The window has the size of the printable area, so one plan millimetre is one paper
        // millimetre.
        page = {"1:1", 0, 0, e.min_x - 20, e.min_y - 20, e.min_x - 20 + pw, e.min_y - 20 + ph, false};
    } else {
        page = pages(l, o, grid(l, o)).front();
    }
    return pdf_from_svgs({sheet(PlanDrawing(l, sheet_plan_options(o), true), l, o, page, "", true)});
}

// The renderer's rules hold here too: an empty list is refused and the first rejected SVG ends the
// document.
Result<std::string> pdf_from_svgs(const std::vector<std::string> &svgs) { return render::pdf_from_svgs(svgs); }

// The cap is 40 million pixels. A drawing of 2000 by 1000 mm at 10 px per mm would need 200
// million, so each side shrinks by the square root of 0.2, to about 8944 by 4472.
Result<std::string> plan_png(const Layout &l, float px_per_mm, bool part_labels) {
    CV_TRY(drawable(l));
    PlanSvgOptions o;
    o.part_labels = part_labels;
    return render::png_from_svg(plan_svg(l, o), px_per_mm, 40'000'000);
}

} // namespace cv::edit::print
