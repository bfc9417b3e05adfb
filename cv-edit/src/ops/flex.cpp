/*
 * Lays flex track once its fixed radius is checked, and rebuilds an existing edge as a flex track
 * shaped by pins and handles. Adoption samples the old centre line, saves the lists that refer to
 * the edge, deletes the piece and then looks for open ends at the two nodes it joined. It raises
 * the pin count until the computed shape passes close enough to the samples, lays that shape, and
 * moves attributes, positions and track ends onto it. What comes from the old edge and its nodes
 * must be read before the deletion, the open ends after it.
 */
#include "ops/flex.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "cv/layout/flex.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::flex {
namespace {

// The part's definition when `part_no` is flex track in the system.
const tracklib::PartDef *flex_def(const tracklib::Library &lib, const tracklib::SystemFile &s,
                                  std::string_view part_no) {
    // A failed lookup and an entry without a definition both count as not flex, the same as a part
    // of another kind.
    auto r = lib.find_part(s.system, part_no);
    if (!r || !r->def || r->def->kind != tracklib::PartKind::Flex)
        return nullptr;
    return r->def;
}

// Projects p onto the line through a and b and clamps the foot to the segment, so a point past an
// end is measured to that end: with a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3, clamped to
// 1, and the distance is 5. When a and b coincide, t is 0 and the distance is to a.
double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double len2 = d.dot(d);
    double t = len2 > 0 ? (p - a).dot(d) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Vec2::distance(p, a + t * d);
}

