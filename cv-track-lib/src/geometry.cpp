/*
 * Works out where the roads of a track part run and at what angle they branch. A road starts at
 * the pose of its point a, and its segments are chained, the end of one being the start of the
 * next. Headings are in degrees, and a positive sweep increases them. They are added up without
 * wrapping, so a result may lie beyond 360 until normalize_deg is applied. The functions keep no
 * state between calls.
 */
#include "cv/tracklib/geometry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cv::tracklib {

// The sweep's sign gives the side of the turn, not the length: radius 100 with a sweep of 90 or
// -90 is 157.08 long.
double seg_length(const Seg &s) {
    if (const auto *st = std::get_if<SegStraight>(&s))
        return st->len;
    const auto &arc = std::get<SegArc>(s);
    return std::fabs(arc.sweep_deg * kDegToRad) * arc.radius;
}

// d is not clamped to the segment, so a larger value runs on along the same line or circle.
Pose seg_pose_at(const Seg &s, const Pose &p, double d) {
    if (std::holds_alternative<SegStraight>(s)) {
        double h = p.heading * kDegToRad;
        return {{p.pos.x + d * std::cos(h), p.pos.y + d * std::sin(h)}, p.heading};
    }
    const auto &arc = std::get<SegArc>(s);
    // The centre lies at heading + 90 for a positive sweep and opposite for a negative one. From
    // (0, 0) with heading 0, radius 100, a positive sweep and d = 157.08, the centre is (0, 100)
    // and the result (100, 100) with heading 90.
    const double sigma = std::signbit(arc.sweep_deg) ? -1.0 : 1.0;
    const double r = arc.radius;
    const double h0 = (p.heading + 90.0) * kDegToRad;
    const double cx = p.pos.x + sigma * r * std::cos(h0);
    const double cy = p.pos.y + sigma * r * std::sin(h0);
    const double h1 = p.heading + sigma * (d / r) * kRadToDeg;
    const double a1 = (h1 + 90.0) * kDegToRad;
    return {{cx - sigma * r * std::cos(a1), cy - sigma * r * std::sin(a1)}, h1};
}

Pose seg_advance(const Seg &s, const Pose &p) { return seg_pose_at(s, p, seg_length(s)); }

// Appends the points first to last, both included, of a length cut into n equal parts: length 100,
// n = 4 and 1 to 3 give the distances 25, 50 and 75. Each is computed from i, so no rounding error
// builds up.
void sample_points(const Seg &s, const Pose &start, double length, std::size_t n,
                   std::size_t first, std::size_t last, std::vector<Pose> &out) {
    if (n == 0 || first > last)
        return;
    for (std::size_t i = first; i <= last; ++i) {
        double d = length * static_cast<double>(i) / static_cast<double>(n);
        out.push_back(seg_pose_at(s, start, d));
        if (i == last) // `last` may be SIZE_MAX
            break;
    }
}

std::optional<Pose> road_start_pose(const PartDef &def, const Road &r) {
    if (r.a >= def.points.size())
        return std::nullopt;
    const PointDef &a = def.points[r.a];
    // Unless the road sets its own start heading, the point's is turned round: 180 at the point
    // becomes 360 for the road.
    return Pose{{a.x, a.y}, r.start_heading ? *r.start_heading : a.heading + 180.0};
}

std::optional<Pose> road_end_pose(const PartDef &def, const Road &r) {
    auto p = road_start_pose(def, r);
    if (!p)
        return p;
    for (const Seg &s : r.segs)
        *p = seg_advance(s, *p);
    return p;
}

// Only arcs change the heading, so summing their sweeps gives the end heading without computing
// positions.
std::optional<double> road_end_heading(const PartDef &def, const Road &r) {
    auto p = road_start_pose(def, r);
    if (!p)
        return std::nullopt;
    double h = p->heading;
    for (const Seg &s : r.segs)
        if (const auto *arc = std::get_if<SegArc>(&s))
            h += arc->sweep_deg;
    return h;
}

namespace {
// ceil(length / step), at least 1 and at most the per-segment bound; NaN
// and infinities give the bound's ends rather than undefined conversions.
std::size_t step_count(double length, double step) {
    double n = std::ceil(length / step);
    // Written as a negated >= because NaN fails every comparison: n < 1.0 would let it through to
    // the cast.
    if (!(n >= 1.0))
        return 1;
    if (n >= static_cast<double>(kMaxSamplesPerSegment))
        return kMaxSamplesPerSegment;
    return static_cast<std::size_t>(n);
}
} // namespace

