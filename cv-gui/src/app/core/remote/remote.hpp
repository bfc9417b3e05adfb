#pragma once
// Requests of the simulator server's editor clients (an assistant's
// cv-mcp, usually) that the server hands to the editor: edits applied at
// once or proposed to the user, undo, redo and save, plan queries and the
// selection. Handled once per frame on the GUI thread.

#include <chrono>
#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/issue.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class App;

// A `set_vehicles` request waiting as a proposal: it changes the trains
// file, not the layout.
struct VehiclesChange {
    json::Value request;
    bool operator==(const VehiclesChange &) const = default;
};

// An undo or redo waiting as a proposal. It takes back (or puts back) the
// step that was next when it was proposed and no other: once the user has
// made, undone or redone a step since, it can no longer be accepted.
struct HistoryStep {
    std::string action;           // "undo" or "redo"
    std::string label;            // the step's, as the undo list shows it
    std::uint64_t edit_count = 0; // `edit_count` when it was proposed
    bool operator==(const HistoryStep &) const = default;
};

// The one edit of a remote client waiting for the user's accept or reject.
struct EditProposal {
    std::uint64_t client = 0;
    std::optional<std::uint64_t> request_id;
    std::variant<edit::EditCommand, VehiclesChange, HistoryStep> change;
    std::string title; // in the editor's language
    std::string name;  // the edit's label in English, as the proposer's answers name it
    // One polyline per edge the edit would add, points every 5 mm.
    std::vector<std::vector<Vec2>> preview;
    // The `layout_revision` the edit was last tried at, and why it fails on
    // that plan (none: it applies, and `preview` is what it adds there).
    std::uint64_t tried_at = 0;
    std::optional<std::string> stale;
    bool operator==(const EditProposal &) const = default;
};

// An answer to an editor client that waits for the problem list of a
// check run, or behind one of its own answers that does, so that a client
// gets its answers in the order of its requests.
struct WaitingAnswer {
    std::uint64_t client = 0;
    std::optional<std::uint64_t> request_id;
    // The plan whose check run fills the report's problem list; none when
    // it waits only for its turn.
    std::optional<std::uint64_t> revision;
    // The trains file's findings as the edit left them, put among that
    // run's: the list is the problems query's.
    std::vector<Issue> trains_found;
    Result<json::Value> result{json::Value()};
    bool accepted = false; // an accepted proposal: {accepted, result}
    // An answer that is no `EditResult`.
    std::optional<protocol::ServerMsg> message;
    // One whose line was made off the frame.
    std::shared_ptr<const std::string> line;
};

namespace remote {

inline constexpr double kPreviewStep = 5.0; // mm
// The share of a frame the requests may take; the rest wait for the next.
inline constexpr auto kFrameBudget = std::chrono::milliseconds(8);

inline constexpr std::string_view kRejected = "the user rejected the proposal";
inline constexpr std::string_view kReplaced = "replaced by a newer proposal";
inline constexpr std::string_view kReplacedByOther =
    "replaced by another client's proposal: the user sees that one now";
inline constexpr std::string_view kWaitingFor = "the user to accept or reject it in the editor";
inline constexpr std::string_view kPlanReplaced = "another plan was opened in the editor";
inline constexpr std::string_view kNotLocal = "plan queries are only possible from this computer";
inline constexpr std::string_view kReplacedSend = "replaced by a newer send";

// Sends the query worker's answers that are ready, then handles the queued
// requests oldest first until none is left or the next one would likely
// end past `budget` (judged by the longest so far; at least one is
// handled); with some left, the next frame is asked for at once. A long
// plan query only starts here: its answer goes out in a later frame.
void handle_requests(App &ed, std::chrono::nanoseconds budget = kFrameBudget);

// The command as one undo step; the edit report with its problem list
// still empty (`answer_edit` fills it), or the error, which the status line
// does not show.
Result<json::Value> apply_edit(App &ed, const edit::EditCommand &command);

// The client's `EditResult`. A report with a problem list (of the plan as
// it is now) waits off the frame for the check worker's run of this plan
// and is sent by `send_waiting_answers` once its findings came; an answer
// to a client with an answer waiting waits behind it. `accepted` wraps the
// result as the answer to an accepted proposal.
void answer_edit(App &ed, std::uint64_t client, std::optional<std::uint64_t> request_id,
                 Result<json::Value> result, bool accepted = false);
// Sends the waiting answers that are ready, oldest first.
void send_waiting_answers(App &ed);

// The waiting proposal tried again on the plan when the plan changed since
// its last try: its preview made anew, or its reason for failing kept. The
// proposer is told when the proposal stops or starts again to apply.
void retry_proposal(App &ed);

// What the proposer is told while its proposal waits: {"proposed": true,
// "name", "waiting_for"}, with "stale" (why the user cannot accept it on
// the plan as it is) when it does not apply now.
json::Value waiting_answer(const EditProposal &p);

// Whether a simulator made off the frame is made with the viewers' copy
// for their geometry answers: while a client is connected, or a viewer the
// editor started will be.
bool viewers_may_ask(const App &ed);

// The server's members of a "state" answer as the frame's poll gives them,
// for a simulator's first line made where it is built: out of run mode the
// frame polls with the simulation held.
json::Object state_members_as_polled(App &ed);

} // namespace remote
} // namespace cv::gui
