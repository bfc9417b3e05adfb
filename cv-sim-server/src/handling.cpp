// What the server does with each event of its inbox: connections coming
// and going, read errors, and every client message under the role rules.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/server/queries.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::server {

using protocol::Role;
using protocol::ServerMsg;
namespace msg = protocol::msg;
namespace ctl = protocol::ctl;
namespace act = protocol::act;

namespace {

// The answer to an Edit or History when there is neither a host to forward it to nor a session to
// apply it in.
constexpr const char *kNoPlan =
    "this simulator has no plan to edit (start cv-sim serve with --edit, or use cv-gui)";

// Why a client that only watches may not do `what`: one of another user
// account of this computer, which `--other-accounts` lets in (in cv-sim
// serve and the editor alike), or one on another computer.
enum class Watching { drive, edit, select };
// The account case is tested first, as its message names another option than the one for other
// computers. A null `c` gets the text for another computer.
std::string watch_only(const ClientSlot *c, Watching what) {
    if (c && c->addr.other_account) {
        // Indexed by the value of `what`, so the words must stay in the order of `Watching`:
        // `edit` is 1 and gives "editing". A new enumerator needs its word here too.
        constexpr const char *kDoing[] = {"driving", "editing", "selecting"};
        return fmt::format("{} is only possible for the user account that runs the server, unless it allows other "
                           "accounts (--other-accounts)",
                           kDoing[static_cast<int>(what)]);
    }
    switch (what) {
    case Watching::drive:
        return "only clients on this computer may drive (cv-sim serve --lan-controllers lets others drive)";
    case Watching::edit:
        return "only clients on this computer may edit (--lan-controllers lets others drive, not edit)";
    case Watching::select:
        break;
    }
    return "only clients on this computer may select (cv-sim serve --lan-controllers lets others drive and select)";
}

// Queries that change the simulation rather than read it.
bool drives(const ctl::Query &q) {
    if (q.what == "place" || q.what == "push")
        return true;
    // "test_mode" counts as driving only with arguments: with none, with an empty object or with
    // something that is no object it passes as a read, which clients that only watch may send.
    return q.what == "test_mode" && q.args.is_object() && !q.args.as_object().empty();
}

// Used for the factor of a Hello and of a TimeFactor action, so that both keep `time_factor`
// between 0.01 and 1000: 0 and negative values become 0.01, 5000 becomes 1000.
double clamp_factor(double f) {
    // NaN stays out: it would make every comparison of the tick loop false.
    if (std::isnan(f))
        return 1.0;
    // `std::clamp` would hand a NaN back unchanged, as both its comparisons are false for one;
    // infinity does end at 1000.
    return std::clamp(f, 0.01, 1000.0);
}

// Adds to an edit's or history action's reply that the simulator could not
// take the plan it left (`what`: "edit", "undo", "redo").
void warn_not_simulated(json::Value &reply, const std::string &reason, std::string_view what) {
    // Only an object has room for the member; any other reply goes out as it is, without the
    // warning.
    if (!reply.is_object())
        return;
    json::Value warning(fmt::format("the changed plan cannot be simulated: {}; the simulator keeps the plan it had "
                                    "before this {}",
                                    reason, what));
    // Warnings the reply already carries are kept and this one goes after them. With no such
    // member, or one that is no array, a new list of one is set.
    if (json::Value *warnings = reply.find("warnings"); warnings && warnings->is_array())
        warnings->as_array().push_back(std::move(warning));
    else
        json::set_member(reply.as_object(), "warnings", json::Value(json::Array{std::move(warning)}));
}

} // namespace

