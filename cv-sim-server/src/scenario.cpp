/*
 * Plays a scripted scenario on a simulator and holds the events it logs against the scenario's
 * expectations. run_file loads the scenario and the two files it names, run builds the simulator
 * with its trains, and play lets the turnouts settle, then ticks and sends the script's commands.
 * Each event read from the log goes once, in log order, to the hash, the evaluation and the
 * caller's sink. Sensor reports of a tick start the script items that wait for them, at once or
 * after a delay. Times in the script and the expectations count from the end of the settling.
 */
#include "cv/server/scenario.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <queue>
#include <string>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "cv/base/check.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/utf8.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/with_trains.hpp"

namespace cv::server::scenario {

namespace {

// Used for the simulator's config and by settle_ticks. Both must use the same tick length, or the
// settling would last a different time than the switch times ask for.
constexpr u64 kTickMs = 10;
constexpr u64 kDefaultSwitchMs = 300;
constexpr std::size_t kListedOffences = 5;

// Rounds up without forming a + b - 1, which could wrap for a large a: 300 by 10 gives 30, 301 by
// 10 gives 31. b must not be 0.
u64 ceil_div(u64 a, u64 b) { return a / b + (a % b != 0 ? 1 : 0); }

// Read whole as UTF-8 and parsed; errors "<path>: <loader's message>".
template <class T, class Parse>
Result<T> load_text(const std::filesystem::path &path, FileLimit limit, Parse parse) {
    auto text = read_regular_file(path, limit);
    if (!text.ok())
        return fail(path_text(path) + ": " + std::string(error_prefix(ErrorKind::io)) + text.error().reason);
    // Checked before parsing, so that the parser gets only valid UTF-8. Like a failed read this
    // carries the io prefix; a parse error carries only the path.
    if (!utf8::valid(*text))
        return fail(path.string() + ": " + std::string(error_prefix(ErrorKind::io)) +
                    "stream did not contain valid UTF-8");
    auto parsed = parse(*text);
    if (!parsed.ok())
        return fail(path.string() + ": " + parsed.error());
    return parsed;
}

// {3, 7} gives "[3, 7]" and an empty list "[]", so a failure text shows plainly that no sensor was
// seen.
std::string list_text(const std::vector<std::uint16_t> &v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i)
            out += ", ";
        out += std::to_string(v[i]);
    }
    return out + "]";
}

// Null for an event of another kind, so callers test the pointer before they read the address.
const sim::event::Sensor *sensor_event(const sim::SimEvent &e) {
    return std::get_if<sim::event::Sensor>(&e.kind);
}

// The expectations over the whole log, taken in one event at a time as the
// run logs it; the failures come out in the order of the expectations.
class Evaluation {
public:
    // Keeps a reference to the expectations, which must outlive this object, and one Seen for
    // each, found by the same index.
    explicit Evaluation(const std::vector<Expectation> &expect) : expect_(expect), seen_(expect.size()) {}

    // Until the settling ends every event counts at scenario time 0: none
    // logged by then stands later than its end.
    void start_script(u64 t0) { t0_ = t0; }

    void take(const sim::SimEvent &e) {
        for (std::size_t i = 0; i < expect_.size(); ++i)
            std::visit([&](const auto &x) { see(x, e, seen_[i]); }, expect_[i]);
    }

    // The failure texts; `met` is the first scenario time each
    // TrainInBlockBy found its train in its block.
    void failures(const std::vector<std::optional<u64>> &met, std::vector<std::string> &out) const {
        for (std::size_t i = 0; i < expect_.size(); ++i)
            std::visit([&](const auto &x) { fail(x, seen_[i], met[i], out); }, expect_[i]);
    }

private:
    // What one expectation has seen so far.
    struct Seen {
        bool found = false;
        std::vector<std::uint16_t> sequence;
        // Counts on past the listed texts, so that failures() can tell how many were left out.
        u64 offending = 0;
        std::vector<std::string> listed; // the first kListedOffences texts
    };

