/*
 * Draws a two-leg turnout as rail parts, lays its sleepers and tells its hand. Both legs are
 * sampled outward from the turnout, sorted into a plus and a minus side, and offset by half the
 * gauge into four rail lines. The outer two are the stock rails, while the inner two become blades
 * and closures up to the place where they cross, the frog, around which noses, wings and check
 * rails are built. Points, headings, heights and offset lines share one index per leg, which most
 * helpers here depend on.
 */
#include "cv/layout/turnout_rails.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/layout.hpp"
#include "segment_cells.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Legs are sampled every 1.5 mm whatever the scale. Lengths come from the
// file; beyond this many intervals (a 150 m leg) the step grows instead.
constexpr u64 kMaxLegIntervals = 100000;
// Bounds the row loop when the spacing is tiny against the legs.
constexpr std::size_t kMaxSleeperRows = 100000;
// Rails of fewer segments than this (a 96 mm leg) are searched segment by
// segment; cells cost more than they save there.
constexpr std::size_t kScanSegmentsAtMost = 64;

// Ids of one layout mostly share their length and differ in the last
// characters: those are compared before the whole id.
bool same_id(const std::string &a, std::string_view b) {
    // The sizes are equal by the time b.empty() is asked, so it guards both back() calls.
    return a.size() == b.size() && (b.empty() || a.back() == b.back()) && a == b;
}

const Edge *find_edge(const std::vector<Edge> &edges, std::string_view id) {
    for (const Edge &e : edges)
        if (same_id(e.id, id))
            return &e;
    return nullptr;
}

// The edges of both legs of a two-leg turnout in one walk of the edge list,
// or from `by_id` when given.
std::pair<const Edge *, const Edge *> find_edges(const std::vector<Edge> &edges, std::string_view a,
                                                 std::string_view b, const EdgesById *by_id) {
    if (by_id)
        return {by_id->find(a), by_id->find(b)};
    const Edge *ea = nullptr, *eb = nullptr;
    for (const Edge &e : edges) {
        // The first match is kept, as in find_edge and EdgesById, so duplicate ids resolve alike
        // on each path. Both tests run on the same edge because the legs may name one edge twice.
        if (!ea && same_id(e.id, a))
            ea = &e;
        if (!eb && same_id(e.id, b))
            eb = &e;
        if (ea && eb)
            break;
    }
    return {ea, eb};
}

// The plus side of a heading. The signs passed to the offsets below are measured along this
// direction.
Vec2 normal(double heading) {
    return dir(heading + 90.0);
}

// Squared: the throat search measures many points against whole lines.
double segment_distance2(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    Vec2 q = a;
    // For a segment of no length the distance is that to its one point.
    if (len2 > 0)
        q = a + d * std::clamp((p - a).dot(d) / len2, 0.0, 1.0);
    Vec2 r = p - q;
    return r.dot(r);
}

double polyline_distance(Vec2 p, const std::vector<Vec2> &line) {
    if (line.size() < 2)
        return kInf;
    double best = kInf;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, segment_distance2(p, line[i], line[i + 1]));
    return std::sqrt(best);
}

// Falls back to the last index when no value is large enough. The list must not be empty, or
// size() - 1 would wrap around.
std::size_t first_at_least(const std::vector<double> &d, double v) {
    for (std::size_t i = 0; i < d.size(); ++i)
        if (d[i] >= v)
            return i;
    return d.size() - 1;
}

// Point i of the result lies straight across from sample i, so an index found on a rail also fits
// the leg's headings and heights.
std::vector<Vec2> offset_line(const LegSamples &leg, double by) {
    std::vector<Vec2> out;
    out.reserve(leg.points.size());
    for (std::size_t i = 0; i < leg.points.size(); ++i)
        out.push_back(leg.points[i] + normal(leg.headings[i]) * by);
    return out;
}

Vec3 at_height(Vec2 p, double z) {
    return {p.x, p.y, z};
}

