/*
 * Helpers for the editing commands: they match track ends, choose anchors, fill lengths with
 * straights, offset points and prepare the pins of flex tracks. They read the layout or plain
 * lists and return a value; none changes the layout or keeps state between calls. In many of them
 * the order of the input list decides the result, so callers must pass it deliberately. Headings
 * are in degrees.
 */
#include "ops/edit_routines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cv/base/saturate.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit {

// The turn from `b` to `a`, above -180 and up to 180: 10 against 350 gives 20, not -340.
double angle_difference(double a, double b) {
    double r = std::fmod(a - b, 360.0);
    if (r <= -180)
        return r + 360;
    if (r > 180)
        return r - 360;
    return r;
}

namespace join {

// Picks the nearest candidate within the tolerance, the limit included, and the earlier one on a
// tie. The angle does not affect the choice and is only reported: two ends facing each other, with
// headings 0 and 180, give 0.
std::optional<Partner> partner_end(const EndPose &end, const std::vector<EndCandidate> &candidates,
                                   const std::set<std::string> &excluded, double tolerance) {
    std::optional<Partner> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto &c = candidates[i];
        if (excluded.contains(c.id))
            continue;
        double d = std::hypot(c.pos.x - end.x, c.pos.y - end.y);
        // The negated form also rejects a NaN distance.
        if (!(d <= tolerance))
            continue;
        if (!best || d < best->distance)
            best = Partner{i, d, std::abs(angle_difference(end.heading, c.heading + 180))};
    }
    return best;
}

} // namespace join

namespace combos {

// Index of the node with the smallest x, then the smallest y: (5, 2), (3, 9), (3, 4) gives 2. A
// node the layout does not hold counts as lying at (0, 0). The result is none only for an empty
// list.
std::optional<std::size_t> anchor_end(const std::vector<std::string> &nodes, const Layout &l) {
    std::optional<std::size_t> best;
    Vec2 at;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node *n = node_by_id(l, nodes[i]);
        Vec2 p = n ? n->pos.xy() : Vec2{0, 0};
        if (!best || p.x < at.x || (p.x == at.x && p.y < at.y)) {
            best = i;
            at = p;
        }
    }
    return best;
}

// `second` counts only when `first` is empty; the two are never mixed, so a node in `second`
// cannot win over one in `first`.
Result<std::string> attach_end(const std::vector<std::string> &first,
                               const std::vector<std::string> &second, const Layout &l) {
    const auto &list = first.empty() ? second : first;
    auto i = anchor_end(list, l);
    if (!i)
        return fail("the selection has no end to attach it by");
    return list[*i];
}

// Picks the end farthest to either side. Ends at most 1 sideways and at most 1 ahead are skipped,
// which leaves out the origin. The later of equal ends wins, so (0, 0), (200, 0), (400, 0) gives
// 2. When no end qualifies, `start` comes back.
std::size_t side_end(const std::vector<LocalEnd> &ends, std::size_t start) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto &e = ends[i];
        if (!(std::abs(e.y) > 1 || e.x > 1))
            continue;
        if (!best || std::abs(e.y) >= std::abs(ends[*best].y))
            best = i;
    }
    return best.value_or(start);
}

} // namespace combos

