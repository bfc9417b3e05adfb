#pragma once
// Requests of the simulator server's editor clients (an assistant's
// cv-mcp, usually) that the server hands to the editor: edits applied at
// once or proposed to the user, undo, redo and save, plan queries and the
// selection. Handled once per frame on the GUI thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class App;

// A `set_vehicles` request waiting as a proposal: it changes the trains
// file, not the layout.
struct VehiclesChange {
    json::Value request;
    bool operator==(const VehiclesChange &) const = default;
};

// The one edit of a remote client waiting for the user's accept or reject.
struct EditProposal {
    std::uint64_t client = 0;
    std::optional<std::uint64_t> request_id;
    std::variant<edit::EditCommand, VehiclesChange> change;
    std::string title; // in the editor's language
    // One polyline per edge the edit would add, points every 5 mm.
    std::vector<std::vector<Vec2>> preview;
    // The `layout_revision` the edit was last tried at, and why it fails on
    // that plan (none: it applies, and `preview` is what it adds there).
    std::uint64_t tried_at = 0;
    std::optional<std::string> stale;
};

namespace remote {

inline constexpr double kPreviewStep = 5.0; // mm
// The share of a frame the requests may take; the rest wait for the next.
inline constexpr auto kFrameBudget = std::chrono::milliseconds(8);

inline constexpr std::string_view kRejected = "the user rejected the proposal";
inline constexpr std::string_view kReplaced = "replaced by a newer proposal";
inline constexpr std::string_view kPlanReplaced = "another plan was opened in the editor";
inline constexpr std::string_view kNotLocal = "plan queries are only possible from this computer";
inline constexpr std::string_view kReplacedSend = "replaced by a newer send";

// Sends the query worker's answers that are ready, then handles the queued
// requests oldest first until none is left or the next one would likely
// end past `budget` (judged by the longest so far; at least one is
// handled); with some left, the next frame is asked for at once. A long
// plan query only starts here: its answer goes out in a later frame.
void handle_requests(App &app, std::chrono::nanoseconds budget = kFrameBudget);

// The command as one undo step; the edit report, or the error, which the
// status line does not show.
Result<json::Value> apply_edit(App &app, const edit::EditCommand &command);

// The waiting proposal tried again on the plan when the plan changed since
// its last try: its preview made anew, or its reason for failing kept.
void retry_proposal(App &app);

} // namespace remote
} // namespace cv::gui
