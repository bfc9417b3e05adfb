#pragma once
// The words of run mode that come from outside the catalogues, in the
// user's language: a turnout's road names, the commands of the command
// station and the simulator server's log lines.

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

// A log line of the simulator server in the user's language: its key with
// its arguments where the catalogue has the key, else its English text.
std::string log_line_text(const server::LogEntry &line);

} // namespace cv::gui
