#pragma once
// Small plans for the design-rule and check tests: nodes, straight and arc
// edges laid in mm.

#include <cmath>
#include <numbers>
#include <string>

#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::test {

inline void add_node(Layout &l, std::string id, double x, double y, double z = 0) {
    l.nodes.push_back(Node{std::move(id), {x, y, z}});
}

// A straight edge from node `a` to node `b`, both added at the ends.
inline Edge &add_straight(Layout &l, std::string id, std::string a, std::string b, Vec2 from, Vec2 to) {
    add_node(l, a, from.x, from.y);
    add_node(l, b, to.x, to.y);
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = Straight{from, to};
    e.length_mm = Vec2::distance(from, to);
    l.edges.push_back(std::move(e));
    return l.edges.back();
}

// An arc leaving `from` at heading `start_deg`, turning left for a positive sweep.
inline Edge &add_arc(Layout &l, std::string id, std::string a, std::string b, Vec2 from, double start_deg,
                     double radius, double sweep_deg) {
    double side = sweep_deg >= 0 ? 1.0 : -1.0;
    Vec2 centre = from + dir(start_deg + 90.0 * side) * radius;
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = Arc{centre, radius, start_deg, sweep_deg};
    e.length_mm = radius * std::abs(sweep_deg) * std::numbers::pi / 180.0;
    Vec2 end = e.pose_at(e.length_mm).pos;
    add_node(l, e.a, from.x, from.y);
    add_node(l, e.b, end.x, end.y);
    l.edges.push_back(std::move(e));
    return l.edges.back();
}

inline const tracklib::Library &library() { return tracklib::Library::global(); }

} // namespace cv::test