    // The comparison comes before the subtraction because the times are unsigned. With t0 at 300,
    // an event at 550 stands at 250, and one at 290 gives 0 instead of wrapping to a huge time.
    u64 scenario_time(const sim::SimEvent &e) const { return !t0_ || e.t_ms < *t0_ ? 0 : e.t_ms - *t0_; }

    // by_ms itself is still in time. A sensor that reported active during the settling counts too,
    // at time 0.
    void see(const expect::SensorActiveBy &x, const sim::SimEvent &e, Seen &seen) const {
        if (auto *s = sensor_event(e); !seen.found && s && s->address == x.address && s->active &&
                                       scenario_time(e) <= x.by_ms)
            seen.found = true;
    }
    // Records only activations of the sensors named, each time they happen. For addresses [3, 4] a
    // log of 3, 9, 3, 4 leaves [3, 3, 4], which fails.
    void see(const expect::SensorSequence &x, const sim::SimEvent &e, Seen &seen) const {
        if (auto *s = sensor_event(e);
            s && s->active && std::find(x.addresses.begin(), x.addresses.end(), s->address) != x.addresses.end())
            seen.sequence.push_back(s->address);
    }
    // With no kinds given, faults are what is looked for; otherwise only the kinds named, faults
    // or not. The count rises for each offender, but a text is made for the first five: seven
    // offenders give five texts and "... and 2 more".
    void see(const expect::NoEvents &x, const sim::SimEvent &e, Seen &seen) const {
        std::string_view kind = sim::kind_name(e.kind);
        const bool listed = x.kinds.empty() ? sim::is_fault(e)
                                            : std::find(x.kinds.begin(), x.kinds.end(), kind) != x.kinds.end();
        if (listed && ++seen.offending <= kListedOffences)
            seen.listed.push_back(
                fmt::format("unexpected event at {} ms: {}", scenario_time(e), sim::event_kind_text(e.kind)));
    }
    void see(const expect::EventOccurs &x, const sim::SimEvent &e, Seen &seen) const {
        if (!seen.found && sim::kind_name(e.kind) == x.kind && (!x.by_ms || scenario_time(e) <= *x.by_ms))
            seen.found = true;
    }
    // A train's position is no event. play asks for it on every pass and hands the first time over
    // through `met`.
    void see(const expect::TrainInBlockBy &, const sim::SimEvent &, Seen &) const {}

    static void fail(const expect::SensorActiveBy &x, const Seen &seen, std::optional<u64>,
                     std::vector<std::string> &out) {
        if (!seen.found)
            out.push_back(fmt::format("sensor {} not active by {} ms", x.address, x.by_ms));
    }
    // The lists must be equal, so a missing, an extra or a misplaced activation fails alike.
    static void fail(const expect::SensorSequence &x, const Seen &seen, std::optional<u64>,
                     std::vector<std::string> &out) {
        if (seen.sequence != x.addresses)
            out.push_back(
                fmt::format("sensor sequence {}, expected {}", list_text(seen.sequence), list_text(x.addresses)));
    }
    static void fail(const expect::NoEvents &, const Seen &seen, std::optional<u64>, std::vector<std::string> &out) {
        out.insert(out.end(), seen.listed.begin(), seen.listed.end());
        if (seen.offending > kListedOffences)
            out.push_back(fmt::format("... and {} more", seen.offending - kListedOffences));
    }
    static void fail(const expect::EventOccurs &x, const Seen &seen, std::optional<u64>,
                     std::vector<std::string> &out) {
        if (!seen.found)
            out.push_back(x.by_ms ? fmt::format("no {} event by {} ms", x.kind, *x.by_ms)
                                  : fmt::format("no {} event", x.kind));
    }
    // Tells a train that came late from one not seen there during the run: reached at 5200 ms with
    // by_ms 5000 names both times.
    static void fail(const expect::TrainInBlockBy &x, const Seen &, std::optional<u64> met,
                     std::vector<std::string> &out) {
        if (!met)
            out.push_back(fmt::format("train {} never {} block {}", x.train, x.whole ? "wholly inside" : "in", x.block));
        else if (*met > x.by_ms)
            out.push_back(fmt::format("train {} reached block {} at {} ms, after {} ms", x.train, x.block, *met,
                                      x.by_ms));
    }

