#pragma once
// Drags on the plan canvas: panning, the selection frame, moving track
// with end snapping and parallel guides, and dragging a handle of the
// selected flex. The state lives in `CanvasState::drag` from the drag's start to
// its release; every release that changes the plan is one undo step.
// Plan mm and degrees; screen distances are turned into mm by the zoom.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/canvas/track/guides.hpp"
#include "app/canvas/view/piece_path.hpp"
#include "app/canvas/track/snap.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::tracklib {
struct Kit;
class Library;
} // namespace cv::tracklib

namespace cv::gui {

class Editor;
struct CanvasState;
struct CanvasInput;
struct DrawnPlan;

// What the last pointer movement of a move or handle drag found, for the
// overlay: spacing marks to parallel track and lines to facing ends.
struct DragGuides {
    struct Mark {
        Vec2 from{}, to{};
        double value_mm = 0;
        bool fits = false; // snapped to a standard spacing
        bool operator==(const Mark &) const = default;
    };
    std::vector<Mark> marks;
    std::vector<std::array<Vec2, 2>> line;
    bool operator==(const DragGuides &) const = default;
};

// The handle numbers of a flex (start and end tangents, a pin, its in and
// out handles, the free start and end, the add-pin mark).
namespace flex_handle {
inline constexpr std::uint8_t kStartTangent = 0, kEndTangent = 1, kPin = 2, kPinIn = 3, kPinOut = 4,
                              kFreeStart = 5, kFreeEnd = 6, kAddPin = 7;
}

struct Drag {
    struct Pan {
        bool operator==(const Pan &) const = default;
    };
    struct Band {
        Vec2 start{}, current{};
        bool operator==(const Band &) const = default;
    };
    struct Move {
        bool strand = false; // Alt at the start: attached track moves too
        std::set<std::string> group;
        std::optional<MoveSnap> snap;     // as of the last pointer movement
        std::vector<OpenEnd> moving_ends; // poses at the start
        std::vector<OpenEnd> fixed_ends;
        std::vector<tools::PlatePoint> plate_points;
        std::vector<tools::PlateEdge> end_plates;
        Vec2 start{};
        Vec2 offset{};
        // Made at the start with the lists above: the grids of the fixed
        // ends and of `CanvasState::drag_samples`, and the spacings to snap to.
        tools::PointGrid fixed_grid;
        tools::PointGrid sample_grid;
        std::vector<double> spacings;
        // `group`'s edges sampled every 20 mm where they started.
        std::vector<std::vector<Vec2>> lines;
        // Where `group`'s edges stood in the layout's list at the start, in
        // order: the painters of the move's preview look at these alone (a
        // client's edit during the drag may have moved them: each is checked
        // by its id). `key` tells one move's group from another's.
        std::vector<std::size_t> edge_indices;
        std::uint64_t key = 0;
        bool operator==(const Move &) const = default;
    };
    struct Handle {
        FlexEdit flex;           // the working copy, the handle applied
        std::uint8_t handle = 0; // a `flex_handle` number
        std::size_t index = 0;   // the pin or segment
        std::optional<FlexEdit> neighbour;
        bool operator==(const Handle &) const = default;
    };
    std::variant<std::monostate, Pan, Band, Move, Handle> state;

