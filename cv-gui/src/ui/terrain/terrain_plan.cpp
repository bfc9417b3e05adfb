// The terrain on the plan: the shaded ground with its iso-lines and every
// terrain object under the track; the road bridges, the parapets of bridge
// track and the tunnel mouths above it.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <imgui.h>

#include "app/canvas/view/piece_path.hpp"
#include "app/core/editor.hpp"
#include "app/terrain/plan_caches.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/terrain_kept.hpp"
#include "ui/terrain/terrain_ui.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

ImU32 wall_colour(bool dark) {
    return dark ? ui::rgba(150, 155, 165) : ui::rgba(110, 115, 125);
}
ImU32 parapet_colour(bool dark) {
    return dark ? ui::rgba(230, 232, 236) : ui::rgba(30, 32, 36);
}
constexpr ImU32 kWaterLine = ui::rgba(50, 105, 170);
constexpr ImU32 kForest = ui::rgba(40, 80, 45);
constexpr ImU32 kPole = ui::rgba(92, 64, 40);
constexpr ImU32 kFrameProfile = ui::rgba(160, 98, 40);
constexpr ImU32 kProfile = ui::rgba(124, 58, 237);

// Translucent colours are given premultiplied; ImGui blends straight alpha.
ImU32 pm(int r, int g, int b, int a) {
    return ImGui::ColorConvertFloat4ToU32(ui::premultiplied(r, g, b, a));
}

// The colour with each channel times f and the alpha given: premultiplied.
ImU32 scaled(ImU32 c, double f, int alpha) {
    const auto ch = [&](int shift) {
        return std::clamp(static_cast<int>(((c >> shift) & 0xFF) * f), 0, 255);
    };
    return pm(ch(IM_COL32_R_SHIFT), ch(IM_COL32_G_SHIFT), ch(IM_COL32_B_SHIFT), alpha);
}
// The opaque colour at 60 % for edges of roads and squares.
ImU32 edge_of(ImU32 c) {
    return scaled(c, 0.6, 153);
}

// Premultiplied, as given; the outline takes every channel × 1.6.
std::array<int, 4> cover_colour(CoverKind k) {
    switch (k) {
    case CoverKind::meadow:
        break;
    case CoverKind::field:
        return {41, 30, 19, 70};
    case CoverKind::gravel:
        return {60, 58, 53, 90};
    case CoverKind::water:
        return {33, 64, 96, 120};
    }
    return {41, 52, 25, 70};
}

// The plan box a painter shows of `canvas` (which may be a region around
// the canvas, for a kept layer), widened by `margin` points so that no
// stroke, tick or mark of a shape outside it reaches inside.
struct Shown {
    Vec2 min, max;
    bool outside(Vec2 lo, Vec2 hi, double pad_mm = 0) const {
        // NaN bounds (no finite point) never pass.
        return !(hi.x + pad_mm >= min.x && lo.x - pad_mm <= max.x && hi.y + pad_mm >= min.y &&
                 lo.y - pad_mm <= max.y);
    }
    bool outside(const std::vector<Vec2> &pts, double pad_mm = 0) const {
        if (pts.empty())
            return true;
        Vec2 lo = pts.front(), hi = pts.front();
        for (Vec2 q : pts) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        return outside(lo, hi, pad_mm);
    }
};
constexpr double kMarginPoints = 12;

Shown shown(const ui::Painter &p, const ScreenRect &canvas) {
    const view::Mapping &m = p.mapping();
    const double z = std::max(static_cast<double>(m.zoom), 1e-6);
    const double x0 = m.pan.x + (canvas.x - m.origin.x) / z;
    const double y0 = m.pan.y + (canvas.y - m.origin.y) / z;
    const double margin = kMarginPoints / z;
    return {{x0 - margin, y0 - margin}, {x0 + canvas.w / z + margin, y0 + canvas.h / z + margin}};
}

void fill_outline(ui::Painter &p, const std::vector<Vec2> &outline, ImU32 fill) {
    std::vector<ImVec2> pts;
    p.to_screen(outline, pts);
    std::vector<std::uint32_t> tris;
    for (const std::array<std::size_t, 3> &t : geom::triangulate_polygon(outline))
        for (std::size_t i : t)
            tris.push_back(static_cast<std::uint32_t>(i));
    p.mesh(pts, tris, fill);
}

