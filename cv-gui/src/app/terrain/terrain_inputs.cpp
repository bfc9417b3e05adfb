#include "app/terrain/terrain_inputs.hpp"

#include <algorithm>

#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/portals.hpp"

namespace cv::gui {

namespace {

bool same_trees(const std::vector<TreeDot> &a, const std::vector<TreeDot> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TreeDot &x, const TreeDot &y) {
                          return x.pos == y.pos && x.crown_mm == y.crown_mm && x.kind == y.kind;
                      });
}

// The terrain as the layer draws it. Left out: what only the ground reads
// (the sculpt's heights, the cell, the skin; the ground's picture, its
// iso-lines and the trees on it come in their own inputs), and what the
// layer takes through the wing walls or other layers draw (the track's
// height and roadbed width, which the editor writes from the track's
// systems on an edit of the track, the portal style, the pier interval).
// A member added to the terrain that the layer draws is compared here.
bool same_drawn(const Terrain &a, const Terrain &b) {
    return a.contours == b.contours && a.points == b.points &&
           a.sculpt.has_value() == b.sculpt.has_value() && a.walls == b.walls &&
           a.waters == b.waters && a.portals == b.portals && a.forests == b.forests &&
           a.trees == b.trees && a.pole_lines == b.pole_lines && a.roads == b.roads &&
           a.squares == b.squares && a.covers == b.covers && a.profiles == b.profiles;
}

bool same_drawn(const std::optional<Terrain> &a, const std::optional<Terrain> &b) {
    return a.has_value() == b.has_value() && (!a || same_drawn(*a, *b));
}

} // namespace

std::uint64_t TerrainInputs::refresh(Editor &ed, const GroundPicture *picture) {
    TerrainCaches &tc = ed.terrain_caches();
    const TerrainState &ts = ed.terrain_state();
    const std::uint64_t layout_revision = ed.core_state().layout_revision;
    bool changed = !seen_;
    seen_ = true;
    const bool tool_on =
        tool_spec(ed.canvas_state().tool).shapes_terrain && !ed.run_state().run_mode;
    const bool has_picture = picture != nullptr;
    if (tool_on != tool_on_ || has_picture != picture_ ||
        tc.ground_picture_builds != picture_builds_ || tc.ground_scenes_taken != scenes_taken_) {
        tool_on_ = tool_on;
        picture_ = has_picture;
        picture_builds_ = tc.ground_picture_builds;
        if (tc.ground_scenes_taken != scenes_taken_) {
            // The worker's trees and poles arrive with its picture, or alone
            // where the ground has no heights to shade: the layer draws
            // those from now on.
            scenes_taken_ = tc.ground_scenes_taken;
            trees_ = tc.tree_cache ? tc.tree_cache->trees : std::vector<TreeDot>{};
            poles_ = tc.pole_cache ? tc.pole_cache->poles : std::vector<PolePlacement>{};
        }
        changed = true;
    }
    const Layout &l = ed.layout();
    const bool stroking = ts.stroke_terrain.has_value();
    if (&l != layout_ || layout_revision != revision_ || ts.stroke_counter != stroke_ ||
        stroking != stroking_) {
        layout_ = &l;
        revision_ = layout_revision;
        stroke_ = ts.stroke_counter;
        stroking_ = stroking;
        if (stroking) {
            // Every brush step shades a new picture anyway; the stroke's
            // terrain is not copied per step.
            terrain_.reset();
            changed = true;
        } else if (!same_drawn(terrain_, l.terrain)) {
            terrain_ = l.terrain;
            changed = true;
        }
        // Asked first: the wing walls place every portal.
        std::vector<Wall> walls;
        if (l.terrain && std::any_of(l.terrain->portals.begin(), l.terrain->portals.end(),
                                     [](const Portal &p) { return p.cliff_mm.has_value(); }))
            walls = portal_wing_walls(l);
        if (walls != wing_walls_) {
            wing_walls_ = std::move(walls);
            changed = true;
        }
        if (const std::vector<TreeDot> &trees = ground::cached_trees(tc, ed);
            !same_trees(trees, trees_)) {
            trees_ = trees;
            changed = true;
        }
        if (const std::vector<PolePlacement> &poles = ground::cached_poles(tc, ed);
            poles != poles_) {
            poles_ = poles;
            changed = true;
        }
    }
    if (changed)
        ++serial_;
    return serial_;
}

} // namespace cv::gui
