/*
 * Turns a flex track edit into a polyline in millimetres and measures the result. shape() is the
 * hub: a radius without pins goes to the fixed-radius solver, which integrates curvature along an
 * arc, while other edits become a chain of cubic segments that are sampled and joined. measure()
 * runs shape() and reads length, tightest radius, grade and piece count off the points.
 * exact_curve() works the other way, giving the pins and handle lengths that reproduce a known
 * straight or arc. In the pose pairs taken here, the far end's heading points back into the gap,
 * so travel there is that heading plus 180°.
 */
#include "cv/layout/flex_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

Vec2 rotate(Vec2 p, double deg) {
    Vec2 d = dir(deg);
    return {p.x * d.x - p.y * d.y, p.x * d.y + p.y * d.x};
}

// Drops every point closer than 1e-9 mm to the point before it.
void merge_close_points(std::vector<Vec2> &pts) {
    // Each point is compared with the last one kept, so a run of tiny steps still yields a point
    // once it has moved far enough. The earlier of two close points wins.
    std::vector<Vec2> out;
    out.reserve(pts.size());
    for (Vec2 p : pts)
        if (out.empty() || Vec2::distance(out.back(), p) >= kZeroLength)
            out.push_back(p);
    pts = std::move(out);
}

// Joins the two ends with straight leads and one arc, or with an S of two arcs when the ends are
// parallel. Arcs are built in a local frame, starting at the origin with heading 0, then rotated
// by h0 and moved into place. An unset easement means "ease if it fits"; true insists on it and
// false forbids it.
Result<std::vector<Vec2>> fixed_radius_with(const EndPose &s, const EndPose &e, double r,
                                            std::optional<bool> easement) {
    if (!(r > 0) || !std::isfinite(r))
        return fail(fmt::format("radius {} must be a positive number", r));
    const double h0 = s.heading;
    // Direction of travel on arrival, the reverse of the end's own heading.
    const double he = heading_diff(e.heading + 180.0, 0);
    const double turn = heading_diff(he, h0);
    const Vec2 start{s.x, s.y}, end{e.x, e.y};
    const double dx = e.x - s.x, dy = e.y - s.y;

    if (std::abs(turn) < 0.05) {
        double fwd = dx * std::cos(deg_to_rad(h0)) + dy * std::sin(deg_to_rad(h0));
        if (!(fwd > 0))
            return fail("the end lies behind the start");
        // cos(h0 + 90°) = −sin h0 and sin(h0 + 90°) = cos h0, written so that
        // axis-aligned track gives round numbers in the messages.
        double side = -dx * std::sin(deg_to_rad(h0)) + dy * std::cos(deg_to_rad(h0));
        if (std::abs(side) < 0.05)
            return std::vector<Vec2>{start, end};
        // Two equal arcs of angle a shift the track sideways by 2r(1 − cos a), and q is cos a
        // solved from that. With r = 500 and side = 500, q = 0.5, a = 60° and the S takes 866 mm
        // along the track. Below −1 the shift exceeds 4r and no angle fits.
        double q = 1 - std::abs(side) / (2 * r);
        if (q < -1)
            return fail(fmt::format("an S of radius {} cannot shift the track by {} mm", r,
                                    std::abs(side)));
        double a = std::acos(q);
        double along = 2 * r * std::sin(a);
        if (along > fwd + 1e-6)
            return fail(fmt::format("radius {} too large for an S over {} mm", r, fwd));
        // Length left over is split evenly, so the S sits midway between the ends.
        double lead = (fwd - along) / 2;
        double sigma = side > 0 ? 1.0 : -1.0;
        auto arc1 = flex_shape::eased_arc(r, sigma * rad_to_deg(a), 0);
        auto arc2 = flex_shape::eased_arc(r, -sigma * rad_to_deg(a), 0);
        Vec2 base1 = start + lead * dir(h0);
        std::vector<Vec2> out{start};
        out.reserve(arc1.size() + arc2.size() + 2);
        for (std::size_t i = 1; i < arc1.size(); ++i)
            out.push_back(base1 + rotate(arc1[i].pos, h0));
        Vec2 base2 = base1 + rotate(arc1.back().pos, h0);
        double h2 = h0 + arc1.back().heading;
        // Starts at 1 because the second arc's first point is the first arc's last, already in the
        // list.
        for (std::size_t i = 1; i < arc2.size(); ++i)
            out.push_back(base2 + rotate(arc2[i].pos, h2));
        out.push_back(end);
        return out;
    }

    double d = std::sin(deg_to_rad(he - h0));
    // t1 runs from the start to the corner where the two end tangents cross, t2 from that corner
    // to the end. From (0, 0) at heading 0 to (500, 500) arriving at 90°, both are 500. A value
    // that is not positive puts the corner behind one of the ends.
    double t1 = (dx * std::sin(deg_to_rad(he)) - dy * std::cos(deg_to_rad(he))) / d;
    double t2 = (dy * std::cos(deg_to_rad(h0)) - dx * std::sin(deg_to_rad(h0))) / d;
    // Written to refuse NaN too: ends turning back by 180° make D almost 0.
    if (!(t1 > 0 && t2 > 0) || std::abs(d) < kMinDivisor)
        return fail("the ends do not allow one curve here (try free flex)");

    // An unset optional does not equal false, so it gets easement too: a fifth of the arc length,
    // at most 150 mm.
    double le = easement == false
                    ? 0.0
                    : std::min(std::abs(turn) * std::numbers::pi / 180.0 * r * 0.2, 150.0);
    auto c = flex_shape::eased_arc(r, turn, le);
    const Pose last = c.back();
    double shl = std::sin(deg_to_rad(last.heading));
    // In the arc's local frame its two tangents cross at (v, 0), and u is the distance from there
    // to the arc's end. A plain 90° arc of radius 300 gives u = v = 300. These are the tangent
    // lengths the gap has to offer.
    double u = std::abs(shl) > 1e-12 ? last.pos.y / shl : 0.0;
    double v = last.pos.x - u * std::cos(deg_to_rad(last.heading));
    if (!(t1 + 1e-6 >= v && t2 + 1e-6 >= u)) {
        // Tests for an unset choice, not for false. The retry passes an explicit false, so it
        // cannot recurse again.
        if (!easement && le > 0)
            return fixed_radius_with(s, e, r, false);
        return fail(fmt::format("radius {} too large for this gap", r));
    }
    // Backs off from the corner by v, which makes the arc's exit tangent fall on the line through
    // the end.
    Vec2 base = start + (t1 - v) * dir(h0);
    std::vector<Vec2> out{start};
    out.reserve(c.size() + 2);
    for (const Pose &p : c)
        out.push_back(base + rotate(p.pos, h0));
    out.push_back(end);
    // When the arc uses up a whole tangent, its first or last point coincides with start or end.
    merge_close_points(out);
    return out;
}

