/*
 * Finds the nearest feature line a ray meets and the height there, and answers whether a board's
 * edge is free at a place. cast_ray passes over hits that give no height, so a farther line can
 * win; for board edges it relies on board_free_at to pass over the free ones.
 */
#include "cv/layout/terrain/ray_cast.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"

namespace cv {

namespace {

// fmod keeps the sign of v, so a negative rest is moved up: -10 with a period of 100 gives 90.
double wrap(double v, double period) {
    double r = std::fmod(v, period);
    return r < 0 ? r + period : r;
}

bool on_some_board(const Layout &l, Vec2 p) {
    return std::any_of(l.boards.begin(), l.boards.end(),
                       [&](const Board &b) { return outline_contains(b.outline, p); });
}

bool free_board_holds(const Layout &l, Vec2 p) {
    return std::any_of(l.boards.begin(), l.boards.end(), [&](const Board &b) {
        return outline_contains(b.outline, p) && board_free_at(b, p);
    });
}

} // namespace

// Does not check that p lies on the board; the nearest place on the outline is judged however far
// away p is.
bool board_free_at(const Board &b, Vec2 p) {
    if (b.free_edge)
        return true;
    if (!b.free_sides.empty())
        if (auto side = geom::nearest_ring_edge(b.outline, p))
            if (std::find(b.free_sides.begin(), b.free_sides.end(), *side) != b.free_sides.end())
                return true;
    if (!b.free_spans.empty()) {
        geom::Ring ring = geom::closed_ring_lengths(b.outline);
        double along = geom::nearest_on_polyline(ring.points, ring.lengths, p, false).along;
        double period = ring.perimeter > 1e-9 ? ring.perimeter : 1e-9;
        for (const auto &span : b.free_spans) {
            double f = span[0], t = span[1];
            // Must come before wrapping: on a perimeter of 4000, a span from 0 to 4000 would
            // shrink to the single place 0.
            if (std::abs(t - f) >= ring.perimeter)
                return true;
            double f2 = wrap(f, period), t2 = wrap(t, period);
            // A span may run over the ring's start: 3900 to 100 holds both 3950 and 50.
            bool in = t2 < f2 ? (along >= f2 || along <= t2) : (f2 <= along && along <= t2);
            if (in)
                return true;
        }
    }
    return false;
}

namespace terrain {

std::optional<RayHit> cast_ray(const CastContext &c, double x, double y, double dx, double dy) {
    std::optional<RayHit> held;
    if (!c.lines)
        return held;
    Vec2 o{x, y};
    Vec2 ray{c.length_mm * dx, c.length_mm * dy};
    for (const FeatureLine &f : *c.lines) {
        Vec2 s = f.b - f.a;
        double len = s.length();
        // dx, dy is taken as a unit vector; then the left side is len times the sine of the angle,
        // and lines too nearly parallel to the ray are skipped.
        if (!(len >= 1e-9) || std::abs(dy * s.x - dx * s.y) < c.min_sine * len)
            continue;
        auto hit = geom::segment_hit(o, ray, f.a, s);
        if (!hit)
            continue;
        double u = hit->s, v = hit->u;
        double d = c.length_mm * u;
        if (held && held->distance_mm <= d)
            continue;
        Vec2 p = f.a + s * v;
        double h = 0;
        switch (f.kind) {
        case FeatureKind::profile: {
            if (!c.profile_heights || f.profile >= c.profile_heights->size())
                continue;
            // v * len is the way along this piece, offset_mm where the piece starts: 300 + 0.4 *
            // 50 asks at 320.
            auto z = interpolate_points((*c.profile_heights)[f.profile], f.offset_mm + v * len,
                                        false);
            if (!z)
                continue;
            h = *z;
            break;
        }
        case FeatureKind::board_edge: {
            Vec2 to_mid = (f.a + f.b) * 0.5 - p;
            double dm = to_mid.length();
            // Shifts up to 0.5 mm towards the middle, away from corners where the nearest side is
            // ambiguous. The probe then steps off the edge, to the other side if the first lies on
            // no board.
            Vec2 moved = dm <= 0.5 ? p + to_mid : p + to_mid * (0.5 / dm);
            Vec2 nrm{-s.y / len, s.x / len};
            Vec2 probe = moved + nrm * 0.5;
            if (c.layout && !on_some_board(*c.layout, probe))
                probe = moved - nrm * 0.5;
            if (c.layout && free_board_holds(*c.layout, probe))
                continue;
            auto z = c.layout ? board_edge_height_at(*c.layout, probe) : std::nullopt;
            h = z ? *z : f.value;
            break;
        }
        case FeatureKind::fixed:
            h = f.value;
            break;
        }
        held = RayHit{p.x, p.y, d, h};
    }
    return held;
}

} // namespace terrain

} // namespace cv
