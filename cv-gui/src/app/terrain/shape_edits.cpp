// The Edit shapes sub-tool on the plan: selecting a terrain shape or one of
// its points, dragging points, handles, water step ends and whole shapes,
// adding and removing points, and the edits each gesture ends in (one
// `set_terrain` with the whole terrain per gesture).

#include <algorithm>
#include <cmath>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/view/sampling.hpp"
#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app/terrain/section_strip.hpp"
#include "app/terrain/terrain_edit.hpp"
#include "app/terrain/terrain_state.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/frame_grid.hpp"
#include "cv/layout/terrain/line_tests.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_points.hpp"

namespace cv::gui {

namespace {

// What a drag moves. A pick reports its hit with the last three values and 255 for no hit; a drag
// that starts on no such hit is stored as kWhole, which the live update handles in its default
// case.
constexpr std::uint8_t kWhole = 0, kPoint = 1, kHandle = 2, kStepEnd = 3;

// SetTerrain derives from Terrain, so the assignment through the base fills in the whole terrain
// at once. What the caller passes replaces everything stored, so it has to start as a copy of the
// layout's current terrain.
void apply_copy(Editor &ed, Terrain t) {
    edit::SetTerrain command;
    static_cast<Terrain &>(command) = std::move(t);
    (void)ed.apply(edit::EditCommand(std::move(command)));
}

bool shape_exists(const Editor &ed, const TerrainShape &s) {
    const std::optional<Terrain> &t = ed.layout().terrain;
    return t && shape_outline(*t, s.index, s.kind).has_value();
}

std::size_t minimum_points(const ShapeOutline &o) {
    return o.closed ? 3 : 2;
}

// The outline without point i, or none at the minimum.
std::optional<ShapeOutline> without_point(const ShapeOutline &o, std::size_t i) {
    // A closed outline of 4 points can lose one and one of 3 cannot; an open line stops at 2. An
    // index past the end also gives none.
    if (o.points.size() <= minimum_points(o) || i >= o.points.size())
        return std::nullopt;
    ShapeOutline out = o;
    out.points.erase(out.points.begin() + static_cast<std::ptrdiff_t>(i));
    // Handles are matched to points by index, so the same entry goes from both lists. The list of
    // handles may be shorter than the points, hence its own check.
    if (i < out.handles.size())
        out.handles.erase(out.handles.begin() + static_cast<std::ptrdiff_t>(i));
    return out;
}

// True for a framed profile that is a plain line between two points. Moving such a shape whole
// slides it by its own rule and makes its heights anew on release, where other shapes are just
// shifted.
bool straight_frame(const Terrain &t, const TerrainShape &s) {
    if (s.kind != TerrainKind::Profile || s.index >= t.profiles.size())
        return false;
    const Profile &p = t.profiles[s.index];
    return p.frame && p.points.size() == 2 && !terrain::has_curves(p.handles);
}

} // namespace

namespace ground {

// For edits that keep the number and order of points, since nothing that refers to points by index
// is adjusted here. Adding or removing a point goes through the two functions below.
void apply_outline(Editor &ed, const TerrainShape &shape, const ShapeOutline &outline) {
    if (!ed.layout().terrain)
        return;
    Terrain t = *ed.layout().terrain;
    set_shape_outline(t, shape.index, shape.kind, outline);
    apply_copy(ed, std::move(t));
}

// `outline` already lacks the point; `removed` is the index it had before. The roads are adjusted
// in the same copy, so the outline and the roads change in one edit.
void apply_outline_change(Editor &ed, const TerrainShape &shape, const ShapeOutline &outline,
                          std::size_t removed) {
    if (!ed.layout().terrain)
        return;
    Terrain t = *ed.layout().terrain;
    set_shape_outline(t, shape.index, shape.kind, outline);
    fix_after_point_removal(t.roads, shape.kind, shape.index, removed);
    apply_copy(ed, std::move(t));
}

// `outline` already holds the new point, and `before` is the index of the point in front of it: a
// point inserted at index 3 comes with 2.
void apply_outline_insert(Editor &ed, const TerrainShape &shape, const ShapeOutline &outline,
                          std::size_t before) {
    if (!ed.layout().terrain)
        return;
    Terrain t = *ed.layout().terrain;
    set_shape_outline(t, shape.index, shape.kind, outline);
    fix_after_point_insertion(t.roads, shape.kind, shape.index, before);
    apply_copy(ed, std::move(t));
}

void apply_water_step(Editor &ed, std::size_t water, std::size_t step,
                      const std::array<Vec2, 2> &line) {
    const std::optional<Terrain> &now = ed.layout().terrain;
    if (!now || water >= now->waters.size() || step >= now->waters[water].steps.size())
        return;
    Terrain t = *now;
    t.waters[water].steps[step].line = line;
    apply_copy(ed, std::move(t));
}

// Removes the selected point if there is one, else the whole shape. True means the request was
// dealt with, even when the minimum kept the point and just the status text was set.
bool delete_terrain_selection(TerrainState &ts, Editor &ed) {
    std::optional<TerrainShape> &terrain_selection = ts.terrain_selection;
    std::optional<std::size_t> &terrain_point = ts.terrain_point;
    if (!tool_spec(ed.canvas_state().tool).shapes_terrain || ts.terrain_tool != TerrainTool::Edit ||
        !terrain_selection)
        return false;
    const TerrainShape shape = *terrain_selection;
    const std::optional<Terrain> &t = ed.layout().terrain;
    const std::optional<ShapeOutline> o = t ? shape_outline(*t, shape.index, shape.kind) : std::nullopt;
    if (!o) {
        terrain_selection.reset();
        terrain_point.reset();
        return false;
    }
    // The point is deselected whatever follows, so a second call right after this one acts on the
    // whole shape.
    const std::optional<std::size_t> point = std::exchange(terrain_point, std::nullopt);
    // A shape of kind Point is removed as a whole, and so is a shape whose selected index lies
    // past its last point.
    if (point && shape.kind != TerrainKind::Point && *point < o->points.size()) {
        if (const std::optional<ShapeOutline> less = without_point(*o, *point))
            apply_outline_change(ed, shape, *less, *point);
        else
            ed.core_state().status = i18n::tr("terrain-edit-min");
        return true;
    }
    Terrain copy = *t;
    remove_shape(copy, shape.index, shape.kind);
    // The selection holds an index, which after the removal could name another shape, so it is
    // cleared before the edit is applied.
    terrain_selection.reset();
    apply_copy(ed, std::move(copy));
    return true;
}

// Stores profile `index` as the straight line from a to b and works out its heights again for that
// place. The ground, the boards and the other frames are read first; everything is then written to
// one copy of the terrain and applied as one edit.
void rebuild_straight_profile(Editor &ed, std::size_t index, Vec2 a, Vec2 b) {
    const Layout &l = ed.layout();
    // Lengths shrink as the scale number grows: at 87 s is 1 and the 200 below stays 200, at 174 s
    // is 0.5 and it becomes 100. A scale below 1 counts as 1, which keeps the division valid.
    const double s = 87.0 / std::max(l.settings.effective_scale(), 1.0);
    const std::optional<HeightField> ground = ground_with_sculpt(ed.terrain_caches(), ed);
    const Vec2 mid = (a + b) * 0.5;
    // The height handed on for use without ground: that of the first board in layout order
    // containing the middle of the line, or 0 when no board does.
    double fallback = 0;
    for (const Board &board : l.boards)
        if (outline_contains(board.outline, mid)) {
            fallback = board.z_mm;
            break;
        }
    if (!l.terrain || index >= l.terrain->profiles.size())
        return;
    Terrain t = *l.terrain;
    std::vector<std::vector<Vec2>> frames;
    // The profile being rebuilt is left out, or its old line would count as a frame to cross.
    for (std::size_t i = 0; i < t.profiles.size(); ++i)
        if (i != index && t.profiles[i].frame)
            frames.push_back(t.profiles[i].points);
    Profile &p = t.profiles[index];
    p.heights.clear();
    for (const auto &[at, h] :
         terrain::profile_along(a, b, frames, 200 * s, ground ? &*ground : nullptr, fallback))
        p.heights.push_back(ProfilePoint{at, h});
    // Reads the heights just filled in, so it has to come after the loop.
    p.sampled = geom::distances_clear_of_crossings(a, b, frames, p.heights);
    p.points = {a, b};
    p.handles.clear();
    terrain::match_profile_crossings(t, index, s);
    apply_copy(ed, std::move(t));
}

// Runs one input through the steps below in order and returns true when the tool used it. While a
// drag is held, an input that does not continue it counts as its release, so clicks are looked at
// only with no drag under way.
bool terrain_edit_pointer(TerrainState &ts, Editor &ed, const CanvasInput &in) {
    std::optional<TerrainShape> &terrain_selection = ts.terrain_selection;
    std::optional<std::size_t> &terrain_point = ts.terrain_point;
    std::optional<TerrainDrag> &terrain_drag = ts.terrain_drag;
    TerrainCaches &tc = ed.terrain_caches();
    const View &view = ed.canvas_state().view;
    // 1. A shape that went (undo, a remote edit) is no longer selected.
    if (terrain_selection && !shape_exists(ed, *terrain_selection)) {
        terrain_selection.reset();
        terrain_point.reset();
    }
    const std::optional<Terrain> &terrain = ed.layout().terrain;
    // Screen to plan: with origin (100, 50), zoom 2 and pan (10, 0), the pointer at (300, 150)
    // gives (200, 100) * 0.5 + (10, 0) = (110, 50).
    const auto plan_at = [&](Vec2 screen) {
        return (screen - in.origin) * (1.0 / double{view.zoom}) + view.pan;
    };

    // 2. A drag starts on a point, handle or step end of the selected
    // shape, else on the shape under the pointer.
    if (in.drag_started && in.primary_down && !terrain_drag && terrain) {
        // The place where the button went down decides what is grabbed, not where the pointer has
        // got to since.
        const Vec2 at = in.press;
        PointPick hit;
        std::optional<TerrainShape> shape;
        if (terrain_selection) {
            hit = terrain_edit::pick_point(ed, at, *terrain_selection);
            if (hit.kind != 255)
                shape = terrain_selection;
        }
        if (!shape) {
            hit = PointPick{};
            shape = terrain_edit::pick_shape(ed, at);
        }
        if (!shape)
            return false;
        // A selected point's index means something only within its own shape. The comparison needs
        // the old selection, so it comes before the assignment below.
        if (shape != terrain_selection)
            terrain_point.reset();
        if (hit.kind == kPoint)
            terrain_point = hit.index;
        terrain_selection = shape;
        TerrainDrag d;
        d.what = hit.kind == 255 ? kWhole : hit.kind;
        d.side = hit.side;
        d.index = hit.index;
        d.end = hit.end;
        d.shape = *shape;
        d.start = plan_at(at);
        // Kept unchanged for the whole drag: positions are worked out from it, and the release
        // compares against it to see whether anything moved.
        d.start_outline = *shape_outline(*terrain, shape->index, shape->kind);
        d.outline = d.start_outline;
        if (d.what == kStepEnd)
            d.step = terrain->waters[shape->index].steps[hit.index].line;
        terrain_drag = std::move(d);
        return true;
    }

    // 3. The live outline follows the pointer.
    if (terrain_drag && in.dragging && !in.drag_stopped) {
        TerrainDrag &d = *terrain_drag;
        const Vec2 now = plan_at(in.pointer);
        const Vec2 delta = now - d.start;
        switch (d.what) {
        case kPoint:
            // Start plus total movement, not the last position plus a step: from x = 100,
            // movements of 3 and then 8 give 103 and then 108, so snapping never adds up. The
            // shape's own lines are excluded as snap targets, and the command key turns snapping
            // off.
            if (d.index < d.outline.points.size())
                d.outline.points[d.index] = snap_terrain_point(
                    ts, tc, ed, d.start_outline.points[d.index] + delta, in.command,
                    SnapSource{terrain_edit::snap_kind(d.shape.kind), d.shape.index});
            break;
        case kHandle: {
            if (d.index >= d.outline.handles.size())
                break;
            Handles &h = d.outline.handles[d.index];
            Vec2 &moved = d.side == 0 ? h.back : h.ahead;
            Vec2 &other = d.side == 0 ? h.ahead : h.back;
            // Handles are stored relative to their point.
            moved = now - d.outline.points[d.index];
            const double lm = moved.length(), lo = other.length();
            // Keeps the curve smooth: the other handle turns to the opposite direction but keeps
            // its length. With moved at (30, 40), length 50, and the other 25 long, the factor is
            // -0.5 and the other becomes (-15, -20). Alt moves one side alone, and a handle of
            // near zero length is left out, which also avoids dividing by zero.
            if (!in.alt && lm > terrain::kZeroHandleMm && lo > terrain::kZeroHandleMm)
                other = moved * (-lo / lm);
            break;
        }
        case kStepEnd:
            // The layout may change during a drag, so the indices are checked each time. The
            // stored line still has the starting position, because the drag writes to its own copy
            // in `step`.
            if (d.step && terrain && d.shape.index < terrain->waters.size() &&
                d.index < terrain->waters[d.shape.index].steps.size())
                (*d.step)[d.end] = snap_terrain_point(
                    ts, tc, ed, terrain->waters[d.shape.index].steps[d.index].line[d.end] + delta,
                    in.command);
            break;
        default:
            if (terrain && straight_frame(*terrain, d.shape)) {
                if (const auto slid = terrain_edit::slide_straight_frame(
                        ed.layout(), d.start_outline.points[0], d.start_outline.points[1], delta))
                    d.outline.points = {(*slid)[0], (*slid)[1]};
                else
                    d.outline.points = d.start_outline.points;
            } else {
                // Moving the points is enough, as the handles are relative to them.
                for (std::size_t i = 0; i < d.outline.points.size(); ++i)
                    d.outline.points[i] = d.start_outline.points[i] + delta;
            }
        }
        return true;
    }

    // 4. The release applies the gesture as one step.
    if (terrain_drag) {
        // The drag is taken out of the state before anything is applied, so each way out below
        // leaves none behind.
        const TerrainDrag d = *std::exchange(terrain_drag, std::nullopt);
        if (!terrain)
            return true;
        if (d.what == kStepEnd) {
            if (d.step && d.shape.index < terrain->waters.size() &&
                d.index < terrain->waters[d.shape.index].steps.size() &&
                terrain->waters[d.shape.index].steps[d.index].line != *d.step)
                apply_water_step(ed, d.shape.index, d.index, *d.step);
        } else if (d.outline == d.start_outline) {
            // Let go where it started: nothing to store.
        } else if (d.what == kWhole && straight_frame(*terrain, d.shape)) {
            // The stored heights belong to the old place of the line, so they are made again for
            // the new one.
            rebuild_straight_profile(ed, d.shape.index, d.outline.points[0], d.outline.points[1]);
        } else {
            apply_outline(ed, d.shape, d.outline);
        }
        return true;
    }

    // Checked only here, so a drag goes on and ends properly when the pointer has left the canvas.
    if (!terrain || !in.hovered)
        return false;
    const bool click = in.any_click();

    // 5. A double-click turns a point between corner and smooth, or adds
    // one on the line.
    if (click && in.clicks == 2 && terrain_selection && terrain_selection->kind != TerrainKind::Point) {
        const TerrainShape shape = *terrain_selection;
        ShapeOutline o = *shape_outline(*terrain, shape.index, shape.kind);
        const PointPick hit = terrain_edit::pick_point(ed, in.pointer, shape);
        if (hit.kind == kPoint) {
            Handles &h = o.handles[hit.index];
            // A point with zero handles is a corner and gets computed ones; any other loses its
            // handles and becomes a corner.
            h = terrain::is_zero(h) ? terrain::auto_handles(o.points, hit.index, o.closed) : Handles{};
            apply_outline(ed, shape, o);
            return true;
        }
        // The pick distance is in pixels, so dividing by the zoom keeps it the same size on
        // screen; the floor prevents a division by zero.
        if (const auto added = terrain_edit::insert_on_line(
                o, plan_at(in.pointer), terrain_edit::kPickPx / std::max(double{view.zoom}, 1e-6))) {
            // `second` is the new point's index in the longer outline, so the one in front of it
            // is one less.
            apply_outline_insert(ed, shape, added->first, added->second - 1);
            terrain_point = added->second;
        }
        return true;
    }

    if (!click)
        return false;

    // 6. A click: Alt removes a point; a point of the selected shape is
    // selected; else the shape under the pointer, else a board's edge for
    // the section strip.
    if (terrain_selection) {
        const TerrainShape shape = *terrain_selection;
        const PointPick hit = terrain_edit::pick_point(ed, in.pointer, shape);
        if (in.alt && hit.kind == kPoint) {
            const ShapeOutline o = *shape_outline(*terrain, shape.index, shape.kind);
            // A shape of kind Point has no point to spare, so it gets the same status text as an
            // outline at its minimum.
            const std::optional<ShapeOutline> less =
                shape.kind == TerrainKind::Point ? std::nullopt : without_point(o, hit.index);
            if (less) {
                apply_outline_change(ed, shape, *less, hit.index);
                terrain_point.reset();
            } else {
                ed.core_state().status = i18n::tr("terrain-edit-min");
            }
            return true;
        }
        // A click on a handle or step end is used up here, so it cannot select another shape lying
        // under it.
        if (hit.kind != 255) {
            if (hit.kind == kPoint)
                terrain_point = hit.index;
            return true;
        }
    }
    // With nothing under the pointer this clears the selection, also when Alt or Shift then leaves
    // the click unused.
    terrain_selection = terrain_edit::pick_shape(ed, in.pointer);
    terrain_point.reset();
    if (terrain_selection)
        return true;
    // The strip now shows the edge, or nothing: not the profile made last.
    if (in.alt || in.shift)
        return false;
    ts.strip_profile.reset();
    return strip_edge_click(ts, ed, in);
}

} // namespace ground

} // namespace cv::gui
