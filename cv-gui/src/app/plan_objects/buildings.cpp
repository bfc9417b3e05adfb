/*
 * Works out building outlines and uses them to pick, place, select, drag and delete buildings on
 * the plan. New buildings go through place_and_select, which finds what the command added by
 * comparing ids. kit_canvas handles one frame of input: a press on a building records a drag,
 * later frames move only that record, and the release writes the new position as one command.
 * Track near the pointer goes before a building, except when a drag begins on the building already
 * selected.
 */
#include "app/plan_objects/buildings.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/canvas/tools/gesture.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/layers.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/free_spot.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::gui::buildings {

Placeholder default_placeholder() {
    return Placeholder{.name = {},
                       .length_mm = kStandInLengthMm,
                       .width_mm = kStandInWidthMm,
                       .height_mm = 100,
                       .round = false};
}

const tracklib::Kit *kit_of(const Building &b) {
    if (b.placeholder)
        return nullptr;
    return tracklib::kits::find_kit(b.maker, b.part_no);
}

std::vector<Vec2> footprint(const Layout &l, const Building &b) {
    if (b.placeholder)
        return b.placeholder->outline(b.pos.x, b.pos.y, b.heading);
    if (const tracklib::Kit *kit = kit_of(b))
        return kit->placed_footprint(b.pos.x, b.pos.y, b.heading, l.settings.limits().scale);
    return default_placeholder().outline(b.pos.x, b.pos.y, b.heading);
}

std::optional<std::string> building_at(const Editor &ed, Vec2 p) {
    const Layout &l = ed.layout();
    for (auto it = l.buildings.rbegin(); it != l.buildings.rend(); ++it) {
        const LevelKey level = building_level(l, *it);
        // A hidden or locked building does not block the pointer; the search goes on to the ones
        // beneath it.
        if (layer_hidden(l, level) || layer_locked(l, level))
            continue;
        if (outline_contains(footprint(l, *it), p))
            return it->id;
    }
    return std::nullopt;
}

bool store_building(Editor &ed, Building b) {
    return ed.apply(edit::EditCommand(edit::PlaceBuilding{std::move(b)})).ok();
}

void place_and_select(Editor &ed, Building b) {
    CanvasState &canvas = ed.canvas_state();
    // The ids from before the command are the only way used here to tell the new building, which
    // arrives with an empty id.
    std::set<std::string> before;
    for (const Building &x : ed.layout().buildings)
        before.insert(x.id);
    if (!store_building(ed, std::move(b)))
        return;
    for (const Building &x : ed.layout().buildings)
        if (!before.contains(x.id)) {
            canvas.selected_edges.clear();
            ed.cars_state().car_selection.reset(); // the newest selection shows
            canvas.selection = Selection{.kind = Selection::Kind::Building, .id = x.id, .index = 0};
            return;
        }
}

void place_new(Editor &ed, const std::optional<std::pair<std::string, std::string>> &kit) {
    Building b;
    if (kit) {
        b.maker = kit->first;
        b.part_no = kit->second;
    } else {
        b.placeholder = default_placeholder();
    }
    b.layer = layers::current_layer(ed);
    b.heading = 0;
    // Near the middle of the view, where it stands on no track and on no
    // other building, on a board where one has room (as a template is
    // laid): dropped on a passing loop it would look placed there.
    const Layout &l = ed.layout();
    const Vec2 wanted = ed.view_middle();
    // With the position at the origin, the outline gives the building's extent relative to its
    // position, which need not be its centre.
    b.pos = Vec2{0, 0};
    std::vector<Vec2> outline = footprint(l, b);
    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Vec2 p = outline[i];
        // The first point sets all four bounds, so the zeros they start with do not widen the box.
        lo_x = i ? std::min(lo_x, p.x) : p.x, hi_x = i ? std::max(hi_x, p.x) : p.x;
        lo_y = i ? std::min(lo_y, p.y) : p.y, hi_y = i ? std::max(hi_y, p.y) : p.y;
    }
    const Vec2 mid{(lo_x + hi_x) / 2, (lo_y + hi_y) / 2};
    const double clear = lineside_clearance(l, l.settings.limits().min_radius_mm);
    // The search works with the middle of the box, so `mid` is added going in and taken off the
    // result. For a box from (0, 0) to (200, 120) `mid` is (100, 60), and a spot at (600, 460)
    // gives the position (500, 400). Sides are at least 1 mm even for an empty outline, and a
    // clearance that is not finite counts as none.
    b.pos = edit::modules::free_spot_for_building(l, std::max(hi_x - lo_x, 1.0), std::max(hi_y - lo_y, 1.0),
                                                  std::isfinite(clear) ? clear : 0.0, wanted + mid) -
            mid;
    place_and_select(ed, std::move(b));
}

