/*
 * Turns the state of the tools and drags into marks on the painter's list, laid over the plan in
 * one pass. `draw_overlay` runs the layers in a fixed order, and a later one covers an earlier
 * one: near gaps, end rings, previews, flex handles, then the marks of a running drag. The helpers
 * read the editor, convert plan positions with `to_screen` and give sizes in screen points, so
 * that marks keep their size at any zoom; only track widths follow it. Colours come from one
 * `OverlayColours` made for the frame, and tolerance limits decide between good, warn and bad.
 */
#include "ui/canvas/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/canvas/track/attach.hpp"
#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/core/editor.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "ui/canvas/near_gap_marks.hpp"

namespace cv::gui::tools {

namespace {

// How soon the next frame is asked for while the current end pulses: 50 ms is about 20 frames a
// second.
constexpr auto kPulseFrame = std::chrono::milliseconds(50);
// Length of the current end's heading arrow on the screen, whatever the zoom; its barbs are a
// quarter of it, 4.5 points.
constexpr float kArrowPoints = 18;

ImU32 rgba(int r, int g, int b, int a) {
    return IM_COL32(r, g, b, a);
}

// The anchor is the fraction of the text's size that lies left of and above the given point. The
// default {0, 1} puts the text's bottom left corner there, so that it stands up and to the right;
// {0, 0.5f} centres it vertically.
ui::TextStyle label(float size, ImU32 colour, ui::Anchor anchor = {0, 1}) {
    return ui::TextStyle{.size = size,
                         .colour = colour,
                         .anchor = anchor,
                         .angle_deg = 0,
                         .italic = false,
                         .font = nullptr};
}

// `plan` is in plan coordinates but `width` in screen points, so a caller that wants a track's
// width must scale it by the zoom first. A line of fewer than two points paints nothing.
void paint_path(ui::Painter &p, const std::vector<Vec2> &plan, float width, ImU32 colour) {
    std::vector<ImVec2> screen;
    p.to_screen(plan, screen);
    if (screen.size() >= 2)
        p.path(screen, ui::Stroke{width, colour});
}

// ---- state of other work ------------------------------------------------------------
// Read where it stands among the layers; what other work does not keep in
// the App yet paints nothing.

std::array<std::optional<std::string>, 2> grade_places(const Editor &) {
    return {};
}
std::vector<std::vector<Vec2>> connect_preview(const CanvasState &app) {
    return app.connect ? app.connect->preview : std::vector<std::vector<Vec2>>{};
}

// 40 plan units wide, but at least 3 points so that a preview stays visible when zoomed far out:
// zoom 0.5 gives 20, zoom 0.05 would give 2 and is raised to 3.
float track_width(const CanvasState &app) {
    return std::max(40.0f * app.view.zoom, 3.0f);
}

// The dragged palette part at the end it would attach to, or else the next
// piece a click on the palette part would add at the marked end.
void part_previews(const Editor &ed, ui::Painter &p, const OverlayColours &c,
                   const std::optional<PartKey> &dragged) {
    const CanvasState &canvas = ed.canvas_state();
    const std::optional<Vec2> &pointer = canvas.pointer;
    const float track = track_width(canvas);
    if (dragged) {
        const auto &[system, part] = *dragged;
        // Done before the pointer is looked at, so the usable ends are ringed even while the
        // dragged part is not over the canvas.
        for (const OpenEnd &e : open_end_poses(ed.layout()))
            if (tools::end_usable(ed, e.end))
                p.ring(p.to_screen(e.pos), 8, ui::Stroke{1.5f, scaled(c.accent, 0.6f)});
        const std::size_t port = part_port(canvas, system, part);
        std::optional<EdgeEnd> end;
        // Only a start value: with a pointer it is replaced below, and without one the function
        // returns before the error text could be painted.
        Result<Ghost> ghost = fail("nowhere");
        if (pointer) {
            // An end found for the part fixes the preview's place there; otherwise the part lies
            // free at the pointer with heading 0. The same `port` goes into both calls, so the
            // search and the preview agree on which of the part's ends is meant.
            end = attach_end_for_part(ed, system, part, *pointer, port);
            ghost = end ? part_preview(ed, system, part, end, std::nullopt, port)
                        : part_preview(ed, system, part, std::nullopt, Pose{*pointer, 0}, port);
        }
        if (!pointer)
            return;
        if (ghost.ok()) {
            for (const std::vector<Vec2> &line : *ghost)
                paint_path(p, line, track, scaled(c.accent, 0.6f));
        } else {
            // The reason why the part cannot be previewed stands 12 points right of and above the
            // pointer, as y grows downwards on the screen.
            const ImVec2 at = p.to_screen(*pointer);
            p.text(ImVec2(at.x + 12, at.y - 12), ghost.error(), label(12, c.bad));
        }
        // Depends on `end` alone, so the target is ringed even when the preview failed and its
        // error is shown.
        if (end)
            if (const std::optional<EndPose> pose = cv::end_pose(ed.layout(), *end))
                p.ring(p.to_screen(Vec2{pose->x, pose->y}), 14, ui::Stroke{2.5f, c.good});
        // A dragged part takes the place of the click preview below; the two are not shown
        // together.
        return;
    }
    const std::optional<PartKey> &palette_part = ed.palette_state().palette_part;
    if (!canvas.marked_end || !palette_part)
        return;
    const auto &[system, part] = *palette_part;
    Result<Ghost> next = part_preview(ed, system, part, canvas.marked_end, std::nullopt,
                                      part_port(canvas, system, part));
    // A failure stays silent here, unlike in a drag: nobody has asked for this piece yet. It is
    // also fainter, 0.28 against 0.6.
    if (next.ok())
        for (const std::vector<Vec2> &line : *next)
            paint_path(p, line, track, scaled(c.accent, 0.28f));
}

// The selected flex with its handles and joints; during a handle drag the
// edited copy with its live shape.
void selected_flex(const Editor &ed, ui::Painter &p, const OverlayColours &c) {
    // The `tools::` is needed: the unqualified name would find this three-parameter function in
    // the unnamed namespace first and hide the one called here.
    const std::optional<FlexEdit> selected = tools::selected_flex(ed);
    if (!selected)
        return;
    const Drag::Handle *drag = ed.canvas_state().drag.as<Drag::Handle>();
    const FlexEdit &shown = drag ? drag->flex : *selected;
    const Layout &l = ed.layout();
    const float track = track_width(ed.canvas_state());
    if (drag) {
        // Copies, as the neighbour may turn one of them below before the shape is computed.
        std::optional<EndPose> s = shown.start_pose(l), e = shown.end_pose(l);
        if (s && e) {
            if (drag->neighbour) {
                const FlexEdit &n = *drag->neighbour;
                const std::optional<EndPose> ns = n.start_pose(l), ne = n.end_pose(l);
                if (ns && ne) {
                    auto pose = [](const EndPose &q) { return Pose{{q.x, q.y}, q.heading}; };
                    const bool at_start = drag->handle == flex_handle::kStartTangent;
                    // A reference into `s` or `e`, so that a heading set through it reaches the
                    // shape of the edited flex further down.
                    EndPose &aim = at_start ? *s : *e;
                    const auto [found, heading] =
                        neighbour_heading(pose(*ns), pose(*ne), Vec2{aim.x, aim.y});
                    // `at_start` is false for pins and free ends too, and `aim` is then the end's
                    // pose. Without the second test, dragging a pin would turn the end's heading.
                    if (found && (at_start || drag->handle == flex_handle::kEndTangent))
                        aim.heading = heading;
                    // The neighbour is shaped between its own poses and painted along with the
                    // edited flex, since the drag carries an edit of both. A shape that fails is
                    // left out, and the handles are still painted.
                    if (auto line = flex_shape::shape(*ns, *ne, n); line.ok())
                        paint_path(p, *line, 0.5f * track, scaled(c.accent, 0.7f));
                }
            }
            if (auto line = flex_shape::shape(*s, *e, shown); line.ok())
                paint_path(p, *line, 0.5f * track, scaled(c.accent, 0.7f));
        }
    }
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    auto open_circle = [&](Vec2 at) {
        const ImVec2 q = p.to_screen(at);
        p.disc(q, 7, white);
        p.ring(q, 7, ui::Stroke{2, c.accent});
    };
    // Joints come before the handles, so a handle at the same place covers the joint and stays
    // visible.
    for (const FlexJoint &j : flex_joints(l, shown))
        open_circle(j.pos);
    for (const FlexHandle &h : flex_handles(l, shown)) {
        const ImVec2 q = p.to_screen(h.pos);
        switch (h.handle) {
        case Handle::FreeStart:
        case Handle::FreeEnd:
            open_circle(h.pos);
            break;
        case Handle::Pin:
            p.disc(q, 6, c.accent);
            p.ring(q, 6, ui::Stroke{1.5f, white});
            break;
        case Handle::StartTangent:
        case Handle::EndTangent:
        case Handle::PinIn:
        case Handle::PinOut:
            // The arm from the anchor goes first, so that the box, 9 points a side, covers its
            // end.
            p.line(p.to_screen(h.anchor), q, ui::Stroke{1, c.accent});
            p.box(ImVec2(q.x - 4.5f, q.y - 4.5f), ImVec2(q.x + 4.5f, q.y + 4.5f), 1, c.accent,
                  std::nullopt);
            break;
        case Handle::AddPin:
            // During a drag the places for new pins are left out; only handles that exist already
            // are shown.
            if (drag)
                break;
            p.disc(q, 6, c.label_ground);
            p.ring(q, 6, ui::Stroke{1, c.accent});
            p.line(ImVec2(q.x - 3, q.y), ImVec2(q.x + 3, q.y), ui::Stroke{1.5f, c.accent});
            p.line(ImVec2(q.x, q.y - 3), ImVec2(q.x, q.y + 3), ui::Stroke{1.5f, c.accent});
            break;
        }
    }
}
std::optional<Guides> drag_guides(const CanvasState &app) {
    if (!app.drag_guides)
        return std::nullopt;
    Guides g;
    for (const DragGuides::Mark &m : app.drag_guides->marks)
        g.marks.push_back(GuideMark{m.from, m.to, m.value_mm, m.fits});
    g.line = app.drag_guides->line;
    return g;
}
// The corners come in the order of the drag, not sorted; `paint_band` sorts them.
std::optional<std::array<Vec2, 2>> band_corners(const CanvasState &app) {
    if (const Drag::Band *b = app.drag.as<Drag::Band>())
        return std::array<Vec2, 2>{b->start, b->current};
    return std::nullopt;
}

// ---- the layers -----------------------------------------------------------------

// True while the ring pulses.
bool current_end(const Editor &ed, ui::Painter &p, const OverlayColours &c,
                 const OverlayClock &clock) {
    const std::optional<EdgeEnd> &marked_end = ed.canvas_state().marked_end;
    if (!marked_end)
        return false;
    // An end that has no pose in the layout paints nothing and returns false, so no further frames
    // are asked for on its account.
    const auto pose = end_pose(ed.layout(), *marked_end);
    if (!pose)
        return false;
    const ImVec2 at = p.to_screen(Vec2{pose->x, pose->y});
    p.ring(at, end_ring_radius(clock.pulse, clock.time), ui::Stroke{2.5f, c.accent});
    // The plan heading serves directly as a screen angle, which relies on `to_screen` keeping
    // directions. Heading 0 puts the tip 18 points to the right, 90 puts it 18 points below.
    const double h = deg_to_rad(pose->heading);
    const ImVec2 tip{at.x + float(kArrowPoints * std::cos(h)),
                     at.y + float(kArrowPoints * std::sin(h))};
    const ui::Stroke s{2, c.accent};
    p.line(at, tip, s);
    const float barb = kArrowPoints / 4;
    for (double side : {-1.0, 1.0}) {
        // Each barb points back from the tip, 36° to either side of the shaft. For heading 0 the
        // angles are 144° and 216°, so both end about 3.6 points left of the tip and 2.6 below or
        // above it.
        const double b = h + std::numbers::pi + side * deg_to_rad(36);
        p.line(tip, ImVec2{tip.x + float(barb * std::cos(b)), tip.y + float(barb * std::sin(b))},
               s);
    }
    return clock.pulse;
}

void ring_at_end(const Editor &ed, ui::Painter &p, const std::optional<EdgeEnd> &end, ui::Stroke s,
                 float radius) {
    if (!end)
        return;
    if (const auto pose = end_pose(ed.layout(), *end))
        p.ring(p.to_screen(Vec2{pose->x, pose->y}), radius, s);
}

void grade(const Editor &ed, ui::Painter &p, const OverlayColours &c) {
    if (!tool_spec(ed.canvas_state().tool).grades)
        return;
    for (const std::optional<std::string> &place : grade_places(ed)) {
        if (!place)
            continue;
        for (const Node &n : ed.layout().nodes)
            if (n.id == *place) {
                p.ring(p.to_screen(Vec2{n.pos.x, n.pos.y}), 9, ui::Stroke{2.5f, c.accent});
                break;
            }
    }
}

} // namespace

// The values are given by position, in the order accent, good, warn, bad, label_ground; reordering
// the struct's fields would swap colours without an error. The label ground's alpha of 230 lets a
// little of the plan through.
OverlayColours overlay_colours(bool dark) {
    if (dark)
        return {rgba(96, 150, 250, 255), rgba(70, 200, 120, 255), rgba(240, 170, 40, 255),
                rgba(240, 90, 80, 255), rgba(22, 23, 26, 230)};
    return {rgba(37, 99, 235, 255), rgba(22, 150, 80, 255), rgba(215, 140, 0, 255),
            rgba(210, 50, 45, 255), rgba(227, 227, 228, 230)};
}

std::string mm_deg_label(double mm, double deg) {
    return fmt::format("{} mm, {}°", i18n::fmt_decimal(mm, 1), i18n::fmt_decimal(deg, 1));
}

// Alpha is scaled like the other three components, so a colour gets darker as well as more
// transparent: an accent blue of 235 with alpha 255 at 0.08 becomes 19 with alpha 20. As all four
// bytes are treated alike, their order does not matter.
ImU32 scaled(ImU32 colour, float f) {
    ImU32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // In single precision, as the factors are given: 255 × 0.7 is 178.5
        // there and rounds up to 179.
        const float v = float((colour >> shift) & 0xFF) * f + 0.5f;
        // Clamped before the conversion, so a factor above 1 cannot spill into the next component.
        out |= ImU32(std::clamp(v, 0.0f, 255.0f)) << shift;
    }
    return out;
}

