// Orvinta's answers to a send: the uuids of what it made go into the plan,
// its refusals into the log, and the last answer of a stage starts the next.

#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/drawing.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

using json::Value;

constexpr std::string_view kPanelName = "Corvane";

// A null `v` gives null, so a missing `result` member can be passed in unchecked. A value of
// another kind at the path counts as absent too.
const Value *string_at(const Value *v, std::initializer_list<std::string_view> path) {
    if (!v)
        return nullptr;
    const Value *at = detail::at_path(*v, path);
    return at && at->is_string() ? at : nullptr;
}

const Value *array_at(const Value *v, std::initializer_list<std::string_view> path) {
    if (!v)
        return nullptr;
    const Value *at = detail::at_path(*v, path);
    return at && at->is_array() ? at : nullptr;
}

// Gives 0 for a missing member and for one that is not an unsigned integer. The callers use it for
// numbers in the log only, so nothing is decided on that 0.
u64 unsigned_member(const Value &payload, std::string_view key) {
    const Value *v = payload.find(key);
    return v && v->kind() == json::Kind::UInt ? v->as_uint() : 0;
}

std::string text_member(const Value &v, std::string_view key) {
    const Value *m = detail::string_member(v, key);
    return m ? std::string(m->as_string()) : std::string();
}

// Where the uuids of one creation answer go, by the request that made it:
// to the first element with each id, as a scan would find it. The
// positions are indexed once per answer; a scan per uuid made a send's
// answers quadratic in the plan's size.
class UuidStore {
public:
    // Only the list that `rid` names is indexed; for cars and for an unknown request `at_` stays
    // empty. The map's keys are views, so the ids must not change and the lists must not be
    // resized while the store lives; `put` writes nothing but `ov_id`. `rid_` is a view as well,
    // and the caller's string has to outlive the store.
    UuidStore(Dispatch &d, Layout &l, TrainsFile &trains, std::string_view rid)
        : d_(d), l_(l), trains_(trains), rid_(rid) {
        auto id = [](const auto &x) -> const std::string & { return x.id; };
        if (rid == "cv-send-sensors")
            at_ = detail::first_positions(l.sections, id);
        else if (rid == "cv-send-switches")
            at_ = detail::first_positions(l.turnouts, id);
        else if (rid == "cv-send-signals")
            at_ = detail::first_positions(l.signals, id);
        else if (rid == "cv-send-outputs")
            at_ = detail::first_positions(l.outputs, id);
        else if (rid == "cv-send-blocks")
            at_ = detail::first_positions(l.blocks, id);
        else if (rid == "cv-send-locos")
            at_ = detail::first_positions(trains.vehicles, id);
    }

    // Car uuids are kept in the dispatch, not in the layout or the trains file. An id that is not
    // indexed is dropped. Because an unknown `rid` leaves the index empty, it returns at the
    // failed lookup, and the last branch is reached for "cv-send-locos" alone; a vehicle that is
    // not a loco stays unchanged there.
    void put(const std::string &id, const std::string &uuid) {
        if (rid_ == "cv-send-cars") {
            d_.car_uuids[id] = uuid;
            return;
        }
        const std::size_t *i = detail::lookup(at_, id);
        if (!i)
            return;
        if (rid_ == "cv-send-sensors")
            l_.sections[*i].ov_id = uuid;
        else if (rid_ == "cv-send-switches")
            l_.turnouts[*i].ov_id = uuid;
        else if (rid_ == "cv-send-signals")
            l_.signals[*i].ov_id = uuid;
        else if (rid_ == "cv-send-outputs")
            l_.outputs[*i].ov_id = uuid;
        else if (rid_ == "cv-send-blocks")
            l_.blocks[*i].ov_id = uuid;
        else if (auto *spec = std::get_if<LocoSpec>(&trains_.vehicles[*i].kind))
            spec->ov_id = uuid;
    }

private:
    Dispatch &d_;
    Layout &l_;
    TrainsFile &trains_;
    std::string_view rid_;
    std::unordered_map<std::string_view, std::size_t> at_;
};

// Results are matched to the request's items by position: the answer at index i belongs to
// `items[i]`, and all ids in that item receive the same uuid. With items {"a", "b"} and {"c"}, a
// uuid in the first result goes to a and b, and `made` rises by one, not two. Refusals of single
// items are logged and the rest still counts.
void creation_answer(Dispatch &d, Layout &l, TrainsFile &trains, const std::string &rid, const Value *result,
                     const std::vector<std::vector<std::string>> &items) {
    const Value *results = array_at(result, {"Ok", "results"});
    std::size_t made = 0;
    if (results) {
        UuidStore store(d, l, trains, rid);
        json::ArrayView list = results->as_array();
        // The shorter list sets the end, so an answer with too many or too few results never reads
        // past either one.
        for (std::size_t i = 0; i < list.size() && i < items.size(); ++i) {
            const Value *uuid = string_at(&list[i], {"Ok", "uuid"});
            const Value *message = string_at(&list[i], {"Err", "message"});
            if (uuid) {
                ++made;
                for (const std::string &id : items[i])
                    store.put(id, std::string(uuid->as_string()));
            } else if (message) {
                d.log.push_back(fmt::format("{}: {}", detail::join(items[i], ", "), message->as_string()));
                d.refused = true;
            }
        }
    }
    // Turns the request id into the word for the log: "cv-send-sensors" loses its 8 leading
    // characters and becomes "sensors".
    std::string_view tail = rid;
    while (tail.starts_with("cv-send-"))
        tail.remove_prefix(8);
    d.log.push_back(fmt::format("{}: {} made", tail, made));
}

