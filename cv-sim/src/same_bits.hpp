#pragma once
// Equality of numbers bit for bit, for what is taken over from an earlier
// build only when it was made from exactly the same input: signed zeros and
// NaNs are told apart, as a result could tell them apart.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <variant>

#include "cv/layout/geom.hpp"
#include "cv/layout/track.hpp"

namespace cv::sim {

inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool same_bits(Vec2 a, Vec2 b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y);
}
inline bool same_bits(const std::optional<double> &a, const std::optional<double> &b) {
    return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}

inline bool same_shape(const Geometry &a, const Geometry &b) {
    if (a.index() != b.index())
        return false;
    if (const auto *s = std::get_if<Straight>(&a)) {
        const auto &t = std::get<Straight>(b);
        return same_bits(s->from, t.from) && same_bits(s->to, t.to);
    }
    if (const auto *r = std::get_if<Arc>(&a)) {
        const auto &q = std::get<Arc>(b);
        return same_bits(r->centre, q.centre) && same_bits(r->radius, q.radius) &&
               same_bits(r->start_deg, q.start_deg) && same_bits(r->sweep_deg, q.sweep_deg);
    }
    const auto &p = std::get<Polyline>(a).points, &q = std::get<Polyline>(b).points;
    return p.size() == q.size() &&
           std::equal(p.begin(), p.end(), q.begin(), [](Vec2 x, Vec2 y) { return same_bits(x, y); });
}

// Every member equal, and the numbers bit for bit.
inline bool same_edge(const Edge &a, const Edge &b) {
    return a == b && same_shape(a.geometry, b.geometry) && same_bits(a.length_mm, b.length_mm) &&
           same_bits(a.height_a, b.height_a) && same_bits(a.height_b, b.height_b) &&
           same_bits(a.slope_a, b.slope_a) && same_bits(a.slope_b, b.slope_b);
}

} // namespace cv::sim
