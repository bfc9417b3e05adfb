#pragma once
// Which edges the ground of a layout can read. The ground, its mesh, the
// trees and the poles look at track only near the boards' grid, the
// forests, the roads and the profiles, and at a few edges by name or by
// node; an edit to any other edge leaves them as they were, so the ground
// part leaves such edges out and a move of a piece far from all of it
// keeps the ground.

#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::terrain {

class GroundReach {
  public:
    explicit GroundReach(const Layout &l);
    // Whether building the ground of `l` may read `e`, one of its edges.
    bool reads(const Edge &e) const;

  private:
    bool every_edge_ = false; // a bound that is no number: nothing is left out
    bool any_area_ = false;
    double lo_x_ = 0, lo_y_ = 0, hi_x_ = 0, hi_y_ = 0; // mm, grown by the reach
    std::vector<std::string_view> nodes_;              // sorted: where the ground reads the graph
    std::vector<std::string_view> named_;              // sorted: edges pole lines name
};

} // namespace cv::terrain
