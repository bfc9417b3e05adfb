#pragma once
// The terrain's state between frames: the terrain tool with its sub-tool,
// options, sketch and brush stroke, the section strip, the shape being
// edited, the portal and scene drags, the frame grid window and the grade
// profile. `App` derives from it and from `TerrainCaches`, the pictures and
// lookups derived from the plan's ground.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/terrain/frame_grid.hpp"
#include "app/terrain/grade_view.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app/terrain/portals.hpp"
#include "app/terrain/section_strip.hpp"
#include "app/terrain/terrain_edit.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::gui {

struct TerrainState {
    // ---- the terrain tool and the grade profile
    TerrainTool terrain_tool = TerrainTool::Edit;
    GradeView grade_view;
    std::vector<sim::GradeRun> grade_results; // the longest train's drives, for the problems list

    // ---- terrain editing (terrain/)
    TerrainToolOptions terrain_options;
    // The points clicked so far for the outline or line being drawn, mm.
    std::vector<Vec2> sketch_points;
    // The typed height while the height of a finished sketch is asked;
    // the sketch stays as it is meanwhile.
    std::optional<std::string> height_prompt;
    // The brush stroke's own copy of the terrain, none outside a stroke;
    // the layout takes it in one step at the release.
    std::optional<Terrain> stroke_terrain;
    std::uint64_t stroke_counter = 0; // every brush step
    SnapMarker snap_marker;
    bool clear_terrain_asked = false;
    // The profile the section strip shows, by index.
    std::optional<std::size_t> strip_profile;
    // The section strip under the plan (section_strip.cpp).
    StripState strip;

    // ---- editing terrain shapes (terrain/shape_edits.cpp, ui/terrain/terrain_edit_ui.cpp)
    // The shape the Edit shapes sub-tool works on, its selected point (an
    // index into the shape's outline) and the drag under way.
    std::optional<TerrainShape> terrain_selection;
    std::optional<std::size_t> terrain_point;
    std::optional<TerrainDrag> terrain_drag;

    // ---- tunnel portals (terrain/portal_drag.cpp, ui/terrain/portals_ui.cpp)
    std::optional<PortalDrag> portal_dragging;
    // While a value of the portal panel is dragged: its merge key ("portal
    // <node>") and the edit count after the drag's first step.
    std::optional<std::string> portal_values_key;
    std::optional<std::uint64_t> portal_gesture;

    // ---- scenes on the plan (terrain/scenes.cpp, ui/terrain/scenes_ui.cpp)
    // A scene marker being dragged: where the pointer and the scene were
    // when it began and where the scene is now (mm). The layout changes
    // only at the release.
    struct SceneDrag {
        std::string id;
        Vec2 pointer_start, scene_start, now;
        bool operator==(const SceneDrag &) const = default;
    };
    std::optional<SceneDrag> scene_dragging;

    // ---- the frame grid (terrain/frame_grid.cpp, ui/terrain/frame_grid_ui.cpp)
    // The window's values while it is open.
    std::optional<FrameGridSettings> frame_grid;

    // What opening another plan drops: the grade profile, the sketch, the
    // stroke, the strip, the shape edit, the portal and scene drags and the
    // frame grid window. The sub-tool and its options stay.
    void forget_plan();
    // What Esc drops: the sketch and its height question, the shape edit's
    // drag and selection, and the portal's and the scene marker's drag.
    void cancel();
    bool pending() const;
    bool operator==(const TerrainState &) const = default;
};

// What the terrain derives from the plan's ground and keeps between frames,
// each keyed on the revision it was made for; it is no state of the user's
// and is not compared.
struct TerrainCaches {
    std::optional<TerrainSnaps> terrain_snaps;
    std::optional<BaseGround> base_ground;
    GroundKeep ground_keep; // what `ground_field` points into, and the ground's revision

    // ---- terrain on the plan (terrain/plan_caches.cpp, ui/terrain/terrain_plan.cpp)
    std::optional<GroundPicture> ground_picture;
    std::size_t ground_picture_builds = 0;  // pictures shaded so far
    std::size_t ground_scenes_taken = 0;    // worker builds swapped in (picture, trees, poles)
    std::size_t ground_picture_painted = 0; // the build the "terrain" texture holds
    std::optional<TreeCache> tree_cache;
    std::optional<PoleCache> pole_cache;
    std::optional<TunnelCache> tunnel_cached;
    std::vector<RoadBand> road_bands; // per road of the terrain drawn
    std::optional<FlatTerrainCache> flat_terrain;
};

} // namespace cv::gui
