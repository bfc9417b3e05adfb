/*
 * Turns pointer and key input on the plan into changes of the layout's terrain. For each input,
 * terrain_pointer goes by the sub-tool: brush steps gather in a stroke copy until the release, a
 * height point is applied at its click, and other clicks build a sketch that finish_terrain_sketch
 * makes into a shape. Shapes are added to or erased from a copy of the whole terrain, which
 * apply_terrain hands to the editor as a single edit, so the layout never holds a half-made
 * change. The specs at the end tie this to the canvas and the tool list.
 */
#include "app/terrain/terrain_tool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/terrain/scenes.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_points.hpp"
#include "cv/layout/terrain/water.hpp"

namespace cv::gui {

// Conifer breaks out of the switch to the return at the end, which also serves a value that
// matches no case. The two numbers after each list are the min_mm and max_mm that
// finish_terrain_sketch copies into the forest.
ForestMix forest_mix(ForestPreset preset) {
    switch (preset) {
    case ForestPreset::conifer:
        break;
    case ForestPreset::mixed:
        return {{{TreeKind::spruce, 2.0}, {TreeKind::beech, 2.0}, {TreeKind::birch, 1.0},
                 {TreeKind::bush, 1.0}},
                100,
                200};
    case ForestPreset::deciduous:
        return {{{TreeKind::beech, 3.0}, {TreeKind::birch, 1.0}, {TreeKind::bush, 1.0}}, 90, 180};
    case ForestPreset::bushes:
        return {{{TreeKind::bush, 1.0}}, 20, 50};
    }
    return {{{TreeKind::spruce, 4.0}, {TreeKind::pine, 1.0}}, 120, 220};
}

// Relies on the order of the enumerators: everything from Contour on is drawn as a sketch, except
// Point, which needs a single click. A tool added after Contour counts as a sketch without further
// change here.
bool sketches(TerrainTool t) {
    return t >= TerrainTool::Contour && t != TerrainTool::Point;
}

// Walls and profiles stay open lines, so a click near their first point adds a point like any
// other. The answer is also true for tools that do not sketch; terrain_pointer asks only after it
// has ruled those out.
bool closes_on_first(TerrainTool t) {
    return t != TerrainTool::Wall && t != TerrainTool::Profile;
}

// Counts distinct points: an area needs three corners, a line two ends. finish_terrain_sketch
// takes the repeated closing point off an area before it compares.
std::size_t sketch_minimum(TerrainTool t) {
    switch (t) {
    case TerrainTool::Water:
    case TerrainTool::Forest:
    case TerrainTool::Square:
    case TerrainTool::Cover:
        return 3;
    default:
        return 2;
    }
}

bool is_brush(TerrainTool t) {
    return t == TerrainTool::Raise || t == TerrainTool::Lower || t == TerrainTool::Smooth;
}

// The terrain's own cell wins when it is set and above zero. Otherwise the cell shrinks with the
// scale: 20 mm at a scale of 87, 10.875 mm at 160. A scale below 1 counts as 1, which keeps the
// division from blowing up.
double brush_cell_mm(const Layout &l) {
    if (l.terrain && l.terrain->cell_mm && *l.terrain->cell_mm > 0)
        return *l.terrain->cell_mm;
    return 20.0 * 87.0 / std::max(l.settings.effective_scale(), 1.0);
}

namespace {

constexpr double kSamePoint = 1e-9; // mm: a sketch's last point on its first
constexpr float kRemoveRadius = 10; // screen points

// Four points are the least that make a ring, a triangle and its first point again. Three points
// that end where they began are a line out and back, not an area.
bool ends_on_first(const std::vector<Vec2> &pts) {
    return pts.size() >= 4 && (pts.back() - pts.front()).length() < kSamePoint;
}

// SetTerrain derives from Terrain, so the assignment through the base fills the command's terrain
// part and leaves the rest of it as constructed. The terrain is replaced as a whole; pass a full
// copy with the change in it, not just the new shape.
Result<edit::EditOutcome> apply_terrain(Editor &ed, Terrain t) {
    edit::SetTerrain command;
    static_cast<Terrain &>(command) = std::move(t);
    return ed.apply(edit::EditCommand(std::move(command)));
}

// A layout without terrain yields an empty one, so the first shape drawn creates the terrain.
Terrain terrain_copy(const Layout &l) {
    return l.terrain ? *l.terrain : Terrain{};
}

// The level of the water reach that holds `p`, by water index.
std::optional<std::pair<std::size_t, double>> reach_at(const Terrain &t, Vec2 p) {
    for (std::size_t w = 0; w < t.waters.size(); ++w) {
        const Water &water = t.waters[w];
        // The curved outline is tested, not the bare corner points, so that a point inside a bulge
        // of the bank still finds its water.
        const std::vector<Vec2> outline = terrain::outline_polyline(water.outline, water.handles, true);
        // The steps cut the water into pieces with a level each. Where waters overlap, the first
        // in the list answers.
        for (const terrain::SplitPiece &piece :
             terrain::split_by_lines(outline, water.steps, water.level_mm))
            if (outline_contains(piece.outline, p))
                return std::pair{w, piece.level_mm};
    }
    return std::nullopt;
}

// Screen distance from `p` (plan) to the line, infinite for no points.
double line_distance_px(Vec2 p, const std::vector<Vec2> &line, bool closed, double zoom) {
    if (line.empty())
        return std::numeric_limits<double>::infinity();
    // Starting from the first point gives a line of a single point a distance too, as the loop
    // below then has no segment to measure.
    double best = (p - line.front()).length();
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, view::segment_distance(p, line[i], line[i + 1]));
    // With two points the closing segment would be the one already measured.
    if (closed && line.size() > 2)
        best = std::min(best, view::segment_distance(p, line.back(), line.front()));
    // Zoom is screen points per plan millimetre: 16 mm at a zoom of 0.5 are 8 points, within the
    // remove radius of 10.
    return best * zoom;
}

// Of the objects, the nearest one within the radius, by index.
template <class T, class Line, class Closed>
std::optional<std::size_t> nearest_of(const std::vector<T> &objects, Vec2 p, double zoom,
                                      const Line &line, const Closed &closed) {
    std::optional<std::size_t> found;
    double best = kRemoveRadius;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const double d = line_distance_px(p, line(objects[i]), closed(objects[i]), zoom);
        // Strictly less: an object exactly at the radius is not found, and of two equally near
        // ones the earlier in the list is kept.
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

// Works for areas, which have an outline, and for lines, which have points; the requires test
// picks the member at compile time. `closed` only decides whether the stretch from the last point
// back to the first can be hit. Returns false and leaves the list alone when nothing is within the
// radius.
template <class T> bool erase_nearest(std::vector<T> &objects, Vec2 p, double zoom, bool closed) {
    const auto found = nearest_of(
        objects, p, zoom,
        [](const T &o) {
            if constexpr (requires { o.outline; })
                return terrain::outline_polyline(o.outline, o.handles, true);
            else
                return terrain::outline_polyline(o.points, o.handles, false);
        },
        [&](const T &) { return closed; });
    if (!found)
        return false;
    objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(*found));
    return true;
}

} // namespace