// Points line[from..to] (inclusive) at the leg's heights; empty when to < from.
std::vector<Vec3> range(const std::vector<Vec2> &line, const LegSamples &leg, std::size_t from,
                        std::size_t to) {
    std::vector<Vec3> out;
    for (std::size_t i = from; i <= to && i < line.size(); ++i)
        out.push_back(at_height(line[i], leg.heights[i]));
    return out;
}

// Gives the blade both closed, lying on its rail line, and open. The open shift fades from the
// full opening at the tip to nothing at the end: with an opening of 2 and a blade of 60 mm, a
// point at 15 mm moves by 1.5.
RailPart blade(const std::vector<Vec2> &line, const LegSamples &leg, std::size_t end,
               double opening, double sign, std::size_t leg_index) {
    RailPart p{RailKind::blade, range(line, leg, 0, end), std::vector<Vec3>{}, leg_index};
    double lambda = std::max(leg.distance[end], 1e-9);
    for (std::size_t i = 0; i <= end; ++i) {
        Vec2 q =
            line[i] + normal(leg.headings[i]) * ((1.0 - leg.distance[i] / lambda) * opening * sign);
        p.open->push_back(at_height(q, leg.heights[i]));
    }
    return p;
}

} // namespace

std::string_view rail_kind_name(RailKind k) {
    switch (k) {
    case RailKind::stock:
        return "stock";
    case RailKind::blade:
        return "blade";
    case RailKind::closure:
        return "closure";
    case RailKind::wing:
        return "wing";
    case RailKind::nose:
        return "nose";
    case RailKind::check:
        return "check";
    }
    // Reached by a value outside the enumeration.
    return "stock";
}