// A point the cubic chain passes through. The heading is the direction of travel, except on the
// last knot, where it points back. Unset handle lengths are chosen in segments().
struct Knot {
    Vec2 pos;
    double heading = 0;
    std::optional<double> h_in, h_out;
};

} // namespace

// Bernstein form: t = 0 gives p0 and t = 1 gives p3, so neighbouring segments meet at their shared
// knot.
Vec2 CubicSegment::at(double t) const {
    double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

namespace flex_shape {

Result<std::vector<Vec2>> shape(const EndPose &s, const EndPose &e, const FlexEdit &edit) {
    // Pins take precedence: with at least one pin the radius is ignored.
    if (edit.radius_mm && edit.pins.empty())
        return fixed_radius(s, e, *edit.radius_mm, edit.easement);
    auto segs = segments(s, e, edit);
    // Each segment yields its sample count plus one point, and joints are shared, so the total is
    // one plus the sum. The limit is checked before any sampling is done.
    std::size_t total = 1;
    for (const CubicSegment &seg : segs)
        total += sample_count(seg);
    if (total > kMaxShapePoints)
        return fail(fmt::format("flex {} has {} pins; its curve would need {} points, more than {}",
                                edit.id, edit.pins.size(), total, kMaxShapePoints));
    std::vector<Vec2> out;
    out.reserve(total);
    for (std::size_t k = 0; k < segs.size(); ++k) {
        auto pts = sample_segment(segs[k]);
        out.insert(out.end(), pts.begin() + (k == 0 ? 0 : 1), pts.end());
    }
    return out;
}

Result<std::vector<Vec2>> fixed_radius(const EndPose &s, const EndPose &e, double radius,
                                       std::optional<bool> easement) {
    return fixed_radius_with(s, e, radius, easement);
}

// Steps along a curve whose curvature ramps up over e, holds at 1/radius over lc and ramps down
// over e. Each ramp turns only half as much as full curvature would, so the length is radius · phi
// + e: 90° at radius 500 with 150 mm easement gives 785.4 + 150 = 935.4 mm in 936 steps. The
// factor k scales the curvature; headings come out in degrees and are not wrapped.
std::vector<Pose> integrate_arc(double radius, double theta_deg, double easement_mm, double k) {
    const double phi = std::abs(theta_deg) * std::numbers::pi / 180.0;
    // An easement longer than the plain arc would make the constant part negative, so it is capped
    // there.
    const double e = std::max(std::min(easement_mm, radius * phi), 0.0);
    const double lc = std::max(radius * phi - e, 0.0);
    const double len = 2 * e + lc;
    const std::size_t n =
        std::clamp<std::size_t>(saturate_cast<std::size_t>(std::ceil(len)), 8, 20000);
    const double w = len / static_cast<double>(n);
    auto kappa = [&](double s) {
        if (s < e)
            return s / (radius * e);
        if (s < e + lc)
            return 1 / radius;
        // Rounding can carry s just past the end, and e may be 0; the two max calls keep the
        // curvature at zero or above and the divisor nonzero.
        return std::max(len - s, 0.0) / (std::max(e, 1e-12) * radius);
    };
    const double sigma = theta_deg < 0 ? -1.0 : 1.0;
    std::vector<Pose> out;
    out.reserve(n + 1);
    double x = 0, y = 0, psi = 0;
    out.push_back({{0, 0}, 0});
    for (std::size_t i = 0; i < n; ++i) {
        double s = static_cast<double>(i) * w;
        // Position advances along the heading at mid-step, while the heading itself uses Simpson's
        // rule over the step.
        double psim = psi + kappa(s + w / 2) * sigma * k * w / 2;
        x += w * std::cos(psim);
        y += w * std::sin(psim);
        psi += (kappa(s) + 4 * kappa(s + w / 2) + kappa(s + w)) / 6 * sigma * k * w;
        out.push_back({{x, y}, rad_to_deg(psi)});
    }
    return out;
}

// The numeric heading misses the target slightly, for instance where curvature jumps to 0 at the
// end of an arc without easement. Heading is proportional to k, so a second pass scaled by wanted
// over reached lands on theta_deg up to rounding.
std::vector<Pose> eased_arc(double radius, double theta_deg, double easement_mm) {
    auto pass = integrate_arc(radius, theta_deg, easement_mm, 1.0);
    double last = pass.back().heading;
    // A zero turn would divide by zero below.
    if (std::abs(last) < 1e-12)
        return pass;
    return integrate_arc(radius, theta_deg, easement_mm, theta_deg / last);
}

// Builds one cubic per pair of neighbouring knots. A handle defaults to a third of the chord, a
// pin's own length replaces that, and the edit's from/to lengths set the outermost two.
std::vector<CubicSegment> segments(const EndPose &s, const EndPose &e, const FlexEdit &edit) {
    std::vector<Knot> knots;
    knots.reserve(edit.pins.size() + 2);
    knots.push_back({{s.x, s.y}, s.heading, {}, {}});
    for (const FlexPin &p : edit.pins)
        knots.push_back({{p.x, p.y}, p.heading, p.h_in, p.h_out});
    knots.push_back({{e.x, e.y}, e.heading, {}, {}});
    const std::size_t n = knots.size() - 1;
    // One explicit outer handle switches the search off for the whole chain. Otherwise it runs on
    // each segment whose two facing handles are both unset.
    const bool best = edit.auto_handles && !edit.handle_from_mm && !edit.handle_to_mm;
    std::vector<CubicSegment> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Knot &a = knots[k], &b = knots[k + 1];
        const bool b_is_end = k + 1 == n;
        // The handle at b reaches backwards. A pin's heading must be turned round for that; the
        // end's already points back.
        const double back = b_is_end ? b.heading : b.heading + 180.0;
        const double chord = Vec2::distance(a.pos, b.pos);
        double la = a.h_out.value_or(chord / 3);
        if (k == 0 && edit.handle_from_mm)
            la = *edit.handle_from_mm;
        double lb = b.h_in.value_or(chord / 3);
        if (b_is_end && edit.handle_to_mm)
            lb = *edit.handle_to_mm;
        if (best && !a.h_out && !b.h_in)
            std::tie(la, lb) = best_handles({a.pos, a.heading}, {b.pos, back});
        out.push_back({a.pos, a.pos + la * dir(a.heading), b.pos + lb * dir(back), b.pos});
    }
    return out;
}

double segment_min_radius(const Pose &a, const Pose &b_back, double h1, double h2) {
    // The best-curve search scores a few hundred handle pairs per drag step:
    // the samples are made on the fly (power basis) and compared by the
    // squared circumradius, without a list or a square root per point.
    const CubicSegment seg = segment_between(a, b_back, h1, h2);
    const std::size_t n = sample_count(seg);
    // Power-basis coefficients, evaluated by Horner's rule in the lambda.
    const Vec2 c1 = 3.0 * (seg.p1 - seg.p0);
    const Vec2 c2 = 3.0 * (seg.p2 - 2.0 * seg.p1 + seg.p0);
    const Vec2 c3 = seg.p3 - seg.p0 + 3.0 * (seg.p1 - seg.p2);
    auto at = [&](std::size_t i) {
        double t = static_cast<double>(i) / static_cast<double>(n);
        return seg.p0 + t * (c1 + t * (c2 + t * c3));
    };
    double best2 = kInf;
    Vec2 pa = at(0), pb = at(1);
    Vec2 dab = pb - pa;
    double ab2 = dab.dot(dab);
    for (std::size_t i = 2; i <= n; ++i) {
        Vec2 pc = at(i);
        Vec2 dbc = pc - pb, dca = pa - pc;
        double bc2 = dbc.dot(dbc);
        // Circumradius is the product of the three sides over four times the area, and m is that
        // fourfold area. For (0, 0), (1, 0), (1, 1): m = 2, r² = 1 · 1 · 2 / 4 = 0.5. Nearly
        // collinear triples are skipped.
        double m = 2 * std::abs(cross(dab, dbc));
        if (m >= 1e-12) {
            double r2 = ab2 * bc2 * dca.dot(dca) / (m * m);
            if (r2 < best2)
                best2 = r2;
        }
        pa = pb, pb = pc, dab = dbc, ab2 = bc2;
    }
    double r = std::sqrt(best2);
    // A segment with no measurable bend gets a huge finite score, so the search ranks it as very
    // gentle.
    return std::isfinite(r) ? r : 1e12;
}

// Finds the handle pair with the largest minimum radius: a coarse 11 × 11 grid first, then a local
// search around the winner. Starting from d/3 with a strict comparison keeps the default handles
// on a tie.
std::pair<double, double> best_handles(const Pose &a, const Pose &b_back) {
    auto score = [&](double h1, double h2) { return segment_min_radius(a, b_back, h1, h2); };
    const double d = std::max(Vec2::distance(a.pos, b_back.pos), 1e-6);
    const double lo = 0.05 * d, hi = 0.9 * d, span = hi - lo, top = 1.2 * hi;
    double b1 = d / 3, b2 = d / 3, best = score(b1, b2);
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            double h1 = lo + i * span / 10, h2 = lo + j * span / 10;
            double sc = score(h1, h2);
            if (sc > best)
                best = sc, b1 = h1, b2 = h2;
        }
    // For d = 300 the grid spacing is 25.5 mm; refinement starts at 12.75 and halves until the
    // step is no more than 0.6. It may go past the grid's 270, up to 324.
    double step = span / 20;
    while (step > 0.002 * d) {
        bool moved = false;
        const double moves[4][2] = {{step, 0}, {-step, 0}, {0, step}, {0, -step}};
        for (const auto &m : moves) {
            double h1 = std::clamp(b1 + m[0], lo, top), h2 = std::clamp(b2 + m[1], lo, top);
            double sc = score(h1, h2);
            // The required gain keeps the loop from chasing rounding noise. An accepted move is
            // the starting point for the next one in the same round.
            if (sc > best + 1e-9) {
                best = sc, b1 = h1, b2 = h2;
                moved = true;
            }
        }
        if (!moved)
            step /= 2;
    }
    return {b1, b2};
}

