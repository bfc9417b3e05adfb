// The substructure's cutting plan as SVG, its 1:1 pages and the material
// estimate.

#include "ops/substructure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/base/xml_escape.hpp"
#include "cv/edit/plan_svg.hpp"
#include "cv/edit/print.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "print/render.hpp"

namespace cv::edit {

namespace {

// Starting bound of an empty Box: the first coordinate added replaces it on either side.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg";
// Pages one cutting plan may print on: beyond, a stray piece far out would
// ask for millions of sheets.
constexpr double kMostPages = 10000;
// Ticks along one frame; a frame from a damaged file may be kilometres long.
constexpr double kMostTicks = 100000;

// Fixed decimals, with the sign dropped when the rounded value is zero: -0.001 formats as "-0.00"
// and comes out as "0.00", while -1.5 keeps its sign because a digit other than 0 is found.
std::string num(double v, int decimals = 2) {
    std::string s = fmt::format("{:.{}f}", v, decimals);
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

// The Z draws the last side back to the first point, so the outline need not repeat it.
std::string closed(const std::vector<Vec2> &points) {
    return svg_path_data(points) + "Z";
}

// Neither `tail` nor `content` is escaped here: callers pass content already escaped, and a tail
// that starts with a space, since it follows the font-size attribute directly.
std::string text_el(double x, double y, std::string_view size, std::string_view tail,
                    const std::string &content) {
    return fmt::format(
        "<text x=\"{}\" y=\"{}\" font-family=\"Inter, sans-serif\" font-size=\"{}\"{}>{}</text>\n",
        num(x), num(y), size, tail, content);
}

// Lays items left to right in rows with 15 mm gaps. With a limit of 800, a first item of 400 mm
// lies at 15 and moves the cursor to 430; a second of 400 would reach 830, so it opens a new row.
// Call wrap before drawing an item, as its coordinates read cursor and row, and advance only once
// it is drawn.
struct Packer {
    double limit;
    double cursor = 15, row = 15, row_height = 0, width = 0;
    void wrap(double item_width) {
        // An item at the start of a row is never wrapped, so one wider than the limit takes a row
        // of its own without leaving an empty one above it.
        if (cursor > 15 && cursor + item_width > limit) {
            cursor = 15;
            row += row_height + 15;
            row_height = 0;
        }
    }
    void advance(double item_width, double item_height) {
        cursor += item_width + 15;
        // Taken after the trailing gap, so the plan's width includes its right margin.
        width = std::max(width, cursor);
        row_height = std::max(row_height, item_height);
    }
};

// Where an item's drawing lies, label included, in plan millimetres.
struct Box {
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    // A coordinate that is no number compares false and leaves the bounds as they were.
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // A text of `bytes` bytes at (x, y), no glyph wider than its size.
    void add_text(double x, double y, double size, std::size_t bytes, bool centred) {
        // Bytes count a multi-byte character more than once, so the width errs on the large side:
        // 10 bytes at 3.5 mm make 35 mm, or 17.5 to either side of a centred text. Too wide only
        // puts an item on one page more; too narrow would lose its label from a page.
        const double w = size * static_cast<double>(bytes);
        add(centred ? x - w / 2 : x, y - size);
        add(centred ? x + w / 2 : x + w, y + size / 2);
    }
    // Touching counts as meeting. A box nothing was added to meets no window, as its x1 is minus
    // infinity.
    bool meets(double left, double top, double right, double bottom) const {
        return !(x1 < left || x0 > right || y1 < top || y0 > bottom);
    }
};

// A label of an item: where its element lies in the item's text, and the
// element again at the origin, to be drawn from one shared drawing on
// every page it shows on.
struct ItemLabel {
    // A half-open byte range of Item::text. Ranges stand in rising order without overlap because
    // add_label only appends; lay_out_pages relies on that when it cuts the labels out.
    std::size_t begin = 0, end = 0;
    render::Stamp stamp;
};

struct Item {
    std::string text; // its elements
    Box box;
    std::vector<ItemLabel> labels;
};

// Appends a text element of `size` mm to the item. A label at a place that
// is no number, or too long for a stamp, stays in the SVG alone, drawn as
// the SVG draws it.
void add_label(Item &item, double x, double y, std::string_view size, std::string_view tail,
               const std::string &content) {
    // Read before the element is appended, so that it marks the element's first byte.
    const std::size_t begin = item.text.size();
    item.text += text_el(x, y, size, tail, content);
    // The position as the element writes it.
    const double at_x = std::strtod(num(x).c_str(), nullptr), at_y = std::strtod(num(y).c_str(), nullptr);
    // One glyph more than the text has bytes, each taken as wide as the size: 20 bytes at 5 mm
    // reach 105 mm. Written below as a negated `<=`, the test also turns away a reach that is no
    // number.
    const double reach =
        std::strtod(std::string(size).c_str(), nullptr) * (static_cast<double>(content.size()) + 1);
    if (!std::isfinite(at_x) || !std::isfinite(at_y) || !(reach <= render::kMostStampReachMm))
        return;
    item.labels.push_back({begin, item.text.size(), {text_el(0, 0, size, tail, content), at_x, at_y, reach}});
}

// Draws a roadbed piece turned so that the line from its first to its last centre point runs
// horizontally, which keeps curved pieces low in their row. Outline, centre line, risers and label
// all go through the same turn and shift, so they keep their places relative to each other.
Item draw_piece(const RoadbedPiece &p, const std::vector<Riser> &risers, const Construction &c,
                Packer &k) {
    Item item;
    std::string &out = item.text;
    Box &box = item.box;
    // A piece without a centre line is drawn unturned, about the plan's origin.
    const Vec2 o = p.centre.empty() ? Vec2{} : p.centre.front();
    Vec2 u{1, 0};
    if (p.centre.size() > 1) {
        Vec2 d = p.centre.back() - o;
        // A centre line that ends where it began gives no direction, and dividing by its length
        // would spoil every coordinate; the piece then stays unturned.
        if (d.length() > 1e-9)
            u = d * (1 / d.length());
    }
    // Position of a point along `u` and at right angles to it, measured from `o`. For a piece
    // running from (0, 0) to (0, 100), `u` is (0, 1) and the point (10, 50) becomes along 50,
    // across -10.
    auto along = [&](Vec2 q) { return u.x * (q.x - o.x) + u.y * (q.y - o.y); };
    auto across = [&](Vec2 q) { return u.x * (q.y - o.y) - u.y * (q.x - o.x); };
    double amin = 0, amax = 0, cmin = 0, cmax = 0;
    for (std::size_t i = 0; i < p.outline.size(); ++i) {
        double a = along(p.outline[i]), b = across(p.outline[i]);
        // The first point sets the extents. Starting from 0 would stretch them to the centre
        // line's start even where the outline does not reach it.
        amin = i == 0 ? a : std::min(amin, a);
        amax = i == 0 ? a : std::max(amax, a);
        cmin = i == 0 ? b : std::min(cmin, b);
        cmax = i == 0 ? b : std::max(cmax, b);
    }
    const double w = amax - amin;
    // Comes before the first use of `drawn`, which reads the packer's cursor and row by reference;
    // they must then stay put until advance at the end.
    k.wrap(w);
    auto drawn = [&](Vec2 q) {
        // Subtracting the minima brings the outline's corner to the cursor. The 14 mm on top leave
        // a strip for the label, whose baseline lies 6 mm below the row's top.
        return Vec2{along(q) + k.cursor - amin, across(q) + k.row + 14 - cmin};
    };
    auto drawn_all = [&](const std::vector<Vec2> &pts) {
        std::vector<Vec2> d;
        d.reserve(pts.size());
        for (Vec2 q : pts)
            d.push_back(drawn(q));
        return d;
    };
    out += fmt::format("<g id=\"{}\">\n", escape_xml(p.name));
    const std::vector<Vec2> outline = drawn_all(p.outline), centre = drawn_all(p.centre);
    for (const auto *pts : {&outline, &centre})
        for (Vec2 q : *pts) {
            // Half a millimetre on each side allows for the width of the lines, so that a line
            // along a page's edge still counts as showing there.
            box.add(q.x - 0.5, q.y - 0.5);
            box.add(q.x + 0.5, q.y + 0.5);
        }
    out += fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n",
                       closed(outline));
    out += fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"#2563eb\" stroke-width=\"0.3\" "
                       "stroke-dasharray=\"6 3\"/>\n",
                       svg_path_data(centre));
    // Risers of the whole plan come in; a piece draws those that carry its name.
    for (const Riser &r : risers) {
        if (r.piece != p.name)
            continue;
        const Vec2 at = drawn(r.pos);
        const double h = r.heading_deg * std::numbers::pi / 180;
        // The unit vector across the riser's heading, after the piece's turn. With `u` at (1, 0)
        // and a heading of 0 it is (0, 1), so the bar stands upright across a horizontal track.
        const Vec2 e{u.y * std::cos(h) - u.x * std::sin(h), u.x * std::cos(h) + u.y * std::sin(h)};
        const Vec2 a = at + e * (p.width_mm / 2), b = at - e * (p.width_mm / 2);
        // The bar is as long as the piece is wide and its stroke as thick as the riser's section,
        // so it covers the riser's footprint at true size.
        out += fmt::format("<path d=\"M{},{} L{},{}\" stroke=\"#c2410c\" stroke-width=\"{}\" "
                           "stroke-opacity=\"0.35\"/>\n",
                           num(a.x), num(a.y), num(b.x), num(b.y), num(c.riser_section_mm));
        const std::string tag = xml_escape(r.name) + " · " + num(r.length_mm, 0);
        const double pad = std::abs(c.riser_section_mm) / 2;
        for (Vec2 q : {a, b}) {
            box.add(q.x - pad, q.y - pad);
            box.add(q.x + pad, q.y + pad);
        }
        // The box takes the same position and size as the label below; change one and the other
        // must follow, or the label can be missing from a page it reaches.
        box.add_text(at.x, at.y + 1.2, 3.5, tag.size(), true);
        add_label(item, at.x, at.y + 1.2, "3.5", " text-anchor=\"middle\" fill=\"#9a3412\"", tag);
    }
    // Built from raw names and escaped once as a whole further down; escaping a part here would
    // escape it twice.
    std::string label =
        fmt::format("{} · {} {} mm · {} × {}", p.name, c.roadbed_material,
                    num(c.roadbed_thickness_mm, 0), num(p.extent_mm[0], 0), num(p.extent_mm[1], 0));
    if (p.next)
        label += " · → " + *p.next;
    for (std::size_t i = 0; i < p.with.size(); ++i)
        label += (i == 0 ? " · with " : ", ") + p.with[i];
    label = xml_escape(label);
    box.add_text(k.cursor, k.row + 6, 5, label.size(), false);
    add_label(item, k.cursor, k.row + 6, "5", " fill=\"#000000\"", label);
    out += "</g>\n";
    // The height includes the 14 mm label strip, or the next row would run into this item.
    k.advance(w, cmax - cmin + 14);
    return item;
}

// Draws a frame in elevation: its own y points up and the drawing's down, so y is mirrored about
// the top. In a row at 15, a frame from y 0 to 100 has its top at 29 and its foot at 129.
Item draw_frame(const SubstructureFrame &f, const Construction &c, Packer &k) {
    Item item;
    std::string &out = item.text;
    Box &box = item.box;
    const double x0 = f.lo.x, x1 = f.hi.x, y0 = f.lo.y, y1 = f.hi.y;
    k.wrap(x1 - x0);
    auto drawn_all = [&](const std::vector<Vec2> &pts) {
        std::vector<Vec2> d;
        d.reserve(pts.size());
        for (Vec2 q : pts)
            d.push_back({q.x + k.cursor - x0, y1 + k.row + 14 - q.y});
        return d;
    };
    out += fmt::format("<g id=\"{}\">\n", escape_xml(f.name));
    auto drawn_boxed = [&](const std::vector<Vec2> &pts) {
        std::vector<Vec2> d = drawn_all(pts);
        for (Vec2 q : d) {
            box.add(q.x - 0.5, q.y - 0.5);
            box.add(q.x + 0.5, q.y + 0.5);
        }
        return d;
    };
    // The cutouts follow as further subpaths of the same path, so the frame and its holes stay one
    // element.
    std::string d = closed(drawn_boxed(f.outline));
    for (const auto &h : f.cutouts)
        d += " " + closed(drawn_boxed(h));
    out += fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\" "
                       "fill-rule=\"evenodd\"/>\n",
                       d);
    const double foot = y1 + k.row + 14 - y0;
    // Ticks mark multiples of 100 in the frame's own x, not distances from its left edge. A frame
    // from 130 to 420 gets 2, 3 and 4, drawn 70, 170 and 270 mm from its left side.
    const double first = std::ceil(x0 / 100), last = std::floor(x1 / 100);
    // Bounds that are no number fail this comparison too, and the frame is drawn without ticks.
    if (last - first < kMostTicks)
        for (double t = first; t <= last; ++t) {
            const double x = t * 100 + k.cursor - x0;
            out +=
                fmt::format("<path d=\"M{},{} L{},{}\" stroke=\"#2563eb\" stroke-width=\"0.3\"/>\n",
                            num(x), num(foot), num(x), num(foot - 4));
        }
    const std::string label =
        fmt::format("{}{} · {} {} mm · {} × {} · foot {} mm", f.name,
                    f.note.empty() ? "" : " (" + f.note + ")", c.frame_material,
                    num(c.frame_thickness_mm, 0), num(x1 - x0, 0), num(y1 - y0, 0), num(y0, 0));
    const std::string text = xml_escape(label);
    box.add_text(k.cursor, k.row + 6, 5, text.size(), false);
    add_label(item, k.cursor, k.row + 6, "5", " fill=\"#000000\"", text);
    out += "</g>\n";
    k.advance(x1 - x0, y1 - y0 + 14);
    return item;
}