    bool none() const { return std::holds_alternative<std::monostate>(state); }
    template <class T> T *as() { return std::get_if<T>(&state); }
    template <class T> const T *as() const { return std::get_if<T>(&state); }
    bool operator==(const Drag &) const = default;
};

// The edge ids, in layout order, of the visible edges whose drawn path has
// a point inside the rectangle (bounds inclusive).
std::vector<std::string> band_pick(const Layout &l, const DrawnPlan &drawn, Vec2 min, Vec2 max);

// The batch a move release sends, or none when the move is too short.
// `typed` is the typed displacement when a length was typed; then the snap
// is not used.
std::optional<edit::EditCommand> move_release_command(const Layout &l, const Drag::Move &m,
                                                      std::optional<Vec2> typed);
// What a handle release sends: nothing when neither the working copy nor
// the neighbour differs from the stored flex.
std::optional<edit::EditCommand> handle_release_command(const Layout &l, const Drag::Handle &h);

// The status hint of a move or band drag in progress; none for others.
std::optional<std::string> drag_hint(const CanvasState &app);

// Where the move would put the pieces of `m`'s group as the pointer last
// left them: its offset, turned about the snap's point while the snap pulls.
MovePreview move_preview(const Drag::Move &m);

// The state of a move of `group` begun at `start`, with `samples` (the
// track outside the group) as the drag keeps them.
Drag::Move move_drag(const Layout &l, std::set<std::string> group, bool strand, Vec2 start,
                     std::span<const tools::TrackSample> samples);

// One pointer movement of a move drag at `offset` from its start: the
// snap, and when it does not pull, the facing-end and parallel guides with
// their corrections of the offset. `others` are the samples `sample_grid`
// was built on; `guides` is set anew.
void move_step(Drag::Move &m, const Layout &l, std::span<const tools::TrackSample> others,
               Vec2 offset, double zoom, std::optional<DragGuides> &guides);

// The screen tolerance of the guides, 6 points in mm clamped to 0.5 … 3.
double guide_tolerance_mm(double zoom);

namespace tools {

// A rotation of a move about `pivot`, counter-clockwise.
struct Turn {
    bool active = false;
    Vec2 pivot{};
    double degrees = 0;
};

std::optional<OpenEnd> facing_end_near(std::span<const OpenEnd> candidates, const EdgeEnd &except,
                                       Vec2 p, double heading, double max_distance,
                                       double max_angle);
std::size_t nearest_vertex(std::span<const Vec2> points, Vec2 p);
std::optional<std::size_t> pin_insert_index(std::span<const FlexPin> pins,
                                            std::span<const Vec2> points, std::size_t k);
std::optional<Vec2> shortest_offset(std::span<const std::optional<Vec2>> offsets);
bool any_adoptable(const std::set<std::string> &ids, const Layout &l, const tracklib::Library &lib);
bool any_pinned(const std::set<std::string> &ids, const Layout &l);
std::optional<FlexEdit> find_flex(std::span<const FlexEdit> flexes, std::string_view id);
std::optional<OpenEnd> find_end(std::span<const OpenEnd> ends, const EdgeEnd &end);
std::optional<OpenEnd> first_other_end(std::span<const OpenEnd> ends, const EdgeEnd &end);
// Each id's edge sampled every 20 mm and moved by (dx, dy); unknown ids skipped.
std::vector<std::vector<Vec2>> shifted_lines(const std::set<std::string> &ids, const Layout &l,
                                             double dx, double dy);
OpenEnd move_pose(OpenEnd pose, double dx, double dy, const Turn &turn);
std::optional<EdgeEnd> first_open_end_at(const std::set<std::string> &nodes, const Layout &l);

// The piece under the point: the nearest drawn piece within `radius` mm,
// widened to whole pieces.
std::optional<std::set<std::string>> piece_at(const Editor &ed, Vec2 p, double radius);
// The drags of one frame of the canvas: pan, band, move and, when
// `may_grab_flex` (the tool reshapes flex), the selected flex's handles.
// True when a drag was under way in this frame.
bool drag_step(Editor &ed, const CanvasInput &in, bool may_grab_flex);

} // namespace tools

// Kits by category group, then name; end plates by name, shorter first.
bool kit_order(const tracklib::Kit &a, const tracklib::Kit &b);
bool plate_order(std::string_view a, std::string_view b);
// Whether the edge's level, after the layout's merges, is `level`.
bool on_level(const Layout &l, const LevelKey &level, const Edge &e);

} // namespace cv::gui
