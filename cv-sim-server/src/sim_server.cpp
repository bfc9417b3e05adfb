/*
 * Runs one simulator for many network clients from repeated calls of poll. Connections and
 * messages come in through a channel, wait in a queue per client and are handled in turns; then
 * simulated time catches up with real time and the events it logged go out. Two cursors into the
 * event log mark what was sent and what was looked at for pausing. Lines to a client count against
 * a byte limit, and a client over it is only noted, then closed once no loop over the clients is
 * running. A changed plan gets a newly built simulator, swapped in for the old one.
 */
#include "cv/server/sim_server.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cv/base/terminal_text.hpp"
#include "cv/base/text.hpp"
#include "cv/protocol/answers.hpp"
#include "edit_reply.hpp"
#include "transport.hpp"

namespace cv::server {

using protocol::ServerMsg;
namespace msg = protocol::msg;

namespace {

// A client without a role equals neither value, so one not greeted yet is no watcher.
bool watcher(const ClientSlot &c) {
    return c.role == protocol::Role::Viewer || c.role == protocol::Role::Editor;
}

// Made on first use and shared by every server that was given no services.
const std::shared_ptr<const Services> &default_services() {
    static const std::shared_ptr<const Services> s = std::make_shared<Services>();
    return s;
}

// Not greeted yet, and no Hello taken in for it either.
bool waits_for_hello(const ClientSlot &c) {
    // A Hello still in the queue counts as sent: it may be waiting behind a step action or other
    // clients' turns, and the client must not be closed for the server's delay.
    if (c.role)
        return false;
    return std::none_of(c.pending.begin(), c.pending.end(), [](const NetEvent &ev) {
        const auto *m = std::get_if<net::Message>(&ev);
        const auto *ctl = m ? std::get_if<protocol::Control>(&m->msg.msg) : nullptr;
        return ctl && std::holds_alternative<protocol::ctl::Hello>(*ctl);
    });
}

} // namespace

std::string factor_text(double f) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    return ec == std::errc() ? std::string(buf, end) : fmt::format("{}", f);
}

SimServer::SimServer(std::unique_ptr<Simulator> s, std::shared_ptr<const SimBuilder> builder,
                     std::shared_ptr<const Services> services)
    : sim(std::move(s)), next_client_id(std::make_shared<std::atomic<u64>>(1)),
      builder_(std::move(builder)), services_(services ? std::move(services) : default_services()) {
    CV_CHECK(sim != nullptr, "a server needs a simulator");
    auto [tx, rx] = make_channel<NetEvent>();
    inbox_sender = std::move(tx);
    inbox = std::move(rx);
}

SimServer::~SimServer() {
    withdraw_announcement();
    // The accept thread is stopped too, so that its port is free and no
    // thread outlives the listener it waits on.
    stop_listening();
}

// The pointer holds only until the list of clients changes. Code that may close a client keeps the
// id and looks the slot up again.
ClientSlot *SimServer::slot(u64 id) {
    for (ClientSlot &c : clients)
        if (c.id == id)
            return &c;
    return nullptr;
}
const ClientSlot *SimServer::slot(u64 id) const {
    for (const ClientSlot &c : clients)
        if (c.id == id)
            return &c;
    return nullptr;
}

void SimServer::log(std::string text) {
    log(LogEntry{.text = std::move(text)});
}

void SimServer::log(LogEntry line) {
    // Client names and other texts of clients reach the log: no text can
    // end a log line, start a forged one or send a terminal its commands.
    line.text = terminal_text(line.text);
    // The args carry the same client texts apart from the line, so cleaning only the text would
    // leave them as they came.
    for (auto &arg : line.args)
        arg.second = terminal_text(arg.second);
    spdlog::info("[cv_sim_server] {}", line.text);
    line.sim_time_ms = sim->tick_count() * sim->config().tick_ms;
    line.clock_stood = !running;
    line.made = std::chrono::system_clock::now();
    log_entries.push_back(std::move(line));
    // Keeps the newest entries. log_dropped counts the rest, so it plus an entry's position gives
    // that entry a number that does not shift.
    while (log_entries.size() > kMaxLogEntries) {
        log_entries.pop_front();
        ++log_dropped;
    }
}