void outline_line(ui::Painter &p, const std::vector<Vec2> &line, ui::Stroke s, bool closed) {
    std::vector<ImVec2> pts;
    p.to_screen(line, pts);
    p.path(pts, s, closed);
}

// The band between two polylines of equal length, quad by quad.
void band(ui::Painter &p, const std::vector<Vec2> &a, const std::vector<Vec2> &b, ImU32 fill) {
    std::vector<ImVec2> l, r;
    p.to_screen(a, l);
    p.to_screen(b, r);
    for (std::size_t i = 0; i + 1 < l.size() && i + 1 < r.size(); ++i)
        p.convex(std::array<ImVec2, 4>{l[i], l[i + 1], r[i + 1], r[i]}, fill);
}

// A road's band between its edges, filled, with both edges drawn.
void road_edges(ui::Painter &p, const std::vector<Vec2> &left, const std::vector<Vec2> &right,
                RoadSurface surface) {
    const ImU32 colour = surface_colour(surface);
    band(p, left, right, colour);
    outline_line(p, left, ui::Stroke{1, edge_of(colour)}, false);
    outline_line(p, right, ui::Stroke{1, edge_of(colour)}, false);
}

// A wall line with its ticks every 8 points on its low (right) side.
void wall(ui::Painter &p, const std::vector<Vec2> &points, ImU32 colour) {
    std::vector<ImVec2> pts;
    p.to_screen(points, pts);
    p.path(pts, ui::Stroke{2.5f, colour});
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const ImVec2 a = pts[i], b = pts[i + 1];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length >= 1))
            continue;
        // Screen y grows downwards: the right of (dx, dy) is (-dy, dx).
        const ImVec2 right{-dy / length * 6, dx / length * 6};
        const int ticks = static_cast<int>(std::floor(length / 8));
        const int n = std::max(ticks, 1);
        for (int k = 0; k <= ticks; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(n);
            const ImVec2 at{a.x + dx * f, a.y + dy * f};
            p.line(at, {at.x + right.x, at.y + right.y}, ui::Stroke{1.2f, colour});
        }
    }
}

void profile_name(ui::Painter &p, const Profile &pr, ImU32 colour) {
    if (pr.name.empty())
        return;
    const ImVec2 at = p.to_screen(pr.points.front());
    p.text({at.x + 4, at.y - 4}, pr.name,
           ui::TextStyle{.size = 11, .colour = colour, .anchor = {0, 1}});
}

using Clock = std::chrono::steady_clock;

// Whether a step's time is spent, looked at every 256 shapes it drew.
bool spent(std::size_t &drawn, Clock::time_point until) {
    return ++drawn % 256 == 0 && Clock::now() >= until;
}

// The iso-lines from where `at` stands until the step's time is spent;
// true once the last is drawn.
bool iso_lines(ui::Painter &p, const std::vector<ContourLevel> &levels, bool dark, const Shown &v,
               ui::TerrainSteps &at, Clock::time_point until) {
    const ImU32 base = dark ? ui::rgba(110, 98, 78) : ui::rgba(190, 172, 140);
    std::size_t drawn = 0;
    for (; at.level < levels.size(); ++at.level, at.segment = 0) {
        const ContourLevel &level = levels[at.level];
        const double q = level.height / 50;
        const bool major = std::abs(q - std::round(q)) < 1e-9;
        const double f = major ? 0.9 : 0.55;
        const ui::Stroke s{major ? 1.2f : 0.6f, scaled(base, f, static_cast<int>(255 * f))};
        for (; at.segment < level.segments.size(); ++at.segment) {
            if (spent(drawn, until))
                return false;
            const std::array<Vec2, 2> &seg = level.segments[at.segment];
            if (!v.outside({std::min(seg[0].x, seg[1].x), std::min(seg[0].y, seg[1].y)},
                           {std::max(seg[0].x, seg[1].x), std::max(seg[0].y, seg[1].y)}))
                p.line(p.to_screen(seg[0]), p.to_screen(seg[1]), s);
        }
    }
    return true;
}

