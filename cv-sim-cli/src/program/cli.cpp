#include "program/cli.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "cv/base/version.hpp"
#include "cv/server/plan_loader.hpp"

namespace cv::program {
namespace {

const std::string kVersion = version_line("cv-sim");

// The parser reads integers with strtoull in base 0, which takes "-1" as the
// largest value, "010" as octal and a number past 64 bits as the largest
// value: unsigned options take decimal digits only, leading zeros dropped,
// up to the largest 64-bit value (narrower options check their own range).
const CLI::Validator kDecimal(
    [](std::string &s) -> std::string {
        static const std::string kLargest = std::to_string(std::numeric_limits<std::uint64_t>::max());
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
            return "'" + s + "' is not an unsigned decimal number";
        std::size_t first = s.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : s.substr(first);
        if (digits.size() > kLargest.size() || (digits.size() == kLargest.size() && digits > kLargest))
            return "'" + s + "' is above " + kLargest + ", the largest value it takes";
        s = digits;
        return {};
    },
    "", "decimal");

// After `kDecimal`: the parser's own message for a wider number is "Could
// not convert".
const CLI::Validator kPort(
    [](std::string &s) -> std::string {
        if (s.size() > 5 || std::stoul(s) > 65535)
            return "'" + s + "' is not a port number: ports run from 0 to 65535";
        return {};
    },
    "", "port");

// A floating-point value in full, in place of the parser's "Could not
// convert".
const CLI::Validator kNumber(
    [](std::string &s) -> std::string {
        char *end = nullptr;
        const char *begin = s.c_str();
        (void)std::strtod(begin, &end);
        if (s.empty() || end != begin + s.size())
            return "'" + s + "' is not a number";
        return {};
    },
    "", "number");

// The words of a command line that named no subcommand, in plain words:
// the parser says only that one is required.
std::string no_subcommand_error(const CLI::App &app, int argc, const char *const *argv) {
    std::string names;
    for (const CLI::App *sub : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with("-"))
            return "cv-sim has no option " + word + " before its subcommand (one of " + names + ")";
        return "'" + word + "' is not a subcommand of cv-sim; the subcommands are " + names;
    }
    return "a subcommand is required: one of " + names;
}

// Only the positional lists may be given more than once.
CLI::Option *once(CLI::Option *o) { return o->multi_option_policy(CLI::MultiOptionPolicy::Throw); }

CLI::Option *path_option(CLI::App *sub, const std::string &name, std::optional<Path> &out, const std::string &help) {
    return once(sub->add_option_function<std::string>(
        name, [&out](const std::string &s) { out = Path(s); }, help));
}

CLI::Option *flag(CLI::App *sub, const std::string &name, bool &out, const std::string &help) {
    return once(sub->add_flag(name, out, help));
}

// The deepest subcommand the parse reached, for its usage line.
const CLI::App *reached(const CLI::App &app) {
    const CLI::App *at = &app;
    for (;;) {
        auto subs = at->get_subcommands();
        if (subs.empty())
            return at;
        at = subs.front();
    }
}

} // namespace