void SimServer::queue_line(ClientSlot &c, const std::string &line) {
    if (line.size() > kMaxQueuedOut) {
        // No client could take it: the client hears why instead of being
        // dropped for it.
        queue_line(c, ServerMsg(msg::Error{fmt::format("reply too large: {} bytes, the limit is {}", line.size(),
                                                       kMaxQueuedOut)})
                          .to_line());
        return;
    }
    // The limit is on what waits plus the new line: 15 MiB waiting and a line of 2 MiB is over 16
    // MiB. The line is not queued and the id is noted once. The slot stays for now, because
    // callers are often looping over the clients.
    if (c.tx.queued() + line.size() > kMaxQueuedOut) {
        if (std::find(overfull_.begin(), overfull_.end(), c.id) == overfull_.end())
            overfull_.push_back(c.id);
        return;
    }
    (void)c.tx.send(line); // a connection whose writer ended only drops it
}

// A client that lets more than kMaxQueuedOut bytes pile up is cut off: its
// slot goes, so its writer ends and closes the connection.
void SimServer::drop_overfull_clients() {
    // An id whose client has gone in the meantime does nothing in close_client.
    for (u64 id : overfull_)
        close_client(id, LogEntry{.text = "dropped: more than 16 MiB waiting to be sent",
                                  .key = "log-closed-overfull"});
    overfull_.clear();
}

void SimServer::close_client(u64 id, LogEntry why) {
    const ClientSlot *c = slot(id);
    if (!c)
        return;
    // The reasons are written to follow the name and address, as in "client (<address>)
    // disconnected".
    why.text = fmt::format("{} ({}) {}", c->name.empty() ? "client" : c->name, c->addr.to_string(),
                           why.text);
    why.args.insert(why.args.begin(), {{"client", c->name}, {"peer", c->addr.to_string()}});
    log(std::move(why));
    // Comes last, since the name and address above are read from the slot removed here.
    std::erase_if(clients, [&](const ClientSlot &s) { return s.id == id; });
}

// Counts connections from this computer or from elsewhere, never both together; `waiting` narrows
// it to those without a Hello.
std::size_t SimServer::held_by(bool own, bool waiting) const {
    return static_cast<std::size_t>(std::count_if(clients.begin(), clients.end(), [&](const ClientSlot &c) {
        return c.addr.on_this_computer() == own && (!waiting || waits_for_hello(c));
    }));
}

// The first match stands for the oldest, which holds as long as new slots are added at the end.
bool SimServer::close_oldest_waiting(bool own) {
    auto it = std::find_if(clients.begin(), clients.end(), [&](const ClientSlot &c) {
        return c.addr.on_this_computer() == own && waits_for_hello(c);
    });
    if (it == clients.end())
        return false;
    // Queued before the close, since without its slot the client can be told nothing more.
    queue_line(*it, ServerMsg(msg::Error{fmt::format("send Hello first: at most {} connections may wait for their "
                                                     "Hello",
                                                     kMaxWaitingForHello)})
                        .to_line());
    close_client(it->id, LogEntry{.text = fmt::format(
                                      "closed: more than {} connections waiting for their Hello",
                                      kMaxWaitingForHello),
                                  .key = "log-closed-waiting",
                                  .args = {{"n", std::to_string(kMaxWaitingForHello)}}});
    return true;
}

// Connections from this computer and from elsewhere have a limit each, so many waiting ones of one
// sort do not push out the other. Each call of close_oldest_waiting removes one, so the loop ends.
void SimServer::close_dead_and_silent(Clock::time_point now) {
    // Counted once the inbox is taken, so that a Hello that came in the
    // same batch as later connections keeps its connection.
    for (const bool own : {true, false})
        while (held_by(own, true) > kMaxWaitingForHello)
            (void)close_oldest_waiting(own);
    // Collected first and closed after the loop, because close_client removes slots from the list
    // being walked.
    std::vector<std::pair<u64, LogEntry>> closing;
    for (ClientSlot &c : clients) {
        if (c.tx.writer_ended()) {
            closing.emplace_back(
                c.id, c.tx.writer_timed_out()
                          ? LogEntry{.text = "dropped: it read nothing for 5 s",
                                     .key = "log-closed-not-reading"}
                          : LogEntry{.text = "disconnected", .key = "log-closed-disconnected"});
        } else if (waits_for_hello(c)) {
            // The wait is counted from the first poll that found the client without a Hello, so
            // time that passed before that poll is not held against it.
            if (!c.seen) {
                c.seen = now;
            } else if (now - *c.seen >= hello_timeout) {
                queue_line(c, ServerMsg(msg::Error{"send Hello first"}).to_line());
                const std::string s =
                    factor_text(std::chrono::duration<double>(hello_timeout).count());
                closing.emplace_back(
                    c.id, LogEntry{.text = fmt::format("closed: no Hello within {} s", s),
                                   .key = "log-closed-no-hello",
                                   .args = {{"s", s}}});
            }
        }
    }
    for (auto &[id, why] : closing)
        close_client(id, std::move(why));
}

