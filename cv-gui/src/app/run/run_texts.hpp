#pragma once
// The words of run mode that come from outside the catalogues, in the
// user's language: a turnout's road names, the commands of the command
// station, the simulator's errors and the simulator server's log lines.

#include <string>
#include <string_view>
#include <vector>

#include "cv/i18n/lookup.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/event.hpp"

namespace cv::gui {

// A road (a turnout's position) by its name in the part ("straight",
// "diverging" …): "road-<name>" where the catalogue has it, else the name.
std::string road_text(std::string_view name);

// A command as the run log words it ("Loco 3: 61 % forward").
std::string command_text(const sim::Command &command);

// The arguments an event's message takes where a field's own text is not
// the word to show: a command worded, a position by its road's name.
void word_event_arguments(const sim::EventKind &kind, std::vector<i18n::MessageArg> &args);

// An error of the simulator in the user's language: its "unknown …" errors
// ("unknown edge p1.straight", "unknown train F9; consists: [\"F1\"]") by
// their keys, any other as it came.
std::string sim_error_text(std::string_view english);
// The same for a placement of the trains file that did not go, naming its
// train ("train X not placed: L3 already runs in train F1: …"); for an
// empty `train` (the road vehicles) the error alone.
std::string placing_error_text(std::string_view train, std::string_view english);

// A log line of the simulator server in the user's language: its key with
// its arguments where the catalogue has the key (a simulator's error in it
// worded by `sim_error_text`), else its English text.
std::string log_line_text(const server::LogEntry &line);

} // namespace cv::gui
