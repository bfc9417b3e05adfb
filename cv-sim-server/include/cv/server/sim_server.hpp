#pragma once
// The simulator server: it owns one running simulator and everything the
// network clients see of it. It has no thread of its own: its owner calls
// `poll` (the editor once per frame, `cv-sim serve` in a loop with a 5 ms
// sleep), and everything here is touched only by that thread. The network
// threads reach it only through `inbox`; it reaches them only through each
// client's line channel.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/protocol/role.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/geometry_answer.hpp"
#include "cv/server/given_commands.hpp"
#include "cv/server/host.hpp"
#include "cv/server/net_event.hpp"
#include "cv/server/peer.hpp"
#include "cv/server/simulator.hpp"

namespace cv::server {

using Clock = std::chrono::steady_clock;

struct ClientSlot {
    LineSender tx;
    std::string name; // the `client` of its Hello
    PeerAddr addr;
    u64 id = 0;
    std::optional<protocol::Role> role; // none until its Hello
    // The first poll that saw it; its Hello is due `hello_timeout` later.
    std::optional<std::chrono::steady_clock::time_point> seen;
    // Its events that the poll has taken from the inbox but not handled
    // yet, in order; each poll serves every connection in turn.
    std::deque<NetEvent> pending;
};

// Work handed to the host application (the editor) when `forward_to_host`
// is set. The host answers Edit and History with `send_edit_result`, Query
// with `send_to`.
namespace host {
struct Edit {
    u64 client = 0;
    json::Value command;
    bool propose = false;
    std::optional<u64> request_id;
};
struct History {
    u64 client = 0;
    std::string action;
    std::optional<u64> request_id;
    bool propose = false;
};
struct Query {
    u64 client = 0;
    std::string what;
    json::Value args;
    // As the client sent them: a geometry's page names its first item and
    // size with them (geometry_answer.hpp); the plan queries read neither.
    std::optional<u64> since;
    std::optional<u64> limit;
};
struct Select {
    u64 client = 0;
    std::vector<std::string> ids;
    std::optional<std::string> hover;
    bool look_at = false;
};
} // namespace host
using HostRequest = std::variant<host::Edit, host::History, host::Query, host::Select>;

struct ClientInfo {
    std::string name;
    protocol::Role role;
    PeerAddr addr;
};

// An answer from Orvinta's bus, with the controller that sent it.
struct BusAnswer {
    u64 client = 0;
    std::string topic;
    json::Value payload;
};

// A log line in English and, for a host that words it in the user's
// language, what it says: a message key and the texts of its arguments
// (the English catalogue words the key as `text` stands), and the event it
// is about. Lines without a key are shown as their text.
struct LogEntry {
    std::string text{};
    u64 sim_time_ms = 0;
    std::string key{};
    std::vector<std::pair<std::string, std::string>> args{};
    std::optional<sim::SimEvent> event{};
    // The simulated clock stood when the line was made (the editor in track
    // mode, a paused run): its `sim_time_ms` tells nothing of when, the
    // computer's clock (`made`) does.
    bool clock_stood = false;
    std::chrono::system_clock::time_point made{};
};

class AcceptThread;
class Announcement;

// Limits that keep one client or a long run from growing the server's
// memory without end.
inline constexpr std::size_t kMaxClients = 64; // the user's own, and again all others
// Connections still waiting for their Hello; the rest are kept for greeted
// clients.
inline constexpr std::size_t kMaxWaitingForHello = 16;
inline constexpr std::size_t kMaxNameBytes = 256;   // a client's name in its Hello
inline constexpr std::size_t kMaxSelectIds = 10000; // one Select
// Messages of one connection handled in one poll, one per turn.
inline constexpr std::size_t kTurnsPerPoll = 16;
inline constexpr std::size_t kMaxLogEntries = 10000;
inline constexpr std::size_t kMaxRegistryKinds = 64;
inline constexpr std::size_t kMaxHostQueue = 1024; // host_requests, bus_responses
inline constexpr std::size_t kMaxQueuedOut = 16u << 20; // bytes waiting for one client
inline constexpr u64 kMaxStepTicks = 360000;            // one step action
inline constexpr u64 kStepSlice = 20000;                // ticks of a step per poll

class SimServer {
public:
    // Takes the simulator over; `builder` makes new simulators when the
    // session's plan changes, `services` answers what lies outside the
    // simulator (defaults: not built).
    explicit SimServer(std::unique_ptr<Simulator> sim, std::shared_ptr<const SimBuilder> builder = nullptr,
                       std::shared_ptr<const Services> services = nullptr);
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // ---- fields the host reads and writes ---------------------------------

