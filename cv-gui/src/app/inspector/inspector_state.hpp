#pragma once
// The inspector's state between frames: the plan settings window and the
// drag under way in it. `App` derives from it.

#include <cstdint>
#include <optional>

namespace cv::gui {

struct InspectorState {
    bool props_open = false; // the plan settings window
    // The edit count after the first step of the plan settings' drag under
    // way: later frames of the gesture fold into that step.
    std::optional<std::uint64_t> props_gesture;

    // What opening another plan drops: the drag's step (the window stays).
    void forget_plan();
    // Esc drops nothing of the inspector.
    void cancel() {}
    bool operator==(const InspectorState &) const = default;
};

} // namespace cv::gui