// The message is turned into text once for all clients. With no `except`, no id equals it and
// every watcher gets the line.
void SimServer::broadcast(const ServerMsg &m, std::optional<u64> except) {
    std::string line = m.to_line();
    for (ClientSlot &c : clients)
        if (watcher(c) && c.id != except)
            queue_line(c, line);
}

// Skips a client whose queue would pass a quarter of the limit, 4 of 16 MiB, without telling it or
// noting it as overfull. That suits only messages a client can do without.
void SimServer::broadcast_if_room(const ServerMsg &m, u64 except) {
    std::string line = m.to_line();
    for (ClientSlot &c : clients)
        if (watcher(c) && c.id != except && c.tx.queued() + line.size() <= kMaxQueuedOut / 4)
            queue_line(c, line);
}

// Reaches controllers too unless watchers_only is set; clients that were not greeted get nothing
// in either case.
void SimServer::publish(const ServerMsg &m, bool watchers_only) {
    std::string line = m.to_line();
    for (ClientSlot &c : clients)
        if (c.role && (!watchers_only || watcher(c)))
            queue_line(c, line);
}

void SimServer::send_to(u64 client, const ServerMsg &m) {
    ClientSlot *c = slot(client);
    if (!c)
        return;
    queue_made_line(*c, m.to_line());
}

// Takes the line by value, so a caller that is done with it gives it up without a copy. queue_line
// has to copy, as its callers may send the same line to several clients.
void SimServer::queue_made_line(ClientSlot &c, std::string line) {
    // A line that fits is moved in: an edit's reply on a large plan is
    // megabytes. queue_line tells the client of one that does not.
    if (line.size() <= kMaxQueuedOut && c.tx.queued() + line.size() <= kMaxQueuedOut) {
        (void)c.tx.send(std::move(line));
        return;
    }
    queue_line(c, line);
}

void SimServer::send_line(u64 client, const std::string &line) {
    if (ClientSlot *c = slot(client))
        queue_line(*c, line);
}

// Chosen for a temporary or a moved line, and hands it on without copying. The overload above
// leaves the caller's line as it was.
void SimServer::send_line(u64 client, std::string &&line) {
    if (ClientSlot *c = slot(client))
        queue_made_line(*c, std::move(line));
}

// ok decides which half is filled, the result or the message. If the client left while its edit
// was handled, the reply is dropped but the edit remains.
void SimServer::send_edit_result(u64 client, std::optional<u64> request_id, Result<json::Value> result) {
    msg::EditResult r;
    r.request_id = request_id;
    r.ok = result.ok();
    if (result.ok())
        r.result = std::move(*result);
    else
        r.message = std::move(result).error();
    ClientSlot *c = slot(client);
    if (!c)
        return;
    // Never "reply too large" in place of the reply: the edit stands.
    queue_made_line(*c, edit_result_line(r, kMaxQueuedOut));
}

std::size_t SimServer::send_bus_request(const std::string &topic, const json::Value &payload) {
    return send_bus_request_reached(topic, payload).size();
}

// A controller whose queue is too full is passed over and not noted for closing, unlike in
// queue_line. The ids returned are those whose queue took the line, so the caller can tell whom
// the request went to.
std::vector<u64> SimServer::send_bus_request_reached(const std::string &topic, const json::Value &payload) {
    std::string line = ServerMsg(msg::BusRequest{topic, payload}).to_line();
    std::vector<u64> sent;
    for (ClientSlot &c : clients) {
        if (c.role != protocol::Role::Controller)
            continue;
        if (c.tx.queued() + line.size() <= kMaxQueuedOut && c.tx.send(line))
            sent.push_back(c.id);
    }
    return sent;
}