namespace ground {

// The sketch goes with the old tool, since its points would otherwise be finished as the new
// tool's shape. The options and the selected shape stay.
void choose_terrain_tool(TerrainState &ts, TerrainTool t) {
    ts.terrain_tool = t;
    ts.terrain_drag.reset();
    ts.sketch_points.clear();
    ts.height_prompt.reset();
}

// Removes the contours, height points and sculpt and turns the skin on; profiles, walls, waters
// and the other shapes are kept. The batch holds a single command and gives the edit its name.
void reshape_terrain(Editor &ed) {
    if (!ed.layout().terrain)
        return;
    Terrain t = *ed.layout().terrain;
    t.contours.clear();
    t.points.clear();
    t.sculpt.reset();
    t.skin = true;
    edit::SetTerrain set;
    static_cast<Terrain &>(set) = std::move(t);
    edit::Batch batch;
    batch.name = i18n::tr("terrain-reshape");
    batch.commands.push_back(edit::EditCommand(std::move(set)));
    (void)ed.apply(edit::EditCommand(std::move(batch)));
}

void clear_terrain(Editor &ed) {
    if (!ed.layout().terrain)
        return;
    // The edit command always carries a terrain; the removal is a direct
    // change of the layout, undone as any step.
    (void)ed.edit_layout([](Layout &l) { l.terrain.reset(); });
}

namespace {

// Whether some of `line` lies on no board of the plan, more than a
// millimetre outside every one (a road along the edge lies on it).
bool off_the_boards(const Layout &l, const std::vector<Vec2> &line) {
    constexpr double kOnEdgeMm = 1;
    const auto near_side = [](const Board &b, Vec2 p) {
        // Measures to the nearest point of each side, with t clamped so that it stays between the
        // two ends. A side of zero length is measured to its start, and an outline of fewer than
        // three points has no sides at all.
        for (std::size_t i = 0, n = b.outline.size(); i < n && n >= 3; ++i) {
            const Vec2 a = b.outline[i], c = b.outline[(i + 1) % n], d = c - a;
            const double len2 = d.dot(d);
            const double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
            if (Vec2::distance(p, a + d * t) <= kOnEdgeMm)
                return true;
        }
        return false;
    };
    // One point outside every board is enough. Only the points of the polyline are tested, not the
    // stretches between them. On a plan without boards any point counts as off.
    return std::any_of(line.begin(), line.end(), [&](Vec2 p) {
        return std::none_of(l.boards.begin(), l.boards.end(), [&](const Board &b) {
            return outline_contains(b.outline, p) || near_side(b, p);
        });
    });
}

} // namespace

// Makes the sketch into a shape of the current tool. Returns false when the tool does not sketch,
// points or a height are lacking, or a step finds no water; true means the shape was handed to the
// editor, not that the editor accepted it.
bool finish_terrain_sketch(TerrainState &ts, Editor &ed, bool height_given, double height_mm) {
    std::vector<Vec2> &sketch_points = ts.sketch_points;
    const TerrainToolOptions &terrain_options = ts.terrain_options;
    const TerrainTool t = ts.terrain_tool;
    if (!sketches(t))
        return false;
    // Works on a copy, so that a refusal in the checks below leaves the sketch on the plan to be
    // continued.
    std::vector<Vec2> pts = sketch_points;
    const bool outline = t == TerrainTool::Water || t == TerrainTool::Forest ||
                         t == TerrainTool::Square || t == TerrainTool::Cover;
    // Areas are stored without the repeated first point: a square clicked shut arrives as five
    // points and is kept as four. Contours keep the repeat, and roads turn it into their closed
    // flag further down.
    if (outline && pts.size() > 3 && (pts.back() - pts.front()).length() < kSamePoint)
        pts.pop_back();
    if (pts.size() < sketch_minimum(t))
        return false;
    if (height_given && !std::isfinite(height_mm))
        return false;
    // A contour or a water means nothing without a height, whereas a wall may go without one and
    // then keeps its default.
    if (!height_given && (t == TerrainTool::Contour || t == TerrainTool::Water))
        return false;
    ts.height_prompt.reset();
    // From here on the sketch is gone, even if the step below finds no water or the editor refuses
    // the edit.
    sketch_points.clear();

    const Layout &l = ed.layout();
    Terrain terrain = terrain_copy(l);
    const double h = height_given ? height_mm : 0;
    switch (t) {
    case TerrainTool::Contour: {
        Contour c;
        if (ends_on_first(pts)) {
            // The handles are worked out on the ring without its repeated point, so that the curve
            // runs smoothly through the joint. The first handle is then repeated to go with the
            // repeated last point.
            const std::vector<Vec2> ring(pts.begin(), pts.end() - 1);
            c.handles = terrain::auto_handles_all(l, ring, true);
            c.handles.push_back(c.handles.front());
        } else {
            c.handles = terrain::auto_handles_all(l, pts, false);
        }
        c.points = std::move(pts);
        c.height_mm = h;
        terrain.contours.push_back(std::move(c));
        break;
    }
    case TerrainTool::Wall: {
        Wall w;
        w.handles = terrain::auto_handles_all(l, pts, false);
        w.points = std::move(pts);
        if (height_given)
            w.high_mm = h;
        w.style = terrain_options.wall_style;
        terrain.walls.push_back(std::move(w));
        break;
    }
    case TerrainTool::Water: {
        Water w;
        w.handles = terrain::auto_handles_all(l, pts, true);
        w.outline = std::move(pts);
        w.level_mm = h;
        terrain.waters.push_back(std::move(w));
        break;
    }
    case TerrainTool::Step: {
        // The middle decides which reach is cut, because the ends of the line usually lie on the
        // banks, outside the water.
        const Vec2 middle = (pts.front() + pts.back()) * 0.5;
        const auto reach = reach_at(terrain, middle);
        if (!reach) {
            ed.core_state().status = i18n::tr("terrain-step-none");
            return false;
        }
        // The new level is taken from the reach the line crosses, not from the water's top level,
        // so steps add up downstream. At a scale of 87 the drop is 20 mm: across a reach at 50 mm
        // the step stores 30 mm.
        const double drop = 1740.0 / std::max(l.settings.effective_scale(), 1.0);
        terrain.waters[reach->first].steps.push_back(
            WaterStep{{pts.front(), pts.back()}, reach->second - drop});
        break;
    }
    case TerrainTool::Forest: {
        Forest f;
        f.handles = terrain::auto_handles_all(l, pts, true);
        f.outline = std::move(pts);
        f.per_m2 = terrain_options.forest_per_m2;
        ForestMix mix = forest_mix(terrain_options.forest_preset);
        f.mix = std::move(mix.mix);
        f.min_mm = mix.min_mm;
        f.max_mm = mix.max_mm;
        // Taken before the forest is added, so the first one gets seed 1 and the third seed 3.
        f.seed = terrain.forests.size() + 1;
        terrain.forests.push_back(std::move(f));
        break;
    }
    case TerrainTool::Road: {
        Road r;
        // The closed flag replaces the repeated point; it must be read before the point is taken
        // off, and the handles need both.
        r.closed = ends_on_first(pts);
        if (r.closed)
            pts.pop_back();
        r.handles = terrain::auto_handles_all(l, pts, r.closed);
        r.points = std::move(pts);
        r.width_mm = terrain_options.road_width_mm;
        r.surface = terrain_options.surface;
        // Checked before the road is moved into the terrain and before the edit changes the layout
        // that `l` refers to.
        const bool off =
            off_the_boards(l, terrain::outline_polyline(r.points, r.handles, r.closed));
        terrain.roads.push_back(std::move(r));
        const bool made = apply_terrain(ed, std::move(terrain)).ok();
        // The ground ends at the boards' edges, and the road with it.
        if (made && off)
            ed.core_state().status = i18n::tr("terrain-road-off-board");
        return true;
    }
    case TerrainTool::Square: {
        Square s;
        double sum = 0;
        std::size_t n = 0;
        // The square lies level at the mean ground height under its corners; corners without
        // ground are left out of the mean.
        if (const std::optional<HeightField> ground = ground_with_sculpt(ed.terrain_caches(), ed))
            for (Vec2 p : pts)
                if (const std::optional<double> z = ground->height_at(p)) {
                    sum += *z;
                    ++n;
                }
        // Rounds to half millimetres: a mean of 12.3 doubles to 24.6, rounds to 25 and gives 12.5.
        // With no ground under any corner the level is 0.
        s.level_mm = n ? std::round(2 * sum / static_cast<double>(n)) / 2 : 0;
        s.handles = terrain::auto_handles_all(l, pts, true);
        s.outline = std::move(pts);
        s.surface = terrain_options.surface;
        terrain.squares.push_back(std::move(s));
        break;
    }
    case TerrainTool::Cover: {
        GroundCover c;
        c.handles = terrain::auto_handles_all(l, pts, true);
        c.outline = std::move(pts);
        c.kind = terrain_options.cover_kind;
        terrain.covers.push_back(std::move(c));
        break;
    }
    case TerrainTool::Profile: {
        // The skin is turned on only when this profile is the first thing that gives the terrain a
        // height; with any of the others present, the setting is left as it is.
        if (terrain.profiles.empty() && terrain.contours.empty() && terrain.points.empty() &&
            !terrain.sculpt)
            terrain.skin = true;
        Profile p;
        // The heights are read along the points, so this has to come before the points are moved
        // away.
        p.heights = ground_points_along(ed.terrain_caches(), ed, pts);
        p.points = std::move(pts);
        terrain.profiles.push_back(std::move(p));
        // Run after the profile is in the list, as it is passed by its index there.
        terrain::match_profile_crossings(terrain, terrain.profiles.size() - 1,
                                         87.0 / std::max(l.settings.effective_scale(), 1.0));
        const std::size_t index = terrain.profiles.size() - 1;
        // The strip turns to the new profile only once the layout has it; after a refused edit the
        // index would point past the end of the layout's list.
        if (apply_terrain(ed, std::move(terrain)).ok())
            ts.strip_profile = index;
        return true;
    }
    default:
        return false;
    }
    (void)apply_terrain(ed, std::move(terrain));
    return true;
}

// Erases the nearest shape of the current sub-tool's kind only, so a wall lying over a forest does
// not get in the way. Tools without a case here remove nothing.
void remove_terrain_at(const TerrainState &ts, Editor &ed, Vec2 screen) {
    if (!ed.layout().terrain)
        return;
    const ScreenRect &canvas_rect = ed.canvas_state().canvas_rect;
    const View &view = ed.canvas_state().view;
    // From screen to plan: take off the canvas corner, divide by the zoom, add the pan. Distances
    // are then measured on the plan and scaled back by the zoom.
    const Vec2 p = (screen - Vec2{canvas_rect.x, canvas_rect.y}) * (1.0 / double{view.zoom}) + view.pan;
    const double zoom = view.zoom;
    Terrain t = *ed.layout().terrain;
    bool removed = false;
    switch (ts.terrain_tool) {
    case TerrainTool::Contour:
        // Passed as open even for a ring: a closed contour repeats its first point, so its last
        // stretch is already in the line.
        removed = erase_nearest(t.contours, p, zoom, false);
        break;
    case TerrainTool::Wall:
        removed = erase_nearest(t.walls, p, zoom, false);
        break;
    case TerrainTool::Water:
        removed = erase_nearest(t.waters, p, zoom, true);
        break;
    case TerrainTool::Forest:
        removed = erase_nearest(t.forests, p, zoom, true);
        break;
    case TerrainTool::Square:
        removed = erase_nearest(t.squares, p, zoom, true);
        break;
    case TerrainTool::Cover:
        removed = erase_nearest(t.covers, p, zoom, true);
        break;
    case TerrainTool::Profile:
        removed = erase_nearest(t.profiles, p, zoom, false);
        break;
    case TerrainTool::Road: {
        // Roads cannot go through erase_nearest, which takes one closed flag for the whole list;
        // each road brings its own.
        const auto found = nearest_of(
            t.roads, p, zoom,
            [](const Road &r) { return terrain::outline_polyline(r.points, r.handles, r.closed); },
            [](const Road &r) { return r.closed; });
        if (found) {
            t.roads.erase(t.roads.begin() + static_cast<std::ptrdiff_t>(*found));
            removed = true;
        }
        break;
    }
    case TerrainTool::Step: {
        // Every water's steps in one list, in water order.
        std::optional<std::pair<std::size_t, std::size_t>> found;
        // Shared by all waters, so that a nearer step in a later water beats one found earlier.
        double best = kRemoveRadius;
        for (std::size_t w = 0; w < t.waters.size(); ++w)
            for (std::size_t s = 0; s < t.waters[w].steps.size(); ++s) {
                const auto &line = t.waters[w].steps[s].line;
                const double d = line_distance_px(p, {line[0], line[1]}, false, zoom);
                if (d < best) {
                    best = d;
                    found = std::pair{w, s};
                }
            }
        if (found) {
            auto &steps = t.waters[found->first].steps;
            steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(found->second));
            removed = true;
        }
        break;
    }
    default:
        break;
    }
    // A click that hit nothing makes no edit.
    if (removed)
        (void)apply_terrain(ed, std::move(t));
}

