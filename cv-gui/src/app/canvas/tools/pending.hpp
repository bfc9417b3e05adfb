#pragma once
// What the tools leave pending between frames, and the small operations
// they share: the reset of everything pending, stepping the current end,
// raising the selection, the open end under the pointer, the near gaps.

#include <optional>
#include <string>
#include <vector>

#include "app/canvas/track/snap.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

class Editor;
struct CanvasState;

// The layout's near gaps (two ends, distance mm, angle degrees, marker
// point), nearest first.
std::vector<NearGap> gaps_of(const Layout &l);

namespace tools {

// The drag in progress (`CanvasState::drag`) as the hints, the typed values and
// the overlay see it.
enum class DragKind : std::uint8_t { None, Pan, Band, Move, Handle };
DragKind drag_kind(const CanvasState &app);
// The snap of a move drag: to a module end plate, or to an open end whose
// pull is engaged (`joins`) or not. Distances mm, angles degrees.
struct SnapHint {
    std::optional<std::string> plate; // the plate's name for a plate snap
    bool joins = false;
    double gap_mm = 0, angle_deg = 0;
    Vec2 pos{}; // the joint, mm
};
std::optional<SnapHint> move_snap_hint(const CanvasState &app);

// What the status line says of a selected flex, or of a selected piece
// that could become flex; none for any other selection.
std::optional<std::string> selected_flex_hint(const Editor &ed);

// The hint of a drag in progress; none when no drag is.
std::optional<std::string> drag_hint(DragKind kind, const std::optional<SnapHint> &snap);

// The marked end to the next open end by position (x, then y), or the
// previous one; none when no usable end is left.
void cycle_current_end(Editor &ed, bool backwards);
// Raises (dz > 0, mm) or lowers the selected track, else the marked end.
void raise_selection(Editor &ed, double dz);
// The open end nearest `point` within `radius` (mm); the earlier end
// wins a tie.
std::optional<OpenEnd> open_end_near(const Editor &ed, Vec2 point, double radius);

} // namespace tools
} // namespace cv::gui