bool SimServer::has_watchers() const {
    return std::any_of(clients.begin(), clients.end(), watcher);
}

std::size_t SimServer::viewer_count() const {
    return static_cast<std::size_t>(std::count_if(clients.begin(), clients.end(), [](const ClientSlot &c) {
        return c.role == protocol::Role::Viewer;
    }));
}

// Only greeted clients are listed, as role is dereferenced here.
std::vector<ClientInfo> SimServer::client_list() const {
    std::vector<ClientInfo> out;
    for (const ClientSlot &c : clients)
        if (c.role)
            out.push_back({c.name, *c.role, c.addr});
    return out;
}

// Sensors with an interface are listed as pairs with it, the others by address alone, so equal
// addresses on two interfaces stay apart.
ServerMsg SimServer::sensor_snapshot() const {
    msg::SensorSnapshot s;
    for (const sim::ActiveSensor &a : sim->sensor_states()) {
        if (a.interface)
            s.on_interfaces.emplace_back(*a.interface, a.address);
        else
            s.active.push_back(a.address);
    }
    // Ascending and each once, whatever order the simulator lists them in.
    std::sort(s.active.begin(), s.active.end());
    // unique removes only equal neighbours, so the sort has to come first: 7, 3, 7 becomes 3, 7.
    s.active.erase(std::unique(s.active.begin(), s.active.end()), s.active.end());
    std::sort(s.on_interfaces.begin(), s.on_interfaces.end());
    s.on_interfaces.erase(std::unique(s.on_interfaces.begin(), s.on_interfaces.end()), s.on_interfaces.end());
    s.sim_time_ms = sim->tick_count() * sim->config().tick_ms;
    return s;
}

// isfinite is needed beside the range, because NaN is neither below 0 nor above 1000 and would get
// through. 0 is allowed: the server then runs but gains no simulated time. A refused factor leaves
// the old one in place.
bool SimServer::set_time_factor(double factor) {
    if (!std::isfinite(factor) || factor < 0 || factor > 1000)
        return false;
    time_factor = factor;
    return true;
}

void SimServer::play() {
    running = true;
    paused_by.reset();
}

// Reports the command to given_ as an overriding one instead of recording it with give, so it is
// not kept like a client's command.
void SimServer::command(const sim::Command &c) {
    given_.overridden(c, std::nullopt);
    sim->command(c, std::nullopt);
}

void SimServer::give(const sim::Command &c, const std::optional<std::string> &interface) {
    // A simulator turns accessories and turnouts down while any power is
    // off: such a command changed nothing to carry over.
    const bool switches = std::holds_alternative<sim::cmd::Accessory>(c) ||
                          std::holds_alternative<sim::cmd::SetTurnout>(c);
    const auto power = sim->power_map();
    // One interface without power is enough to leave a switching command unrecorded; an empty
    // power map counts as all on. The simulator gets the command below in either case.
    if (!switches || std::all_of(power.begin(), power.end(), [](const auto &p) { return p.second; }))
        given_.give(c, interface, plan_to_come ? nullptr : sim.get());
    sim->command(c, interface);
}

// Runs one tick and looks for the first fault it logged. True means the server has paused, and
// callers must then drop the time or steps they still owe.
bool SimServer::step() {
    sim->tick();
    const sim::EventLog &events = sim->events();
    const sim::SimEvent *found = nullptr;
    // Starts at the first event still held if the cursor points to one already let go.
    for (u64 i = std::max(observer_cursor, events.first()); i < events.size() && !found; ++i) {
        if (!sim::is_fault(events[i]))
            continue;
        std::string_view kind = sim::kind_name(events[i].kind);
        // An empty list means that any fault pauses.
        if (observed_kinds.empty() ||
            std::find(observed_kinds.begin(), observed_kinds.end(), kind) != observed_kinds.end())
            found = &events[i];
    }
    // Moved on even when pausing is switched off, so that switching it on later does not pause on
    // an old fault.
    observer_cursor = events.size();
    if (!found || !pause_on_observer)
        return false;
    running = false;
    // Kept as a copy, since the log may let the event go while the server stands.
    paused_by = *found;
    log(LogEntry{.text = fmt::format("paused at {} ms on {}", found->t_ms,
                                     sim::event_kind_text(found->kind)),
                 .key = "log-paused",
                 .args = {{"ms", std::to_string(found->t_ms)}},
                 .event = *found});
    return true;
}

