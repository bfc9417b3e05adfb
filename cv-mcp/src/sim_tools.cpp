// The simulator tools: each asks the server afresh and reshapes its answer;
// nothing about trains or blocks is computed here.

#include <chrono>
#include <limits>
#include <utility>
#include <variant>
#include <thread>

#include <fmt/format.h>

#include "arguments.hpp"
#include "cv/sim/event.hpp"
#include "json_util.hpp"
#include "sim.hpp"
#include "tools.hpp"

namespace cv::mcp {

namespace {

// Every kind of event the simulator logs, in the order of its kind numbers.
const std::vector<std::string> &event_kinds() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (out.push_back(std::string(sim::kind_name(sim::EventKind{std::in_place_index<I>}))), ...);
        }(std::make_index_sequence<std::variant_size_v<sim::EventKind>>{});
        return out;
    }();
    return names;
}

// A kind the simulator never logs would filter out every event.
Status check_event_kinds(const json::Value &args) {
    // An empty list passes. The first unknown name ends the check, and the message lists the known
    // kinds so that the caller can correct the call without another question.
    for (const std::string &k : arg_strings(args, "kinds"))
        if (std::find(event_kinds().begin(), event_kinds().end(), k) == event_kinds().end()) {
            std::string known;
            for (const std::string &n : event_kinds())
                known += (known.empty() ? "" : ", ") + n;
            return fail(fmt::format("no event is of the kind {}; the kinds: {}", k, known));
        }
    return {};
}

Outcome state(ToolContext &ctx) { return ctx.sim.query("state", std::nullopt, std::nullopt, json::Value()); }

// The members come out in the order of `keys`. One that `from` lacks is still there, as null, so
// the answer has the same shape whatever the simulator left out.
json::Value pick(const json::Value &from, std::initializer_list<std::string_view> keys) {
    json::Object o;
    for (std::string_view k : keys)
        o.push_back({std::string(k), member_or_null(from, k)});
    return obj(std::move(o));
}

// A simulator that does not answer does not fail the overview: its error goes under "simulator",
// and the plan and the guide still follow. A plan summary that fails is left out without a word.
Outcome overview(ToolContext &ctx, const json::Value &args) {
    json::Object out;
    auto st = state(ctx);
    if (!st.ok()) {
        out.push_back({"simulator", obj({{"address", ctx.sim.address()}, {"error", st.error()}})});
    } else {
        const json::Value &s = *st;
        json::Value sim = pick(s, {"layout", "time_ms", "running", "time_factor", "power", "clients",
                                   "pause_on_observer", "paused_by"});
        json::set_member(sim.as_object(), "address", ctx.sim.address());
        json::Value trains = member_or_null(s, "trains");
        if (trains.is_array()) {
            json::Array list;
            for (const json::Value &t : trains.as_array())
                list.push_back(pick(t, {"id", "address", "speed_mm_s", "motion", "throttle", "blocks", "front"}));
            trains = json::Value(std::move(list));
        } else {
            trains = json::Value();
        }
        json::set_member(sim.as_object(), "trains", std::move(trains));
        json::Value blocks = member_or_null(s, "blocks");
        if (blocks.is_array()) {
            json::Array list;
            for (const json::Value &b : blocks.as_array()) {
                // The simulator writes "state"; "status" is the older name.
                json::Value status = member_or_null(b, "state");
                if (!status.is_string())
                    status = member_or_null(b, "status");
                // Only the string "free" drops a block. One without a readable state stays in the
                // list, so that an unknown state is not taken for a free one.
                if (status.is_string() && status.as_string() == "free")
                    continue;
                list.push_back(obj({{"id", member_or_null(b, "id")},
                                    {"status", std::move(status)},
                                    {"trains", member_or_null(b, "trains_inside")}}));
            }
            blocks = json::Value(std::move(list));
        } else {
            blocks = json::Value();
        }
        json::set_member(sim.as_object(), "blocks_not_free", std::move(blocks));
        out.push_back({"simulator", std::move(sim)});
        // With a filter set, sim_events searches up to 5000 logged events and then keeps the
        // newest 10 that pass, rather than filtering the newest 10 of the whole log.
        auto ev = sim_events(ctx, obj({{"observer_only", true}, {"last", 10}}));
        if (ev.ok())
            out.push_back({"recent_observer_events", member_or_null(*ev, "events")});
    }
    auto plan = call_editing_tool(ctx, "plan_summary", obj({{"limit", 20}}));
    if (plan.ok())
        out.push_back({"plan", std::move(*plan)});
    // The guide is long and the same every time: it goes with the first
    // overview, and again when asked for.
    if (arg_bool(args, "guide").value_or(false) || !ctx.guide_given || !*ctx.guide_given) {
        out.push_back({"guide", kGuide});
        if (ctx.guide_given)
            *ctx.guide_given = true;
    } else {
        out.push_back({"guide", kGuideGiven});
    }
    return obj(std::move(out));
}