// The points of a road's centre (the flattened road's), as drawn last when
// its band is kept, else as the centre is sampled: a point every 10 mm.
std::size_t centre_points(const Road &r, const RoadBand *kept) {
    if (kept && kept->road == r && !kept->centre.empty())
        return kept->centre.size();
    double length = 0;
    for (std::size_t i = 0; i + 1 < r.points.size(); ++i)
        length += Vec2::distance(r.points[i], r.points[i + 1]);
    if (r.closed && r.points.size() >= 3)
        length += Vec2::distance(r.points.back(), r.points.front());
    if (!(length >= 0))
        length = 0;
    return static_cast<std::size_t>(std::min(length / 10, 1e7)) + r.points.size() + 1;
}

// Room in the painting's list for what the terrain's steps add to it, made
// before the first adds anything. Grown as painted, the buffers of a club
// plan's terrain (a million vertices) were copied whole, with the new
// pages' faults, inside one road step: 5-17 ms of that frame. About: an
// anti-aliased iso segment takes 6 vertices and 12 indices, a road's band
// 8 and 30 for each point of its centre (its edges thinned to a few); the
// waters, covers, forests, trees and poles a quarter more.
void make_room(ImDrawList &list, const GroundPicture *pic, const Terrain *t, const std::vector<RoadBand> &bands) {
    std::size_t vertices = 0, indices = 0;
    if (pic)
        for (const ContourLevel &level : pic->iso) {
            vertices += 6 * level.segments.size();
            indices += 12 * level.segments.size();
        }
    if (t)
        for (std::size_t i = 0; i < t->roads.size(); ++i) {
            const std::size_t n = centre_points(t->roads[i], i < bands.size() ? &bands[i] : nullptr);
            vertices += 8 * n;
            indices += 30 * n;
        }
    const auto room = [](auto &buffer, std::size_t more) {
        const std::size_t want = static_cast<std::size_t>(buffer.Size) + more + more / 4;
        if (want <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
            want > static_cast<std::size_t>(buffer.Capacity))
            buffer.reserve(static_cast<int>(want));
    };
    room(list.VtxBuffer, vertices);
    room(list.IdxBuffer, indices);
}

// The roads from where `at` stands until the step's time is spent, at
// least one; true once the last is drawn.
bool roads(Editor &ed, ui::Painter &p, const Terrain &t, const Shown &v, ui::TerrainSteps &at,
           Clock::time_point until) {
    std::vector<RoadBand> &bands = ed.terrain_caches().road_bands;
    bands.resize(t.roads.size());
    for (const std::size_t first = at.road; at.road < t.roads.size(); ++at.road) {
        if (at.road > first && Clock::now() >= until)
            return false;
        const Road &r = t.roads[at.road];
        if (r.points.size() < 2)
            continue;
        RoadBand &b = bands[at.road];
        if (b.road != r || b.centre.empty()) {
            b.road = r;
            b.centre = road_curve_points(r);
            b.left = geom::offset_polyline(b.centre, r.width_mm / 2);
            b.right = geom::offset_polyline(b.centre, -r.width_mm / 2);
        }
        if (!v.outside(b.centre, r.width_mm / 2))
            road_edges(p, b.left, b.right, r.surface);
    }
    return true;
}

// The forests' outlines, the trees and the poles.
void plants(Editor &ed, ui::Painter &p, const Terrain &t, const Shown &v) {
    const float zoom = p.zoom();
    for (const Forest &f : t.forests)
        if (f.outline.size() >= 3 && !v.outside(f.outline))
            outline_line(p, f.outline, ui::Stroke{1, kForest}, true);

    for (const TreeDot &tree : ground::cached_trees(ed.terrain_caches(), ed)) {
        if (v.outside(tree.pos, tree.pos, tree.crown_mm))
            continue;
        const bool conifer = tree.kind == TreeKind::spruce || tree.kind == TreeKind::pine;
        const ImVec2 c = p.to_screen(tree.pos);
        const float radius = static_cast<float>(tree.crown_mm) * zoom;
        p.disc(c, radius, conifer ? pm(38, 82, 50, 150) : pm(72, 120, 52, 140));
        p.ring(c, radius, ui::Stroke{0.6f, kForest});
    }

    for (const PolePlacement &pole : ground::cached_poles(ed.terrain_caches(), ed))
        if (!v.outside(pole.pos, pole.pos))
            p.disc(p.to_screen(pole.pos), 2.5f, kPole);
}

