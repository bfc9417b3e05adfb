// The small services the terrain tool draws with: snapping, the first-point
// test, the board side under the pointer, the ground along a line and the
// ground caches.

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/canvas/view/picks.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/layout/terrain/outline.hpp"

namespace cv::gui {

namespace {

constexpr double kMinZoom = 1e-6;

Vec2 screen_of(const App &app, Vec2 p) {
    return Vec2{app.canvas_rect.x, app.canvas_rect.y} + (p - app.view.pan) * double{app.view.zoom};
}

Vec2 plan_of(const App &app, Vec2 screen) {
    return (screen - Vec2{app.canvas_rect.x, app.canvas_rect.y}) * (1.0 / double{app.view.zoom}) +
           app.view.pan;
}

} // namespace

Vec2 App::snap_terrain_point(Vec2 p, bool free, std::optional<SnapSource> exclude) {
    snap_marker.shape = kNoSnap;
    if (free)
        return p;
    if (!terrain_snaps || terrain_snaps->revision != layout_revision)
        terrain_snaps = TerrainSnaps{SnapSet::build(layout()), layout_revision};
    const double radius = 10.0 / std::max(double{view.zoom}, kMinZoom);
    const std::optional<Snap> s = terrain_snaps->set.snap(p, radius, exclude);
    if (!s)
        return p;
    snap_marker = SnapMarker{s->pos, static_cast<std::uint8_t>(s->how), s->kind};
    return s->pos;
}

bool App::near_first_point(Vec2 screen) const {
    return sketch_points.size() >= 3 && (screen_of(*this, sketch_points.front()) - screen).length() <= 12;
}

std::optional<std::pair<std::size_t, std::size_t>> App::board_edge_at(Vec2 screen) const {
    const Layout &l = layout();
    const double tolerance = 8.0 / std::max(double{view.zoom}, kMinZoom);
    const auto pick = canvas::nearest_board_edge(
        l, [&](std::size_t b) { return l.boards[b].outline.size() > 2; }, plan_of(*this, screen),
        tolerance);
    if (!pick)
        return std::nullopt;
    return std::pair{pick->board, pick->edge};
}

std::uint64_t App::ground_revision() {
    GroundKeep &k = ground_keep;
    if (k.part && k.checked_at == layout_revision)
        return k.revision;
    const Layout &l = layout();
    if (!k.part || !same_ground_part(*k.part, l)) {
        k.part = std::make_shared<const Layout>(ground_part(l));
        ++k.revision;
    }
    k.checked_at = layout_revision;
    return k.revision;
}

const HeightField *App::ground_field() {
    GroundKeep &k = ground_keep;
    const std::uint64_t revision = ground_revision();
    if (k.held_revision != revision) {
        // Off the frame the worker may have it ready; else this waits for
        // the build the worker is making, or makes it.
        if (!take_ground_scene() || k.held_revision != revision) {
            k.held = shared_ground(*k.part);
            k.held_revision = revision;
        }
    }
    if (!k.held || !k.held->field.usable())
        return nullptr;
    return &k.held->field;
}

const HeightField *App::unsculpted_field() {
    const std::uint64_t revision = ground_revision();
    if (!base_ground || base_ground->revision != revision)
        base_ground = BaseGround{unsculpted_ground(*ground_keep.part), revision};
    if (!base_ground->field || !base_ground->field->usable())
        return nullptr;
    return &*base_ground->field;
}

std::optional<HeightField> App::ground_with_sculpt() {
    if (!stroke_terrain) {
        const HeightField *g = ground_field();
        return g ? std::optional<HeightField>(*g) : std::nullopt;
    }
    const HeightField *base = unsculpted_field();
    if (!base)
        return std::nullopt;
    HeightField f = *base;
    if (stroke_terrain->sculpt)
        f.add_sculpt(*stroke_terrain->sculpt);
    return f;
}

std::vector<ProfilePoint> App::ground_points_along(const std::vector<Vec2> &line) {
    std::vector<ProfilePoint> out;
    const std::optional<HeightField> ground = ground_with_sculpt();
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

void App::prefill_typed_height() {
    std::string text;
    if (const std::optional<Terrain> &t = layout().terrain) {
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
    height_prompt = std::move(text);
}

} // namespace cv::gui