// The control polygon is at least as long as the curve, so this averages 5 mm or less between
// samples until the cap takes hold above 20000 mm. A 600 mm polygon gives 120 intervals.
std::size_t sample_count(const CubicSegment &seg) {
    double poly = Vec2::distance(seg.p0, seg.p1) + Vec2::distance(seg.p1, seg.p2) +
                  Vec2::distance(seg.p2, seg.p3);
    return std::clamp<std::size_t>(saturate_cast<std::size_t>(std::ceil(poly / 5)), 8, 4000);
}

std::vector<Vec2> sample_segment(const CubicSegment &seg) {
    std::size_t n = sample_count(seg);
    std::vector<Vec2> out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        out.push_back(seg.at(static_cast<double>(i) / static_cast<double>(n)));
    return out;
}

// Sums chords between samples, so a bent curve comes out slightly shorter than its true length.
double segments_length(const std::vector<CubicSegment> &segs) {
    double total = 0;
    for (const CubicSegment &s : segs) {
        auto pts = sample_segment(s);
        for (std::size_t i = 1; i < pts.size(); ++i)
            total += Vec2::distance(pts[i - 1], pts[i]);
    }
    return total;
}

// Both headings point into the segment, so each handle is added along its own heading. An unset
// handle becomes a third of the chord.
CubicSegment segment_between(const Pose &a, const Pose &b_back, std::optional<double> la,
                             std::optional<double> lb) {
    double chord = Vec2::distance(a.pos, b_back.pos);
    return {a.pos, a.pos + la.value_or(chord / 3) * dir(a.heading),
            b_back.pos + lb.value_or(chord / 3) * dir(b_back.heading), b_back.pos};
}

