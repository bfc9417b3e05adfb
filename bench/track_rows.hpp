#pragma once
// Rows of straight track for the benchmarks of the windows beside the plan:
// `rows` rows of 100 straights of 200 mm, 60 mm apart, joined along each
// row, five parts of one system.

#include <string>

#include "cv/layout/layout.hpp"

namespace bench {

inline cv::Layout rows_of_track(int rows) {
    cv::Layout l;
    l.name = "bench";
    const char *parts[] = {"24188", "24172", "24236", "24130", "24229"};
    auto node = [](int row, int i) { return "n" + std::to_string(row) + "_" + std::to_string(i); };
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i <= 100; ++i)
            l.nodes.push_back(cv::Node{node(row, i), {i * 200.0, row * 60.0, 0}});
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < 100; ++i) {
            cv::Edge e;
            e.id = "e" + std::to_string(row) + "_" + std::to_string(i);
            e.a = node(row, i);
            e.b = node(row, i + 1);
            e.geometry = cv::Straight{{i * 200.0, row * 60.0}, {(i + 1) * 200.0, row * 60.0}};
            e.length_mm = 200;
            e.source.part_no = parts[(row + i) % 5];
            l.edges.push_back(std::move(e));
        }
    return l;
}

} // namespace bench
