#pragma once
// A plan of two modules facing at x = 1300 mm, for the tests that drive the
// programs over files: "Bf" (m1, standard H0-B96, a straight across it) and
// "Yard" (m2, standard H0-E96), each with one end plate 500 mm wide on the
// shared side; and a plate-profile file that makes H0-B96 480 mm wide.

#include <string_view>

#include "cv/layout/layout.hpp"

namespace cv::test {

inline Layout module_plan() {
    Layout l;
    l.name = "modules";
    auto board = [&](std::string module, double x0, double x1) {
        Board b;
        b.name = module;
        b.outline = {{x0, -250}, {x1, -250}, {x1, 250}, {x0, 250}};
        b.module = std::move(module);
        l.boards.push_back(std::move(b));
    };
    board("m1", 0, 1300);
    board("m2", 1300, 2600);
    auto module = [&](std::string id, std::string name, std::string standard, EndPlate p) {
        Module m;
        m.id = std::move(id);
        m.name = std::move(name);
        m.standard = std::move(standard);
        m.plates = {std::move(p)};
        l.modules.push_back(std::move(m));
    };
    EndPlate a;
    a.name = "A";
    a.a = {1300, -250};
    a.b = {1300, 250};
    EndPlate b = a;
    b.name = "B";
    std::swap(b.a, b.b);
    module("m1", "Bf", "H0-B96", a);
    module("m2", "Yard", "H0-E96", b);
    l.nodes = {Node{"n1", {0, 0, 0}}, Node{"n2", {1300, 0, 0}}};
    Edge e;
    e.id = "p1";
    e.a = "n1";
    e.b = "n2";
    e.geometry = Straight{{0, 0}, {1300, 0}};
    e.length_mm = 1300;
    l.edges.push_back(std::move(e));
    l.track_ends = {{"n1", false}, {"n2", false}};
    return l;
}

inline constexpr std::string_view kNarrowB96Profiles =
    R"({"format_version":1,"standard":"FREMO H0","source":"test","bed_top_mm":104,)"
    R"("profiles":[{"name":"H0-B96","width_mm":480,"tracks":[0],"rail_height_mm":1300}]})";

} // namespace cv::test
