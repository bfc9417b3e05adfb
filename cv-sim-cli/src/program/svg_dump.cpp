#include "program/svg_dump.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "cv/base/xml_escape.hpp"
#include "cv/layout/geom.hpp"

namespace cv::program {

namespace {

std::string point_list(const std::vector<Vec2> &pts) {
    std::string out;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i)
            out.push_back(' ');
        out += fmt::format("{:.1f},{:.1f}", pts[i].x, pts[i].y);
    }
    return out;
}

struct Extent {
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    void add(const Vec2 &p) {
        if (!std::isnan(p.x)) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
        }
        if (!std::isnan(p.y)) {
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    }
};

} // namespace

std::string svg_dump(const Layout &layout, const std::vector<SvgMark> &marks, bool labels) {
    Extent ext;
    for (const Edge &e : layout.edges)
        for (const Vec2 &p : sample_points(e.geometry, 10.0))
            ext.add(p);
    for (const Drawing &d : layout.drawings)
        for (const Vec2 &p : d.points)
            ext.add(p);
    for (const Board &b : layout.boards)
        for (const Vec2 &p : b.outline)
            ext.add(p);
    // An axis without any number gets the default frame of 0 to 100.
    if (!(ext.min_x <= ext.max_x)) {
        ext.min_x = 0;
        ext.max_x = 100;
    }
    if (!(ext.min_y <= ext.max_y)) {
        ext.min_y = 0;
        ext.max_y = 100;
    }
    const double x0 = ext.min_x - 50, y0 = ext.min_y - 50;
    const double w = (ext.max_x - ext.min_x) + 100, h = (ext.max_y - ext.min_y) + 100;

    std::string out;
    out += fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"{:.1f} {:.1f} {:.1f} {:.1f}\" width=\"{:.0f}\" "
        "height=\"{:.0f}\">\n",
        x0, y0, w, h, w * 0.5, h * 0.5);
    out += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"#fafafa\"/>\n", x0,
                       y0, w, h);
    for (const Board &b : layout.boards)
        out += fmt::format("<polygon points=\"{}\" fill=\"#f3e6cc\" stroke=\"#a0855b\" stroke-width=\"3\"/>\n",
                           point_list(b.outline));
    for (const Drawing &d : layout.drawings)
        out += fmt::format("<{} points=\"{}\" fill=\"#e4e4e4\" stroke=\"#999\" stroke-width=\"2\"/>\n",
                           d.closed ? "polygon" : "polyline", point_list(d.points));

    std::set<std::string, std::less<>> turnout_edges;
    for (const Turnout &t : layout.turnouts)
        for (const Leg &leg : t.legs)
            turnout_edges.insert(leg.end.edge);
    for (const Edge &e : layout.edges) {
        out += fmt::format("<polyline points=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"6\" "
                           "stroke-linecap=\"butt\"><title>{} ({}, {:.1f} mm)</title></polyline>\n",
                           point_list(sample_points(e.geometry, 5.0)),
                           turnout_edges.count(e.id) ? "#c0392b" : "#34495e", escape_xml(e.id),
                           escape_xml(e.source.part_no), e.length_mm);
        if (labels) {
            const Pose mid = pose_at(e.geometry, e.length_mm / 2);
            out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"14\" fill=\"#555\">{}</text>\n",
                               mid.pos.x, mid.pos.y - 8, escape_xml(e.source.part_no));
        }
    }
    for (const Node &n : layout.nodes)
        out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"4\" fill=\"#27ae60\"><title>{}</title></circle>\n",
                           n.pos.x, n.pos.y, escape_xml(n.id));
    for (const Turnout &t : layout.turnouts) {
        const Node *n = node_by_id(layout, t.node);
        if (!n)
            continue;
        out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"10\" fill=\"none\" stroke=\"#c0392b\" "
                           "stroke-width=\"3\"><title>{} {}</title></circle>\n",
                           n->pos.x, n->pos.y, escape_xml(t.id), escape_xml(t.part_no));
        if (labels)
            out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"16\" fill=\"#c0392b\">{}</text>\n",
                               n->pos.x + 12, n->pos.y + 24, escape_xml(t.id));
    }
    for (const SvgMark &m : marks)
        out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"14\" fill=\"none\" stroke=\"#e67e22\" "
                           "stroke-width=\"4\"><title>{}</title></circle>\n",
                           m.x, m.y, escape_xml(m.title));
    out += "</svg>\n";
    return out;
}

} // namespace cv::program
