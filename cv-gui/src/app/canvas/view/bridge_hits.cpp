/*
 * Hit-tests bridges by the distance from a plan point to the line sampled along each span, set
 * against half the kit's width; the layout-wide search keeps the best of these hits.
 */
#include "app/canvas/view/bridge_hits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/canvas/view/picks.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::gui::view {

double bridge_half_width(const Bridge &b) {
    const tracklib::Kit *kit = tracklib::kits::find_kit(b.kit.maker, b.kit.part_no);
    return kit ? kit->size_mm[1] / 2.0 : 25.0;
}

std::optional<BridgeHit> bridge_hit(const BridgeSpan &span, const Layout &l, Vec2 p,
                                    double radius, bool on_side) {
    const std::vector<Vec3> samples = span.sample(l, 10.0);
    // Stays infinite when there are fewer than two samples, so such a span is not hit at any
    // finite radius.
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const Vec2 a = samples[i].xy(), b = samples[i + 1].xy(), ab = b - a;
        // The floor on the divisor keeps a zero-length segment from dividing by zero; t is then 0
        // and the distance is to a.
        const double t = std::clamp((p - a).dot(ab) / std::max(ab.dot(ab), 1e-9), 0.0, 1.0);
        d = std::min(d, Vec2::distance(p, a + ab * t));
    }
    const double w = bridge_half_width(span.bridge);
    // With w 25 and radius 5, the side test takes d from 20 to 30, the band test d up to 30.
    const bool hit = on_side ? std::abs(d - w) <= radius : d <= radius + w;
    if (!hit)
        return std::nullopt;
    return BridgeHit{span.bridge.id, std::abs(d - w)};
}

std::optional<BridgeHit> bridge_at(const Layout &l, Vec2 p, double radius, bool on_side) {
    std::optional<BridgeHit> best;
    for (const BridgeSpan &span : bridge_spans(l))
        if (auto hit = bridge_hit(span, l, p, radius, on_side))
            if (!best || nearer(hit->distance, best->distance))
                best = std::move(hit);
    return best;
}

} // namespace cv::gui::view
