/*
 * Describes the program's options to CLI11 and turns a command line into an Args value. Both
 * entries make an Args, have command() tie the options to its fields and let the parser fill them
 * in; an option not given leaves its field at the struct's default. parse_words() hands a failure
 * back to its caller, while parse() prints it and ends the process.
 */
#include "app/core/args.hpp"

#include <cstdlib>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "cv/base/version.hpp"
#include "cv/server/plan_loader.hpp"

namespace cv::gui {

namespace {

// Decimal digits up to 65535, in place of the parser's "Could not convert"
// (and of its base-0 reading, which takes "010" as octal).
const CLI::Validator kPort(
    [](std::string &s) -> std::string {
        // Leading zeros do not count towards the length limit below: "00080" leaves "80", and
        // "000", which has no other digit, leaves "0". An empty word also yields "0" here and is
        // refused by its own test.
        const std::size_t first = s.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : s.substr(first);
        // The order matters: std::stoul runs only on one to five decimal digits, so it can neither
        // throw nor overflow. "65535" passes, "65536" fails on its value and "100000" on its
        // length.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 5 || std::stoul(digits) > 65535)
            return "'" + s + "' is not a port number: ports run from 0 to 65535";
        s = digits;
        return {};
    },
    "", "port");

} // namespace

// The options keep references to the fields of `a`, so `a` must stay alive and in place for as
// long as the returned parser may parse.
std::unique_ptr<CLI::App> Args::command(Args &a) {
    auto app = std::make_unique<CLI::App>("Corvane editor and simulator", "cv-gui");
    app->set_version_flag("-V,--version", version_line("cv-gui"));
    app->add_option("FILE", a.file,
                    "A plan to open: a layout (*.cv-layout.json), as when one is double-clicked "
                    "(installing registers that file type), or another program's plan, taken as "
                    "with --import")
        ->type_name("");
    app->add_option("--layout", a.layout, "Layout file (*.cv-layout.json)")->option_text("LAYOUT");
    app->add_option("--trains", a.trains, "Trains file (*.cv-trains.json)")->option_text("TRAINS");
    // A vector option would otherwise go on taking the words that follow. With one value per
    // --import, in `--import a.layout b.layout` the second word is left for FILE.
    app->add_option("--import", a.import,
                    "Import another program's plan instead of loading a layout file; repeat to "
                    "merge plans: `--import a.layout --import b.layout:z=300` (`:z=<mm>` height "
                    "offset, `:name=<prefix>` id prefix). " +
                        std::string(server::kImportFormatsHelp))
        ->option_text("IMPORT")
        ->allow_extra_args(false);
    app->add_flag("--demo", a.demo, "Start with the built-in demo loop");
    app->add_flag(
        "--run", a.run,
        "Start in run mode with the simulation running, as after a click on ▶ Run (for starting it "
        "from a script)");
    app->add_option("--bind", a.bind,
                    "Listener address for Orvinta, viewers and cv-mcp (0.0.0.0: the network, "
                    "announced there). Without it the View menu's \"Share on the network\" decides, "
                    "remembered (off: 127.0.0.1)")
        ->option_text("BIND");
    app->add_option("--port", a.port,
                    "Listener port for Orvinta, viewers and cv-mcp (default 7250)")
        ->check(kPort)
        ->option_text("PORT");
    app->add_flag("--other-accounts", a.other_accounts,
                  "Let clients run by the computer's other user accounts edit the plan as yours do; "
                  "without it they only watch, as clients on other computers");
    app->add_flag("--developer", a.developer,
                  "Show the mapping and debugging tools (Orvinta), ids on the plan");
    app->add_flag("--no-start", a.no_start, "Open with an empty plan instead of the start page");
    // Zero or one value; without one the viewer found beside the editor.
    app->add_option_function<std::vector<std::string>>(
           "--with-3d",
           [&a](const std::vector<std::string> &v) {
               // Called only when the option is given, so with_3d has no value otherwise. A bare
               // --with-3d stores an empty string, which tells the two cases apart.
               a.with_3d = v.empty() ? std::string() : v.back();
           },
           "Start a 3D viewer next to the editor, with the listener's port: the given "
           "executable, or without one a Corvane3D installed beside the editor. None comes with "
           "this build")
        ->expected(0, 1)
        ->option_text("[WITH_3D]");
    app->add_flag("--no-3d", a.no_3d,
                  "Start no 3D viewer, not even a Corvane3D found beside the editor (none comes with "
                  "this build)");
    return app;
}

// Help and version requests reach the same catch as errors, since CLI11 throws them as kinds of
// ParseError.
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
    } catch (const CLI::CallForHelp &e) {
        // Help and version derive from ParseError, so they are caught ahead of it; exit() prints
        // the text and gives status 0.
        std::exit(app->exit(e));
    } catch (const CLI::CallForVersion &e) {
        std::exit(app->exit(e));
    } catch (const CLI::ParseError &e) {
        // The message and the usage, as every Corvane program answers a bad
        // command line.
        std::cerr << "error: " << e.what() << "\n\n"
                  << CLI::Formatter().make_usage(app.get(), app->get_name())
                  << "\nFor more information try --help\n";
        std::exit(2);
    }
    return a;
}

} // namespace cv::gui
