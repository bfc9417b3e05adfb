#pragma once
// Bridges on the plan: placing an armed kit where the track is clicked,
// selecting a bridge by its outline, sliding the selected one along its
// run, deleting it. Plan mm throughout; pointer positions come in screen
// points and go through the view.

#include <optional>

#include "cv/edit/command.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/scenery.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {

class Editor;
struct CanvasInput;

// A bridge being dragged: the copy drawn in its place, updated to where it
// would go, its middle on the run at the press and the run position
// grabbed.
struct BridgeDrag {
    Bridge bridge;
    double middle_at_press = 0;
    double grab_at = 0;
    bool operator==(const BridgeDrag &) const = default;
};

namespace bridges {

// One frame of the canvas's pointer input for bridges (Select tool, not
// in run mode); true when it took the input.
bool canvas_input(Editor &ed, const CanvasInput &in);

// The distance along `run` of its drawn track nearest `p`; none when no
// step of it is drawn.
std::optional<double> run_position_near(const Editor &ed, const TrackRun &run, Vec2 p);

// The bridge with its middle moved to `distance` along the span's run,
// held so that its ends stay on the run (centred when it is longer).
Bridge move_bridge_to(const Editor &ed, const Bridge &b, const BridgeSpan &span,
                      double distance);

// A new bridge of `kit` with its middle `offset_mm` along `edge`, given the
// kit's own length; the first bridge that was not there before becomes the
// selection and the selected pieces are emptied.
void place_new(Editor &ed, const KitRef &kit, const std::string &edge, double offset_mm);

// The bridge given another kit: the same id, so it replaces the bridge,
// and the new kit's own length (`length_mm` 0), not the old kit's.
edit::EditCommand with_kit(const Bridge &b, const KitRef &kit);

// Bridges and cross-sections: the row among the plan gestures.
PlanGesture bridge_gesture();

} // namespace bridges
} // namespace cv::gui
