#pragma once
// Plans with a module for the module import, clipboard and plate tests.

#include <string>

#include "cv/layout/layout.hpp"
#include "plan_fixture.hpp"

namespace cv::gui::test::plans {

// Boards 0…7 in a row, each 400 × 300 mm from x = 500·i. Boards 2, 5 and 7
// carry the module "harbour" ("Harbour", standard H0-B96) and a straight
// "p<i>" each across their middle; board 0 carries "p0" and no module.
inline Layout harbour_plan() {
    Layout l;
    l.name = "harbour";
    Module m;
    m.id = "harbour";
    m.name = "Harbour";
    m.standard = "H0-B96";
    l.modules.push_back(m);
    for (std::size_t i = 0; i < 8; ++i) {
        const double x = 500.0 * double(i);
        Board b;
        b.outline = {{x, 0}, {x + 400, 0}, {x + 400, 300}, {x, 300}};
        if (i == 2 || i == 5 || i == 7)
            b.module = "harbour";
        l.boards.push_back(b);
        if (i == 0 || !b.module.empty()) {
            const std::string id = "p" + std::to_string(i);
            add_node(l, id + "a", {x + 100, 150});
            add_node(l, id + "b", {x + 300, 150});
            l.edges.push_back(
                straight(id, id + "a", id + "b", {x + 100, 150}, {x + 300, 150}, i + 1));
        }
    }
    return l;
}

} // namespace cv::gui::test::plans
