/*
 * Models a cable car as a rope of points from one station over its masts to the other. The ground
 * lookup feeds the station and mast heights of cable_rope_line; the resulting line then answers
 * for positions along the rope, from which cabins are hung and clearance is tested. Position on
 * the rope is a fraction t from 0 at the first station to 1 at the second. Fittings scale with the
 * layout's factor k.
 */
#include "cv/layout/cable_car.hpp"

#include <algorithm>
#include <cmath>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/ground_cache.hpp"

namespace cv {

namespace {

// Rope samples and clearance steps; the span comes from the file.
constexpr u64 kMaxRopeSamples = 100000;

u64 steps_for(double length, double step) {
    return std::clamp<u64>(saturate_cast<u64>(std::ceil(length / step)), 2, kMaxRopeSamples);
}

// An unset sampler reads as no height here, instead of being called.
std::optional<double> sample(const HeightSampler &s, Vec2 p) {
    return s ? s(p.x, p.y) : std::nullopt;
}

} // namespace

// Keeps a pointer to the layout, which must outlive this object.
CableGround::CableGround(const Layout &l) : l_(&l) {
    // Without a terrain the field would add nothing to the boards' tops but
    // the beds dug for the track.
    if (l.terrain)
        ground_ = shared_ground(l);
}

const HeightField *CableGround::field() const {
    return ground_ ? &ground_->field : nullptr;
}

// Terrain wins where it has a finite height; otherwise the first board in list order that contains
// the point decides, even if a later one is higher.
std::optional<double> CableGround::at(Vec2 p) const {
    if (ground_)
        if (std::optional<double> h = ground_->field.height_at(p); h && std::isfinite(*h))
            return h;
    for (const Board &b : l_->boards)
        if (outline_contains(b.outline, p))
            return b.z_mm;
    return std::nullopt;
}

// The sampler captures this object by pointer, so it must not be used after the object is gone.
HeightSampler CableGround::sampler() const {
    return [this](double x, double y) { return at({x, y}); };
}

Vec3 RopeLine::point_at(double t) const {
    if (points.empty())
        return {};
    if (points.size() == 1)
        return points.front();
    double segs = static_cast<double>(points.size() - 1);
    double u = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0) * segs;
    // Keeps t = 1 inside the last segment: with 5 points u becomes just under 4, so i is 3 and
    // points[i + 1] still exists.
    u = std::min(u, segs - 1e-9);
    std::size_t i = static_cast<std::size_t>(std::floor(u));
    double f = u - static_cast<double>(i);
    const Vec3 &a = points[i], &b = points[i + 1];
    // Each segment sags by a parabola that vanishes at its supports and is deepest halfway, at 3 %
    // of the plan distance: 27 mm on 900 mm.
    double s = Vec2::distance(a.xy(), b.xy());
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f,
            a.z + (b.z - a.z) * f - 0.12 * s * f * (1.0 - f)};
}

std::vector<Vec3> RopeLine::samples(double step_mm) const {
    u64 n = steps_for(span_mm, std::max(step_mm, 1.0));
    std::vector<Vec3> out;
    out.reserve(n + 1);
    for (u64 i = 0; i <= n; ++i)
        out.push_back(point_at(static_cast<double>(i) / static_cast<double>(n)));
    return out;
}

