#pragma once
// The inspector's state between frames: the plan settings window, the
// drag under way in it and the track page's kept facts. `App` derives
// from it.

#include <cstdint>
#include <optional>
#include <string>

#include "app/inspector/track_facts.hpp"

namespace cv::gui {

struct InspectorState {
    bool props_open = false; // the plan settings window
    // The edit count after the first step of the plan settings' drag under
    // way: later frames of the gesture fold into that step.
    std::optional<std::uint64_t> props_gesture;
    // The whole name of the plan when the name field, showing it cut, took
    // the keyboard: the field's own undo back to where it began stands for
    // this name, not for the cut text the field held.
    std::optional<std::string> props_name_start;
    // What the track page shows of the selection, kept per selection and
    // plan (keyed on their serials, so another plan never finds it).
    inspect::TrackFactsMemo track_facts_memo;

    // What opening another plan drops: the drag's step and the name edit's
    // start (the window stays).
    void forget_plan();
    // Esc drops nothing of the inspector.
    void cancel() {}
    bool operator==(const InspectorState &) const = default;
};

} // namespace cv::gui
