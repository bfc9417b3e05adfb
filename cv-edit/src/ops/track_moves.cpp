#include "ops/track_moves.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include "cv/edit/routines.hpp"
#include "ops/transform.hpp"

namespace cv::edit::transform {

namespace {

std::set<std::string> id_set(const std::vector<std::string> &edges) {
    return {edges.begin(), edges.end()};
}

Transform turn(double rotate_deg, Vec2 pivot, bool mirrored) {
    Transform t;
    t.rotate_deg = rotate_deg;
    t.pivot = pivot;
    t.mirror = mirrored;
    return t;
}

// The heading of the group's track where it meets node `id`.
std::optional<double> heading_at(const Layout &l, const std::set<std::string> &group, std::string_view id) {
    for (const Edge &e : l.edges) {
        if (!group.contains(e.id))
            continue;
        if (e.a == id)
            return pose_at(e.geometry, 0).heading;
        if (e.b == id)
            return pose_at(e.geometry, length(e.geometry)).heading;
    }
    return std::nullopt;
}

// Distance in degrees between two directions of a line (a heading and its
// opposite are the same line).
double line_gap_deg(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// How far the mirror `t` takes the group away from its joint at `id`: the
// node's shift in mm, or a turn of its track's direction (mm of a 100 mm
// lever, so that either shows as one number). None when the joint holds.
std::optional<double> joint_shift(const Layout &l, const std::set<std::string> &group, std::string_view id,
                                  const Transform &t) {
    constexpr double kHeldMm = 0.1, kHeldDeg = 0.1;
    const Node *n = node_by_id(l, id);
    if (!n)
        return std::nullopt;
    const double moved = Vec2::distance(t.point(n->pos.xy()), n->pos.xy());
    const std::optional<double> h = heading_at(l, group, id);
    const double turned = h ? line_gap_deg(t.rotate_deg / 2, *h) : 0.0;
    if (moved <= kHeldMm && turned <= kHeldDeg)
        return std::nullopt;
    return std::max(moved, 100.0 * std::sin(turned * std::numbers::pi / 180.0));
}

// A piece's id: its edges' ids up to the first "." ("p3.diverging" is p3's).
std::string piece_of(std::string_view edge) {
    return std::string(edge.substr(0, edge.find('.')));
}

// The pieces as the user sees them, by id and part number ("p3 (24188)"),
// in id order: "p3", "p3 and p4", "p3, p4, p5 and 2 more".
std::string pieces_named(const Layout &l, const std::set<std::string> &edges) {
    std::map<std::string, std::string> pieces; // id → part number
    for (const Edge &e : l.edges)
        if (edges.contains(e.id))
            pieces.try_emplace(piece_of(e.id), e.source.part_no);
    std::vector<std::string> named;
    for (const auto &[id, part] : pieces)
        named.push_back(part.empty() || part == kFlexPartNo ? id
                                                            : fmt::format("{} ({})", id, part));
    std::string out;
    const std::size_t shown = named.size() > 4 ? 3 : named.size();
    for (std::size_t k = 0; k < shown; ++k)
        out += (k == 0 ? "" : k + 1 == shown && shown == named.size() ? " and " : ", ") + named[k];
    if (shown < named.size())
        out += fmt::format(" and {} more", named.size() - shown);
    return out;
}

// The track beyond the group at joint `node`: the edges of other pieces
// that end there.
std::set<std::string> beyond(const Layout &l, const std::set<std::string> &group,
                             std::string_view node) {
    std::set<std::string> out;
    for (const Edge &e : l.edges)
        if (!group.contains(e.id) && (e.a == node || e.b == node))
            out.insert(e.id);
    return out;
}

// A joint of the group as the user sees it: "its joint with p8 (24188)".
std::string joint_named(const Layout &l, const std::set<std::string> &group,
                        std::string_view node) {
    const std::set<std::string> others = beyond(l, group, node);
    if (!others.empty())
        return "its joint with " + pieces_named(l, others);
    const Node *n = node_by_id(l, node);
    return n ? fmt::format("its end at ({:.1f}, {:.1f})", n->pos.x, n->pos.y) : "one of its ends";
}

// A mirror that leaves every joint of the group where it is: across the
// given axis, else along the track at one of its joints (a turnout between
// two pieces turns about its straight road). A message naming the joint
// that would move when there is none.
Result<Transform> mirror_on_joints(const Layout &l, const std::set<std::string> &group,
                                   const std::vector<std::string> &joints, std::optional<Vec2> about,
                                   double axis_deg) {
    struct Tried {
        Transform t;
        std::string said;
    };
    std::vector<Tried> tries;
    if (about) {
        tries.push_back({Transform::mirror_about(*about, axis_deg),
                         fmt::format("across the axis through ({:.1f}, {:.1f}) at {:.0f}°", about->x,
                                     about->y, axis_deg)});
    } else {
        for (const std::string &id : joints) {
            const Node *n = node_by_id(l, id);
            const std::optional<double> h = heading_at(l, group, id);
            if (n && h)
                tries.push_back({Transform::mirror_about(n->pos.xy(), *h),
                                 "along its track at " + joint_named(l, group, id)});
        }
    }
    std::set<std::string> neighbours;
    for (const std::string &id : joints)
        neighbours.merge(beyond(l, group, id));
    std::optional<std::string> why;
    for (const Tried &tried : tries) {
        std::optional<std::string> first;
        for (const std::string &id : joints)
            if (const std::optional<double> mm = joint_shift(l, group, id, tried.t); mm && !first)
                first = fmt::format("mirrored {}, it would leave {} by {:.1f} mm", tried.said,
                                    joint_named(l, group, id), *mm);
        if (!first)
            return tried.t;
        if (!why)
            why = std::move(first);
    }
    return fail(fmt::format("{} is joined to {}: {}; detach it first to mirror it on its own",
                            pieces_named(l, group), pieces_named(l, neighbours),
                            why.value_or("no joint gives an axis")));
}

} // namespace

Result<EditOutcome> move(Layout &l, const std::vector<std::string> &edges, double dx, double dy,
                         double dz, bool strand, Tidiness *tidy) {
    auto group = move_group(l, id_set(edges), strand, tidy);
    if (!group.ok())
        return group.take_error();
    Transform t;
    t.translate = {dx, dy};
    t.dz = dz;
    transform(l, *group, t);
    // Every id of the group names an edge: as many marked edges as ids
    // means no id is shared, and the marked edges are the ones counted.
    const auto marked = static_cast<std::size_t>(std::count(group->in.begin(), group->in.end(), 1));
    std::size_t n = marked == group->ids.size() ? piece_count_marked(l, group->in)
                                                : piece_count(l, group->ids.set());
    double mm = std::hypot(dx, dy);
    EditOutcome o = EditOutcome::make(fmt::format("Move {} pieces {:.0f} mm", n, mm))
                        .with_key("ed-move", {{"n", IssueNum{static_cast<double>(n), 0}},
                                              {"mm", IssueNum{mm, 0}}});
    o.changed = std::move(group->ids.list);
    return o;
}

Result<EditOutcome> rotate(Layout &l, const std::vector<std::string> &edges,
                           std::optional<Vec2> about, double deg, bool strand, Tidiness *tidy) {
    auto group = move_group(l, id_set(edges), strand, tidy);
    if (!group.ok())
        return group.take_error();
    Vec2 pivot = about ? *about : default_pivot(l, group->ids.set());
    transform(l, *group, turn(deg, pivot, false));
    EditOutcome o = EditOutcome::make(fmt::format("Rotate {:.0f}°", deg))
                        .with_key("ed-rotate", {{"deg", IssueNum{deg, 0}}});
    o.changed = std::move(group->ids.list);
    return o;
}

Result<EditOutcome> mirror(Layout &l, const std::vector<std::string> &edges,
                           std::optional<Vec2> about, double axis_deg) {
    const std::set<std::string> ids = id_set(edges);
    const std::set<std::string> group = expand_to_pieces(l, ids);
    for (const std::string &id : ids)
        if (!group.contains(id))
            return fail("no such piece: " + id);
    const std::vector<std::string> joints = boundary_nodes(l, group);
    if (joints.empty()) {
        auto loose = move_group(l, ids, false);
        if (!loose.ok())
            return loose.take_error();
        Vec2 pivot = about ? *about : default_pivot(l, loose->ids.set());
        transform(l, *loose, turn(2.0 * axis_deg, pivot, true));
        EditOutcome o = EditOutcome::make("Mirror").with_key("ed-mirror", {});
        o.changed = std::move(loose->ids.list);
        return o;
    }
    std::set<std::string> pinned;
    for (const Edge &e : l.edges)
        if (e.pinned && group.contains(e.id))
            pinned.insert(e.id);
    if (!pinned.empty()) {
        std::string text;
        for (const std::string &id : pinned)
            text += (text.empty() ? "" : ", ") + id;
        return fail("pinned: " + text);
    }
    CV_ASSIGN_OR_RETURN(const Transform t, mirror_on_joints(l, group, joints, about, axis_deg));
    std::vector<Vec3> held;
    for (const std::string &id : joints)
        held.push_back(node_by_id(l, id)->pos);
    transform(l, group, t);
    // The joints lie on the axis up to rounding: they stay exactly where the
    // track beyond them meets them.
    for (std::size_t i = 0; i < joints.size(); ++i)
        node_by_id(l, joints[i])->pos = held[i];
    EditOutcome o = EditOutcome::make("Mirror").with_key("ed-mirror", {});
    o.changed.assign(group.begin(), group.end());
    return o;
}

EditOutcome detach(Layout &l, const std::vector<std::string> &edges, Tidiness *tidy) {
    unjoin(l, expand_to_pieces(l, id_set(edges)), tidy);
    return EditOutcome::make("Detach").with_key("ed-detach", {});
}

EditOutcome pin(Layout &l, const std::vector<std::string> &edges, bool pinned) {
    std::set<std::string> group = expand_to_pieces(l, id_set(edges));
    for (Edge &e : l.edges)
        if (group.contains(e.id))
            e.pinned = pinned;
    return pinned ? EditOutcome::make("Pin").with_key("ed-pin", {})
                  : EditOutcome::make("Unpin").with_key("ed-unpin", {});
}

} // namespace cv::edit::transform
