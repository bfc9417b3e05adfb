// cv-sim: the headless simulator server and batch tool.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cv/base/log.hpp"
#include "demo.hpp"

int main(int argc, char **argv) {
    cv::init_logging();
    CLI::App app{"Corvane headless simulator server and batch tool", "cv-sim"};
    app.require_subcommand(1);
    auto *demo = app.add_subcommand("demo", "Run the demonstration");
    // TMPDIR counts only when it is set and not empty; otherwise the default becomes
    // /tmp/corvane-demo/demo.cv-layout.json.
    const char *tmp = std::getenv("TMPDIR");
    std::string output = (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "corvane-demo" /
                          "demo.cv-layout.json")
                             .string();
    demo->add_option("--output", output, "Where the demo layout is saved");
    // The macro returns from main itself on a parse error or a help request, so nothing below runs
    // then.
    CLI11_PARSE(app, argc, argv);
    if (demo->parsed())
        return cv::demo::run(output);
    return 0;
}