    const std::vector<Expectation> &expect_;
    std::vector<Seen> seen_;
    std::optional<u64> t0_;
};

// Script items due at a time, by (due time, item index): those due in one
// pass run in that order.
struct Pending {
    u64 due = 0;
    std::size_t item = 0;
    // std::greater turns the queue, which would give the largest first, into one that gives the
    // earliest. (500, 2) comes out before (500, 4), and both before (600, 0).
    bool operator>(const Pending &o) const { return due != o.due ? due > o.due : item > o.item; }
};
using PendingQueue = std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>>;

// Two lower-case digits per byte, the high half first: the byte 0xa7 becomes "a7".
std::string hex_digits(const unsigned char *digest, unsigned int len) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xf]);
    }
    return out;
}

} // namespace

// Compares the stretches of track under the train with the stretches of the block's sections, edge
// by edge. An unknown train or block gives false, so a misspelt name shows up as an expectation
// that is not met.
bool train_in_block(const sim::Sim &s, std::string_view train, std::string_view block, bool whole) {
    const sim::SimTrain *t = nullptr;
    for (const sim::SimTrain &c : s.trains)
        if (c.name == train) {
            t = &c;
            break;
        }
    const Block *b = nullptr;
    for (const Block &c : s.layout.blocks)
        if (c.id == block) {
            b = &c;
            break;
        }
    if (!t || !b)
        return false;

    // `edge` is a view into the layout held by s, so spans must not outlive this call.
    struct Span {
        std::string_view edge;
        double low, high;
    };
    std::vector<Span> spans;
    for (const std::string &sid : b->sections) {
        const Section *sec = section_by_id(s.layout, sid);
        if (!sec)
            continue;
        for (const Interval &iv : sec->intervals) {
            // An end that is NaN takes the value of the other end: from NaN to 400 becomes the
            // single point 400. Otherwise the comparisons below would be made with NaN.
            double from = std::isnan(iv.from_mm) ? iv.to_mm : iv.from_mm;
            double to = std::isnan(iv.to_mm) ? iv.from_mm : iv.to_mm;
            // An interval may be written against its edge's direction. From 900 to 100 is stored
            // as low 100, high 900, the order that both tests below rely on.
            spans.push_back({iv.edge, std::min(from, to), std::max(from, to)});
        }
    }
    // The train's intervals name an edge by its index, the block's by its id, so the index is
    // turned into the id before comparing.
    auto on_edge = [&](const sim::EdgeInterval &iv, auto pred) {
        const std::string &edge = s.layout.edges[iv.edge].id;
        return std::any_of(spans.begin(), spans.end(),
                           [&](const Span &sp) { return sp.edge == edge && pred(sp); });
    };
    const std::vector<sim::EdgeInterval> covered = t->path.intervals_between(s.index, 0, t->length_mm);
    if (whole)
        return std::all_of(covered.begin(), covered.end(), [&](const sim::EdgeInterval &iv) {
            // Half a millimetre of slack at each end absorbs rounding: a span from 100 to 900
            // still holds a piece from 99.6 to 900.4.
            return on_edge(iv, [&](const Span &sp) {
                return iv.from_mm >= sp.low - 0.5 && iv.to_mm <= sp.high + 0.5;
            });
        });
    return std::any_of(covered.begin(), covered.end(), [&](const sim::EdgeInterval &iv) {
        // Strict comparisons, so touching is not entering: a piece that ends at 100 is not in a
        // span that starts at 100.
        return on_edge(iv, [&](const Span &sp) { return iv.from_mm < sp.high && iv.to_mm > sp.low; });
    });
}

