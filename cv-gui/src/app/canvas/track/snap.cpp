/*
 * Finds where dragged track would snap: onto an open end, a plate point or the nearest point of a
 * plate edge. open_end_poses lists the open ends with their outward headings, and PointGrid
 * narrows the fixed ones to those near a moving end. move_snap then runs best_snap for one moving
 * end at a time and keeps the best result, converted to a MoveSnap. Pairs are measured by
 * snap_numbers, which expects two meeting ends to head in opposite directions.
 */
#include "app/canvas/track/snap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/canvas/view/picks.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui::tools {

// The result lies above -180 and up to 180 inclusive: 270 becomes -90, and both -180 and 540
// become 180.
double wrap_deg(double deg) {
    double d = std::fmod(deg, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

std::vector<OpenEnd> open_end_poses(const Layout &l) {
    // `open_end_at` and `end_pose` for every open end, answered from maps
    // made once: each searches whole lists, which a large plan's thousands
    // of ends would make quadratic at the start of every drag.
    std::unordered_map<std::string_view, const Turnout *> turnout_at;
    // try_emplace keeps the first entry for a repeated key, as a search from the front of the list
    // would. The keys are views of strings in l, so the maps must not outlive it.
    for (const Turnout &t : l.turnouts)
        turnout_at.try_emplace(t.node, &t);
    std::unordered_set<std::string_view> open_nodes;
    for (const TrackEnd &te : l.track_ends)
        if (!te.buffer)
            open_nodes.insert(te.node);
    std::unordered_map<std::string_view, std::size_t> edge_at, node_at;
    std::unordered_map<std::string_view, std::pair<std::size_t, End>> first_end;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        edge_at.try_emplace(e.id, i);
        // End A is entered before B, so an edge whose two ends share a node is found by its A end.
        first_end.try_emplace(e.a, i, End::A);
        first_end.try_emplace(e.b, i, End::B);
    }
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        node_at.try_emplace(l.nodes[i].id, i);
    auto edge_of = [&](std::string_view id) -> const Edge * {
        auto it = edge_at.find(id);
        return it == edge_at.end() ? nullptr : &l.edges[it->second];
    };
    auto open_at = [&](std::string_view node) -> std::optional<EdgeEnd> {
        if (auto t = turnout_at.find(node); t != turnout_at.end()) {
            const Turnout &tt = *t->second;
            // A turnout that has a toe, or has no legs, offers no open end. Otherwise the first
            // straight leg is preferred, and the first leg of all when none is straight.
            if (tt.toe || tt.legs.empty())
                return std::nullopt;
            for (const Leg &g : tt.legs) {
                const Edge *e = edge_of(g.end.edge);
                if (e && std::holds_alternative<Straight>(e->geometry))
                    return g.end;
            }
            return tt.legs.front().end;
        }
        if (!open_nodes.contains(node))
            return std::nullopt;
        auto f = first_end.find(node);
        if (f == first_end.end())
            return std::nullopt;
        return EdgeEnd{l.edges[f->second.first].id, f->second.second};
    };
    std::vector<OpenEnd> out;
    std::set<std::pair<std::string, End>> seen;
    for (const std::string &node : open_end_nodes(l)) {
        std::optional<EdgeEnd> e = open_at(node);
        // Two nodes may lead to the same edge end; it is listed once.
        if (!e || !seen.emplace(e->edge, e->end).second)
            continue;
        const Edge *edge = edge_of(e->edge);
        if (!edge)
            continue;
        auto n = node_at.find(edge->node_at(e->end));
        if (n == node_at.end())
            continue;
        // The nominal length, as `end_pose` takes it.
        const double heading = e->end == End::B ? pose_at(edge->geometry, edge->length_mm).heading
                                                : pose_at(edge->geometry, 0).heading + 180.0;
        const Vec3 p = l.nodes[n->second].pos;
        // The heading points out of the track, which is why end A had 180 added. It is not wrapped
        // here and may exceed 360; snap_numbers wraps the differences.
        out.push_back(OpenEnd{std::move(*e), Vec2{p.x, p.y}, heading});
    }
    return out;
}

namespace {

// The numbers of one pair, without the texts a full candidate copies.
struct SnapNumbers {
    double distance = 0, off = 0, turn = 0;
};

// The moving end fits when it heads against facing. With a heading of 10 and facing 180, f is 360,
// so off is 10 and turn is -10: turning by -10 brings the end to heading 0, which equals 360.
SnapNumbers snap_numbers(const OpenEnd &m, Vec2 shift, Vec2 q, double facing) {
    const double f = facing + 180.0;
    return SnapNumbers{Vec2::distance(m.pos + shift, q), std::fabs(wrap_deg(m.heading - f)),
                       wrap_deg(f - m.heading)};
}

// The walk of `best_snap` for one moving end, folding into `best`; ends
// are taken from `ends` at the positions `pick` lists (all when empty).
struct SnapWalk {
    const OpenEnd &m;
    Vec2 shift;
    double radius;
    // A reference to the caller's result, so walks for several moving ends compete for the same
    // best.
    std::optional<SnapCandidate> &best;

    void offer(Vec2 q, double facing, const auto &make) {
        const SnapNumbers n = snap_numbers(m, shift, q, facing);
        // Written as negated comparisons so that a NaN distance or angle is rejected as well. An
        // end more than 90 degrees off is not offered, however near it is.
        if (!(n.distance <= radius) || !(n.off <= 90.0))
            return;
        if (best && !view::nearer(n.distance, best->distance_mm))
            return;
        // make copies the ids and texts, so it runs only for a pair that has already won.
        SnapCandidate c = make();
        c.distance_mm = n.distance;
        c.off_deg = n.off;
        c.turn_deg = n.turn;
        c.point = q;
        best = std::move(c);
    }
    void plates(std::span<const PlatePoint> points, std::span<const PlateEdge> edges) {
        for (const PlatePoint &p : points)
            offer(p.pos, p.heading,
                  [&] { return SnapCandidate{m.end, {}, p.plate, 0, 0, {}, 0, false}; });
        // closest_on_plate returns a facing already turned by 180 from the edge's heading, whereas
        // a plate point's heading is passed on unchanged.
        for (const PlateEdge &e : edges) {
            const auto [q, facing] = closest_on_plate(e, m.pos + shift);
            offer(q, facing, [&] { return SnapCandidate{m.end, {}, e.plate, 0, 0, {}, 0, false}; });
        }
    }
    void end(const SnapTarget &t) {
        offer(t.pos, t.heading, [&] {
            return SnapCandidate{m.end, SnapOther{t.end, t.tag}, {}, 0, 0, {}, 0, false};
        });
    }
};

} // namespace

// Measures one given pair without the radius and angle limits of offer, so the caller decides
// whether it counts.
SnapCandidate snap_candidate(const OpenEnd &moving, Vec2 shift, Vec2 point, double facing,
                             std::optional<SnapOther> other, std::optional<std::string> plate) {
    const SnapNumbers n = snap_numbers(moving, shift, point, facing);
    return SnapCandidate{
        moving.end, std::move(other), std::move(plate), n.distance, n.off, point, n.turn, false};
}

std::pair<Vec2, double> closest_on_plate(const PlateEdge &plate, Vec2 p) {
    const Vec2 ab = plate.b - plate.a;
    const double len2 = ab.dot(ab);
    double t = 0;
    // A plate of no length keeps t at 0 and yields point a. Otherwise the foot is held within the
    // edge: from (0, 0) to (100, 0), the point (130, 20) gives t = 1.3, clamped to 1, and so (100,
    // 0).
    if (len2 > 0)
        t = std::clamp((p - plate.a).dot(ab) / len2, 0.0, 1.0);
    return {plate.a + ab * t, plate.heading + 180.0};
}

std::optional<SnapCandidate> best_snap(std::span<const OpenEnd> moving, Vec2 shift,
                                       std::span<const SnapTarget> ends,
                                       std::span<const PlatePoint> plate_points,
                                       std::span<const PlateEdge> plate_edges, double radius) {
    std::optional<SnapCandidate> best;
    for (const OpenEnd &m : moving) {
        SnapWalk walk{m, shift, radius, best};
        for (const SnapTarget &t : ends)
            walk.end(t);
        walk.plates(plate_points, plate_edges);
    }
    return best;
}

namespace {

std::int64_t cell_of(double v, double cell) {
    // Rounding down, not towards zero, keeps cells equally wide across the origin: with cell 100,
    // -30 falls in cell -1 and 30 in cell 0. The clamp comes before the cast because converting a
    // double outside the integer's range is undefined.
    const double c = std::floor(v / cell);
    constexpr double lim = 1e15;
    return static_cast<std::int64_t>(std::clamp(c, -lim, lim));
}

std::uint64_t cell_key(std::int64_t i, std::int64_t j) {
    // The mask stops a negative j from flipping the half that holds i. Just the low 32 bits of
    // each index survive, so cells very far apart can share a key; that adds extra candidates but
    // loses none.
    return (static_cast<std::uint64_t>(i) << 32) ^ (static_cast<std::uint64_t>(j) & 0xffffffffu);
}

} // namespace

PointGrid::PointGrid(std::span<const Vec2> points, double cell_mm)
    : cell_(cell_mm > 0 && std::isfinite(cell_mm) ? cell_mm : 100.0), count_(points.size()) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Vec2 p = points[k];
        // Points without a finite position are never within reach.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        cells_[cell_key(cell_of(p.x, cell_), cell_of(p.y, cell_))].push_back(k);
    }
}