// Whether every sample lies within the fit of some segment of the shape.
// Samples run along the shape, so the search for each starts at the
// segment that held the one before and widens from there: a long imported
// curve costs a few tests per sample, not one per segment.
bool follows(const std::vector<Vec2> &samples, const std::vector<Vec2> &shape) {
    if (shape.size() < 2)
        return false;
    const std::size_t segments = shape.size() - 1;
    std::size_t hint = 0;
    for (const Vec2 &p : samples) {
        auto near = [&](std::size_t k) {
            return distance_to_segment(p, shape[k], shape[k + 1]) <= kAdoptFitMm;
        };
        bool found = false;
        // Alternates ahead and behind: with hint 3 of 10 segments the order is 3, 4, 2, 5, 1 and
        // so on. The loop stops only when both directions have run out, so a sample fails only
        // after every segment was tested.
        for (std::size_t d = 0; !found && (d <= hint || hint + d < segments); ++d) {
            if (hint + d < segments && near(hint + d)) {
                hint += d;
                found = true;
            } else if (d > 0 && d <= hint && near(hint - d)) {
                hint -= d;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// The edge attributes a flex track takes over from the piece it replaces.
void copy_attributes(const Edge &from, Edge &to) {
    // Id, end nodes and geometry stay those of the new edge; part number and closure travel in the
    // FlexEdit instead.
    to.layer = from.layer;
    to.height_a = from.height_a;
    to.height_b = from.height_b;
    to.slope_a = from.slope_a;
    to.slope_b = from.slope_b;
    to.tunnel = from.tunnel;
    to.catenary = from.catenary;
    to.bridge = from.bridge;
    to.pinned = from.pinned;
    to.support = from.support;
    to.ballast = from.ballast;
    to.sleepers = from.sleepers;
    to.rails = from.rails;
    to.track_class = from.track_class;
}

} // namespace

Status check_radius(const FlexEdit &edit) {
    if (edit.radius_mm) {
        if (!edit.to)
            return fail("a radius needs an end to go to");
        const double r = *edit.radius_mm;
        // A test for r > 0 alone would let infinity through.
        if (!(std::isfinite(r) && r > 0))
            return fail(fmt::format("radius {} mm: it must be more than 0", r));
    }
    return {};
}

// The radius is checked first, so a refused one leaves the layout untouched.
Status checked_shape(Layout &l, const FlexEdit &edit) {
    CV_TRY(check_radius(edit));
    return add_flex(l, edit);
}

bool can_adopt(const Layout &l, const tracklib::Library &lib, std::string_view edge_id) {
    const Edge *e = edge_by_id(l, edge_id);
    if (!e || flex_id(*e))
        return false;
    // A leg names its edge by id, and adoption gives the track a new id, so an edge used as a leg
    // is refused.
    for (const Turnout &t : l.turnouts)
        for (const Leg &g : t.legs)
            if (g.end.edge == edge_id)
                return false;
    if (!e->source.part_no.empty())
        for (const tracklib::SystemFile &s : lib.systems())
            if (flex_def(lib, s, e->source.part_no))
                return true;
    // Without a flex part number in some system, only a polyline qualifies.
    return std::holds_alternative<Polyline>(e->geometry);
}

PinPose resample_point(const std::vector<Vec2> &points, const std::vector<double> &cum, double total,
                       std::size_t n, std::size_t i) {
    CV_CHECK(points.size() >= 2 && cum.size() == points.size(),
             "a polyline resampled has two points or more, each with its running length");
    const double s = static_cast<double>(i) * total / static_cast<double>(n);
    // Finds the first point whose running length reaches s; the segment before it holds the
    // result. With lengths 0, 2, 4, 5 and n = 2, i = 1, s is 2.5, c is 2 and t is 0.25. A point
    // exactly on a vertex takes the heading of the segment ending there.
    std::size_t c = static_cast<std::size_t>(std::lower_bound(cum.begin(), cum.end(), s) - cum.begin());
    // The lower bound keeps c − 1 valid for s = 0; the upper one catches an s that rounding pushed
    // past the last length.
    c = std::clamp<std::size_t>(c, 1, points.size() - 1);
    const Vec2 a = points[c - 1], b = points[c];
    // The 1e-9 floor avoids dividing by zero when two successive points coincide.
    const double t = std::clamp((s - cum[c - 1]) / std::max(cum[c] - cum[c - 1], 1e-9), 0.0, 1.0);
    const Vec2 p = a + t * (b - a);
    return {p.x, p.y, rad_to_deg(std::atan2(b.y - a.y, b.x - a.x))};
}

Result<std::string> adopt_flex(Layout &l, const tracklib::Library &lib, std::string_view edge_id) {
    if (!can_adopt(l, lib, edge_id))
        return fail(fmt::format("{} is not flex from an imported plan", edge_id));
    const Edge *found = edge_by_id(l, edge_id);
    if (!found)
        return fail("no such piece");
    // A copy, because the edge is deleted below while its geometry, attributes and nodes are still
    // needed.
    const Edge old = *found;

    const std::vector<Vec2> samples = sample_points(old.geometry, 2.0);
    if (samples.size() < 2)
        return fail("the curve is too short");
    const Node *na = node_by_id(l, old.a);
    const Node *nb = node_by_id(l, old.b);
    const double z_a = na ? na->pos.z : 0.0;
    const double z_b = nb ? nb->pos.z : 0.0;
    const std::size_t last = samples.size() - 1;
    const double start_heading = heading_of(samples[1] - samples[0]);
    const double end_heading = heading_of(samples[last] - samples[last - 1]);

    const std::string id = next_flex_id(l);
    // Saved whole before the deletion and written back after the new track is laid, so entries on
    // the old edge survive to be renamed.
    const auto sections = l.sections;
    const auto gaps = l.gaps;
    const auto sensors = l.point_sensors;
    const auto track_ends = l.track_ends;
    const double old_length = std::max(length(old.geometry), 1e-9);

    CV_TRY(delete_piece(l, edge_id));
    // Looked up only now: with the old piece gone, what is still open at its nodes is neighbouring
    // track to attach to. Where there is none, that end becomes a free end at the outermost
    // sample.
    const std::optional<EdgeEnd> w = open_end_at(l, old.a);
    const std::optional<EdgeEnd> x = open_end_at(l, old.b);

    std::optional<double> max_len;
    for (const tracklib::SystemFile &s : lib.systems()) {
        if (const tracklib::PartDef *def = flex_def(lib, s, old.source.part_no)) {
            // The length limit is kept only if the old piece already meets it, with 0.4 mm of
            // slack: for a limit of 900 mm, 900.3 keeps it and 901 leaves the flex without one.
            // The first system listing the part as flex decides.
            if (def->max_len_mm && old_length <= *def->max_len_mm + 0.4)
                max_len = def->max_len_mm;
            break;
        }
    }

    FlexEdit edit;
    edit.id = id;
    if (w)
        edit.from = *w;
    else
        edit.free_start = FreeEnd{samples.front().x, samples.front().y, start_heading};
    if (x)
        edit.to = *x;
    else
        edit.free_end = FreeEnd{samples.back().x, samples.back().y, end_heading};
    edit.part_no = old.source.part_no;
    edit.max_len_mm = max_len;
    edit.auto_handles = false;
    edit.closure = old.closure;
    // A free start gets its node here at the old height; a free end gets its height after the
    // track is laid.
    if (!w)
        l.nodes.push_back({edit.start_node_id(), {samples.front().x, samples.front().y, z_a}});

    std::vector<double> cum(samples.size(), 0.0);
    for (std::size_t k = 1; k < samples.size(); ++k)
        cum[k] = cum[k - 1] + Vec2::distance(samples[k - 1], samples[k]);
    const double total = cum.back();

    bool fitted = false;
    // n counts the stretches between poses, so there are n − 1 pins: n = 1 tries the end handles
    // alone, and n = 3 puts pins at one and two thirds of the length. The first n that fits wins,
    // which keeps the pins few.
    for (std::size_t n = 1; n <= kMaxAdoptPins && !fitted; ++n) {
        std::vector<PinPose> poses;
        poses.reserve(n + 1);
        poses.push_back({samples.front().x, samples.front().y, start_heading});
        for (std::size_t j = 1; j < n; ++j)
            poses.push_back(resample_point(samples, cum, total, n, j));
        poses.push_back({samples.back().x, samples.back().y, end_heading});
        const std::vector<double> handles = handle_lengths(poses);
        edit.handle_from_mm = handles.front();
        edit.handle_to_mm = handles.back();
        edit.pins = pins_from_poses(poses, handles, 1, n);

        // The end poses come from the edit as resolved in the layout, so the fit is tested with
        // the ends it will really be attached to. The layout itself is not changed by a try.
        auto s = edit.start_pose(l);
        auto e = edit.end_pose(l);
        if (!s || !e)
            return fail("its ends were not found");
        CV_ASSIGN_OR_RETURN(std::vector<Vec2> shape, flex_shape::shape(*s, *e, edit));
        fitted = follows(samples, shape);
    }
    if (!fitted)
        return fail("the curve could not be followed closely enough");

    CV_TRY(checked_shape(l, edit));
    // Only for a free end; an attached end keeps the height of the node it joins.
    if (!x)
        if (Node *end = node_by_id(l, edit.end_node_id()))
            end->pos.z = z_b;

    const std::vector<std::string> edges = flex_edges(l, id);
    Edge *first = edges.empty() ? nullptr : edge_by_id(l, edges.front());
    if (!first)
        return fail("the flex was not laid");
    copy_attributes(old, *first);

    // Positions on the old edge move with the length of the new first edge.
    const double ratio = length(first->geometry) / old_length;
    l.sections = sections;
    for (Section &sec : l.sections)
        for (Interval &iv : sec.intervals)
            if (iv.edge == old.id) {
                iv.edge = first->id;
                // Both bounds scale alike, so an interval covering the whole edge still does: 0 to
                // 200 mm becomes 0 to 201 when the edge grows from 200 to 201.
                iv.from_mm *= ratio;
                iv.to_mm *= ratio;
            }
    l.gaps = gaps;
    for (Gap &g : l.gaps)
        if (g.edge == old.id) {
            g.edge = first->id;
            g.offset_mm *= ratio;
        }
    l.point_sensors = sensors;
    for (PointSensor &p : l.point_sensors)
        if (p.edge == old.id) {
            p.edge = first->id;
            p.offset_mm *= ratio;
        }

    // The old track ends, moved onto the flex's free ends; an open end the
    // new flex made where the old piece had none marked stays.
    std::vector<TrackEnd> ends = remap_track_ends(track_ends, old.a, old.b, id, w, x);
    for (const TrackEnd &te : l.track_ends) {
        const bool own = te.node == edit.start_node_id() || te.node == edit.end_node_id();
        // Compared by node, so an end already moved there by the remapping is not entered twice.
        const bool listed = std::any_of(ends.begin(), ends.end(),
                                        [&](const TrackEnd &o) { return o.node == te.node; });
        if (own && !listed)
            ends.push_back(te);
    }
    // Replaces the whole list, so an end marked meanwhile at a node that is not the flex's own is
    // not carried over.
    l.track_ends = std::move(ends);
    return id;
}

Result<EditOutcome> adopt_flex_op(Layout &l, const tracklib::Library &lib, const Extensions &,
                                  const AdoptFlex &c) {
    CV_ASSIGN_OR_RETURN(std::string id, adopt_flex(l, lib, c.edge));
    EditOutcome out = EditOutcome::make("Make flex shapeable").with_key("ed-adopt-flex", {});
    out.changed = flex_edges(l, id);
    return out;
}

} // namespace cv::edit::flex
