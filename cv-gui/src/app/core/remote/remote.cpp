// The editor's side of the server's editor clients: each queued request is
// carried out on the open plan as the user's own action would be, and the
// client is answered; the long plan queries are answered later, from the
// query worker. Failures are told to the client only.

#include "app/core/remote/remote.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/core/check_worker.hpp"
#include "app/core/remote/query_worker.hpp"
#include "app/core/remote/ready_answers.hpp"
#include "app/core/remote/sim_worker.hpp"
#include "app/core/remote/view_answers.hpp"
#include "app/core/texts.hpp"
#include "app/run/sim_steps.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/findings.hpp"
#include "cv/edit/routines.hpp"
#include "cv/edit/vehicles.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/geom.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/geometry_answer.hpp"
#include "cv/server/queries.hpp"

namespace cv::gui::remote {

namespace {

namespace host = server::host;

bool is_set_vehicles(const json::Value &command) {
    if (!command.is_object())
        return false;
    const json::Value *op = command.find("op");
    return op && op->is_string() && op->as_string() == "set_vehicles";
}

bool client_on_this_computer(const App &ed, std::uint64_t client) {
    const auto &clients = ed.sim_server->clients;
    auto it = std::find_if(clients.begin(), clients.end(),
                           [&](const server::ClientSlot &c) { return c.id == client; });
    return it != clients.end() && it->addr.on_this_computer();
}

// `set_vehicles` on the editor's trains file; the flags follow a change.
Result<json::Value> change_vehicles(App &ed, const json::Value &request) {
    auto changed = edit::set_vehicles(ed.trains, request);
    if (!changed)
        return changed.take_error();
    if (!changed->changed_ids.empty()) {
        ed.trains_dirty = true;
        ed.sim_stale = true;
        ed.vehicles_stale = true;
    }
    return edit::reply_json(*changed);
}

bool client_connected(const App &ed, std::uint64_t client) {
    const auto &clients = ed.sim_server->clients;
    return std::any_of(clients.begin(), clients.end(),
                       [&](const server::ClientSlot &c) { return c.id == client; });
}

bool answers_wait(const App &ed, std::uint64_t client) {
    return std::any_of(ed.waiting_answers.begin(), ed.waiting_answers.end(),
                       [&](const WaitingAnswer &w) { return w.client == client; });
}

// A message to the client, after its answers that wait.
void answer(App &ed, std::uint64_t client, protocol::ServerMsg message) {
    if (!answers_wait(ed, client))
        return ed.sim_server->send_to(client, message);
    WaitingAnswer w;
    w.client = client;
    w.message = std::move(message);
    ed.waiting_answers.push_back(std::move(w));
}

// The same for a line made already.
void answer_line(App &ed, std::uint64_t client, std::string line) {
    if (!answers_wait(ed, client))
        return ed.sim_server->send_line(client, std::move(line));
    WaitingAnswer w;
    w.client = client;
    w.line = std::make_shared<const std::string>(std::move(line));
    ed.waiting_answers.push_back(std::move(w));
}

// The proposal shown to the user, and its proposer told that it waits; a
// proposal it replaces is answered as replaced.
void offer(App &ed, EditProposal p) {
    if (ed.proposal)
        answer_edit(ed, ed.proposal->client, ed.proposal->request_id,
                    fail(std::string(ed.proposal->client == p.client ? kReplaced : kReplacedByOther)));
    const std::uint64_t client = p.client;
    const std::optional<std::uint64_t> request_id = p.request_id;
    json::Value waiting = waiting_answer(p);
    ed.proposal = std::move(p);
    answer_edit(ed, client, request_id, std::move(waiting));
}

// The command tried on a copy of the plan: its outcome, and the lines of
// the edges it would add.
struct Trial {
    edit::EditOutcome outcome;
    std::vector<std::vector<Vec2>> preview;
};
Result<Trial> try_on_copy(const App &ed, const edit::EditCommand &command) {
    Layout copy = ed.layout();
    std::set<std::string> before;
    for (const Edge &e : copy.edges)
        before.insert(e.id);
    auto outcome =
        edit::apply_command(copy, ed.session.library(), ed.session.extensions(), command);
    if (!outcome)
        return std::move(outcome).take_error();
    Trial t{std::move(*outcome), {}};
    for (const Edge &e : copy.edges)
        if (!before.contains(e.id))
            t.preview.push_back(sample_points(e.geometry, kPreviewStep));
    return t;
}

// A proposal of an edit command: tried on a copy for its title and the
// preview of the track it would add; the layout stays. The request is
// answered when the user accepts or rejects it, so the proposer learns the
// outcome under its own request id.
Status propose(App &ed, const host::Edit &req, edit::EditCommand command) {
    auto trial = try_on_copy(ed, command);
    if (!trial)
        return std::move(trial).take_error();
    EditProposal p;
    p.client = req.client;
    p.request_id = req.request_id;
    p.change = std::move(command);
    p.title = issue_text(trial->outcome.key, trial->outcome.args, trial->outcome.label);
    p.name = trial->outcome.label;
    p.preview = std::move(trial->preview);
    p.tried_at = ed.layout_revision;
    offer(ed, std::move(p));
    return {};
}

void on_edit(App &ed, const host::Edit &req) {
    if (std::optional<std::string> refused = ed.opening_refusal())
        return answer_edit(ed, req.client, req.request_id, fail(std::move(*refused)));
    if (is_set_vehicles(req.command)) {
        if (!req.propose)
            return answer_edit(ed, req.client, req.request_id, change_vehicles(ed, req.command));
        // A proposal like any other: checked on a copy of the trains now,
        // carried out only when accepted.
        TrainsFile trial = ed.trains;
        auto tried = edit::set_vehicles(trial, req.command);
        if (!tried)
            return answer_edit(ed, req.client, req.request_id, tried.take_error());
        EditProposal p;
        p.client = req.client;
        p.request_id = req.request_id;
        p.tried_at = ed.layout_revision;
        p.change = VehiclesChange{req.command};
        p.title = i18n::tr("prop-vehicles", {{"n", tried->changed_ids.size()}});
        p.name = "Change vehicles";
        offer(ed, std::move(p));
        return;
    }
    auto command = edit::EditCommand::from_json(req.command);
    if (!command)
        return answer_edit(ed, req.client, req.request_id, std::move(command).take_error());
    if (req.propose) {
        if (auto st = propose(ed, req, std::move(*command)); !st.ok())
            answer_edit(ed, req.client, req.request_id, st.take_error());
        return;
    }
    answer_edit(ed, req.client, req.request_id, apply_edit(ed, *command));
}

// The layout's path, and the trains' when they had changes the save wrote.
Result<json::Value> save(App &ed) {
    const bool trains_changed = ed.trains_dirty;
    if (auto st = ed.save_for_client(); !st.ok())
        return st.take_error();
    auto path_of = [](const std::optional<Path> &p) {
        return p ? json::Value(p->string()) : json::Value(nullptr);
    };
    json::Object reply = json::make_object({{"saved", path_of(ed.layout_path())}});
    if (trains_changed)
        reply.push_back({json::Key("trains_saved"), path_of(ed.trains_path)});
    return json::Value(std::move(reply));
}

// The label of the step an undo or redo would take; none when there is
// nothing to take.
std::optional<std::string> next_step_label(const App &ed, std::string_view action) {
    std::vector<std::string> labels =
        action == "undo" ? ed.session.undo_labels() : ed.session.redo_labels();
    if (labels.empty())
        return std::nullopt;
    return std::move(labels.back());
}

// An undo or redo proposed: nothing is taken back until the user accepts,
// and then only the step it names.
void propose_step(App &ed, const host::History &req) {
    std::optional<std::string> label = next_step_label(ed, req.action);
    if (!label)
        return answer_edit(ed, req.client, req.request_id,
                           fail(req.action == "undo" ? "nothing to undo" : "nothing to redo"));
    const bool undo = req.action == "undo";
    EditProposal p;
    p.client = req.client;
    p.request_id = req.request_id;
    p.title = i18n::tr(undo ? "prop-undo" : "prop-redo", {{"what", *label}});
    p.name = fmt::format("{} {}", undo ? "Undo" : "Redo", *label);
    p.tried_at = ed.layout_revision;
    p.change = HistoryStep{req.action, std::move(*label), ed.edit_count};
    offer(ed, std::move(p));
}

// Why a proposed undo or redo no longer applies: a step was made, undone
// or redone since, so that it would take another one.
std::optional<std::string> step_gone(const App &ed, const HistoryStep &h) {
    if (ed.edit_count == h.edit_count)
        return std::nullopt;
    return h.action == "undo" ? fmt::format("\"{}\" is no longer the last step to undo", h.label)
                              : fmt::format("\"{}\" is no longer the next step to redo", h.label);
}

void on_history(App &ed, const host::History &req) {
    // A save would write the plan going over its file, and a send give the
    // dispatcher what it holds.
    if (std::optional<std::string> refused = ed.opening_refusal())
        return answer_edit(ed, req.client, req.request_id, fail(std::move(*refused)));
    if ((req.action == "undo" || req.action == "redo") && req.propose)
        return propose_step(ed, req);
    Result<json::Value> reply = fail("unknown action " + req.action);
    if (req.action == "undo" || req.action == "redo") {
        const std::string status = ed.status;
        reply = req.action == "undo" ? ed.undo() : ed.redo();
        if (!reply)
            ed.status = status;
    } else if (req.action == "save") {
        reply = save(ed);
    } else if (req.action.starts_with("send_to_dispatcher")) {
        const std::optional<ov::WaitingReply> before = ed.ov_link.waiting;
        const std::string status = ed.status;
        Status sent = send_to_dispatcher(ed.orvinta_state(), ed, req.action == "send_to_dispatcher:draw",
                                         ov::WaitingReply{req.client, req.request_id});
        if (!sent.ok()) {
            // As for a failed edit, the refusal is the client's alone.
            reply = fail(sent.error());
            ed.status = status;
        } else {
            // The answer comes when the send ends; a client still waiting
            // for an earlier one is told it will not get it.
            if (before && ed.ov_link.waiting && *before != *ed.ov_link.waiting)
                answer_edit(ed, before->client, before->request_id, fail(std::string(kReplacedSend)));
            return;
        }
    }
    answer_edit(ed, req.client, req.request_id, std::move(reply));
}

// The clients' simulator copied, for its geometry off the frame; none for
// a simulator of another kind, which answers on the frame.
std::unique_ptr<server::Simulator> sim_copy(const server::Simulator &s) {
    const auto *core = dynamic_cast<const server::CoreSim *>(&s);
    return core ? std::make_unique<server::CoreSim>(core->core()) : nullptr;
}

// The view worker's answers, each to its client while connected.
void deliver_view_answers(App &ed) {
    for (ViewAnswers::Answer &a : ed.view_answers->take()) {
        if (!client_connected(ed, a.client))
            continue;
        if (!answers_wait(ed, a.client)) {
            ed.sim_server->send_line(a.client, *a.line);
            continue;
        }
        WaitingAnswer w;
        w.client = a.client;
        w.line = std::move(a.line);
        ed.waiting_answers.push_back(std::move(w));
    }
}

// "geometry" and "model", which any viewer may ask, anywhere: answered
// from the view worker.
void on_view_query(App &ed, const host::Query &req) {
    ViewAnswers &views = *ed.view_answers;
    if (req.what == "model")
        return views.model(req.client, req.args);
    server::SimServer &srv = *ed.sim_server;
    const server::Simulator &s = *srv.sim;
    auto ask = server::geometry_ask(req.args, req.since, req.limit);
    if (!ask.ok())
        return answer(ed, req.client,
                      protocol::ServerMsg(protocol::msg::QueryResult{
                          req.what, server::error_object(std::move(ask).error())}));
    if (!dynamic_cast<const server::CoreSim *>(&s)) {
        // A simulator of another kind answers on the frame, its parts kept
        // by nobody.
        server::GeometryParts parts;
        return answer_line(ed, req.client,
                           parts.answer(&s, *ask, std::chrono::steady_clock::now(), server::kMaxQueuedOut).line);
    }
    auto slot = std::find_if(srv.clients.begin(), srv.clients.end(),
                             [&](const server::ClientSlot &c) { return c.id == req.client; });
    if (slot == srv.clients.end())
        return;
    const ViewAnswers::SimState now{&s, s.tick_count(), s.events().size(), srv.layout_revision};
    views.geometry(req.client, slot->addr.account(), *ask, now, [&] { return sim_copy(s); });
    // A line made already goes out with this frame.
    deliver_view_answers(ed);
}

void on_query(App &ed, const host::Query &req) {
    if (req.what == "geometry" || req.what == "model")
        return on_view_query(ed, req);
    json::Value data;
    std::optional<std::filesystem::path> folder;
    if (ed.layout_path())
        folder = ed.layout_path()->parent_path().empty() ? Path(".")
                                                          : ed.layout_path()->parent_path();
    if (!client_on_this_computer(ed, req.client)) {
        data = json::make_object({{"error", json::Value(std::string(kNotLocal))}});
    } else if (is_long_query(req.what)) {
        QueryWorker &worker = *ed.query_worker;
        if (auto running = worker.busy_with(req.client)) {
            data = json::make_object({{"error", json::Value(busy_text(*running))}});
        } else {
            // The copy is the plan of this moment: the answer stays its own
            // when the plan changes or is replaced before it comes.
            (void)worker.start(req.client, req.what, req.args, ed.layout(), ed.trains,
                               std::move(folder));
            return;
        }
    } else {
        data = answer_plan_query(ed.session.library(), ed.session.extensions(),
                                 ed.sim_server->services(), req.what, req.args,
                                 QueryPlan{ed.layout(), ed.trains, folder});
    }
    answer(ed, req.client, protocol::ServerMsg(protocol::msg::QueryResult{req.what, std::move(data)}));
}

// The worker's answers, each to its client; the waiting queries of clients
// that have gone are dropped.
void deliver_answers(App &ed) {
    QueryWorker &worker = *ed.query_worker;
    if (worker.unanswered() == 0)
        return;
    server::SimServer &srv = *ed.sim_server;
    worker.drop_waiting([&](std::uint64_t client) {
        return std::none_of(srv.clients.begin(), srv.clients.end(),
                            [&](const server::ClientSlot &c) { return c.id == client; });
    });
    for (QueryWorker::Answer &a : worker.take_answers())
        answer(ed, a.client,
               protocol::ServerMsg(protocol::msg::QueryResult{std::move(a.what), std::move(a.data)}));
}

void on_select(App &ed, const host::Select &req) {
    const Layout &l = ed.layout();
    auto edge = [&](const std::string &id) -> const Edge * {
        auto it =
            std::find_if(l.edges.begin(), l.edges.end(), [&](const Edge &e) { return e.id == id; });
        return it == l.edges.end() ? nullptr : &*it;
    };
    std::set<std::string> kept;
    for (const std::string &id : req.ids)
        if (edge(id))
            kept.insert(id);
    ed.selected_edges = edit::transform::expand_to_pieces(l, kept);
    if (req.look_at && !req.ids.empty())
        if (const Edge *first = edge(req.ids.front())) {
            const Vec3 p = first->point_3d_at(first->length_mm / 2);
            ed.centre_on = Vec2{p.x, p.y};
        }
}

} // namespace

Result<json::Value> apply_edit(App &ed, const edit::EditCommand &command) {
    const std::string status = ed.status;
    auto outcome = ed.apply(command);
    if (!outcome) {
        ed.status = status;
        return std::move(outcome).take_error();
    }
    json::Value reply = edit::reply_json_without_problems(ed.session, *outcome);
    ed.keep_reported_pieces(reply);
    return reply;
}

void answer_edit(App &ed, std::uint64_t client, std::optional<std::uint64_t> request_id,
                 Result<json::Value> result, bool accepted) {
    WaitingAnswer w;
    w.client = client;
    w.request_id = request_id;
    w.accepted = accepted;
    // The checks of the plan as it is now run on their worker: the problem
    // list is taken from that run rather than worked out again here.
    if (result && edit::wants_problems(*result) && client_connected(ed, client)) {
        w.revision = ed.layout_revision;
        w.trains_found = edit::trains_findings(ed.layout(), ed.trains);
        ed.check_worker->want(ed.layout_revision);
    } else if (!answers_wait(ed, client)) {
        if (result && accepted)
            result = json::Value(json::make_object({
                {"accepted", json::Value(true)},
                {"result", std::move(*result)},
            }));
        return ed.sim_server->send_edit_result(client, request_id, std::move(result));
    }
    w.result = std::move(result);
    ed.waiting_answers.push_back(std::move(w));
}

void send_waiting_answers(App &ed) {
    auto &waiting = ed.waiting_answers;
    while (!waiting.empty()) {
        WaitingAnswer &w = waiting.front();
        // Not before the clients were told of that plan: a client that asks
        // after its answer gets the plan with its edit in it.
        if (w.revision && *w.revision > ed.published_revision)
            return;
        if (w.revision) {
            std::optional<std::vector<Issue>> found = ed.check_worker->wanted(*w.revision);
            if (!found)
                return;
            edit::put_trains_findings(*found, std::move(w.trains_found));
            edit::put_problems(*w.result, *found);
        }
        if (w.line) {
            ed.sim_server->send_line(w.client, *w.line);
        } else if (w.message) {
            ed.sim_server->send_to(w.client, *w.message);
        } else {
            if (w.result && w.accepted)
                w.result = json::Value(json::make_object({
                    {"accepted", json::Value(true)},
                    {"result", std::move(*w.result)},
                }));
            ed.sim_server->send_edit_result(w.client, w.request_id, std::move(w.result));
        }
        waiting.pop_front();
    }
}

void send_ready_answers(App &ed) {
    auto &waiting = ed.waiting_answers;
    if (waiting.empty() || (ed.sim_steps && ed.sim_steps->busy()))
        return;
    if (const std::optional<std::uint64_t> revision = waiting.front().revision;
        revision && *revision > ed.published_revision) {
        const std::optional<std::uint64_t> built = ed.sim_worker->built_for_clients();
        if (!built || *built < *revision || !ed.check_worker->wanted_in(*revision))
            return;
        // Told as `App::take_built_sim` would tell them when it takes it.
        ed.sim_worker->tell_clients_built();
        ed.published_revision = *built;
        ed.sim_server->notify_layout_changed();
    }
    send_waiting_answers(ed);
}

void handle_requests(App &ed, std::chrono::nanoseconds budget) {
    send_waiting_answers(ed);
    deliver_answers(ed);
    deliver_view_answers(ed);
    auto &queue = ed.sim_server->host_requests;
    const auto start = std::chrono::steady_clock::now();
    // The longest request so far this frame: the next one is started only
    // when one as long would still end within the budget.
    std::chrono::nanoseconds longest{0};
    bool first = true;
    while (!queue.empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (!first && now - start + longest > budget) {
            ed.platform.repaint_after(std::chrono::milliseconds(0));
            return;
        }
        first = false;
        server::HostRequest req = std::move(queue.front());
        queue.pop_front();
        std::visit(
            [&](const auto &r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, host::Edit>)
                    on_edit(ed, r);
                else if constexpr (std::is_same_v<R, host::History>)
                    on_history(ed, r);
                else if constexpr (std::is_same_v<R, host::Query>)
                    on_query(ed, r);
                else
                    on_select(ed, r);
            },
            req);
        longest =
            std::max(longest, std::chrono::nanoseconds(std::chrono::steady_clock::now() - now));
    }
}