// Yields candidates, not matches: points beyond the radius may be included, and the caller has to
// measure the distance.
void PointGrid::near(Vec2 p, double radius, std::vector<std::size_t> &out, bool sorted) const {
    out.clear();
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(radius);
    // Estimates the cells along one side of the search square. With cell 100 and radius 50 that is
    // 3, so 9 cells; for 8 points or fewer, listing them all takes less work.
    const double span = finite ? 2 * radius / cell_ + 2 : std::numeric_limits<double>::infinity();
    if (!finite || span * span > static_cast<double>(count_)) {
        for (std::size_t k = 0; k < count_; ++k)
            out.push_back(k);
        return;
    }
    if (radius < 0)
        return;
    const std::int64_t i0 = cell_of(p.x - radius, cell_), i1 = cell_of(p.x + radius, cell_);
    const std::int64_t j0 = cell_of(p.y - radius, cell_), j1 = cell_of(p.y + radius, cell_);
    for (std::int64_t i = i0; i <= i1; ++i)
        for (std::int64_t j = j0; j <= j1; ++j)
            if (auto it = cells_.find(cell_key(i, j)); it != cells_.end())
                out.insert(out.end(), it->second.begin(), it->second.end());
    // Cells are visited column by column, which mixes up the indices; sorting restores the order
    // of the list.
    if (sorted)
        std::sort(out.begin(), out.end());
}

} // namespace cv::gui::tools