ImU32 gap_colour(const OverlayColours &c, const Limits &lim, double distance_mm, double angle_deg) {
    return distance_mm <= lim.tolerance_mm && angle_deg <= lim.tolerance_deg ? c.good : c.warn;
}

// With a tolerance of 1 mm, a gap of 2.5 mm is warn and one of 3.5 mm bad. A gap within the
// tolerance whose angle is too large is warn. On a plate the gap is ignored only while the angle
// fits; otherwise it decides between warn and bad.
ImU32 snap_colour(const OverlayColours &c, const Limits &lim, const SnapHint &s) {
    if (s.joins)
        return c.good;
    if (s.angle_deg <= lim.tolerance_deg && (s.plate || s.gap_mm <= lim.tolerance_mm))
        return c.good;
    return s.gap_mm <= 3 * lim.tolerance_mm ? c.warn : c.bad;
}

bool EndPulse::pulses(const std::optional<EdgeEnd> &current, bool hand_moved, bool focused,
                      double time) {
    // A new end is noticed by comparison with the last call's. The time starts anew even without
    // the focus: an end marked at 100 s pulses from 104 s if the focus comes then, but still stops
    // at 110 s.
    if (hand_moved || current != end) {
        end = current;
        since = time;
    }
    return focused && current && time - since < kSeconds;
}

