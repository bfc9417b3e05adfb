#pragma once
// Single terrain shapes for the Edit shapes sub-tool: how one is addressed,
// its outline in one form for every kind, picking shapes and their points
// on the screen, storing an edited outline back, and keeping a road's
// per-point data right when points come and go. Lengths mm, screen
// distances in screen points.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/canvas/view/mapping.hpp"
#include "cv/layout/snap.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

class Editor;
struct CanvasInput;
struct TerrainState;

// Stored as one byte; the order is the editor's numbering of the kinds.
enum class TerrainKind : std::uint8_t { Point, Wall, Contour, Water, Forest, Road, Square, Cover, Profile };
// "Point", "Wall", … as the undo labels name them.
std::string_view terrain_kind_name(TerrainKind k);

// One shape: its kind and its index in that kind's list of the terrain.
struct TerrainShape {
    TerrainKind kind = TerrainKind::Point;
    std::size_t index = 0;
    bool operator==(const TerrainShape &) const = default;
};

// A shape's outline whatever its kind: one handle pair per point.
struct ShapeOutline {
    std::vector<Vec2> points;
    std::vector<Handles> handles;
    bool closed = false;
    bool operator==(const ShapeOutline &) const = default;
};

// A shape's outline; none past the end of its kind's list. A closed
// contour leaves out the repeated first point.
std::optional<ShapeOutline> shape_outline(const Terrain &t, std::size_t index, TerrainKind kind);
// Removes the entry; nothing past the end of the list.
void remove_shape(Terrain &t, std::size_t index, TerrainKind kind);
// Stores the outline into the shape (nothing past the end): handles that
// are all zero are stored as none, a closed contour repeats its first
// point, a water moved as a whole takes its step lines along, and a
// profile is matched again where it crosses others.
void set_shape_outline(Terrain &t, std::size_t index, TerrainKind kind, const ShapeOutline &o);

// After point b of road `index` went: its held height goes, and the
// segment that now joins b - 1 to the old b + 1 is a bridge when either
// of the two it replaces was. Only for roads, and an index in range.
void fix_after_point_removal(std::vector<Road> &roads, TerrainKind kind, std::size_t index,
                             std::size_t b);
// After a point was inserted behind point b of road `index`: an empty
// held height at b + 1 (when any are held), and both halves of a split
// bridge stay bridges.
void fix_after_point_insertion(std::vector<Road> &roads, TerrainKind kind, std::size_t index,
                               std::size_t b);

// What `pick_point` found: a point (1), a curve handle (2, `side` 0 back,
// 1 ahead) or an end of a water's step line (3, `index` the step, `end` 0
// or 1); kind 255 for nothing.
struct PointPick {
    std::uint8_t kind = 255;
    std::uint8_t side = 0;
    std::size_t index = 0;
    std::size_t end = 0;
    bool operator==(const PointPick &) const = default;
};

// The Edit shapes drag while the button is held: the whole shape (0), a
// point (1), a handle (2) or a water step end (3). The layout changes only
// at the release.
struct TerrainDrag {
    std::uint8_t what = 0;
    std::uint8_t side = 0;
    std::size_t index = 0;
    std::size_t end = 0;
    TerrainShape shape;
    Vec2 start{}; // the pointer at the start, mm
    ShapeOutline start_outline;
    ShapeOutline outline; // live
    std::optional<std::array<Vec2, 2>> step; // the live step line
    bool operator==(const TerrainDrag &) const = default;
};

namespace terrain_edit {

inline constexpr float kPickPx = 8;

// The four control points of segment i (point i to the next, the last
// returning to the first). Needs i below the number of points and handles.
std::array<Vec2, 4> segment_bezier(const std::vector<Vec2> &points, const std::vector<Handles> &handles,
                                   std::size_t i);

// The shape under the screen point: the nearest line within 8 points (a
// road's by its edge), else the smallest water, forest, square or cover
// holding it; earlier shapes win ties, height points first.
std::optional<TerrainShape> pick_shape(const Terrain &t, const view::Mapping &m, view::ScreenPoint p);
std::optional<TerrainShape> pick_shape(const Editor &ed, Vec2 screen);

// `pick_shape` of the last point asked, kept while the point, the view and
// the layout stand still: the hover mark asks every frame.
class HoverPick {
  public:
    std::optional<TerrainShape> under(const Editor &ed, Vec2 screen);

