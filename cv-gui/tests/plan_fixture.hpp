#pragma once
// Small plans for the drawn-plan and painter tests.

#include <numbers>
#include <string>

#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::test::plans {

inline Edge straight(std::string id, std::string a, std::string b, Vec2 from, Vec2 to,
                     std::size_t piece = 1, std::string part = "2200") {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = Straight{from, to};
    e.length_mm = Vec2::distance(from, to);
    e.source.index = piece;
    e.source.part_no = std::move(part);
    return e;
}

inline void add_node(Layout &l, std::string id, Vec2 at) {
    l.nodes.push_back({std::move(id), {at.x, at.y, 0}});
}

// Two pieces: a straight (piece 1, edges s1 and s2 meeting at n1) and a
// straight of piece 2 from n2; two flex edges meeting at n4.
inline Layout pieces_layout() {
    Layout l;
    l.name = "pieces";
    add_node(l, "n0", {0, 0});
    add_node(l, "n1", {100, 0});
    add_node(l, "n2", {200, 0});
    add_node(l, "n3", {300, 0});
    add_node(l, "n4", {300, 100});
    add_node(l, "n5", {300, 200});
    l.edges.push_back(straight("s1", "n0", "n1", {0, 0}, {100, 0}, 1));
    l.edges.push_back(straight("s2", "n1", "n2", {100, 0}, {200, 0}, 1));
    l.edges.push_back(straight("t1", "n2", "n3", {200, 0}, {300, 0}, 2));
    l.edges.push_back(straight("f1", "n3", "n4", {300, 0}, {300, 100}, 0, "flex"));
    l.edges.push_back(straight("f2", "n4", "n5", {300, 100}, {300, 200}, 0, "flex"));
    return l;
}

// A two-leg turnout at n0: a straight leg and a curved one, one piece.
inline Layout turnout_layout() {
    Layout l;
    add_node(l, "n0", {0, 0});
    add_node(l, "n1", {188.3, 0});
    const double r = 437.5, sweep = 24.3;
    Arc arc{{0, r}, r, 0, sweep};
    Vec2 far = pose_at(Geometry{arc}, r * sweep * std::numbers::pi / 180).pos;
    add_node(l, "n2", far);
    l.edges.push_back(straight("w.1", "n0", "n1", {0, 0}, {188.3, 0}, 7, "24611"));
    Edge c;
    c.id = "w.2";
    c.a = "n0";
    c.b = "n2";
    c.geometry = arc;
    c.length_mm = length(c.geometry);
    c.source = {7, "24611", std::nullopt, ""};
    l.edges.push_back(c);
    Turnout t;
    t.id = "w";
    t.node = "n0";
    t.legs = {{"straight", {"w.1", End::A}}, {"curve", {"w.2", End::A}}};
    t.positions = {{"straight", 0, {}}, {"curve", 1, {}}};
    t.default_position = "straight";
    l.turnouts.push_back(t);
    return l;
}

} // namespace cv::gui::test::plans