// Gives the end pose, pins and handles that retrace the shape from start. The returned end heading
// points onward in the direction of travel, so it needs turning by 180° before use as the far end
// in segments().
ExactFlex exact_curve(const Pose &start, const ExactShape &shape) {
    ExactFlex out;
    if (const auto *st = std::get_if<ExactStraight>(&shape)) {
        out.end = {start.pos + st->length_mm * dir(start.heading), start.heading};
        out.handle_from_mm = out.handle_to_mm = st->length_mm / 3;
        return out;
    }
    const auto &c = std::get<ExactCurve>(shape);
    const double sigma = c.angle_deg < 0 ? -1.0 : 1.0;
    const double a = std::abs(c.angle_deg);
    // Angles from a client are bounded by the piece count the inspector can show.
    const std::size_t n =
        std::clamp<std::size_t>(saturate_cast<std::size_t>(std::ceil(a / 45)), 1, 1000);
    const double t = a / static_cast<double>(n);
    const double r = c.radius_mm;
    // Standard cubic handle length for an arc of t degrees. A 90° curve of radius 500 splits into
    // two 45° pieces with handles of about 132.6 mm. Equal pieces let one length serve both sides
    // of every pin.
    const double k = 4.0 / 3.0 * std::tan(deg_to_rad(t) / 4) * r;
    // Unit vector from the start towards the arc's centre: left for a positive angle, right for a
    // negative one.
    const Vec2 nu = sigma * dir(start.heading + 90);
    auto point = [&](double ang) {
        return start.pos + r * std::sin(deg_to_rad(ang)) * dir(start.heading) +
               r * (1 - std::cos(deg_to_rad(ang))) * nu;
    };
    for (std::size_t i = 1; i < n; ++i) {
        double ang = static_cast<double>(i) * t;
        Vec2 p = point(ang);
        out.pins.push_back({p.x, p.y, heading_diff(start.heading + sigma * ang, 0), k, k});
    }
    out.end = {point(a), heading_diff(start.heading + sigma * a, 0)};
    out.handle_from_mm = out.handle_to_mm = k;
    return out;
}

