#include "cv/layout/terrain/water.hpp"

#include <algorithm>

namespace cv::terrain {

std::vector<Reach> reach_levels(const std::vector<WaterPiece> &pieces,
                                const std::vector<std::optional<StepLevel>> &assignments,
                                double base_level_mm) {
    std::size_t n = std::min(pieces.size(), assignments.size());
    std::vector<Reach> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Reach r;
        r.outline = pieces[i].outline;
        r.sides = pieces[i].sides;
        if (const auto &a = assignments[i]) {
            r.step = a->step;
            r.level_mm = a->level_mm;
        } else {
            r.level_mm = base_level_mm;
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace cv::terrain