// Handles one frame's input and returns whether it was used. The order of the tests matters: Edit
// and the brushes leave early, then Point, then an open height question holds back clicks before
// they can reach the sketch.
bool terrain_pointer(TerrainState &ts, Editor &ed, const CanvasInput &in) {
    if (!tool_spec(ed.canvas_state().tool).shapes_terrain || ed.run_state().run_mode)
        return false;
    if (in.space)
        return false;
    std::optional<Terrain> &stroke_terrain = ts.stroke_terrain;
    std::vector<Vec2> &sketch_points = ts.sketch_points;
    std::optional<std::string> &height_prompt = ts.height_prompt;
    const TerrainToolOptions &terrain_options = ts.terrain_options;
    TerrainCaches &tc = ed.terrain_caches();
    const View &view = ed.canvas_state().view;
    std::string &typed_value = ed.canvas_state().typed_value;
    std::string &status = ed.core_state().status;
    // Cleared on each pass, so that a marker from an earlier frame does not linger when nothing
    // snaps now.
    ts.snap_marker.shape = kNoSnap;
    const TerrainTool t = ts.terrain_tool;
    if (t == TerrainTool::Edit)
        return terrain_edit_pointer(ts, ed, in);
    const Vec2 at = (in.pointer - in.origin) * (1.0 / double{view.zoom}) + view.pan;

    if (is_brush(t)) {
        // A stroke has to begin over the canvas but goes on when the pointer leaves it, for as
        // long as the button is held.
        if (in.primary_down && (in.hovered || stroke_terrain)) {
            if (!stroke_terrain)
                stroke_terrain = terrain_copy(ed.layout());
            // The sculpt is laid out over the ground as it is without any sculpt, which also
            // serves as the base for smoothing.
            const HeightField *base = unsculpted_field(tc, ed);
            if (!base) {
                status = i18n::tr("terrain-no-boards");
                return true;
            }
            if (!stroke_terrain->sculpt) {
                // Never finer than the ground's own cell.
                const double cell = std::max(brush_cell_mm(ed.layout()), base->cell_mm);
                // Grid points needed to cover the same length with the new cell. 101 points 10 mm
                // apart span 1000 mm; with a cell of 30 mm that is 33.3 steps, rounded up to 34,
                // so 35 points.
                const auto count = [&](std::size_t n) {
                    return static_cast<std::size_t>(
                               std::ceil(base->cell_mm * static_cast<double>(n - 1) / cell)) +
                           1;
                };
                stroke_terrain->sculpt = Sculpt::create(base->origin, cell, count(base->nx), count(base->ny));
                if (!stroke_terrain->sculpt)
                    return true;
            }
            // Scales the step by the frame's time so that strength is per second, not per frame.
            // The limits keep a very short frame from doing nothing and a long stall from digging
            // one deep hole: a frame of 2 s counts as 0.1 s.
            const double dt = std::clamp(in.frame_seconds, 0.005, 0.1);
            const double amount = terrain_options.strength_mm_s * dt;
            Sculpt &s = *stroke_terrain->sculpt;
            if (t == TerrainTool::Smooth)
                s.smooth(base, at, terrain_options.radius_mm, std::min(amount * 0.125, 1.0));
            else
                s.raise(at, terrain_options.radius_mm, t == TerrainTool::Raise ? amount : -amount);
            // Tells TerrainInputs that the stroke's terrain has changed, since the layout's
            // revision does not move until the release.
            ++ts.stroke_counter;
            ed.desktop().repaint_after(kFrameRunning);
            return true;
        }
        if (stroke_terrain) {
            // The button is up: the stroke is taken out of the state first, then handed over as
            // one edit, however many steps it had.
            Terrain done = std::move(*stroke_terrain);
            stroke_terrain.reset();
            // A stroke that changed nothing (no ground to work on) makes no step.
            const std::optional<Terrain> &before = ed.layout().terrain;
            if (before ? done != *before : done != Terrain{})
                (void)apply_terrain(ed, std::move(done));
            return true;
        }
        return false;
    }

    if (t == TerrainTool::Point) {
        if (!in.any_click())
            return false;
        const Vec2 p = snap_terrain_point(ts, tc, ed, at, in.command);
        // An empty or unreadable height places no point but still uses up the click. The typed
        // value is not cleared here, so further clicks can set points at the same height.
        const std::optional<double> h = i18n::parse_length(typed_value);
        if (!h || !std::isfinite(*h)) {
            status = i18n::tr("terrain-type-height");
            return true;
        }
        Terrain terrain = terrain_copy(ed.layout());
        terrain.points.push_back(HeightPoint{p.x, p.y, *h});
        (void)apply_terrain(ed, std::move(terrain));
        return true;
    }

    if (!sketches(t))
        return false;

    // The hover marker: what a click would snap to.
    if (!height_prompt && in.hovered &&
        !(closes_on_first(t) && near_first_point(ts, ed.canvas_state(), in.pointer)))
        (void)snap_terrain_point(ts, tc, ed, at, in.command);

    const bool click = in.any_click();
    // While the height is asked, clicks are swallowed so that the finished sketch gains no points.
    if (height_prompt)
        return click;
    if (click && in.alt) {
        remove_terrain_at(ts, ed, in.pointer);
        return true;
    }
    bool enter = false;
    if (in.keys)
        for (const KeyPress &k : ed.frame_input().keys)
            enter = enter || (!k.release && k.key == Key::Enter);
    // Enter finishes the sketch only with nothing typed; with a value in the field it is left for
    // others to handle. The second click of a double click adds no point, as the first has already
    // set it.
    if ((enter && typed_value.empty()) || (click && in.clicks == 2)) {
        if (sketch_points.size() >= sketch_minimum(t)) {
            if (t == TerrainTool::Contour || t == TerrainTool::Wall || t == TerrainTool::Water) {
                height_prompt.emplace();
                prefill_typed_height(ts, ed.layout());
            } else {
                (void)finish_terrain_sketch(ts, ed, false, 0);
            }
        } else if (!sketch_points.empty()) {
            status = i18n::tr("terrain-edit-min");
        }
        return true;
    }
    if (!click)
        return false;
    // A ring that is already closed can only be here because its height question was put away
    // unanswered. The click asks again instead of adding a point behind the closing one.
    if (ends_on_first(sketch_points)) {
        height_prompt.emplace();
        prefill_typed_height(ts, ed.layout());
        return true;
    }
    if (closes_on_first(t) && near_first_point(ts, ed.canvas_state(), in.pointer)) {
        // Pushes the first point itself rather than the clicked place, so that ends_on_first sees
        // an exact match.
        sketch_points.push_back(sketch_points.front());
        if (t == TerrainTool::Contour || t == TerrainTool::Water) {
            const std::optional<double> h = i18n::parse_length(typed_value);
            if (h && std::isfinite(*h)) {
                // A height typed beforehand closes and finishes the shape in one click; it is used
                // up here and does not carry over to the next shape.
                typed_value.clear();
                (void)finish_terrain_sketch(ts, ed, true, *h);
            } else {
                height_prompt.emplace();
                prefill_typed_height(ts, ed.layout());
            }
        } else {
            (void)finish_terrain_sketch(ts, ed, false, 0);
        }
        return true;
    }
    sketch_points.push_back(snap_terrain_point(ts, tc, ed, at, in.command));
    // A step is a line of exactly two points, so the second click finishes it without Enter.
    if (t == TerrainTool::Step && sketch_points.size() == 2)
        (void)finish_terrain_sketch(ts, ed, false, 0);
    return true;
}

} // namespace ground