// Returns the start pose and then the end of each step, so a joint between segments appears once.
// A straight of 2.5 with step 1 is cut into 3 equal pieces and gives 4 poses. The result is empty
// only when the road has no valid start point.
std::vector<Pose> road_samples(const PartDef &def, const Road &r, double step) {
    std::vector<Pose> out;
    auto start = road_start_pose(def, r);
    if (!start)
        return out;
    Pose cur = *start;
    out.push_back(cur);
    for (const Seg &s : r.segs) {
        if (const auto *st = std::get_if<SegStraight>(&s)) {
            std::size_t n = step_count(st->len, step);
            double len = st->len / static_cast<double>(n);
            double h = cur.heading * kDegToRad;
            for (std::size_t i = 0; i < n; ++i) {
                cur.pos.x += std::cos(h) * len;
                cur.pos.y += std::sin(h) * len;
                out.push_back(cur);
            }
        } else {
            const auto &arc = std::get<SegArc>(s);
            std::size_t n = step_count(std::fabs(arc.sweep_deg * kDegToRad) * arc.radius, step);
            SegArc part{arc.radius, arc.sweep_deg / static_cast<double>(n)};
            for (std::size_t i = 0; i < n; ++i) {
                // Each step is an exact rotation about the arc's centre.
                const double sigma = std::signbit(arc.sweep_deg) ? -1.0 : 1.0;
                const double h0 = (cur.heading + 90.0) * kDegToRad;
                const double cx = cur.pos.x + arc.radius * sigma * std::cos(h0);
                const double cy = cur.pos.y + arc.radius * sigma * std::sin(h0);
                cur.heading += part.sweep_deg;
                const double h1 = (cur.heading + 90.0) * kDegToRad;
                cur.pos.x = cx - arc.radius * sigma * std::cos(h1);
                cur.pos.y = cy - arc.radius * sigma * std::sin(h1);
                out.push_back(cur);
            }
        }
    }
    return out;
}

namespace {
// The angle between two lines regardless of direction, from 0 to 90: headings 350 and 10 give 160
// after fmod and then 20. fmod keeps the sign of a - b, hence the correction below.
double folded(double a, double b) {
    double d = std::fmod(a - b, 180.0);
    if (d < 0)
        d += 180.0;
    return std::min(d, 180.0 - d);
}
// NaN never wins a minimum or a maximum.
void take_min(std::optional<double> &acc, double v) {
    // Were NaN stored first, no later value would compare as smaller and replace it.
    if (std::isnan(v))
        return;
    if (!acc || v < *acc)
        acc = v;
}
void take_max(std::optional<double> &acc, double v) {
    if (std::isnan(v))
        return;
    if (!acc || v > *acc)
        acc = v;
}
} // namespace

// For each road, takes the smallest angle to another road from the same start point, then the
// largest of these over the roads. End headings 0, 10 and 30 give 10, 10 and 20, so the result is
// 20.
std::optional<double> turnout_angle(const PartDef &def, double gauge_mm) {
    std::optional<double> result;
    bool any_partner = false;
    for (std::size_t si = 0; si < def.roads.size(); ++si) {
        const Road &s = def.roads[si];
        std::optional<double> road_value;
        bool has_partner = false;
        for (std::size_t pi = 0; pi < def.roads.size(); ++pi) {
            const Road &p = def.roads[pi];
            if (pi == si || p.a != s.a)
                continue;
            auto hs = road_end_heading(def, s);
            auto hp = road_end_heading(def, p);
            if (!hs || !hp)
                continue;
            has_partner = true;
            double angle = folded(*hs, *hp);
            // Roads that end almost parallel, as when a branch curves back beside the main line,
            // say little by their end headings. The angle is taken instead at the first sample of
            // s at least a gauge away from its nearest sample of p. If they never get that far
            // apart, the small end angle stands.
            if (angle < 0.5) {
                auto ss = road_samples(def, s, 1.0);
                auto ps = road_samples(def, p, 1.0);
                if (!ps.empty()) {
                    for (const Pose &q : ss) {
                        const Pose *near = &ps.front();
                        double best = Vec2::distance(q.pos, near->pos);
                        for (const Pose &c : ps) {
                            double d = Vec2::distance(q.pos, c.pos);
                            if (d < best) {
                                best = d;
                                near = &c;
                            }
                        }
                        if (best >= gauge_mm) {
                            angle = folded(q.heading, near->heading);
                            break;
                        }
                    }
                }
            }
            take_min(road_value, angle);
        }
        if (has_partner) {
            any_partner = true;
            if (road_value)
                take_max(result, *road_value);
        }
    }
    // Roads that share a start settle the matter, even if their angles were NaN and the result is
    // empty.
    if (any_partner)
        return result;

    // With no shared start, as in a plain crossing, the largest angle between the start headings
    // of the straight roads counts. A road without segments passes as straight, and fewer than two
    // such roads leave the result empty.
    std::vector<double> starts;
    for (const Road &r : def.roads) {
        bool all_straight = std::all_of(r.segs.begin(), r.segs.end(), [](const Seg &s) {
            return std::holds_alternative<SegStraight>(s);
        });
        if (!all_straight)
            continue;
        if (auto p = road_start_pose(def, r))
            starts.push_back(p->heading);
    }
    for (std::size_t i = 0; i < starts.size(); ++i)
        for (std::size_t j = i + 1; j < starts.size(); ++j)
            take_max(result, folded(starts[i], starts[j]));
    return result;
}

// The result lies above -180 and up to 180 inclusive: 190 becomes -170, and -180 becomes 180.
double normalize_deg(double h) {
    double r = std::fmod(h, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

std::string number_text(double v) {
    if (!std::isfinite(v))
        return std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
    // Fixed format writes no exponent, so the extremes of double run to well over 300 characters,
    // which this buffer holds. The digits are the shortest that read back as the same value.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

} // namespace cv::tracklib
