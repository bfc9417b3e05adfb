#include "app/terrain/plan_caches.hpp"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "app/core/desktop/platform.hpp"
#include "app/core/editor.hpp"
#include "app/terrain/terrain_state.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

namespace {

// The light's direction folded into the normal's dot product: (1, 1, 1.5)
// normalised, so a flat node shades at 0.7276.
constexpr double kLightXY = 0.48507125;
constexpr double kLightZ = 0.72760688;

// Plan drawing and the picture share these with the light and dark themes.
constexpr std::array<double, 3> kBaseLight{232, 222, 202};
constexpr std::array<double, 3> kBaseDark{64, 58, 48};

std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

} // namespace

std::vector<std::uint8_t> shade_ground(const HeightField &f, bool dark) {
    const std::size_t nx = f.nx, ny = f.ny;
    std::vector<std::uint8_t> out(nx * ny * 4, 0);
    if (nx == 0 || ny == 0 || f.heights.size() < nx * ny)
        return out;
    const std::array<double, 3> &base = dark ? kBaseDark : kBaseLight;
    const double two_cells = 2 * std::max(f.cell_mm, 1e-9);
    for (std::size_t y = 0; y < ny; ++y) {
        const double *row = &f.heights[y * nx];
        const double *up = &f.heights[(y > 0 ? y - 1 : y) * nx];
        const double *down = &f.heights[(y + 1 < ny ? y + 1 : y) * nx];
        for (std::size_t x = 0; x < nx; ++x) {
            const double h = row[x];
            if (!std::isfinite(h))
                continue;
            const auto or_h = [h](double v) { return std::isfinite(v) ? v : h; };
            const double left = or_h(row[x > 0 ? x - 1 : x]);
            const double right = or_h(row[x + 1 < nx ? x + 1 : x]);
            const double gx = (right - left) / two_cells;
            const double gy = (or_h(down[x]) - or_h(up[x])) / two_cells;
            const double shade =
                std::clamp((kLightXY * (gx + gy) + kLightZ) / std::sqrt(gx * gx + gy * gy + 1), 0.0, 1.0);
            const double brightness = shade * 0.6 + 0.55;
            std::uint8_t *px = &out[(y * nx + x) * 4];
            px[0] = channel(base[0] * brightness);
            px[1] = channel(base[1] * brightness);
            px[2] = channel(base[2] * brightness);
            px[3] = 255;
        }
    }
    return out;
}

GroundPicture make_ground_picture(const HeightField &f, bool dark, PictureKey key) {
    GroundPicture p;
    p.key = key;
    p.dark = dark;
    p.width = static_cast<int>(std::min<std::size_t>(f.nx, 1u << 30));
    p.height = static_cast<int>(std::min<std::size_t>(f.ny, 1u << 30));
    p.rgba = shade_ground(f, dark);
    const double half = f.cell_mm / 2;
    p.min = f.origin - Vec2{half, half};
    p.max = f.origin + Vec2{f.cell_mm * (static_cast<double>(f.nx) - 1) + half,
                            f.cell_mm * (static_cast<double>(f.ny) - 1) + half};
    p.iso = contour_lines(f, 10);
    return p;
}

bool nothing_drawn(const Terrain &t) {
    return t.contours.empty() && t.points.empty() && t.walls.empty() && t.waters.empty() &&
           t.forests.empty() && t.trees.empty() && t.pole_lines.empty() && t.roads.empty() &&
           t.squares.empty() && t.covers.empty() && t.profiles.empty() && !t.sculpt;
}

GroundScene make_ground_scene(const Layout &part, std::uint64_t revision, std::uint64_t stroke,
                              bool dark) {
    GroundScene s;
    s.revision = revision;
    s.ground = shared_ground(part);
    const HeightField *field = s.ground && s.ground->field.usable() ? &s.ground->field : nullptr;
    if (field)
        s.picture = make_ground_picture(*field, dark, PictureKey{revision, stroke});
    for (const TreePlacement &t : forest_trees(part, field))
        s.trees.push_back(TreeDot{t.pos, t.height_mm * crown_factor(t.kind), t.kind});
    s.poles = pole_positions(part, field);
    return s;
}

