#pragma once
// How the track hangs together, edge by edge, without where it lies: the
// checks that follow only that keep a copy of it and run again when it
// differs. The copy is assigned member by member, so its texts keep their
// buffers from one run to the next.

#include <algorithm>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit::detail {

struct EdgeLinks {
    std::string id, a, b;
    double length_mm = 0; // runs and sections are measured against it

    static bool same(const std::vector<EdgeLinks> &kept, const std::vector<Edge> &edges) {
        return std::equal(kept.begin(), kept.end(), edges.begin(), edges.end(),
                          [](const EdgeLinks &s, const Edge &e) {
                              return s.length_mm == e.length_mm && s.a == e.a && s.b == e.b && s.id == e.id;
                          });
    }
    static void take(std::vector<EdgeLinks> &kept, const std::vector<Edge> &edges) {
        kept.resize(edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const Edge &e = edges[i];
            EdgeLinks &s = kept[i];
            s.id = e.id;
            s.a = e.a;
            s.b = e.b;
            s.length_mm = e.length_mm;
        }
    }
};

} // namespace cv::edit::detail