namespace templates {

// Finds the fewest straights for a length with a table of all sums in steps of 0.1 mm. For 360 mm
// with a tolerance of 1 mm the target is 3600 units and the table runs to 3610; straights of 230
// and 130 mm give one of each. An empty list means nothing needs laying, none that no fill was
// found or the input is out of range.
std::optional<std::vector<std::string>> fill_straight(double length, double tolerance,
                                                      const std::vector<Straight> &straights) {
    if (!std::isfinite(length) || !std::isfinite(tolerance) || tolerance < 0)
        return std::nullopt;
    if (length < -tolerance)
        return std::nullopt;
    if (std::abs(length) <= tolerance)
        return std::vector<std::string>{};
    constexpr std::int64_t kMaxUnits = 2000000; // 200 m in 0.1 mm
    if (length > kMaxFillMm)
        return std::nullopt;
    // The returns above leave only a positive length, so the unit count is not negative.
    std::int64_t b = std::llround(length / 0.1);
    // A huge tolerance saturates here and is capped before the addition below, which could
    // overflow otherwise.
    std::int64_t d = saturate_cast<std::int64_t>(std::floor(tolerance / 0.1));
    std::int64_t n = std::min(kMaxUnits, b + std::min(d, kMaxUnits));
    struct Piece {
        std::size_t index;
        std::int64_t units;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < straights.size(); ++i) {
        // A length that rounds to 0 units adds nothing to a sum, and the upper bound keeps the
        // cast in range. `index` leads back to `straights`, since skipped ones shift the
        // positions.
        double u = std::round(straights[i].length_mm / 0.1);
        if (u > 0 && u <= static_cast<double>(kMaxUnits))
            pieces.push_back({i, static_cast<std::int64_t>(u)});
    }
    if (n < 1 || pieces.empty())
        return std::nullopt;

    constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
    auto size = static_cast<std::size_t>(n) + 1;
    std::vector<std::uint32_t> count(size, kUnreached);
    std::vector<std::uint32_t> last(size, 0);
    count[0] = 0;
    // All units are positive, so a sum is reached only from smaller ones and count[t] is final
    // when its turn comes. `last` keeps the piece that completed each sum, for the walk back.
    for (std::size_t t = 0; t < size; ++t) {
        if (count[t] == kUnreached)
            continue;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            auto u = t + static_cast<std::size_t>(pieces[k].units);
            if (u < size && (count[u] == kUnreached || count[t] + 1 < count[u])) {
                count[u] = count[t] + 1;
                last[u] = static_cast<std::uint32_t>(k);
            }
        }
    }
    // The window around the target: fewest pieces, then nearest, then lowest.
    std::optional<std::size_t> best;
    // Starting at 1 or above keeps the empty sum from counting as a fill. Fewer pieces beat a
    // closer sum: one piece that ends 2 units short, if the tolerance allows it, wins over two
    // that hit the target.
    for (auto t = static_cast<std::size_t>(std::max<std::int64_t>(1, b - d)); t < size; ++t) {
        if (count[t] == kUnreached)
            continue;
        auto off = [&](std::size_t x) { return std::llabs(static_cast<std::int64_t>(x) - b); };
        if (!best || count[t] < count[*best] || (count[t] == count[*best] && off(t) < off(*best)))
            best = t;
    }
    if (!best)
        return std::nullopt;
    std::vector<std::string> out;
    // Each step takes off the piece that completed the sum until 0 is reached, so the names come
    // out last piece first.
    for (std::size_t t = *best; t > 0;) {
        const auto &p = pieces[last[t]];
        out.push_back(straights[p.index].name);
        t -= static_cast<std::size_t>(p.units);
    }
    return out;
}

} // namespace templates

namespace parallel {

// `start` wins a tie, since only a strictly nearer candidate replaces it. A `start` out of range
// loses to any finite distance but comes back unchanged when the list is empty.
std::size_t nearest_candidate(const std::vector<Vec2> &candidates, Vec2 p, std::size_t start) {
    std::size_t best = start;
    double best_d = start < candidates.size()
                        ? std::hypot(candidates[start].x - p.x, candidates[start].y - p.y)
                        : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        double d = std::hypot(candidates[i].x - p.x, candidates[i].y - p.y);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Follows the given edge order, node a before node b. Ids the layout does not hold are skipped
// without an error.
std::vector<OpenEnd> open_ends_on(const Layout &l, const std::vector<std::string> &edge_ids) {
    std::vector<OpenEnd> out;
    for (const auto &id : edge_ids) {
        const Edge *e = edge_by_id(l, id);
        if (!e)
            continue;
        for (const std::string *node : {&e->a, &e->b}) {
            auto end = open_end_at(l, *node);
            if (!end)
                continue;
            if (auto pose = end_pose(l, *end))
                out.push_back({*end, *pose});
        }
    }
    return out;
}

} // namespace parallel

namespace connect {

// Moves each point at right angles to the line through its two neighbours; the first and last use
// themselves and their one neighbour. A positive offset goes to the counter-clockwise side: (0,
// 0), (100, 0) with 50 gives (0, 50), (100, 50). A single point counts as heading 0.
std::vector<Vec2> offset_points(const std::vector<Vec2> &points, double offset) {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2 &a = points[i == 0 ? 0 : i - 1];
        const Vec2 &b = points[std::min(i + 1, points.size() - 1)];
        double h = std::atan2(b.y - a.y, b.x - a.x) + M_PI / 2;
        out.push_back({points[i].x + offset * std::cos(h), points[i].y + offset * std::sin(h)});
    }
    return out;
}

} // namespace connect