namespace cv::gui {

MoveSnap to_move_snap(const tools::SnapCandidate &c) {
    MoveSnap s;
    s.moved = c.end;
    // A snap to a plate has no other end, so target stays unset.
    if (c.other)
        s.target = c.other->end;
    s.plate = c.plate;
    s.gap_mm = c.distance_mm;
    s.angle_deg = c.off_deg;
    s.pos = c.point;
    s.turn_deg = c.turn_deg;
    s.joins = c.joins;
    return s;
}

// grid has to be built from the positions of fixed in the same order, since its indices are used
// to look up fixed.
std::optional<MoveSnap> move_snap(std::span<const OpenEnd> moving, std::span<const OpenEnd> fixed,
                                  const tools::PointGrid &grid,
                                  std::span<const tools::PlatePoint> plate_points,
                                  std::span<const tools::PlateEdge> end_plates, Vec2 offset,
                                  double radius) {
    // Per moving end only the fixed ends within reach are offered, in list
    // order, so the choice is the one `best_snap` makes over all of them.
    std::optional<tools::SnapCandidate> best;
    std::vector<std::size_t> near;
    std::vector<tools::SnapTarget> targets;
    for (std::size_t k = 0; k < moving.size(); ++k) {
        grid.near(moving[k].pos + offset, radius, near);
        targets.clear();
        for (std::size_t i : near)
            if (i < fixed.size())
                targets.push_back({fixed[i].end, fixed[i].pos, fixed[i].heading, i});
        std::optional<tools::SnapCandidate> c = tools::best_snap(
            moving.subspan(k, 1), offset, targets, plate_points, end_plates, radius);
        // Compares with the same view::nearer that offer uses within one moving end, so the choice
        // between moving ends follows the same rule.
        if (c && (!best || view::nearer(c->distance_mm, best->distance_mm)))
            best = std::move(c);
    }
    if (!best)
        return std::nullopt;
    return to_move_snap(*best);
}

} // namespace cv::gui
