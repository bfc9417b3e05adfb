#include "ops/track_moves.hpp"

#include <algorithm>
#include <cmath>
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

} // namespace

Result<EditOutcome> move(Layout &l, const std::vector<std::string> &edges, double dx, double dy,
                         double dz, bool strand) {
    auto group = move_group(l, id_set(edges), strand);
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
                           std::optional<Vec2> about, double deg, bool strand) {
    auto group = move_group(l, id_set(edges), strand);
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
    auto group = move_group(l, id_set(edges), false);
    if (!group.ok())
        return group.take_error();
    Vec2 pivot = about ? *about : default_pivot(l, group->ids.set());
    transform(l, *group, turn(2.0 * axis_deg, pivot, true));
    EditOutcome o = EditOutcome::make("Mirror").with_key("ed-mirror", {});
    o.changed = std::move(group->ids.list);
    return o;
}

EditOutcome detach(Layout &l, const std::vector<std::string> &edges) {
    unjoin(l, expand_to_pieces(l, id_set(edges)));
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
