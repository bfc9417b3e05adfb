// Tunnel portals on the plan: the pick under the pointer and the drag that
// moves a portal along its track, one edit at the release.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "app/terrain/portals.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

namespace {

// Measured on the screen, not on the plan: portal_drag divides it by the zoom, so the reach is 4
// mm at zoom 2 and 16 mm at zoom 0.5.
constexpr double kPickPoints = 8;

Vec2 unit(double degrees) {
    const double h = degrees * std::numbers::pi / 180;
    return {std::cos(h), std::sin(h)};
}

const PortalPlacement *placement_of(const std::vector<PortalPlacement> &all, std::string_view node) {
    for (const PortalPlacement &p : all)
        if (p.node == node)
            return &p;
    return nullptr;
}

// The plan point (mm) of a screen position on the canvas.
Vec2 plan_point(const CanvasState &c, const CanvasInput &in, Vec2 screen) {
    // Undoes the canvas transform: origin off, zoom out, pan on. With the origin at x = 100, zoom
    // 2 and pan 10, screen x = 140 gives 40 / 2 + 10 = 30 mm.
    return (screen - in.origin) * (1.0 / double{c.view.zoom}) + c.view.pan;
}

// Track edges and the marked end are dropped first, so that the portal doesn't share the selection
// with them.
void select_portal(CanvasState &app, const std::string &node) {
    app.selected_edges.clear();
    app.marked_end.reset();
    app.selection = Selection{Selection::Kind::Portal, node, 0};
}

} // namespace

std::optional<std::string> portal_at(const TerrainCaches &tc, Vec2 p, double pick_mm) {
    if (!tc.tunnel_cached)
        return std::nullopt;
    std::optional<std::string> best;
    double best_along = 0;
    for (const PortalPlacement &m : tc.tunnel_cached->portals) {
        // Splits the offset into a part along the heading and a part across it, so the pick area
        // is a rectangle turned with the portal.
        const Vec2 d = p - m.pos, face = unit(m.heading), side = unit(m.heading + 90);
        const double along = std::abs(face.x * d.x + face.y * d.y);
        const double across = std::abs(side.x * d.x + side.y * d.y);
        // For a 50 mm wide portal and a pick distance of 2 mm, this accepts up to 4 mm along and
        // 25 + 6 + 2 = 33 mm across. Written as a negation, it also rejects NaN distances.
        if (!(along <= std::max(pick_mm, 4.0) && across <= m.width_mm * 0.5 + 6 + pick_mm))
            continue;
        if (!best || along < best_along) {
            best = m.node;
            best_along = along;
        }
    }
    return best;
}

namespace ground {

Vec2 portal_drawn_at(const TerrainState &ts, const PortalPlacement &p) {
    const std::optional<PortalDrag> &portal_dragging = ts.portal_dragging;
    // The layout still holds the old shift during a drag, so the position comes from the drag
    // record. Other portals keep their placement.
    if (portal_dragging && portal_dragging->node == p.node)
        return portal_dragging->anchor + portal_dragging->direction * portal_dragging->shift_mm;
    return p.pos;
}

bool portal_drag(TerrainState &ts, Editor &ed, const CanvasInput &in) {
    std::optional<PortalDrag> &portal_dragging = ts.portal_dragging;
    TerrainCaches &tc = ed.terrain_caches();
    CanvasState &canvas = ed.canvas_state();
    // Leaving the picking tool or entering run mode drops a drag in progress without an edit.
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode) {
        portal_dragging.reset();
        return false;
    }
    const double pick_mm = kPickPoints / std::max(double{canvas.view.zoom}, 1e-6);
    if (in.drag_started && !portal_dragging) {
        // Must come before the pick: portal_at reads this cache, and the placement lookup
        // dereferences it once a node was found.
        tunnel_cache(tc, ed);
        const Vec2 at = plan_point(canvas, in, in.press);
        const std::optional<std::string> node = portal_at(tc, at, pick_mm);
        const PortalPlacement *p = node ? placement_of(tc.tunnel_cached->portals, *node) : nullptr;
        if (!p)
            return false;
        select_portal(canvas, p->node);
        const Vec2 dir = unit(p->heading);
        // The anchor takes the present shift back out of the position. For heading 0, a portal at
        // x = 110 with shift 10 gets its anchor at x = 100, so later shifts are absolute and not
        // relative to the press.
        portal_dragging = PortalDrag{p->node, p->pos - dir * p->shift_mm, dir, p->shift_mm};
        return true;
    }
    if (portal_dragging) {
        if (in.dragging && !in.drag_stopped) {
            PortalDrag &d = *portal_dragging;
            const Vec2 v = plan_point(canvas, in, in.pointer) - d.anchor;
            // Projects the pointer onto the track direction, so sideways movement has no effect.
            // With the anchor at x = 100 and the pointer at x = 123.3, 23.3 * 2 rounds to 47 and
            // the shift becomes 23.5.
            d.shift_mm = std::round((d.direction.x * v.x + d.direction.y * v.y) * 2) * 0.5;
            ed.core_state().status =
                i18n::tr("terrain-portal-shift", {{"mm", i18n::fmt_decimal(d.shift_mm, 0)}});
            ed.desktop().repaint_after(std::chrono::milliseconds(0));
            return true;
        }
        // Ends the drag before the edit, leaving a local copy to work from.
        const PortalDrag d = *std::exchange(portal_dragging, std::nullopt);
        // Placements are worked out again from the current layout: a portal that is gone by the
        // release, or one already at this shift, gets no edit.
        const std::vector<PortalPlacement> now = tunnel_portals(ed.layout());
        if (const PortalPlacement *p = placement_of(now, d.node); p && std::abs(p->shift_mm - d.shift_mm) > 1e-9)
            portals::set_shift(ed, d.node, d.shift_mm);
        return true;
    }
    if (in.any_click()) {
        tunnel_cache(tc, ed);
        if (const std::optional<std::string> node =
                portal_at(tc, plan_point(canvas, in, in.pointer), pick_mm)) {
            select_portal(canvas, *node);
            return true;
        }
    }
    return false;
}

} // namespace ground

} // namespace cv::gui