// Asks for the whole state each time and cuts the wanted part out here. A `part` that matches none
// of the names below gets the whole state.
Outcome sim_state(ToolContext &ctx, const json::Value &args) {
    auto st = state(ctx);
    if (!st.ok())
        return st;
    auto part = arg_string(args, "part");
    if (!part)
        return st;
    if (*part == "cars") {
        json::Value cars = member_or_null(*st, "cars");
        // Cars that are missing from the state become an empty list; the other parts come back as
        // null in that case.
        return cars.is_null() ? json::Value(json::Array{}) : cars;
    }
    if (*part == "trains" || *part == "blocks" || *part == "turnouts")
        return member_or_null(*st, *part);
    if (*part == "sensors")
        return member_or_null(*st, "active_sensors");
    return st;
}

// Each branch only builds the action; it is sent in one place below, so a refusal in a branch
// leaves the simulation as it was.
Outcome sim_control(ToolContext &ctx, const json::Value &args) {
    std::string action = arg_string(args, "action").value_or("");
    protocol::SimAction a;
    if (action == "play") {
        a = protocol::act::Play{};
    } else if (action == "pause") {
        a = protocol::act::Pause{};
    } else if (action == "step") {
        // A step of another count than asked is no step the caller wanted.
        if (auto why = ctx.not_read_reason("ticks"))
            return fail(*why + ": the simulation did not step");
        // Capped before the cast, which would otherwise wrap: 5000000000 ticks become 4294967295,
        // not 705032704. Without `ticks` it is a single step.
        a = protocol::act::Step{static_cast<std::uint32_t>(
            std::min<std::uint64_t>(arg_uint(args, "ticks").value_or(1), std::numeric_limits<std::uint32_t>::max()))};
    } else if (action == "time_factor") {
        auto f = arg_number(args, "factor");
        if (!f)
            return fail("factor is required");
        a = protocol::act::TimeFactor{*f};
    } else if (action == "pause_on_observer") {
        // Checked before anything is sent, since a pause set on an unknown kind would never come.
        // Leaving out `enabled` means switching the pause on.
        CV_TRY(check_event_kinds(args));
        a = protocol::act::PauseOnObserver{arg_bool(args, "enabled").value_or(true), arg_strings(args, "kinds")};
    } else {
        return fail(fmt::format("unknown action {}", action));
    }
    CV_TRY(ctx.sim.control(a));
    // The state is asked for again after the action, so that the flags in the answer come from the
    // simulator and not from what was requested.
    auto st = state(ctx);
    if (!st.ok())
        return st;
    return pick(*st, {"running", "time_factor", "time_ms", "pause_on_observer", "paused_by"});
}

// The conditions an event must meet, all of them together; a condition that is not given lets
// every event through. sim_events applies it, and sim_wait hands its own on through to_args.
struct EventFilter {
    std::vector<std::string> kinds;
    bool observer_only = false;
    std::optional<std::uint64_t> address;

