// cv-sim: the headless simulator server and batch tool.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cv/base/log.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace {

// What the build holds so far: a round trip of a small layout-shaped document
// through the JSON core.
int run_demo() {
    const char *text = R"({"format_version": 1, "name": "demo",
        "nodes": [{"id": "n1", "pos": {"x": 0, "y": 0, "z": 0}},
                  {"id": "n2", "pos": {"x": 188.3, "y": 0, "z": 0}}],
        "edges": [{"id": "p1.1", "a": "n1", "b": "n2", "length_mm": 188.3,
                   "geometry": {"kind": "straight", "from": {"x": 0, "y": 0}, "to": {"x": 188.3, "y": 0}}}]})";
    auto tree = cv::json::parse(text);
    if (!tree.ok()) {
        spdlog::error("json: {}", tree.error());
        return 1;
    }
    std::string out = cv::json::to_string(*tree, true);
    std::printf("%s\n", out.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    cv::init_logging();
    CLI::App app{"Corvane headless simulator server and batch tool", "cv-sim"};
    app.require_subcommand(1);
    auto *demo = app.add_subcommand("demo", "Run the demonstration");
    CLI11_PARSE(app, argc, argv);
    if (demo->parsed())
        return run_demo();
    return 0;
}
