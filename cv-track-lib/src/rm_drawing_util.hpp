#pragma once
// Small helpers on drawn roads shared by the drawing steps.

#include <cmath>

#include "cv/tracklib/rm_drawing.hpp"

namespace cv::tracklib::rmlib {

// Road ends closer than this meet (mm).
inline constexpr double kJoinMm = 0.05;

// Into [0, 360).
inline double wrap360(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0)
        r += 360.0;
    return r >= 360.0 ? 0.0 : r;
}

inline End other(End e) {
    return e == End::A ? End::B : End::A;
}

inline Vec2 end_pos(const DrawnRoad &d, End e) {
    return e == End::A ? d.a.pos : d.b.pos;
}

inline bool end_connect(const DrawnRoad &d, End e) {
    return e == End::A ? d.connect_a : d.connect_b;
}

// The heading pointing out of the piece at that end.
inline double outward_heading(const DrawnRoad &d, End e) {
    return e == End::A ? d.a.heading + 180 : d.b.heading;
}

inline void move_road(DrawnRoad &d, Vec2 by) {
    d.a.pos = d.a.pos + by;
    d.b.pos = d.b.pos + by;
}

} // namespace cv::tracklib::rmlib