    static EventFilter read(const json::Value &args, bool observer_default_when_no_kinds) {
        EventFilter f;
        f.kinds = arg_strings(args, "kinds");
        // An explicit `observer_only` wins. Otherwise sim_wait, which passes true, looks for fault
        // kinds only when no kinds were named, while sim_events, which passes false, takes every
        // kind.
        f.observer_only = arg_bool(args, "observer_only")
                              .value_or(observer_default_when_no_kinds && f.kinds.empty());
        f.address = arg_uint(args, "address");
        return f;
    }
    bool filters() const { return !kinds.empty() || observer_only || address; }
    bool passes(const json::Value &e) const {
        json::Value kind = member_or_null(e, "kind");
        const std::string k = kind.is_string() ? kind.as_string() : std::string();
        if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), k) == kinds.end())
            return false;
        // Classed as the observer classes it, so that the filter and
        // pause_on_observer agree.
        if (observer_only && !sim::is_fault_kind(k))
            return false;
        if (address) {
            // The address may stand on the event itself or inside its "command" object; either one
            // matches. It must be an unsigned integer in the JSON, so an event that carries no
            // address at all is dropped once an address is asked for.
            auto is_addr = [&](const json::Value &v) {
                json::Value a = member_or_null(v, "address");
                return a.kind() == json::Kind::UInt && a.as_uint() == *address;
            };
            if (!is_addr(e) && !is_addr(member_or_null(e, "command")))
                return false;
        }
        return true;
    }
    // The way back from read: arguments from which sim_events builds the same filter.
    // `observer_only` is always written out, because sim_events has another default and would lose
    // the one sim_wait chose. `last` equals the 5000 that sim_events fetches when `since` is
    // given, so its trimming does not cut the matches further.
    json::Value to_args(std::uint64_t since) const {
        json::Array k;
        for (const auto &s : kinds)
            k.push_back(s);
        return obj({{"since", since},
                    {"last", 5000},
                    {"kinds", json::Value(std::move(k))},
                    {"observer_only", observer_only},
                    {"address", address ? json::Value(*address) : json::Value()}});
    }
};

json::Value simulation_flags(const json::Value &state) {
    return pick(state, {"running", "time_ms", "paused_by", "pause_on_observer"});
}

// True for an explicit false only. When "running" is missing or null the simulation does not count
// as paused, and a wait goes on.
bool is_false(const json::Value &v) { return v.is_bool() && !v.as_bool(); }

} // namespace

Outcome sim_events(ToolContext &ctx, const json::Value &args) {
    CV_TRY(check_event_kinds(args));
    auto since = arg_uint(args, "since");
    std::uint64_t last = arg_uint(args, "last").value_or(60);
    EventFilter f = EventFilter::read(args, false);
    // The filter runs here, after the fetch, so a filtered call must fetch more than it returns:
    // `last` 10 with `observer_only` fetches up to 5000 and keeps 10 at most. Without filter and
    // `since`, exactly `last` events are fetched. A `since` of 0 counts as given.
    std::uint64_t limit = f.filters() || since ? 5000 : last;
    auto log = ctx.sim.query("log", since, limit, json::Value());
    if (!log.ok())
        return log;
    json::Array kept;
    json::Value events = member_or_null(*log, "events");
    if (events.is_array())
        for (json::Value &e : events.as_array())
            if (f.passes(e))
                kept.push_back(std::move(e));
    // Which end is cut depends on the question. With `since` the caller reads onward from an
    // index, so the earliest stay; without it the newest stay. Of 100 events and `last` 60, the
    // first case keeps positions 0 to 59, the second 40 to 99. The size test keeps both iterators
    // inside the list.
    if (kept.size() > last) {
        if (since)
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(last), kept.end());
        else
            kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(last));
    }
    // Taken before the list is moved into the answer, after which its size no longer tells
    // anything.
    std::uint64_t n = kept.size();
    // "total_events" is the log's own total, not the number that passed the filter; sim_wait uses
    // it as its next starting index.
    json::Value out = obj({{"total_events", member_or_null(*log, "total")},
                           {"returned", n},
                           {"events", json::Value(std::move(kept))}});
    // The simulator let its oldest events go: say how many, so that a
    // caller asking from an older index knows why the events start later.
    if (json::Value dropped = member_or_null(*log, "dropped"); !dropped.is_null())
        json::set_member(out.as_object(), "dropped", std::move(dropped));
    return out;
}