// Ties the OpenSSL context to its free function, so that it goes with the hash, finished or not.
struct EventLogHash::Digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

EventLogHash::EventLogHash() : digest_(std::make_unique<Digest>()) {
    CV_CHECK(digest_->ctx && EVP_DigestInit_ex(digest_->ctx.get(), EVP_sha256(), nullptr) == 1,
             "SHA-256 is not available");
}
// Defaulted here, where Digest is a complete type, since deleting it through the unique_ptr needs
// that. A hash moved from holds no digest, so add and finish on it stop at their checks.
EventLogHash::EventLogHash(EventLogHash &&) noexcept = default;
EventLogHash &EventLogHash::operator=(EventLogHash &&) noexcept = default;
EventLogHash::~EventLogHash() = default;

void EventLogHash::add(const sim::SimEvent &e) {
    CV_CHECK(digest_ != nullptr, "an event added to a finished hash");
    line_ = sim::event_line(e);
    // The line end is hashed too, so the bounds between events count: lines "ab" and "c" give
    // another digest than "a" and "bc".
    line_.push_back('\n');
    CV_CHECK(EVP_DigestUpdate(digest_->ctx.get(), line_.data(), line_.size()) == 1, "SHA-256 update failed");
}

std::string EventLogHash::finish() {
    CV_CHECK(digest_ != nullptr, "a hash finished twice");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    CV_CHECK(EVP_DigestFinal_ex(digest_->ctx.get(), digest, &len) == 1, "SHA-256 final failed");
    // From here on the null digest_ makes a further add or finish fail its check instead of using
    // a finalised context.
    digest_.reset();
    return hex_digits(digest, len);
}

// Gives the digest that play builds event by event, provided the events and their order are the
// same.
std::string event_log_hash(const std::vector<sim::SimEvent> &events) {
    EventLogHash h;
    for (const sim::SimEvent &e : events)
        h.add(e);
    return h.finish();
}

// Ticks until the slowest turnout has thrown, rounded up. The default is the least: no turnouts
// give 300 / 10 = 30 ticks, one of 455 ms gives 46.
u64 settle_ticks(const Layout &layout) {
    u64 n = ceil_div(kDefaultSwitchMs, kTickMs);
    for (const Turnout &t : layout.turnouts)
        n = std::max(n, ceil_div(t.switch_time_ms.value_or(kDefaultSwitchMs), kTickMs));
    return n;
}

Result<ScenarioResult> run(const Scenario &s, Layout layout, TrainsFile trains, const EventSink &sink) {
    sim::SimConfig config;
    config.tick_ms = kTickMs;
    config.seed = s.seed;
    config.default_switch_ms = kDefaultSwitchMs;
    config.clearance_mm = 45.0;
    // The scenario's placements replace those of the trains file as a whole; the two are not
    // merged.
    if (!s.placements.empty())
        trains.placements = s.placements;
    // Must come before the layout is moved into the simulator on the next step.
    const u64 settle = settle_ticks(layout);

    CV_ASSIGN_OR_RETURN(sim::Sim created, sim::Sim::create(std::move(layout), config));
    auto owned = std::make_unique<CoreSim>(std::move(created));
    // Taken before the ownership moves on, because the block question needs the core simulator
    // itself. The lambda below reads through this pointer, so the simulator must live until play
    // returns.
    CoreSim *core = owned.get();
    CV_ASSIGN_OR_RETURN(TrainsPlaced placed, with_trains(std::move(owned), trains));
    ScenarioResult r = play(
        s, *placed.sim, settle,
        [core](std::string_view train, std::string_view block, bool whole) {
            return train_in_block(core->core(), train, block, whole);
        },
        sink);
    // Trains left off are only warnings; `passed` does not depend on them.
    r.warnings = std::move(placed.left_off);
    return r;
}

