/*
 * Measures the gap between two open track ends and closes it, either for a pair the caller names
 * or for the pair a deletion leaves. The measurement gives the distance, the angle out of line and
 * which strand, if either, is free of pinned track. That choice steers the join: a free strand is
 * turned and slid onto the other end, and with none free the gap is spread over the joints or the
 * ends are joined as they lie. Two ends meet when their headings are 180° apart, so angles are
 * compared after adding 180 to one of them. The layout passed in is the only state, changed in
 * place.
 */
#include "ops/join.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "ops/transform.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/library.hpp"
#include "open_end_index.hpp"

namespace cv::edit::join {

namespace {

std::string no_end(const EdgeEnd &e) {
    return fmt::format("no end {}.{} (no such edge, or that end is not open)", e.edge,
                       json::name(e.end));
}

// A limit in its shortest form: 5, 2.72.
std::string limit_text(double v) {
    std::string t = fmt::format("{:.2f}", v);
    // The two decimals guarantee a point, so stripping stops there and whole-number zeros survive:
    // 10.00 becomes "10." and then "10".
    while (t.back() == '0')
        t.pop_back();
    if (t.back() == '.')
        t.pop_back();
    return t;
}

// A measured value beyond its limit with as many decimals (one to three) as
// it takes to read larger than the limit as printed: 5.04, never 5.0.
std::string beyond_text(double v, double limit) {
    // Compares against the limit as limit_text prints it, not its exact value. With a limit of
    // 2.72, 2.7243 reads 2.7, then 2.72, neither larger, so it is given as 2.724.
    const double shown = std::round(limit * 100) / 100;
    int digits = 1;
    for (double scale = 10; digits < 3 && !(std::round(v * scale) / scale > shown); scale *= 10)
        ++digits;
    return fmt::format("{:.{}f}", v, digits);
}

// What the tolerance rules out, naming only the measures beyond it:
// "the ends are 5.04 mm apart, more than the tolerance of 5 mm".
std::string beyond_tolerance(const GapMeasure &m, const Limits &lim) {
    // The same bounds as within_tolerance in measure_gap, negated. The last return takes it that
    // the distance is what failed, so call this only for a gap out of tolerance.
    const bool far = m.offset_mm > lim.tolerance_mm + 1e-9;
    const bool bent = m.angle_deg > lim.tolerance_deg + 1e-9;
    const std::string mm = beyond_text(m.offset_mm, lim.tolerance_mm);
    const std::string deg = beyond_text(m.angle_deg, lim.tolerance_deg);
    if (far && bent)
        return fmt::format("the ends are {} mm apart and {}° out of line, more than the tolerance of {} mm and {}°",
                           mm, deg, limit_text(lim.tolerance_mm), limit_text(lim.tolerance_deg));
    if (bent)
        return fmt::format("the ends are {}° out of line, more than the tolerance of {}°", deg,
                           limit_text(lim.tolerance_deg));
    return fmt::format("the ends are {} mm apart, more than the tolerance of {} mm", mm,
                       limit_text(lim.tolerance_mm));
}

// One pinned edge is enough to hold a whole strand in place.
bool holds_pinned(const Layout &l, const std::set<std::string> &edges) {
    return std::any_of(l.edges.begin(), l.edges.end(),
                       [&](const Edge &e) { return e.pinned && edges.contains(e.id); });
}

std::set<std::string> strand_of(const Layout &l, const EdgeEnd &end) {
    return transform::connected_track(l, {end.edge}, true);
}

// The strand of `moving` turns about its end and slides so that the end
// lies on `fixed`, facing it, at its height; then the two nodes are one.
Status move_onto(Layout &l, const EdgeEnd &fixed, const EdgeEnd &moving) {
    auto p = end_pose(l, fixed);
    if (!p)
        return fail(no_end(fixed));
    auto q = end_pose(l, moving);
    if (!q)
        return fail(no_end(moving));
    std::set<std::string> strand = strand_of(l, moving);
    // Where the strand touches pinned track it is cut loose first, so that
    // the pinned track keeps its node where it is.
    if (!transform::boundary_nodes(l, strand).empty())
        transform::unjoin(l, strand);
    Transform t;
    // The turn that makes the moving end face the fixed one. With the fixed end heading 0° and the
    // moving one 90°, it is 180 - 90 = 90°, leaving the moving end at 180°.
    t.rotate_deg = normalise(normalise(p->heading + 180.0) - q->heading);
    t.pivot = {q->x, q->y};
    t.translate = {p->x - q->x, p->y - q->y};
    t.dz = p->z - q->z;
    transform::transform(l, strand, t);
    // The nodes are looked up only now, after the cut and the move, so that the merge gets the ids
    // the ends have at this point.
    auto kept = end_node(l, fixed);
    auto gone = end_node(l, moving);
    if (!kept || !gone)
        return fail(no_end(kept ? moving : fixed));
    return merge_nodes(l, *kept, *gone);
}

} // namespace

// Brings an angle into the range above -180 up to and including 180, so that abs() of a difference
// is the smaller angle between two directions: -355 becomes 5, and -180 becomes 180.
double normalise(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

std::vector<command::EndPair> close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                              double tolerance_mm) {
    std::vector<command::EndPair> out;
    if (edges.empty())
        return out;
    struct Open {
        EdgeEnd end;
        EndPose pose;
        bool ours = false;
    };
    const std::vector<std::string> nodes = open_end_nodes(l);
    const detail::OpenEndIndex index(l, nodes);
    std::vector<Open> open;
    // A node may be listed twice (a track end and a turnout); it is one end.
    std::unordered_set<std::string_view> seen;
    // The set holds views into `nodes`, which must stay unchanged while it is in use.
    for (const std::string &n : nodes) {
        if (!seen.insert(n).second)
            continue;
        auto end = index.open_end_at(n);
        if (!end)
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        // Read before the end is moved into the list below, which may empty its edge id.
        bool ours = edges.contains(end->edge);
        open.push_back({std::move(*end), *pose, ours});
    }
    // Pairs each open end of `edges` with the nearest open end outside them. Two of ours may share
    // one partner, and on equal distances the one listed first wins. The angle is reported but
    // rules nothing out.
    for (const Open &mine : open) {
        if (!mine.ours)
            continue;
        const Open *best = nullptr;
        double best_d = 0;
        for (const Open &other : open) {
            if (other.ours)
                continue;
            double d = std::hypot(other.pose.x - mine.pose.x, other.pose.y - mine.pose.y);
            // Written as a negation so that a distance that is not a number is passed over too.
            if (!(d <= tolerance_mm))
                continue;
            if (!best || d < best_d) {
                best = &other;
                best_d = d;
            }
        }
        if (!best)
            continue;
        double angle = std::abs(normalise(mine.pose.heading - (best->pose.heading + 180.0)));
        out.push_back({mine.end, best->end, best_d, angle});
    }
    std::stable_sort(out.begin(), out.end(), [](const command::EndPair &a, const command::EndPair &b) {
        return a.distance_mm < b.distance_mm;
    });
    return out;
}

Result<GapMeasure> measure_gap(const Layout &l, const EdgeEnd &first, const EdgeEnd &second) {
    auto p1 = end_pose(l, first);
    if (!p1)
        return fail(no_end(first));
    auto p2 = end_pose(l, second);
    if (!p2)
        return fail(no_end(second));
    const std::pair<const EdgeEnd *, const char *> ends[] = {{&first, "first"}, {&second, "second"}};
    for (const auto &e : ends) {
        auto node = end_node(l, *e.first);
        if (!node)
            return fail(fmt::format("{} end not found", e.second));
        if (!open_end_at(l, *node))
            return fail(not_open_end_text(l, *e.first));
    }
    GapMeasure g;
    g.offset_mm = std::hypot(p1->x - p2->x, p1->y - p2->y);
    g.angle_deg = std::abs(normalise(p1->heading - (p2->heading + 180.0)));
    // If both ends hang on one strand, moving it would carry both along, so neither is free.
    // Otherwise the second strand is preferred, and the first moves only when the second holds
    // pinned track.
    const std::set<std::string> a = strand_of(l, first);
    if (!a.contains(second.edge)) {
        if (!holds_pinned(l, strand_of(l, second)))
            g.free = second;
        else if (!holds_pinned(l, a))
            g.free = first;
    }
    const Limits lim = l.settings.limits();
    // The small allowance lets a gap exactly at the limit pass despite rounding.
    g.within_tolerance =
        g.offset_mm <= lim.tolerance_mm + 1e-9 && g.angle_deg <= lim.tolerance_deg + 1e-9;
    return g;
}

Status move_strand_and_join(Layout &l, const EdgeEnd &first, const EdgeEnd &second,
                            const std::optional<EdgeEnd> &free) {
    // With no free strand, the call is qualified because plain join_ends would find the function
    // of this namespace.
    if (!free)
        return cv::join_ends(l, plan_edit::Bridge{first, second});
    if (*free == second)
        return move_onto(l, first, second);
    return move_onto(l, second, first);
}

Result<JoinReport> join_ends(Layout &l, const tracklib::Library &lib, const EdgeEnd &first,
                             const EdgeEnd &second) {
    auto m = measure_gap(l, first, second);
    if (!m.ok())
        return m.take_error();
    const Limits lim = l.settings.limits();
    JoinReport report;
    report.offset_mm = m->offset_mm;
    report.angle_deg = m->angle_deg;
    // Ends that cannot move and are already within 0.05 mm and 0.02° skip the spreading and are
    // joined directly.
    if (!m->free && (m->offset_mm > 0.05 || m->angle_deg > 0.02)) {
        // Spreading works on a copy, so a failed attempt leaves the layout untouched and a gap
        // within tolerance can still be joined below.
        Layout copy = l;
        auto spread = play::spread_gap(copy, lib, first, second);
        if (spread.ok()) {
            l = std::move(copy);
            report.spread = *spread;
            return report;
        }
        if (!m->within_tolerance)
            return fail(fmt::format("{}, and the joints cannot take it up: {}", beyond_tolerance(*m, lim),
                                    spread.error()));
    } else if (!m->within_tolerance) {
        // The tolerance also binds a strand that could move: join_free_strand is the call that
        // closes a gap of any size.
        return fail(beyond_tolerance(*m, lim));
    }
    if (Status s = move_strand_and_join(l, first, second, m->free); !s.ok())
        return s.take_error();
    report.moved = m->free.has_value();
    return report;
}

Status join_free_strand(Layout &l, const EdgeEnd &first, const EdgeEnd &second) {
    auto m = measure_gap(l, first, second);
    if (!m.ok())
        return m.take_error();
    if (!m->free)
        return fail("neither strand can move");
    return move_strand_and_join(l, first, second, m->free);
}

Result<DeleteResult> delete_and_close_up(Layout &l, const std::vector<std::string> &edges) {
    const std::vector<std::string> before_list = open_end_nodes(l);
    const std::set<std::string> before(before_list.begin(), before_list.end());
    DeleteResult out;
    std::set<std::string> deleted;
    for (const std::string &id : edges) {
        if (deleted.contains(id) || !edge_by_id(l, id))
            continue;
        // The piece's edges are collected before it is deleted, while they can still be found. A
        // later id naming the same piece is then skipped, as are ids with no edge.
        for (std::string &e : piece_edges(l, id))
            deleted.insert(std::move(e));
        auto name = delete_piece(l, id);
        if (!name.ok())
            return name.take_error();
        out.names.push_back(std::move(*name));
    }

    // The ends the deletion opened; a node listed twice is one end.
    std::vector<EdgeEnd> opened;
    std::set<std::string> seen;
    for (const std::string &n : open_end_nodes(l)) {
        if (before.contains(n) || !seen.insert(n).second)
            continue;
        if (auto e = open_end_at(l, n))
            opened.push_back(std::move(*e));
    }
    // Closing up needs exactly two new ends. Here and at the checks below, giving up still returns
    // success: the deletion stands and only `closed` stays unset.
    if (opened.size() != 2)
        return out;
    const EdgeEnd &e0 = opened[0], &e1 = opened[1];
    auto p0 = end_pose(l, e0);
    auto p1 = end_pose(l, e1);
    if (!p0 || !p1)
        return out;
    const Limits lim = l.settings.limits();
    if (std::abs(normalise(p0->heading - (p1->heading + 180.0))) > lim.tolerance_deg + 1e-9)
        return out;
    // Only the sideways offset counts, since the strand slides along the heading to close the gap.
    // From an end at (0, 0) heading 0° to one at (200, 3) it is 3 mm, however long the deleted
    // piece was.
    const double side = deg_to_rad(p0->heading + 90.0);
    if (std::abs(std::cos(side) * (p1->x - p0->x) + std::sin(side) * (p1->y - p0->y)) >
        lim.tolerance_mm + 1e-9)
        return out;
    const std::set<std::string> a = strand_of(l, e0);
    // Still connected another way round, as in a loop, the two ends cannot be moved towards each
    // other.
    if (a.contains(e1.edge))
        return out;
    std::optional<EdgeEnd> moving;
    if (!holds_pinned(l, strand_of(l, e1)))
        moving = e1;
    else if (!holds_pinned(l, a))
        moving = e0;
    else
        return out;
    if (Status s = move_strand_and_join(l, e0, e1, moving); !s.ok())
        return s.take_error();
    out.closed = true;
    return out;
}

} // namespace cv::edit::join