// The items of the plan in order; `size` gets the plan's width and height.
std::vector<Item> pack(const Substructure &s, const Layout &l, double width_limit_mm,
                       CuttingPlan &size) {
    const Construction c = l.settings.effective_construction();
    // One packer serves pieces and frames, so the frames carry on in the row where the pieces end,
    // and changing the order of the items moves them all.
    Packer k{width_limit_mm};
    std::vector<Item> items;
    for (const RoadbedPiece &p : s.roadbed)
        items.push_back(draw_piece(p, s.risers, c, k));
    for (const SubstructureFrame &f : s.frames)
        items.push_back(draw_frame(f, c, k));
    // A plan without items comes out at 30 × 30 mm: the width by this minimum, the height from the
    // first row's 15 plus the 15 below.
    size.width_mm = std::isnan(k.width) ? 30 : std::max(k.width, 30.0);
    size.height_mm = k.row + k.row_height + 15;
    return items;
}

} // namespace

// The bare elements with the size they need, for a caller that supplies its own svg element around
// them.
CuttingPlan Substructure::svg_body(const Layout &l, double width_limit_mm) const {
    CuttingPlan plan;
    for (const Item &item : pack(*this, l, width_limit_mm, plan))
        plan.body += item.text;
    return plan;
}

std::string Substructure::svg(const Layout &l) const {
    // Rows are 800 mm wide, or as wide as the widest item plus a 15 mm margin on either side: a
    // piece of 900 mm raises the limit to 930. An extent that is no number is passed over.
    double limit = 800;
    for (const RoadbedPiece &p : roadbed)
        if (!std::isnan(p.extent_mm[0] + 30))
            limit = std::max(limit, p.extent_mm[0] + 30);
    for (const SubstructureFrame &f : frames)
        if (!std::isnan(f.hi.x - f.lo.x + 30))
            limit = std::max(limit, f.hi.x - f.lo.x + 30);
    const CuttingPlan plan = svg_body(l, limit);
    const std::string w = num(plan.width_mm), h = num(plan.height_mm);
    return fmt::format("<svg xmlns=\"{}\" width=\"{}mm\" height=\"{}mm\" viewBox=\"0 0 {} {}\">\n"
                       "<rect width=\"{}\" height=\"{}\" fill=\"#ffffff\"/>\n{}</svg>\n",
                       kSvgNs, w, h, w, h, w, h, plan.body);
}