ScenarioResult play(const Scenario &s, Simulator &sim, u64 settle, const InBlock &in_block, const EventSink &sink) {
    // Read from the simulator and not from kTickMs, as any Simulator can be passed in. `settle`
    // counts ticks of this length.
    const u64 tick_ms = sim.config().tick_ms;
    ScenarioResult r;
    r.name = s.name;
    Evaluation eval(s.expect);
    EventLogHash hash;

    // Every event is taken in once, right after the call that logged it,
    // so that the simulator may let it go afterwards. The sensor reports
    // wait for the scan after the pass's tick.
    u64 taken = 0;
    u64 missed = 0;
    bool scanning = false;
    std::vector<std::pair<std::uint16_t, bool>> reports;
    // Positions count from the log's start, events let go included. With `taken` at 120 and a log
    // that now begins at 150, 30 events are missed and reading goes on at 150.
    auto take_new = [&] {
        const sim::EventLog &log = sim.events();
        if (taken < log.first()) {
            missed += log.first() - taken;
            taken = log.first();
        }
        for (auto it = log.begin() + static_cast<std::ptrdiff_t>(taken - log.first()); it != log.end(); ++it) {
            const sim::SimEvent &e = *it;
            hash.add(e);
            eval.take(e);
            r.observer_count += sim::is_fault(e) ? 1 : 0;
            if (sink)
                sink(e);
            // Copied out as values, since the event may be let go before the scan. Reports from
            // the settling are not kept, so they start no script item.
            if (const sim::event::Sensor *report = sensor_event(e); report && scanning)
                reports.emplace_back(report->address, report->active);
        }
        taken = log.size();
    };
    auto command = [&](const sim::Command &c) {
        sim.command(c, std::nullopt);
        take_new();
    };
    auto tick = [&] {
        sim.tick();
        take_new();
    };
    auto send = [&](const ScriptItem &item) {
        for (const sim::Command &c : item.commands)
            command(c);
    };

    // Takes in what was logged before play was called, such as events from placing the trains.
    take_new();
    // Sent before the settling ticks, so that the turnouts move within them.
    for (const auto &[id, position] : s.turnouts)
        command(sim::cmd::SetTurnout{id, position});
    for (u64 i = 0; i < settle; ++i)
        tick();
    const u64 t0 = sim.tick_count() * tick_ms;
    eval.start_script(t0);
    scanning = true;

    // The timed items by (time, index), taken from the front as they fall
    // due; the sensor items by the report they wait for, in script order.
    std::vector<std::pair<u64, std::size_t>> timed;
    // The state is part of the key, so an item waiting for a sensor to clear is not started when
    // it becomes active.
    std::map<std::pair<std::uint16_t, bool>, std::vector<std::size_t>> on_report;
    for (std::size_t i = 0; i < s.script.size(); ++i) {
        if (auto *at = std::get_if<trigger::At>(&s.script[i].on))
            timed.emplace_back(at->t_ms, i);
        else if (auto *on = std::get_if<trigger::Sensor>(&s.script[i].on))
            on_report[{on->address, on->active}].push_back(i);
    }
    std::sort(timed.begin(), timed.end());
    std::size_t next_timed = 0;
    std::vector<std::size_t> in_blocks;
    for (std::size_t i = 0; i < s.expect.size(); ++i)
        if (std::holds_alternative<expect::TrainInBlockBy>(s.expect[i]))
            in_blocks.push_back(i);

    std::vector<bool> fired(s.script.size(), false);
    std::vector<std::optional<u64>> met(s.expect.size());
    PendingQueue pending;
    std::vector<std::size_t> due_now;

    u64 now = 0;
    // One pass looks at the blocks, sends what is due, tests for the end and then ticks. The first
    // pass runs at time 0, before any tick of the script.
    for (;;) {
        now = sim.tick_count() * tick_ms - t0;
        for (std::size_t i : in_blocks) {
            const auto &x = std::get<expect::TrainInBlockBy>(s.expect[i]);
            if (!met[i] && in_block(x.train, x.block, x.whole))
                met[i] = now;
        }
        // Timed items due together go out in script order.
        due_now.clear();
        // An item between two ticks waits for the next one: t_ms 25 with 10 ms ticks is sent at
        // 30.
        for (; next_timed < timed.size() && timed[next_timed].first <= now; ++next_timed)
            due_now.push_back(timed[next_timed].second);
        // `timed` is ordered by time, which is not script order within a pass: item 5 at 21 ms and
        // item 3 at 24 ms are both due at 30, and item 3 goes first.
        std::sort(due_now.begin(), due_now.end());
        for (std::size_t i : due_now) {
            fired[i] = true;
            send(s.script[i]);
        }
        while (!pending.empty() && pending.top().due <= now) {
            const std::size_t item = pending.top().item;
            pending.pop();
            send(s.script[item]);
        }
        // Tested after sending, so commands due exactly at the end still go out and their events
        // are taken in, though no tick follows them.
        if (now >= s.max_sim_time_ms)
            break;

        tick();
        // The time the next pass will see as `now`. A report from the tick ending at 120 with a
        // delay of 50 is due at 170; with no delay it is sent on that next pass.
        const u64 after = sim.tick_count() * tick_ms - t0;
        for (const auto &report : reports) {
            auto waiting = on_report.find(report);
            if (waiting == on_report.end())
                continue;
            for (std::size_t i : waiting->second) {
                const auto &on = std::get<trigger::Sensor>(s.script[i].on);
                if (!s.script[i].repeat && fired[i])
                    continue;
                // Set when the item is queued, not when it is sent, so a second report during the
                // delay cannot queue a non-repeating item again.
                fired[i] = true;
                // A sum that wraps becomes the largest time, so a huge delay stays out of reach
                // instead of being due at once.
                const u64 at = after + on.delay_ms < after ? UINT64_MAX : after + on.delay_ms;
                pending.push({at, i});
            }
        }
        // Emptied after each tick, or the next scan would start items again from old reports.
        reports.clear();
    }

    eval.failures(met, r.failures);
    // Only a single call logging more events than the simulator holds gets
    // here; the digest and the checks then lack those events.
    if (missed > 0)
        r.failures.push_back(fmt::format("{} events were let go before the run could read them", missed));
    r.hash = hash.finish();
    // A position in the log, so events that were missed are counted too.
    r.event_count = taken;
    // Without a sink the result carries the events still held; with one, the caller has already
    // been given them.
    if (!sink)
        r.events.assign(sim.events().begin(), sim.events().end());
    r.sim_ms = now;
    // Read last, as missed events also add a failure.
    r.passed = r.failures.empty();
    return r;
}

// Paths in the scenario are taken relative to its own folder: for "runs/a.json" the layout
// "l.json" is "runs/l.json". A bare file name gives the base ".", and an absolute path replaces
// the base.
Result<ScenarioResult> run_file(const std::filesystem::path &path, const EventSink &sink) {
    CV_ASSIGN_OR_RETURN(Scenario s, Scenario::load(path));
    const std::filesystem::path base = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::filesystem::path layout_path = base / s.layout;
    const std::filesystem::path trains_path = base / s.trains;
    CV_ASSIGN_OR_RETURN(Layout layout,
                        load_text<Layout>(layout_path, kLayoutFileLimit,
                                          [](std::string_view t) { return layout_from_json(t); }));
    CV_ASSIGN_OR_RETURN(TrainsFile trains,
                        load_text<TrainsFile>(trains_path, kTrainsFileLimit,
                                              [](std::string_view t) { return trains_from_json(t); }));
    return run(s, std::move(layout), std::move(trains), sink);
}

} // namespace cv::server::scenario