RopeLine cable_rope_line(const Layout &l, const CableCar &car, const HeightSampler &ground) {
    const double k = l.settings.scale_factor();
    // A height stored with the station wins over the ground; with neither, the station stands at
    // 0.
    auto base = [&](const CableStation &st) {
        if (st.z)
            return *st.z;
        return sample(ground, st.pos).value_or(0.0);
    };
    RopeLine r;
    r.first_pos = car.stations[0].pos;
    r.second_pos = car.stations[1].pos;
    r.first_z = base(car.stations[0]);
    r.second_z = base(car.stations[1]);
    r.span_mm = Vec2::distance(r.first_pos, r.second_pos);

    u64 n = 0;
    if (car.masts) {
        n = *car.masts;
    } else {
        // A span of 2000 mm at k = 1 gives ceil(2.22) - 1 = 2 masts. A zero span gives -1, which
        // the next line turns into none.
        double want = std::ceil(r.span_mm / (900.0 * k)) - 1.0; // a mast at least every 900·k
        n = want > 0 ? saturate_cast<u64>(want) : 0;
    }
    n = std::min(n, kMaxCableMasts);

    Vec3 start{r.first_pos.x, r.first_pos.y, r.first_z + 90.0 * k};
    Vec3 end{r.second_pos.x, r.second_pos.y, r.second_z + 90.0 * k};
    r.points.push_back(start);
    for (u64 j = 1; j <= n; ++j) {
        double f = static_cast<double>(j) / static_cast<double>(n + 1);
        Vec2 p = r.first_pos + (r.second_pos - r.first_pos) * f;
        double g = sample(ground, p).value_or(r.first_z + (r.second_z - r.first_z) * f);
        double line = start.z + (end.z - start.z) * f;
        // A mast lifts the rope above the straight line between the stations but never pulls it
        // below. With k = 1, ground at 200 and the line at 240, the rope passes at 260.
        double z = std::isnan(g) ? line : std::max(g + 60.0 * k, line);
        r.points.push_back({p.x, p.y, z});
        r.mast_feet.push_back({p.x, p.y, g});
    }
    r.points.push_back(end);
    return r;
}

std::vector<Cabin> cable_cabins_at(const Layout &l, const CableCar &car, const RopeLine &rope,
                                   double time_s) {
    const double k = l.settings.scale_factor();
    // Spans travelled since time 0; a NaN time counts as 0, and a very short rope as 1 mm long.
    double q = std::fmax(time_s, 0.0) * car.speed_mm_s / std::max(rope.span_mm, 1.0);
    if (!std::isfinite(q))
        q = 0;
    std::vector<double> ts;
    if (car.kind == CableKind::circulating) {
        u64 c = std::clamp<u64>(car.cabins, 1, kMaxCableCabins);
        for (u64 j = 0; j < c; ++j) {
            // A loop is two spans long, hence q / 2. With 4 cabins and q = 0.5, u is 0.25, 0.5,
            // 0.75 and 0, giving t of 0.5, 1, 0.5 and 0.
            double u = std::fmod(static_cast<double>(j) / static_cast<double>(c) + q / 2.0, 1.0);
            if (u < 0)
                u += 1.0;
            double e = 2.0 * u;
            ts.push_back(
                e <= 1.0 ? e : 2.0 - e); // out in the first half of the loop, back in the second
        }
    } else {
        double u = std::fmod(q, 2.0);
        if (u < 0)
            u += 2.0;
        // Two cabins run in opposition: at q = 1.25 one is on its way back at 0.75 and the other
        // at 0.25.
        double t = u <= 1.0 ? u : 2.0 - u;
        ts = {t, 1.0 - t};
    }
    std::vector<Cabin> out;
    for (double t : ts) {
        Vec3 p = rope.point_at(t);
        out.push_back({t, {p.x, p.y, p.z - 45.0 * k}});
    }
    return out;
}

std::vector<CableConflict> cable_clearance_conflicts(const Layout &l, const RopeLine &rope,
                                                     const HeightSampler &below) {
    const double k = l.settings.scale_factor();
    const double len = rope.span_mm;
    u64 n = steps_for(len, 20.0); // the 20 mm step is not scaled
    std::vector<CableConflict> out;
    for (u64 i = 0; i <= n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n);
        if (len * std::min(t, 1.0 - t) < 40.0 * k)
            continue; // near a station
        Vec3 p = rope.point_at(t);
        auto h = sample(below, p.xy());
        if (!h)
            continue;
        // 15·k above what is below, the 45·k a cabin hangs, half a cabin height 16·k.
        double d = (*h + 15.0 * k) + (45.0 * k - p.z) + 16.0 * k;
        if (!(d > 0))
            continue;
        // Samples close behind the last conflict join it. Its t moves on with each one, so a long
        // stretch stays a single conflict, while pos stays at the worst point.
        if (!out.empty() && len * (t - out.back().t) < 30.0 * k) {
            CableConflict &last = out.back();
            last.t = t;
            if (d > last.missing_mm) {
                last.pos = p.xy();
                last.missing_mm = d;
            }
        } else {
            out.push_back({p.xy(), t, d});
        }
    }
    return out;
}

} // namespace cv
