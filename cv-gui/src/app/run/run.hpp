#pragma once
// Run mode's decisions, apart from the ImGui side: the readable text of a
// simulator event, the simulated time as the run panel shows it, the log
// list's entries and the throttles' state and commands.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run/run_state.hpp"
#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/event_log.hpp"
#include "cv/sim/lib.hpp"

namespace cv::gui {

class Editor;
struct CoreState;

// One JSON value as a line of text: whole numbers in digits, fractions with
// one decimal in the current language, strings without quotes, anything
// else as its JSON text.
std::string json_value_text(const json::Value &v);
std::vector<std::string> json_values_texts(json::ArrayView values);

// The fields of an event's JSON object as (key, text), in key order, its
// "kind" left out. An array is its values joined by ", "; an object is its
// "type", a space, then its other values joined by ", ".
std::vector<std::pair<std::string, std::string>> event_field_texts(const json::Value &object);

// "ev-" and the kind's name in kebab case: "TurnoutMovedUnderTrain" gives
// "ev-turnout-moved-under-train".
std::string event_message_key(std::string_view kind_name);

// The event as the log and the run panel word it: its message with the
// fields as arguments, or, for a kind without a message, its name and the
// field texts joined by spaces.
std::string event_text(const sim::EventKind &kind);

// The safety events among the held ones.
std::size_t safety_event_count(const sim::EventLog &events);

// Simulated time (ms) as "h:mm:ss.hh", all by whole division.
std::string sim_time_text(std::uint64_t ms);

// The log list considers only this many of the newest events.
inline constexpr std::size_t kRunLogEvents = 400;

struct RunLogEntry {
    enum class Tone : std::uint8_t { Normal, Dim, Danger };
    std::string text;
    Tone tone = Tone::Normal;
    bool operator==(const RunLogEntry &) const = default;
};

// "{time} s  {text}": seconds with two decimals, right-aligned in nine.
std::string run_log_label(std::uint64_t t_ms, std::string_view text);
// A server's line: at its simulated time, or, made while the simulated
// clock stood (before run mode, in a pause), at the time of day it was
// made ("14:03:21    {text}", as wide as the seconds and their " s  ").
std::string run_line_label(const server::LogEntry &line, std::string_view text);

// The log list, oldest first: the newest `kRunLogEvents` events merged by
// time with the run-log lines (a line goes before an event of the same
// time); with `safety_only` only the safety events and no line.
std::vector<RunLogEntry> run_log_list(const sim::EventLog &events,
                                      const std::deque<server::LogEntry> &lines, bool safety_only);

// The library's simulator behind the editor's server; none for another.
sim::Sim *live_sim(Editor &ed);
const sim::Sim *live_sim(const Editor &ed);

// Whether every command station has track power (true for a simulator of
// another kind, which the panel cannot ask).
bool sim_power_on(const Editor &ed);

// The throttle of one train with a locomotive, as the simulator has it.
ThrottleState throttle_of(const sim::SimTrain &train);

// The command a throttle row sends for its train's locomotive.
sim::Command throttle_command(const sim::SimTrain &train, const ThrottleState &t);

// The emergency stop: every train stops and every throttle shows 0.
void emergency_stop(Editor &ed);

// The time factor slider's change: written only when the user moved it,
// so that a client's factor outside the slider's range stands until then.
inline constexpr double kSliderFactorMin = 0.1, kSliderFactorMax = 50.0;
double shown_time_factor(double factor);
void set_time_factor_from_slider(Editor &ed, double value);

// ---- run state on the plan ------------------------------------------------------------

// Whether the plan may show the simulator's state: run mode, the simulator
// current and built for as many edges as the layout has.
bool sim_current(const Editor &ed);

// Per edge 1 for a turnout leg that is not its turnout's set leg; all 0
// while the simulator is not current.
std::vector<std::uint8_t> inactive_legs(const Editor &ed);

// Where turnout `t`'s blades should stand, in leg numbers: the unflagged
// one of its first two drawn legs, else the leg of its default position.
double blade_target(const Editor &ed, std::size_t t, std::span<const std::uint8_t> inactive);

// `blade_target` of every turnout drawn with blades, in the plan's order;
// -1 for the others.
std::vector<double> blade_targets(const Editor &ed, std::span<const std::uint8_t> inactive);

// One leg to the next takes this long.
inline constexpr double kBladeTravelS = 0.35;
// The blades one frame on (`dt_s` since the last frame, counted as at most
// 0.1 s). A changed set of turnouts sets every blade straight to its
// target. True while a blade still moves.
bool step_blades(Editor &ed, double dt_s);

// ---- the trains file ----------------------------------------------------------------------
// Edited in place: no undo step. Each change is followed by `trains_changed`.

// The trains file differs from its file, the simulator must be rebuilt and
// the preview too.
void trains_changed(CoreState &core);
// "car<n>" of 150 mm, not detected; "loco<n>" at address 3, 200 mm, detected,
// 100 mm/s, accelerating at 50 and braking at 80 mm/s²; an empty
// "train<n>": each the first number free.
void add_car(TrainsFile &trains);
void add_loco(TrainsFile &trains);
void add_consist(TrainsFile &trains);
// A vehicle's new id, with every consist entry that named the old one; an
// empty or taken id is refused, naming it, and nothing changes.
[[nodiscard]] Status rename_vehicle(TrainsFile &trains, std::size_t index, std::string_view id);
// The vehicle, and every consist entry that names it.
void remove_vehicle(TrainsFile &trains, std::size_t index);
// `n` equal bodies over the length over buffers; 1 (or less) is one body,
// kept as an empty list.
void set_bodies(Vehicle &v, std::size_t n);
// The consist and its placements, which would name nothing otherwise.
void remove_consist(TrainsFile &trains, std::size_t index);
// The sum of its vehicles' lengths over buffers; ids of no vehicle add nothing.
double consist_length(const TrainsFile &trains, const Consist &consist);

// The consist chosen for the Place train tool, which becomes the tool.
void choose_train_to_place(Editor &ed, std::string_view consist);
// Whether the editor's simulator has a train of that id.
bool train_on_track(const Editor &ed, std::string_view id);
// The train off the simulated track; the trains file takes the placements left.
void take_off_track(Editor &ed, std::string_view id);
// The simulator's placements into the trains file, always.
void take_placements(CoreState &core, std::vector<Placement> placements);
// The consists the running simulator formed (a coupling, an uncoupling)
// for the trains it has on the track, into the trains file: a simulator
// built from the file again (an edit, the plan reopened) lays each train
// out with the vehicles it runs with, not as the file first had it. A
// consist of the file keeps its name. True when one changed.
bool take_running_consists(TrainsFile &trains, const sim::Sim &s);

} // namespace cv::gui