// Runs one event to its end. The event is taken by value so that its parts can be moved on into
// slots, queues and answers; a `return` inside the visitors ends only the handling of this event.
void SimServer::handle(NetEvent ev) {
    std::visit(
        [&](auto &e) {
            using E = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<E, net::Connected>) {
                // The user's own clients and everyone else's are counted
                // apart, so that clients of another account or computer
                // cannot lock the user's own out. A full share makes room by
                // closing its oldest connection still waiting for its Hello.
                const bool own = e.peer.on_this_computer();
                // At most one connection is closed here. When none of this share is still waiting
                // for its Hello, the count stays full and the check below turns the newcomer away.
                if (held_by(own) >= kMaxClients)
                    (void)close_oldest_waiting(own);
                if (held_by(own) < kMaxClients) {
                    // In the order they were accepted: each connection is set
                    // up on its own thread, and one whose owner took longer
                    // to find may come in after a later one.
                    auto at = std::upper_bound(clients.begin(), clients.end(), e.id,
                                               [](u64 id, const ClientSlot &s) { return id < s.id; });
                    // Keeps `clients` sorted by id, which the binary search above relies on: with
                    // 3, 5 and 9 present, 7 goes in before 9. The slot starts with an empty name
                    // and no role; `on_hello` fills in both.
                    clients.insert(at, ClientSlot{std::move(e.tx), "", e.peer, e.id, std::nullopt, std::nullopt, {}});
                } else {
                    (void)e.tx.send(ServerMsg(msg::Error{"too many connections"}).to_line());
                    // Dropping the sender ends the writer, which closes the connection.
                }
            } else if constexpr (std::is_same_v<E, net::Disconnected>) {
                close_client(e.id,
                             LogEntry{.text = "disconnected", .key = "log-closed-disconnected"});
            } else if constexpr (std::is_same_v<E, net::ParseError>) {
                // What could not be read is answered with its error text, and the client's slot
                // and role stay as they were.
                send_to(e.id, msg::Error{e.text});
            } else {
                const u64 id = e.id;
                const ClientSlot *c = slot(id);
                // Empty in two cases: the id has no slot, or its client has not had a Hello
                // accepted yet. The checks below treat both alike.
                const std::optional<Role> role = c ? c->role : std::nullopt;
                // Without --lan-controllers a client on another computer, or
                // of another account, only watches.
                const bool may_drive = !c || c->addr.on_this_computer() || allow_lan_controllers;
                // Layout commands come as `Routed`, everything else as `Control`. Any role will do
                // for a command: a viewer on this computer may drive too, as only `may_drive`
                // decides.
                if (auto *r = std::get_if<protocol::Routed>(&e.msg.msg)) {
                    // Asked before `may_drive`, so that a client from elsewhere is first told to
                    // send its Hello, not that it may only watch.
                    if (!role)
                        return send_to(id, msg::Error{"send Hello first"});
                    if (!may_drive)
                        return send_to(id, msg::Error{watch_only(c, Watching::drive)});
                    return give(r->command, r->interface);
                }
                auto &control = std::get<protocol::Control>(e.msg.msg);
                std::visit(
                    [&](auto &m) {
                        using M = std::remove_cvref_t<decltype(m)>;
                        if constexpr (std::is_same_v<M, ctl::Hello>) {
                            on_hello(id, std::move(m));
                        } else if constexpr (std::is_same_v<M, ctl::Query>) {
                            if (!role)
                                return send_to(id, msg::Error{"send Hello first"});
                            // Refused as a `QueryResult` under the query's own name, not as an
                            // `Error`, so the client can match it to what it asked. Queries that
                            // only read go on to `route_query`.
                            if (!may_drive && drives(m))
                                return send_to(id, msg::QueryResult{std::move(m.what),
                                                                    error_object(watch_only(c, Watching::drive))});
                            // Copied because the next line moves `m` away, while the answer still
                            // needs the name. When `route_query` returns nothing, no answer is
                            // sent from here.
                            std::string what = m.what;
                            if (auto answer = route_query(id, std::move(m)))
                                send_to(id, msg::QueryResult{std::move(what), std::move(*answer)});
                        } else if constexpr (std::is_same_v<M, ctl::SimControl>) {
                            // The `role &&` leaves a client without a Hello to the next check,
                            // which refuses it with the message about roles. Edit and History
                            // below do the same.
                            if (role && !may_drive)
                                return send_to(id, msg::Error{watch_only(c, Watching::drive)});
                            // Editors may control the simulation as viewers do; a controller is
                            // refused, as is a client without a role.
                            if (role != Role::Viewer && role != Role::Editor)
                                return send_to(id, msg::Error{"SimControl is for viewers"});
                            on_sim_control(m.action);
                        } else if constexpr (std::is_same_v<M, ctl::Edit>) {
                            if (role && !may_drive)
                                return send_to(id, msg::Error{watch_only(c, Watching::edit)});
                            if (role != Role::Editor)
                                return send_to(id, msg::Error{"Edit is for editors (Hello with role \"editor\")"});
                            on_edit(id, std::move(m));
                        } else if constexpr (std::is_same_v<M, ctl::History>) {
                            if (role && !may_drive)
                                return send_to(id, msg::Error{watch_only(c, Watching::edit)});
                            if (role != Role::Editor)
                                return send_to(id, msg::Error{"History is for editors"});
                            on_history(id, std::move(m));
                        } else if constexpr (std::is_same_v<M, ctl::Registry> ||
                                             std::is_same_v<M, ctl::BusResponse>) {
                            // No `may_drive` check is needed here: `on_hello` has made a
                            // controller that may not drive a viewer, and that fails this test.
                            if (role != Role::Controller)
                                return send_to(id, msg::Error{"registries are for controllers (Hello with role \"controller\")"});
                            if constexpr (std::is_same_v<M, ctl::Registry>) {
                                on_registry(id, std::move(m));
                            } else if (forward_to_host) {
                                // Added first and trimmed after, so at the limit the newest answer
                                // stays and the oldest goes. One is added at a time, so removing
                                // one is enough to get back to `kMaxHostQueue`.
                                bus_responses.push_back({id, std::move(m.topic), std::move(m.payload)});
                                if (bus_responses.size() > kMaxHostQueue) {
                                    bus_responses.pop_front();
                                    log(LogEntry{.text = "the host is not taking bus answers: the "
                                                         "oldest was dropped",
                                                 .key = "log-host-answers-dropped"});
                                }
                            }
                            // Without a host nobody takes bus answers: they are dropped.
                        } else if constexpr (std::is_same_v<M, ctl::Select>) {
                            if (!role)
                                return send_to(id, msg::Error{"send Hello first"});
                            // The selection is the user's: the editor's,
                            // and what the user's viewers show.
                            if (!may_drive)
                                return send_to(id, msg::Error{watch_only(c, Watching::select)});
                            // Exactly `kMaxSelectIds` ids still pass. Checked before `on_select`,
                            // which copies the ids for the host and broadcasts them.
                            if (m.ids.size() > kMaxSelectIds)
                                return send_to(id, msg::Error{fmt::format("a Select holds at most {} ids, this one {}",
                                                                          kMaxSelectIds, m.ids.size())});
                            on_select(id, std::move(m));
                        } else if constexpr (std::is_same_v<M, ctl::SensorStateRequest>) {
                            // Answered without a role check, so also before the Hello and to
                            // clients that only watch.
                            send_to(id, sensor_snapshot());
                        }
                    },
                    control);
            }
        },
        ev);
}

