#pragma once
// A position on the track graph, as the trains file stores it for placed
// consists and placed road vehicles.

#include <string>

#include "cv/layout/control.hpp"

namespace cv {

struct TrackPos {
    std::string edge;
    double offset_mm = 0; // nominal distance from the edge's end A
    Dir heading = Dir::AtoB;
    bool operator==(const TrackPos &) const = default;
};

} // namespace cv