namespace {

// The pages at 1:1. With `separate_labels` the items' labels are left out
// of each page's SVG and come as the page's stamps, clipped to the window
// the SVG clips its items to.
Result<std::vector<render::StampedPage>> lay_out_pages(const Substructure &s, const Layout &l,
                                                       const Paper &paper, bool separate_labels) {
    // A side that is no number takes the other's value, giving square paper; with neither known,
    // the default paper is used.
    double a = paper.width_mm(), b = paper.height_mm();
    if (std::isnan(a))
        a = b;
    if (std::isnan(b))
        b = a;
    if (std::isnan(a)) {
        a = Paper{}.width_mm();
        b = Paper{}.height_mm();
    }
    // The long side always lies horizontally, whichever way round the paper is given.
    const double L = std::max(a, b), S = std::min(a, b);
    // Margins of 10 mm on three sides and 16 mm at the bottom, where the page's label goes. Paper
    // of 297 × 210 mm leaves a window of 277 × 184 mm.
    const double e = L - 20, f = S - 26;
    // Pages step by the window less the 10 mm overlap: a window no larger
    // than the overlap would never advance.
    if (!(e > 10 && f > 10))
        return fail(fmt::format(
            "the paper of {} × {} mm is too small for 1:1 pages: it needs more than 30 × 36 mm",
            num(L, 1), num(S, 1)));
    CuttingPlan plan;
    // Twice the window less one overlap is what two pages side by side cover: 2 × 277 - 10 = 544
    // mm. Small paper still gets rows of 400 mm.
    const std::vector<Item> items = pack(s, l, std::max(2 * e - 10, 400.0), plan);
    const double step_x = e - 10, step_y = f - 10;
    auto count = [](double v) {
        return std::max<std::uint64_t>(saturate_cast<std::uint64_t>(std::ceil(v)), 1);
    };
    // The overlap comes off first because n pages cover n steps plus 10 mm. At a step of 267, a
    // plan 544 mm wide takes 534 / 267 = 2 columns, and one of 545 takes 3.
    const std::uint64_t cols = count((plan.width_mm - 10) / step_x),
                        rows = count((plan.height_mm - 10) / step_y);
    // Multiplied as doubles, since the product of two huge counts could wrap around as integers
    // and slip under the limit.
    if (static_cast<double>(cols) * static_cast<double>(rows) > kMostPages)
        return fail(fmt::format(
            "the plan needs {} × {} pages at 1:1, more than 10000: choose a larger scale or "
            "move what lies far out",
            cols, rows));
    const std::string name = xml_escape(l.name);
    std::vector<render::StampedPage> pages;
    for (std::uint64_t i = 0; i < rows; ++i)
        for (std::uint64_t j = 0; j < cols; ++j) {
            const double left = static_cast<double>(j) * step_x,
                         top = static_cast<double>(i) * step_y;
            std::string crosses;
            // Crosses stand at multiples of 100 in plan coordinates, not from the page's corner,
            // so they form one grid across all sheets: a page starting at 267 has its first column
            // at 300.
            for (double gx = std::ceil(left / 100); gx * 100 <= left + e; ++gx)
                for (double gy = std::ceil(top / 100); gy * 100 <= top + f; ++gy) {
                    const double x = gx * 100, y = gy * 100;
                    crosses +=
                        fmt::format("<path d=\"M{},{} L{},{} M{},{} L{},{}\" stroke=\"#888888\" "
                                    "stroke-width=\"0.2\"/>",
                                    num(x - 4, 1), num(y, 1), num(x + 4, 1), num(y, 1), num(x, 1),
                                    num(y - 4, 1), num(x, 1), num(y + 4, 1));
                }
            const std::string label =
                fmt::format("{}{} · {} · 1:1", terrain::column_letters(j), i + 1, name);
            std::string page = fmt::format(
                "<svg xmlns=\"{}\" width=\"{}mm\" height=\"{}mm\" viewBox=\"0 0 {} {}\">\n", kSvgNs,
                num(L), num(S), num(L), num(S));
            page += fmt::format("<rect width=\"{}\" height=\"{}\" fill=\"#ffffff\"/>\n", num(L),
                                num(S));
            // The inner svg has a viewBox of its own width and height, which keeps the scale at
            // 1:1, and its origin brings the page's part of the plan to (10, 10). It clips what
            // lies outside.
            page += fmt::format(
                "<svg x=\"10\" y=\"10\" width=\"{}\" height=\"{}\" viewBox=\"{} {} {} {}\">\n",
                num(e), num(f), num(left), num(top), num(e), num(f));
            // Only what shows in the window: each page would otherwise carry
            // the whole plan, and a plan of hundreds of pages its square.
            render::StampedPage stamped;
            stamped.clip_mm = {10, 10, e, f};
            for (const Item &item : items) {
                if (!item.box.meets(left, top, left + e, top + f))
                    continue;
                if (!separate_labels) {
                    page += item.text;
                    continue;
                }
                // Copies the text between the labels: with one label at bytes 40 to 60 of 100,
                // bytes 0 to 39 and 60 to 99 go to the page. A label without a stamp has no range
                // here and so stays in the text.
                std::size_t from = 0;
                for (const ItemLabel &label : item.labels) {
                    page.append(item.text, from, label.begin - from);
                    from = label.end;
                    render::Stamp stamp = label.stamp;
                    // From plan to page coordinates: on a page whose left is 267, a label at x 300
                    // lands at 43.
                    stamp.x_mm += 10 - left;
                    stamp.y_mm += 10 - top;
                    stamped.stamps.push_back(std::move(stamp));
                }
                page.append(item.text, from);
            }
            page += crosses;
            // Closes the window; the frame and label after it are in page coordinates and are not
            // clipped.
            page += "</svg>\n";
            page += fmt::format("<rect x=\"10\" y=\"10\" width=\"{}\" height=\"{}\" fill=\"none\" "
                                "stroke=\"#bbbbbb\" "
                                "stroke-width=\"0.2\"/>\n",
                                num(e), num(f));
            page += fmt::format("<text x=\"10\" y=\"{}\" font-family=\"Inter, sans-serif\" "
                                "font-size=\"4\">{}</text>\n",
                                num(S - 9), label);
            page += "</svg>\n";
            stamped.svg = std::move(page);
            pages.push_back(std::move(stamped));
        }
    return pages;
}

} // namespace

