#pragma once
// The command line of `cv-sim`: one record per subcommand, each field under
// its argument's name, and the parse that ends the program itself on help,
// version and usage errors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv/base/types.hpp"

namespace cv::program {

using Path = std::filesystem::path;

namespace cmd {
struct Import {
    std::vector<std::string> inputs; // "<plan>[:z=<mm>][:name=<prefix>]"
    std::optional<Path> output;
    bool report = false;
    std::optional<Path> svg;
    bool labels = false;
    double tolerance = 5; // mm
    std::optional<Path> keep_edits;
    bool force = false;
};
struct Recipe {
    Path recipe;
    std::optional<Path> output;
    std::optional<Path> png;
    float px = 0.4f; // pixels per mm
    std::optional<Path> parts;
    std::optional<Path> samples;
};
struct Tracklib {
    std::vector<Path> inputs;
    Path out_dir;
    bool replace = false;
    bool check = false;
};
struct Check {
    Path layout;
    std::optional<Path> rocrail;
    std::optional<Path> trains;
    std::optional<Path> ov;
    bool quiet = false;
};
struct OvUpdate {
    Path trains;
    Path ov;
    bool add = false;
};
struct Run {
    std::vector<Path> scenarios;
    bool events = false;
    bool log = false;
};
struct Demo {
    Path dir;
};
struct Serve {
    std::optional<Path> layout;
    std::optional<Path> trains;
    bool demo = false;
    u64 seed = 0;
    double time_factor = 1; // finite, 0 … 1000
    std::string bind;
    std::uint16_t port = 7250;
    bool power_on = false;
    bool edit = false;
    bool lan_controllers = false;
    bool other_accounts = false;
};
} // namespace cmd

// In the order of the help listing.
using Cli = std::variant<cmd::Import, cmd::Recipe, cmd::Tracklib, cmd::Check, cmd::OvUpdate, cmd::Run,
                         cmd::Demo, cmd::Serve>;

// The parsed command line, or the exit status when the parse itself ended
// the program: 0 after help or the version (on standard output), 2 after a
// usage error or no arguments at all (on standard error).
struct Parsed {
    std::optional<Cli> cli;
    int exit_status = 0;
};
Parsed parse_command_line(int argc, const char *const *argv);

} // namespace cv::program