void retry_proposal(App &ed) {
    if (!ed.proposal)
        return;
    EditProposal &p = *ed.proposal;
    // Looked at every time: a step can be made without the plan changing.
    if (const auto *step = std::get_if<HistoryStep>(&p.change)) {
        const bool was_stale = p.stale.has_value();
        p.stale = step_gone(ed, *step);
        if (p.stale.has_value() != was_stale)
            answer_edit(ed, p.client, p.request_id, waiting_answer(p));
        return;
    }
    if (p.tried_at == ed.layout_revision)
        return;
    p.tried_at = ed.layout_revision;
    const auto *command = std::get_if<edit::EditCommand>(&p.change);
    if (!command)
        return; // the trains file, which no plan edit changes
    const bool was_stale = p.stale.has_value();
    auto trial = try_on_copy(ed, *command);
    if (trial) {
        p.preview = std::move(trial->preview);
        p.stale.reset();
    } else {
        p.preview.clear();
        p.stale = trial.error();
    }
    if (p.stale.has_value() != was_stale)
        answer_edit(ed, p.client, p.request_id, waiting_answer(p));
}

json::Value waiting_answer(const EditProposal &p) {
    json::Object o = json::make_object({
        {"proposed", json::Value(true)},
        {"name", json::Value(p.name)},
        {"waiting_for", json::Value(std::string(kWaitingFor))},
    });
    if (p.stale)
        json::set_member(o, "stale", json::Value(*p.stale));
    return json::Value(std::move(o));
}

