/*
 * Turns canvas clicks into flex edits and works out the shape, label and verdict shown between the
 * first click and the second. The pending start lives in the shared canvas state, as an open end
 * in `flex_start` or as a plate pose in `flex_plate_start`; the click handlers set and clear it,
 * while the preview and hints read it. `typed_click` gets the click first and lays the flex itself
 * when a usable radius is typed; otherwise it returns false and leaves the click to `click`. Pick
 * distances are given in screen points and divided by the zoom, so a target feels equally large at
 * every scale.
 */
#include "app/canvas/track/flex_tool.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/core/editor.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/settings.hpp"

namespace cv::gui::flex_tool {

namespace {

// Callers divide by this, so a zoom of zero, below zero or NaN counts as 1.
double zoom_of(const CanvasState &canvas) {
    return canvas.view.zoom > 0 ? double{canvas.view.zoom} : 1.0;
}

// Drops the height; `preview_shape` carries z itself.
Pose pose_of(const EndPose &p) {
    return Pose{{p.x, p.y}, p.heading};
}

// The open end is looked up in the current layout on each call, so a start whose pose can't be
// found gives none. It goes before a plate start if both are set.
std::optional<EndPose> pending_start(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    if (canvas.flex_start)
        return end_pose(ed.layout(), *canvas.flex_start);
    if (canvas.flex_plate_start) {
        // The order x, y, heading, z is the one `plate_start_near` writes; change both together.
        const auto &s = *canvas.flex_plate_start;
        return EndPose{s[0], s[1], s[2], s[3]};
    }
    return std::nullopt;
}

} // namespace

std::optional<EdgeEnd> open_end_near(const Editor &ed, Vec2 p) {
    const Layout &l = ed.layout();
    const std::set<std::string> &hidden_nodes = ed.canvas_state().hidden_nodes;
    // Points to plan mm: at zoom 2 the 18 points reach 9 mm.
    const double reach = kEndPickPt / zoom_of(ed.canvas_state());
    std::optional<std::string> best;
    double best_d = 0;
    for (const std::string &node : open_end_nodes(l)) {
        // An end on a hidden node can't be picked, however close it is.
        if (hidden_nodes.contains(node))
            continue;
        const Node *n = node_by_id(l, node);
        if (!n)
            continue;
        const double d = Vec2::distance(n->pos.xy(), p);
        // A distance equal to the reach still counts, and the strict comparison lets the first of
        // equally near ends win.
        if (d <= reach && (!best || d < best_d)) {
            best = node;
            best_d = d;
        }
    }
    if (!best)
        return std::nullopt;
    return open_end_at(l, *best);
}

std::optional<std::array<double, 4>> plate_start_near(const Editor &ed, Vec2 p, double radius_mm) {
    const std::optional<edit::modules::PlatePoint> plate =
        edit::modules::plate_near(ed.layout(), p, radius_mm);
    if (!plate)
        return std::nullopt;
    // The plate's heading points out of its module; the flex leads in.
    double heading = std::fmod(plate->heading_deg + 180.0, 360.0);
    // `fmod` keeps the sign of its input: a plate heading of -200 gives -20 here and 340 after the
    // turn, while 270 gives 450 and so 90. The result lies in 0 to 360.
    if (heading < 0)
        heading += 360.0;
    return std::array<double, 4>{plate->at.x, plate->at.y, heading, plate->z_mm};
}

std::optional<std::vector<std::string>> flex_at(const Editor &ed, Vec2 p, double radius_mm) {
    const std::optional<std::set<std::string>> piece = tools::piece_at(ed, p, radius_mm);
    if (!piece)
        return std::nullopt;
    // The first edge of the piece that carries a flex id decides; the answer is then all the edges
    // of that flex, not just the piece under the point.
    for (const std::string &id : *piece) {
        const Edge *e = edge_by_id(ed.layout(), id);
        // The piece comes from the drawn plan, which can name an edge the layout no longer has.
        if (!e)
            continue;
        if (std::optional<std::string> f = flex_id(*e))
            return flex_edges(ed.layout(), *f);
    }
    return std::nullopt;
}

// The cases are tried in a fixed order: finish a pending flex, start at an open end, start at a
// plate, select a flex, adopt a fixed piece. An end that lies on a flex therefore starts a new one
// instead of selecting the old.
void click(Editor &ed, Vec2 c) {
    CanvasState &canvas = ed.canvas_state();
    std::string &status = ed.core_state().status;
    // Has to come before the hit tests below, which read the drawn plan and would otherwise pick
    // from an older layout.
    ed.drawn_plan_cache().refresh(ed.layout(), ed.core_state().layout_revision,
                                  [&ed] { return edit::shared_layout(ed.edit_session()); });
    const std::optional<EdgeEnd> e = open_end_near(ed, c);
    if (canvas.flex_start || canvas.flex_plate_start) {
        // A second click on the same open end cancels. A plate start has no such case and goes on
        // to `lay_flex`.
        if (canvas.flex_start && e && *canvas.flex_start == *e) {
            canvas.flex_start.reset();
            status = i18n::tr("status-flex-cancelled");
            return;
        }
        // `lay_flex` clears the pending start, makes the step and words
        // the status line either way.
        tools::lay_flex(ed, e, c);
        return;
    }
    if (e) {
        canvas.flex_start = e;
        status = i18n::tr("hint-flex-second");
        return;
    }
    const double zoom = zoom_of(canvas);
    if (std::optional<std::array<double, 4>> plate = plate_start_near(ed, c, kPlatePickPt / zoom)) {
        canvas.flex_plate_start = plate;
        status = i18n::tr("hint-flex-second");
        return;
    }
    // 12 points in plan mm, for example 4 mm at zoom 3.
    const double pick = 12.0 / zoom;
    if (std::optional<std::vector<std::string>> edges = flex_at(ed, c, pick)) {
        canvas.selected_edges = std::set<std::string>(edges->begin(), edges->end());
        // The single selection names the lowest edge id of the set; the empty case is split off
        // because `begin()` of an empty set must not be read.
        canvas.selection = canvas.selected_edges.empty()
                            ? Selection{}
                            : Selection{Selection::Kind::Piece, *canvas.selected_edges.begin(), 0};
        status = i18n::tr("hint-flex-selected");
        return;
    }
    if (std::optional<std::set<std::string>> piece = tools::piece_at(ed, c, pick)) {
        // The ids come in sorted order and the first that can be adopted ends the search, so one
        // click turns at most one edge into flex.
        for (const std::string &id : *piece)
            if (edit::flex::can_adopt(ed.layout(), ed.edit_session().library(), id)) {
                tools::adopt_flex(ed, id);
                return;
            }
    }
    canvas.selected_edges.clear();
    status = i18n::tr("hint-flex");
}

std::string pieces_text(const CanvasState &canvas, double length_mm) {
    if (!canvas.flex_card)
        return {};
    const double each = canvas.flex_card->length_mm;
    // One piece unless the flex is more than half a millimetre too long for it. With 900 mm
    // pieces, 900.4 mm still counts as one, while 2000 mm gives ceil(2.22) = 3, shown as 667 mm
    // each. The cap of 1e9 keeps the cast in range for a huge or infinite length.
    std::size_t n = 1;
    if (each > 0 && length_mm > each + 0.5)
        n = static_cast<std::size_t>(std::min(std::ceil(length_mm / each), 1e9));
    return i18n::tr("flex-pieces", {{"n", std::to_string(n)},
                                    {"part", canvas.flex_card->part},
                                    {"each", i18n::fmt_decimal(length_mm / double(n), 0)}});
}

std::vector<Tick> tick_points(const std::optional<FlexCard> &card, const std::vector<Vec2> &line) {
    std::vector<Tick> out;
    // Written as `!(… > 0)` so that a NaN length is turned away along with zero and negative ones.
    if (!card || !(card->length_mm > 0) || line.size() < 2)
        return out;
    std::vector<double> at(line.size(), 0); // length up to each point
    for (std::size_t i = 1; i < line.size(); ++i)
        at[i] = at[i - 1] + Vec2::distance(line[i - 1], line[i]);
    const double total = at.back();
    // The same half millimetre as in `pieces_text`, so that the marks and the label agree on when
    // a second piece is needed.
    if (!(total > card->length_mm + 0.5))
        return out;
    const double n = std::min(std::ceil(total / card->length_mm), 1e5);
    if (n < 2)
        return out;
    std::size_t seg = 0;
    // Pieces are equal, not full lengths with a remainder: 2000 mm of 900 mm pieces gives n = 3
    // and ticks at 667 and 1333 mm. Starting at 1 and stopping before n leaves both ends of the
    // line unmarked.
    for (double i = 1; i < n; ++i) {
        const double s = i * total / n;
        // The targets only grow, so `seg` never has to go back. The bound keeps `seg + 1` a valid
        // point even if rounding puts a target past the last length.
        while (seg + 2 < line.size() && at[seg + 1] < s)
            ++seg;
        const Vec2 d = line[seg + 1] - line[seg];
        const double len = at[seg + 1] - at[seg];
        // Two coinciding points have no direction; the tick then sits on the point with a stand-by
        // unit vector instead of dividing by zero.
        const double t = len > 0 ? (s - at[seg]) / len : 0;
        out.push_back(Tick{line[seg] + d * t, len > 0 ? d * (1 / len) : Vec2{1, 0}});
    }
    return out;
}

std::string radius_text(double r) {
    // An infinite or NaN radius also reads as straight.
    if (std::isfinite(r) && r < kStraightRadiusMm)
        return "R min " + i18n::fmt_decimal(r, 0) + " mm";
    return i18n::tr("insp-straight");
}

std::optional<PreviewShape> preview_shape(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    const std::optional<EndPose> start = pending_start(ed);
    if (!start)
        return std::nullopt;
    PreviewShape out;
    out.start = {start->x, start->y};
    if (!canvas.pointer)
        return out;
    const Vec2 ptr = *canvas.pointer;
    const double min_radius = ed.layout().settings.limits().min_radius_mm;
    const Vec2 sp{start->x, start->y};
    std::optional<EdgeEnd> e = open_end_near(ed, ptr);
    // Right after the first click the nearest end is the start itself; dropping it makes the
    // preview run to the free pointer position instead of back onto its own start.
    if (e && canvas.flex_start && *e == *canvas.flex_start)
        e.reset();
    std::optional<EndPose> end = e ? end_pose(ed.layout(), *e) : std::nullopt;
    FlexEdit shape_edit;
    if (end) {
        auto line = flex_shape::shape(*start, *end, shape_edit);
        // A shape that can't be made leaves an empty line, so the length below stays 0.
        out.line = line.ok() ? std::move(*line) : std::vector<Vec2>{};
        const Vec2 ep{end->x, end->y};
        double length = 0;
        for (std::size_t i = 1; i < out.line.size(); ++i)
            length += Vec2::distance(out.line[i - 1], out.line[i]);
        const double r = geom::min_radius(out.line);
        const double dz = end->z - start->z;
        // Each end must have the other in front of it. With an end 500 mm straight ahead that
        // heads back at the start, both products are 500; if either is zero or negative, the label
        // says the ends don't face.
        const bool facing = (ep - sp).dot(dir(start->heading)) > 0 &&
                            (sp - ep).dot(dir(end->heading)) > 0;
        out.good = r >= min_radius && facing;
        out.end = ep;
        // The grade is in percent: 20 mm of height over 1000 mm of line gives 2.0. The floor of
        // 1e-9 avoids dividing by a zero length.
        out.label = facing ? i18n::tr("flex-end-label",
                                      {{"mm", i18n::fmt_decimal(length, 0)},
                                       {"pieces", pieces_text(canvas, length)},
                                       {"radius", radius_text(r)},
                                       {"grade", i18n::fmt_decimal(std::abs(dz) * 100 /
                                                                       std::max(length, 1e-9),
                                                                   1)}})
                           : i18n::tr("flex-not-facing");
        return out;
    }
    // A free end keeps the height of the start, so the flex is level unless a plate sets another
    // height.
    EndPose free{ptr.x, ptr.y, 0, start->z};
    const double zoom = zoom_of(canvas);
    if (std::optional<std::array<double, 4>> plate =
            plate_start_near(ed, ptr, kPlatePickPt / zoom)) {
        // The plate's start pose leads away from the plate; the free end
        // arrives at it.
        free = EndPose{(*plate)[0], (*plate)[1], (*plate)[2] + 180, (*plate)[3]};
        out.plate_ring = Vec2{free.x, free.y};
    } else {
        // With nothing to join, the end takes the heading of the arc from the start to the
        // pointer.
        free.heading = geom::arc_end_pose(pose_of(*start), ptr).heading;
    }
    // `shape` is given the far end as an open end would give it, heading back along the flex, so
    // the arriving heading is turned round. For a plate start of 270 the two half turns make 630,
    // which is 270 again.
    EndPose back = free;
    back.heading += 180;
    auto line = flex_shape::shape(*start, back, shape_edit);
    out.line = line.ok() ? std::move(*line) : std::vector<Vec2>{};
    double length = 0;
    for (std::size_t i = 1; i < out.line.size(); ++i)
        length += Vec2::distance(out.line[i - 1], out.line[i]);
    const double r = geom::min_radius(out.line);
    const Vec2 ep{free.x, free.y};
    // Only the start is tested here, since the free end's heading follows from the geometry.
    const bool ahead = (ep - sp).dot(dir(start->heading)) > 0;
    out.good = ahead && r >= min_radius;
    out.end = ep;
    out.label = ahead ? i18n::tr("flex-free-label", {{"mm", i18n::fmt_decimal(length, 0)},
                                                     {"pieces", pieces_text(canvas, length)},
                                                     {"radius", radius_text(r)}})
                      : i18n::tr("flex-not-ahead");
    return out;
}

namespace {

// The gesture stage's click: with a typed radius the second end lays the
// flex at once; without a start an end clicked becomes current. The rest
// is `click`'s.
bool typed_click(Editor &ed, const ToolClick &c) {
    CanvasState &canvas = ed.canvas_state();
    const std::optional<OpenEnd> &end = c.end;
    if (canvas.flex_start && end) {
        // Text that doesn't parse to a finite number falls through, and the click is handled as if
        // no radius were typed.
        if (std::optional<double> radius = i18n::parse_length(canvas.typed_value);
            radius && std::isfinite(*radius)) {
            FlexEdit f = tools::new_flex(ed, *canvas.flex_start, end->end, std::nullopt);
            f.radius_mm = *radius;
            edit::AddFlex add;
            // `AddFlex` has `FlexEdit` as a base, so this fills that part and leaves the rest at
            // its defaults.
            static_cast<FlexEdit &>(add) = std::move(f);
            // Cleared only after `new_flex` has read the start, and whatever `apply` returns.
            canvas.flex_start.reset();
            canvas.typed_value.clear();
            (void)ed.apply(edit::EditCommand(std::move(add)));
            return true;
        }
    }
    // Marking doesn't use up the click: false is still returned, so `click` can make the same end
    // the pending start.
    if (end && !canvas.flex_start)
        canvas.marked_end = end->end;
    return false;
}

// Serves as the `reshapes_flex` test, which holds only while neither kind of start is pending.
bool idle(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    return !canvas.flex_start && !canvas.flex_plate_start;
}

std::optional<std::string> rule_hint(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    if (canvas.flex_start) {
        // A typed value is shown only with an open end pending, the same condition under which
        // `typed` in the tool's row offers a radius.
        if (!canvas.typed_value.empty())
            return i18n::tr("hint-flex-typed", {{"value", canvas.typed_value}});
        return i18n::tr("hint-flex-second");
    }
    return tools::selected_flex_hint(ed);
}

} // namespace

// Designated initialisers must follow the order in which `ToolSpec` declares its members, so a new
// entry can't go just anywhere.
ToolSpec flex_tool() {
    return ToolSpec{
        .tool = Tool::Flex,
        .label_key = "tool-flex",
        .tip_key = "tool-flex-tip",
        .icon = 0xEB00,
        .action = Action::ToolFlex,
        .lays_flex = true,
        .reshapes_flex = &idle,
        .hint = [](const Editor &) { return std::string_view("hint-flex"); },
        .rule_hint = &rule_hint,
        .typed = [](const Editor &ed) {
            return ed.canvas_state().flex_start ? std::optional<TypedKind>(TypedKind::Radius) : std::nullopt;
        },
        .click = &typed_click,
        .plan_click = [](Editor &ed, Vec2 c, bool) { click(ed, c); },
    };
}

} // namespace cv::gui::flex_tool