namespace {

// The switch has no default, so that a compiler can warn of a tool without a hint; the return
// below it covers values outside the enumeration.
std::string_view terrain_hint(TerrainTool t) {
    switch (t) {
    case TerrainTool::Edit: return "hint-terrain-edit";
    case TerrainTool::Raise:
    case TerrainTool::Lower:
    case TerrainTool::Smooth: return "hint-terrain-brush";
    case TerrainTool::Contour: return "hint-terrain-contour";
    case TerrainTool::Point: return "hint-terrain-point";
    case TerrainTool::Wall: return "hint-terrain-wall";
    case TerrainTool::Water: return "hint-terrain-water";
    case TerrainTool::Step: return "hint-terrain-step";
    case TerrainTool::Forest: return "hint-terrain-forest";
    case TerrainTool::Road: return "hint-terrain-road";
    case TerrainTool::Square: return "hint-terrain-square";
    case TerrainTool::Cover: return "hint-terrain-cover";
    case TerrainTool::Profile: return "hint-terrain-profile";
    }
    return "hint-terrain-edit";
}

// The terrain modes that ask for a height are those numbered 4 to 7.
bool terrain_asks_height(TerrainTool t) {
    // Tied to the numbers of the enumerators: a tool inserted before or among them shifts which
    // ones take a typed height.
    const auto n = static_cast<std::uint8_t>(t);
    return n >= 4 && n <= 7;
}

} // namespace