// The waters, walls, profiles, ground covers and squares.
void surfaces(Editor &ed, ui::Painter &p, const terrain::FlatTerrain &flat, bool dark, const Shown &v) {
    const Terrain &t = flat.get();
    for (std::size_t w = 0; w < t.waters.size(); ++w) {
        const Water &water = t.waters[w];
        if (water.outline.size() < 3 || v.outside(water.outline))
            continue;
        fill_outline(p, water.outline, pm(40, 90, 150, 110));
        outline_line(p, water.outline, ui::Stroke{1.2f, kWaterLine}, true);
        for (std::size_t k = 0; k < water.outline.size(); ++k) {
            if (!flat.cut(w, k))
                continue;
            const ImVec2 a = p.to_screen(water.outline[k]);
            const ImVec2 b = p.to_screen(water.outline[(k + 1) % water.outline.size()]);
            p.line(a, b, ui::Stroke{5, kWaterLine});
            p.line(a, b, ui::Stroke{3, IM_COL32_WHITE});
        }
    }

    const ImU32 wc = wall_colour(dark);
    for (const Wall &w : t.walls)
        if (!v.outside(w.points))
            wall(p, w.points, wc);
    const std::vector<Portal> &portals =
        ed.layout().terrain ? ed.layout().terrain->portals : t.portals;
    if (std::any_of(portals.begin(), portals.end(),
                    [](const Portal &x) { return x.cliff_mm.has_value(); }))
        for (const Wall &w : portal_wing_walls(ed.layout()))
            if (!v.outside(w.points))
                wall(p, w.points, wc);

    const bool tool_on =
        tool_spec(ed.canvas_state().tool).shapes_terrain && !ed.run_state().run_mode;
    const bool any_frame =
        std::any_of(t.profiles.begin(), t.profiles.end(), [](const Profile &x) { return x.frame; });
    if (tool_on || any_frame)
        for (const Profile &pr : t.profiles) {
            if (pr.points.size() < 2)
                continue;
            std::vector<ImVec2> pts;
            p.to_screen(pr.points, pts);
            if (pr.frame) {
                p.path(pts, ui::Stroke{3, kFrameProfile});
                profile_name(p, pr, kFrameProfile);
            } else if (tool_on) {
                if (pr.heights.empty())
                    p.dashed(pts, ui::Stroke{1.5f, kProfile}, 6, 4);
                else
                    p.path(pts, ui::Stroke{1.5f, kProfile});
                profile_name(p, pr, kProfile);
            }
        }

    for (const GroundCover &c : t.covers) {
        if (c.outline.size() < 3 || v.outside(c.outline))
            continue;
        const std::array<int, 4> c4 = cover_colour(c.kind);
        const auto brighter = [](int v) { return std::min(255, static_cast<int>(v * 1.6)); };
        fill_outline(p, c.outline, pm(c4[0], c4[1], c4[2], c4[3]));
        outline_line(
            p, c.outline,
            ui::Stroke{1, pm(brighter(c4[0]), brighter(c4[1]), brighter(c4[2]), brighter(c4[3]))},
            true);
    }

    for (const Square &s : t.squares) {
        if (s.outline.size() < 3 || v.outside(s.outline))
            continue;
        const ImU32 colour = surface_colour(s.surface);
        fill_outline(p, s.outline, colour);
        outline_line(p, s.outline, ui::Stroke{1, edge_of(colour)}, true);
    }
}

} // namespace

void paint_road_band(ui::Painter &p, const std::vector<Vec2> &centre, double width_mm,
                     RoadSurface surface) {
    road_edges(p, geom::offset_polyline(centre, width_mm / 2), geom::offset_polyline(centre, -width_mm / 2),
               surface);
}

namespace {

// The terrain `ed` draws under the track, if it draws one: the brush
// stroke's while one runs, else the layout's (none with the Terrain tool
// on a layout without terrain).
bool terrain_drawn(const Editor &ed, const Terrain *&t) {
    const bool tool_on =
        tool_spec(ed.canvas_state().tool).shapes_terrain && !ed.run_state().run_mode;
    const std::optional<Terrain> &stored = ed.layout().terrain;
    const std::optional<Terrain> &stroke_terrain = ed.terrain_state().stroke_terrain;
    t = stroke_terrain ? &*stroke_terrain : stored ? &*stored : nullptr;
    return stroke_terrain || tool_on || (t && !nothing_drawn(*t));
}

} // namespace

