#pragma once
// The handles of the one selected flex track, the joints where other flex
// tracks meet it at a free end, and the small queries and edits the canvas
// makes on them. Plan mm and degrees; every query works on copies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class App;
class Editor;

// Which handle of a flex; the numbers are the handles' fixed order.
enum class Handle : std::uint8_t {
    StartTangent = 0,
    EndTangent = 1,
    Pin = 2,     // carries a pin index
    PinIn = 3,   // carries a pin index
    PinOut = 4,  // carries a pin index
    FreeStart = 5,
    FreeEnd = 6,
    AddPin = 7, // carries a segment index of the free curve
};

struct FlexHandle {
    Handle handle = Handle::StartTangent;
    std::size_t index = 0; // the pin or segment, for the handles that carry one
    Vec2 pos{};            // where it is drawn and picked
    Vec2 anchor{};         // where its guide line starts
    bool operator==(const FlexHandle &) const = default;
};

// Another flex track whose free start or free end lies on an end of the
// selected one.
struct FlexJoint {
    FlexEdit flex; // a copy of the neighbour
    Handle handle = Handle::FreeEnd; // FreeStart or FreeEnd of the neighbour
    Vec2 pos{};
    bool operator==(const FlexJoint &) const = default;
};

// What the pointer took hold of: a handle of the selected flex (`flex` is
// a copy of it) or a joint (`flex` is the neighbour).
struct FlexGrab {
    FlexEdit flex;
    Handle handle = Handle::StartTangent;
    std::size_t index = 0;
    Vec2 pos{};
    bool operator==(const FlexGrab &) const = default;
};

namespace tools {

// Pick reach of handles and joints in screen points; the wheel's turn per
// point of scroll; the spacing of `flex_samples`.
inline constexpr double kHandleReachPt = 10;
inline constexpr double kWheelDegPerPt = 0.02;
inline constexpr double kSampleStepMm = 20;
// No handle length dragged shorter than this.
inline constexpr double kMinHandleMm = 5;

// The node ids at the flex's two ends: "<id>:start" / "<id>:end" at a free
// end, else the node of the edge end it hangs on (none when that is gone).
std::pair<std::optional<std::string>, std::optional<std::string>>
flex_end_nodes(const Layout &l, const FlexEdit &flex);

// In their fixed order: the two tangents (not with a fixed radius), the
// free start and end (unless an ordinary piece is joined there), one
// add-pin point per free-curve segment (not with a fixed radius), then per
// pin its point, in and out handle. Empty when an end pose is missing.
std::vector<FlexHandle> flex_handles(const Layout &l, const FlexEdit &flex);

// The pin index of the first `Handle::Pin` handle, in list order, within
// `radius` mm of the point (distance ≤ radius).
std::optional<std::size_t> pin_at(const std::vector<FlexHandle> &handles, Vec2 point, double radius);
// The flex with a shape point in the middle of segment `k` of its free
// curve (0 from the start), the curve split there in two so its shape
// stays: the handle lengths beside the new point are halved. None when `k`
// names no segment or the flex has a fixed radius.
std::optional<FlexEdit> split_segment(const EndPose &start, const EndPose &end, const FlexEdit &flex,
                                      std::size_t k);
// The neighbours' free ends on the flex's end nodes, in `plan_edits.flex`
// order, per neighbour its end before its start.
std::vector<FlexJoint> flex_joints(const Layout &l, const FlexEdit &flex);

// The one flex track the selected edges belong to, as a copy; none
// when they belong to none or to several.
std::optional<FlexEdit> selected_flex(const Editor &ed);

// The handles (but the add-pin points) and then the joints of the selected
// flex: the first within 10 / zoom mm, replaced only by one strictly nearer.
std::optional<FlexGrab> grab_at(const Editor &ed, double zoom, Vec2 point);

// The neighbour that meets the flex at its start (`at_end` 0, only when the
// start hangs on an edge end) or its end (1, only when `to` is set), with
// its free end turned to point at `point`. None when there is none or the
// point lies on the node.
std::optional<FlexEdit> bend_joint(const Layout &l, const FlexEdit &flex, int at_end, Vec2 point);

// (true, heading + 180) of the first given pose that lies within 1e-6 mm of
// the point; (false, 0) otherwise.
std::pair<bool, double> neighbour_heading(const std::optional<Pose> &start,
                                          const std::optional<Pose> &end, Vec2 point);

// (x, y, heading) every 20 mm along the flex's shape, the last point added;
// none when an end pose is missing or the shape fails.
std::optional<std::vector<std::array<double, 3>>> flex_samples(const Layout &l,
                                                               const FlexEdit &flex);

// The mouse wheel over a free end of the selected flex turns it by 0.02°
// per point (positive scroll turns clockwise on the plan's numbers: the
// heading decreases); wheel steps within 1 s make one undo step. True when
// the wheel was used for this, so the canvas does not zoom.
// Only while the tool reshapes flex (canvas_app.cpp); the second does the
// turn whatever the tool.
bool wheel_turn_free_end(App &ed, Vec2 point, double radius_mm, float delta, double now);
bool wheel_turn_selected_free_end(Editor &ed, Vec2 point, double radius_mm, float delta,
                                  double now);

// The edge turned into a flex and selected for shaping, or the refusal on
// the status line.
void adopt_flex(Editor &ed, const std::string &edge_id);

// The flex with one handle dragged to `point` (for `index` the pin it
// carries). Handle lengths set here are at least 5 mm.
FlexEdit drag_handle(const Layout &l, const FlexEdit &flex, Handle handle, std::size_t index,
                     Vec2 point);

} // namespace tools
} // namespace cv::gui
