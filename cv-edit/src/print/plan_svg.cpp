#include "cv/edit/plan_svg.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/base/xml_escape.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"
#include "print/plan_draw.hpp"

namespace cv::edit {

namespace {

constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";

// The drawing is built in fmt's own buffer: appending to a string through
// an iterator copies every number twice.
using Out = fmt::memory_buffer;

void put(Out &out, std::string_view s) { out.append(s.data(), s.data() + s.size()); }

// Two decimals, as "{:.2f}" writes them (the binary value correctly
// rounded), at a fraction of its cost: track points are most of a drawing.
void fixed2(Out &out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        fmt::format_to(fmt::appender(out), "{:.2f}", v);
}

void append_path(Out &out, const std::vector<Vec2> &points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        out.push_back(i ? 'L' : 'M');
        fixed2(out, points[i].x);
        out.push_back(',');
        fixed2(out, points[i].y);
        out.push_back(' ');
    }
}

struct Box {
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -std::numeric_limits<double>::infinity(), max_y = max_x;
    // NaN compares false and so never grows the box.
    void grow(Vec2 p) {
        if (p.x < min_x)
            min_x = p.x;
        if (p.y < min_y)
            min_y = p.y;
        if (p.x > max_x)
            max_x = p.x;
        if (p.y > max_y)
            max_y = p.y;
    }
    bool meets(const PlanRect &r) const {
        return min_x <= r.x1 && max_x >= r.x0 && min_y <= r.y1 && max_y >= r.y0;
    }
};

void append_points(Out &out, const std::vector<Vec2> &pts) {
    for (std::size_t i = 0; i < pts.size(); ++i)
        fmt::format_to(fmt::appender(out), "{}{:.1f},{:.1f}", i ? " " : "", pts[i].x, pts[i].y);
}

void path(Out &out, const std::vector<Vec2> &pts, std::string_view stroke, std::string_view width,
          std::string_view tail) {
    put(out, "<path d=\"");
    append_path(out, pts);
    fmt::format_to(fmt::appender(out), "\" fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"{}/>\n", stroke, width,
                   tail);
}

void cross_line(Out &out, Vec2 p, double heading_deg, double arm, std::string_view stroke) {
    const double a = deg_to_rad(heading_deg + 90);
    const double dx = arm * std::cos(a), dy = arm * std::sin(a);
    fmt::format_to(fmt::appender(out),
                   "<line x1=\"{:.2f}\" y1=\"{:.2f}\" x2=\"{:.2f}\" y2=\"{:.2f}\" stroke=\"{}\" stroke-width=\"2\"/>\n",
                   p.x + dx, p.y + dy, p.x - dx, p.y - dy, stroke);
}

double polyline_length(const std::vector<Vec2> &pts) {
    double run = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        run += Vec2::distance(pts[i - 1], pts[i]);
    return run;
}

void draw_edge(Out &out, const Edge &e, const std::vector<Vec2> &pts, const PlanSvgOptions &o) {
    const std::string_view dash = e.tunnel ? " stroke-dasharray=\"8 6\"" : "";
    if (!o.detailed) {
        put(out, "<path d=\"");
        append_path(out, pts);
        fmt::format_to(fmt::appender(out),
                       "\" fill=\"none\" stroke=\"{}\" stroke-width=\"8\" stroke-linecap=\"butt\"{}/>\n",
                       o.track_colour, dash);
        return;
    }
    for (double off : {-20.0, 20.0})
        path(out, geom::offset_polyline(pts, off), "#999999", "0.3", dash);
    const double run = polyline_length(pts);
    // A count, not a float loop: a broken length must not spin for ever.
    const double steps = std::isfinite(run) ? std::ceil((run - 4.5) / 9.0) : 0;
    const std::size_t n = steps > 0 ? static_cast<std::size_t>(std::min(steps, 1e7)) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = 4.5 + 9.0 * static_cast<double>(i);
        if (!(d < run))
            break;
        const Pose p = pose_at(e.geometry, d);
        const double a = deg_to_rad(p.heading + 90);
        const double dx = 13 * std::cos(a), dy = 13 * std::sin(a);
        fmt::format_to(fmt::appender(out),
                       "<line x1=\"{:.2f}\" y1=\"{:.2f}\" x2=\"{:.2f}\" y2=\"{:.2f}\" stroke=\"#8a7a6a\" "
                       "stroke-width=\"2\"/>\n",
                       p.pos.x + dx, p.pos.y + dy, p.pos.x - dx, p.pos.y - dy);
    }
    for (double off : {-8.25, 8.25})
        path(out, geom::offset_polyline(pts, off), o.track_colour, "0.8", "");
    path(out, pts, "#c0392b", "0.25", " stroke-dasharray=\"4 2\"");
}