// Sensor, accessory and power events go to every greeted client, faults only to watchers, and
// other kinds are not sent. events_sent moves past them all, so no event goes out twice.
void SimServer::publish_events() {
    const sim::EventLog &events = sim->events();
    struct Out {
        ServerMsg msg;
        bool watchers_only;
    };
    std::vector<Out> out;
    // Events let go before they were sent are not sent.
    for (u64 i = std::max(events_sent, events.first()); i < events.size(); ++i) {
        const sim::SimEvent &e = events[i];
        std::visit(
            [&](const auto &k) {
                using K = std::remove_cvref_t<decltype(k)>;
                if constexpr (std::is_same_v<K, sim::event::Sensor>) {
                    out.push_back({msg::Sensor{k.address, k.active, e.t_ms, k.interface}, false});
                } else if constexpr (std::is_same_v<K, sim::event::AccessoryState>) {
                    out.push_back({msg::AccessoryState{k.address, k.position, k.interface}, false});
                } else if constexpr (std::is_same_v<K, sim::event::Power>) {
                    // The reason is read from the event logged just before: a power change
                    // straight after a Power command was commanded, any other came from outside.
                    // The test against first() keeps i - 1 among the events still held.
                    bool by_command = false;
                    if (i > events.first())
                        if (auto *c = std::get_if<sim::event::Command>(&events[i - 1].kind))
                            by_command = std::holds_alternative<sim::cmd::Power>(c->command);
                    out.push_back({msg::Power{k.on,
                                              by_command ? protocol::PowerReason::command
                                                         : protocol::PowerReason::external,
                                              k.interface},
                                   false});
                } else if (sim::is_fault(e)) {
                    out.push_back({msg::Event{protocol::event_value(e)}, true});
                }
            },
            e.kind);
    }
    events_sent = events.size();
    for (const Out &o : out)
        publish(o.msg, o.watchers_only);
}

// The order matters: the realism setting and the clients' commands go into the new simulator
// first, and only then are the cursors set and the snapshot taken, so that both include their
// effects. The old simulator is returned, so the caller decides when it ends.
std::unique_ptr<Simulator> SimServer::replace_sim(std::unique_ptr<Simulator> new_sim) {
    CV_CHECK(new_sim != nullptr, "a server needs a simulator");
    sim::Realism kept = sim->realism();
    std::unique_ptr<Simulator> old = std::exchange(sim, std::move(new_sim));
    // Only when it differs: setting it marks the simulator's state changed.
    if (!(sim->realism() == kept))
        sim->set_realism(kept);
    // What clients told the simulator before holds for this one: their
    // commands are its first, and like its start-up's events never sent.
    given_.replay(*sim);
    // Past everything logged while setting up, so a fault from the replay cannot pause the new
    // run.
    observer_cursor = sim->events().size();
    paused_by.reset();
    // Time still owed belonged to the old simulator.
    accumulator = 0;
    std::string welcome = ServerMsg(msg::Welcome{.layout_name = shown_text(sim->layout().name)}).to_line();
    std::string snapshot = sensor_snapshot().to_line();
    for (ClientSlot &c : clients) {
        if (!c.role)
            continue;
        // The welcome goes ahead of the snapshot, so a client learns of the new layout before its
        // sensors.
        queue_line(c, welcome);
        queue_line(c, snapshot);
    }
    // The events skipped here include sensor changes, and the snapshot above already tells the
    // clients the state they led to.
    events_sent = sim->events().size();
    return old;
}

void SimServer::forget_given() { given_.clear(); }

