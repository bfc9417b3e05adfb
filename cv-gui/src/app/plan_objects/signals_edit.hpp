#pragma once
// Signals as the plan shows, picks and drags them, and the port lists of
// their kinds. Plan mm, headings in degrees.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/tools/canvas_input.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::signals {

// Where a signal stands: its track point, the heading it faces (its edge's
// heading, turned for `BtoA`) and its foot beside the track, 30 mm (at
// 1:87) to the right, or to the left when `left`. None without its edge.
struct SignalPlace {
    Vec2 track;
    double heading = 0;
    Vec2 foot;
};
std::optional<SignalPlace> place_of(const Layout &l, const Signal &s);

// The signal whose foot lies nearest to `p` within max(tolerance, 6 mm),
// with that distance; the first in the layout's order on ties.
std::optional<std::pair<std::string, double>> nearest(const Editor &ed, Vec2 p,
                                                      double tolerance_mm);

} // namespace cv::gui::signals

namespace cv::gui::signals {

// The ports a kind drives: those of its first default aspect, at least 1.
std::size_t ports_needed(SignalKind kind);

// The kind's ports: the first of `current` it needs, kept, then the next
// free addresses, with the interface of the first port kept.
Result<std::vector<Port>> ports_for_kind(const Layout &l, SignalKind kind,
                                         const std::vector<Port> &current);

// The ports with port `index`'s address set (the list first lengthened to
// the kind's ports); ports at address 0 drop out.
std::vector<Port> with_address(const Signal &s, std::size_t index, std::uint16_t address);

// The Select tool's signals on the plan: pick, drag along the track (one
// step at the release, offsets on 0.5 mm), delete. True when it took the
// frame.
bool signal_canvas(Editor &ed, const CanvasInput &in);

// Signals: the row among the plan gestures.
PlanGesture signal_gesture();

} // namespace cv::gui::signals
