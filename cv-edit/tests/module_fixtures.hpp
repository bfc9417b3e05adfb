#pragma once
// Small modular layouts for the module tests: rectangular boards, modules
// with or without a standard, and straight track across them.

#include <string>
#include <utility>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv::test {

// A board of module `module` with corners (x0, y0)–(x1, y1), counter-clockwise.
inline Board module_board(std::string module, double x0, double y0, double x1, double y1) {
    Board b;
    b.name = module + " board";
    b.outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    b.module = std::move(module);
    return b;
}

inline Module module_record(std::string id, std::string standard = "", std::string name = "") {
    Module m;
    m.id = std::move(id);
    m.name = name.empty() ? m.id : std::move(name);
    m.standard = std::move(standard);
    return m;
}

inline EndPlate plate(std::string name, Vec2 a, Vec2 b, std::string profile = "", bool joint = false) {
    EndPlate p;
    p.name = std::move(name);
    p.a = a;
    p.b = b;
    p.profile = std::move(profile);
    p.joint = joint;
    return p;
}

inline Building building(std::string id, Vec2 pos, double heading = 0) {
    Building b;
    b.id = std::move(id);
    b.pos = pos;
    b.heading = heading;
    return b;
}

inline Drawing drawing_of(std::vector<Vec2> points) {
    Drawing d;
    d.points = std::move(points);
    return d;
}

// One module "m1" ("Bf", standard `standard`) on the board 0…1300 × −250…250
// with the straight piece t1 across it from x = 0 to x = 1300, open at both ends.
inline Layout one_module(std::string standard = "H0-B96") {
    Layout l;
    l.boards.push_back(module_board("m1", 0, -250, 1300, 250));
    l.modules.push_back(module_record("m1", std::move(standard), "Bf"));
    Edge &t = add_straight(l, "t1.1", "a", "b", {0, 0}, {1300, 0});
    t.source.part_no = "24130";
    t.source.index = 1;
    l.track_ends = {{"a", false}, {"b", false}};
    return l;
}

} // namespace cv::test
