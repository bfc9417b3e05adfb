#pragma once
// A plan with a sculpted terrain grid whose heights vary as a real grid's
// do: what the layout file writes many heights a line.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv::test {

// Two joined straights and an `nx` × `ny` grid of 5 mm cells, heights in
// tenths of a mm up to ±300 mm.
inline Layout sculpted_plan(std::size_t nx, std::size_t ny) {
    Layout l;
    l.name = "hills";
    l.nodes = {node("a", 0, 0), node("b", 300, 0), node("c", 600, 0)};
    l.edges = {straight("e1", "a", "b", {0, 0}, {300, 0}), straight("e2", "b", "c", {300, 0}, {600, 0})};
    Sculpt s;
    s.origin = {-100, -100};
    s.cell_mm = 5;
    s.nx = nx;
    s.ny = ny;
    s.tenths.resize(nx * ny);
    for (std::size_t i = 0; i < s.tenths.size(); ++i)
        s.tenths[i] = static_cast<std::int32_t>((i * 7919) % 6001) - 3000;
    l.terrain.emplace().sculpt = std::move(s);
    return l;
}

// Bytes a layout file with `heights` grid heights stays under when it
// writes them packed (digits and a comma each, and the rest of the plan);
// one height a line takes over 13 bytes each.
inline std::uintmax_t packed_file_bound(std::size_t heights) {
    return 6 * static_cast<std::uintmax_t>(heights) + 64 * 1024;
}

} // namespace cv::test