// Waits by polling: look at the log, check the deadline, pause, then check whether the simulation
// still runs. It ends on a match, the timeout, a cancellation, a paused simulation or a failed
// query.
Outcome sim_wait(ToolContext &ctx, const json::Value &args) {
    using namespace std::chrono;
    CV_TRY(check_event_kinds(args));
    // Kept between 0.1 and 600 seconds: 0 becomes 0.1, and 3600 becomes 600.
    double timeout_s = std::clamp(arg_number(args, "timeout_s").value_or(60.0), 0.1, 600.0);
    EventFilter f = EventFilter::read(args, true);
    auto st = state(ctx);
    if (!st.ok())
        return st;
    // Answered at once, so that the caller does not sit out the whole timeout on a simulation that
    // stands still.
    if (is_false(member_or_null(*st, "running")))
        return obj({{"matched", false},
                    {"reason", "the simulation is paused; call sim_control play first"},
                    {"simulation", simulation_flags(*st)}});
    // The count at the time of the call is the starting index, so events logged earlier do not
    // match. Without a readable count the wait starts at 0, and older events can match too.
    json::Value count = member_or_null(*st, "event_count");
    std::uint64_t first = count.kind() == json::Kind::UInt ? count.as_uint() : 0;
    // The steady clock, so that a change of the system time neither shortens nor prolongs the
    // wait.
    const auto start = steady_clock::now();
    const auto deadline = start + duration_cast<steady_clock::duration>(duration<double>(timeout_s));
    auto next_progress = start + seconds(5);
    // Each look moves `first` up to the log's total, so the next one asks only for what came
    // later: from 120 with a total of 135, the next look starts at 135. A failed look leaves
    // `first` alone.
    auto look = [&]() -> Outcome {
        auto r = sim_events(ctx, f.to_args(first));
        if (r.ok()) {
            json::Value total = member_or_null(*r, "total_events");
            if (total.kind() == json::Kind::UInt)
                first = total.as_uint();
        }
        return r;
    };
    for (;;) {
        auto r = look();
        if (!r.ok())
            return r;
        json::Value returned = member_or_null(*r, "returned");
        if (returned.kind() == json::Kind::UInt && returned.as_uint() > 0) {
            auto now_state = state(ctx);
            if (!now_state.ok())
                return now_state;
            return obj({{"matched", true},
                        {"events", member_or_null(*r, "events")},
                        {"simulation", simulation_flags(*now_state)}});
        }
        // Tested after the look, so even the shortest timeout gets one look, and an event that is
        // there at the deadline still counts as a match.
        if (steady_clock::now() >= deadline) {
            auto now_state = state(ctx);
            if (!now_state.ok())
                return now_state;
            return obj({{"matched", false}, {"reason", "timeout"}, {"simulation", simulation_flags(*now_state)}});
        }
        // The pause in slices, so that a cancellation ends the wait at once.
        const auto wake = steady_clock::now() + milliseconds(200);
        while (steady_clock::now() < wake) {
            if (ctx.is_cancelled())
                return fail_code(kCancelled, "cancelled");
            // A cancellation is noticed after about 20 ms instead of the full 200 ms between two
            // looks. This loop is the only place in the wait that checks for one.
            std::this_thread::sleep_for(milliseconds(20));
        }
        if (ctx.progress && steady_clock::now() >= next_progress) {
            ctx.progress(duration<double>(steady_clock::now() - start).count(), timeout_s);
            // Moved on by a fixed step from the start, not from the current time, so that small
            // delays in the loop do not add up.
            next_progress += seconds(5);
        }
        auto now_state = state(ctx);
        if (!now_state.ok())
            return now_state;
        if (is_false(member_or_null(*now_state, "running"))) {
            // A second look is needed here: the event that paused the simulation may have been
            // logged after the look at the top of this round and would otherwise be reported as no
            // match. The reason is given whether or not something matched.
            auto again = look();
            if (!again.ok())
                return again;
            json::Value n = member_or_null(*again, "returned");
            bool matched = n.kind() == json::Kind::UInt && n.as_uint() > 0;
            return obj({{"matched", matched},
                        {"events", member_or_null(*again, "events")},
                        {"reason", "the simulation paused"},
                        {"simulation", simulation_flags(*now_state)}});
        }
    }
}

