#pragma once
// What the helix window shows of its values: the curves whose helix the
// board holds, the radius among them, the total rise the helix climbs and,
// when no curve serves, why, in the interface's language; and what Add
// would answer of the helix the values lay, before it is added.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/job.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

class Editor;

namespace tools {

struct HelixShown {
    std::vector<double> radii;    // mm, narrowest first; empty when none fits
    std::optional<double> radius; // the one laid: the dialog's when among `radii`, else the offered
    double total_rise_mm = 0;     // the total given, else turns × rise per turn
    std::string note;             // why nothing can be laid, or that `radius` climbs too steeply
    bool blocking = false;        // `note` says why nothing can be laid
};

// "437,5" in German: a curve's radius as the catalogue gives it.
std::string radius_text(double mm);

// The window's values `params` (the helix's parameters) on this plan.
HelixShown helix_shown(const Editor &ed, const json::Value &params);

// The command Add sends for the window's values `params`: laid at the
// marked end, else free.
edit::ApplyTemplate helix_command(const Editor &ed, const json::Value &params);

// What Add would answer of `add` on `plan`: the session's answer of the
// same command on a copy, whose warnings name every finding the checks
// then make of the helix laid (its clearance to the track below, its
// grade, its radius against the plan's limits, the track it lies over) in
// the checks' words, and the tool's own.
Result<edit::EditOutcome> helix_trial(const tracklib::Library &lib, Layout plan,
                                      const edit::ApplyTemplate &add);

// A trial of the values, the marked end and the plan's revision it was
// made of.
struct HelixTrial {
    edit::ApplyTemplate add;
    std::uint64_t revision = 0;
    std::vector<edit::EditWarning> warnings;
    std::optional<std::string> error; // Add would fail with it
};
struct HelixTrialMaking {
    edit::ApplyTemplate add;
    std::uint64_t revision = 0;
    std::unique_ptr<Job<Result<edit::EditOutcome>>> job;
};

// The trial shown for the window's values this frame, made again only when
// a value, the marked end or the plan changes. Off the frame (`jobs`'
// `helix_off_frame`) it is worked out on a thread of its own from the
// plan as it stands, and none is shown until it is there; otherwise at once.
const HelixTrial *helix_trial_now(Editor &ed, const json::Value &params);

} // namespace tools
} // namespace cv::gui