    std::unique_ptr<Simulator> sim;
    EventReceiver inbox;
    EventSender inbox_sender; // cloned into the accept and reader threads
    std::shared_ptr<std::atomic<u64>> next_client_id;
    std::vector<ClientSlot> clients;
    std::unique_ptr<EditHost> session;
    bool forward_to_host = false;
    // A client not on this computer may control the simulation.
    bool allow_lan_controllers = false;
    // Clients of the computer's other user accounts count as the user's
    // own; without it they count as clients on another computer. Read when
    // the listener starts.
    bool allow_other_accounts = false;
    std::deque<HostRequest> host_requests;
    std::deque<BusAnswer> bus_responses;
    std::map<std::string, json::Value> registries;
    u64 registry_revision = 0;
    bool running = true;
    double time_factor = 1.0;
    double accumulator = 0.0; // simulated seconds owed
    std::optional<Clock::time_point> last_poll;
    std::optional<Clock::time_point> last_frame;
    Clock::duration frame_interval = std::chrono::milliseconds(100);
    // A connection that has not said Hello this long after it came is closed.
    Clock::duration hello_timeout = std::chrono::seconds(10);
    // Absolute indexes into the simulator's event log.
    u64 events_sent = 0;
    u64 observer_cursor = 0;
    bool pause_on_observer = false;
    std::vector<std::string> observed_kinds;
    std::optional<sim::SimEvent> paused_by;
    u64 layout_revision = 0;
    // The last kMaxLogEntries lines; `log_dropped` counts those let go.
    std::deque<LogEntry> log_entries;
    u64 log_dropped = 0;
    std::optional<PeerAddr> listen_addr;
    std::unique_ptr<AcceptThread> accept_thread;
    std::unique_ptr<Announcement> announcement;
    // Ticks still owed to a step action; later messages wait for them.
    u64 pending_step = 0;
    // Simulated time is ticked by `run_owed_ticks` on the owner's other
    // thread between two polls, not in `poll`, which then only adds the
    // time owed (the editor's window: ticked while the frame renders).
    bool ticks_elsewhere = false;
    // The simulator in place stands in for a plan still being read (the
    // editor reading the plan it was started with): what clients give is
    // kept for that plan whatever the stand-in has, and held to the plan
    // once it replaces the stand-in. The host clears it.
    bool plan_to_come = false;
    // What a train's placing or push is answered meanwhile.
    static constexpr std::string_view kPlanToComeRefusal =
        "the editor is still reading the plan it was started with: ask again once it is open";

    // ---- operations ------------------------------------------------------------

    void poll(Clock::time_point now);
    // With `ticks_elsewhere`: the ticks that the last poll found owed, run
    // until they are paid, the observer pauses or `stop` is set (checked
    // between ticks); how many ran. Called while no other thread touches
    // the server; their events go out with the next poll.
    u64 run_owed_ticks(const std::atomic<bool> &stop);
    // Whether a whole tick is owed while running.
    bool ticks_owed() const;
    // The pause between two polls: at most `most`, shorter when a message
    // arrives (the messages behind a step action wait for its slices).
    void wait_for_input(std::chrono::milliseconds most);
    // Whether messages taken in wait for their turn (the next poll goes on
    // with them at once).
    bool has_pending() const;
    // One tick with the observer check; true when the observer paused.
    bool step();
    void publish_events();
    void log(std::string text);
    // A line with its key; its time is set here.
    void log(LogEntry line);
    void play();
    // A command of the host's own controls (the editor's run panel and
    // plan): not carried over to a replacement, and what it sets is no
    // longer carried over as a client gave it before.
    void command(const sim::Command &c);
    // A client's command, or one the host gives as a client would (`cv-sim
    // serve` starting with power off): carried over to every simulator
    // that replaces this one.
    void give(const sim::Command &c, const std::optional<std::string> &interface = std::nullopt);
    // Puts `new_sim` in place, gives it what clients told the one it
    // replaces (what it has a locomotive or turnout for), and greets the
    // clients anew; the simulator it replaced is returned, for its owner to
    // free where that costs the frame nothing.
    std::unique_ptr<Simulator> replace_sim(std::unique_ptr<Simulator> new_sim);
    // The host puts another plan, or a new one, in place of the plan
    // clients gave their commands for: none of them is given to its
    // simulators.
    void forget_given();
    const GivenCommands &given() const { return given_; }
    // Builds the simulator anew from the session's plan and puts it in
    // place. A plan the simulator cannot take is logged and leaves the
    // running simulator as it is; the reason is returned.
    std::optional<std::string> reload();
    void notify_layout_changed();
    void broadcast(const protocol::ServerMsg &msg, std::optional<u64> except = std::nullopt);
    void publish(const protocol::ServerMsg &msg, bool watchers_only);
    void send_to(u64 client, const protocol::ServerMsg &msg);
    // A message's line made already (`ServerMsg::to_line`), under the same
    // bound as `send_to`.
    void send_line(u64 client, const std::string &line);
    // A line made for this client alone, moved in: a geometry's page is
    // up to the whole limit.
    void send_line(u64 client, std::string &&line);
    void send_edit_result(u64 client, std::optional<u64> request_id, Result<json::Value> result);
    std::size_t send_bus_request(const std::string &topic, const json::Value &payload);
    // The same; the ids of the controllers it was queued for.
    std::vector<u64> send_bus_request_reached(const std::string &topic, const json::Value &payload);
    bool has_watchers() const;
    std::size_t viewer_count() const;
    // The "state" answers sent as made for an earlier query; for tests.
    std::size_t states_from_kept() const;