Parsed parse_command_line(int argc, const char *const *argv) {
    CLI::App app{"Corvane simulator (headless)", "cv-sim"};
    app.set_version_flag("-V,--version", kVersion);
    app.require_subcommand(1);

    cmd::Import imp;
    auto *s_import = app.add_subcommand(
        "import", "Import other programs' plans into a Corvane layout file; several are merged into one "
                  "layout: `a.layout b.layout:z=300` (options per plan: `:z=<mm>` height offset, "
                  "`:name=<prefix>` id prefix, default the file name). " +
                      std::string(server::kImportFormatsHelp));
    s_import->add_option("inputs", imp.inputs, "The plans, each `<path>[:z=<mm>][:name=<prefix>]`")->required();
    // These act on an imported plan: with no importer in the program none
    // of them is ever reached, and the help lists them apart, saying so.
    const std::string unused = "Options of an import (unused: no importer is in this build)";
    path_option(s_import, "-o,--output", imp.output,
                "Output layout file (default: <name>.cv-layout.json next to the (first) input)")
        ->group(unused);
    flag(s_import, "--report", imp.report, "Print the import report")->group(unused);
    path_option(s_import, "--svg", imp.svg, "Write an SVG dump of the imported geometry")->group(unused);
    flag(s_import, "--labels", imp.labels, "Label pieces and turnouts in the SVG")->group(unused);
    once(s_import->add_option("--tolerance", imp.tolerance, "Maximum distance between matching ends, mm")
             ->check(kNumber)
             ->default_val("5"))
        ->group(unused);
    path_option(s_import, "--keep-edits", imp.keep_edits,
                "Apply the hand edits (flex track, added and deleted pieces, closed gaps) and the settings "
                "(level merges) of an earlier layout file to the fresh import")
        ->group(unused);
    flag(s_import, "--force", imp.force, "Overwrite the output file if it exists (its mapping is lost)")
        ->group(unused);

    cmd::Recipe rec;
    std::string recipe_path;
    auto *s_recipe = app.add_subcommand(
        "recipe", "Build a plan from a recipe (a printed plan's pieces written down as labelled): the layout, a "
                  "PNG with the part numbers, the report (joins, closures, lines that could not be built) and "
                  "the parts that differ from the reference list. The recipe's lines are described in the README "
                  "(\"Recipes and scenarios\"), installed as share/doc/corvane/README.md");
    s_recipe->add_option("recipe", recipe_path, "The recipe file")->required();
    path_option(s_recipe, "-o,--output", rec.output,
                "Output layout file (default: the recipe's name + .cv-layout.json)");
    path_option(s_recipe, "--png", rec.png, "Write the plan as a PNG");
    once(s_recipe->add_option("--px", rec.px, "Pixels per mm in the PNG")->check(kNumber)->default_val("0.4"));
    path_option(s_recipe, "--parts", rec.parts, "A reference parts list (one part per line, \"2200 12\")");
    path_option(s_recipe, "--samples", rec.samples,
                "Write each piece's centre line, sampled every 10 mm, as JSON (to lay the plan over a photo of "
                "the original)");

    cmd::Tracklib tl;
    std::vector<std::string> tl_inputs;
    std::string out_dir;
    auto *s_tracklib = app.add_subcommand(
        "tracklib", "Add parts from RailModeller's bundled libraries (`RailModeller "
                    "Pro.app/Contents/Resources/Libraries/H0/Tracks/<name>`) to track library files; the parts "
                    "already in a file are kept. This build does not know the key that scrambles those "
                    "libraries' texts yet, and refuses them saying so");
    // Nothing to convert is a mistake in the command, not a run that did
    // nothing.
    s_tracklib->add_option("inputs", tl_inputs,
                           "RailModeller library files, all generated together so shared parts get one home")
        ->required();
    // The working folder: a user's run never writes into a source tree.
    once(s_tracklib->add_option("--out-dir", out_dir,
                                "Folder for the `<id>.json` files, by default the working folder; the programs "
                                "read them from the folder named by the environment variable CV_LIBRARY_DIR")
             ->default_val("."));
    flag(s_tracklib, "--replace", tl.replace, "Overwrite the files completely (loses hand corrections)");
    flag(s_tracklib, "--check", tl.check,
         "Only list the parts whose geometry differs from RailModeller's; write nothing");

    cmd::Check chk;
    std::string check_layout;
    auto *s_check = app.add_subcommand("check", "Report what is still unassigned or inconsistent in a layout");
    s_check->add_option("layout", check_layout, "Layout file (*.cv-layout.json)")->required();
    path_option(s_check, "--rocrail", chk.rocrail, "Rocrail plan.xml: also list checklist items not yet assigned");
    path_option(
        s_check, "--trains", chk.trains,
        "Trains file, to tick off locos and check their addresses (default: <name>.cv-trains.json "
        "next to the layout)");
    path_option(s_check, "--ov", chk.ov, "Orvinta snapshot (default: <name>.cv-ov.json next to the layout)");
    flag(s_check, "--quiet", chk.quiet, "Hide info-level findings");

    cmd::OvUpdate ovu;
    std::string ov_trains, ov_snapshot;
    auto *s_ov = app.add_subcommand(
        "ov-update", "The editor's \"Update from Orvinta\", headless: locos (address, speed curve, couplers from "
                     "function labels), cars (length, detected) and consists from Orvinta's trains, written back "
                     "to the trains file");
    s_ov->add_option("trains", ov_trains, "The trains file to update")->required();
    once(s_ov->add_option("--ov", ov_snapshot,
                          "Orvinta snapshot (`<name>.cv-ov.json`, saved by the editor while connected)")
             ->required());
    flag(s_ov, "--add", ovu.add, "Also add locos and cars the trains file does not have yet");

    cmd::Run run;
    std::vector<std::string> scenarios;
    auto *s_run = app.add_subcommand(
        "run", "Run scenario files headless, as fast as possible. A scenario's keys are described in the README "
               "(\"Recipes and scenarios\"), installed as share/doc/corvane/README.md");
    s_run->add_option("scenarios", scenarios, "Scenario files (JSON), run one after the other");
    flag(s_run, "--events", run.events, "Print every logged event");
    flag(s_run, "--log", run.log, "Write the event log of each scenario as JSON lines next to it");

    cmd::Demo demo;
    std::string demo_dir;
    auto *s_demo = app.add_subcommand("demo", "Write the demo layout and trains files, demo.cv-layout.json and "
                                              "demo.cv-trains.json, into a folder: the plan of `serve --demo`, "
                                              "for scenarios of your own");
    s_demo->add_option("dir", demo_dir, "The folder, made when it is missing")->required();

    cmd::Serve srv;
    auto *s_serve = app.add_subcommand("serve", "Run the simulator and accept connections of Orvinta, viewers and cv-mcp");
    path_option(s_serve, "--layout", srv.layout,
                "Layout file (*.cv-layout.json) to simulate; with --edit, \"save\" writes it");
    path_option(s_serve, "--trains", srv.trains, "Trains file (*.cv-trains.json) whose trains are placed on it");
    flag(s_serve, "--demo", srv.demo, "Use the built-in demo loop instead of a layout file");
    once(s_serve->add_option("--seed", srv.seed,
                             "Seed of the simulator's random decisions (faults): the same plan, trains and seed "
                             "give the same run")
             ->check(kDecimal)
             ->default_val("0"));
    once(s_serve->add_option("--time-factor", srv.time_factor,
                             "Simulated seconds per real second: 2 runs twice as fast, 0 holds the clock (at "
                             "most 1000)")
             ->check(kNumber)
             ->default_val("1"));
    once(s_serve->add_option("--bind", srv.bind, "Bind address; use 0.0.0.0 to accept connections from other machines")
             ->default_val("127.0.0.1"));
    once(s_serve->add_option("--port", srv.port, "Listener port; 0 takes a free one, named when the server starts")
             ->check(kDecimal)
             ->check(kPort)
             ->default_val("7250"));
    flag(s_serve, "--power-on", srv.power_on,
         "Start with track power on. By default power is off, as on a command station after boot; the "
         "controller switches it on");
    flag(s_serve, "--edit", srv.edit, "Let editors (the MCP server) edit the plan; \"save\" writes the layout file");
    flag(s_serve, "--lan-controllers", srv.lan_controllers,
         "Let clients on other machines drive the simulation (power, locos, time, trains); without it they "
         "may only watch");
    flag(s_serve, "--other-accounts", srv.other_accounts,
         "Let clients run by the computer's other user accounts edit and drive as yours do; without it they get "
         "what clients on other machines get");

    std::vector<std::string> help_topics;
    auto *s_help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    s_help->add_option("subcommand", help_topics);

    if (argc <= 1) {
        std::cerr << app.help();
        return {std::nullopt, 2};
    }
    try {
        app.parse(argc, argv);
        if (s_serve->parsed()) {
            if (!srv.layout && !srv.demo)
                throw CLI::RequiredError("--layout (unless --demo is given)");
            if (!std::isfinite(srv.time_factor) || srv.time_factor < 0)
                throw CLI::ValidationError("--time-factor",
                                           "'" + s_serve->get_option("--time-factor")->as<std::string>() +
                                               "' is not a finite number of at least 0");
        }
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForAllHelp &) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion &) {
        std::cout << kVersion << "\n";
        return {std::nullopt, 0};
    } catch (const CLI::ParseError &e) {
        const CLI::App *at = reached(app);
        const std::string what =
            at == &app ? no_subcommand_error(app, argc, argv) : std::string(e.what());
        std::cerr << "error: " << what << "\n\n"
                  << CLI::Formatter().make_usage(at, at == &app ? app.get_name()
                                                                 : app.get_name() + " " + at->get_name())
                  << "\nFor more information try --help\n";
        return {std::nullopt, 2};
    }

    if (s_help->parsed()) {
        if (help_topics.empty()) {
            std::cout << app.help();
            return {std::nullopt, 0};
        }
        for (const std::string &t : help_topics) {
            const CLI::App *sub = nullptr;
            try {
                sub = app.get_subcommand(t);
            } catch (const CLI::OptionNotFound &) {
                std::cerr << "error: no subcommand " << t << "\n";
                return {std::nullopt, 2};
            }
            std::cout << sub->help();
        }
        return {std::nullopt, 0};
    }
    if (s_import->parsed())
        return {Cli(std::move(imp)), 0};
    if (s_recipe->parsed()) {
        rec.recipe = recipe_path;
        return {Cli(std::move(rec)), 0};
    }
    if (s_tracklib->parsed()) {
        tl.inputs.assign(tl_inputs.begin(), tl_inputs.end());
        tl.out_dir = out_dir;
        return {Cli(std::move(tl)), 0};
    }
    if (s_check->parsed()) {
        chk.layout = check_layout;
        return {Cli(std::move(chk)), 0};
    }
    if (s_ov->parsed()) {
        ovu.trains = ov_trains;
        ovu.ov = ov_snapshot;
        return {Cli(std::move(ovu)), 0};
    }
    if (s_run->parsed()) {
        run.scenarios.assign(scenarios.begin(), scenarios.end());
        return {Cli(std::move(run)), 0};
    }
    if (s_demo->parsed()) {
        demo.dir = demo_dir;
        return {Cli(std::move(demo)), 0};
    }
    if (srv.time_factor > 1000) {
        spdlog::warn("time factor {} is above 1000: using 1000", srv.time_factor);
        srv.time_factor = 1000;
    }
    return {Cli(std::move(srv)), 0};
}

} // namespace cv::program
