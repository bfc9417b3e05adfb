/*
 * Turns flex track edits into layout edges and lets a flex be pinned or split without changing its
 * curve. add_flex checks an edit, asks flex_shape for the points, cuts them into pieces of limited
 * length and stores nodes, edges and the edit itself. insert_pin and split_at work on the cubic
 * segments instead, dividing one exactly and writing the resulting handle lengths back into edits.
 * split_flex joins the two sides: it removes a flex and adds its halves through add_flex,
 * restoring the layout if either fails. A flex with n pins has n + 1 segments, which is the rule
 * behind the index arithmetic.
 */
#include "cv/layout/flex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/layout/join.hpp"

namespace cv {

namespace {

double polyline_length(const std::vector<Vec2> &pts) {
    double len = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        len += Vec2::distance(pts[i - 1], pts[i]);
    return len;
}

// Cuts the polyline at the distances j·L/n; the cut point ends one piece and
// starts the next.
std::vector<std::vector<Vec2>> cut_polyline(const std::vector<Vec2> &pts, double total,
                                            std::size_t n) {
    std::vector<std::vector<Vec2>> pieces;
    // With nothing to cut the line is returned whole, so the result has at least one piece even
    // for an empty line.
    if (n <= 1 || pts.size() < 2) {
        pieces.push_back(pts);
        return pieces;
    }
    pieces.reserve(n);
    std::vector<Vec2> cur{pts[0]};
    std::size_t j = 1;
    double c = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        Vec2 p = pts[i - 1], q = pts[i];
        double len = Vec2::distance(p, q);
        while (j < n) {
            double d = static_cast<double>(j) * total / static_cast<double>(n);
            // A cut exactly on a vertex belongs to the segment that ends there. For 100 mm in four
            // pieces the cuts are at 25, 50 and 75, and the inner loop lets one long segment take
            // several of them.
            if (d > c + len)
                break;
            // A segment of zero length has no direction to interpolate along, and dividing by len
            // would give NaN.
            Vec2 x = len > 0 ? p + ((d - c) / len) * (q - p) : p;
            cur.push_back(x);
            pieces.push_back(std::move(cur));
            cur = {x};
            ++j;
        }
        // Drops q when a point already sits there, but not when it would be the piece's second
        // point: a polyline edge needs two, even if they coincide.
        if (Vec2::distance(cur.back(), q) > 0 || cur.size() == 1)
            cur.push_back(q);
        c += len;
    }
    // Rounding can leave the last cut just past the end: it falls on the last point.
    while (j < n) {
        Vec2 x = pts.back();
        pieces.push_back(cur);
        // Two equal points keep the leftover piece a valid polyline of zero length, so the caller
        // still receives n pieces.
        cur = {x, x};
        ++j;
    }
    pieces.push_back(std::move(cur));
    return pieces;
}

struct DeCasteljau {
    CubicSegment left, right;
    double heading = 0; // at the cut, degrees
};

// Repeated interpolation at t yields the control points of both halves, which together trace the
// original curve exactly. l2, c and r1 lie on one line, the tangent at the cut, so its heading
// comes from r1 - l2.
DeCasteljau split_segment(const CubicSegment &s, double t) {
    Vec2 l1 = s.p0 + t * (s.p1 - s.p0), m = s.p1 + t * (s.p2 - s.p1), r2 = s.p2 + t * (s.p3 - s.p2);
    Vec2 l2 = l1 + t * (m - l1), r1 = m + t * (r2 - m), c = l2 + t * (r1 - l2);
    return {{s.p0, l1, l2, c}, {c, r1, r2, s.p3}, heading_of(r1 - l2)};
}

// Handle lengths: out_len is measured at the start of a segment and in_len at its end. Together
// with positions and headings they are what an edit stores in place of control points.
double out_len(const CubicSegment &s) {
    return Vec2::distance(s.p0, s.p1);
}
double in_len(const CubicSegment &s) {
    return Vec2::distance(s.p2, s.p3);
}

// Gives NaN one spelling in messages, whatever sign the value carries.
std::string plain(double v) {
    return std::isnan(v) ? std::string("NaN") : fmt::format("{}", v);
}

bool finite_points(const std::vector<Vec2> &pts) {
    return std::all_of(pts.begin(), pts.end(),
                       [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

} // namespace

// Stops at the first value out of range and names it, counting pins from 1. The comparisons are
// negated so that NaN, for which every comparison is false, is rejected as well. Optional lengths
// are checked only when set and share the bound for coordinates.
Status check_flex_values(const FlexEdit &edit) {
    const std::string &f = edit.id;
    auto coordinate = [&](std::string_view what, double v) -> Status {
        if (!(std::abs(v) <= kMaxFlexCoordinateMm))
            return fail(fmt::format("flex {}: {} {} mm is not within ±{} mm", f, what, plain(v),
                                    plain(kMaxFlexCoordinateMm)));
        return {};
    };
    auto heading = [&](std::string_view what, double v) -> Status {
        if (!(std::abs(v) <= kMaxFlexHeadingDeg))
            return fail(fmt::format("flex {}: {} {}° is not within ±{}°", f, what, plain(v),
                                    plain(kMaxFlexHeadingDeg)));
        return {};
    };
    auto length = [&](std::string_view what, const std::optional<double> &v) -> Status {
        if (v)
            return coordinate(what, *v);
        return {};
    };
    for (auto [what, end] : {std::pair{"free start", &edit.free_start}, {"free end", &edit.free_end}})
        if (*end) {
            CV_TRY(coordinate(fmt::format("{} x", what), (*end)->x));
            CV_TRY(coordinate(fmt::format("{} y", what), (*end)->y));
            CV_TRY(heading(fmt::format("{} heading", what), (*end)->heading));
        }
    CV_TRY(length("start handle", edit.handle_from_mm));
    CV_TRY(length("end handle", edit.handle_to_mm));
    CV_TRY(length("radius", edit.radius_mm));
    for (std::size_t i = 0; i < edit.pins.size(); ++i) {
        const FlexPin &p = edit.pins[i];
        const std::string at = fmt::format("pin {}", i + 1);
        CV_TRY(coordinate(at + " x", p.x));
        CV_TRY(coordinate(at + " y", p.y));
        CV_TRY(heading(at + " heading", p.heading));
        CV_TRY(length(at + " handle in", p.h_in));
        CV_TRY(length(at + " handle out", p.h_out));
    }
    return {};
}

// Counts edges, not edge ends: an edge with both ends on the node counts once.
std::size_t edge_count_at(const Layout &l, std::string_view node) {
    return static_cast<std::size_t>(std::count_if(
        l.edges.begin(), l.edges.end(), [&](const Edge &e) { return e.a == node || e.b == node; }));
}

// Adds the edit to the layout, or replaces the stored edit of the same id. Edges from an earlier
// build of that flex are not removed here, so a caller that rebuilds one must remove them first,
// as split_flex does.
Status add_flex(Layout &l, FlexEdit edit) {
    const std::string f = edit.id;
    // Everything is checked and computed before the first change, so a
    // failure leaves the layout as it was.
    CV_TRY(check_flex_values(edit));
    std::string s_node;
    if (edit.free_start) {
        s_node = edit.start_node_id();
    } else {
        const Edge *from = edge_by_id(l, edit.from.edge);
        if (!from)
            return fail("start end not found");
        std::string cand = from->node_at(edit.from.end);
        if (!open_end_at(l, cand))
            return fail(not_open_end_text(l, edit.from));
        s_node = cand;
    }
    // Moving the free start node keeps its z, the only thing the pose reads from it.
    auto p0 = edit.start_pose(l);
    if (!p0)
        return fail("start end not found");
    const Vec2 p0_pos{p0->x, p0->y};

    std::string e_node;
    const Edge *to_edge = nullptr;
    if (edit.to) {
        to_edge = edge_by_id(l, edit.to->edge);
        if (!to_edge)
            return fail("end not found");
        std::string cand = to_edge->node_at(edit.to->end);
        if (cand == s_node)
            return fail("both ends are the same");
        if (!open_end_at(l, cand))
            return fail(not_open_end_text(l, *edit.to));
        // The heading that leads out of the existing track at its open end. Going out at B follows
        // the edge's own direction; going out at A runs against it, hence the half turn.
        double target = edit.to->end == End::B
                            ? pose_at(to_edge->geometry, to_edge->length_mm).heading
                            : pose_at(to_edge->geometry, 0).heading + 180.0;
        const Node *qn = node_by_id(l, cand);
        if (!qn)
            return fail("end not found");
        Vec2 q = qn->pos.xy();
        // Each end must lie in front of the other. From (0, 0) heading 0° to (100, 0) with an
        // outward heading of 180°, both products are 100 and the ends pass; with the target at
        // (-100, 0) the first is -100. Negating the test also refuses NaN.
        if (!((q - p0_pos).dot(dir(p0->heading)) > 0 && (p0_pos - q).dot(dir(target)) > 0))
            return fail("the ends do not face each other (one lies behind the other); the track "
                        "would loop");
        e_node = cand;
    } else if (edit.free_end) {
        // The free end's heading is not tested, only that its position lies ahead of the start.
        if (!((edit.free_end->pos() - p0_pos).dot(dir(p0->heading)) > 0))
            return fail("the free end must lie ahead of the start");
        e_node = edit.end_node_id();
    } else {
        return fail("flex needs an end");
    }
    auto p1 = edit.end_pose(l);
    if (!p1)
        return fail("end not found");

    CV_ASSIGN_OR_RETURN(std::vector<Vec2> pts, flex_shape::shape(*p0, *p1, edit));
    // Ends of existing track come from the file unchecked; a shape that is
    // not finite could never be saved.
    if (!finite_points(pts) || !std::isfinite(polyline_length(pts)))
        return fail(fmt::format("flex {}: its shape from ({}, {}) to ({}, {}) is not a finite line",
                                f, plain(p0->x), plain(p0->y), plain(p1->x), plain(p1->y)));
    if (pts.size() >= 2) {
        // An extra point 0.01 mm from each end makes the outermost segment follow the required
        // heading exactly, where a chord of the curve would deviate slightly. At the far end the
        // offset also goes along the pose's heading, which is used as pointing back into the flex.
        // Points already within 0.03 mm are left alone, which keeps the order along the line.
        if (Vec2::distance(pts[0], pts[1]) > 0.03)
            pts.insert(pts.begin() + 1, pts[0] + 0.01 * dir(p0->heading));
        std::size_t n = pts.size();
        if (Vec2::distance(pts[n - 2], pts[n - 1]) > 0.03)
            pts.insert(pts.end() - 1, pts.back() + 0.01 * dir(p1->heading));
    }
    const double total = polyline_length(pts);
    std::size_t n = 1;
    // Half a millimetre of slack avoids a cut for rounding: with a limit of 1000 mm, 1000.4 mm
    // stays whole and 1000.6 mm becomes two pieces of 500.3 mm. Pieces are equal in length, not
    // full lengths plus a remainder.
    if (edit.max_len_mm && *edit.max_len_mm > 0 && total > *edit.max_len_mm + 0.5) {
        // Saturating keeps a huge quotient, from a tiny maximum length, at the top of the integer
        // range, where the limit below catches it.
        n = saturate_cast<std::size_t>(std::ceil(total / *edit.max_len_mm));
        if (n > kMaxFlexPieces)
            return fail(fmt::format("flex {} of {} mm would be cut into {} pieces of at most {} "
                                    "mm; at most {} are allowed",
                                    f, total, n, *edit.max_len_mm, kMaxFlexPieces));
    }
    auto pieces = cut_polyline(pts, total, n);
    CV_CHECK(pieces.size() == n, "a flex is cut into the pieces it was measured for");

    const Edge *from_edge = edge_by_id(l, edit.from.edge);
    // Copied now because adding edges below may move the vector's storage and leave from_edge and
    // to_edge dangling.
    const std::string layer = from_edge ? from_edge->layer : std::string();
    const std::string plan = from_edge ? from_edge->source.plan : std::string();
    // The guide flag is inherited from the neighbour at either end. A free start has no neighbour,
    // so from is ignored there.
    const bool guide = edit.guide || (!edit.free_start && from_edge && from_edge->guide) ||
                       (to_edge && to_edge->guide);

    // From here on the layout changes; nothing below fails.
    if (edit.free_start) {
        if (Node *sn = node_by_id(l, s_node)) {
            sn->pos.x = edit.free_start->x;
            sn->pos.y = edit.free_start->y;
        } else {
            l.nodes.push_back({s_node, {edit.free_start->x, edit.free_start->y, 0}});
        }
    }
    if (!edit.to) {
        if (Node *en = node_by_id(l, e_node)) {
            en->pos.x = edit.free_end->x;
            en->pos.y = edit.free_end->y;
        } else {
            l.nodes.push_back({e_node, {edit.free_end->x, edit.free_end->y, p0->z}});
        }
    }
    // Keeps the height interpolation from dividing by zero when the shape has no length.
    const double lm = std::max(total, 1e-9);
    // Height changes evenly along the line: from 0 to 20 over 1000 mm, the point at 250 mm gets 5.
    auto z_at = [&](double c) { return p0->z + (c / lm) * (p1->z - p0->z); };
    double c = 0;
    l.edges.reserve(l.edges.size() + n);
    for (std::size_t k = 0; k < n; ++k) {
        // Measured before the piece is moved into the edge; afterwards pieces[k] must not be read.
        const double lk = polyline_length(pieces[k]);
        if (k > 0) {
            std::string joint = flex_joint_id(f, k);
            // A joint of the same id may remain from an earlier build, and ids must stay unique
            // for lookups by id.
            std::erase_if(l.nodes, [&](const Node &nd) { return nd.id == joint; });
            l.nodes.push_back({joint, {pieces[k].front().x, pieces[k].front().y, z_at(c)}});
        }
        Edge e;
        e.id = flex_edge_id(f, k + 1, n);
        // Joint k lies between pieces k and k + 1, counted from 1. With three pieces the middle
        // one runs from joint 1 to joint 2, and only the outer ends use s_node and e_node.
        e.a = k == 0 ? s_node : flex_joint_id(f, k);
        e.b = k + 1 == n ? e_node : flex_joint_id(f, k + 1);
        e.geometry = Polyline{std::move(pieces[k])};
        e.length_mm = lk;
        e.height_a = z_at(c);
        e.height_b = z_at(c + lk);
        e.source.part_no = std::string(kFlexPartNo);
        e.source.plan = plan;
        if (!edit.part_no.empty())
            e.source.leg = edit.part_no;
        e.layer = layer;
        e.closure = edit.closure;
        e.guide = guide;
        l.edges.push_back(std::move(e));
        c += lk;
    }

    // Clears the marks at both ends first, since an end that is now joined is no longer a track
    // end. A mark returns only at a free end that has this single edge, so a free node shared with
    // other track gets none.
    std::erase_if(l.track_ends,
                  [&](const TrackEnd &te) { return te.node == s_node || te.node == e_node; });
    if (!edit.to && edge_count_at(l, e_node) == 1)
        l.track_ends.push_back({e_node, false});
    if (edit.free_start && edge_count_at(l, s_node) == 1)
        l.track_ends.push_back({s_node, false});
    std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                     [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });

    const std::string first_id = flex_edge_id(f, 1, n), last_id = flex_edge_id(f, n, n);
    for (Turnout &t : l.turnouts) {
        // A toe that is already set is kept. Otherwise a turnout at the start node gets end A of
        // the first piece, and one at the end node gets end B of the last; with one piece both ids
        // are the same.
        if (t.toe)
            continue;
        if (t.node == s_node)
            t.toe = EdgeEnd{first_id, End::A};
        else if (t.node == e_node)
            t.toe = EdgeEnd{last_id, End::B};
    }

    // Removing the old entry first keeps one edit per id, with the newest last.
    std::erase_if(l.plan_edits.flex, [&](const FlexEdit &x) { return x.id == f; });
    l.plan_edits.flex.push_back(std::move(edit));
    return {};
}

// Puts a pin in the middle of segment k without changing the curve, or returns nothing if there is
// no such segment. All handle lengths are fixed at their measured values first, because automatic
// ones would be worked out anew around the extra pin.
std::optional<FlexEdit> insert_pin(const EndPose &s, const EndPose &e, const FlexEdit &edit,
                                   std::size_t k) {
    auto segs = flex_shape::segments(s, e, edit);
    if (k >= segs.size())
        return std::nullopt;
    FlexEdit out = edit;
    if (edit.auto_handles || !edit.handle_from_mm)
        out.handle_from_mm = out_len(segs.front());
    if (edit.auto_handles || !edit.handle_to_mm)
        out.handle_to_mm = in_len(segs.back());
    // Pin i ends segment i and starts segment i + 1.
    for (std::size_t i = 0; i < out.pins.size(); ++i) {
        out.pins[i].h_in = in_len(segs[i]);
        out.pins[i].h_out = out_len(segs[i + 1]);
    }
    out.auto_handles = false;
    out.radius_mm.reset();
    auto cut = split_segment(segs[k], 0.5);
    FlexPin pin{cut.left.p3.x, cut.left.p3.y, cut.heading, in_len(cut.left), out_len(cut.right)};
    // The neighbours' handles that face the cut must shrink with the halved segment: a handle of
    // 80 mm becomes 40 mm. The indices k - 1 and k refer to the list before the new pin is
    // inserted, so this has to come first.
    if (k == 0)
        out.handle_from_mm = out_len(cut.left);
    else
        out.pins[k - 1].h_out = out_len(cut.left);
    if (k + 1 == segs.size())
        out.handle_to_mm = in_len(cut.right);
    else
        out.pins[k].h_in = in_len(cut.right);
    out.pins.insert(out.pins.begin() + static_cast<std::ptrdiff_t>(k), pin);
    return out;
}

// Chooses the segment whose midpoint is nearest to p, not the nearest point on the line, and
// places the pin on that midpoint along the segment's direction. Handles stay unset, and a tie
// goes to the earlier segment.
std::optional<FlexPin> pin_near(const std::vector<Vec2> &polyline, Vec2 p) {
    if (polyline.size() < 2)
        return std::nullopt;
    std::size_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        double d = Vec2::distance((polyline[i] + polyline[i + 1]) * 0.5, p);
        if (d < best_d)
            best_d = d, best = i;
    }
    Vec2 m = (polyline[best] + polyline[best + 1]) * 0.5;
    return FlexPin{m.x, m.y, heading_of(polyline[best + 1] - polyline[best]), {}, {}};
}

// Computes two edits that together trace the original curve, split at the point nearest to at. The
// first half gets a free end at the cut; the second still has the original start, which the caller
// must replace with the cut, as split_flex does.
Result<FlexSplit> split_at(const EndPose &s, const EndPose &e, const FlexEdit &edit, Vec2 at) {
    CV_TRY(check_flex_values(edit));
    if (edit.radius_mm && edit.pins.empty())
        return fail("flex with a fixed radius cannot be split; add a pin first or reshape it");
    auto segs = flex_shape::segments(s, e, edit);
    std::size_t k = 0;
    double t = 0, best = std::numeric_limits<double>::infinity();
    for (std::size_t sk = 0; sk < segs.size(); ++sk)
        for (int i = 0; i <= 200; ++i) {
            double ti = i / 200.0;
            double d = Vec2::distance(segs[sk].at(ti), at);
            if (d < best)
                best = d, k = sk, t = ti;
        }
    auto dist = [&](double ti) { return Vec2::distance(segs[k].at(ti), at); };
    // Starts at the sample spacing of 1/200 and halves it, moving to the better side when that is
    // closer to the target. t stays within 0 to 1, so the cut cannot leave segment k.
    for (double step = 0.005; step > 1e-7; step /= 2) {
        double c = t;
        if (t - step >= 0 && t - step <= 1 && dist(t - step) < dist(t))
            c = t - step;
        if (t + step >= 0 && t + step <= 1 && dist(t + step) < dist(c))
            c = t + step;
        t = c;
    }
    auto cut = split_segment(segs[k], t);
    const Vec2 cp = cut.left.p3;
    double before = flex_shape::segments_length(
        std::vector<CubicSegment>(segs.begin(), segs.begin() + static_cast<std::ptrdiff_t>(k)));
    double left = flex_shape::segments_length({cut.left});
    double total = flex_shape::segments_length(segs);
    double d = before + left;
    // Both halves must be at least 10 mm long; the negated form refuses NaN lengths too.
    if (!(d >= 10 && total - d >= 10))
        return fail("too close to an end of the flex to split there");

    std::vector<std::pair<double, double>> pairs; // (out, in) per segment
    pairs.reserve(segs.size() + 1);
    for (std::size_t i = 0; i < segs.size(); ++i) {
        // The cut segment contributes two entries, so there is one more pair than pins once the
        // cut is inserted. Pin i then takes its incoming handle from pair i and its outgoing one
        // from pair i + 1.
        if (i == k) {
            pairs.emplace_back(out_len(cut.left), in_len(cut.left));
            pairs.emplace_back(out_len(cut.right), in_len(cut.right));
        } else {
            pairs.emplace_back(out_len(segs[i]), in_len(segs[i]));
        }
    }
    std::vector<FlexPin> pins = edit.pins;
    pins.insert(pins.begin() + static_cast<std::ptrdiff_t>(k),
                FlexPin{cp.x, cp.y, cut.heading, {}, {}});
    for (std::size_t i = 0; i < pins.size(); ++i) {
        pins[i].h_in = pairs[i].second;
        pins[i].h_out = pairs[i + 1].first;
    }
    FlexSplit out;
    out.cut = pins[k];
    out.fraction = d / total;
    out.first = edit;
    out.first.free_end = FreeEnd{cp.x, cp.y, cut.heading};
    out.first.to.reset();
    out.first.handle_from_mm = pairs.front().first;
    out.first.handle_to_mm = pairs[k].second;
    // The cut pin belongs to neither half, since it becomes their shared end. With pins P0 and P1
    // cut in segment 1 the list is P0, cut, P1, so the first half keeps P0 and the second P1.
    out.first.pins.assign(pins.begin(), pins.begin() + static_cast<std::ptrdiff_t>(k));
    out.second = edit;
    out.second.handle_from_mm = pairs[k + 1].first;
    out.second.handle_to_mm = pairs.back().second;
    out.second.pins.assign(pins.begin() + static_cast<std::ptrdiff_t>(k) + 1, pins.end());
    // The explicit handles now define the shape; a radius, automatic handles or an easement would
    // bend each half anew.
    for (FlexEdit *x : {&out.first, &out.second}) {
        x->radius_mm.reset();
        x->auto_handles = false;
        x->easement.reset();
    }
    return out;
}

// The first half gets a new id and the second keeps the old one, so the far end keeps its id. The
// poses and the cut are worked out before anything changes, because removing the edges can take
// away what they are read from.
Result<FlexSplitResult> split_flex(Layout &l, std::string_view flex_id, Vec2 at) {
    auto it = std::find_if(l.plan_edits.flex.begin(), l.plan_edits.flex.end(),
                           [&](const FlexEdit &x) { return x.id == flex_id; });
    if (it == l.plan_edits.flex.end())
        return fail("no such flex");
    // A copy, because the stored edit is erased below.
    const FlexEdit edit = *it;
    auto s = edit.start_pose(l);
    if (!s)
        return fail("flex start not found");
    auto e = edit.end_pose(l);
    if (!e)
        return fail("flex end not found");
    CV_ASSIGN_OR_RETURN(FlexSplit split, split_at(*s, *e, edit, at));
    std::optional<std::string> free_end_node;
    if (!edit.to)
        free_end_node = edit.end_node_id();

    // add_flex leaves the layout alone when it fails, but by then the old flex is already gone, so
    // going back needs a full copy.
    Layout saved = l;
    auto restore = [&](Error err) -> Error {
        l = std::move(saved);
        return err;
    };
    remove_edges(l, flex_edges(l, edit.id));
    std::erase_if(l.plan_edits.flex, [&](const FlexEdit &x) { return x.id == edit.id; });

    std::string new_id;
    for (std::size_t n = 1;; ++n) {
        new_id = fmt::format("flex{}", n);
        // The old id counts as used although its edit was just erased, because the second half
        // takes it again.
        bool used = new_id == edit.id || !flex_edges(l, new_id).empty() ||
                    std::any_of(l.plan_edits.flex.begin(), l.plan_edits.flex.end(),
                                [&](const FlexEdit &x) { return x.id == new_id; });
        if (!used)
            break;
    }
    split.first.id = new_id;
    if (auto st = add_flex(l, split.first); !st)
        return restore(st.take_error());

    const Vec2 cp{split.cut.x, split.cut.y};
    std::optional<std::pair<std::string, EdgeEnd>> cut_node;
    // The second half must start from an edge end, so the node that the first half created is
    // looked up by position, within 0.01 mm, among the open ends.
    for (const std::string &id : open_end_nodes(l)) {
        const Node *n = node_by_id(l, id);
        if (!n || !(Vec2::distance(n->pos.xy(), cp) < 0.01))
            continue;
        if (auto oe = open_end_at(l, id)) {
            cut_node = {id, *oe};
            break;
        }
    }
    if (!cut_node)
        return restore(fail("the cut is not an open end"));
    split.second.free_start.reset();
    split.second.from = cut_node->second;
    if (auto st = add_flex(l, split.second); !st)
        return restore(st.take_error());

    FlexSplitResult out;
    out.new_id = new_id;
    // The height at the cut follows the share of the length: from 0 to 20 with a quarter of the
    // way behind it, the cut gets 5. The heights are handed back to the caller and not applied
    // here.
    out.heights.emplace_back(cut_node->first, s->z + (e->z - s->z) * split.fraction);
    if (free_end_node)
        out.heights.emplace_back(*free_end_node, e->z);
    return out;
}

} // namespace cv
