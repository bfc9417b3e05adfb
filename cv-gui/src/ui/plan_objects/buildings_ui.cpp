/*
 * Draws each building of a visible layer in one pass over the layout, and holds the palette's
 * button for own models. A building's footprint is computed in plan coordinates, turned into
 * screen points, dropped when it lies off the canvas, then filled, outlined and, when large
 * enough, labelled. A running drag is read from the plan objects' state and applied to a local
 * copy, so drawing leaves the layout as it is. The point lists are reused from one building to the
 * next.
 */
#include "ui/plan_objects/buildings_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/texts.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/buildings.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layers.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::buildings {

namespace {

// The fills let what lies beneath show through (217 of 255 is about 85 %, 179 about 70 %); the
// inks are opaque so that outlines stay crisp.
constexpr ImU32 kKitFill = ui::rgba(167, 136, 112, 217);
constexpr ImU32 kKitInk = ui::rgba(120, 86, 64, 255);
constexpr ImU32 kPlaceholderFill = ui::rgba(118, 122, 130, 179);
constexpr ImU32 kPlaceholderInk = ui::rgba(92, 100, 116, 255);

struct Inks {
    ImU32 text, secondary, accent;
};

Inks inks(bool dark) {
    if (dark)
        return {ui::rgba(230, 232, 236), ui::rgba(150, 155, 165), ui::rgba(96, 150, 250)};
    return {ui::rgba(30, 32, 36), ui::rgba(110, 115, 125), ui::rgba(37, 99, 235)};
}

struct Box {
    ImVec2 lo, hi;
    ImVec2 size() const { return ImVec2(hi.x - lo.x, hi.y - lo.y); }
};

// Starts from the first point, so `pts` must not be empty; `draw_all` drops footprints of fewer
// than three points before it gets here.
Box box_of(const std::vector<ImVec2> &pts) {
    Box b{pts.front(), pts.front()};
    for (const ImVec2 &p : pts) {
        b.lo = ImVec2(std::min(b.lo.x, p.x), std::min(b.lo.y, p.y));
        b.hi = ImVec2(std::max(b.hi.x, p.x), std::max(b.hi.y, p.y));
    }
    return b;
}

// Outside the canvas (when it has a size yet): nothing of it would show.
bool off_canvas(const Box &b, const ScreenRect &r) {
    // Against a canvas without a size nearly every box would count as outside, so the test is
    // skipped and the building drawn.
    if (r.w <= 0 || r.h <= 0)
        return false;
    return b.hi.x < r.x || b.hi.y < r.y || b.lo.x > r.x + r.w || b.lo.y > r.y + r.h;
}

ui::TextStyle centred(float size, ImU32 colour) {
    return ui::TextStyle{.size = size,
                         .colour = colour,
                         .anchor = ui::kCentre,
                         .angle_deg = 0,
                         .italic = false,
                         .font = nullptr};
}

} // namespace

void draw_all(Editor &ed, ui::Painter &painter) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    const Layout &l = ed.layout();
    const Inks ink = inks(ui::context().dark);
    std::vector<ImVec2> screen;
    std::vector<Vec2> plan;
    // Declared outside the loop because `b` may point to it until the end of a pass.
    Building moved;
    for (const Building &stored : l.buildings) {
        if (layer_hidden(l, building_level(l, stored)))
            continue;
        const Building *b = &stored;
        if (objects.kit_drag && objects.kit_drag->building == stored.id) {
            moved = stored;
            moved.pos = objects.kit_drag->current;
            b = &moved;
        }
        // Taken from `b`, not from `stored`, so the outline of a dragged building follows the
        // drag.
        plan = footprint(l, *b);
        if (plan.size() < 3)
            continue;
        painter.to_screen(plan, screen);
        const bool selected =
            canvas.selection.kind == Selection::Kind::Building && canvas.selection.id == b->id;
        const Box bounds = box_of(screen);
        if (off_canvas(bounds, canvas.canvas_rect))
            continue;
        const ImVec2 at = painter.to_screen(b->pos);
        const ImVec2 size = bounds.size();
        if (!b->placeholder) {
            const tracklib::Kit *kit = kit_of(*b);
            // A kit's footprint may have notches; the stand-in is a box.
            if (kit)
                shapes::fill_polygon(painter, screen, kKitFill);
            else
                painter.convex(screen, kKitFill);
            if (selected) {
                painter.path(screen, {2.5f, ink.accent}, true);
            } else if (kit) {
                painter.path(screen, {1, kKitInk}, true);
            } else {
                // A kit the library lacks: its stand-in dashed and named
                // after the record, so that it can be found and removed.
                screen.push_back(screen.front());
                // The first point is repeated at the end so that the dashes also run along the
                // last side; the fill above has already used the open list.
                painter.dashed(screen, {1.2f, kKitInk}, 6, 3);
            }
            // A mark from the building's position, 8 plan units long, shows its heading: 0° points
            // along (0, 1), 90° along (-1, 0).
            const double h = deg_to_rad(b->heading);
            painter.line(at, painter.to_screen(b->pos + Vec2{-std::sin(h), std::cos(h)} * 8.0),
                         {1.5f, kKitInk});
            // Measured on the upright box around the turned footprint, so turning a building can
            // make its label appear or vanish.
            if (size.x > 70 && size.y > 24) {
                const std::string name = kit ? kit_name_text(*kit) : b->maker + " " + b->part_no;
                painter.text(at, name, centred(11, ink.text));
            }
            continue;
        }
        const Placeholder &ph = *b->placeholder;
        // Boxes and ellipses are convex: no ears to clip.
        painter.convex(screen, kPlaceholderFill);
        if (selected) {
            painter.path(screen, {2.5f, ink.accent}, true);
        } else {
            screen.push_back(screen.front());
            painter.dashed(screen, {1.2f, kPlaceholderInk}, 6, 3);
        }
        if (size.x > 50 && size.y > 18) {
            const std::string label = ph.name.empty() ? i18n::tr("bld-placeholder") : ph.name;
            // The size line needs more room than the name: a box of 60 × 40 shows the name alone,
            // centred, while one of 80 × 40 moves the name up by 7 and puts the size 8 below the
            // centre.
            const bool with_size = size.x > 70 && size.y > 34;
            painter.text(with_size ? ImVec2(at.x, at.y - 7) : at, label, centred(12, ink.text));
            if (with_size)
                painter.text(ImVec2(at.x, at.y + 8),
                             i18n::fmt_decimal(ph.length_mm, 0) + " × " +
                                 i18n::fmt_decimal(ph.width_mm, 0) + " × " +
                                 i18n::fmt_decimal(ph.height_mm, 0),
                             centred(10, ink.secondary));
        }
    }
}

bool own_models_button() {
    ImGui::Dummy(ImVec2(0, 6));
    return ui::button(i18n::tr("own-add-palette"), "own-add-palette", i18n::tr("own-text"));
}

} // namespace cv::gui::buildings