namespace turnout_rails {

namespace {

LegSamples sample_edge(const Edge *e, const EdgeEnd &end) {
    double len = e->length_mm;
    // At least two intervals, so a short leg still has a sample between its ends. A 100 mm leg
    // gets 67 intervals of about 1.49 mm.
    u64 m = std::clamp<u64>(saturate_cast<u64>(std::ceil(len / 1.5)), 2, kMaxLegIntervals);
    LegSamples out;
    out.distance.reserve(m + 1);
    out.points.reserve(m + 1);
    out.headings.reserve(m + 1);
    out.heights.reserve(m + 1);
    for (u64 i = 0; i <= m; ++i) {
        double l = static_cast<double>(i) * len / static_cast<double>(m);
        // Distance counts from the end the leg names. From end B the edge is walked backwards and
        // its heading turned by 180, so the headings of both legs point away from the turnout.
        double pos = end.end == End::B ? len - l : l;
        Pose p = e->pose_at(pos);
        out.distance.push_back(l);
        out.points.push_back(p.pos);
        out.headings.push_back(end.end == End::B ? p.heading + 180.0 : p.heading);
        out.heights.push_back(e->height_at(pos)); // the height of `point_3d_at`
    }
    return out;
}

} // namespace

std::optional<LegSamples> sample_leg(const std::vector<Edge> &edges, const std::vector<Leg> &legs,
                                     std::size_t leg) {
    if (leg >= legs.size())
        return std::nullopt;
    const Edge *e = find_edge(edges, legs[leg].end.edge);
    if (!e)
        return std::nullopt;
    return sample_edge(e, legs[leg].end);
}

// The blade ends at the first sample where the inner rail has drifted 3 s from the stock rail it
// lies against. Index 0 is the tip and isn't tested. Rails that stay closer than that get a blade
// of half the leg's length.
std::size_t blade_end(double s, const std::vector<Vec2> &inner, const std::vector<Vec2> &stock,
                      const std::vector<double> &distance) {
    std::size_t n = std::min(inner.size(), stock.size());
    for (std::size_t i = 1; i < n; ++i)
        if (Vec2::distance(inner[i], stock[i]) >= 3.0 * s)
            return i;
    return first_at_least(distance, distance.back() / 2.0);
}

// Walks from the crossing back towards the blades and stops at the first point that has the full
// flangeway to the other rail. If none has, the answer is 0. The line must hold at least one
// point.
std::size_t throat_index(double flangeway, const std::vector<Vec2> &line, std::size_t start,
                         const std::vector<Vec2> &other) {
    // Only segments of `other` within the flangeway can make a point too
    // close; with a flangeway that is not a positive number, or few
    // segments, every segment is measured.
    if (!(flangeway > 0 && std::isfinite(flangeway)) || other.size() < kScanSegmentsAtMost) {
        for (std::size_t k = std::min(start, line.size() - 1); k >= 1; --k)
            if (polyline_distance(line[k], other) >= flangeway)
                return k;
        return 0;
    }
    SegmentCells cells(other, other.size() - 1);
    for (std::size_t i = 0; i + 1 < other.size(); ++i)
        cells.insert(i, other[i], other[i + 1]);
    // Slightly wider than the flangeway, so that rounding can't leave out a segment. The exact
    // comparison below still decides.
    const double reach = flangeway * (1 + 1e-9) + 1e-9;
    for (std::size_t k = std::min(start, line.size() - 1); k >= 1; --k) {
        const Vec2 p = line[k];
        bool close = false;
        cells.near(p, p, reach, [&](std::size_t i) {
            // Once one segment is too close, the rest are no longer measured.
            close = close || std::sqrt(segment_distance2(p, other[i], other[i + 1])) < flangeway;
        });
        if (!close)
            return k;
    }
    return 0;
}

RailPart check_rail(double s, double flangeway, const std::vector<Vec2> &stock,
                    const LegSamples &leg, std::size_t index, double sign) {
    const auto &d = leg.distance;
    double centre = d[index];
    // The rail covers 18 s on either side of the frog, clipped to the leg. At s = 1 and a frog at
    // 100 mm it runs from 82 to 118.
    std::size_t j0 = first_at_least(d, std::max(centre - 18.0 * s, 0.0));
    std::size_t k0 = first_at_least(d, std::fmin(centre + 18.0 * s, d.back()));
    RailPart part{RailKind::check, {}, std::nullopt, std::nullopt};
    for (std::size_t t = j0; t <= k0; ++t)
        part.points.push_back(
            at_height(stock[t] + normal(leg.headings[t]) * (sign * flangeway), leg.heights[t]));
    if (!part.points.empty()) {
        // Both ends flare away from the stock rail, to 2.8 s across and 6 s further along. The
        // sign points from the stock rail towards the middle of its track.
        Vec2 entry = stock[j0] + normal(leg.headings[j0]) * (sign * 2.8 * s) -
                     dir(leg.headings[j0]) * (6.0 * s);
        Vec2 exit = stock[k0] + normal(leg.headings[k0]) * (sign * 2.8 * s) +
                    dir(leg.headings[k0]) * (6.0 * s);
        // Heights are read before the flared ends are added, as front() and back() change then.
        double z0 = part.points.front().z, z1 = part.points.back().z;
        part.points.insert(part.points.begin(), at_height(entry, z0));
        part.points.push_back(at_height(exit, z1));
    }
    return part;
}

} // namespace turnout_rails

// Keeps pointers into the given list, which must outlive this object and not be resized meanwhile.
// try_emplace keeps the first edge of a repeated id.
EdgesById::EdgesById(const std::vector<Edge> &edges) {
    by_id_.reserve(edges.size());
    for (const Edge &e : edges)
        by_id_.try_emplace(e.id, &e);
}

