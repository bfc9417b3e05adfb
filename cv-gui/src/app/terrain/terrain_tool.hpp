#pragma once
// The terrain tool's state between frames: the options its sub-tools
// create with, the forest presets, the snap marker of the overlay and the
// rules of each sub-tool's sketch. Lengths mm.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/scenery.hpp"
#include "cv/layout/snap.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv::gui {

// The terrain tool's mode.
enum class TerrainTool : std::uint8_t {
    Edit,
    Raise,
    Lower,
    Smooth,
    Contour,
    Point,
    Wall,
    Water,
    Step,
    Forest,
    Road,
    Square,
    Cover,
    Profile,
};

// The ready tree mixes a new forest is planted with; exists only in the
// editor. Stored as one byte.
enum class ForestPreset : std::uint8_t { conifer, mixed, deciduous, bushes };

struct ForestMix {
    std::vector<std::pair<TreeKind, double>> mix; // kind and relative weight
    double min_mm = 0, max_mm = 0;                // tree heights
    bool operator==(const ForestMix &) const = default;
};
// A fresh copy of the preset's values; a value outside the four is conifer.
ForestMix forest_mix(ForestPreset preset);

// What the sub-tools create with; every start begins with these. The
// active sub-tool itself is `TerrainState::terrain_tool`.
struct TerrainToolOptions {
    double radius_mm = 150;     // brush, 20 to 2000
    double strength_mm_s = 40;  // brush, 1 to 500
    double road_width_mm = 63;  // 10 to 200
    double forest_per_m2 = 400; // 10 to 2000
    RoadSurface surface = RoadSurface::asphalt; // roads and squares share it
    ForestPreset forest_preset = ForestPreset::conifer;
    CoverKind cover_kind = CoverKind::meadow;
    WallStyle wall_style = WallStyle::natural_stone;
    bool operator==(const TerrainToolOptions &) const = default;
};

// The last snap, for the overlay: where, how (0 a point, 1 a crossing of
// two lines, 2 on a line, 255 none) and what it snapped to.
struct SnapMarker {
    Vec2 point{};
    std::uint8_t shape = 255;
    SnapKind kind = SnapKind::board;
    bool operator==(const SnapMarker &) const = default;
};
inline constexpr std::uint8_t kNoSnap = 255;

// The snap targets of one layout revision.
struct TerrainSnaps {
    SnapSet set;
    std::uint64_t revision = 0;
};

// The ground of one ground revision without the brush work, which the
// brush starts from; none without boards.
struct BaseGround {
    std::optional<HeightField> field;
    std::uint64_t revision = 0;
};

// The sub-tools that collect points into a sketch (Contour to Profile,
// without Point).
bool sketches(TerrainTool t);
// The sketch closes on its first point: all but Wall and Profile.
bool closes_on_first(TerrainTool t);
// Points a finished sketch needs: 3 for outlines, 2 for lines.
std::size_t sketch_minimum(TerrainTool t);
bool is_brush(TerrainTool t);

// The cell of the brush grid: the terrain's `cell_mm` when it
// is a positive number, else 20 mm at 1:87, scaled.
double brush_cell_mm(const Layout &l);

struct ToolSpec;
struct PlanGesture;
struct CanvasInput;
struct CanvasState;
struct TerrainState;
struct TerrainCaches;
class Editor;

namespace ground {

// The point snapped to the layout's board edges, roadbeds and terrain
// lines within 10 screen points, unchanged when `free` (the command
// key) is held or nothing is near; `snap_marker` says what it took.
Vec2 snap_terrain_point(TerrainState &ts, TerrainCaches &tc, const Editor &ed, Vec2 p, bool free,
                        std::optional<SnapSource> exclude = {});
// The sketch has three points or more and the screen point lies within
// 12 points of its first.
bool near_first_point(const TerrainState &ts, const CanvasState &c, Vec2 screen);
// The board and side under the screen point, within 8 points.
std::optional<std::pair<std::size_t, std::size_t>> board_edge_at(const Layout &l,
                                                                 const CanvasState &c, Vec2 screen);
// The ground as it stands, every 200 mm or less along the line, as
// (distance, height to 0.5 mm); nothing without ground.
std::vector<ProfilePoint> ground_points_along(TerrainCaches &tc, const Editor &ed,
                                              const std::vector<Vec2> &line);
// The height prompt's text from the last object of the sub-tool's kind.
void prefill_typed_height(TerrainState &ts, const Layout &l);
// The sketch as a terrain object of the sub-tool, applied as one step;
// false (nothing changed) when it is short or still needs its height.
bool finish_terrain_sketch(TerrainState &ts, Editor &ed, bool height_given, double height_mm);
// The nearest object of the sub-tool's kind within 10 screen points
// of the screen point is removed.
void remove_terrain_at(const TerrainState &ts, Editor &ed, Vec2 screen);
// The tool's handling of one frame of the canvas; true when it took it.
bool terrain_pointer(TerrainState &ts, Editor &ed, const CanvasInput &in);
// The terrain without contour lines, height points and brush work and
// with its skin on, as one step "Start the shape over".
void reshape_terrain(Editor &ed);
// The sub-tool chosen on the tool bar: whatever was under way ends.
void choose_terrain_tool(TerrainState &ts, TerrainTool t);
// The whole terrain removed, as one step.
void clear_terrain(Editor &ed);

} // namespace ground

// The Terrain tool's row, and the gesture of its sub-tools on the plan
// (`ground::terrain_pointer`) among the plan gestures.
ToolSpec terrain_tool();
PlanGesture terrain_gesture();

} // namespace cv::gui