// Settles the role first, then stores and logs it, then sends the state a new client starts from.
// A name that is too long ends it before the role is set: the client stays without one and may
// send another Hello.
void SimServer::on_hello(u64 id, ctl::Hello h) {
    // Names go into every "state" answer and log line.
    if (h.client.size() > kMaxNameBytes)
        return send_to(id, msg::Error{fmt::format("a client name has at most {} bytes, this one {}", kMaxNameBytes,
                                                  h.client.size())});
    ClientSlot *c = slot(id);
    const bool local = c && c->addr.on_this_computer();
    Role role = h.role;
    // Another account may never edit, but may control when `allow_lan_controllers` is set: the
    // inner negation then skips this branch, and neither of the next two applies, so the role
    // stays Controller.
    if ((role == Role::Editor || role == Role::Controller) && c && c->addr.other_account &&
        !(role == Role::Controller && allow_lan_controllers)) {
        role = Role::Viewer;
        send_to(id, msg::Error{fmt::format("{} is only possible for the user account that runs the server, unless it "
                                           "allows other accounts (--other-accounts); connected as a viewer",
                                           h.role == Role::Editor ? "editing" : "controlling")});
    } else if (role == Role::Editor && !local) {
        // Editing from another computer is refused whatever `allow_lan_controllers` says; that
        // switch only matters for controllers, in the next branch.
        role = Role::Viewer;
        send_to(id, msg::Error{"editing is only possible from this computer; connected as a viewer"});
    } else if (role == Role::Controller && !local && !allow_lan_controllers) {
        role = Role::Viewer;
        send_to(id, msg::Error{"controlling is only possible from this computer unless the server "
                               "allows it; connected as a viewer"});
    }
    if (c) {
        c->role = role;
        c->name = h.client;
    }
    const std::string peer = c ? c->addr.to_string() : "";
    log(LogEntry{.text = fmt::format("{} connected as {} from {} (protocol {})", h.client,
                                     protocol::role_label(role), peer, h.version),
                 .key = "log-connected",
                 .args = {{"client", h.client},
                          {"role", std::string(protocol::role_label(role))},
                          {"peer", peer},
                          {"version", fmt::format("{}", h.version)}}});
    // Tests the role as settled above, not the one asked for, so a controller lowered to viewer
    // cannot change the speed. The log shows the factor after clamping.
    if (role == Role::Controller && h.time_factor) {
        time_factor = clamp_factor(*h.time_factor);
        log(LogEntry{.text = fmt::format("{} runs {}x as fast: so does the simulation", h.client,
                                         factor_text(time_factor)),
                     .key = "log-time-factor",
                     .args = {{"client", h.client}, {"factor", factor_text(time_factor)}}});
    }
    // The Welcome goes first, then the power state of every interface the simulator lists, then
    // the sensors, so the client knows the present state without asking.
    send_to(id, msg::Welcome{.layout_name = shown_text(sim->layout().name)});
    for (const auto &[iface, on] : sim->power_map())
        send_to(id, msg::Power{on, protocol::PowerReason::connect, iface});
    send_to(id, sensor_snapshot());
}

