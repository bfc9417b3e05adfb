#pragma once
// What clients told the running simulator that a simulator put in its
// place is told again: the latest throttle of each locomotive, each of its
// functions, each accessory output and turnout, and track power, in the
// order they were last given. A replacement starts from the plan's own
// state (the editor's plan read after it started, a rebuild after an
// edit); without these, a controller's throttles went back to 0 without a
// word while the controller still showed them.
//
// They belong to one plan: only a rebuild of it is told them again, and
// only what it has (its locomotives and turnouts). Another plan opened, or
// a new one, starts from its own state: a controller's throttles of the
// plan before drove its trains off on their own.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/sim/command.hpp"

namespace cv::server {

class Simulator;

// Things told past this many, or past this many bytes with their texts,
// let the oldest go: a client cannot grow the list without end with ever
// new locomotive ids, or with ids megabytes long.
inline constexpr std::size_t kMaxGivenCommands = 10000;
inline constexpr std::size_t kMaxGivenBytes = std::size_t{1} << 20;

class GivenCommands {
  public:
    struct Given {
        sim::Command command;
        std::optional<std::string> interface;
        bool operator==(const Given &) const = default;
    };

    // A client's command: it takes the place of what was given before for
    // the same thing. An emergency stop is kept as the throttles it stopped
    // at 0, since a replacement's trains start at rest. A throttle or
    // function of a locomotive `plan` does not have, or a turnout it does
    // not have, sets nothing to keep; without `plan` (the simulator in
    // place stands in for a plan still being read) everything is kept,
    // and held to the plan when it comes.
    void give(const sim::Command &c, const std::optional<std::string> &interface,
              const Simulator *plan);
    // A command of the host's own controls (the editor's run panel): what
    // it sets is the host's now, so no replacement brings back what a
    // client gave for the same thing before it. The host's own are not
    // carried: the editor starts each simulator it builds with its panel's
    // throttles at rest.
    void overridden(const sim::Command &c, const std::optional<std::string> &interface);
    // Every command `next` has a locomotive or turnout for again, oldest
    // first; the others are let go.
    void replay(Simulator &next);
    // Another plan, or a new one, takes the place of the one they were given for.
    void clear();

    const std::vector<Given> &kept() const { return given_; }
    // The memory they hold, in bytes, as the bound counts it.
    std::size_t bytes() const { return bytes_; }

  private:
    // Drops what `c` sets anew.
    void forget(const sim::Command &c, const std::optional<std::string> &interface);
    void recount();

    std::vector<Given> given_; // oldest first
    std::size_t bytes_ = 0;
};

// Whether `plan` has what `c` is for: a locomotive of its trains that the
// simulator would find for a throttle or function (by Orvinta's id when
// one of them has the id given, else by address), a turnout of its layout.
// Power, accessory outputs and emergency stops reach the whole plan.
bool plan_has_target(const Simulator &plan, const sim::Command &c);

} // namespace cv::server
