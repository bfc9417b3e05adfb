#include "app/core/args.hpp"

#include <cstdlib>

#include <CLI/CLI.hpp>

namespace cv::gui {

std::unique_ptr<CLI::App> Args::command(Args &a) {
    auto app = std::make_unique<CLI::App>("Corvane editor and simulator", "cv-gui");
    app->set_version_flag("--version", "0.2.0");
    app->add_option(
           "FILE", a.file,
           "A plan to open: a layout, or another program's plan to import (as when the file is "
           "double-clicked; the installers register the types). This build has no importers of "
           "other programs' plans yet: such a plan is refused with a message saying so")
        ->option_text("FILE");
    app->add_option("--layout", a.layout, "Layout file (*.cv-layout.json)")->option_text("LAYOUT");
    app->add_option("--trains", a.trains, "Trains file (*.cv-trains.json)")->option_text("TRAINS");
    app->add_option("--import", a.import,
                    "Import a RailModeller .layout, WinTrack .tra or AnyRail .any instead of "
                    "loading a layout "
                    "file. Repeat to merge plans: `--import a.layout --import b.layout:z=300` "
                    "(`:z=<mm>` height "
                    "offset, `:name=<prefix>` id prefix). This build has no importers of other "
                    "programs' plans yet: the import is refused with a message saying so")
        ->option_text("IMPORT")
        ->allow_extra_args(false);
    app->add_flag("--demo", a.demo, "Start with the built-in demo loop");
    app->add_flag(
        "--run", a.run,
        "Start in run mode with the simulation running, as after a click on ▶ Run (for starting it "
        "from a script)");
    app->add_option("--bind", a.bind,
                    "Listener address for Orvinta and viewers (0.0.0.0: the network, announced to "
                    "the iPad). "
                    "Without it the View menu's \"Share on the network\" decides, remembered (off: "
                    "127.0.0.1)")
        ->option_text("BIND");
    app->add_option("--port", a.port,
                    "Listener port for Orvinta, viewers and cv-mcp (default 7250)")
        ->option_text("PORT");
    app->add_flag("--other-accounts", a.other_accounts,
                  "Let clients run by the computer's other user accounts edit the plan as yours do; "
                  "without it they only watch, as clients on other computers");
    app->add_flag("--developer", a.developer,
                  "Show the mapping and debugging tools (Orvinta), ids on the plan");
    app->add_flag("--no-start", a.no_start, "Open with an empty plan instead of the start screen");
    // Zero or one value; without one the viewer found beside the editor.
    app->add_option_function<std::vector<std::string>>(
           "--with-3d",
           [&a](const std::vector<std::string> &v) {
               a.with_3d = v.empty() ? std::string() : v.back();
           },
           "Start the 3D view next to the editor: the viewer installed beside it, or the given "
           "executable")
        ->expected(0, 1)
        ->option_text("[WITH_3D]");
    app->add_flag("--no-3d", a.no_3d, "Do not start the 3D view installed with the editor");
    return app;
}

Result<Args> Args::parse_words(const std::vector<std::string> &words) {
    Args a;
    auto app = command(a);
    std::vector<std::string> reversed(words.rbegin(), words.rend()); // CLI11 takes them last first
    try {
        app->parse(reversed);
    } catch (const CLI::ParseError &e) {
        return fail(e.what());
    }
    return a;
}

Args Args::parse(int argc, char **argv) {
    Args a;
    auto app = command(a);
    try {
        app->parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        std::exit(app->exit(e));
    }
    return a;
}

} // namespace cv::gui
