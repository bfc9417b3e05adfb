#pragma once
// Edges near a point, for callers that measure many points against the
// track: a grid of square cells, each listing in ascending order the edges whose
// 2 mm samples' box, widened by the reach, meets it. An edge with a
// coordinate that is not finite, or whose box would fill too many cells, is
// listed for every point, as is every edge for a point or a reach that is
// not finite. Edges left out of a point's list are farther from it than
// the reach (measured by `project`), so asking the listed edges in order
// finds what asking every edge in order finds. mm.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

class EdgeGrid {
  public:
    struct Shape {
        std::size_t edge = 0;      // index into the layout's edges
        std::vector<Vec2> samples; // `sample_points(geometry, 2.0)`
        double length = 0;         // `length(geometry)`
    };

    // Of the edges `edges` (indices into `l.edges`, ascending).
    EdgeGrid(const Layout &l, const std::vector<std::size_t> &edges, double reach);

    // Calls `f(const Shape &)` for the edges that may lie within the reach
    // of `p`, in ascending order.
    template <class F> void near(Vec2 p, F &&f) const {
        const std::vector<std::size_t> &cell = cell_at(p);
        if (&cell == &everything_) {
            for (const Shape &s : shapes_)
                f(s);
            return;
        }
        std::size_t i = 0, j = 0;
        while (i < cell.size() || j < always_.size()) {
            if (j == always_.size() || (i < cell.size() && cell[i] < always_[j]))
                f(shapes_[cell[i++]]);
            else
                f(shapes_[always_[j++]]);
        }
    }

  private:
    std::int64_t cell(double v) const;
    static std::uint64_t key(std::int64_t column, std::int64_t row);
    // The listed shapes of `p`'s cell besides `always_`, or `everything_`.
    const std::vector<std::size_t> &cell_at(Vec2 p) const;

    std::vector<Shape> shapes_;
    std::vector<std::size_t> always_;     // shapes listed for every point
    std::vector<std::size_t> everything_; // stands for all of them
    std::vector<std::size_t> none_;
    double cell_ = 0;                                                   // mm
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_; // by column and row
};

} // namespace cv
