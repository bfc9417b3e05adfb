/*
 * Builds nodes, edges and turnouts with just the fields a test cares about, leaving the rest at
 * their defaults. The builders do not check that the nodes or edges they name exist, so a test can
 * also describe a broken layout.
 */
#pragma once
// Small builders for test layouts.

#include <string>

#include "cv/layout/layout.hpp"

namespace cv::test {

inline Node node(std::string id, double x = 0, double y = 0, double z = 0) {
    return Node{std::move(id), {x, y, z}};
}

inline Edge straight(std::string id, std::string a, std::string b, Vec2 from, Vec2 to) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = Straight{from, to};
    // The length is taken from the two points, so it always agrees with the geometry.
    e.length_mm = Vec2::distance(from, to);
    return e;
}

// An edge whose geometry does not matter.
inline Edge link(std::string id, std::string a, std::string b) {
    return straight(std::move(id), std::move(a), std::move(b), {0, 0}, {10, 0});
}

inline Turnout turnout(std::string id, std::string node, std::optional<EdgeEnd> toe,
                       std::vector<EdgeEnd> legs) {
    // Legs are named by position, "leg0", "leg1" and so on, and the toe may be empty.
    Turnout t;
    t.id = std::move(id);
    t.node = std::move(node);
    t.toe = std::move(toe);
    for (std::size_t i = 0; i < legs.size(); ++i)
        t.legs.push_back(Leg{"leg" + std::to_string(i), legs[i]});
    return t;
}

} // namespace cv::test
