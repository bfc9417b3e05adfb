/*
 * Fills a grid with ground heights by casting rays from its nodes to lines of known height and
 * blending what they hit. profile_field first turns profiles, board edges, portals and, in one
 * mode, contours and height points into such lines. If a frame profile gives a direction, directed
 * combines rays along and across it at the nodes on a board. Otherwise undirected averages eight
 * ray pairs on a coarse grid, and the nodes between are interpolated. Nodes outside the boards
 * stay NaN.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/profile_points.hpp"
#include "cv/layout/terrain/ray_cast.hpp"
#include "cv/layout/terrain/water.hpp"
#include "ground_build.hpp"

namespace cv::terrain {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The height found by one pair of opposite rays. span is the distance between the two hits and
// tells undirected how far to trust the result.
struct Blend {
    double h = 0;
    double span = 0;
    std::optional<RayHit> ahead, behind;
};

std::optional<Blend> pair_blend(const CastContext &c, Vec2 p, Vec2 d) {
    Blend b;
    b.ahead = cast_ray(c, p.x, p.y, d.x, d.y);
    b.behind = cast_ray(c, p.x, p.y, -d.x, -d.y);
    if (b.ahead && b.behind) {
        double d1 = b.ahead->distance_mm, d2 = b.behind->distance_mm;
        b.span = d1 + d2;
        // Weights are crossed so that the nearer hit counts more: height 0 at 10 mm ahead and 40
        // at 30 mm behind give (10 * 40 + 30 * 0) / 40 = 10. With both hits at the point itself,
        // the height ahead is taken to avoid dividing by zero.
        b.h = d1 + d2 < 1e-9 ? b.ahead->height_mm
                             : (d1 * b.behind->height_mm + d2 * b.ahead->height_mm) / (d1 + d2);
        return b;
    }
    const auto &one = b.ahead ? b.ahead : b.behind;
    if (!one)
        return std::nullopt;
    // A lone hit keeps its height but counts as if a second lay equally far on the other side.
    b.span = 2 * one->distance_mm;
    b.h = one->height_mm;
    return b;
}

// The across blend at a hit of an along ray, else the hit's own height.
double across_at(const CastContext &c, const RayHit &h, Vec2 across) {
    auto b = pair_blend(c, {h.x, h.y}, across);
    return b ? b->h : h.height_mm;
}

// Adds the along and across blends and takes off a2, the across blends at the along hits,
// themselves blended along. This removes the part counted twice: on a line met by the along ray,
// x->h and a2 cancel and the line's own height remains. With 50 along, 40 across and a2 at 45 the
// result is 45.
double directed(const CastContext &c, Vec2 p, Vec2 dir) {
    Vec2 across{-dir.y, dir.x};
    auto a = pair_blend(c, p, dir);
    auto x = pair_blend(c, p, across);
    if (!a && !x)
        return kNaN;
    if (!a)
        return x->h;
    if (!x)
        return a->h;
    double a2 = 0;
    if (a->ahead && a->behind) {
        double d1 = a->ahead->distance_mm, d2 = a->behind->distance_mm;
        double c1 = across_at(c, *a->ahead, across), c2 = across_at(c, *a->behind, across);
        a2 = d1 + d2 < 1e-9 ? c1 : (d1 * c2 + d2 * c1) / (d1 + d2);
    } else {
        a2 = across_at(c, a->ahead ? *a->ahead : *a->behind, across);
    }
    return a->h + x->h - a2;
}

// Eight pairs 22.5 degrees apart cover the full circle. The fourth power favours short spans
// strongly: 100 mm weighs 16 times as much as 200. The floor s keeps a span near 0 from making the
// weight infinite.
double undirected(const CastContext &c, Vec2 p, double s) {
    double sw = 0, swh = 0;
    for (int k = 0; k < 8; ++k) {
        double ang = k * std::numbers::pi / 8;
        auto b = pair_blend(c, p, {std::cos(ang), std::sin(ang)});
        if (!b)
            continue;
        double w = 1 / std::pow(std::max(b->span, s), 4);
        sw += w;
        swh += w * b->h;
    }
    return sw > 0 ? swh / sw : kNaN;
}

} // namespace

std::optional<std::vector<double>> profile_field(const Layout &l, const Terrain &t, std::size_t nx,
                                                 std::size_t ny, double x0, double y0, double c) {
    if (std::none_of(t.profiles.begin(), t.profiles.end(), usable_profile))
        return std::nullopt;
    // The first usable frame profile settles the matter. If its two ends coincide it gives no
    // direction, later ones are not tried, and the undirected mode is used.
    std::optional<Vec2> dir;
    for (const Profile &p : t.profiles)
        if (p.frame && usable_profile(p)) {
            Vec2 d = p.points.back() - p.points.front();
            if (d.length() > 1e-9)
                dir = d * (1 / d.length());
            break;
        }
    double s = std::abs(c);
    double k = terrain_scale_factor(l);

    auto samples = track_samples(l, 5.0);
    // Runs parallel to t.profiles, as lines refer to it by profile index. A profile without
    // heights therefore still gets an empty entry.
    std::vector<std::vector<ProfilePoint>> merged;
    merged.reserve(t.profiles.size());
    for (const Profile &p : t.profiles)
        merged.push_back(p.heights.empty()
                             ? std::vector<ProfilePoint>{}
                             : merge_fixed_heights(l, p.heights,
                                                   line_fixed_points(l, p.points, samples)));

    std::vector<FeatureLine> lines;
    for (std::size_t pi = 0; pi < t.profiles.size(); ++pi) {
        const Profile &p = t.profiles[pi];
        if (!usable_profile(p))
            continue;
        std::vector<double> cum = geom::cumulative_lengths(p.points);
        for (std::size_t m = 0; m + 1 < p.points.size(); ++m)
            lines.push_back({p.points[m], p.points[m + 1], FeatureKind::profile, 0, pi, cum[m]});
    }
    for (const Board &b : l.boards) {
        std::size_t n = b.outline.size();
        if (n <= 2)
            continue;
        for (std::size_t m = 0; m < n; ++m)
            lines.push_back({b.outline[m], b.outline[(m + 1) % n], FeatureKind::board_edge, b.z_mm,
                             0, 0});
    }
    for (const PortalPlacement &p : tunnel_portals(l)) {
        // A line across the tunnel mouth, set above the portal's top so that the ground there is
        // drawn over the opening. With width 60 and k = 1 it reaches 65 to each side, or as far as
        // a longer cliff.
        double e = std::max(p.width_mm / 2 + 35 * k, p.cliff_mm ? *p.cliff_mm : 0.0);
        Vec2 u = cv::dir(p.heading + 90.0);
        lines.push_back({p.pos - u * e, p.pos + u * e, FeatureKind::fixed,
                         p.z_mm + p.height_mm + 20 * k, 0, 0});
    }
    if (!dir) {
        for (const Contour &ct : t.contours)
            for (std::size_t m = 0; m + 1 < ct.points.size(); ++m)
                lines.push_back(
                    {ct.points[m], ct.points[m + 1], FeatureKind::fixed, ct.height_mm, 0, 0});
        // A single point would be missed by nearly all rays, so it becomes a square with sides of
        // two cells.
        for (const HeightPoint &h : t.points) {
            Vec2 q[4] = {{h.x - s, h.y - s}, {h.x + s, h.y - s}, {h.x + s, h.y + s}, {h.x - s, h.y + s}};
            for (int m = 0; m < 4; ++m)
                lines.push_back({q[m], q[(m + 1) % 4], FeatureKind::fixed, h.height_mm, 0, 0});
        }
    }
    CastContext ctx;
    ctx.lines = &lines;
    // Twice the grid's width plus height, which is more than its diagonal, so a ray from one
    // corner can reach the other.
    ctx.length_mm = 2.0 * static_cast<double>(nx + ny) * s;
    ctx.min_sine = dir ? 0.5 : 1e-6;
    ctx.profile_heights = &merged;
    ctx.layout = &l;

    grid::Frame f{{x0, y0}, c, nx, ny};
    std::vector<double> out(nx * ny, kNaN);
    std::vector<std::uint8_t> on(nx * ny, 0);
    for (const Board &b : l.boards)
        if (b.outline.size() > 2)
            for_nodes_inside(f, b.outline, [&](std::size_t n) { on[n] = 1; });
    if (dir) {
        for (std::size_t n = 0; n < out.size(); ++n)
            if (on[n])
                out[n] = directed(ctx, f.pos(n), *dir);
        return out;
    }
    // Each third column and row, plus the last ones, so that the nodes between have a corner on
    // both sides. For nx = 8 the columns are 0, 3, 6 and 7.
    auto coarse = [&](std::size_t i, std::size_t j) {
        return (i % 3 == 0 || i + 1 == nx) && (j % 3 == 0 || j + 1 == ny);
    };
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i)
            if (on[i + j * nx] && coarse(i, j))
                out[i + j * nx] = undirected(ctx, f.pos(i, j), s);
    // Needs the coarse pass finished, as it reads its four corners from there. Column 4 lies
    // between 3 and 6 with fx = 1/3, so corners of 30 and 60 give 40.
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            std::size_t n = i + j * nx;
            if (!on[n] || coarse(i, j))
                continue;
            std::size_t i0 = i - i % 3, i1 = std::min(i0 + 3, nx - 1);
            std::size_t j0 = j - j % 3, j1 = std::min(j0 + 3, ny - 1);
            if (i + 1 == nx)
                i0 = i1 = i;
            if (j + 1 == ny)
                j0 = j1 = j;
            double v00 = out[i0 + j0 * nx], v10 = out[i1 + j0 * nx];
            double v01 = out[i0 + j1 * nx], v11 = out[i1 + j1 * nx];
            // A corner off the board is still NaN. Near the board's edge the node is then cast in
            // full instead of spreading that NaN.
            if (std::isfinite(v00) && std::isfinite(v10) && std::isfinite(v01) &&
                std::isfinite(v11)) {
                double fx = i1 == i0 ? 0.0 : static_cast<double>(i - i0) / static_cast<double>(i1 - i0);
                double fy = j1 == j0 ? 0.0 : static_cast<double>(j - j0) / static_cast<double>(j1 - j0);
                out[n] = (1 - fy) * ((1 - fx) * v00 + fx * v10) + fy * ((1 - fx) * v01 + fx * v11);
            } else {
                out[n] = undirected(ctx, f.pos(i, j), s);
            }
        }
    return out;
}

} // namespace cv::terrain
