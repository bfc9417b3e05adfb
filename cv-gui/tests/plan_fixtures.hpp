#pragma once
// Small plans for the editor's tests.

#include <string>

#include "cv/layout/edit.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::test {

// n straight pieces e1 … en of 100 mm along x from n0 to nn, open at both
// ends; `gap_after` mm between the pieces instead of a shared node (0: joined).
inline Layout chain(std::size_t n, double gap_after = 0) {
    Layout l;
    l.name = "chain";
    double x = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        Node a{"n" + std::to_string(i - 1) + (gap_after > 0 && i > 1 ? "b" : ""), Vec3{x, 0, 0}};
        if (gap_after == 0 && i > 1)
            a.id = "n" + std::to_string(i - 1);
        else
            l.nodes.push_back(a);
        Node b{"n" + std::to_string(i), Vec3{x + 100, 0, 0}};
        l.nodes.push_back(b);
        Edge e;
        e.id = "e" + std::to_string(i);
        e.a = a.id;
        e.b = b.id;
        e.geometry = Straight{a.pos.xy(), b.pos.xy()};
        e.length_mm = 100;
        e.source.part_no = "24188";
        e.source.index = i;
        l.edges.push_back(std::move(e));
        x += 100 + gap_after;
    }
    tidy_nodes(l);
    return l;
}

} // namespace cv::gui::test
