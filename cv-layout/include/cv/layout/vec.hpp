#pragma once
// Plan and space vectors, poses and the angle conventions of the layout:
// millimetres, degrees, heading 0 along +x and 90 along +y, positive turns
// to the left.

#include <cmath>
#include <numbers>

namespace cv {

struct Vec2 {
    double x = 0;
    double y = 0;

    double length() const { return std::hypot(x, y); }
    static double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
    double dot(Vec2 o) const { return x * o.x + y * o.y; }

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
    friend Vec2 operator*(double k, Vec2 a) { return {a.x * k, a.y * k}; }
    bool operator==(const Vec2 &) const = default;
};

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;

    Vec2 xy() const { return {x, y}; }
    bool operator==(const Vec3 &) const = default;
};

// A plan position with a heading in degrees. Written as {"pos", "heading"},
// the form the layout file readers own.
struct Pose {
    Vec2 pos;
    double heading = 0;
    bool operator==(const Pose &) const = default;
};

inline double deg_to_rad(double deg) {
    return deg * std::numbers::pi / 180.0;
}
inline double rad_to_deg(double rad) {
    return rad * 180.0 / std::numbers::pi;
}

// Unit vector of a heading in degrees.
inline Vec2 dir(double heading_deg) {
    double r = deg_to_rad(heading_deg);
    return {std::cos(r), std::sin(r)};
}

// Heading of a direction, in (-180, 180].
inline double heading_of(Vec2 d) {
    return rad_to_deg(std::atan2(d.y, d.x));
}

// Difference of two headings reduced into (-180, 180]; headings themselves
// are never normalised.
inline double heading_diff(double a_deg, double b_deg) {
    double d = std::fmod(a_deg - b_deg, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

} // namespace cv