// Needs both a session and a builder, which reload checks. The new simulator is built beside the
// running one, so on failure the old one simply goes on.
Result<std::unique_ptr<Simulator>> SimServer::build_from_session() {
    Layout layout = session->layout();
    TrainsFile trains = session->trains();
    auto built = builder_->build_after(std::move(layout), sim->config(), *sim);
    if (!built.ok()) {
        log(LogEntry{.text = "the changed plan cannot be simulated: " + built.error(),
                     .key = "log-not-simulated",
                     .args = {{"error", built.error()}}});
        return built;
    }
    std::unique_ptr<Simulator> next = std::move(*built);
    // Set before the placements, which refer to these trains. One that cannot be placed is logged
    // and skipped, and the rest still go in.
    next->set_trains(trains);
    for (const Placement &p : trains.placements) {
        auto st = next->place_with_trains(trains, p);
        if (!st.ok())
            log(LogEntry{.text = fmt::format("train {} not placed: {}", p.consist, st.error()),
                         .key = "log-not-placed",
                         .args = {{"train", p.consist}, {"error", st.error()}}});
    }
    // As at the start: road vehicles on their guides, sensors stepped once;
    // the swap leaves the events of this set-up unsent.
    if (auto st = next->place_road_vehicles(trains); !st.ok())
        log(LogEntry{.text = "road vehicles not placed: " + st.error(),
                     .key = "log-cars-not-placed",
                     .args = {{"error", st.error()}}});
    next->step_sensors();
    return next;
}

// The swap comes first, so LayoutChanged is queued behind the welcome and snapshot of the new
// simulator.
void SimServer::install(std::unique_ptr<Simulator> next) {
    (void)replace_sim(std::move(next));
    notify_layout_changed();
}

// An empty answer means the swap was done, or that there is no session or builder to rebuild from;
// a text is the reason the build failed.
std::optional<std::string> SimServer::reload() {
    if (!session || !builder_)
        return std::nullopt;
    auto built = build_from_session();
    if (!built.ok())
        return std::move(built).error();
    install(std::move(*built));
    return std::nullopt;
}

void SimServer::notify_layout_changed() {
    // Raised before sending, so watchers get the number of the new plan.
    ++layout_revision;
    broadcast(msg::LayoutChanged{layout_revision});
}

void SimServer::push_host_request(HostRequest r) {
    host_requests.push_back(std::move(r));
    // Tested after adding, so the newest request is kept and the oldest makes room.
    if (host_requests.size() > kMaxHostQueue) {
        host_requests.pop_front();
        log(LogEntry{.text = "the host is not taking its requests: the oldest was dropped",
                     .key = "log-host-requests-dropped"});
    }
}

// The slice is taken off the debt before it runs, and a pause cancels whatever is left. A debt of
// two and a half slices takes three polls, so clients are looked after in between.
void SimServer::run_step_slice() {
    u64 n = std::min(pending_step, kStepSlice);
    pending_step -= n;
    for (u64 i = 0; i < n; ++i) {
        if (step()) {
            pending_step = 0;
            break;
        }
    }
}

void SimServer::wait_for_input(std::chrono::milliseconds most) {
    // With steps owed, messages have to wait anyway, so an arrival need not end the pause.
    // Otherwise the inbox wakes the loop, and messages already queued mean no wait at all.
    if (pending_step > 0)
        std::this_thread::sleep_for(most);
    else if (!has_pending())
        (void)inbox.wait_for(most);
}

bool SimServer::has_pending() const {
    return std::any_of(clients.begin(), clients.end(), [](const ClientSlot &c) { return !c.pending.empty(); });
}

void SimServer::take_inbox() {
    while (auto ev = inbox.try_recv()) {
        // Handled at once and not queued, so that the slot exists when the first messages of the
        // same connection follow.
        if (std::holds_alternative<net::Connected>(*ev)) {
            handle(std::move(*ev));
            continue;
        }
        const u64 id = std::visit([](const auto &e) { return e.id; }, *ev);
        // Events of a connection without a slot (turned away or closed)
        // are dropped, and with them their credits.
        if (ClientSlot *c = slot(id))
            c->pending.push_back(std::move(*ev));
    }
}

