#pragma once
// What clients told the running simulator that a simulator put in its
// place is told again: the latest throttle of each locomotive, each of its
// functions, each accessory output and turnout, and track power, in the
// order they were last given. A replacement starts from the plan's own
// state (the editor's plan read after it started, a rebuild after an
// edit); without these, a controller's throttles went back to 0 without a
// word while the controller still showed them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/sim/command.hpp"

namespace cv::server {

class Simulator;

// Things told past this many let the oldest go: a client cannot grow the
// list without end with ever new locomotive ids.
inline constexpr std::size_t kMaxGivenCommands = 10000;

class GivenCommands {
  public:
    struct Given {
        sim::Command command;
        std::optional<std::string> interface;
        bool operator==(const Given &) const = default;
    };

    // A client's command: it takes the place of what was given before for
    // the same thing. An emergency stop is kept as the throttles it stopped
    // at 0, since a replacement's trains start at rest.
    void give(const sim::Command &c, const std::optional<std::string> &interface);
    // A command of the host's own controls (the editor's run panel): what
    // it sets is the host's now, so no replacement brings back what a
    // client gave for the same thing before it. The host's own are not
    // carried: the editor starts each simulator it builds with its panel's
    // throttles at rest.
    void overridden(const sim::Command &c, const std::optional<std::string> &interface);
    // Every command again, oldest first.
    void replay(Simulator &next) const;

  private:
    // Drops what `c` sets anew.
    void forget(const sim::Command &c, const std::optional<std::string> &interface);

    std::vector<Given> given_; // oldest first
};

} // namespace cv::server
