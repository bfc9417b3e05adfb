#pragma once
// The section strip under the plan: which line it cuts (a terrain profile,
// a wall's top or foot, a road, one side of a board's edge), the heights
// held along that line, the cut itself, and the decisions its panel makes
// (drag ranges, snapping, the tunnel warning, held points from the ground).
// Distances along the line and heights are mm.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/edit/frames.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/terrain/profile_points.hpp"
#include "cv/layout/terrain/section.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;
struct CanvasInput;
struct TerrainState;

struct ProfileLine {
    std::size_t index = 0; // into the terrain's profiles
    bool operator==(const ProfileLine &) const = default;
};
struct WallLine {
    std::size_t index = 0; // into the terrain's walls
    bool operator==(const WallLine &) const = default;
};
struct RoadLine {
    std::size_t index = 0; // into the terrain's roads
    bool operator==(const RoadLine &) const = default;
};
// The whole closed outline of a board, shown one side at a time: side s
// runs from corner s to corner s + 1 (the last back to corner 0).
struct BoardEdge {
    std::size_t board = 0;
    std::size_t side = 0;
    bool operator==(const BoardEdge &) const = default;
};
// The variant's order gives the kind numbers 0 to 3.
using StripTarget = std::variant<ProfileLine, WallLine, RoadLine, BoardEdge>;

enum class StripKind : std::uint8_t { Profile = 0, Wall = 1, Road = 2, Edge = 3 };
StripKind strip_kind(const StripTarget &t);
// The profile, wall or road index, or the board's.
std::size_t strip_index(const StripTarget &t);

struct SectionLinePoint {
    double x = 0, y = 0, at_mm = 0, dx = 0, dy = 0;
};

// The ground on both sides of a wall at one line sample: `a` on the side
// (dy, -dx), `b` on the side (-dy, dx); none where there is no ground.
struct WallSides {
    std::optional<double> a;
    double at_mm = 0;
    std::optional<double> b;
};
// The ground 40 mm inside a board edge at one line sample.
struct GroundInside {
    double at_mm = 0;
    std::optional<double> height_mm;
};

struct SectionView {
    LineSection base; // ground, boards, track, walls, water and roads crossed
    std::vector<ProfilePoint> wall_top, wall_foot; // walls: per line sample
    std::vector<ProfilePoint> track_beside;        // walls: samples with track within 150 mm
    bool track_beside_top = true; // walls: that track lies on the top's side (`WallSides::a`), else the foot's
    std::vector<WallSides> wall_sides;             // walls: per line sample
    std::vector<ProfilePoint> edge_line;           // board edges: per line sample
    std::vector<GroundInside> ground_inside;       // board edges: per line sample
    std::vector<edit::TerrainFrame> frames;        // profiles built as frames: this one's
    std::vector<double> marks;                     // board corners, road points
    std::vector<ProfilePoint> road_profile;        // roads: the 3-D centre line
    std::vector<FixedPoint> locks;                 // profiles: where the ground is held
    std::vector<double> crossings;                 // profiles: where other profiles cross
    std::vector<Vec2> line;
    double length = 0;
    double portal_height = 0;
    double shell_mm = 0;
    bool closed = false;
    std::size_t samples = 0; // line sample intervals
};

struct StripSectionCache {
    StripTarget target;
    std::uint64_t revision = 0;
    SectionView view;
    // The view is made from the other two: caches of the same target and
    // revision are the same.
    bool operator==(const StripSectionCache &o) const {
        return target == o.target && revision == o.revision;
    }
};

// The strip's state between frames. A new target clears the selection,
// the drag and the picked stretch.
struct StripState {
    std::optional<StripTarget> target;
    bool wall_foot = false;
    bool point_selected = false;
    std::size_t selected_point = 0;
    bool dragging = false;
    std::size_t drag_index = 0;
    double drag_at = 0, drag_height = 0;
    bool stretch_picked = false;
    double stretch_from = 0, stretch_to = 0;
    bool stretch_picking = false;
    double stretch_start = 0;
    bool hover_valid = false;
    double hover_at = 0;
    bool range_frozen = false;
    double range_low = 0, range_high = 0;
    struct Hit {
        std::size_t point = 0;
        float x = 0, y = 0, w = 0, h = 0; // screen rectangle
        bool operator==(const Hit &) const = default;
    };
    std::vector<Hit> point_hits;
    // The terrain selection of the last frame: (index, kind), none for none.
    std::optional<std::pair<std::size_t, int>> last_selection;
    std::optional<StripSectionCache> cache;

    // Sets the target; another one than before clears the selection, the
    // drag and the picked stretch.
    void set_target(std::optional<StripTarget> t);
    bool operator==(const StripState &) const = default;
};

// One held point per corner: at its perimeter distance, at its `edge_z_mm`
// entry when set, else at the board's top.
std::vector<ProfilePoint> corner_heights(const Board &b);
struct CornerProfile {
    std::vector<ProfilePoint> points; // three per side, at 0, 1/3 and 2/3
    std::vector<std::array<double, 2>> free_spans; // the free sides as stretches
};
CornerProfile corner_profile(const Board &b);

