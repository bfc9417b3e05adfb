#pragma once
// A plain two-way turnout for tests: toe at the B end of its toe edge, legs
// "straight" and "turnout" leaving from the A ends of theirs, one position
// each.

#include <string>
#include <utility>

#include "cv/layout/layout.hpp"

namespace cv::test {

inline Turnout two_way_turnout(std::string id, std::string node, std::string toe, std::string straight,
                               std::string diverging) {
    Turnout t;
    t.id = std::move(id);
    t.node = std::move(node);
    t.toe = EdgeEnd{std::move(toe), End::B};
    t.legs = {Leg{"straight", EdgeEnd{std::move(straight), End::A}},
              Leg{"turnout", EdgeEnd{std::move(diverging), End::A}}};
    t.positions = {TurnoutPosition{"straight", 0, {}}, TurnoutPosition{"turnout", 1, {}}};
    return t;
}

} // namespace cv::test