bool viewers_may_ask(const App &ed) {
    return ed.viewer_process.has_value() || !ed.sim_server->clients.empty();
}

json::Object state_members_as_polled(App &ed) {
    server::SimServer &srv = *ed.sim_server;
    const bool was_running = std::exchange(srv.running, srv.running && ed.run_mode);
    json::Object members = srv.state_members();
    srv.running = was_running;
    return members;
}

} // namespace cv::gui::remote

namespace cv::gui {

void App::accept_proposal() {
    if (!proposal)
        return;
    EditProposal p = std::move(*proposal);
    proposal.reset();
    Result<json::Value> result = fail("");
    if (const auto *vehicles = std::get_if<VehiclesChange>(&p.change)) {
        result = remote::change_vehicles(*this, vehicles->request);
    } else if (const auto *step = std::get_if<HistoryStep>(&p.change)) {
        if (std::optional<std::string> gone = remote::step_gone(*this, *step)) {
            result = fail(std::move(*gone));
        } else {
            const std::string before = status;
            result = step->action == "undo" ? undo() : redo();
            if (!result)
                status = before;
        }
    } else {
        result = remote::apply_edit(*this, std::get<edit::EditCommand>(p.change));
    }
    if (!result)
        status = i18n::tr("prop-accept-failed", {{"reason", result.error()}});
    remote::answer_edit(*this, p.client, p.request_id, std::move(result), true);
}

void App::reject_proposal() {
    if (!proposal)
        return;
    const EditProposal p = std::move(*proposal);
    proposal.reset();
    remote::answer_edit(*this, p.client, p.request_id, fail(std::string(remote::kRejected)));
}

void App::set_share_network(bool on) {
    share_network = on;
    const auto colon = listen_address.rfind(':');
    const std::string port = colon == std::string::npos ? "" : listen_address.substr(colon + 1);
    sim_server->stop_listening();
    listen_address = (on ? "0.0.0.0:" : "127.0.0.1:") + port;
    start_listener();
}

} // namespace cv::gui
