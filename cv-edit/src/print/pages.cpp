/*
 * Splits a plan into printed pages. The paper, margins and print mode give the printable area and
 * the scale, and from these the grid gets its page size, step, origin and page count in plan
 * millimetres. `checked_grid` refuses unusable settings and oversized grids before `pages` lays
 * out a single page. The pages are then labelled, marked as empty or not, and filtered by
 * `printed`.
 */
#include "cv/edit/print.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "ops/frame_geometry.hpp"
#include "print/page_grid.hpp"

namespace cv::edit {

namespace {

std::pair<double, double> oriented_sheet(const PrintOptions &o) {
    const double w = o.paper.width_mm(), h = o.paper.height_mm();
    return o.landscape ? std::pair{h, w} : std::pair{w, h};
}

} // namespace

// Margins come off both sides, and a further 8 mm off the height for the footer: 210 × 297 mm with
// a margin of 10 leaves 190 × 269. The result can be zero or negative, which `usable` refuses.
std::pair<double, double> printable_size(const PrintOptions &o) {
    const auto [w, h] = oriented_sheet(o);
    return {w - 2 * o.margin_mm, h - 2 * o.margin_mm - 8};
}

double print_scale(const Layout &l, const PrintOptions &o) {
    if (const auto *r = std::get_if<PrintRatio>(&o.mode))
        return r->n;
    if (std::holds_alternative<PrintOneToOne>(o.mode))
        return 1;
    const PlanExtent e = plan_extent(l);
    const auto [pw, ph] = printable_size(o);
    const double a = (e.max_x - e.min_x) / pw, b = (e.max_y - e.min_y) / ph;
    // The tighter direction sets the scale, and a NaN in one direction leaves the choice to the
    // other. A plan of 3800 × 1345 mm on 190 × 269 mm gives 20 and 5, so 20, and 20.4 with the
    // allowance below.
    double s = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
    // Catches NaN as well as a plan without extent, so that the scale stays above zero.
    if (!(s >= 0.000001))
        s = 0.000001;
    return s * 1.02;
}

namespace print {

namespace {

constexpr std::uint64_t kMaxPages = 10000;

// Settings no sheet can be made of: the panel's ranges keep them out, a
// file or a client need not.
Status usable(const PrintOptions &o) {
    if (!(o.margin_mm >= 0) || !std::isfinite(o.margin_mm))
        return fail(fmt::format("a margin of {} mm: a margin is 0 mm or more", o.margin_mm));
    if (const auto *r = std::get_if<PrintRatio>(&o.mode); r && !(r->n > 0 && std::isfinite(r->n)))
        return fail(fmt::format("the scale 1:{} is no scale: n is above 0", r->n));
    const auto [pw, ph] = printable_size(o);
    if (!(pw > 0 && ph > 0))
        return fail(fmt::format("the sheet of {} × {} mm leaves {} × {} mm to print within margins of {} mm and the "
                                "footer: nothing",
                                o.paper.width_mm(), o.paper.height_mm(), pw, ph, o.margin_mm));
    return {};
}

} // namespace

Result<Grid> checked_grid(const Layout &l, const PrintOptions &o) {
    // Must come before `grid`, which divides by steps derived from the printable size.
    CV_TRY(usable(o));
    Grid g = grid(l, o);
    // Both counts can be as large as 32 bits hold, so the product is formed in 64 bits, where it
    // cannot wrap round and slip under the limit.
    const std::uint64_t count = std::uint64_t{g.columns} * g.rows;
    if (count > kMaxPages)
        return fail(fmt::format("the plan needs {} × {} pages at {}, more than {}: choose a larger scale or "
                                "move what lies far out",
                                g.columns, g.rows, scale_text(g.scale), kMaxPages));
    return g;
}

std::string scale_text(double s) {
    // Below 1:0.5 the plan is enlarged and "1:0" would say nothing; a
    // figure past a billion is no scale anyone prints at, written short.
    auto figure = [](double n) { return n < 1e9 ? fmt::format("{:.0f}", n) : fmt::format("{:.3g}", n); };
    if (s < 0.5)
        return figure(1 / s) + ":1";
    return "1:" + figure(s);
}

// Letters as in a spreadsheet, from a column counted from 0: 0 is A, 25 is Z, 26 is AA.
std::string column_letters(std::uint64_t column) {
    std::string out;
    std::uint64_t k = column + 1;
    for (;;) {
        // There is no letter for zero, so one is taken off before each digit. For column 26, k
        // goes from 27 to 26, which writes A and leaves 1; that becomes 0 and writes the second A.
        k -= 1;
        out.insert(out.begin(), static_cast<char>('A' + k % 26));
        if (k <= 25)
            break;
        k /= 26;
    }
    return out;
}

Grid grid(const Layout &l, const PrintOptions &o) {
    Grid g;
    g.scale = print_scale(l, o);
    const auto [pw, ph] = printable_size(o);
    g.page_w = pw * g.scale;
    g.page_h = ph * g.scale;
    g.extent = plan_extent(l);
    // A fitted plan is one page: columns and rows keep their default of 1, and steps and origin
    // are not used.
    if (std::holds_alternative<PrintFit>(o.mode))
        return g;
    const double v = g.scale * o.overlap_mm;
    auto step = [v](double e) {
        const double d = e - v;
        // Neighbouring pages share the overlap, but a step is at least half a page, so a large
        // overlap cannot make it zero or negative. A page of 190 with an overlap of 10 steps by
        // 180; with an overlap of 150 it steps by 95, not 40.
        return std::isnan(d) ? e / 2 : std::max(d, e / 2);
    };
    g.step_x = step(g.page_w);
    g.step_y = step(g.page_h);
    g.origin = {g.extent.min_x + o.offset.x, g.extent.min_y + o.offset.y};
    // A width of 1000 at a step of 180 needs 6 columns. The lower bound keeps one column when the
    // offset moves the origin past the plan's far side.
    g.columns = std::max<std::uint32_t>(1, saturate_cast<std::uint32_t>(std::ceil((g.extent.max_x - g.origin.x) / g.step_x)));
    g.rows = std::max<std::uint32_t>(1, saturate_cast<std::uint32_t>(std::ceil((g.extent.max_y - g.origin.y) / g.step_y)));
    return g;
}

// Expects a grid made from the same layout and options. It does not check the page count itself;
// `checked_grid` does.
std::vector<PrintPage> pages(const Layout &l, const PrintOptions &o, const Grid &g) {
    if (std::holds_alternative<PrintFit>(o.mode)) {
        // The single page is centred on the plan and counts as not empty.
        const double cx = (g.extent.min_x + g.extent.max_x) / 2, cy = (g.extent.min_y + g.extent.max_y) / 2;
        return {{"A1", 0, 0, cx - g.page_w / 2, cy - g.page_h / 2, cx + g.page_w / 2, cy + g.page_h / 2, false}};
    }
    const std::vector<std::vector<Vec2>> track = track_lines(l);
    std::vector<PrintPage> out;
    out.reserve(std::size_t{g.columns} * g.rows);
    for (std::uint32_t row = 0; row < g.rows; ++row) {
        for (std::uint32_t col = 0; col < g.columns; ++col) {
            PrintPage p;
            p.column = col;
            p.row = row;
            p.x0 = g.origin.x + col * g.step_x;
            p.y0 = g.origin.y + row * g.step_y;
            p.x1 = p.x0 + g.page_w;
            p.y1 = p.y0 + g.page_h;
            // A page is empty when no track passes over it: a long straight
            // crossing it with both ends elsewhere still counts.
            p.empty = std::none_of(track.begin(), track.end(), [&p](const std::vector<Vec2> &line) {
                // A line of one point has no segments for the loop below, so it is tested as a
                // segment of no length.
                if (line.size() == 1)
                    return segment_meets_box(line[0], line[0], p.x0, p.y0, p.x1, p.y1);
                for (std::size_t i = 1; i < line.size(); ++i)
                    if (segment_meets_box(line[i - 1], line[i], p.x0, p.y0, p.x1, p.y1))
                        return true;
                return false;
            });
            p.label = column_letters(col) + std::to_string(std::uint64_t{row} + 1);
            out.push_back(std::move(p));
        }
    }
    return out;
}

bool printed(const PrintOptions &o, const PrintPage &p) {
    if (o.skip_empty && p.empty)
        return false;
    return std::find(o.left_out.begin(), o.left_out.end(), PageCell{p.column, p.row}) == o.left_out.end();
}

Result<std::vector<PrintPage>> pages(const Layout &l, const PrintOptions &o) {
    CV_ASSIGN_OR_RETURN(const Grid g, checked_grid(l, o));
    return pages(l, o, g);
}

// Labels are given before the filtering, so a page keeps its place name when others are dropped:
// without A2, the pages are still A1 and A3.
Result<std::vector<PrintPage>> pages_to_print(const Layout &l, const PrintOptions &o) {
    CV_ASSIGN_OR_RETURN(std::vector<PrintPage> all, pages(l, o));
    std::erase_if(all, [&o](const PrintPage &p) { return !printed(o, p); });
    return all;
}

} // namespace print

} // namespace cv::edit