// How far, in plan mm, a page's renderer may take an element's ink to reach
// past its points when it bounds the element against the page: what it
// bounds as missing the page writes nothing into the PDF, and leaving it
// out of the page's text spares reading and drawing it. The bounds follow
// the renderer's own, never tighter: a stroke grows by √2 × its miter limit
// (4) × its width, a detailed drawing's rails lie up to three times their
// 20 mm offset out at a sharp corner, and a text's glyphs reach up to the
// font's largest glyph (taken as 3 font sizes) past any glyph's origin,
// each glyph at most 1.2 font sizes wide per byte of its text.
constexpr double kStrokeGrowth = 1.4143 * 4;
constexpr double kTrackReach = 4 + 8 * kStrokeGrowth;                // 8 mm band
constexpr double kDetailedTrackReach = 3 * 20 + 0.8 * kStrokeGrowth; // the outer rails
constexpr double kOpenEndReach = 9 + 2 * kStrokeGrowth;              // 9 mm ring, 2 mm stroke
constexpr double kGapReach = 18 + 2 * kStrokeGrowth;                 // 18 mm arm, 2 mm stroke
constexpr double kSensorReach = 5;                                   // filled 5 mm dot
constexpr double kGlyphReach = 3;                                    // font sizes
constexpr double kGlyphWidth = 1.2;                                  // font sizes per byte
// Held back from every bound: the page's window is written rounded.
constexpr double kCullSlack = 1;

bool near(const std::optional<PlanRect> &cull, Vec2 p, double reach) {
    if (!cull)
        return true;
    const double r = reach + kCullSlack;
    return p.x >= cull->x0 - r && p.x <= cull->x1 + r && p.y >= cull->y0 - r && p.y <= cull->y1 + r;
}

// A text at (x, y) of `bytes` bytes, anchored at its middle or its start.
bool text_near(const std::optional<PlanRect> &cull, double x, double y, double size,
               std::size_t bytes, bool middle) {
    if (!cull)
        return true;
    const double width = kGlyphWidth * size * static_cast<double>(bytes),
                 reach = kGlyphReach * size + kCullSlack;
    const double left = middle ? x - width / 2 : x;
    return left + width + reach >= cull->x0 && left - reach <= cull->x1 && y + reach >= cull->y0 &&
           y - reach <= cull->y1;
}

} // namespace

std::string xml_escape(std::string_view text) { return escape_xml_text(text); }

std::string svg_path_data(const std::vector<Vec2> &points) {
    Out out;
    append_path(out, points);
    return fmt::to_string(out);
}

PlanExtent plan_extent(const Layout &l) {
    Box b;
    for (const Edge &e : l.edges)
        for (Vec2 p : sample_points(e.geometry, 10))
            b.grow(p);
    for (const Board &board : l.boards)
        for (Vec2 p : board.outline)
            b.grow(p);
    for (const Drawing &d : l.drawings)
        for (Vec2 p : d.points)
            b.grow(p);
    if (!std::isfinite(b.min_x))
        return {0, 0, 100, 100};
    return {b.min_x, b.min_y, b.max_x, b.max_y};
}

std::vector<PartLabel> part_labels(const Layout &l) {
    std::map<std::string, std::vector<const Edge *>> groups;
    for (const Edge &e : l.edges) {
        std::string key;
        if (auto f = flex_id(e))
            key = "flex:" + *f;
        else if (auto p = plan_piece(e))
            key = p->fmt();
        else
            key = e.id;
        groups[key].push_back(&e);
    }
    std::vector<PartLabel> out;
    for (const auto &[key, edges] : groups) {
        const Edge *best = edges.front();
        for (const Edge *e : edges)
            if (std::strong_order(e->length_mm, best->length_mm) >= 0)
                best = e;
        std::string text;
        if (best->source.part_no == kFlexPartNo) {
            double total = 0;
            for (const Edge *e : edges)
                total += e->length_mm;
            text = best->source.leg ? fmt::format("{} · {:.0f} mm", *best->source.leg, total)
                                    : fmt::format("{:.0f} mm", total);
        } else {
            text = std::string(trim_ascii(best->source.part_no));
            if (text.empty())
                continue;
        }
        const Pose p = best->pose_at(best->length_mm / 2);
        PartLabel label{{}, std::move(text), p.pos, p.heading, best->length_mm};
        for (const Edge *e : edges)
            label.edges.push_back(e->id);
        out.push_back(std::move(label));
    }
    return out;
}