namespace flex {

// One length for each pair of neighbouring poses, so one fewer than there are poses.
std::vector<double> handle_lengths(const std::vector<PinPose> &poses) {
    std::vector<double> out;
    for (std::size_t i = 1; i < poses.size(); ++i) {
        const auto &p = poses[i - 1];
        const auto &q = poses[i];
        double c = std::hypot(q.x - p.x, q.y - p.y);
        double theta = std::min(std::abs(angle_difference(q.heading, p.heading)), 359.0) * M_PI / 180;
        // The handle of a cubic Bézier curve close to a circular arc: the radius c / (2 sin(θ/2))
        // times 4/3 tan(θ/4). A chord of 141.4 with a turn of 90° has radius 100 and handle 55.2.
        // For a tiny turn this nears 0 / 0, so its limit, a third of the chord, is used.
        if (theta >= 0.0001)
            out.push_back(c * std::tan(theta / 4) * 4.0 / 3.0 / (2 * std::sin(theta / 2)));
        else
            out.push_back(c / 3);
    }
    return out;
}

// Covers the poses from `first` up to but not including `last`. Handle k lies between poses k and
// k + 1, so pose i takes handle i and, as h_in, handle i - 1. The numbering runs over all poses,
// so a range that starts later still finds its incoming handle.
std::vector<FlexPin> pins_from_poses(const std::vector<PinPose> &poses,
                                     const std::vector<double> &handles, std::size_t first,
                                     std::size_t last) {
    std::vector<FlexPin> out;
    auto handle = [&](std::size_t k) -> std::optional<double> {
        return k < handles.size() ? std::optional<double>(handles[k]) : std::nullopt;
    };
    for (std::size_t i = first; i < last && i < poses.size(); ++i) {
        FlexPin pin{poses[i].x, poses[i].y, poses[i].heading, std::nullopt, handle(i)};
        if (i > 0)
            pin.h_in = handle(i - 1);
        out.push_back(pin);
    }
    return out;
}

// Takes the pins' own poses, but the first and the one at `last` move to the ends of `shape`. The
// shape is only points, so the two headings come separately. An empty shape leaves the poses as
// they are.
std::vector<PinPose> anchor_poses(const std::vector<FlexPin> &pins, const std::vector<Vec2> &shape,
                                  double start_heading, double end_heading, std::size_t last) {
    std::vector<PinPose> out;
    out.reserve(pins.size());
    for (const auto &p : pins)
        out.push_back({p.x, p.y, p.heading});
    if (!shape.empty()) {
        if (!out.empty())
            out.front() = {shape.front().x, shape.front().y, start_heading};
        if (last < out.size())
            out[last] = {shape.back().x, shape.back().y, end_heading};
    }
    return out;
}

// The first match in section order; further intervals on the same edge are not returned.
std::optional<Interval> interval_on_edge(const std::vector<Section> &sections,
                                         std::string_view edge_id) {
    for (const auto &s : sections)
        for (const auto &i : s.intervals)
            if (i.edge == edge_id)
                return i;
    return std::nullopt;
}

// Moves track ends from the two old nodes to the flex's own, such as "f1:start" and "f1:end", and
// keeps their buffer setting. Where an open end is given for that side, the track end is dropped
// instead.
std::vector<TrackEnd> remap_track_ends(const std::vector<TrackEnd> &ends, std::string_view old_start,
                                       std::string_view old_end, std::string_view flex_id,
                                       const std::optional<EdgeEnd> &open_at_start,
                                       const std::optional<EdgeEnd> &open_at_end) {
    std::vector<TrackEnd> out;
    for (const auto &te : ends) {
        if (te.node == old_start) {
            if (!open_at_start)
                out.push_back({std::string(flex_id) + ":start", te.buffer});
        } else if (te.node == old_end) {
            if (!open_at_end)
                out.push_back({std::string(flex_id) + ":end", te.buffer});
        } else {
            out.push_back(te);
        }
    }
    return out;
}

// Finds the first other flex attached to a listed node, its `from` before its `to`. The `from` of
// a free start is not looked at, and a flex without `to` is tested at its start only.
std::optional<FlexAtNode> other_flex_at(const std::vector<FlexEdit> &flexes, std::string_view own_id,
                                        const std::vector<std::string> &nodes, const Layout &l) {
    auto listed = [&](const std::string &n) { return std::find(nodes.begin(), nodes.end(), n) != nodes.end(); };
    for (std::size_t i = 0; i < flexes.size(); ++i) {
        const auto &f = flexes[i];
        if (f.id == own_id)
            continue;
        if (!f.free_start)
            if (auto n = end_node(l, f.from); n && listed(*n))
                return FlexAtNode{i, *n};
        if (f.to)
            if (auto n = end_node(l, *f.to); n && listed(*n))
                return FlexAtNode{i, *n};
    }
    return std::nullopt;
}

} // namespace flex

