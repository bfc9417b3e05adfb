#pragma once
// The editor's command line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"

namespace CLI {
class App;
}

namespace cv::gui {

// The editor's work done off the frame, on jobs and workers while the
// window goes on drawing; each is done in the frame that needs it where it
// is off. One value, so that the window and the tests that run as it does
// take the same switches.
struct OffFrame {
    bool open = false;      // plans read (`App::open_off_frame`)
    bool ground = false;    // the ground and its picture (`ground_keep.off_frame`)
    bool sim = false;       // the watching clients' simulator (`sim_off_frame`)
    bool own = false;       // the own models' previews and Keep (`own_off_frame`)
    bool helix = false;     // the helix window's trial of what the checks find (`helix_off_frame`)
    bool sim_steps = false; // run mode's ticks (`sim_steps_off_frame`)
    bool autosave = false;  // the autosave every 30 s (`autosave_off_frame`)

    // As the window runs. A frame whose picture is captured shows the plan
    // it names with its own ground, simulator and previews: those are made
    // in the frame there.
    static constexpr OffFrame window(bool pictures) {
        return OffFrame{.open = !pictures,
                        .ground = !pictures,
                        .sim = !pictures,
                        .own = !pictures,
                        .helix = !pictures,
                        .sim_steps = true,
                        .autosave = true};
    }

    bool operator==(const OffFrame &) const = default;
};

struct Args {
    std::optional<std::string> file;
    std::optional<std::string> layout;
    std::optional<std::string> trains;
    std::vector<std::string> import; // "<path>[:z=<mm>][:name=<prefix>]", as given
    bool demo = false;
    bool run = false;
    std::optional<std::string> bind;
    std::uint16_t port = 7250;
    bool developer = false;
    bool no_start = false;
    bool other_accounts = false;
    // Present and empty: `--with-3d` without a value (the viewer beside the
    // editor); otherwise the viewer executable named.
    std::optional<std::string> with_3d;
    bool no_3d = false;
    // The update service's base address in place of the build's
    // (CV_UPDATE_ADDRESS); not on the command line: tests point it at a
    // server of their own.
    std::optional<std::string> update_address;
    // What the App does off the frame, from its start (the plans named
    // here are read on a worker while the window draws, rather than before
    // the first frame); not on the command line: the window sets it.
    OffFrame off_frame;

    bool operator==(const Args &) const = default;

    // The command's description, filling `into` when parsed.
    static std::unique_ptr<CLI::App> command(Args &into);
    // Parses words after the program's name; --help, --version and a bad
    // command line give the parser's message as the error.
    [[nodiscard]] static Result<Args> parse_words(const std::vector<std::string> &words);
    // Parses the process's arguments; a bad command line, --help and
    // --version print and end the process.
    static Args parse(int argc, char **argv);
};

} // namespace cv::gui