const Edge *EdgesById::find(std::string_view id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

// The parts come in a fixed order: two stock rails, two blades and two closures, and if the inner
// rails cross also two noses, two wings and two check rails. That makes 6 or 12 parts. Without
// exactly two legs whose edges exist there is no result.
std::optional<std::vector<RailPart>> turnout_rail_parts(const Layout &l, const Turnout &t, double g,
                                                        const EdgesById *edges) {
    using namespace turnout_rails;
    if (t.legs.size() != 2)
        return std::nullopt;
    // Fixed sizes below are given for a gauge of 16.5 and scaled by s. A gauge of 33 doubles them.
    const double s = g / 16.5;
    const auto found = find_edges(l.edges, t.legs[0].end.edge, t.legs[1].end.edge, edges);
    if (!found.first || !found.second)
        return std::nullopt;
    const std::optional<LegSamples> leg0 = sample_edge(found.first, t.legs[0].end);
    const std::optional<LegSamples> leg1 = sample_edge(found.second, t.legs[1].end);

    // Sides are judged at 80 percent of the shorter leg, where the legs have had room to part.
    // Near the turnout they almost coincide and rounding could decide.
    double test_d = 0.8 * std::fmin(leg0->distance.back(), leg1->distance.back());
    std::size_t k0 = first_at_least(leg0->distance, test_d);
    std::size_t k1 = first_at_least(leg1->distance, test_d);
    bool leg1_plus = normal(leg0->headings[k0]).dot(leg1->points[k1] - leg0->points[k0]) >= 0;
    // The blades carry the number of their leg in the turnout, which the sorting by side would
    // otherwise lose.
    const std::size_t plus_i = leg1_plus ? 1 : 0, minus_i = leg1_plus ? 0 : 1;
    const LegSamples &plus = leg1_plus ? *leg1 : *leg0;
    const LegSamples &minus = leg1_plus ? *leg0 : *leg1;

    // A and D are the outer rails. B and C lie between them and cross at the frog, because B
    // belongs to the minus leg but runs on its plus side.
    const std::vector<Vec2> A = offset_line(minus, -g / 2.0);
    const std::vector<Vec2> B = offset_line(minus, g / 2.0);
    const std::vector<Vec2> C = offset_line(plus, -g / 2.0);
    const std::vector<Vec2> D = offset_line(plus, g / 2.0);

    std::vector<RailPart> parts;
    parts.push_back(
        {RailKind::stock, range(A, minus, 0, A.size() - 1), std::nullopt, std::nullopt});
    parts.push_back({RailKind::stock, range(D, plus, 0, D.size() - 1), std::nullopt, std::nullopt});

    // At the tip the legs coincide, so C starts on A and B on D. Each blade therefore opens away
    // from that stock rail, C to the plus side and B to the minus side.
    const std::size_t blade_plus = blade_end(s, C, A, plus.distance);
    const std::size_t blade_minus = blade_end(s, B, D, minus.distance);
    parts.push_back(blade(C, plus, blade_plus, 2.0 * s, +1.0, plus_i));
    parts.push_back(blade(B, minus, blade_minus, 2.0 * s, -1.0, minus_i));

    std::optional<std::pair<std::size_t, std::size_t>> frog;
    // Meaningful only once frog is set.
    Vec2 X;
    // Where segment i of B crosses segment j of C, as the parameter along B.
    auto crossing = [&](std::size_t i, std::size_t j) -> std::optional<double> {
        Vec2 d1 = B[i + 1] - B[i];
        Vec2 d2 = C[j + 1] - C[j];
        Vec2 w = C[j] - B[i];
        // Solves B[i] + tt d1 = C[j] + u d2 by cross products, with c near zero for parallel
        // segments. For B from (0, 0) to (2, 0) and C from (1, -1) to (1, 1), c = 4 and both
        // parameters are 0.5.
        double c = d1.x * d2.y - d1.y * d2.x;
        if (std::abs(c) < 1e-12)
            return std::nullopt;
        double tt = (w.x * d2.y - w.y * d2.x) / c;
        double u = (w.x * d1.y - w.y * d1.x) / c;
        if (tt >= 0 && tt <= 1 && u >= 0 && u <= 1)
            return tt;
        return std::nullopt;
    };
    // Past its blade, each rail needs at least one more segment to search. The blades themselves
    // are left out because there the rails still lie close together.
    if (blade_minus + 1 < B.size() && blade_plus + 1 < C.size()) {
        // The first segment of B (from its blade end) that crosses C, and
        // the first segment of C it crosses. Long legs are searched through
        // cells of C's segments: a crossing lies in both segments' bounds,
        // widened here against rounding.
        const bool scan = C.size() - blade_plus < kScanSegmentsAtMost;
        std::optional<SegmentCells> cells;
        if (!scan) {
            cells.emplace(C, C.size());
            for (std::size_t j = blade_plus; j + 1 < C.size(); ++j)
                if (!(C[j + 1] == C[j])) // a segment of no length never crosses
                    cells->insert(j, C[j], C[j + 1]);
        }
        for (std::size_t i = blade_minus; i + 1 < B.size() && !frog; ++i) {
            if (scan) {
                for (std::size_t j = blade_plus; j + 1 < C.size(); ++j)
                    if (auto tt = crossing(i, j)) {
                        frog = std::pair{i, j};
                        X = B[i] + (B[i + 1] - B[i]) * *tt;
                        break;
                    }
                continue;
            }
            if (B[i + 1] == B[i])
                continue;
            Vec2 lo{std::min(B[i].x, B[i + 1].x), std::min(B[i].y, B[i + 1].y)};
            Vec2 hi{std::max(B[i].x, B[i + 1].x), std::max(B[i].y, B[i + 1].y)};
            // The margin grows with the coordinates, as rounding does: near 1000 it is about
            // 0.001.
            double margin = 1e-6 * (1 + std::max({std::abs(lo.x), std::abs(lo.y), std::abs(hi.x),
                                                  std::abs(hi.y)}));
            std::optional<std::size_t> best;
            cells->near(lo, hi, margin, [&](std::size_t j) {
                // Takes the smallest j whatever order the cells report in, which gives the same
                // answer as the plain scan.
                if ((!best || j < *best) && crossing(i, j))
                    best = j;
            });
            if (best) {
                frog = std::pair{i, *best};
                X = B[i] + (B[i + 1] - B[i]) * *crossing(i, *best);
            }
        }
    }

    // Rails that don't cross are drawn as closures to the ends of their legs, with no frog parts.
    if (!frog) {
        parts.push_back(
            {RailKind::closure, range(B, minus, blade_minus, B.size() - 1), std::nullopt, std::nullopt});
        parts.push_back(
            {RailKind::closure, range(C, plus, blade_plus, C.size() - 1), std::nullopt, std::nullopt});
        return parts;
    }

    const auto [i, j] = *frog;
    const double flangeway = 2.0 * s;
    // The closures stop at the throat, ahead of the crossing, and the wings go on from there. A
    // throat before the blade's end gives a closure without points, but the part stays in the
    // list.
    const std::size_t throat_b = throat_index(flangeway, B, i, C);
    const std::size_t throat_c = throat_index(flangeway, C, j, B);
    parts.push_back({RailKind::closure, range(B, minus, blade_minus, std::min(throat_b, B.size() - 1)),
                     std::nullopt, std::nullopt});
    parts.push_back({RailKind::closure, range(C, plus, blade_plus, std::min(throat_c, C.size() - 1)),
                     std::nullopt, std::nullopt});

    const std::size_t nose_minus_at = std::min(i, minus.heights.size() - 1);
    const std::size_t nose_plus_at = std::min(j, plus.heights.size() - 1);
    // A nose starts at the crossing and goes on with the samples after it. Its first height is
    // that of the sample just before the crossing, not an interpolated one.
    RailPart nose_b{RailKind::nose, {at_height(X, minus.heights[nose_minus_at])}, std::nullopt, std::nullopt};
    for (const Vec3 &p : range(B, minus, i + 1, B.size() - 1))
        nose_b.points.push_back(p);
    RailPart nose_c{RailKind::nose, {at_height(X, plus.heights[nose_plus_at])}, std::nullopt, std::nullopt};
    for (const Vec3 &p : range(C, plus, j + 1, C.size() - 1))
        nose_c.points.push_back(p);
    parts.push_back(std::move(nose_b));
    parts.push_back(std::move(nose_c));

    // A wing carries a closure rail on from its throat, bends near the crossing and then runs
    // beside the other rail's nose. At s = 1 it keeps 2 mm away from 1 to 18 mm past the crossing
    // and flares to 3.5 mm at 27. One height serves the whole wing.
    auto wing = [&](Vec2 start, double z, double heading, double side) {
        Vec2 n = normal(heading) * side, d = dir(heading);
        return RailPart{RailKind::wing,
                        {at_height(start, z), at_height(X + n * (2.0 * s) + d * (1.0 * s), z),
                         at_height(X + n * (2.0 * s) + d * (18.0 * s), z),
                         at_height(X + n * (3.5 * s) + d * (27.0 * s), z)},
                        std::nullopt,
                        std::nullopt};
    };
    // The wing that continues B follows the plus leg's heading, and the one from C the minus
    // leg's, since each runs beside the other rail.
    parts.push_back(wing(B[throat_b], minus.heights[throat_b], plus.headings[nose_plus_at], +1.0));
    parts.push_back(wing(C[throat_c], plus.heights[throat_c], minus.headings[nose_minus_at], -1.0));

    // Each check rail lies along the outer rail of the leg whose inner rail is broken by the frog,
    // at the same sample index.
    parts.push_back(check_rail(s, flangeway, A, minus, i, +1.0));
    parts.push_back(check_rail(s, flangeway, D, plus, j, -1.0));
    return parts;
}

// Lays a row of sleepers each p mm along the legs, with e as the reach beyond the track's centre.
// Close legs share one long sleeper, and further out each leg gets its own. Unlike the rails, this
// accepts any number of legs.
std::vector<Sleeper> turnout_sleepers(const Layout &l, const Turnout &t, double e, double p,
                                      const EdgesById *edges) {
    struct LegEdge {
        const Edge *edge;
        bool from_b;
        bool straight;
    };
    std::vector<LegEdge> legs;
    // A turnout from a file may name any number of legs: edges by id once.
    std::unordered_map<std::string_view, const Edge *> by_id;
    if (t.legs.size() > 2 && !edges)
        for (const Edge &edge : l.edges)
            by_id.try_emplace(edge.id, &edge);
    std::pair<const Edge *, const Edge *> two{nullptr, nullptr};
    if (t.legs.size() == 2)
        two = find_edges(l.edges, t.legs[0].end.edge, t.legs[1].end.edge, edges);
    for (std::size_t li = 0; li < t.legs.size(); ++li) {
        const Leg &leg = t.legs[li];
        const Edge *edge = nullptr;
        if (edges && t.legs.size() != 2) {
            edge = edges->find(leg.end.edge);
        } else if (t.legs.size() > 2) {
            auto it = by_id.find(leg.end.edge);
            edge = it == by_id.end() ? nullptr : it->second;
        } else if (t.legs.size() == 2) {
            edge = li == 0 ? two.first : two.second;
        } else {
            edge = find_edge(l.edges, leg.end.edge);
        }
        // A leg whose edge isn't found is dropped, and the others still get sleepers.
        if (edge)
            legs.push_back(
                {edge, leg.end.end == End::B, std::holds_alternative<Straight>(edge->geometry)});
    }
    std::vector<Sleeper> out;
    // A spacing of zero or NaN would never advance the row loop.
    if (!(p > 0) || legs.empty())
        return out;
    double longest = 0;
    for (const LegEdge &le : legs)
        if (!std::isnan(le.edge->length_mm))
            longest = std::max(longest, le.edge->length_mm);
    const std::optional<double> &sc = l.settings.scale;
    // The widest spread that one sleeper still bridges, scaled to the layout: 46 at scale 87,
    // about 25 at 160. A missing or unusable scale gives 46.
    double spread = sc && std::isfinite(*sc) && *sc > 0 ? 46.0 * 87.0 / std::max(*sc, 1.0) : 46.0;

    struct LegPoint {
        Vec3 pos;
        double heading;
        Vec2 d;
    };
    std::size_t rows = 0;
    // Rows start half a spacing out: with p = 8 they lie at 4, 12, 20 and so on.
    for (double u = p / 2.0; u < longest && rows < kMaxSleeperRows; u += p, ++rows) {
        std::vector<LegPoint> pts;
        std::optional<Vec2> ref;
        for (const LegEdge &le : legs) {
            // Shorter legs drop out of the row once it passes their end.
            if (!(le.edge->length_mm > u))
                continue;
            double pos = le.from_b ? le.edge->length_mm - u : u;
            Pose pose = le.edge->pose_at(pos);
            double h = le.from_b ? pose.heading + 180.0 : pose.heading;
            pts.push_back({{pose.pos.x, pose.pos.y, le.edge->height_at(pos)}, h, dir(h)});
            // The first straight leg present sets the direction, so sleepers stay square to it.
            // With curved legs only, the mean direction is used.
            if (!ref && le.straight)
                ref = dir(h);
        }
        if (pts.empty())
            continue;
        Vec2 D;
        if (ref) {
            D = *ref;
        } else {
            Vec2 sum;
            for (const LegPoint &q : pts)
                sum = sum + q.d;
            D = sum * (1.0 / std::max(sum.length(), 1e-9));
        }
        const Vec3 p0 = pts.front().pos;
        double lo = kInf, hi = -kInf;
        for (const LegPoint &q : pts) {
            // Signed distance of this leg's point from the first one's, measured square to D. The
            // first point itself gives 0, so the range covers it.
            double off = (q.pos.y - p0.y) * D.x - (q.pos.x - p0.x) * D.y;
            if (std::isnan(off))
                continue;
            lo = std::min(lo, off);
            hi = std::max(hi, off);
        }
        // With offsets 0 and 20 and e = 15 the sleeper spans -15 to 35. Both its ends take the
        // first leg's height.
        if (hi - lo < spread) {
            Vec2 N{-D.y, D.x};
            Vec2 a = p0.xy() + N * (lo - e), b = p0.xy() + N * (hi + e);
            out.push_back({{a.x, a.y, p0.z}, {b.x, b.y, p0.z}});
        } else {
            for (const LegPoint &q : pts) {
                Vec2 nq = normal(q.heading);
                Vec2 a = q.pos.xy() + nq * e, b = q.pos.xy() - nq * e;
                out.push_back({{a.x, a.y, q.pos.z}, {b.x, b.y, q.pos.z}});
            }
        }
    }
    return out;
}

// Looks from the start of the first leg, along its heading, at the far end of the second leg. The
// plus side is "right": with heading 0 from the origin, a far end at (200, 30) gives 30 and so
// "right". Exactly straight ahead counts as "left".
std::optional<std::string> turnout_hand(const Layout &l, const Turnout &t, const EdgesById *edges) {
    if (t.legs.size() != 2)
        return std::nullopt;
    const auto [e0, e1] = find_edges(l.edges, t.legs[0].end.edge, t.legs[1].end.edge, edges);
    if (!e0 || !e1)
        return std::nullopt;
    // The first leg leaves the turnout from the end its leg names; the
    // second leg's far end is the other one.
    bool b0 = t.legs[0].end.end == End::B;
    Pose p0 = e0->pose_at(b0 ? e0->length_mm : 0.0);
    double h0 = b0 ? p0.heading + 180.0 : p0.heading;
    Pose p1 = e1->pose_at(t.legs[1].end.end == End::B ? 0.0 : e1->length_mm);
    Vec2 v = p1.pos - p0.pos;
    // (-sin, cos) rather than dir(h + 90): exact 0 across a heading of 0.
    double r = deg_to_rad(h0);
    Vec2 n{-std::sin(r), std::cos(r)};
    return v.dot(n) > 0 ? std::string("right") : std::string("left");
}

} // namespace cv