    // What the last "state" line was made of. A client asks for the state
    // every frame (the editor's assistant, a controller's panel) while
    // nothing changed, and on a 10k-piece plan making the report alone
    // cost 6-9 ms of the editor's frame. The simulator's serial tells
    // whether its report may read otherwise, also when the editor changed
    // it in place past the server (a turnout clicked, a car's speed).
    struct KeptState {
        u64 serial = 0;
        json::Object members;
        std::string line;
        std::size_t reused = 0; // answers sent from `line`
    };
    // The server's members of a "state" answer, beside the simulator's report.
    json::Object state_members() const;
    // The "state" line of `s` with the server's `members`, as `state_line`
    // makes it. A simulator built off the frame (a plan being read) gets
    // its line there: on a 10k-piece plan the first answer of a new
    // simulator cost the editor's frame 5-15 ms.
    static KeptState state_of(const Simulator &s, json::Object members);
    // `made` as the last "state" line, while it is of the simulator in
    // place; answers go on being made afresh once the serial or the
    // members differ.
    void take_state(KeptState made);
    std::vector<ClientInfo> client_list() const;
    protocol::ServerMsg sensor_snapshot() const;
    // The time factor a host sets (finite, 0 to 1000); false for another value.
    bool set_time_factor(double factor);

    // Binds, announces unless the address is a loopback one, starts the
    // accept thread; the address bound.
    [[nodiscard]] Result<PeerAddr> listen(std::string_view address);
    void stop_listening();
    void withdraw_announcement();

    // ---- message handling (handling.cpp) ---------------------------------------

    void handle(NetEvent ev);
    // The answer of a query from `client`, or none when it went to the host
    // or was sent already (a "state" answer, sent as `state_line` gives it).
    std::optional<json::Value> route_query(u64 client, protocol::ctl::Query q);
    json::Value query(std::string_view what, std::optional<u64> since, std::optional<std::size_t> limit);
    // The QueryResult line of the "state" answer `query` makes, the line
    // made before while the simulator's state serial and the server's
    // members are the same as then.
    const std::string &state_line();
    json::Value place_train(const json::Value &args);
    json::Value push(const json::Value &args);
    json::Value model(const json::Value &args);
    json::Value test_mode(const json::Value &args);
    json::Value longest_train(const json::Value &args);

    const Services &services() const { return *services_; }

private:
    ClientSlot *slot(u64 id);
    const ClientSlot *slot(u64 id) const;
    void queue_line(ClientSlot &c, const std::string &line);
    // The same for a line made for this client alone, moved in when it fits.
    void queue_made_line(ClientSlot &c, std::string line);
    // As broadcast, for a message that the next one makes stale (a
    // selection): a watcher with more than a quarter of its limit waiting
    // skips it rather than being dropped for it.
    void broadcast_if_room(const protocol::ServerMsg &msg, u64 except);
    void drop_overfull_clients();
    // Takes the inbox: connections are set up at once, the other events
    // wait in their connection's slot.
    void take_inbox();
    // Handles the waiting events a connection at a time in turn; false when
    // a step action stopped it.
    bool serve_turns();
    // Closes connections whose writer has ended, those that did not say
    // Hello in time, and the oldest of those waiting for their Hello past
    // kMaxWaitingForHello.
    void close_dead_and_silent(Clock::time_point now);
    // Connections of the user's own clients (`own`: on this computer, of
    // the server's account) or of all others; with `waiting`, only those
    // still waiting for their Hello.
    std::size_t held_by(bool own, bool waiting = false) const;
    // Closes the oldest connection of that share waiting for its Hello;
    // false if none does.
    bool close_oldest_waiting(bool own);
    // Removes the slot: its writer sends what is queued, then closes.
    // `why` holds the reason's English text, its key ("log-closed-…") and
    // its own arguments; the client's name and address are added.
    void close_client(u64 id, LogEntry why);
    void run_step_slice();
    void push_host_request(HostRequest r);
    // The simulator of the session's plan, its trains placed and sensors
    // stepped (what could not be placed is logged); a plan it cannot take
    // is logged and its reason returned.
    Result<std::unique_ptr<Simulator>> build_from_session();
    // Puts a simulator built from the session in place and tells the
    // clients the layout changed.
    void install(std::unique_ptr<Simulator> next);

    void on_hello(u64 id, protocol::ctl::Hello h);
    void on_sim_control(const protocol::SimAction &a);
    void on_registry(u64 id, protocol::ctl::Registry r);
    void on_edit(u64 id, protocol::ctl::Edit e);
    void on_history(u64 id, protocol::ctl::History h);
    void on_select(u64 id, protocol::ctl::Select s);

    KeptState kept_state_;
    GivenCommands given_;
    // The parts of the geometries answered in parts, for their pages.
    GeometryParts geometry_parts_;

    std::shared_ptr<const SimBuilder> builder_;
    std::shared_ptr<const Services> services_;
    std::vector<u64> overfull_;
    std::size_t next_turn_ = 0; // the slot that starts the next poll's turns
};

// Shortest decimal form of a factor: 2 as "2", 0.5 as "0.5".
std::string factor_text(double f);

} // namespace cv::server
