#pragma once
// What the sheets and pictures need of the plan drawing beyond its public
// form.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/edit/plan_svg.hpp"

namespace cv::edit::print {

// What a drawing of one plan places besides its track, found once: the
// labels, the open ends through a map of the nodes, the gaps and sensors
// through one of the edges, and for culled drawings the box of each edge's
// track. Every page of a grid draws from one. Holds `l` by reference: the
// layout outlives it and stays unchanged.
class PlanDrawing {
  public:
    // `o`'s choice of what is drawn holds for every `svg` of it; `culled`
    // keeps the track boxes that culled drawings test.
    PlanDrawing(const Layout &l, const PlanSvgOptions &o, bool culled);
    // The drawing in `o`'s window, size and extra text; with `cull`, what
    // lies well outside it is left out.
    std::string svg(const PlanSvgOptions &o, const std::optional<PlanRect> &cull) const;

  private:
    const Layout &layout_;
    std::vector<PlanRect> track_boxes_; // per edge, of its 3 mm samples
    std::vector<PartLabel> labels_;
    std::vector<Vec2> open_ends_; // in the order `open_end_nodes` lists them
    std::vector<Pose> gaps_;
    std::vector<Vec2> sensors_;
};

// `plan_svg`, leaving out what lies well outside `cull`: a sheet of a
// large plan at 1:1 then holds only its own part of the plan.
std::string plan_svg_culled(const Layout &l, const PlanSvgOptions &o, const std::optional<PlanRect> &cull);

// How many track points the drawing holds (its 3 mm samples), counted
// without sampling.
std::size_t drawn_points(const Layout &l);

// Drawings beyond this many points are refused by the producers that can
// fail: their text alone would run into gigabytes.
inline constexpr std::size_t kMaxDrawnPoints = 20'000'000;

} // namespace cv::edit::print
