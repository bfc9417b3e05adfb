/*
 * Keeps the registries announced by connected controllers, follows their addresses into the
 * layout, and runs a send of the plan to those controllers. take_registries brings in new
 * registries and stores them in a snapshot; layout_opened falls back to that snapshot until live
 * ones have come. start_send opens an exchange and notes which clients it reached. take_answers
 * must then be called again and again: it drains the server's answers, sends the follow-up
 * requests and ends the exchange when it is finished or has timed out.
 */
#include "cv/orvinta/link.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cv/orvinta/snapshot.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

json::Value registries_from(const std::map<std::string, json::Value> &held) {
    json::Object o;
    o.reserve(held.size());
    for (const auto &[kind, items] : held)
        o.push_back({json::Key(kind), items});
    return json::Value(std::move(o));
}

// A value that is no object counts as empty too, so a null or an array does not reach a snapshot.
bool empty_object(const json::Value &v) { return !v.is_object() || v.as_object().empty(); }

// One slot per vehicle, in file order, with nullopt for whatever is not a locomotive. Two lists
// taken before and after a call therefore differ as soon as one uuid is set, changed or cleared.
std::vector<std::optional<std::string>> loco_uuids(const TrainsFile &t) {
    std::vector<std::optional<std::string>> out;
    out.reserve(t.vehicles.size());
    for (const Vehicle &v : t.vehicles) {
        const auto *spec = std::get_if<LocoSpec>(&v.kind);
        out.push_back(spec ? spec->ov_id : std::nullopt);
    }
    return out;
}

// Why nothing reached Orvinta, and where the user connects it: the address
// the simulator listens on.
std::string not_connected_text(const server::SimServer &srv) {
    if (srv.listen_addr)
        return fmt::format(
            "Orvinta is not connected: in Orvinta, add a Corvane Simulator central at {}",
            srv.listen_addr->to_string());
    return "Orvinta is not connected, and the simulator listens on no port for it to connect to";
}

} // namespace

Followed Link::follow(const Layout &layout) const {
    Followed out;
    // Only sensors, switches and turntables are followed: without any in
    // the registry the layout is not copied (on a club plan the copy alone
    // outlasts the frame that opens it).
    if (registry.sensors.empty() && registry.switches.empty() && registry.turntables.empty())
        return out;
    Layout copy = layout;
    out.counts = follow_ov_addresses(copy, registry);
    if (out.counts.any())
        out.layout = std::move(copy);
    return out;
}

std::optional<RegistriesTaken> Link::take_registries(const server::SimServer &srv, const Layout &layout,
                                                     const std::optional<std::filesystem::path> &layout_path) {
    if (srv.registry_revision == revision_seen)
        return std::nullopt;
    revision_seen = srv.registry_revision;
    registries = registries_from(srv.registries);
    registry = OvRegistry::from_json(registries);
    live = true;
    RegistriesTaken out;
    // Empty registries are not saved, so they cannot replace a useful snapshot from an earlier
    // connection. A failed save is only reported: the registries in memory are in use already, and
    // the following still takes place.
    if (layout_path && !empty_object(registries)) {
        const std::filesystem::path path = snapshot_path(*layout_path);
        if (Status st = save_snapshot(path, SnapshotFile{kSnapshotFormatVersion, registries}); !st.ok())
            out.snapshot_error = std::pair{path, st.error()};
    }
    out.followed = follow(layout);
    return out;
}

Followed Link::layout_opened(const Layout &layout, const std::filesystem::path &layout_path) {
    // Live registries outrank the file. Without them both fields are replaced even if the snapshot
    // cannot be read, or the registries of the plan opened before would carry over to this one.
    if (!live) {
        auto file = read_snapshot(snapshot_path(layout_path));
        registries = file.ok() ? std::move(file->registries) : json::Value(json::Object{});
        registry = OvRegistry::from_json(registries);
    }
    return follow(layout);
}

Status Link::layout_saved(const std::filesystem::path &layout_path) const {
    if (empty_object(registries))
        return {};
    return save_snapshot(snapshot_path(layout_path), SnapshotFile{kSnapshotFormatVersion, registries});
}

void Link::send_requests(server::SimServer &srv, std::vector<BusRequest> requests) {
    for (const BusRequest &r : requests)
        for (u64 id : srv.send_bus_request_reached(r.topic, r.payload))
            reached_.insert(id);
}

