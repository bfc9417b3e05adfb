/*
 * Answers questions about one edge of track by distance along it: plan pose, height, slope and
 * sampled points. Plan queries first rescale the distance to the geometry's own length, while
 * heights and slopes work on the edge's stated length. Heights follow a straight line, or a cubic
 * curve once either end has a slope of its own.
 */
#include "cv/layout/track.hpp"

#include <algorithm>
#include <cmath>

namespace cv {

Edge::Edge(const Edge &) = default;
Edge::Edge(Edge &&) noexcept = default;
Edge &Edge::operator=(const Edge &) = default;
Edge &Edge::operator=(Edge &&) noexcept = default;
Edge::~Edge() = default;
bool Edge::operator==(const Edge &) const = default;

double Edge::geometry_length() const {
    return length(geometry);
}

// The stated length may differ from that of the drawn geometry. With 200 stated and 198 drawn, s =
// 100 maps to 99, so both ends still meet.
double Edge::geometry_distance(double s) const {
    double g = geometry_length();
    if (length_mm > kZeroLength && std::abs(g - length_mm) > kZeroLength)
        return s * g / length_mm;
    return s;
}

Pose Edge::pose_at(double s) const { return cv::pose_at(geometry, geometry_distance(s)); }

Pose Edge::pose_at(double s, const std::optional<EndShift> &shift) const {
    Pose p = pose_at(s);
    if (shift) {
        // The shift fades from a at the start to b at the far end: a quarter of the way along it
        // is 0.75 a + 0.25 b. The heading is left as it was.
        double f = length_mm > kZeroLength ? std::clamp(s / length_mm, 0.0, 1.0) : 0.0;
        p.pos = p.pos + shift->a * (1.0 - f) + shift->b * f;
    }
    return p;
}

namespace {

struct HermiteEnds {
    double m0, m1;
};

// An end without its own slope takes the mean slope. Callers must have ruled out a length of zero
// first.
HermiteEnds end_slopes(const Edge &e) {
    double mean = (e.height_b - e.height_a) / e.length_mm;
    return {e.slope_a.value_or(mean), e.slope_b.value_or(mean)};
}

} // namespace

double Edge::height_at(double s) const {
    double L = length_mm, ha = height_a, hb = height_b;
    if (!(L > kZeroLength))
        return ha;
    double t = std::clamp(s / L, 0.0, 1.0);
    if (!slope_a && !slope_b)
        return ha + t * (hb - ha);
    auto [m0, m1] = end_slopes(*this);
    double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite curve: it meets both end heights and has the slopes m0 and m1 there. The
    // slopes are per mm, hence the factor L.
    return (2 * t3 - 3 * t2 + 1) * ha + (t3 - 2 * t2 + t) * L * m0 + (-2 * t3 + 3 * t2) * hb +
           (t3 - t2) * L * m1;
}

double Edge::slope_at(double s) const {
    double L = length_mm;
    if (!(L > kZeroLength))
        return 0;
    if (!slope_a && !slope_b)
        return (height_b - height_a) / L;
    double t = std::clamp(s / L, 0.0, 1.0);
    auto [m0, m1] = end_slopes(*this);
    double t2 = t * t;
    // The derivative of the curve in height_at, so the two must change together. Rising 10 over
    // 100 mm with level ends, the slope at the middle is 0.15 against a mean of 0.1.
    return (6 * t2 - 6 * t) * (height_a - height_b) / L + (3 * t2 - 4 * t + 1) * m0 +
           (3 * t2 - 2 * t) * m1;
}

double Edge::max_slope() const {
    double L = length_mm;
    if (!(L > kZeroLength))
        return 0;
    if (!slope_a && !slope_b)
        return std::abs(height_b - height_a) / L;
    double best = 0;
    // Looks at nine even points, both ends and the middle included.
    for (int k = 0; k <= 8; ++k)
        best = std::max(best, std::abs(slope_at(k * L / 8)));
    return best;
}

Vec3 Edge::point_3d_at(double s) const {
    Pose p = pose_at(s);
    return {p.pos.x, p.pos.y, height_at(s)};
}

std::size_t Edge::range_steps(double from, double to, double step) const {
    if (std::holds_alternative<Straight>(geometry))
        return 1;
    // Steps below 0.1 count as 0.1, and the result lies between 1 and 100000. A range of 250 at
    // step 100 gives 3.
    const double want = std::ceil(std::abs(to - from) / std::max(step, 0.1));
    if (want >= 100000)
        return 100000;
    return want >= 1 ? static_cast<std::size_t>(want) : 1;
}

// Both ends are included, and a range with from beyond to is walked backwards.
std::vector<Vec3> Edge::sample_range(double from, double to, double step) const {
    const std::size_t n = range_steps(from, to, step);
    std::vector<Vec3> out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        out.push_back(
            point_3d_at(from + static_cast<double>(i) * (to - from) / static_cast<double>(n)));
    return out;
}

// The part before the first dot: "T1.a" gives "T1", and an id without a dot is returned whole.
std::string_view piece_id_of(std::string_view id) {
    auto dot = id.find('.');
    return dot == std::string_view::npos ? id : id.substr(0, dot);
}

} // namespace cv
