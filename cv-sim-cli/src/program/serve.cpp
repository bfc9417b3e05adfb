#include "program/serve.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cv/base/terminal_text.hpp"
#include "cv/base/text.hpp"
#include "cv/layout/check.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/severity_word.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/with_trains.hpp"
#include "cv/sim/fixtures.hpp"
#include "program/edit_host.hpp"
#include "program/files.hpp"

namespace cv::program {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(5);

} // namespace

Result<std::unique_ptr<server::SimServer>> start_serving(const cmd::Serve &args) {
    Layout plan;
    TrainsFile trains;
    ReadFiles read;
    if (args.demo) {
        // Neither --layout nor --trains is read: the layout path only names
        // where "save" writes.
        plan = sim::demo::layout();
        trains = sim::demo::trains();
    } else {
        const Path &path = *args.layout;
        CV_ASSIGN_OR_RETURN(plan, load_layout(path, &read.layout).context("reading " + path.string()));
        if (args.trains) {
            CV_ASSIGN_OR_RETURN(trains, load_trains(*args.trains, &read.trains)
                                            .context("reading " + args.trains->string()));
        }
    }
    if (args.edit) {
        // "save" would replace a file that was never read with the demo plan.
        std::error_code ec;
        if (args.demo && args.layout && std::filesystem::exists(*args.layout, ec))
            return fail(fmt::format("{} exists and --demo does not read it; save would replace it with the demo "
                                    "plan (leave out --layout or name a new file)",
                                    args.layout->string()));
    }

    for (const Issue &issue : check::check_layout(plan))
        if (issue.severity == Severity::contradiction)
            spdlog::warn("{}: {}: {}", severity_word(issue.severity), terminal_text(issue.object),
                         terminal_text(english_text(issue)));

    sim::SimConfig config;
    config.tick_ms = 10;
    config.seed = args.seed;
    config.default_switch_ms = 300;
    config.clearance_mm = 45.0;
    auto builder = std::make_shared<server::CoreSimBuilder>();
    CV_ASSIGN_OR_RETURN(std::unique_ptr<server::Simulator> built, builder->build(plan, config));
    CV_ASSIGN_OR_RETURN(server::TrainsPlaced placed, server::with_trains(std::move(built), trains));
    for (const std::string &line : placed.left_off)
        spdlog::warn("{}", terminal_text(line));
    std::unique_ptr<server::Simulator> sim = std::move(placed.sim);
    const std::size_t train_count = sim->placements().size();

    const tracklib::Library &lib = tracklib::Library::global();
    auto srv = std::make_unique<server::SimServer>(std::move(sim), builder, std::make_shared<server::EditServices>(lib));
    if (args.edit)
        srv->session = headless_session(lib, plan, args.layout, trains, args.demo ? std::nullopt : args.trains,
                                        std::move(read));
    srv->allow_lan_controllers = args.lan_controllers;
    srv->allow_other_accounts = args.other_accounts;
    srv->time_factor = args.time_factor;
    // Given as a client would: a simulator rebuilt after an edit starts
    // with its power off too, until a client switches it on.
    if (!args.power_on)
        srv->give(sim::cmd::Power{false});

    const std::string address = fmt::format("{}:{}", args.bind, args.port);
    CV_ASSIGN_OR_RETURN(server::PeerAddr bound,
                        srv->listen(address).context(fmt::format("binding {}:{}", args.bind, args.port)));
    spdlog::info("simulating {} ({} trains) on {}, time factor {}", terminal_text(shown_text(plan.name)), train_count, bound.to_string(),
                 server::factor_text(srv->time_factor));
    return srv;
}

Status serve(const cmd::Serve &args) {
    CV_ASSIGN_OR_RETURN(std::unique_ptr<server::SimServer> srv, start_serving(args));
    for (;;) {
        srv->poll(server::Clock::now());
        srv->wait_for_input(kPollPause);
    }
}

} // namespace cv::program
