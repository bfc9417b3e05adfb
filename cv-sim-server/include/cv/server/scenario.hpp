#pragma once
// Test scenarios: one JSON file names a layout and a trains file, where the
// trains stand and how the turnouts are set, the command-station commands
// to send at given times or on sensor reports, and what the event log must
// show. The runner plays it headless in 10 ms ticks as fast as the machine
// allows; the same file gives the same event log and digest every time.
//
// Times in triggers, expectations and failure texts are scenario time:
// simulated ms counted from the end of the settling ticks that follow the
// set-up. Events keep their own simulator time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/simulator.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/lib.hpp"

namespace cv::server::scenario {

// Tag key "type" for the three unions; the tags are the structs' names.
namespace trigger {
struct At {
    u64 t_ms = 0;
    bool operator==(const At &) const = default;
};
// The commands go out `delay_ms` after the tick that logged the report.
struct Sensor {
    std::uint16_t address = 0;
    bool active = true;
    u64 delay_ms = 0;
    bool operator==(const Sensor &) const = default;
};
} // namespace trigger
using Trigger = std::variant<trigger::At, trigger::Sensor>;

namespace expect {
struct SensorActiveBy {
    std::uint16_t address = 0;
    u64 by_ms = 0;
    bool operator==(const SensorActiveBy &) const = default;
};
// The active reports of these addresses, in log order, are exactly this list.
struct SensorSequence {
    std::vector<std::uint16_t> addresses;
    bool operator==(const SensorSequence &) const = default;
};
struct TrainInBlockBy {
    std::string train; // the placed consist's id
    std::string block;
    u64 by_ms = 0;
    bool whole = false;
    bool operator==(const TrainInBlockBy &) const = default;
};
// An empty list stands for the observer kinds.
struct NoEvents {
    std::vector<std::string> kinds;
    bool operator==(const NoEvents &) const = default;
};
struct EventOccurs {
    std::string kind;
    std::optional<u64> by_ms; // none: no deadline
    bool operator==(const EventOccurs &) const = default;
};
} // namespace expect
using Expectation = std::variant<expect::SensorActiveBy, expect::SensorSequence, expect::TrainInBlockBy,
                                 expect::NoEvents, expect::EventOccurs>;

struct ScriptItem {
    Trigger on;
    std::vector<sim::Command> commands;
    bool repeat = false; // a Sensor item fires again on every matching report
    bool operator==(const ScriptItem &) const = default;
};

// One simulated day: a longer run is a mistake in the file, not a test.
inline constexpr u64 kMaxSimTimeMs = 86'400'000;

struct Scenario {
    std::string name;
    std::string layout; // relative to the scenario file's folder
    std::string trains;
    u64 seed = 0;
    double time_factor = 1.0; // read, not used: runs are not paced
    std::vector<Placement> placements; // not empty: replace the trains file's
    std::vector<std::pair<std::string, std::string>> turnouts; // (turnout id, position name)
    std::vector<ScriptItem> script;
    std::vector<Expectation> expect;
    u64 max_sim_time_ms = 0; // at most kMaxSimTimeMs
    bool operator==(const Scenario &) const = default;

    // The whole file's text; errors end with " at line L column C".
    [[nodiscard]] static Result<Scenario> from_json(std::string_view text);
    // Errors "<path>: <reason>" for an unreadable file, one that is not
    // UTF-8 and one that is no scenario.
    [[nodiscard]] static Result<Scenario> load(const std::filesystem::path &path);
};

struct ScenarioResult {
    std::string name;
    std::vector<std::string> failures; // in the order of the expectations
    // What the run left out of the files and why: the placements left off
    // (`TrainsPlaced::left_off`). They fail nothing.
    std::vector<std::string> warnings;
    std::string hash;                  // 64 lowercase hex digits, over every event
    // The latest events, settling included, as the simulator holds them at
    // the end: the whole log unless it outgrew what the simulator holds.
    // Left empty when a sink saw the events.
    std::vector<sim::SimEvent> events;
    u64 event_count = 0;    // every event logged, settling included
    u64 observer_count = 0; // of those, the events of the observer kinds
    u64 sim_ms = 0;         // scenario time at the end
    bool passed = false;    // no failures
};

// Sees every event of a run once, in log order, as the run logs it, so that
// a caller can keep what a long run logs without holding it all.
using EventSink = std::function<void(const sim::SimEvent &)>;

// Reads the scenario, its layout and trains file (beside it unless given
// with an absolute path) and runs it. Errors: "<path>: <reason>" for a file,
// the placing error's text alone for trains that cannot be placed.
[[nodiscard]] Result<ScenarioResult> run_file(const std::filesystem::path &path, const EventSink &sink = nullptr);
// Runs a scenario on a layout and trains file already read.
[[nodiscard]] Result<ScenarioResult> run(const Scenario &s, Layout layout, TrainsFile trains,
                                         const EventSink &sink = nullptr);

// The settling ticks before a script starts: long enough for the slowest
// turnout of the layout to complete a move, at least 300 ms.
u64 settle_ticks(const Layout &layout);

// Whether a train (by name) lies in a block, partly or wholly.
using InBlock = std::function<bool(std::string_view train, std::string_view block, bool whole)>;
// Plays a scenario on a simulator that holds its trains: the turnout
// settings, `settle` ticks, the script until `max_sim_time_ms`, and the
// expectations over the whole log, taken in as the events are logged.
ScenarioResult play(const Scenario &s, Simulator &sim, u64 settle, const InBlock &in_block,
                    const EventSink &sink = nullptr);

// The train (by name) lies in the block: partly, or with `whole`, within it
// with 0.5 mm to spare. False for an unknown train or block.
bool train_in_block(const sim::Sim &sim, std::string_view train, std::string_view block, bool whole);

// SHA-256 over each event line and a line feed, as 64 lowercase hex digits;
// the digest of the file `run --log` writes.
std::string event_log_hash(const std::vector<sim::SimEvent> &events);

// The same digest taken one event at a time.
class EventLogHash {
public:
    EventLogHash();
    EventLogHash(EventLogHash &&) noexcept;
    EventLogHash &operator=(EventLogHash &&) noexcept;
    ~EventLogHash();

    void add(const sim::SimEvent &e);
    // The digest of the events added; the hash takes no more after it.
    std::string finish();

private:
    struct Digest;
    std::unique_ptr<Digest> digest_;
    std::string line_; // reused for each event's line
};

} // namespace cv::server::scenario

namespace cv::json {
CV_JSON_DECLARE_RECORD(cv::server::scenario::trigger::At);
CV_JSON_DECLARE_RECORD(cv::server::scenario::trigger::Sensor);
CV_JSON_DECLARE_CODEC(cv::server::scenario::Trigger);
CV_JSON_DECLARE_RECORD(cv::server::scenario::expect::SensorActiveBy);
CV_JSON_DECLARE_RECORD(cv::server::scenario::expect::SensorSequence);
CV_JSON_DECLARE_RECORD(cv::server::scenario::expect::TrainInBlockBy);
CV_JSON_DECLARE_RECORD(cv::server::scenario::expect::NoEvents);
CV_JSON_DECLARE_RECORD(cv::server::scenario::expect::EventOccurs);
CV_JSON_DECLARE_CODEC(cv::server::scenario::Expectation);
CV_JSON_DECLARE_RECORD(cv::server::scenario::ScriptItem);
CV_JSON_DECLARE_RECORD(cv::server::scenario::Scenario);
} // namespace cv::json