namespace ground {

ReadGround read_ground(const Layout &l, const HeldParts &held) {
    ReadGround g;
    g.part = std::make_shared<const Layout>(ground_part(l));
    for (const std::shared_ptr<const Layout> &p : {held.part, held.before})
        if (p && same_ground_part(*p, l)) {
            g.same = p;
            break;
        }
    return g;
}

bool take_ground_scene(TerrainCaches &tc) {
    GroundKeep &k = tc.ground_keep;
    if (!k.job)
        return false;
    std::optional<Result<GroundScene>> r = k.job->take();
    if (!r)
        return false;
    k.job.reset();
    if (!r->ok()) {
        spdlog::warn("{}", r->error());
        return false;
    }
    GroundScene &s = **r;
    if (s.revision != k.revision) {
        if (k.before && s.revision == k.before->revision) {
            // The layout went back to the ground shown before while this
            // was built: kept for the layout's return, the caches keep what
            // they show.
            k.before->scene = std::move(s);
            return false;
        }
        if (tc.ground_picture && tc.ground_picture->key.first == k.revision)
            return false; // what is shown is newer
    }
    show_ground_scene(tc, std::move(s));
    return true;
}

namespace {

bool same_trees(const std::vector<TreeDot> &a, const std::vector<TreeDot> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TreeDot &x, const TreeDot &y) {
        return x.pos == y.pos && x.crown_mm == y.crown_mm && x.kind == y.kind;
    });
}

// Whether `s` shows what the caches show: the same pixels, iso-lines,
// trees and poles, whatever revision each was built for.
bool shows_as_shown(const TerrainCaches &tc, const GroundScene &s) {
    if (!s.picture || !tc.ground_picture || !tc.tree_cache || !tc.pole_cache)
        return false;
    const GroundPicture &a = *tc.ground_picture, &b = *s.picture;
    return a.dark == b.dark && a.width == b.width && a.height == b.height && a.min == b.min && a.max == b.max &&
           same_trees(tc.tree_cache->trees, s.trees) && tc.pole_cache->poles == s.poles && a.iso == b.iso &&
           a.rgba == b.rgba;
}

} // namespace

void show_ground_scene(TerrainCaches &tc, GroundScene s) {
    GroundKeep &k = tc.ground_keep;
    // A new ground that looks as the one shown (track the ground reads
    // deleted or put back where the ground lies level with it) takes the
    // shown one's place under its own key without counting as a new
    // picture or scene: the terrain's layer, its picture and the ground's
    // texture stay as they are. Taken whole, it was painted anew off the
    // frame over some 20 frames (about 145 ms of the window's thread on a
    // club's plan) for the same pixels.
    if (shows_as_shown(tc, s)) {
        tc.ground_picture->key = s.picture->key;
    } else {
        ++tc.ground_scenes_taken;
        if (s.picture) {
            tc.ground_picture = std::move(*s.picture);
            ++tc.ground_picture_builds;
        } else {
            tc.ground_picture.reset();
        }
    }
    tc.tree_cache = TreeCache{std::move(s.trees), s.revision};
    tc.pole_cache = PoleCache{std::move(s.poles), s.revision};
    if (s.revision == k.revision) {
        k.held = std::move(s.ground);
        k.held_revision = s.revision;
    }
}

namespace {

// Starts the scene of the ground as it stands unless a build runs; the
// frame that takes that one in asks again.
void want_scene(TerrainCaches &tc, Editor &ed, std::uint64_t revision, bool dark) {
    GroundKeep &k = tc.ground_keep;
    if (k.job)
        return;
    k.job = std::make_unique<Job<Result<GroundScene>>>(
        "building the ground",
        [part = k.part, revision, stroke = ed.terrain_state().stroke_counter, dark]() -> Result<GroundScene> {
            GroundScene s = make_ground_scene(*part, revision, stroke, dark);
            // The build's temporaries: over 100 MB on a club plan with scenery.
            give_back_free_memory();
            return s;
        },
        [&ed] { ed.desktop().wake(); });
}

} // namespace

const GroundPicture *refresh_ground_picture(TerrainCaches &tc, Editor &ed, bool dark) {
    std::optional<GroundPicture> &ground_picture = tc.ground_picture;
    GroundKeep &k = tc.ground_keep;
    k.last_dark = dark;
    const PictureKey key{ground_revision(tc, ed), ed.terrain_state().stroke_counter};
    const auto current = [&] {
        return ground_picture && ground_picture->key == key && ground_picture->dark == dark;
    };
    if (current()) {
        // A build that came after the layout went back to this ground.
        if (k.job)
            (void)take_ground_scene(tc);
        if (current())
            return &*ground_picture;
    }
    if (k.off_frame && !ed.terrain_state().stroke_terrain) {
        if (take_ground_scene(tc) && current())
            return &*ground_picture;
        want_scene(tc, ed, key.first, dark);
        return ground_picture ? &*ground_picture : nullptr;
    }
    const std::optional<HeightField> ground = ground_with_sculpt(tc, ed);
    if (!ground) {
        ground_picture.reset();
        return nullptr;
    }
    ground_picture = make_ground_picture(*ground, dark, key);
    ++tc.ground_picture_builds;
    return &*ground_picture;
}