bool paint_terrain_layer(Editor &ed, ui::Painter &painter, const ScreenRect &canvas) {
    const Terrain *t = nullptr;
    if (!terrain_drawn(ed, t))
        return false;
    painter.set_layer("terrain");
    const bool dark = ui::context().dark;
    ui::RetainedKey key = ui::list_key(painter.list(), dark);
    key.inputs = ui::context().terrain->inputs.refresh(
        ed, ground::refresh_ground_picture(ed.terrain_caches(), ed, dark));
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    // What the user shapes shows at once; the ground the worker built a
    // few frames late.
    kept.terrain.set_inputs_late(!ed.terrain_state().stroke_terrain &&
                                 !(tool_spec(ed.canvas_state().tool).shapes_terrain && !ed.run_state().run_mode));
    return kept.terrain.draw(
        painter, canvas, key,
        [&ed](ui::Painter &p, const ScreenRect &region) { paint_terrain(ed, p, region); },
        &kept.frame, {},
        [&ed](ui::Painter &p, const ScreenRect &region, std::size_t step) {
            return paint_terrain_step(ed, p, region, step, ui::context().terrain->steps);
        });
}

bool paint_terrain_step(Editor &ed, ui::Painter &painter, const ScreenRect &canvas, std::size_t step,
                        ui::TerrainSteps &at) {
    using Part = ui::TerrainSteps::Part;
    const Terrain *t = nullptr;
    if (!terrain_drawn(ed, t))
        return false;
    painter.set_layer("terrain");
    const Shown v = shown(painter, canvas);
    const bool dark = ui::context().dark;
    const Clock::time_point until = Clock::now() + at.budget;
    if (step == 0) {
        at = ui::TerrainSteps{.budget = at.budget};
        const GroundPicture *pic = ground::refresh_ground_picture(ed.terrain_caches(), ed, dark);
        // The roads as the steps paint them: flattened.
        make_room(painter.list(), pic, t ? &ground::flat_terrain(ed.terrain_caches(), ed, *t).get() : nullptr,
                  ed.terrain_caches().road_bands);
        if (pic) {
            // A new picture replaces the texture made from the old one.
            TerrainCaches &tc = ed.terrain_caches();
            if (tc.ground_picture_painted != tc.ground_picture_builds)
                if (ui::Textures *textures = ui::context().textures)
                    textures->drop("terrain");
            tc.ground_picture_painted = tc.ground_picture_builds;
            const ui::TextureImage img{pic->width, pic->height, pic->rgba};
            const ImVec2 a = painter.to_screen(pic->min), b = painter.to_screen(pic->max);
            (void)painter.image("terrain", img, {a, ImVec2{b.x, a.y}, b, ImVec2{a.x, b.y}});
        }
    }
    switch (at.part) {
    case Part::iso:
        if (const GroundPicture *pic = ground::refresh_ground_picture(ed.terrain_caches(), ed, dark))
            if (!iso_lines(painter, pic->iso, dark, v, at, until))
                return true;
        at.part = Part::surfaces;
        return t != nullptr;
    case Part::surfaces:
        if (!t)
            return false;
        surfaces(ed, painter, ground::flat_terrain(ed.terrain_caches(), ed, *t), dark, v);
        at.part = Part::roads;
        return true;
    case Part::roads:
        if (!t)
            return false;
        if (roads(ed, painter, ground::flat_terrain(ed.terrain_caches(), ed, *t).get(), v, at, until))
            at.part = Part::plants;
        return true;
    case Part::plants:
        if (t)
            plants(ed, painter, ground::flat_terrain(ed.terrain_caches(), ed, *t).get(), v);
        return false;
    }
    return false;
}

void paint_terrain(Editor &ed, ui::Painter &painter, const ScreenRect &canvas) {
    // Steps of their own, all at once: a painting in steps under way goes
    // on where it stood.
    ui::TerrainSteps at{.budget = std::chrono::hours(1)};
    for (std::size_t step = 0; paint_terrain_step(ed, painter, canvas, step, at); ++step) {
    }
}

