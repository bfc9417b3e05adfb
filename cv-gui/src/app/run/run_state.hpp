#pragma once
// Run mode's state between frames: the mode itself, the throttles, the
// log's choice, where a train would be placed and the fields typed in the
// run panels. `App` derives from it; the run panel's decisions are in
// run.hpp.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "cv/layout/control.hpp"

namespace cv::gui {

// What one train's throttle row shows: percent of full speed and direction.
struct ThrottleState {
    double percent = 0;
    bool forward = true;
    bool operator==(const ThrottleState &) const = default;
};

struct RunState {
    // The section power rows' circuit fields while typed in, by section id.
    std::map<std::string, std::string> circuit_texts;
    std::optional<std::string> place_consist;
    Dir place_heading = Dir::AtoB;
    bool run_mode = false;
    std::uint64_t events_seen = 0;
    // Per train id, what its throttle row shows; each frame starts from the
    // simulator's own state.
    std::map<std::string, ThrottleState> throttles;
    bool log_safety_only = false; // the log lists the safety events only
    // A vehicle id being typed in the trains panel (vehicle index, text):
    // it takes effect when the field loses focus.
    std::optional<std::pair<std::size_t, std::string>> vehicle_id_draft;

    // What opening another plan drops: the typed fields, where a train
    // would be placed and the throttles. Edit mode is the plan's opening's.
    void forget_plan();
    // Esc drops nothing of run mode.
    void cancel() {}
    bool operator==(const RunState &) const = default;
};

} // namespace cv::gui