float end_ring_radius(bool pulsing, double time) {
    // The radius swings between 10 and 13 points, once in about 0.8 s, as the absolute value
    // halves the sine's period.
    return pulsing ? float(10 + 3 * std::abs(std::sin(4 * time))) : 12.0f;
}

void paint_move_snap(ui::Painter &p, const OverlayColours &c, const Limits &lim,
                     const SnapHint &s) {
    const ImU32 colour = snap_colour(c, lim, s);
    const ImVec2 at = p.to_screen(s.pos);
    p.ring(at, 14, ui::Stroke{2.5f, colour});
    // 16 points clear the ring of radius 14, so the label does not touch it.
    p.text(ImVec2{at.x + 16, at.y - 16}, mm_deg_label(s.gap_mm, s.angle_deg), label(12, colour));
}

void paint_guides(ui::Painter &p, const OverlayColours &c, const Guides &g) {
    for (const auto &[a, b] : g.line) {
        const ImVec2 pts[2] = {p.to_screen(a), p.to_screen(b)};
        p.dashed(pts, ui::Stroke{1, scaled(c.accent, 0.8f)}, 6, 4);
    }
    for (const GuideMark &m : g.marks) {
        const ImU32 colour = m.fits ? c.good : c.accent;
        const ui::Stroke s{1.2f, colour};
        const ImVec2 a = p.to_screen(m.from), b = p.to_screen(m.to);
        p.line(a, b, s);
        float dx = b.x - a.x, dy = b.y - a.y;
        const float n = std::hypot(dx, dy);
        // Two marks at the same screen point leave the direction at zero: the ticks shrink to
        // nothing and the label stands at the point. Dividing anyway would give NaN, and the
        // painter would drop the label.
        if (n > 0) {
            dx /= n;
            dy /= n;
        }
        // The measured direction turned by a quarter. For a line from (0, 0) to (100, 0) it is (0,
        // 1): the ticks run from y = -5 to 5 at both ends, and the label starts at (50, 8), below
        // the line.
        const ImVec2 normal{-dy, dx};
        for (const ImVec2 &e : {a, b})
            p.line(ImVec2{e.x - 5 * normal.x, e.y - 5 * normal.y},
                   ImVec2{e.x + 5 * normal.x, e.y + 5 * normal.y}, s);
        const ImVec2 mid{(a.x + b.x) / 2 + 8 * normal.x, (a.y + b.y) / 2 + 8 * normal.y};
        p.text(mid, i18n::fmt_decimal(m.value_mm, 1) + " mm", label(12, colour, {0, 0.5f}));
    }
}