std::string plan_svg(const Layout &l, const PlanSvgOptions &options) {
    return print::PlanDrawing(l, options, false).svg(options, std::nullopt);
}

namespace print {

PlanDrawing::PlanDrawing(const Layout &l, const PlanSvgOptions &o, bool culled) : layout_(l) {
    if (culled) {
        track_boxes_.reserve(l.edges.size());
        for (const Edge &e : l.edges) {
            Box b;
            for (Vec2 p : sample_points(e.geometry, 3))
                b.grow(p);
            track_boxes_.push_back({b.min_x, b.min_y, b.max_x, b.max_y});
        }
    }
    if (o.part_labels)
        labels_ = part_labels(l);
    if (o.open_ends) {
        const std::vector<std::string> open = open_end_nodes(l);
        if (!open.empty()) {
            // The first node of an id, as `node_by_id` finds it.
            IdMap nodes;
            nodes.reserve(l.nodes.size());
            for (std::size_t i = 0; i < l.nodes.size(); ++i)
                nodes.emplace(l.nodes[i].id, i);
            open_ends_.reserve(open.size());
            for (const std::string &id : open)
                if (auto i = nodes.find(id))
                    open_ends_.push_back({l.nodes[*i].pos.x, l.nodes[*i].pos.y});
        }
    }
    if (o.gaps_and_sensors && (!l.gaps.empty() || !l.point_sensors.empty())) {
        IdMap edges;
        edges.reserve(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            edges.emplace(l.edges[i].id, i);
        for (const Gap &g : l.gaps)
            if (auto i = edges.find(g.edge))
                gaps_.push_back(l.edges[*i].pose_at(g.offset_mm));
        for (const PointSensor &s : l.point_sensors)
            if (auto i = edges.find(s.edge))
                sensors_.push_back(l.edges[*i].pose_at(s.offset_mm).pos);
    }
}

std::string PlanDrawing::svg(const PlanSvgOptions &o, const std::optional<PlanRect> &cull) const {
    const Layout &l = layout_;
    PlanRect win;
    if (o.viewport) {
        win = *o.viewport;
    } else {
        const PlanExtent e = plan_extent(l);
        win = {e.min_x - 30, e.min_y - 30, e.max_x + 30, e.max_y + 30};
    }
    const double w = win.x1 - win.x0, h = win.y1 - win.y0;
    Out out;
    // About what a band, a label and a mark take: growing the buffer step by
    // step copies a large plan's text over and over.
    if (!cull)
        out.reserve(128 * l.edges.size() + 160 * labels_.size() + 112 * open_ends_.size() + o.extra.size() + 4096);
    fmt::format_to(fmt::appender(out),
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.2f}mm\" height=\"{:.2f}mm\" "
                   "viewBox=\"{:.2f} {:.2f} {:.2f} {:.2f}\">\n",
                   o.width_mm.value_or(w), o.height_mm.value_or(h), win.x0, win.y0, w, h);
    fmt::format_to(fmt::appender(out),
                   "<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"#ffffff\"/>\n", win.x0,
                   win.y0, w, h);
    for (const Board &b : l.boards) {
        put(out, "<polygon points=\"");
        append_points(out, b.outline);
        put(out, "\" fill=\"#f5efe2\" stroke=\"#b9a782\" stroke-width=\"1.5\"/>\n");
    }
    for (const Drawing &d : l.drawings) {
        put(out, d.closed ? "<polygon points=\"" : "<polyline points=\"");
        append_points(out, d.points);
        put(out, "\" fill=\"none\" stroke=\"#bbbbbb\" stroke-width=\"1\"/>\n");
    }
    const bool boxed = cull && track_boxes_.size() == l.edges.size();
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        std::vector<Vec2> pts;
        Box b;
        if (boxed) {
            const PlanRect &r = track_boxes_[i];
            b = {r.x0, r.y0, r.x1, r.y1};
        } else {
            pts = sample_points(e.geometry, 3);
            if (cull)
                for (Vec2 p : pts)
                    b.grow(p);
        }
        if (cull) {
            const double r = (o.detailed ? kDetailedTrackReach : kTrackReach) + kCullSlack;
            if (!b.meets({cull->x0 - r, cull->y0 - r, cull->x1 + r, cull->y1 + r}))
                continue;
        }
        if (boxed)
            pts = sample_points(e.geometry, 3);
        draw_edge(out, e, pts, o);
    }
    if (o.part_labels) {
        const double d = o.detailed ? 28 : 18;
        const double size = o.detailed ? 6 : 14;
        for (const PartLabel &label : labels_) {
            const double a = deg_to_rad(label.heading_deg + 90);
            const double x = label.position.x + d * std::cos(a);
            double y = label.position.y + d * std::sin(a);
            // On a page, the label of a piece on the page is kept inside
            // the window: beside a piece near its top or foot it would be
            // cut off, and no neighbour shows it at the sheet's edge. The
            // baseline stays a font size below the top, room for capitals.
            const Vec2 at = label.position;
            if (o.viewport && at.x >= win.x0 && at.x <= win.x1 && at.y >= win.y0 && at.y <= win.y1)
                y = std::clamp(y, std::min(win.y0 + size, win.y1), win.y1);
            const std::string text = xml_escape(label.text);
            if (!text_near(cull, x, y, size, text.size(), true))
                continue;
            fmt::format_to(fmt::appender(out),
                           "<text x=\"{:.1f}\" y=\"{:.1f}\" font-family=\"{}\" font-size=\"{}\" "
                           "text-anchor=\"middle\" fill=\"#333333\">{}</text>\n",
                           x, y, kFont, size, text);
        }
    }
    if (o.open_ends) {
        for (Vec2 p : open_ends_) {
            if (!near(cull, p, kOpenEndReach))
                continue;
            fmt::format_to(fmt::appender(out),
                           "<circle cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"9\" fill=\"none\" stroke=\"#2563eb\" "
                           "stroke-width=\"2\"/>\n",
                           p.x, p.y);
        }
    }
    if (o.node_labels) {
        for (const Node &n : l.nodes) {
            // The dot lies within the reach of its label's glyphs. A label of
            // figures under a million million has fewer than 64 bytes: one
            // that misses the page by that much is not written to know.
            const bool short_label =
                std::abs(n.pos.x) < 1e12 && std::abs(n.pos.y) < 1e12 && std::abs(n.pos.z) < 1e12;
            if (short_label && !text_near(cull, n.pos.x + 4, n.pos.y - 4, 4, 64, false))
                continue;
            const std::string label =
                xml_escape(fmt::format("{:.1f}, {:.1f} · z {:.0f}", n.pos.x, n.pos.y, n.pos.z));
            if (!text_near(cull, n.pos.x + 4, n.pos.y - 4, 4, label.size(), false))
                continue;
            fmt::format_to(fmt::appender(out),
                           "<text x=\"{:.1f}\" y=\"{:.1f}\" font-family=\"{}\" font-size=\"4\" "
                           "fill=\"#555555\">{}</text>\n",
                           n.pos.x + 4, n.pos.y - 4, kFont, label);
            fmt::format_to(fmt::appender(out), "<circle cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"1\" fill=\"#555555\"/>\n",
                           n.pos.x, n.pos.y);
        }
    }
    if (o.gaps_and_sensors) {
        for (const Pose &p : gaps_)
            if (near(cull, p.pos, kGapReach))
                cross_line(out, p.pos, p.heading, 18, "#e65a14");
        for (Vec2 p : sensors_)
            if (near(cull, p, kSensorReach))
                fmt::format_to(fmt::appender(out), "<circle cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"5\" fill=\"#783ca0\"/>\n",
                               p.x, p.y);
    }
    put(out, o.extra);
    put(out, "</svg>\n");
    return fmt::to_string(out);
}

std::string plan_svg_culled(const Layout &l, const PlanSvgOptions &o, const std::optional<PlanRect> &cull) {
    return PlanDrawing(l, o, cull.has_value()).svg(o, cull);
}

std::size_t drawn_points(const Layout &l) {
    std::size_t n = 0;
    for (const Edge &e : l.edges) {
        if (const auto *a = std::get_if<Arc>(&e.geometry)) {
            (void)a;
            const double len = length(e.geometry);
            const double want = std::isfinite(len) ? std::ceil(len / 3) : 2;
            n += 1 + (want > 2 ? (want >= 100000 ? 100000 : static_cast<std::size_t>(want)) : 2);
        } else if (const auto *p = std::get_if<Polyline>(&e.geometry)) {
            n += p->points.size();
        } else {
            n += 2;
        }
    }
    return n;
}

} // namespace print

} // namespace cv::edit
