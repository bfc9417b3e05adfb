#pragma once
// `project` (geom.hpp) on a shape's 2 mm samples and true length, taken
// once, for callers that project many points onto the same shapes.

#include <vector>

#include "cv/layout/geom.hpp"

namespace cv {

// `project(g, p)` is `project_samples(sample_points(g, 2.0), length(g), p)`.
Projection project_samples(const std::vector<Vec2> &samples_2mm, double true_length, Vec2 p);

} // namespace cv