// Expects that the caller has already taken this update out of `pending_updates`, since the loop
// below reads that map to learn whether more of the same kind are outstanding. Every answer
// without an error message counts as updated, including one with no `result`.
void update_answer(Dispatch &d, const std::string &kind, const std::string &id, const Value *result) {
    UpdateCounts &counts = d.update_counts[kind];
    if (const Value *message = string_at(result, {"Err", "message"})) {
        ++counts.refused;
        d.log.push_back(fmt::format("{}: update refused: {}", id, message->as_string()));
        // Not an end of the send, but not a clean one either: the status
        // line and the caller's reply say that something was refused.
        d.refused = true;
    } else {
        ++counts.updated;
    }
    // While another update of this kind waits, no summary is written; the last answer of the kind
    // writes the one line with both totals.
    for (const auto &[rid, entry] : d.pending_updates)
        if (entry.first == kind)
            return;
    d.log.push_back(fmt::format("{}: {} updated{}", kind, counts.updated,
                                counts.refused ? fmt::format(", {} refused", counts.refused) : std::string()));
}

// Starts the next stage once no request is pending, so an answer must be erased from `pending`
// before this is called. The stage is set before the requests are built. Stages other than these
// two give nothing: the routes stage is started by the answer to the plan, and a finished send
// stays finished when late answers empty the map.
std::vector<BusRequest> advance(Dispatch &d, Layout &l, TrainsFile &trains, const OvRegistry &r) {
    if (!d.pending.empty())
        return {};
    if (d.stage == Stage::objects) {
        d.stage = Stage::blocks_and_trains;
        return dispatch::send_blocks_and_trains(d, l, trains, r);
    }
    if (d.stage == Stage::blocks_and_trains) {
        d.stage = Stage::drawing;
        return dispatch::draw_plan(d, l);
    }
    return {};
}

} // namespace

namespace dispatch {

// An answer is recognised by its `request_id`. One that is not pending, because it is foreign or
// was already handled, changes nothing. The returned requests are the ones to send next; an empty
// list means that the send is waiting or over.
std::vector<BusRequest> on_bus_response(Dispatch &d, Layout &l, TrainsFile &trains, const OvRegistry &r,
                                        std::string_view topic, const json::Value &payload) {
    const Value *rid_value = detail::string_member(payload, "request_id");
    if (!rid_value)
        return {};
    const std::string rid(rid_value->as_string());
    auto found = d.pending.find(rid);
    if (found == d.pending.end())
        return {};
    // Moved out before the erase, which destroys the map entry. The erase itself comes before any
    // handling because `advance` tests whether `pending` is empty.
    const std::vector<std::vector<std::string>> items = std::move(found->second);
    d.pending.erase(found);

    // Told apart by topic and handled before `result` is read: the counts and problems are members
    // of the payload itself. This answer ends the send, even when it lists problems.
    if (topic == "route_generator.generated") {
        d.log.push_back(fmt::format("routes: {} made, {} kept", unsigned_member(payload, "added"),
                                    unsigned_member(payload, "kept")));
        if (const Value *problems = payload.find("problems"); problems && problems->is_array())
            for (const Value &p : problems->as_array())
                d.log.push_back(fmt::format("route problem {}: {}", text_member(p, "block"), text_member(p, "message")));
        d.stage = Stage::finished;
        return {};
    }
    const Value *result = payload.find("result");
    // An update is listed in `pending` and in `pending_updates` under the same id. It is handled
    // before the general refusal below, so that a refused update is only counted and the send goes
    // on.
    if (auto update = d.pending_updates.find(rid); update != d.pending_updates.end()) {
        const auto [kind, id] = std::move(update->second);
        d.pending_updates.erase(update);
        update_answer(d, kind, id, result);
        return advance(d, l, trains, r);
    }
    // A refusal of the whole request ends the send. Requests still pending are not cleared: their
    // answers are taken in as usual, but `advance` starts nothing more in this stage.
    if (const Value *message = string_at(result, {"Err", "message"})) {
        d.log.push_back(fmt::format("{}: refused: {}", rid, message->as_string()));
        d.refused = true;
        d.stage = Stage::finished;
        return {};
    }
    if (rid == "cv-send-plan") {
        const Value *ids = array_at(result, {"Ok", "placement_ids"});
        d.log.push_back(fmt::format("drawing: {} placements on panel \"{}\"", ids ? ids->as_array().size() : 0,
                                    kPanelName));
        // A send that has ended (timed out) is not taken up again.
        if (d.stage == Stage::finished)
            return {};
        d.stage = Stage::routes;
        // The entry must exist when the answer comes, or it would be ignored as unknown. Its item
        // list is empty because the route answer carries no uuids to hand out.
        d.pending["cv-send-routes"] = {};
        return {route_generator_request(detail::obj({{"request_id", Value("cv-send-routes")}}))};
    }
    creation_answer(d, l, trains, rid, result, items);
    return advance(d, l, trains, r);
}

} // namespace dispatch

} // namespace cv::ov