// Resolves both ends against the layout first; if either has no pose there is nothing to measure.
std::optional<FlexMeasure> measure(const Layout &l, const FlexEdit &edit) {
    auto s = edit.start_pose(l);
    auto e = edit.end_pose(l);
    if (!s || !e)
        return std::nullopt;
    return measure(*s, *e, edit);
}

// Works on the same points shape() returns, for cubic and fixed-radius edits alike. A shape
// failure becomes an empty result and its message is dropped.
std::optional<FlexMeasure> measure(const EndPose &s, const EndPose &e, const FlexEdit &edit) {
    auto pts = shape(s, e, edit);
    if (!pts)
        return std::nullopt;
    FlexMeasure m;
    for (std::size_t i = 1; i < pts->size(); ++i)
        m.length_mm += Vec2::distance((*pts)[i - 1], (*pts)[i]);
    m.min_radius_mm = geom::min_radius(*pts);
    m.grade_pct = std::abs(e.z - s.z) * 100 / std::max(m.length_mm, 1e-9);
    // Half a millimetre of excess is tolerated: with a 900 mm maximum, 900.4 leaves pieces
    // untouched, while 900.6 sets it to 2.
    if (edit.max_len_mm && *edit.max_len_mm > 0 && m.length_mm > *edit.max_len_mm + 0.5)
        m.pieces = saturate_cast<std::uint32_t>(std::ceil(m.length_mm / *edit.max_len_mm));
    return m;
}

} // namespace flex_shape

