#include "app/terrain/terrain_inputs.hpp"

#include <algorithm>

#include "app/app.hpp"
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

} // namespace

std::uint64_t TerrainInputs::refresh(App &app, const GroundPicture *picture) {
    bool changed = !seen_;
    seen_ = true;
    const bool tool_on = tool_spec(app.tool).shapes_terrain && !app.run_mode;
    const bool has_picture = picture != nullptr;
    if (tool_on != tool_on_ || has_picture != picture_ ||
        app.ground_picture_builds != picture_builds_ || app.ground_scenes_taken != scenes_taken_) {
        tool_on_ = tool_on;
        picture_ = has_picture;
        picture_builds_ = app.ground_picture_builds;
        // The worker's trees and poles arrive with its picture, or alone
        // where the ground has no heights to shade.
        scenes_taken_ = app.ground_scenes_taken;
        changed = true;
    }
    const Layout &l = app.layout();
    const bool stroking = app.stroke_terrain.has_value();
    if (&l != layout_ || app.layout_revision != revision_ || app.stroke_counter != stroke_ ||
        stroking != stroking_) {
        layout_ = &l;
        revision_ = app.layout_revision;
        stroke_ = app.stroke_counter;
        stroking_ = stroking;
        if (stroking) {
            // Every brush step shades a new picture anyway; the stroke's
            // terrain is not copied per step.
            terrain_.reset();
            changed = true;
        } else if (!(terrain_ == l.terrain)) {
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
        if (const std::vector<TreeDot> &trees = app.cached_trees(); !same_trees(trees, trees_)) {
            trees_ = trees;
            changed = true;
        }
        if (const std::vector<PolePlacement> &poles = app.cached_poles(); poles != poles_) {
            poles_ = poles;
            changed = true;
        }
    }
    if (changed)
        ++serial_;
    return serial_;
}

} // namespace cv::gui
