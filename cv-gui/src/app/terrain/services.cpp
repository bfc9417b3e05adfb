// The small services the terrain tool draws with: snapping, the first-point
// test, the board side under the pointer, the ground along a line and the
// ground caches.

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app/terrain/terrain_state.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/layout/terrain/outline.hpp"

namespace cv::gui {

namespace {

constexpr double kMinZoom = 1e-6;

Vec2 screen_of(const CanvasState &c, Vec2 p) {
    return Vec2{c.canvas_rect.x, c.canvas_rect.y} + (p - c.view.pan) * double{c.view.zoom};
}

Vec2 plan_of(const CanvasState &c, Vec2 screen) {
    return (screen - Vec2{c.canvas_rect.x, c.canvas_rect.y}) * (1.0 / double{c.view.zoom}) +
           c.view.pan;
}

} // namespace

namespace ground {

Vec2 snap_terrain_point(TerrainState &ts, TerrainCaches &tc, const Editor &ed, Vec2 p, bool free,
                        std::optional<SnapSource> exclude) {
    SnapMarker &snap_marker = ts.snap_marker;
    std::optional<TerrainSnaps> &terrain_snaps = tc.terrain_snaps;
    const std::uint64_t layout_revision = ed.core_state().layout_revision;
    const View &view = ed.canvas_state().view;
    snap_marker.shape = kNoSnap;
    if (free)
        return p;
    if (!terrain_snaps || terrain_snaps->revision != layout_revision)
        terrain_snaps = TerrainSnaps{SnapSet::build(ed.layout()), layout_revision};
    const double radius = 10.0 / std::max(double{view.zoom}, kMinZoom);
    const std::optional<Snap> s = terrain_snaps->set.snap(p, radius, exclude);
    if (!s)
        return p;
    snap_marker = SnapMarker{s->pos, static_cast<std::uint8_t>(s->how), s->kind};
    return s->pos;
}

bool near_first_point(const TerrainState &ts, const CanvasState &c, Vec2 screen) {
    const std::vector<Vec2> &sketch_points = ts.sketch_points;
    return sketch_points.size() >= 3 &&
           (screen_of(c, sketch_points.front()) - screen).length() <= 12;
}

std::optional<std::pair<std::size_t, std::size_t>>
board_edge_at(const Layout &l, const CanvasState &c, Vec2 screen) {
    const double tolerance = 8.0 / std::max(double{c.view.zoom}, kMinZoom);
    const auto pick = canvas::nearest_board_edge(
        l, [&](std::size_t b) { return l.boards[b].outline.size() > 2; }, plan_of(c, screen),
        tolerance);
    if (!pick)
        return std::nullopt;
    return std::pair{pick->board, pick->edge};
}

namespace {

// What the caches hold of `revision`, all of it made for that ground: the
// scene to show again when the layout comes back to it.
std::optional<GroundScene> scene_of(TerrainCaches &tc, std::uint64_t revision) {
    GroundKeep &k = tc.ground_keep;
    if (!tc.tree_cache || tc.tree_cache->revision != revision || !tc.pole_cache ||
        tc.pole_cache->revision != revision || k.held_revision != revision ||
        (tc.ground_picture ? tc.ground_picture->key.first != revision
                           : k.held && k.held->field.usable()))
        return std::nullopt;
    GroundScene s;
    s.revision = revision;
    s.ground = k.held;
    s.picture = std::move(tc.ground_picture);
    s.trees = std::move(tc.tree_cache->trees);
    s.poles = std::move(tc.pole_cache->poles);
    return s;
}

// The layout reads as the ground part before: it becomes the current one
// again, and its scene, when one came meanwhile, is shown.
void back_to_before(TerrainCaches &tc) {
    GroundKeep &k = tc.ground_keep;
    GroundBefore &b = *k.before;
    const std::uint64_t left = k.revision;
    std::swap(k.part, b.part);
    std::swap(k.revision, b.revision);
    std::swap(k.checked_plan, b.plan);
    std::optional<GroundScene> back = std::exchange(b.scene, std::nullopt);
    if (!back)
        return;
    b.scene = scene_of(tc, left);
    show_ground_scene(tc, std::move(*back));
}

// Which edges the ground of `part` reads, kept for the two parts compared
// last: a move to and fro compares with both every time.
const GroundPartEdges &reach_of(GroundKeep &k, const std::shared_ptr<const Layout> &part) {
    for (const GroundPartEdges &r : k.reaches)
        if (r.part() == part)
            return r;
    if (k.reaches.size() >= 2)
        k.reaches.erase(k.reaches.begin());
    return k.reaches.emplace_back(part);
}

// Whether `l`, the plan `now`, reads as `part`, which the plan `at` (none:
// not known) read as. Where the two plans share their boards, the ground
// part is compared by the edges the edits between them changed; else, and
// where those cannot tell, over the whole plan.
bool reads_as(GroundKeep &k, const std::shared_ptr<const Layout> &part,
              const std::optional<edit::SharedLayout> &at, const edit::SharedLayout &now, const Layout &l) {
    if (at && now.shares_boards(*at) &&
        (now.shares_rest(*at) || (l.settings == part->settings && l.terrain == part->terrain))) {
        const edit::SharedLayout::EdgesBetween changed = now.edges_between(*at);
        if (const std::optional<bool> same = reach_of(k, part).same_after(changed.from, changed.to))
            return *same;
    }
    return same_ground_part(*part, l);
}

// Starts the room for the cut after one of `edges` edges, a few more for
// track added within the ground's reach.
void make_room(GroundKeep &k, std::size_t edges) {
    if (k.room)
        if (std::optional<Result<GroundPartRoom>> unused = k.room->take())
            free_off_frame(std::move(*unused));
    k.room.reset();
    if (!k.off_frame)
        return;
    k.room = std::make_unique<Job<Result<GroundPartRoom>>>(
        "making room for the ground",
        [n = edges + edges / 16 + 64]() -> Result<GroundPartRoom> { return GroundPartRoom(n); }, [] {});
}

// The ground part of `l`, in the room made ahead where it is there.
Layout cut_part(GroundKeep &k, const Layout &l) {
    std::optional<Result<GroundPartRoom>> room;
    if (k.room)
        room = k.room->take();
    Layout part = room && room->ok() ? ground_part(l, std::move(**room)) : ground_part(l);
    make_room(k, part.edges.size());
    return part;
}

} // namespace

std::uint64_t ground_revision(TerrainCaches &tc, const Editor &ed) {
    GroundKeep &k = tc.ground_keep;
    const std::uint64_t layout_revision = ed.core_state().layout_revision;
    if (k.part && k.checked_at == layout_revision)
        return k.revision;
    const Layout &l = ed.layout();
    edit::SharedLayout now = edit::shared_layout(ed.edit_session());
    if (!k.part || !reads_as(k, k.part, k.checked_plan, now, l)) {
        if (k.before && reads_as(k, k.before->part, k.before->plan, now, l)) {
            back_to_before(tc);
        } else {
            if (k.part)
                k.before = GroundBefore{std::move(k.part), k.revision, std::nullopt, std::move(k.checked_plan)};
            k.part = std::make_shared<const Layout>(cut_part(k, l));
            k.revision = ++k.revisions;
        }
    }
    k.checked_at = layout_revision;
    // A plan that shares no boards with this one is of another session (or
    // far back): it would be compared whole anyway, and holding it would
    // hold its every record.
    if (k.before && k.before->plan && !now.shares_boards(*k.before->plan))
        k.before->plan.reset();
    k.checked_plan = std::move(now);
    return k.revision;
}

HeldParts held_parts(const TerrainCaches &tc) {
    const GroundKeep &k = tc.ground_keep;
    return HeldParts{k.part, k.before ? k.before->part : nullptr};
}

std::optional<GroundBefore> take_read_ground(TerrainCaches &tc, ReadGround g,
                                             std::uint64_t layout_revision) {
    GroundKeep &k = tc.ground_keep;
    std::optional<GroundBefore> dropped;
    // The held parts may have moved since the read began (an edit of the
    // plan before): `same` counts only while it is still held. A part that
    // reads the same but is not known to gets a revision of its own, which
    // costs a build and never shows another ground.
    if (g.same && k.before && g.same == k.before->part) {
        back_to_before(tc);
    } else if (!g.same || g.same != k.part) {
        if (k.part)
            dropped = std::exchange(k.before, GroundBefore{std::move(k.part), k.revision, std::nullopt,
                                                           std::move(k.checked_plan)});
        k.part = std::move(g.part);
        k.revision = ++k.revisions;
    }
    if (k.part)
        make_room(k, k.part->edges.size());
    k.checked_at = layout_revision;
    // The plan just put in place is compared whole the next time, and the
    // plan before is of another session.
    k.checked_plan.reset();
    if (k.before)
        k.before->plan.reset();
    return dropped;
}

const HeightField *ground_field(TerrainCaches &tc, const Editor &ed) {
    GroundKeep &k = tc.ground_keep;
    const std::uint64_t revision = ground_revision(tc, ed);
    if (k.held_revision != revision) {
        // Off the frame the worker may have it ready; else this waits for
        // the build the worker is making, or makes it.
        if (!take_ground_scene(tc) || k.held_revision != revision) {
            k.held = shared_ground(*k.part);
            k.held_revision = revision;
        }
    }
    if (!k.held || !k.held->field.usable())
        return nullptr;
    return &k.held->field;
}

const HeightField *unsculpted_field(TerrainCaches &tc, const Editor &ed) {
    std::optional<BaseGround> &base_ground = tc.base_ground;
    const std::uint64_t revision = ground_revision(tc, ed);
    if (!base_ground || base_ground->revision != revision)
        base_ground = BaseGround{unsculpted_ground(*tc.ground_keep.part), revision};
    if (!base_ground->field || !base_ground->field->usable())
        return nullptr;
    return &*base_ground->field;
}

std::optional<HeightField> ground_with_sculpt(TerrainCaches &tc, const Editor &ed) {
    const std::optional<Terrain> &stroke_terrain = ed.terrain_state().stroke_terrain;
    if (!stroke_terrain) {
        const HeightField *g = ground_field(tc, ed);
        return g ? std::optional<HeightField>(*g) : std::nullopt;
    }
    const HeightField *base = unsculpted_field(tc, ed);
    if (!base)
        return std::nullopt;
    HeightField f = *base;
    if (stroke_terrain->sculpt)
        f.add_sculpt(*stroke_terrain->sculpt);
    return f;
}

std::vector<ProfilePoint> ground_points_along(TerrainCaches &tc, const Editor &ed,
                                              const std::vector<Vec2> &line) {
    std::vector<ProfilePoint> out;
    const std::optional<HeightField> ground = ground_with_sculpt(tc, ed);
    if (!ground || line.size() < 2)
        return out;
    const std::vector<double> lengths = geom::cumulative_lengths(line);
    const double length = lengths.back();
    if (!(length > 0))
        return out;
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(length / 200.0)));
    for (std::size_t i = 0; i <= n; ++i) {
        const double d = static_cast<double>(i) * length / static_cast<double>(n);
        const Vec2 p = geom::point_at_distance(line, lengths, d).first;
        if (const std::optional<double> z = ground->height_at(p))
            out.push_back(ProfilePoint{d, std::round(2 * *z) / 2});
    }
    return out;
}

void prefill_typed_height(TerrainState &ts, const Layout &l) {
    const TerrainTool terrain_tool = ts.terrain_tool;
    std::string text;
    if (const std::optional<Terrain> &t = l.terrain) {
        if (terrain_tool == TerrainTool::Wall) {
            if (!t->walls.empty() && t->walls.back().high_mm)
                text = i18n::fmt_decimal(*t->walls.back().high_mm, 0);
        } else if (terrain_tool == TerrainTool::Water) {
            if (!t->waters.empty())
                text = i18n::fmt_decimal(t->waters.back().level_mm, 0);
        } else if (!t->contours.empty()) {
            text = i18n::fmt_decimal(t->contours.back().height_mm, 0);
        }
    }
    ts.height_prompt = std::move(text);
}

} // namespace ground

} // namespace cv::gui