namespace geom {

// Smallest circumradius over consecutive point triples. Fewer than three points, or a straight
// line, give infinity.
double min_radius(const std::vector<Vec2> &pts) {
    double best = kInf;
    for (std::size_t i = 2; i < pts.size(); ++i) {
        Vec2 a = pts[i - 2], b = pts[i - 1], c = pts[i];
        double m = 2 * std::abs(cross(b - a, c - b));
        if (m < 1e-12)
            continue;
        double r = Vec2::distance(a, b) * Vec2::distance(b, c) * Vec2::distance(c, a) / m;
        if (r < best) // a NaN radius never compares smaller
            best = r;
    }
    return best;
}

// Moves each point sideways, to the left of travel for a positive offset, and returns as many
// points as it was given. At a corner the shift lengthens so that both neighbouring segments keep
// their distance.
std::vector<Vec2> offset_polyline(const std::vector<Vec2> &pts, double offset) {
    const std::size_t n = pts.size();
    auto normal = [&](std::size_t i) -> std::optional<Vec2> { // of segment i → i + 1
        Vec2 d = pts[i + 1] - pts[i];
        double len = d.length();
        // A zero-length segment has no direction; the point then uses its other neighbour, or
        // stays put if neither has one.
        if (!(len > kZeroLength))
            return std::nullopt;
        return Vec2{-d.y / len, d.x / len};
    };
    std::vector<Vec2> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<Vec2> in = i > 0 ? normal(i - 1) : std::nullopt;
        std::optional<Vec2> outn = i + 1 < n ? normal(i) : std::nullopt;
        Vec2 f{0, 0};
        if (in && outn) {
            Vec2 s = *in + *outn;
            double sl = s.length();
            // The normals cancel when the line doubles back on itself, leaving no bisector to
            // normalise.
            if (sl < 1e-9) {
                f = *in;
            } else {
                Vec2 sh = s * (1 / sl);
                // The dot product is the cosine of half the turn: a 90° corner stretches the shift
                // by 1.414. The floor of 1/3 limits it to three times the offset on very sharp
                // corners.
                f = sh * (1 / std::max(in->dot(sh), 1.0 / 3.0));
            }
        } else if (in) {
            f = *in;
        } else if (outn) {
            f = *outn;
        }
        out.push_back(pts[i] + offset * f);
    }
    return out;
}

// Returns the crossing as fractions along a and b, touching endpoints included. Parallel segments
// give nothing, even when they overlap.
std::optional<std::pair<double, double>> segment_intersection(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
    Vec2 r = a1 - a0, q = b1 - b0;
    double cr = cross(r, q);
    if (!(std::abs(cr) >= 1e-12))
        return std::nullopt;
    double t = cross(b0 - a0, q) / cr, u = cross(b0 - a0, r) / cr;
    if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
        return std::pair{t, u};
    return std::nullopt;
}

// A chord leaves its arc's start tangent at half the arc's total turn, hence the factor 2. From
// the origin at heading 0 to (100, 100) the chord lies at 45° and the end heading is 90°. If p
// equals the start, the heading is unchanged.
Pose arc_end_pose(const Pose &start, Vec2 p) {
    Vec2 d = p - start.pos;
    double along = d.dot(dir(start.heading)), side = d.dot(dir(start.heading + 90));
    return {p, start.heading + 2 * rad_to_deg(std::atan2(side, along))};
}

} // namespace geom

} // namespace cv