void paint_band(ui::Painter &p, const OverlayColours &c, Vec2 start, Vec2 current) {
    const ImVec2 a = p.to_screen(start), b = p.to_screen(current);
    // Sorted per axis, as a band may be dragged up or to the left while the box wants its least
    // corner first.
    p.box(ImVec2{std::min(a.x, b.x), std::min(a.y, b.y)},
          ImVec2{std::max(a.x, b.x), std::max(a.y, b.y)}, 0, scaled(c.accent, 0.08f),
          ui::Stroke{1, c.accent});
}

void draw_overlay(Editor &ed, ui::Painter &p, const std::optional<Vec2> &,
                  const std::optional<PartKey> &dragged_part, const OverlayClock &clock, bool gaps_kept) {
    if (ed.run_state().run_mode)
        return;
    const CanvasState &canvas = ed.canvas_state();
    const OverlayColours c = overlay_colours(clock.dark);
    const Limits lim = ed.layout().settings.limits();
    const float track = std::max(40.0f * canvas.view.zoom, 3.0f);

    // First of all, so that the other marks lie over the gaps'. When the canvas keeps them as a
    // layer of its own, painting them here too would blend them twice.
    if (!gaps_kept) {
        // Only the gaps that show on the canvas: a plan of loose pieces
        // laid end to end has a near gap at every second end.
        const ImVec2 lo = p.list().GetClipRectMin(), hi = p.list().GetClipRectMax();
        paint_near_gaps(ed, p, c, ScreenRect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
    p.set_layer("overlay-ends");
    // Each pulsing frame asks for the next one; once the pulse ends, nothing more is asked for and
    // the ring rests.
    if (current_end(ed, p, c, clock))
        ed.desktop().repaint_after(kPulseFrame);
    // Radius 14 lies outside the current end's ring, which reaches 13 at most, so both can be told
    // apart on the same end.
    ring_at_end(ed, p, connect_tool_state::first_end(ed), ui::Stroke{3, c.accent}, 14);
    grade(ed, p, c);
    p.set_layer("overlay-previews");
    for (const std::vector<Vec2> &line : connect_preview(canvas))
        paint_path(p, line, 0.6f * track, scaled(c.accent, 0.6f));
    if (const std::optional<EditProposal> &proposal = ed.core_state().proposal)
        for (const std::vector<Vec2> &line : proposal->preview)
            paint_path(p, line, track, scaled(c.good, 0.5f));
    part_previews(ed, p, c, dragged_part);
    p.set_layer("overlay-flex");
    selected_flex(ed, p, c);
    p.set_layer("overlay-drag");
    if (drag_kind(canvas) == DragKind::Move)
        if (const std::optional<SnapHint> snap = move_snap_hint(canvas))
            paint_move_snap(p, c, lim, *snap);
    // Guides are painted for any kind of drag, but only during one, so guides still held in the
    // canvas state after it do not show.
    if (drag_kind(canvas) != DragKind::None)
        if (const std::optional<Guides> g = drag_guides(canvas))
            paint_guides(p, c, *g);
    if (drag_kind(canvas) == DragKind::Band)
        if (const auto band = band_corners(canvas))
            paint_band(p, c, (*band)[0], (*band)[1]);
}

} // namespace cv::gui::tools
