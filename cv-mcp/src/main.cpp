// cv-mcp: the MCP server an AI assistant starts; JSON-RPC 2.0 over standard
// input and output.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cv/base/log.hpp"
#include "cv/base/version.hpp"
#include "cv/tracklib/library.hpp"
#include "editing.hpp"
#include "rpc.hpp"
#include "sim.hpp"

int main(int argc, char **argv) {
    CLI::App app{"MCP server for Corvane: the running editor, cv-sim serve or a layout file", "cv-mcp"};
    app.set_version_flag("-V,--version", cv::version_line("cv-mcp"));
    std::string sim_address = "127.0.0.1:7250";
    std::optional<std::string> layout;
    bool propose = false;
    app.add_option("--sim", sim_address, "Simulator address (cv-gui or cv-sim serve)")->option_text("SIM");
    app.add_option("--layout", layout,
                   "Edit this layout file directly instead of the running editor (created if missing; saved "
                   "after each edit)")
        ->option_text("LAYOUT");
    app.add_flag(
        "--propose", propose,
        "Edits in the running editor wait for the user to accept them (not a layout file's: with "
        "--layout they are applied and saved at once, and the answers say so)");
    app.footer("An AI assistant starts cv-mcp and talks JSON-RPC 2.0 to it on standard input and output.\n"
               "It works in one of three modes:\n"
               "  simulator       cv-sim serve (--edit for the editing tools) at --sim; the simulator tools\n"
               "  running editor  cv-gui at --sim (default 127.0.0.1:7250, the editor's own port); the\n"
               "                  simulator and editing tools, applied at once or, with --propose, offered\n"
               "  layout file     --layout FILE: the editing tools change that file, saved after each edit;\n"
               "                  the simulator tools still use --sim\n"
               "Without --layout, nothing connects until a tool first needs the simulator.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &e) { // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // The message and the usage, with status 2, as every Corvane
        // program answers a bad command line.
        std::cerr << "error: " << e.what() << "\n\n"
                  << CLI::Formatter().make_usage(&app, app.get_name())
                  << "\nFor more information try --help\n";
        return 2;
    }

    // Standard output carries the answers alone: the libraries' log lines
    // go to standard error, and only when CV_LOG asks for them.
    // The track library, when first built, reads the user's library folder
    // and packs too.
    cv::tracklib::enable_user_library();
    cv::init_logging();
    if (const char *env = std::getenv("CV_LOG"); !env || !*env)
        spdlog::set_level(spdlog::level::off);
    // A client that went away must not end the program in the middle of a
    // write to the simulator or to standard output.
    std::signal(SIGPIPE, SIG_IGN);

    auto edit = cv::mcp::EditState::make(cv::tracklib::Library::global(), layout, propose);
    if (!edit.ok()) {
        std::fprintf(stderr, "%s\n", edit.error().c_str());
        return 1;
    }
    // Told to whoever reads the program's messages, as well as to the
    // assistant in the instructions.
    if ((*edit)->start_warning)
        std::fprintf(stderr, "warning: %s\n", (*edit)->start_warning->c_str());
    cv::mcp::SimClient sim(sim_address);
    cv::mcp::serve_stdio(0, stdout, sim, **edit);
    return 0;
}
