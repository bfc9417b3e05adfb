#pragma once
// Bridges under the pointer: the band a placed bridge draws along its
// track run, as wide as its kit, and which band a point hits.

#include <optional>
#include <string>

#include "cv/layout/bridges.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::view {

// Half the kit's width; 25 mm for a kit the library does not have.
double bridge_half_width(const Bridge &b);

struct BridgeHit {
    std::string id;
    double distance = 0; // from the nearer side line of the band
    bool operator==(const BridgeHit &) const = default;
};
// Anywhere on the band or within the radius of it, or with `on_side`
// within the radius of one of its side lines.
std::optional<BridgeHit> bridge_hit(const BridgeSpan &span, const Layout &l, Vec2 p,
                                    double radius, bool on_side);
// The hit nearest its side line; the earlier bridge on ties.
std::optional<BridgeHit> bridge_at(const Layout &l, Vec2 p, double radius, bool on_side);

} // namespace cv::gui::view