// Each client has one message handled per turn, so one that sends many does not hold up the
// others. False means a message started a step action; the rest stay queued until it is done, and
// next_turn_ is left as it was.
bool SimServer::serve_turns() {
    std::vector<u64> order;
    for (std::size_t turn = 0; turn < kTurnsPerPoll; ++turn) {
        order.clear();
        const std::size_t n = clients.size();
        // Starts with a different client on each full round: with three clients and next_turn_ at
        // 1 the order is 1, 2, 0. With no clients the loop does not run, so there is no remainder
        // by zero.
        for (std::size_t k = 0; k < n; ++k)
            if (const ClientSlot &c = clients[(next_turn_ + k) % n]; !c.pending.empty())
                order.push_back(c.id);
        if (order.empty())
            break;
        // Handling may remove slots: each is looked up again.
        for (u64 id : order) {
            ClientSlot *c = slot(id);
            if (!c || c->pending.empty())
                continue;
            NetEvent ev = std::move(c->pending.front());
            c->pending.pop_front();
            handle(std::move(ev));
            if (pending_step > 0)
                return false;
        }
    }
    next_turn_ = clients.empty() ? 0 : (next_turn_ + 1) % clients.size();
    return true;
}

// The accumulator holds simulated seconds, so a tick of 10 ms is owed from 0.01 upwards.
bool SimServer::ticks_owed() const {
    return running && accumulator >= static_cast<double>(sim->config().tick_ms) / 1000.0;
}

// Does the work of poll's tick loop when ticks_elsewhere is set. `stop` is read between ticks, and
// time not yet run stays in the accumulator. Nothing is sent from here; the next poll sends the
// events first.
u64 SimServer::run_owed_ticks(const std::atomic<bool> &stop) {
    const double t = static_cast<double>(sim->config().tick_ms) / 1000.0;
    u64 n = 0;
    while (running && accumulator >= t && !stop.load(std::memory_order_relaxed)) {
        accumulator -= t;
        ++n;
        if (step()) {
            accumulator = 0;
            break;
        }
    }
    return n;
}

// One round of the server's work. The caller passes the time in, and one value serves for the
// timeouts, the elapsed time and the frame.
void SimServer::poll(Clock::time_point now) {
    // 0. The events of the ticks run since the last poll go before the
    //    answers of this one, as they would had they been ticked in it.
    if (ticks_elsewhere)
        publish_events();

    // 1. What came in; connections that cannot be served any more go. A
    //    step action still owed runs its next slice; until it is done the
    //    messages behind it wait, in order.
    take_inbox();
    // Runs after take_inbox, so that a Hello just received is already in its client's queue.
    close_dead_and_silent(now);
    if (pending_step > 0)
        run_step_slice();
    // When a message starts a step action, the events of the messages before it are sent now,
    // ahead of those its steps will log.
    if (pending_step == 0 && !serve_turns())
        publish_events();
    drop_overfull_clients();

    // 2. Real time since the last poll.
    double elapsed = 0;
    // The first poll has nothing to measure from, and a time that did not advance adds nothing, so
    // elapsed is not negative.
    if (last_poll && now > *last_poll)
        elapsed = std::chrono::duration<double>(now - *last_poll).count();
    last_poll = now;

    // 3. Simulated time owed, ticked in slices with the events sent between them.
    if (running) {
        // At most two real seconds are made up for, so a server that cannot keep pace does not
        // build up an ever larger debt. Factor 10 caps it at 20 simulated seconds; factors below 1
        // at 2.
        accumulator = std::min(accumulator + elapsed * time_factor, 2.0 * std::max(time_factor, 1.0));
        const double t = static_cast<double>(sim->config().tick_ms) / 1000.0;
        u64 in_slice = 0;
        // With ticks_elsewhere the time only gathers here, for run_owed_ticks to use up.
        while (!ticks_elsewhere && accumulator >= t) {
            accumulator -= t;
            if (step()) {
                // The rest of the debt is dropped with the pause, or the simulation would jump
                // ahead when play is called.
                accumulator = 0;
                break;
            }
            if (++in_slice == kStepSlice) {
                publish_events();
                in_slice = 0;
            }
        }
    } else {
        // Real time that passes while paused is not owed later.
        accumulator = 0;
    }

    // 4. Events.
    publish_events();

    // Parts of geometries nobody asks for any more.
    (void)geometry_parts_.let_go(now);

    // 5. The frame, at most every frame_interval.
    if (!last_frame || now - *last_frame >= frame_interval) {
        // Set even when nobody watches, so a watcher who joins waits for the next interval. The
        // frame itself is built only when there is someone to get it.
        last_frame = now;
        if (has_watchers())
            publish(sim->frame(running, time_factor), true);
    }
    // A second time, for clients that the events or the frame above pushed over the limit.
    drop_overfull_clients();
}

} // namespace cv::server
