#include "cv/layout/terrain/grade.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace cv::grade {

namespace {
constexpr double kBlendSlackMm = 1e-6;
constexpr double kShortestStretchMm = 1e-6;
} // namespace

std::vector<RunPoint> profile_points(const Layout &l, const std::vector<std::string> &nodes,
                                     const std::vector<double> &distances,
                                     const std::vector<BlendSpan> &blends) {
    std::size_t n = std::min(nodes.size(), distances.size());
    std::vector<RunPoint> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string &id = nodes[i];
        double d = distances[i];
        RunPoint p;
        auto lock = std::find_if(l.height_locks.begin(), l.height_locks.end(),
                                 [&](const HeightLock &h) { return h.node == id; });
        if (lock != l.height_locks.end()) {
            p.tangent = lock->tangent;
            p.locked = lock->locked;
        }
        for (std::size_t b = 0; b < blends.size(); ++b) {
            // A NaN distance fails both comparisons and lies in no blend.
            if (blends[b].start_mm - kBlendSlackMm <= d && d <= blends[b].end_mm + kBlendSlackMm) {
                p.blend = b;
                break;
            }
        }
        p.node = id;
        p.distance_mm = d;
        if (const Node *node = node_by_id(l, id))
            p.z_mm = node->pos.z;
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::vector<Stretch>>
subtract_stretches(const std::vector<std::vector<Stretch>> &stretches,
                   const std::vector<std::vector<Stretch>> &removals) {
    std::size_t n = std::min(stretches.size(), removals.size());
    std::vector<std::vector<Stretch>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Stretch> cur = stretches[i];
        for (const auto &[a, b] : removals[i]) {
            std::vector<Stretch> next;
            next.reserve(cur.size() + 1);
            for (const auto &[s, e] : cur) {
                Stretch before{s, std::min(e, a)};
                Stretch after{std::max(s, b), e};
                if (before.second - before.first > kShortestStretchMm)
                    next.push_back(before);
                if (after.second - after.first > kShortestStretchMm)
                    next.push_back(after);
            }
            cur = std::move(next);
        }
        if (cur.size() > 1)
            std::stable_sort(cur.begin(), cur.end(), [](const Stretch &x, const Stretch &y) {
                // Total order: -0 before +0, NaN kept apart from the numbers.
                return std::strong_order(x.first, y.first) < 0;
            });
        out.push_back(std::move(cur));
    }
    return out;
}

} // namespace cv::grade