// The gesture holds no state of its own; it passes on the terrain state of the editor it is called
// with.
PlanGesture terrain_gesture() {
    return PlanGesture{
        .order = 110, .name = "terrain", .take = [](Editor &ed, const CanvasInput &in) {
            return ground::terrain_pointer(ed.terrain_state(), ed, in);
        }};
}

PlanGesture scene_gesture() {
    return PlanGesture{.order = 30, .name = "scenes", .take = [](Editor &ed, const CanvasInput &in) {
                           return ground::scene_pointer(ed.terrain_state(), ed, in);
                       }};
}

// The hint and the typed value are functions of the editor, so they follow the sub-tool without
// the spec being rebuilt. The shapes_terrain flag is what terrain_pointer and TerrainInputs test
// to see that this tool is on.
ToolSpec terrain_tool() {
    return ToolSpec{
        .tool = Tool::Terrain,
        .label_key = "tool-terrain",
        .tip_key = "tool-terrain-tip",
        .icon = 0xE7AE,
        .action = Action::ToolTerrain,
        .shapes_terrain = true,
        .hint = [](const Editor &ed) { return terrain_hint(ed.terrain_state().terrain_tool); },
        .typed = [](const Editor &ed) {
            return terrain_asks_height(ed.terrain_state().terrain_tool) ? std::optional<TypedKind>(TypedKind::TerrainHeight)
                                                         : std::nullopt;
        },
    };
}

} // namespace cv::gui
