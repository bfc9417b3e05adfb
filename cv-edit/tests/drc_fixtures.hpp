#pragma once
// Small plans for the design-rule and check tests: nodes, straight and arc
// edges laid in mm.

#include <cmath>
#include <numbers>
#include <stdexcept>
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

// Straights along x through nodes n1, n2, … at the given heights (mm),
// `step` mm apart; edge ei runs from node ni to node ni+1.
inline Layout profile_run(const std::vector<double> &z, double step = 188) {
    Layout l;
    for (std::size_t i = 0; i < z.size(); ++i)
        add_node(l, "n" + std::to_string(i + 1), step * static_cast<double>(i), 0, z[i]);
    for (std::size_t i = 0; i + 1 < z.size(); ++i) {
        Edge e;
        e.id = "e" + std::to_string(i + 1);
        e.a = "n" + std::to_string(i + 1);
        e.b = "n" + std::to_string(i + 2);
        e.geometry = Straight{{step * static_cast<double>(i), 0}, {step * static_cast<double>(i + 1), 0}};
        e.length_mm = step;
        e.height_a = z[i];
        e.height_b = z[i + 1];
        l.edges.push_back(std::move(e));
    }
    return l;
}

} // namespace cv::test

namespace cv::test {

inline tracklib::PartEntry part(std::string no, std::string description = "", double len = 188) {
    tracklib::PartEntry e;
    e.part_no = std::move(no);
    e.description = std::move(description);
    tracklib::PartDef d;
    d.points = {{0, 0, 180, true}, {len, 0, 0, true}};
    d.roads = {{"straight", 0, 1, {tracklib::SegStraight{len}}, std::nullopt}};
    e.def = d;
    return e;
}

inline tracklib::SystemFile system_file(std::string id, std::string name, std::vector<tracklib::PartEntry> parts,
                                        double gauge = 16.5, bool bedding = false) {
    tracklib::SystemFile f;
    f.format_version = 1;
    f.id = std::move(id);
    f.system = std::move(name);
    f.gauge_mm = gauge;
    f.bedding = bedding;
    f.parts = std::move(parts);
    return f;
}

// "Open" (no bed): 2200 straight, F900 flex of 900 mm pieces, old 2199 the
// same as 2200; "Bedded": 2200 and 2201; "Narrow" (9 mm): n1.
inline const tracklib::Library &small_library() {
    static const tracklib::Library lib = [] {
        tracklib::PartEntry flex = part("F900", "Flex 900");
        flex.def->max_len_mm = 900;
        tracklib::PartEntry old = part("2199", "old straight");
        old.same_as = "open:2200";
        old.def.reset();
        std::vector<tracklib::SystemFile> files{
            system_file("open", "Open", {part("2200", "Straight; 188 mm"), flex, old}),
            system_file("bedded", "Bedded", {part("2200", "Bedded straight"), part("2201", "Bedded short")}, 16.5, true),
            system_file("narrow", "Narrow", {part("n1", "Narrow straight")}, 9),
        };
        auto r = tracklib::Library::resolve(std::move(files));
        if (!r.ok())
            throw std::runtime_error(r.error().text());
        return std::move(*r);
    }();
    return lib;
}

} // namespace cv::test
