/*
 * Turns the shape of one flex track into points the pointer can grab, and turns a grab back into
 * an edited copy of the track. `flex_handles` is the base: `grab_at` and the wheel turn both
 * search its list, measuring in plan mm, and `grab_at` adds the joints found by `flex_joints`. A
 * grabbed handle's kind and index are what `drag_handle` takes, and `drag_handle` asks
 * `bend_joint` whether a neighbour follows the pointer. These functions return copies and leave
 * the layout alone; changes reach the plan through the `Editor` in `wheel_turn_selected_free_end`
 * and `adopt_flex`.
 */
#include "app/canvas/track/flex_handles.hpp"

#include <cmath>
#include <set>

#include "app/canvas/view/selection_facts.hpp"
#include "app/core/editor.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"

namespace cv::gui {

namespace tools {

std::optional<FlexEdit> selected_flex(const Editor &ed) {
    return ed.selection_facts().flex;
}

namespace {

Vec2 point_of(const EndPose &p) {
    return {p.x, p.y};
}

// Lies between -180 and 180. Callers that add 180 do not wrap the sum, so headings up to 360
// occur; compare headings as directions, not as plain numbers.
double atan2_deg(Vec2 d) {
    return std::atan2(d.y, d.x) * 180.0 / M_PI;
}

// Whether an edge that is not flex track has the node at either end: an
// ordinary piece joined to a free end pins it.
bool piece_on_node(const Layout &l, const std::string &node) {
    // Edges belonging to a flex are passed over, so two flex tracks meeting at a node do not count
    // as pinned there.
    for (const Edge &e : l.edges)
        if (!flex_id(e) && (e.a == node || e.b == node))
            return true;
    return false;
}

// The automatic handle length: a third of the distance to the next point.
double third(Vec2 a, Vec2 b) {
    return Vec2::distance(a, b) / 3.0;
}

} // namespace

// The two ends are decided differently: a free start wins over `from`, while a set `to` wins over
// a free end.
std::pair<std::optional<std::string>, std::optional<std::string>>
flex_end_nodes(const Layout &l, const FlexEdit &flex) {
    std::optional<std::string> start =
        flex.free_start ? std::optional<std::string>(flex.start_node_id()) : end_node(l, flex.from);
    std::optional<std::string> end =
        flex.to ? end_node(l, *flex.to) : std::optional<std::string>(flex.end_node_id());
    return {std::move(start), std::move(end)};
}

// The order of the list matters: `pin_at` takes the first match and `grab_at` keeps the earlier of
// two equally near handles.
std::vector<FlexHandle> flex_handles(const Layout &l, const FlexEdit &flex) {
    std::vector<FlexHandle> out;
    const std::optional<EndPose> s = flex.start_pose(l);
    const std::optional<EndPose> e = flex.end_pose(l);
    if (!s || !e)
        return out;
    const Vec2 sp = point_of(*s), ep = point_of(*e);
    if (!flex.radius_mm) {
        // The automatic length looks at the next shape point, or at the opposite end when there
        // are no pins. Ends 300 mm apart without pins get arms of 100 mm each.
        const Vec2 first = flex.pins.empty() ? ep : Vec2{flex.pins.front().x, flex.pins.front().y};
        const Vec2 last = flex.pins.empty() ? sp : Vec2{flex.pins.back().x, flex.pins.back().y};
        const double l0 = flex.handle_from_mm.value_or(third(sp, first));
        const double l1 = flex.handle_to_mm.value_or(third(ep, last));
        out.push_back({Handle::StartTangent, 0, sp + dir(s->heading) * l0, sp});
        out.push_back({Handle::EndTangent, 0, ep + dir(e->heading) * l1, ep});
    }
    // A free start with an ordinary piece on it gets no handle, so it cannot be dragged or
    // wheel-turned away from that piece.
    if (flex.free_start && !piece_on_node(l, flex.start_node_id()))
        out.push_back({Handle::FreeStart, 0, sp, sp});
    if (!flex.to && flex.free_end && !piece_on_node(l, flex.end_node_id()))
        out.push_back({Handle::FreeEnd, 0, ep, ep});
    if (!flex.radius_mm) {
        const std::vector<CubicSegment> segs = flex_shape::segments(*s, *e, flex);
        for (std::size_t k = 0; k < segs.size(); ++k) {
            const std::vector<Vec2> pts = flex_shape::sample_segment(segs[k]);
            if (!pts.empty()) {
                // Taken from the sampled points, so the mark lies on the curve itself; `k` is the
                // segment number `split_segment` expects.
                const Vec2 mid = pts[pts.size() / 2];
                out.push_back({Handle::AddPin, k, mid, mid});
            }
        }
    }
    for (std::size_t i = 0; i < flex.pins.size(); ++i) {
        const FlexPin &pin = flex.pins[i];
        const Vec2 p{pin.x, pin.y};
        const Vec2 prev = i == 0 ? sp : Vec2{flex.pins[i - 1].x, flex.pins[i - 1].y};
        const Vec2 next = i + 1 == flex.pins.size() ? ep : Vec2{flex.pins[i + 1].x, flex.pins[i + 1].y};
        // Stored lengths win over the automatic ones. A pin 90 mm after the previous point and 150
        // mm before the next gets arms of 30 and 50 mm.
        const double lin = pin.h_in.value_or(third(p, prev));
        const double lout = pin.h_out.value_or(third(p, next));
        out.push_back({Handle::Pin, i, p, p});
        // A pin has a single heading in the direction of travel, so its in handle lies behind it
        // and its out handle ahead.
        out.push_back({Handle::PinIn, i, p - dir(pin.heading) * lin, p});
        out.push_back({Handle::PinOut, i, p + dir(pin.heading) * lout, p});
    }
    return out;
}

std::optional<std::size_t> pin_at(const std::vector<FlexHandle> &handles, Vec2 point, double radius) {
    for (const FlexHandle &h : handles)
        if (h.handle == Handle::Pin && Vec2::distance(h.pos, point) <= radius)
            return h.index;
    return std::nullopt;
}

// Example: control points (0,0), (0,40), (80,40), (80,0) give a = (0,20), b = (40,40), d =
// (80,20), then ab = (20,30), bd = (60,30) and mid = (40,30). The new pin stands at mid with
// heading 0 and arms of 20 mm, and the outer arms shrink from 40 to 20 mm.
std::optional<FlexEdit> split_segment(const EndPose &start, const EndPose &end, const FlexEdit &flex,
                                      std::size_t k) {
    if (flex.radius_mm)
        return std::nullopt;
    const std::vector<CubicSegment> segs = flex_shape::segments(start, end, flex);
    // n pins make segments 0 to n, so `k` may equal the pin count. The second test keeps the pin
    // accesses and the insertion below in range.
    if (k >= segs.size() || k > flex.pins.size())
        return std::nullopt;
    // De Casteljau at t = 1/2: the two halves are the same curve, with the
    // control arms beside the old points half as long.
    const CubicSegment &c = segs[k];
    const Vec2 a = (c.p0 + c.p1) * 0.5, b = (c.p1 + c.p2) * 0.5, d = (c.p2 + c.p3) * 0.5;
    const Vec2 ab = (a + b) * 0.5, bd = (b + d) * 0.5, mid = (ab + bd) * 0.5;
    const Vec2 tangent = bd - ab;
    // Without a tangent the new pin would have no defined heading.
    if (tangent.length() < 1e-9)
        return std::nullopt;
    FlexEdit out = flex;
    const double arm_before = Vec2::distance(c.p0, a), arm_after = Vec2::distance(d, c.p3);
    // Both outer arms are written before the pin is inserted, while `k - 1` and `k` still name the
    // old points on either side. They are stored even if they were automatic before, since a third
    // of the now shorter distance would change the curve.
    if (k == 0)
        out.handle_from_mm = arm_before;
    else
        out.pins[k - 1].h_out = arm_before;
    if (k == flex.pins.size())
        out.handle_to_mm = arm_after;
    else
        out.pins[k].h_in = arm_after;
    const FlexPin pin{mid.x, mid.y, atan2_deg(tangent), Vec2::distance(ab, mid), Vec2::distance(mid, bd)};
    out.pins.insert(out.pins.begin() + static_cast<std::ptrdiff_t>(k), pin);
    return out;
}

std::vector<FlexJoint> flex_joints(const Layout &l, const FlexEdit &flex) {
    std::vector<FlexJoint> out;
    // Named, not bound: a lambda may not capture structured bindings everywhere.
    const auto ends = flex_end_nodes(l, flex);
    const std::optional<std::string> &a = ends.first, &b = ends.second;
    // Ends are matched by node id, not by distance: a track that merely passes close by is no
    // joint.
    auto is_end = [&](const std::string &node) { return (a && *a == node) || (b && *b == node); };
    for (const FlexEdit &n : l.plan_edits.flex) {
        if (n.id == flex.id)
            continue;
        if (!n.to && n.free_end && is_end(n.end_node_id()))
            out.push_back({n, Handle::FreeEnd, n.free_end->pos()});
        if (n.free_start && is_end(n.start_node_id()))
            out.push_back({n, Handle::FreeStart, n.free_start->pos()});
    }
    return out;
}

std::optional<FlexGrab> grab_at(const Editor &ed, double zoom, Vec2 point) {
    const std::optional<FlexEdit> flex = selected_flex(ed);
    if (!flex)
        return std::nullopt;
    // The reach stays the same on screen: at zoom 2 it is 5 mm on the plan, at zoom 0.5 it is 20
    // mm.
    const double reach = kHandleReachPt / zoom;
    std::optional<FlexGrab> best;
    double best_d = 0;
    auto offer = [&](const FlexEdit &f, Handle h, std::size_t index, Vec2 pos) {
        const double d = Vec2::distance(pos, point);
        // Only a strictly nearer point replaces the best one. As the selected flex's handles are
        // offered first, they win over a joint at the same spot.
        if (!(d <= reach) || (best && !(d < best_d)))
            return;
        best = FlexGrab{f, h, index, pos};
        best_d = d;
    };
    for (const FlexHandle &h : flex_handles(ed.layout(), *flex))
        if (h.handle != Handle::AddPin)
            offer(*flex, h.handle, h.index, h.pos);
    for (const FlexJoint &j : flex_joints(ed.layout(), *flex))
        offer(j.flex, j.handle, 0, j.pos);
    return best;
}

std::optional<FlexEdit> bend_joint(const Layout &l, const FlexEdit &flex, int at_end, Vec2 point) {
    const auto [a, b] = flex_end_nodes(l, flex);
    std::optional<std::string> node;
    // An end of the flex that is itself free has no neighbour to bend; `node` then stays empty and
    // the result is none.
    if (at_end == 1 && flex.to)
        node = b;
    else if (at_end == 0 && !flex.free_start)
        node = a;
    if (!node)
        return std::nullopt;
    const Node *n = node_by_id(l, *node);
    if (!n)
        return std::nullopt;
    const Vec2 d = point - n->pos.xy();
    if (d.length() < 1e-6)
        return std::nullopt;
    const double angle = atan2_deg(d);
    for (const FlexEdit &other : l.plan_edits.flex) {
        if (other.id == flex.id)
            continue;
        // The first other flex in list order found on the node decides. If it has no free end
        // there to turn, the search stops instead of trying the next.
        if (!other.to && other.end_node_id() == *node) {
            if (!other.free_end)
                return std::nullopt;
            FlexEdit copy = other;
            // Headings follow the direction of travel. With the pointer at angle 0 from the node,
            // a neighbour ending there gets 0 and arrives towards the pointer; one starting there
            // gets 180 and leaves away from it. Either way the joint runs on smoothly.
            copy.free_end->heading = angle;
            return copy;
        }
        if (other.start_node_id() == *node) {
            if (!other.free_start)
                return std::nullopt;
            FlexEdit copy = other;
            copy.free_start->heading = angle + 180;
            return copy;
        }
    }
    return std::nullopt;
}

std::pair<bool, double> neighbour_heading(const std::optional<Pose> &start,
                                          const std::optional<Pose> &end, Vec2 point) {
    // The start is tested first and wins when both poses lie on the point.
    if (start && Vec2::distance(start->pos, point) <= 1e-6)
        return {true, start->heading + 180};
    if (end && Vec2::distance(end->pos, point) <= 1e-6)
        return {true, end->heading + 180};
    return {false, 0};
}

std::optional<std::vector<std::array<double, 3>>> flex_samples(const Layout &l,
                                                               const FlexEdit &flex) {
    const std::optional<EndPose> s = flex.start_pose(l);
    const std::optional<EndPose> e = flex.end_pose(l);
    if (!s || !e)
        return std::nullopt;
    auto shape = flex_shape::shape(*s, *e, flex);
    if (!shape.ok())
        return std::nullopt;
    const std::vector<Vec2> &pts = *shape;
    std::vector<std::array<double, 3>> out;
    // How far along the current segment the next sample lies.
    double next = 0;
    double heading = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec2 d = pts[i + 1] - pts[i];
        const double len = d.length();
        // Skipping a segment of almost no length avoids dividing by it and keeps the last usable
        // heading.
        if (len < 1e-9)
            continue;
        heading = atan2_deg(d);
        while (next <= len) {
            const Vec2 p = pts[i] + d * (next / len);
            out.push_back({p.x, p.y, heading});
            next += kSampleStepMm;
        }
        next -= len;
    }
    // Added even when a step has just landed on it, so the final point can appear twice.
    if (!pts.empty())
        out.push_back({pts.back().x, pts.back().y, heading});
    return out;
}

bool wheel_turn_selected_free_end(Editor &ed, Vec2 point, double radius_mm, float delta,
                                  double now) {
    const std::optional<FlexEdit> flex = selected_flex(ed);
    if (!flex)
        return false;
    std::optional<Handle> found;
    double found_d = 0;
    // `flex_handles` lists a free end only when it is set and no ordinary piece holds it, which is
    // what makes the accesses through `free_start` and `free_end` below valid.
    for (const FlexHandle &h : flex_handles(ed.layout(), *flex)) {
        if (h.handle != Handle::FreeStart && h.handle != Handle::FreeEnd)
            continue;
        const double d = Vec2::distance(h.pos, point);
        if (d <= radius_mm && (!found || d < found_d)) {
            found = h.handle;
            found_d = d;
        }
    }
    if (!found)
        return false;
    edit::UpdateFlex copy{*flex};
    // A scroll of 50 points turns the end by 1 degree.
    const double turn = kWheelDegPerPt * double{delta};
    if (*found == Handle::FreeStart)
        copy.free_start->heading -= turn;
    else
        copy.free_end->heading -= turn;
    (void)ed.apply_merging("wheel " + flex->id, edit::EditCommand{std::move(copy)}, now);
    return true;
}

void adopt_flex(Editor &ed, const std::string &edge_id) {
    auto done = ed.apply(edit::EditCommand{edit::AdoptFlex{edge_id}});
    if (!done.ok())
        return;
    CanvasState &canvas = ed.canvas_state();
    // Every changed edge is selected, while the single `selection` takes the first of them, or is
    // cleared when nothing changed.
    canvas.selected_edges = std::set<std::string>(done->changed.begin(), done->changed.end());
    canvas.selection = done->changed.empty()
                           ? Selection{}
                           : Selection{Selection::Kind::Piece, done->changed.front(), 0};
    canvas.marked_end.reset();
    ed.core_state().status = i18n::tr("hint-flex-selected");
}

// Works on a copy, so it can be called for each pointer position. A pin index out of range, or a
// free end that is not set, returns the flex unchanged.
FlexEdit drag_handle(const Layout &l, const FlexEdit &flex, Handle handle, std::size_t index,
                     Vec2 point) {
    FlexEdit out = flex;
    auto length = [](double d) { return std::max(d, kMinHandleMm); };
    switch (handle) {
    case Handle::StartTangent:
    case Handle::EndTangent: {
        const bool at_start = handle == Handle::StartTangent;
        // A free end turns to follow the handle; the start heads along it,
        // the end's stored heading is the direction of travel into it.
        std::optional<FreeEnd> &free = at_start ? out.free_start : out.free_end;
        std::optional<double> &len = at_start ? out.handle_from_mm : out.handle_to_mm;
        if (free && (at_start || !out.to)) {
            const Vec2 p = free->pos();
            free->heading = at_start ? atan2_deg(point - p) : atan2_deg(p - point);
            len = length(Vec2::distance(p, point));
        } else if (std::optional<EndPose> pose = at_start ? flex.start_pose(l) : flex.end_pose(l)) {
            // Hanging on an edge end the heading is fixed: the handle only
            // sets the length, along the heading unless a neighbour meets
            // the flex there and is bent to the pointer.
            const Vec2 p = point_of(*pose);
            // The bent neighbour is only tested for here, not returned. With the end at (0,0),
            // heading 0 and the pointer at (30,40), the length is 50 with a neighbour and 30
            // without. A pointer behind the end projects to a negative length, which is raised to
            // the minimum.
            len = length(bend_joint(l, flex, at_start ? 0 : 1, point)
                             ? Vec2::distance(p, point)
                             : (point - p).dot(dir(pose->heading)));
        }
        break;
    }
    case Handle::Pin:
        if (index < out.pins.size()) {
            // Only the position moves; heading and stored arm lengths stay.
            out.pins[index].x = point.x;
            out.pins[index].y = point.y;
        }
        break;
    case Handle::PinIn:
        if (index < out.pins.size()) {
            FlexPin &p = out.pins[index];
            const Vec2 pp{p.x, p.y};
            // Measured from the pointer to the pin because the in handle lies behind it. The
            // heading is shared, so the out handle swings round too, but `h_out` is left as it
            // was.
            p.heading = atan2_deg(pp - point);
            p.h_in = length(Vec2::distance(pp, point));
        }
        break;
    case Handle::PinOut:
        if (index < out.pins.size()) {
            FlexPin &p = out.pins[index];
            const Vec2 pp{p.x, p.y};
            p.heading = atan2_deg(point - pp);
            p.h_out = length(Vec2::distance(pp, point));
        }
        break;
    case Handle::FreeStart:
        if (out.free_start) {
            out.free_start->x = point.x;
            out.free_start->y = point.y;
        }
        break;
    case Handle::FreeEnd:
        if (out.free_end) {
            out.free_end->x = point.x;
            out.free_end->y = point.y;
        }
        break;
    case Handle::AddPin:
        break;
    }
    return out;
}

} // namespace tools
} // namespace cv::gui