const std::vector<TreeDot> &cached_trees(TerrainCaches &tc, Editor &ed) {
    std::optional<TreeCache> &tree_cache = tc.tree_cache;
    GroundKeep &ground_keep = tc.ground_keep;
    const std::uint64_t revision = ground_revision(tc, ed);
    if (tree_cache && tree_cache->revision == revision)
        return tree_cache->trees;
    if (ground_keep.off_frame) {
        if (!take_ground_scene(tc) || !tree_cache || tree_cache->revision != revision)
            want_scene(tc, ed, revision, ground_keep.last_dark);
        static const std::vector<TreeDot> kNone;
        return tree_cache ? tree_cache->trees : kNone;
    }
    TreeCache c;
    c.revision = revision;
    for (const TreePlacement &t : forest_trees(ed.layout(), ground_field(tc, ed)))
        c.trees.push_back(TreeDot{t.pos, t.height_mm * crown_factor(t.kind), t.kind});
    tree_cache = std::move(c);
    return tree_cache->trees;
}

const std::vector<PolePlacement> &cached_poles(TerrainCaches &tc, Editor &ed) {
    std::optional<PoleCache> &pole_cache = tc.pole_cache;
    GroundKeep &ground_keep = tc.ground_keep;
    const std::uint64_t revision = ground_revision(tc, ed);
    if (pole_cache && pole_cache->revision == revision)
        return pole_cache->poles;
    if (ground_keep.off_frame) {
        if (!take_ground_scene(tc) || !pole_cache || pole_cache->revision != revision)
            want_scene(tc, ed, revision, ground_keep.last_dark);
        static const std::vector<PolePlacement> kNone;
        return pole_cache ? pole_cache->poles : kNone;
    }
    pole_cache = PoleCache{pole_positions(ed.layout(), ground_field(tc, ed)), revision};
    return pole_cache->poles;
}

const terrain::FlatTerrain &flat_terrain(TerrainCaches &tc, const Editor &ed, const Terrain &t) {
    std::optional<FlatTerrainCache> &c = tc.flat_terrain;
    // A flat terrain with nothing curved borrows `t`: it is made anew for
    // another plan or revision, in which `t` may be another object.
    const Layout *layout = &ed.layout();
    const std::uint64_t revision = ed.core_state().layout_revision;
    const std::uint64_t stroke = ed.terrain_state().stroke_counter;
    if (!c || c->source != &t || c->layout != layout || c->layout_revision != revision || c->stroke != stroke)
        c = FlatTerrainCache{.source = &t,
                             .layout = layout,
                             .layout_revision = revision,
                             .stroke = stroke,
                             .flat = terrain::FlatTerrain(t)};
    return c->flat;
}

void tunnel_cache(TerrainCaches &tc, Editor &ed) {
    std::optional<TunnelCache> &tunnel_cached = tc.tunnel_cached;
    const Layout &l = ed.layout();
    const bool bridges =
        std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.bridge; });
    const std::pair<std::uint64_t, std::uint64_t> key{
        ground_revision(tc, ed), bridges ? ed.core_state().layout_revision : 0};
    if (tunnel_cached && tunnel_cached->key == key && !tunnel_cached->waiting)
        return;
    // The piers stand on the ground: off the frame they wait for it, and the
    // old ones stay up meanwhile.
    GroundKeep &k = tc.ground_keep;
    bool have = true;
    if (bridges && k.off_frame && k.held_revision != key.first) {
        take_ground_scene(tc);
        have = k.held_revision == key.first;
        if (!have)
            want_scene(tc, ed, key.first, k.last_dark);
    }
    if (tunnel_cached && tunnel_cached->key == key && !have)
        return;
    TunnelCache c;
    c.key = key;
    c.portals = tunnel_portals(l);
    if (bridges && have)
        c.piers = bridge_piers(l, ground_field(tc, ed));
    else if (bridges) {
        c.waiting = true;
        if (tunnel_cached)
            c.piers = std::move(tunnel_cached->piers);
    }
    tunnel_cached = std::move(c);
}

} // namespace ground

} // namespace cv::gui
