#pragma once
// The near-miss search that the plan merge runs for open ends it could not join.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::merge {

// An open end of one of the plans being merged.
struct OpenEnd {
    std::string plan;
    Vec3 pos;
    double heading = 0;
    bool operator==(const OpenEnd &) const = default;
};

// Index of the nearest candidate that is not used, belongs to another plan,
// lies within 100 mm in height and closer than `tolerance` in the plan; the
// first on equal distances. `used` has one flag per candidate (missing flags
// count as unused).
std::optional<std::size_t> nearest_open_end(std::span<const OpenEnd> candidates,
                                            const std::vector<bool> &used, const OpenEnd &end,
                                            double tolerance);

} // namespace cv::merge
