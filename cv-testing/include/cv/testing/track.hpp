#pragma once
// Builders for small test layouts: nodes, straight and arc edges laid in mm,
// turnouts, and short runs of pieces.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"

namespace cv::test {

inline Node node(std::string id, double x = 0, double y = 0, double z = 0) {
    return Node{std::move(id), {x, y, z}};
}

inline Edge straight(std::string id, std::string a, std::string b, Vec2 from, Vec2 to) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = Straight{from, to};
    e.length_mm = Vec2::distance(from, to);
    return e;
}

// A piece of the part "24188" with source index `index`, straight between
// two nodes and taking their heights.
inline Edge straight(std::string id, const Node &a, const Node &b, std::size_t index) {
    Edge e;
    e.id = std::move(id);
    e.a = a.id;
    e.b = b.id;
    e.geometry = Straight{a.pos.xy(), b.pos.xy()};
    e.length_mm = std::hypot(b.pos.x - a.pos.x, b.pos.y - a.pos.y);
    e.height_a = a.pos.z;
    e.height_b = b.pos.z;
    e.source.part_no = "24188";
    e.source.index = index;
    return e;
}

// An edge of any geometry, as long as the geometry.
inline Edge edge(std::string id, std::string a, std::string b, Geometry g) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = std::move(g);
    e.length_mm = length(e.geometry);
    return e;
}

// An edge whose geometry does not matter.
inline Edge link(std::string id, std::string a, std::string b) {
    return straight(std::move(id), std::move(a), std::move(b), {0, 0}, {10, 0});
}

// An arc starting at `from` with heading `start_deg`, turning left for a
// positive sweep.
inline Edge arc(std::string id, std::string a, std::string b, Vec2 from, double start_deg,
                double radius, double sweep_deg) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    double side = sweep_deg >= 0 ? 1.0 : -1.0;
    Vec2 centre = from + dir(start_deg + 90.0 * side) * radius;
    e.geometry = Arc{centre, radius, start_deg, sweep_deg};
    e.length_mm = radius * std::abs(sweep_deg) * std::numbers::pi / 180.0;
    return e;
}

// End point of an arc edge made by `arc`.
inline Vec2 arc_end(const Edge &e) {
    return e.pose_at(e.length_mm).pos;
}

// Legs named leg0, leg1, … in the order given.
inline Turnout turnout(std::string id, std::string node, std::optional<EdgeEnd> toe,
                       std::vector<EdgeEnd> legs) {
    Turnout t;
    t.id = std::move(id);
    t.node = std::move(node);
    t.toe = std::move(toe);
    for (std::size_t i = 0; i < legs.size(); ++i)
        t.legs.push_back(Leg{"leg" + std::to_string(i), legs[i]});
    return t;
}

inline void add_node(Layout &l, std::string id, double x, double y, double z = 0) {
    l.nodes.push_back(node(std::move(id), x, y, z));
}

// A straight edge from node `a` to node `b`, both added at the ends.
inline Edge &add_straight(Layout &l, std::string id, std::string a, std::string b, Vec2 from,
                          Vec2 to) {
    add_node(l, a, from.x, from.y);
    add_node(l, b, to.x, to.y);
    l.edges.push_back(straight(std::move(id), std::move(a), std::move(b), from, to));
    return l.edges.back();
}

// An open end of flex track at `at`, its 100 mm edge running away in
// `heading` (degrees); the end `<id>:a` is listed as a track end.
inline void add_open_flex_end(Layout &l, const std::string &id, Vec2 at, double heading) {
    Vec2 far = at + dir(heading) * 100;
    l.nodes.push_back(node(id + ":a", at.x, at.y));
    l.nodes.push_back(node(id + ":b", far.x, far.y));
    Edge e = straight(id, id + ":a", id + ":b", at, far);
    e.source.part_no = "flex";
    l.edges.push_back(e);
    l.track_ends.push_back({id + ":a", false});
}

// `count` loose straights of 100 mm, each a piece of its own with an open
// end at both ends (piece "L<k>.1" on nodes "L<k>a" and "L<k>b", source
// index `first_index + k`), in rows of 100 from `origin`: `pitch` mm from
// one piece's start to the next, rows `row_step` mm apart (negative: below).
// The track ends stay sorted by node id, as the editor keeps them.
inline void add_loose_straights(Layout &l, int count, Vec2 origin, double pitch, double row_step,
                                std::size_t first_index) {
    for (int k = 0; k < count; ++k) {
        const double x = origin.x + (k % 100) * pitch, y = origin.y + (k / 100) * row_step;
        std::string id = "L";
        id += std::to_string(k);
        const Node a = node(id + "a", x, y), b = node(id + "b", x + 100, y);
        l.nodes.push_back(a);
        l.nodes.push_back(b);
        l.edges.push_back(straight(id + ".1", a, b, first_index + static_cast<std::size_t>(k)));
        l.track_ends.push_back({a.id, false});
        l.track_ends.push_back({b.id, false});
    }
    std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                     [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
}

// An arc as `arc` makes it, its nodes added at both ends.
inline Edge &add_arc(Layout &l, std::string id, std::string a, std::string b, Vec2 from,
                     double start_deg, double radius, double sweep_deg) {
    Edge e = arc(std::move(id), std::move(a), std::move(b), from, start_deg, radius, sweep_deg);
    Vec2 end = arc_end(e);
    add_node(l, e.a, from.x, from.y);
    add_node(l, e.b, end.x, end.y);
    l.edges.push_back(std::move(e));
    return l.edges.back();
}

// Straights along x through nodes n1, n2, … at the given heights (mm),
// `step` mm apart; edge ei runs from node ni to node ni+1.
inline Layout profile_run(const std::vector<double> &z, double step = 188) {
    Layout l;
    for (std::size_t i = 0; i < z.size(); ++i)
        add_node(l, "n" + std::to_string(i + 1), step * static_cast<double>(i), 0, z[i]);
    for (std::size_t i = 0; i + 1 < z.size(); ++i) {
        const double x = step * static_cast<double>(i);
        Edge e =
            straight("e" + std::to_string(i + 1), "n" + std::to_string(i + 1),
                     "n" + std::to_string(i + 2), {x, 0}, {step * static_cast<double>(i + 1), 0});
        e.length_mm = step;
        e.height_a = z[i];
        e.height_b = z[i + 1];
        l.edges.push_back(std::move(e));
    }
    return l;
}

// n straight pieces e1 … en of 100 mm along x from n0 to nn, open at both ends.
inline Layout chain(std::size_t n) {
    Layout l;
    l.name = "chain";
    for (std::size_t i = 0; i <= n; ++i)
        l.nodes.push_back(node("n" + std::to_string(i), 100.0 * static_cast<double>(i)));
    for (std::size_t i = 1; i <= n; ++i)
        l.edges.push_back(straight("e" + std::to_string(i), l.nodes[i - 1], l.nodes[i], i));
    l.track_ends.push_back({"n0", false});
    l.track_ends.push_back({"n" + std::to_string(n), false});
    return l;
}

// The middle of the box around the nodes of `edges`, mm.
inline Vec2 middle_of(const Layout &l, const std::vector<std::string> &edges) {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const std::string &id : edges)
        if (const Edge *e = edge_by_id(l, id))
            for (const std::string *n : {&e->a, &e->b})
                if (const Node *node = node_by_id(l, *n)) {
                    x0 = std::min(x0, node->pos.x);
                    x1 = std::max(x1, node->pos.x);
                    y0 = std::min(y0, node->pos.y);
                    y1 = std::max(y1, node->pos.y);
                }
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

} // namespace cv::test