// Where a point may be dragged to: between its neighbours less 1 mm (0 and
// `end` for the ends or on a board edge), narrowed to [x0, x1]. When the
// neighbours leave no room it keeps `at` (it moves up and down only).
double drag_distance(const std::vector<ProfilePoint> &points, std::size_t index, double pointer_at,
                     double x0, double x1, double end, bool edge);

// How much ground a tunnel under a profile lacks: the ground at `at_mm`
// between its two neighbouring samples (both present) below the tunnel's
// top (rail base + portal height + shell) by more than 0.5 mm; none else.
std::optional<double> tunnel_shortfall(const std::vector<SectionSample> &ground, double at_mm,
                                       double top_mm);
// The ground held as it is now every 200 mm or less, read off the samples
// and rounded to 0.5 mm; positions over a hole are left out.
std::vector<ProfilePoint> hold_points(const std::vector<SectionSample> &ground, double length_mm);
// A wall's heights taken from the track beside it: the first sample, then
// each one at least 100 mm beyond the last kept, and the last sample when
// it lies more than 10 mm beyond that; heights rounded to 0.5 mm. Samples
// with a height that is not a number are passed over.
std::vector<ProfilePoint> track_beside_points(const std::vector<ProfilePoint> &samples);
// The warnings of profile i (index from 0) where it crosses a profile that
// wants another height, in the catalogue's words.
std::vector<std::string> profile_conflict_texts(const Terrain &t, std::size_t i);
// A height a dragged or added point snaps to along a stretch of the line.
struct StripSnap {
    double from_mm = 0, to_mm = 0, height_mm = 0;
    bool operator==(const StripSnap &) const = default;
};
// What heights snap to along the target's line: track (not bridges) at its
// rail base, a tunnel at its top (rail base + portal height, + shell when
// `framed`), each wall's top and foot over ±5 mm, water levels, roads
// other than the target road itself, and for a wall the track beside it.
std::vector<StripSnap> strip_snaps(const SectionView &v, const StripTarget &target, bool framed);
// The height for a pointer at distance `at` and height `h`: of the snaps
// whose stretch widened by `reach_mm` holds `at` and whose height lies
// within `near_mm` of `h`, the first, replaced by any later one nearer to
// `h`; without one, `h` rounded to 0.5 mm.
double snap_strip_height(const std::vector<StripSnap> &snaps, double at, double h, double reach_mm,
                         double near_mm);
// A board's free stretches wrapped into 0 .. perimeter (one that wraps
// split in two), and the whole perimeter when its whole edge is free.
std::vector<std::array<double, 2>> free_stretches(const Board &b, double perimeter);
// `spans` with (from, to) cut out of every entry that meets it.
std::vector<std::array<double, 2>> cut_stretch(const std::vector<std::array<double, 2>> &spans,
                                               double from, double to);
// The road's point `point` let go (its height follows the ground again)
// as one step labelled "Remove point"; false when it held no height or
// the step was refused.
bool release_road_point(Editor &ed, std::size_t road, std::size_t point);
// A picked point's At field: the side's (or line's) start and end, the
// point's distance taken onto that side, and whether it may move along
// (no board corner within 0.5 mm).
struct AtField {
    double start = 0, end = 0, at = 0;
    bool movable = true;
};
AtField at_field(const StripTarget &target, const SectionView &v, double at_mm);
// The catalogue key for why the ground is held at a lock.
const char *lock_text_key(FixedPointKind k);
// A typed height or distance: a length with its unit (mm, cm, m), refused
// when it is not a finite number.
std::optional<double> parse_strip_length(std::string_view text);

namespace ground {

// The target follows the terrain selection; one that no longer exists
// is dropped. Every frame, before the strip is shown.
void sync_strip_target(TerrainState &ts, const Layout &l);
// The held points of the target's kind and index, and whether they
// come from a board's corners.
std::pair<std::vector<ProfilePoint>, bool> strip_points(const TerrainState &ts, const Layout &l,
                                                        StripKind kind, std::size_t index,
                                                        bool wall_foot);
// The cut along the target, computed once per target and layout
// revision; none when its line has no length.
std::optional<SectionView> section_view(TerrainState &ts, Editor &ed, const StripTarget &target);
// The new held points as one undo step under `label`.
void commit_strip_points(const TerrainState &ts, Editor &ed, StripKind kind, std::size_t index,
                         bool wall_foot, std::vector<ProfilePoint> points,
                         const std::string &label);
// The Delete action on the strip's selected point; true when the strip took it.
bool remove_selected_strip_point(TerrainState &ts, Editor &ed);
// An Edit-tool click on the plan: within 8 points of a board's edge it
// shows that side in the strip (true, the click is taken); elsewhere it
// clears the strip's target and leaves the click to others.
bool strip_edge_click(TerrainState &ts, const Editor &ed, const CanvasInput &in);

} // namespace ground

} // namespace cv::gui
