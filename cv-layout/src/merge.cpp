#include "cv/layout/merge.hpp"

#include <cmath>

namespace cv::merge {

std::optional<std::size_t> nearest_open_end(std::span<const OpenEnd> candidates,
                                            const std::vector<bool> &used, const OpenEnd &end,
                                            double tolerance) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const OpenEnd &c = candidates[i];
        if (i < used.size() && used[i])
            continue;
        if (c.plan == end.plan || !(std::abs(c.pos.z - end.pos.z) < 100.0))
            continue;
        double d = Vec2::distance(c.pos.xy(), end.pos.xy());
        if (!(d < tolerance))
            continue;
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

} // namespace cv::merge