void SimServer::on_sim_control(const protocol::SimAction &a) {
    std::visit(
        [&](const auto &x) {
            using A = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<A, act::Play>) {
                play();
            } else if constexpr (std::is_same_v<A, act::Pause>) {
                running = false;
            } else if constexpr (std::is_same_v<A, act::Step>) {
                // Set, not added: a Step of 10 while 40 ticks are pending leaves 10, and a Step of
                // 0 drops what was pending and runs nothing. Larger requests are cut to
                // `kMaxStepTicks`.
                pending_step = std::min<u64>(x.ticks, kMaxStepTicks);
                if (pending_step > 0)
                    run_step_slice();
            } else if constexpr (std::is_same_v<A, act::TimeFactor>) {
                time_factor = clamp_factor(x.factor);
            } else {
                // Both are replaced together: the kinds of an earlier action do not add up with
                // the new ones.
                pause_on_observer = x.enabled;
                observed_kinds = x.kinds;
            }
        },
        a);
}

void SimServer::on_registry(u64 id, ctl::Registry r) {
    auto it = registries.find(r.kind);
    // Items equal to those held change nothing: no new revision and no log line, so a controller
    // may repeat its registry freely.
    if (it != registries.end() && it->second == r.items)
        return;
    // Only a new kind can meet the limit; a kind already held is still updated when the table is
    // full.
    if (it == registries.end() && registries.size() >= kMaxRegistryKinds)
        return send_to(id, msg::Error{fmt::format("too many registry kinds ({})", kMaxRegistryKinds)});
    // Counted, and the kind copied, before both are moved into the map, as the log line below
    // needs them. Items that are no array count as 0.
    std::size_t n = r.items.is_array() ? r.items.as_array().size() : 0;
    std::string kind = r.kind;
    registries[std::move(r.kind)] = std::move(r.items);
    ++registry_revision;
    log(LogEntry{.text = fmt::format("controller registry: {} {}", n, kind),
                 .key = "log-registry",
                 .args = {{"n", std::to_string(n)}, {"kind", kind}}});
}

void SimServer::on_edit(u64 id, ctl::Edit e) {
    // With a host, the request is only queued under the client's id and `request_id`, and no
    // result is sent from here. Otherwise the session applies it and the answer goes out at the
    // end of this method.
    if (forward_to_host)
        return push_host_request(host::Edit{id, std::move(e.command), e.propose, e.request_id});
    if (!session)
        return send_edit_result(id, e.request_id, fail(kNoPlan));
    auto applied = session->apply(e.command);
    if (!applied.ok())
        return send_edit_result(id, e.request_id, applied.take_error());
    // The edit stands in the session; the editor is told when the
    // simulator could not take it and runs the plan from before.
    if (applied->plan_changed)
        if (auto refused = reload())
            warn_not_simulated(applied->reply, *refused, "edit");
    // Sent only after `reload`, since a warning has to be in the reply before it leaves.
    send_edit_result(id, e.request_id, std::move(applied->reply));
}

void SimServer::on_history(u64 id, ctl::History h) {
    if (forward_to_host)
        return push_host_request(host::History{id, std::move(h.action), h.request_id, h.propose});
    if (!session)
        return send_edit_result(id, h.request_id, fail(kNoPlan));
    auto r = session->history(h.action);
    // A failed action and "save" leave the simulator's plan as it is, and without `builder_` there
    // is nothing to build a new one with: the session's result is then the whole answer.
    if (!r.ok() || h.action == "save" || !builder_)
        return send_edit_result(id, h.request_id, std::move(r));
    // Built before the answer, so that it can say when the simulator could
    // not take the plan; put in place after it.
    auto built = build_from_session();
    // The undo or redo stands in the session even when the build fails; the reply then carries the
    // reason and nothing is installed.
    if (!built.ok())
        warn_not_simulated(*r, built.error(), h.action);
    send_edit_result(id, h.request_id, std::move(r));
    if (built.ok())
        install(std::move(*built));
}

void SimServer::on_select(u64 id, ctl::Select s) {
    const ClientSlot *c = slot(id);
    std::string from = c ? c->name : "";
    // Unlike `on_edit`, this goes on after the host has its request, as the other clients must
    // hear of the selection too. The host therefore gets copies, and only the broadcast below
    // moves the ids and the hover out of `s`.
    if (forward_to_host)
        push_host_request(host::Select{id, s.ids, s.hover, s.look_at});
    broadcast_if_room(msg::Selection{std::move(s.ids), std::move(s.hover), s.look_at, std::move(from)}, id);
}

} // namespace cv::server