namespace {

// The road bridges' decks and the parapets of bridge track, those that
// reach into `canvas`.
void paint_bridges(Editor &ed, ui::Painter &painter, const ScreenRect &canvas) {
    const bool dark = ui::context().dark;
    const Layout &l = ed.layout();
    const Shown v = shown(painter, canvas);
    const ImU32 ink = parapet_colour(dark);
    if (const std::optional<Terrain> &t = l.terrain)
        for (const Road &r : t->roads) {
            if (r.bridges.empty())
                continue;
            const RoadCentre c = road_centre_samples(r);
            const ImU32 colour = surface_colour(r.surface);
            const double half = r.width_mm / 2 + 3;
            for (std::size_t i : r.bridges) {
                if (i >= c.segments || i + 1 >= c.first.size())
                    continue;
                const std::vector<Vec2> piece(
                    c.points.begin() + static_cast<std::ptrdiff_t>(c.first[i]),
                    c.points.begin() + static_cast<std::ptrdiff_t>(c.first[i + 1]) + 1);
                if (v.outside(piece, half))
                    continue;
                const std::vector<Vec2> left = geom::offset_polyline(piece, half);
                const std::vector<Vec2> right = geom::offset_polyline(piece, -half);
                band(painter, left, right, colour);
                outline_line(painter, left, ui::Stroke{1, edge_of(colour)}, false);
                outline_line(painter, right, ui::Stroke{1, edge_of(colour)}, false);
                outline_line(painter, left, ui::Stroke{2.5f, ink}, false);
                outline_line(painter, right, ui::Stroke{2.5f, ink}, false);
            }
        }

    const double roadbed = roadbed_half_mm(l) + 1;
    const ImU32 wc = wall_colour(dark);
    const DrawnPlan &drawn = ed.drawn_plan();
    for (std::size_t e = 0; e < l.edges.size() && e < drawn.paths.size(); ++e) {
        if (!l.edges[e].bridge ||
            (!drawn.visible.empty() && (e >= drawn.visible.size() || !drawn.visible[e])))
            continue;
        const std::vector<Vec2> &path = drawn.paths[e].points;
        if (path.size() < 2 || v.outside(path, roadbed))
            continue;
        outline_line(painter, geom::offset_polyline(path, roadbed), ui::Stroke{2, wc}, false);
        outline_line(painter, geom::offset_polyline(path, -roadbed), ui::Stroke{2, wc}, false);
    }
}

void paint_portals(Editor &ed, ui::Painter &painter) {
    const bool dark = ui::context().dark;
    const ImU32 ink = parapet_colour(dark);
    const std::optional<TunnelCache> &tunnel_cached = ed.terrain_caches().tunnel_cached;
    if (!tunnel_cached)
        return;
    const Selection &selection = ed.canvas_state().selection;
    const ImU32 accent = terrain_accent(dark);
    for (const PortalPlacement &pp : tunnel_cached->portals) {
        const Vec2 b = ground::portal_drawn_at(ed.terrain_state(), pp);
        const double d = pp.heading * std::numbers::pi / 180;
        const Vec2 n =
            Vec2{std::cos(d + std::numbers::pi / 2), std::sin(d + std::numbers::pi / 2)} *
            (pp.width_mm / 2 + 6);
        const Vec2 tang = Vec2{std::cos(d), std::sin(d)} * 10.0;
        const bool selected = selection.kind == Selection::Kind::Portal && selection.id == pp.node;
        const ui::Stroke s{3, selected ? accent : ink};
        painter.line(painter.to_screen(b + n), painter.to_screen(b - n), s);
        painter.line(painter.to_screen(b + n), painter.to_screen(b + n * 1.25 + tang), s);
        painter.line(painter.to_screen(b - n), painter.to_screen(b - n * 1.25 + tang), s);
    }
}

} // namespace

bool paint_bridges_layer(Editor &ed, ui::Painter &painter, const ScreenRect &canvas,
                         const ui::RetainedKey &plan) {
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    const bool scaled = kept.bridges.draw(
        painter, canvas, plan,
        [&ed](ui::Painter &p, const ScreenRect &region) { paint_bridges(ed, p, region); },
        &kept.frame);
    paint_portals(ed, painter);
    return scaled;
}

void paint_bridges_and_portals(Editor &ed, ui::Painter &painter, const ScreenRect &canvas) {
    paint_bridges(ed, painter, canvas);
    paint_portals(ed, painter);
}

} // namespace cv::gui
