// Two geometric repairs of library drawings: slip curves rebuilt to turn
// through the crossing angle, and straights whose start hangs free moved
// onto the free end of the curve they continue.

#include <array>
#include <cmath>
#include <optional>

#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/rm_convert.hpp"
#include "cv/tracklib/rm_drawing.hpp"
#include "rm_drawing_util.hpp"

namespace cv::tracklib::rmlib {

namespace {

// A road counts once even when both its ends are near, so the counts built on this are of roads,
// not of ends.
bool near_road(Vec2 p, const DrawnRoad &r) {
    return Vec2::distance(r.a.pos, p) < kJoinMm || Vec2::distance(r.b.pos, p) < kJoinMm;
}

// The direction of `dirs` nearest `to`; the earlier one on a tie.
double nearest_direction(const std::array<double, 4> &dirs, double to) {
    double best = dirs[0];
    // The difference is wrapped before it is compared, so that 359 and 1 are 2 degrees apart and
    // not 358.
    double best_d = std::fabs(normalize_deg(dirs[0] - to));
    for (std::size_t i = 1; i < dirs.size(); ++i) {
        const double d = std::fabs(normalize_deg(dirs[i] - to));
        if (d < best_d) {
            best = dirs[i];
            best_d = d;
        }
    }
    return best;
}

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

} // namespace

void snap_free_straights(std::vector<DrawnRoad> &roads) {
    // How many roads have an end near each road end (its own road
    // included): kept up to date as roads move, so that freedom is looked
    // up rather than counted again for every candidate.
    const std::size_t n = roads.size();
    std::vector<std::array<std::size_t, 2>> near(n, {0, 0});
    auto count_at = [&](Vec2 p) {
        std::size_t c = 0;
        for (const DrawnRoad &r : roads)
            c += near_road(p, r);
        return c;
    };
    for (std::size_t k = 0; k < n; ++k)
        near[k] = {count_at(roads[k].a.pos), count_at(roads[k].b.pos)};
    // A count of 1 is the road itself, so nothing else meets that end.
    auto is_free = [&](std::size_t k, End e) { return near[k][e == End::A ? 0 : 1] == 1; };

    for (std::size_t s = 0; s < n; ++s) {
        const DrawnRoad &st = roads[s];
        if (!std::holds_alternative<SegStraight>(st.shape) || st.connect_a || !is_free(s, End::A))
            continue;
        std::optional<std::size_t> best;
        double best_d = 0;
        for (std::size_t t = 0; t < n; ++t) {
            const DrawnRoad &arc = roads[t];
            if (!std::holds_alternative<SegArc>(arc.shape) || arc.connect_b)
                continue;
            // Heading A points into the straight and heading B out of the arc, so they agree when
            // the straight continues the curve. The position may be off by almost 8, the direction
            // by less than half a degree.
            const double d = Vec2::distance(arc.b.pos, st.a.pos);
            if (!(d < 8.0) || !(std::fabs(normalize_deg(arc.b.heading - st.a.heading)) < 0.5) ||
                !is_free(t, End::B))
                continue;
            if (!best || d < best_d) {
                best = t;
                best_d = d;
            }
        }
        if (!best)
            continue;
        // A copy, because the counts below need the old ends after roads[s] has moved.
        const DrawnRoad before = roads[s];
        move_road(roads[s], roads[*best].b.pos - before.a.pos);
        for (std::size_t k = 0; k < n; ++k) {
            if (k == s)
                continue;
            for (int e = 0; e < 2; ++e) {
                const Vec2 p = e == 0 ? roads[k].a.pos : roads[k].b.pos;
                // Just road s has moved, so its old share is taken out and its new one put in. The
                // subtraction comes first and cannot wrap below zero, since the old share was part
                // of the count.
                near[k][e] = near[k][e] - near_road(p, before) + near_road(p, roads[s]);
            }
        }
        // Both ends of s are in new places, so they are counted afresh. The arc's end now counts
        // the straight too and can't attract a second one.
        near[s] = {count_at(roads[s].a.pos), count_at(roads[s].b.pos)};
    }
}

// Works on slips with exactly two roads made of a single straight; these give the crossing point
// and angle. Other parts come back unchanged with a default outcome.
SlipOutcome rebuild_slip_curves(PartDef &def) {
    SlipOutcome out;
    if (def.kind != PartKind::SingleSlip && def.kind != PartKind::DoubleSlip)
        return out;
    std::vector<Pose> tracks;
    for (const Road &r : def.roads)
        if (r.segs.size() == 1 && std::holds_alternative<SegStraight>(r.segs[0]))
            if (auto p = road_start_pose(def, r))
                tracks.push_back(*p);
    if (tracks.size() != 2)
        return out;
    const double f = tracks[0].heading;
    const double e = tracks[1].heading;
    const Vec2 uf = dir(f);
    const Vec2 ue = dir(e);
    const double denom = cross(uf, ue);
    if (std::fabs(denom) < 0.000000001)
        return out; // parallel tracks cross nowhere
    // Crossing both sides of p0 + t * uf = p1 + s * ue with ue removes s. For p0 (0, 0), uf (1,
    // 0), p1 (100, -50) and ue (0, 1) this gives t = 100 and the crossing (100, 0).
    const double t = cross(tracks[1].pos - tracks[0].pos, ue) / denom;
    const Vec2 c = tracks[0].pos + t * uf;
    const double v = std::fabs(normalize_deg(f - e));
    const std::array<double, 4> dirs{f, f + 180, e, e + 180};

    for (std::size_t ri = 0; ri < def.roads.size(); ++ri) {
        Road &road = def.roads[ri];
        if (road.segs.size() != 1 || road.a >= def.points.size() || road.b >= def.points.size())
            continue;
        const auto *arc = std::get_if<SegArc>(&road.segs[0]);
        if (!arc)
            continue;
        // Copied out because arc points into road.segs, which is replaced further down while these
        // values are still needed.
        const double s = arc->sweep_deg;
        const double radius = arc->radius;
        // A sweep that already matches the crossing angle within 0.05 is left alone, and so is a
        // NaN.
        if (!(std::fabs(std::fabs(s) - v) >= 0.05))
            continue;
        const double in =
            road.start_heading ? *road.start_heading : def.points[road.a].heading + 180;
        const double x = nearest_direction(dirs, in);
        // With tracks at 0 and 15, a curve entering at 0 with a sweep of 12 ends nearest to 15 and
        // is rebuilt to turn 15. With a sweep of 5 it ends nearest to 0, the turn is 0, and the
        // test below skips it.
        const double y = nearest_direction(dirs, in + s);
        const double turn = normalize_deg(y - x);
        if (std::fabs(std::fabs(turn) - v) > 0.05 || (turn < 0) != (s < 0))
            continue;
        // The distance from the crossing to each tangent point: radius 500 and an angle of 15 give
        // about 65.8.
        const double tangent = radius * std::tan(v / 2 * kDegToRad);
        const Vec2 q1 = c - tangent * dir(x);
        const Vec2 q2 = c + tangent * dir(y);
        PointDef &pa = def.points[road.a];
        PointDef &pb = def.points[road.b];
        const Vec2 a{pa.x, pa.y};
        const Vec2 b{pb.x, pb.y};
        if (pa.connect && pb.connect) {
            // Connection ends stay where they are; straights fill the gaps.
            if ((q1 - a).dot(dir(x)) >= -0.000001 && (b - q2).dot(dir(y)) >= -0.000001) {
                const double lead_in = (q1 - a).length();
                const double lead_out = (b - q2).length();
                std::vector<Seg> segs;
                // A gap of 0.01 or less gets no straight, which avoids segments of next to no
                // length.
                if (lead_in > 0.01)
                    segs.push_back(SegStraight{round4(lead_in)});
                segs.push_back(SegArc{radius, round4(turn)});
                if (lead_out > 0.01)
                    segs.push_back(SegStraight{round4(lead_out)});
                road.segs = std::move(segs);
                road.start_heading.reset();
                out.rebuilt_turn = std::fabs(s);
            } else {
                // A tangent point lies outside the road's ends, so the road keeps its shape and
                // the mismatch is reported.
                out.no_fit = SlipOutcome::NoFit{std::fabs(s), v, radius};
            }
            continue;
        }
        // With one connected end and one inner end the road is left as it is.
        if (pa.connect || pb.connect)
            continue;
        // Moving a point that another road also uses would pull that road's end away, so such
        // curves are skipped.
        bool shared = false;
        for (std::size_t k = 0; k < def.roads.size() && !shared; ++k) {
            const Road &o = def.roads[k];
            shared = k != ri && (o.a == road.a || o.a == road.b || o.b == road.a || o.b == road.b);
        }
        if (shared)
            continue;
        // Inner ends move to the tangent points.
        pa.x = round4(q1.x);
        pa.y = round4(q1.y);
        // Point headings look out of the road: against the travel direction at its start, along it
        // at its end.
        pa.heading = round4(normalize_deg(x + 180));
        pb.x = round4(q2.x);
        pb.y = round4(q2.y);
        pb.heading = round4(normalize_deg(y));
        road.segs = {SegArc{radius, round4(turn)}};
        road.start_heading.reset();
        out.rebuilt_turn = std::fabs(s);
    }
    return out;
}

} // namespace cv::tracklib::rmlib