bool poses_face_each_other(const Pose &a, const Pose &b) {
    const double ha = deg_to_rad(a.heading), hb = deg_to_rad(b.heading);
    const Vec2 d = b.pos - a.pos;
    // Each sum is the distance to the other pose measured along the heading. Poses at (0, 0)
    // heading 0 and (100, 0) heading 180 give 100 both ways, so they face each other; two poses at
    // the same point give 0 and do not.
    return d.x * std::cos(ha) + d.y * std::sin(ha) > 0 &&
           -d.x * std::cos(hb) - d.y * std::sin(hb) > 0;
}

double normalised_heading(double deg) {
    // The remainder keeps the sign of its input, so -90 stays -90 and becomes 270 below, while 725
    // becomes 5.
    double h = std::fmod(deg, 360.0);
    if (h < 0)
        h += 360.0;
    // -1e-15 + 360 rounds to 360 itself.
    return h >= 360.0 ? 0.0 : h;
}

const Output *light_of(const Layout &l, const std::string &id) {
    for (const Output &o : l.outputs)
        if (std::find(o.buildings.begin(), o.buildings.end(), id) != o.buildings.end())
            return &o;
    return nullptr;
}

} // namespace cv::gui::buildings

namespace cv::gui {

namespace {

// Screen points: track this near the pointer takes the click first.
constexpr double kTrackFirstPoints = 10;
// A drag that ends within this distance of its start writes nothing to the layout.
constexpr double kTiny = 1e-6; // mm

void select_building(Editor &ed, const std::string &id) {
    CanvasState &canvas = ed.canvas_state();
    canvas.selected_edges.clear();
    canvas.marked_end.reset();
    canvas.selection = Selection{.kind = Selection::Kind::Building, .id = id, .index = 0};
}

const Building *building_by_id(const Layout &l, std::string_view id) {
    auto it = std::find_if(l.buildings.begin(), l.buildings.end(),
                           [&](const Building &b) { return b.id == id; });
    return it == l.buildings.end() ? nullptr : &*it;
}

} // namespace

namespace buildings {

bool kit_canvas(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode)
        return false;
    // A fixed reach on the screen, turned into plan mm: at zoom 0.5 the 10 points cover 20 mm.
    const double track_mm = kTrackFirstPoints / double{canvas.view.zoom};
    if (canvas.selection.kind == Selection::Kind::Building && in.keys && in.delete_pressed) {
        (void)ed.apply(edit::EditCommand(edit::RemoveBuilding{canvas.selection.id}));
        // The id is needed for the command above, so the selection is emptied after it.
        canvas.selection = Selection{};
        return true;
    }
    if (in.drag_started && !in.space && (in.primary_down || in.primary_released)) {
        // Tested at the press point, as the pointer may already be off the building when the drag
        // is recognised.
        const Vec2 p = tools::plan_point(canvas, in, in.press);
        const bool on_track = tools::track_within(ed, p, track_mm);
        const std::optional<std::string> b = buildings::building_at(ed, p);
        if (!b)
            return false;
        // Near track the drag is left to others unless this building is already selected, so a
        // building that overlaps track can still be moved once it is chosen.
        if (on_track &&
            !(canvas.selection.kind == Selection::Kind::Building && canvas.selection.id == *b))
            return false;
        const Building *found = building_by_id(ed.layout(), *b);
        if (!found)
            return false;
        // Only this record follows the pointer; the stored building keeps its place until the drag
        // stops.
        objects.kit_drag =
            KitDrag{.building = *b, .press = p, .start = found->pos, .current = found->pos};
        select_building(ed, *b);
        return true;
    }
    if (in.dragging && objects.kit_drag) {
        // Adding the pointer's travel keeps the grabbed point under it: a start of (500, 400)
        // pressed at (520, 410) and dragged to (620, 410) gives (600, 400).
        objects.kit_drag->current =
            objects.kit_drag->start +
            (tools::plan_point(canvas, in, in.pointer) - objects.kit_drag->press);
        return true;
    }
    if (in.drag_stopped && objects.kit_drag) {
        // Taking the record out ends the drag whether or not anything is stored.
        const KitDrag d = *std::exchange(objects.kit_drag, std::nullopt);
        if (Vec2::distance(d.start, d.current) > kTiny) {
            // Looked up afresh, so a building removed meanwhile is not put back, and the copy
            // keeps its other fields as they are now.
            if (const Building *found = building_by_id(ed.layout(), d.building)) {
                Building moved = *found;
                moved.pos = d.current;
                (void)ed.apply(edit::EditCommand(edit::PlaceBuilding{std::move(moved)}));
            }
        }
        return true;
    }
    if (in.any_click()) {
        const Vec2 p = tools::plan_point(canvas, in, in.pointer);
        // A click near track is passed on even when a building lies under it.
        if (tools::track_within(ed, p, track_mm))
            return false;
        if (std::optional<std::string> b = buildings::building_at(ed, p)) {
            select_building(ed, *b);
            return true;
        }
    }
    return false;
}

} // namespace buildings

} // namespace cv::gui
