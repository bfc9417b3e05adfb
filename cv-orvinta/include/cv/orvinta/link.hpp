#pragma once
// The editor's side of the Orvinta link, without a window: Orvinta's
// registries as last received (live from a connected Orvinta, or from the
// snapshot beside the open layout), the send to the Dispatcher under way and
// the client waiting for its end. The editor's application holds one and
// calls it from its frame loop; the layout and the trains file stay the
// application's, which keeps the undo steps and the status line.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/orvinta/assignment_edits.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/registry.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::ov {

// A send without any awaited answer this long ends as refused.
inline constexpr server::Clock::duration kAnswerTimeout = std::chrono::seconds(60);

// The editor client whose "send_to_dispatcher" waits for the end of the send.
struct WaitingReply {
    u64 client = 0;
    std::optional<u64> request_id;
    bool operator==(const WaitingReply &) const = default;
};

// The outcome of following the registry on a layout: the counts, and the
// followed copy when they are not all 0 (the caller pushes an undo step
// and takes it).
struct Followed {
    FollowCounts counts;
    std::optional<Layout> layout;
};

struct RegistriesTaken {
    Followed followed;
    // Writing the snapshot failed: (snapshot path, the error's text).
    std::optional<std::pair<std::filesystem::path, std::string>> snapshot_error;
};

struct SendEnded {
    bool refused = false;
    // {"log": [...], "refused_some": refused, "sent": true}, also sent to
    // the waiting client.
    json::Value result;
};

struct AnswersTaken {
    std::size_t handled = 0; // answers given to the send (the layout may have changed)
    bool trains_changed = false;
    std::optional<SendEnded> ended;
};

struct SendStarted {
    bool trains_changed = false;
    // No request reached a controller: the send was dropped.
    bool reached_none = false;
};

class Link {
public:
    json::Value registries = json::Value(json::Object{});
    OvRegistry registry;
    bool live = false;
    u64 revision_seen = 0;
    std::optional<Dispatch> dispatch;
    std::optional<WaitingReply> waiting;

    // Once a frame: when the server's registries changed, takes them over,
    // writes the snapshot beside the layout (when it has a path) and
    // follows the registry on a copy of the layout. None when nothing changed.
    std::optional<RegistriesTaken> take_registries(const server::SimServer &srv, const Layout &layout,
                                                   const std::optional<std::filesystem::path> &layout_path);

    // A layout file was opened: the live registry is followed on it, or else
    // the snapshot beside it is read. Without a readable snapshot the
    // registries of the layout before are dropped, so that a save never
    // writes them beside another layout.
    Followed layout_opened(const Layout &layout, const std::filesystem::path &layout_path);

    // After a save: the snapshot beside the layout's (new) path, when there
    // are registries.
    [[nodiscard]] Status layout_saved(const std::filesystem::path &layout_path) const;

    // Starts a send: refused while one is under way, without blocks, without
    // a connected controller, or by `dispatch::send`. The caller pushes the
    // undo step "Send to Dispatcher" before the answers change the layout.
    [[nodiscard]] Result<SendStarted> start_send(server::SimServer &srv, const Layout &layout, TrainsFile &trains,
                                                 bool draw, server::Clock::time_point now,
                                                 std::optional<WaitingReply> reply = std::nullopt);

    // Once a frame, after the server's poll: Orvinta's answers to the send,
    // taken from the server's queue; only those from controllers the send
    // reached count. A send with no awaited answer for 60 s ends.
    AnswersTaken take_answers(server::SimServer &srv, Layout &layout, TrainsFile &trains,
                              server::Clock::time_point now);

    // The registry's addresses followed on a copy of `layout`.
    Followed follow(const Layout &layout) const;

    bool sending() const { return dispatch && dispatch->stage != Stage::finished; }
    bool operator==(const Link &) const = default;

private:
    void send_requests(server::SimServer &srv, std::vector<BusRequest> requests);

    // The controllers the send's requests reached.
    std::set<u64> reached_;
    server::Clock::time_point last_answer_{};
    // (controller, request id) of requests of replaced sends still owed an
    // answer: their answers are the old send's, not the new one's.
    std::map<std::pair<u64, std::string>, std::size_t> stale_;
};

} // namespace cv::ov
