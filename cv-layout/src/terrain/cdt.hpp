#pragma once
// A constrained Delaunay triangulation of plan points with exact predicates,
// the one place that sees CGAL. Vertices are numbered in order of creation;
// vertices that crossing constraints create are numbered after all others,
// when the faces are read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::terrain {

class Cdt {
  public:
    Cdt();
    ~Cdt();
    Cdt(const Cdt &) = delete;
    Cdt &operator=(const Cdt &) = delete;

    // The vertex at p, made when there is none; none for a coordinate that
    // is not finite or lies beyond ±1e12 mm (CGAL's predicates stop on NaN),
    // or past 2^32 − 1 vertices. `fresh` tells a new vertex from an old one.
    std::optional<std::uint32_t> insert(Vec2 p, bool *fresh = nullptr);
    // A constraint edge; crossing constraints are split where they cross.
    void constrain(std::uint32_t a, std::uint32_t b);

    // Numbers every vertex (crossing vertices last) and gives the finite
    // faces counter-clockwise. None past 2^32 − 1 vertices.
    std::optional<std::vector<std::array<std::uint32_t, 3>>> faces();
    // Positions by number; valid after `faces`.
    const std::vector<Vec2> &positions() const { return positions_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<Vec2> positions_;
};

} // namespace cv::terrain