Outcome refusal_checked(Outcome r) {
    if (!r.ok())
        return r;
    // Only an object whose "error" is a string turns into a failure; other values, an "error" of
    // another type included, go through unchanged.
    if (const json::Value *e = r->is_object() ? r->find("error") : nullptr; e && e->is_string())
        return fail(e->as_string());
    return r;
}

std::optional<std::string> ToolContext::not_read_reason(std::string_view key) const {
    // The list is there only while call_sim_tool runs a tool; outside of that the pointer is null
    // and no argument has a reason.
    if (not_read)
        for (const NotRead &n : *not_read)
            if (n.key == key)
                return n.reason;
    return std::nullopt;
}

namespace {

Outcome dispatch(ToolContext &ctx, std::string_view name, const json::Value &args);

// The tool's input schema from the two tables; none for a name they lack.
std::optional<json::Value> schema_of(std::string_view name) {
    // Both tables are made anew for each call and end with the loop, so the schema is returned by
    // value.
    for (const json::Value &table : {sim_tools(), editing_tools()})
        for (const json::Value &t : table.as_array())
            if (member_or_null(t, "name").as_string() == name)
                return member_or_null(t, "inputSchema");
    return std::nullopt;
}

} // namespace

Outcome call_sim_tool(ToolContext &ctx, std::string_view name, const json::Value &raw) {
    const std::optional<json::Value> schema = schema_of(name);
    // Tested first, because without a schema the arguments cannot be read at all.
    if (!schema)
        return fail(fmt::format("unknown tool {}", name));
    const ReadArguments read = read_arguments(name, *schema, raw);
    if (read.refusal)
        return fail(with_reasons(*read.refusal, read.not_read));
    // Points into a local of this function, so it must be null again before the return; the
    // context outlives this call.
    ctx.not_read = &read.not_read;
    Outcome r = dispatch(ctx, name, read.args);
    ctx.not_read = nullptr;
    if (!r.ok()) {
        Error e = r.take_error();
        // A failure carries the arguments that were set aside in its message; a success carries
        // them as notes instead, added below.
        e.message = with_reasons(std::move(e.message), read.not_read);
        return e;
    }
    for (std::string &t : not_read_texts(read.not_read))
        ctx.notes.push_back({"arguments_not_read", std::move(t)});
    return r;
}

namespace {

// `args` are already read by the tool's schema, so a tool reached from call_sim_tool does not see
// the raw ones. A new simulator tool needs both its entry in the table and a branch here.
Outcome dispatch(ToolContext &ctx, std::string_view name, const json::Value &args) {
    if (is_editing_tool(name))
        return call_editing_tool(ctx, name, args);
    if (name == "overview")
        return overview(ctx, args);
    if (name == "sim_state")
        return sim_state(ctx, args);
    if (name == "sim_layout")
        return ctx.sim.query("layout", std::nullopt, std::nullopt, json::Value());
    // This query and the next two can be refused within an answer that itself arrived well, so
    // each goes through refusal_checked to become a failure.
    if (name == "sim_place_train")
        return refusal_checked(ctx.sim.query("place", std::nullopt, std::nullopt, args));
    if (name == "sim_test_mode")
        return refusal_checked(ctx.sim.query("test_mode", std::nullopt, std::nullopt, args));
    if (name == "sim_push_train")
        return refusal_checked(ctx.sim.query("push", std::nullopt, std::nullopt, args));
    if (name == "sim_control")
        return sim_control(ctx, args);
    if (name == "sim_events")
        return sim_events(ctx, args);
    if (name == "sim_wait")
        return sim_wait(ctx, args);
    if (name == "mapping_propose")
        return mapping_propose(args);
    // Reached by a name that has a schema but no branch above.
    return fail(fmt::format("unknown tool {}", name));
}

} // namespace

} // namespace cv::mcp