Result<std::vector<std::string>> Substructure::paper_pages(const Layout &l,
                                                           const Paper &paper) const {
    // Each page has to stand alone as an SVG here, so its labels stay in the text.
    auto laid = lay_out_pages(*this, l, paper, false);
    if (!laid.ok())
        return laid.take_error();
    std::vector<std::string> pages;
    pages.reserve(laid->size());
    for (render::StampedPage &p : *laid)
        pages.push_back(std::move(p.svg));
    return pages;
}

Result<std::string> Substructure::svg_on_paper(const Layout &l, const Paper &paper) const {
    // Labels come apart from the pages so that the renderer can draw a repeated one from a shared
    // stamp. The result is what the PDF renderer returns, not SVG.
    auto pages = lay_out_pages(*this, l, paper, true);
    if (!pages.ok())
        return pages.take_error();
    return render::pdf_from_stamped(*pages);
}

SubstructureMaterial Substructure::material(const Layout &l) const {
    const Construction c = l.settings.effective_construction();
    // Adds up bounding rectangles, not true outlines, and counts pieces and frames together: both
    // go into roadbed_m2 and so into the number of sheets.
    double area = 0;
    for (const RoadbedPiece &p : roadbed)
        area += p.extent_mm[0] * p.extent_mm[1];
    for (const SubstructureFrame &f : frames)
        area += (f.hi.x - f.lo.x) * (f.hi.y - f.lo.y);
    SubstructureMaterial m;
    m.roadbed_m2 = area / 1e6;
    if (m.roadbed_m2 > 0) {
        double sheet = c.sheet_mm.first * c.sheet_mm.second / 1e6;
        // Keeps the division below away from zero; a sheet size that is no number also ends up
        // here.
        if (!(sheet >= 0.01))
            sheet = 0.01;
        // A fifth is added for offcuts and the result rounded up: 2 m² from sheets of 0.5 m² is
        // 2.4 / 0.5 = 4.8, so 5 sheets.
        m.sheets = saturate_cast<std::uint64_t>(std::ceil(m.roadbed_m2 * 1.2 / sheet));
    }
    for (const Riser &r : risers)
        m.riser_m += r.length_mm / 1000;
    return m;
}

} // namespace cv::edit
