#pragma once
// The client of the simulator server (the editor cv-gui or `cv-sim serve`):
// one TCP connection per process, opened on first use, greeted with a Hello
// as the client "cv-mcp" with the role "editor". Each request writes one
// line and waits for its answer; a reader thread per connection decodes the
// server's lines and keeps only the answers (QueryResult, EditResult,
// Error) for the request that waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/protocol/server_msg.hpp"

namespace cv::mcp {

// Texts handed to the assistant unchanged.
inline constexpr std::string_view kLost = "connection to the simulator lost";
inline constexpr std::string_view kLostMaybeDone =
    "connection to the simulator lost (the request may have been carried out: look before "
    "repeating it)";
inline constexpr std::string_view kQueryTimeout =
    "the simulator did not answer (is it a Corvane build with Query support?)";
inline constexpr std::string_view kEditorTimeout =
    "the editor did not answer (is cv-gui running with this build?)";
// When the server greeted this connection but a request has no answer in
// time, a "state" query asks whether it still takes requests: it answers
// (the request itself is the long work) or not (the whole editor is held).
// "{}" is the request's time limit in seconds.
inline constexpr std::string_view kBusyWithRequest =
    "the editor is busy with this request and did not answer within {} s, though it still "
    "answers others: ask again in a moment.";
inline constexpr std::string_view kBusyHeld =
    "the editor is busy: it has taken no request for {} s (a dialog or a long task is "
    "holding it): try again when it answers.";
// Whether a failure is one of those two.
bool says_busy(std::string_view error);
// The server's refusal of a reply too large to send ("reply too large: N
// bytes, the limit is M"), and what an edit or history step answered so
// is told instead ("{}": that refusal).
inline constexpr std::string_view kReplyTooLarge = "reply too large: ";
inline constexpr std::string_view kCarriedOutUntold =
    "this was carried out, but the server could not send its report ({}): ask for \"open_ends\" or "
    "\"problems\" to see the plan as it stands";
inline constexpr std::string_view kEditMayApply =
    " It may still be applied: look before sending it again.";

// The editor answers a proposal at once with {"proposed": true, "name",
// "waiting_for"}, then again under the same request id when the user has
// decided: {"accepted": true, "result"} or a failure (rejected, replaced,
// failed when accepted). Meanwhile it says so, again {"proposed": true},
// when the plan changed under the proposal ("stale": why the user cannot
// accept it now) and when it can be accepted again (no "stale").
bool is_waiting_proposal(const json::Value &result);

// The error code of a request ended because its tool call was cancelled;
// such a call gets no answer.
inline constexpr int kCancelled = -32800;

// The answers a connection keeps for its requests, at most this many (the
// oldest let go), and the longest line it reads; a longer one is dropped.
inline constexpr std::size_t kMaxQueued = 1024;
inline constexpr std::size_t kMaxLineBytes = 64u << 20;

struct Limits {
    std::chrono::milliseconds query{5000};
    std::chrono::milliseconds long_query{60000}; // "longest_train"
    std::chrono::milliseconds edit{30000};
    std::chrono::milliseconds history{30000};
    std::chrono::milliseconds dispatcher{180000};
    std::chrono::milliseconds control{200};
    // The "state" query asked after a request without answer.
    std::chrono::milliseconds probe{1000};
    // How long an edit proposed to the user waits for the user's decision
    // before its answer says it still waits.
    std::chrono::milliseconds decision{30000};
};

// Ids of the requests that carry one; process-wide, from 1, never reused.
std::uint64_t next_request_id();

class Connection;

class SimClient {
public:
    explicit SimClient(std::string address, Limits limits = {});
    ~SimClient();
    SimClient(const SimClient &) = delete;
    SimClient &operator=(const SimClient &) = delete;

    const std::string &address() const { return address_; }

    // A waiting request ends early, with kCancelled, once `*flag` is set.
    void set_cancel_flag(const std::atomic<bool> *flag) { cancel_ = flag; }

    // The `data` of the QueryResult of the same `what`. Sent again once on a
    // new connection when the connection is lost.
    [[nodiscard]] Result<json::Value> query(std::string_view what, std::optional<std::uint64_t> since,
                                            std::optional<std::uint64_t> limit, const json::Value &args);
    // Edit, History and SimControl go out once: a lost link fails them
    // with kLostMaybeDone.
    [[nodiscard]] Result<json::Value> edit(const json::Value &command, bool propose);
    // With `propose`, an undo or redo the editor's user accepts first, as
    // an edit proposed.
    [[nodiscard]] Result<json::Value> history(std::string_view action, bool propose = false);
    [[nodiscard]] Result<json::Value> send_to_dispatcher(bool draw);
    [[nodiscard]] Status control(const protocol::SimAction &action);

    // What became of the proposals whose tool call ended before the user
    // decided, since the last call: one sentence each. Reads only what the
    // connection received already; connects nowhere.
    std::vector<std::string> proposal_news();

private:
    enum class Kind { Query, Edit, History, Control };
    [[nodiscard]] Result<json::Value> request(const protocol::ClientMsg &msg, Kind kind,
                                              std::string_view what, std::uint64_t id,
                                              std::chrono::milliseconds limit);
    [[nodiscard]] Status connect();
    // The failure of a request without answer: `busy` is empty (the server
    // tells nothing), kBusyWithRequest or kBusyHeld.
    static std::string timed_out(Kind kind, std::string_view busy, std::chrono::milliseconds limit);

    // A proposal acknowledged with `ack`: waits for the user's decision
    // for up to `limits_.decision`.
    [[nodiscard]] Result<json::Value> await_decision(std::uint64_t id, const json::Value &ack);
    // An answer to a proposal whose call has ended, taken out of `m` and
    // kept for proposal_news; false for any other message.
    bool keep_if_watched(protocol::ServerMsg &m);

    struct Watched {
        std::string name; // the proposal's label
        std::optional<protocol::msg::EditResult> latest; // its last answer not yet told
        std::uint64_t connection = 0; // the connection it was proposed on
    };

    std::string address_;
    Limits limits_;
    std::map<std::uint64_t, Watched> watched_; // under mutex_, by request id
    std::uint64_t conn_serial_ = 0; // counts the connections opened
    const std::atomic<bool> *cancel_ = nullptr;
    std::mutex mutex_;
    std::unique_ptr<Connection> conn_;
};

} // namespace cv::mcp