  private:
    struct Asked {
        const void *layout = nullptr;
        std::uint64_t revision = 0;
        Vec2 pan;
        float zoom = 0;
        view::ScreenPoint origin;
        Vec2 screen;
        bool operator==(const Asked &) const = default;
    };
    std::optional<Asked> asked_;
    std::optional<TerrainShape> shape_;
};

// The shape's point, handle or water step end within 8 points of the
// screen point; a point beats any handle within those 8 points.
PointPick pick_point(const Terrain &t, const view::Mapping &m, view::ScreenPoint p, TerrainShape shape);
PointPick pick_point(const Editor &ed, Vec2 screen, TerrainShape shape);

// The outline with a point added where the plan point lies within
// `reach_mm` of the drawn line and not at a segment's ends, the curve kept
// (de Casteljau); the new point's index beside it. None when no such place.
std::optional<std::pair<ShapeOutline, std::size_t>> insert_on_line(const ShapeOutline &o, Vec2 p,
                                                                   double reach_mm);

// The straight line a-b moved sideways by the part of `delta` across it and
// cut again at the outline of the board that holds its moved midpoint;
// none for a line shorter than 1e-6 mm or when no board holds it.
std::optional<std::array<Vec2, 2>> slide_straight_frame(const Layout &l, Vec2 a, Vec2 b, Vec2 delta);

// The snap source of a kind, so that a shape does not snap to itself.
SnapKind snap_kind(TerrainKind k);

// The road's steepest grade in percent over every run of five sample steps
// of its centre line with heights; 0 without ground or below six samples.
double road_steepest_pct(const HeightField *ground, const Layout &l, const Road &r);
// The ground under the road's point i as its centre line holds it, to
// 0.5 mm; none without ground, a line or such a point.
std::optional<double> road_point_ground_height(const HeightField *ground, const Layout &l, const Road &r,
                                               std::size_t i);
// The first free decoder port, 1 when none is free: a new barrier's address.
std::uint16_t first_free_port(const Layout &l);
// Equal, a NaN matching a NaN where the other holds one too: a stored
// NaN that no control touched is no change.
bool same_terrain(const Terrain &a, const Terrain &b);
// The next seed of "New trees": one step of the trees' generator, halved.
u64 reseed(u64 seed);

} // namespace terrain_edit

namespace ground {

// Selecting, dragging, adding and removing shapes' points on the plan;
// true when it took the pointer this frame.
bool terrain_edit_pointer(TerrainState &ts, Editor &ed, const CanvasInput &in);
// The Delete action on the selected point (the shape keeps at least
// two points on a line, three on an outline) or the selected shape;
// false when there was nothing to delete.
bool delete_terrain_selection(TerrainState &ts, Editor &ed);
// Profile `index` as the straight line a-b with the ground sampled
// afresh, as one step.
void rebuild_straight_profile(Editor &ed, std::size_t index, Vec2 a, Vec2 b);
// The edited outline stored into the shape as one step; the second
// also keeps a road's data right after point `removed` went, the third
// after a point was added behind point `before`.
void apply_outline(Editor &ed, const TerrainShape &shape, const ShapeOutline &outline);
void apply_outline_change(Editor &ed, const TerrainShape &shape, const ShapeOutline &outline,
                          std::size_t removed);
void apply_outline_insert(Editor &ed, const TerrainShape &shape, const ShapeOutline &outline,
                          std::size_t before);
// A water's step line moved, as one step; nothing out of range.
void apply_water_step(Editor &ed, std::size_t water, std::size_t step,
                      const std::array<Vec2, 2> &line);

} // namespace ground

} // namespace cv::gui