Result<SendStarted> Link::start_send(server::SimServer &srv, const Layout &layout, TrainsFile &trains, bool draw,
                                     server::Clock::time_point now, std::optional<WaitingReply> reply) {
    if (sending())
        return fail("a send to the Dispatcher is under way");
    if (layout.blocks.empty())
        return fail("the plan has no blocks yet");
    const bool connected = std::any_of(srv.clients.begin(), srv.clients.end(), [](const server::ClientSlot &c) {
        return c.role == protocol::Role::Controller;
    });
    if (!connected)
        return fail(not_connected_text(srv));
    // Read before dispatch::send, so that uuids it sets show in the comparison below. If it fails,
    // the macro returns with the previous dispatch, reached_ and stale_ untouched.
    const std::vector<std::optional<std::string>> before = loco_uuids(trains);
    CV_ASSIGN_OR_RETURN(dispatch::Started started, dispatch::send(layout, trains, registry, registries, draw));

    // What the send being replaced still waits for is owed by the
    // controllers it reached: those answers are its own.
    if (dispatch)
        for (const auto &[rid, items] : dispatch->pending)
            for (u64 client : reached_)
                ++stale_[{client, rid}];
    // Must come after the count above, which still needs the old clients, and before
    // send_requests, which fills the set anew.
    reached_.clear();
    dispatch = std::move(started.dispatch);
    waiting = reply;
    last_answer_ = now;
    send_requests(srv, std::move(started.requests));
    SendStarted out;
    out.trains_changed = loco_uuids(trains) != before;
    // No request got through, so no answer can come, and the dispatch is dropped now rather than
    // left to time out. The waiting reply is dropped unanswered; reached_none tells the caller.
    if (reached_.empty()) {
        out.reached_none = true;
        dispatch.reset();
        waiting.reset();
    }
    return out;
}

AnswersTaken Link::take_answers(server::SimServer &srv, Layout &layout, TrainsFile &trains,
                                server::Clock::time_point now) {
    AnswersTaken out;
    const bool was_sending = sending();
    // A controller that left owes nothing any more.
    std::erase_if(stale_, [&](const auto &entry) {
        return std::none_of(srv.clients.begin(), srv.clients.end(),
                            [&](const server::ClientSlot &c) { return c.id == entry.first.first; });
    });
    while (!srv.bus_responses.empty()) {
        server::BusAnswer answer = std::move(srv.bus_responses.front());
        srv.bus_responses.pop_front();
        const json::Value *rid = detail::string_member(answer.payload, "request_id");
        if (rid) {
            auto stale = stale_.find({answer.client, std::string(rid->as_string())});
            if (stale != stale_.end()) {
                // Request ids repeat from send to send, so the count decides. If client 7 still
                // owes one "cv-send-locos", its first answer takes 1 to 0 and is skipped; the
                // second belongs to the current send.
                if (--stale->second == 0)
                    stale_.erase(stale);
                continue;
            }
        }
        if (!dispatch || !reached_.count(answer.client) || !dispatch->awaits(answer.payload))
            continue;
        const bool locos = rid && rid->as_string() == "cv-send-locos";
        const std::vector<std::optional<std::string>> before =
            locos ? loco_uuids(trains) : std::vector<std::optional<std::string>>{};
        std::vector<BusRequest> next =
            dispatch::on_bus_response(*dispatch, layout, trains, registry, answer.topic, answer.payload);
        if (locos && loco_uuids(trains) != before)
            out.trains_changed = true;
        ++out.handled;
        last_answer_ = now;
        send_requests(srv, std::move(next));
    }
    // The time runs from the last accepted answer, not from the start, so a long send lives on
    // while answers arrive. The pending ids stay, and a later start_send counts their late answers
    // as stale.
    if (sending() && now - last_answer_ >= kAnswerTimeout) {
        std::vector<std::string> ids;
        for (const auto &[id, items] : dispatch->pending)
            ids.push_back(id);
        dispatch->log.push_back(fmt::format("no answer from the Dispatcher for {} s: {}",
                                            std::chrono::duration_cast<std::chrono::seconds>(kAnswerTimeout).count(),
                                            detail::join(ids, ", ")));
        dispatch->refused = true;
        dispatch->stage = Stage::finished;
    }
    if (was_sending && !sending()) {
        json::Array log;
        for (const std::string &line : dispatch->log)
            log.push_back(json::Value(line));
        SendEnded ended;
        ended.refused = dispatch->refused;
        ended.result = detail::obj({{"log", json::Value(std::move(log))},
                                    {"refused_some", json::Value(dispatch->refused)},
                                    {"sent", json::Value(true)}});
        if (waiting) {
            srv.send_edit_result(waiting->client, waiting->request_id, ended.result);
            waiting.reset();
        }
        out.ended = std::move(ended);
    }
    return out;
}

} // namespace cv::ov
