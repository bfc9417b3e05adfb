#include "cv/mesh/mesh.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace cv::mesh {

namespace {

template <class F> Mesh map_points(const Mesh &m, F f) {
    Mesh out;
    out.points.reserve(m.points.size());
    for (const Point &p : m.points)
        out.points.push_back(f(p));
    out.triangles = m.triangles;
    return out;
}

// The key that orders doubles as IEEE 754's total order does: -NaN, -inf,
// ..., -0, +0, ..., +inf, +NaN.
std::int64_t total_order_key(double d) {
    auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// The same mapping undoes itself: it keeps the sign bit.
double from_total_order_key(std::int64_t k) {
    return std::bit_cast<double>(total_order_key(std::bit_cast<double>(k)));
}

double cross(const PlanPoint &o, const PlanPoint &a, const PlanPoint &b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The convex polygon of the points extreme along x, y, x + y and x - y,
// counter-clockwise. A point that it holds with a margin far above the
// rounding of the turn tests is inside the hull of all points and is no
// corner of it.
class Inner {
  public:
    explicit Inner(const std::vector<PlanPoint> &pts) {
        if (pts.size() < 16)
            return;
        // Outward directions counter-clockwise: the points extreme along
        // them follow the hull counter-clockwise.
        constexpr double dirs[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                       {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
        std::array<PlanPoint, 8> best{};
        std::array<double, 8> reach{};
        reach.fill(-std::numeric_limits<double>::infinity());
        for (const PlanPoint &p : pts)
            for (int d = 0; d < 8; ++d) {
                double v = dirs[d][0] * p[0] + dirs[d][1] * p[1];
                if (v > reach[d]) {
                    reach[d] = v;
                    best[d] = p;
                }
            }
        for (const PlanPoint &p : best)
            if (corners_.empty() || corners_.back() != p)
                corners_.push_back(p);
        while (corners_.size() > 1 && corners_.front() == corners_.back())
            corners_.pop_back();
        if (corners_.size() < 3)
            corners_.clear();
    }

    bool holds(const PlanPoint &p) const {
        if (corners_.empty())
            return false;
        for (std::size_t i = 0; i < corners_.size(); ++i) {
            const PlanPoint &a = corners_[i], &b = corners_[(i + 1) % corners_.size()];
            const double ux = b[0] - a[0], uy = b[1] - a[1], vx = p[0] - a[0], vy = p[1] - a[1];
            const double turn = ux * vy - uy * vx;
            if (!(turn > 1e-9 * (std::abs(ux * vy) + std::abs(uy * vx))))
                return false;
        }
        return true;
    }

  private:
    std::vector<PlanPoint> corners_;
};

} // namespace

Mesh Mesh::to_z_up_mm(UpAxis up, double s) const {
    switch (up) {
    case UpAxis::ZUp:
        return map_points(*this, [s](const Point &p) {
            return Point{s * p[0], s * p[1], s * p[2]};
        });
    case UpAxis::YUp:
        return map_points(*this, [s](const Point &p) {
            return Point{s * p[0], -s * p[2], s * p[1]};
        });
    case UpAxis::YUpLeftHanded:
        break;
    }
    Mesh out = map_points(*this, [s](const Point &p) {
        return Point{s * p[0], s * p[2], s * p[1]};
    });
    for (Triangle &t : out.triangles)
        std::swap(t[1], t[2]);
    return out;
}

Point Mesh::size() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (const Point &p : points)
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(p[k]))
                continue;
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

PlanPoint Mesh::foot_centre(double tolerance) const {
    double low = std::numeric_limits<double>::infinity();
    for (const Point &p : points)
        if (!std::isnan(p[2]))
            low = std::min(low, p[2]);
    double sx = 0, sy = 0;
    std::size_t n = 0;
    for (const Point &p : points)
        if (p[2] <= low + tolerance) {
            sx += p[0];
            sy += p[1];
            ++n;
        }
    double d = n == 0 ? 1.0 : static_cast<double>(n);
    return {sx / d, sy / d};
}

Mesh Mesh::translated(const Point &o) const {
    return map_points(*this, [&o](const Point &p) {
        return Point{p[0] + o[0], p[1] + o[1], p[2] + o[2]};
    });
}

Mesh Mesh::stood_up() const {
    return map_points(*this, [](const Point &p) { return Point{p[0], -p[2], p[1]}; });
}

Mesh Mesh::turned(double degrees) const {
    double a = degrees * std::numbers::pi / 180.0;
    double c = std::cos(a), s = std::sin(a);
    return map_points(*this, [c, s](const Point &p) {
        return Point{p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2]};
    });
}

Mesh Mesh::prism(double width, double depth, double height, bool round) {
    const double a = width / 2, b = depth / 2;
    std::vector<PlanPoint> outline;
    if (round) {
        for (int k = 0; k < 48; ++k) {
            // The angle in degrees first, then converted, so that the
            // quarter points fall where a viewer expects them.
            double t = (k * 7.5) * std::numbers::pi / 180.0;
            outline.push_back({a * std::cos(t), b * std::sin(t)});
        }
    } else {
        outline = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
    }
    const auto n = static_cast<std::uint32_t>(outline.size());
    Mesh m;
    m.points.reserve(2 * n + 2);
    for (const PlanPoint &p : outline)
        m.points.push_back({p[0], p[1], 0.0});
    for (const PlanPoint &p : outline)
        m.points.push_back({p[0], p[1], height});
    m.points.push_back({0.0, 0.0, 0.0});
    m.points.push_back({0.0, 0.0, height});
    m.triangles.reserve(4 * n);
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint32_t o = j + 1 == n ? 0 : j + 1;
        m.triangles.push_back({j, o, n + o});
        m.triangles.push_back({j, n + o, n + j});
        m.triangles.push_back({2 * n + 1, n + j, n + o});
        m.triangles.push_back({2 * n, o, j});
    }
    return m;
}

std::vector<PlanPoint> Mesh::footprint() const {
    std::vector<PlanPoint> finite;
    finite.reserve(points.size());
    for (const Point &p : points)
        if (std::isfinite(p[0]) && std::isfinite(p[1]))
            finite.push_back({p[0], p[1]});
    // Sorted by their keys in IEEE 754's total order, computed once; points
    // well inside the hull of the extreme ones are no corner and need no
    // sorting.
    const Inner inner(finite);
    std::vector<std::pair<std::int64_t, std::int64_t>> keys;
    keys.reserve(finite.size());
    for (const PlanPoint &p : finite)
        if (!inner.holds(p))
            keys.emplace_back(total_order_key(p[0]), total_order_key(p[1]));
    std::sort(keys.begin(), keys.end());
    std::vector<PlanPoint> pts;
    pts.reserve(keys.size());
    for (const auto &[kx, ky] : keys) {
        PlanPoint p{from_total_order_key(kx), from_total_order_key(ky)};
        if (pts.empty() || pts.back()[0] != p[0] || pts.back()[1] != p[1])
            pts.push_back(p);
    }
    if (pts.size() < 3)
        return pts;
    // Andrew's monotone chain: the lower hull, then the upper one in the
    // same list; points that make no left turn are dropped.
    std::vector<PlanPoint> h;
    h.reserve(pts.size() + 1);
    for (const PlanPoint &p : pts) {
        while (h.size() >= 2 && cross(h[h.size() - 2], h.back(), p) <= 0)
            h.pop_back();
        h.push_back(p);
    }
    h.pop_back();
    const std::size_t k = h.size();
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) {
        while (h.size() >= k + 2 && cross(h[h.size() - 2], h.back(), *it) <= 0)
            h.pop_back();
        h.push_back(*it);
    }
    h.pop_back();
    return h;
}

namespace formats {

void fan(std::span<const std::uint32_t> c, std::vector<Triangle> &triangles) {
    for (std::size_t i = 2; i < c.size(); ++i)
        triangles.push_back({c[0], c[i - 1], c[i]});
}

Status check_indices(const Mesh &mesh) {
    const std::size_t n = mesh.points.size();
    for (const Triangle &t : mesh.triangles)
        if (t[0] >= n || t[1] >= n || t[2] >= n)
            return fail(kMissingPoint);
    return {};
}

} // namespace formats

} // namespace cv::mesh