namespace add_piece {

// Every edge end at the turnout's node that is not one of its legs. Both sides of an edge are
// tested, so one that returns to the same node can appear twice.
std::vector<EdgeEnd> toe_ends(const Layout &l, const Turnout &t) {
    auto is_leg = [&](const EdgeEnd &e) {
        return std::any_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return g.end == e; });
    };
    std::vector<EdgeEnd> out;
    for (const auto &e : l.edges) {
        for (End side : {End::A, End::B}) {
            EdgeEnd end{e.id, side};
            if (e.node_at(side) == t.node && !is_leg(end))
                out.push_back(std::move(end));
        }
    }
    return out;
}

} // namespace add_piece

namespace command {

// The order of `nodes` is the order of preference.
std::optional<EdgeEnd> first_open_end_outside(const std::vector<std::string> &nodes,
                                              const std::set<std::string> &excluded, const Layout &l) {
    for (const auto &n : nodes) {
        if (excluded.contains(n))
            continue;
        if (auto e = open_end_at(l, n))
            return e;
    }
    return std::nullopt;
}

// The first open end, in the order of `nodes`, that lies on one of `edges` and away from the
// anchor. Without an anchor there is no distance to measure, so the result is none.
std::optional<MovedEnd> moved_open_end(const std::vector<std::string> &nodes,
                                       const std::set<std::string> &edges, const Layout &l,
                                       std::optional<Vec2> anchor) {
    if (!anchor)
        return std::nullopt;
    for (const auto &n : nodes) {
        auto e = open_end_at(l, n);
        if (!e || !edges.contains(e->edge))
            continue;
        auto pose = end_pose(l, *e);
        if (!pose)
            continue;
        double d = std::hypot(pose->x - anchor->x, pose->y - anchor->y);
        if (!(d > 0.001))
            continue;
        // Goes by the edge id alone: "p7" and "p7.straight" count as straight, "p7.left" does not.
        bool straight = e->edge.find('.') == std::string::npos || e->edge.ends_with(".straight");
        return MovedEnd{*e, *pose, d, straight};
    }
    return std::nullopt;
}

// Looks only at edges outside `known` and returns the first end node not in `nodes`, a before b.
std::optional<std::string> first_missing_end(const std::vector<Edge> &edges,
                                             const std::set<std::string> &known,
                                             const std::set<std::string> &nodes) {
    for (const auto &e : edges) {
        if (known.contains(e.id))
            continue;
        if (!nodes.contains(e.a))
            return e.a;
        if (!nodes.contains(e.b))
            return e.b;
    }
    return std::nullopt;
}

// A piece with one road has an edge named like the piece; with more, the road is appended, as in
// "p7.x" and "p7.y". One missing edge fails the call, so a result matches `roads` entry by entry.
Result<std::vector<std::string>> piece_value_edges(const Layout &l, std::string_view piece,
                                                   const std::vector<std::string> &roads) {
    std::vector<std::string> out;
    for (const auto &r : roads) {
        std::string id = roads.size() == 1 ? std::string(piece) : std::string(piece) + "." + r;
        if (!edge_by_id(l, id))
            return fail(id + " is missing: the piece was changed since it was placed");
        out.push_back(std::move(id));
    }
    return out;
}

// The dot keeps "p12" out of piece "p1" while "p1.left" belongs to it. The size test must come
// first, as it keeps the index in range.
bool in_piece(std::string_view edge_id, std::string_view piece) {
    return edge_id == piece || (edge_id.size() > piece.size() && edge_id.starts_with(piece) &&
                                edge_id[piece.size()] == '.');
}

} // namespace command

} // namespace cv::edit
