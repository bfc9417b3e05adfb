#pragma once
// Track edges the benchmarks build by hand.

#include <string>
#include <utility>

#include "cv/layout/track.hpp"

namespace bench {

inline cv::Edge straight(std::string id, std::string a, std::string b, cv::Vec2 from, cv::Vec2 to) {
    cv::Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = cv::Straight{from, to};
    e.length_mm = cv::Vec2::distance(from, to);
    return e;
}

} // namespace bench
