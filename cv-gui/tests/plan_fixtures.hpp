#pragma once
// Small plans built in code for the view tests.

#include <string>

#include "cv/layout/layout.hpp"

namespace cv::gui::test {

inline Node node_at(std::string id, double x, double y, double z = 0) {
    Node n;
    n.id = std::move(id);
    n.pos = Vec3{x, y, z};
    return n;
}

inline Edge edge_of(std::string id, std::string a, std::string b, Geometry g) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.length_mm = length(g);
    e.geometry = std::move(g);
    return e;
}

// A straight edge with its two nodes added to the layout.
inline Edge &add_straight(Layout &l, const std::string &id, Vec2 from, Vec2 to) {
    l.nodes.push_back(node_at(id + ".a", from.x, from.y));
    l.nodes.push_back(node_at(id + ".b", to.x, to.y));
    l.edges.push_back(edge_of(id, id + ".a", id + ".b", Straight{from, to}));
    return l.edges.back();
}

} // namespace cv::gui::test
