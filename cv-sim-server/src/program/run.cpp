#include "program/run.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "cv/server/scenario.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/sim/event.hpp"
#include "program/files.hpp"

namespace cv::program {

namespace {

Path folder_of(const Path &p) {
    std::error_code ec;
    Path abs = std::filesystem::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().parent_path();
}

} // namespace

std::vector<Path> log_paths(const std::vector<Path> &scenarios) {
    std::map<Path, std::size_t> per_folder;
    for (const Path &p : scenarios)
        ++per_folder[folder_of(p)];
    std::vector<Path> out;
    for (const Path &p : scenarios) {
        const bool shared = per_folder[folder_of(p)] > 1;
        out.push_back(p.parent_path() / (shared ? p.stem().string() + ".log.jsonl" : std::string("log.jsonl")));
    }
    return out;
}

Status run_scenarios(const cmd::Run &args, int &exit_status) {
    const std::vector<Path> logs = log_paths(args.scenarios);
    std::size_t failed = 0;
    for (std::size_t k = 0; k < args.scenarios.size(); ++k) {
        const Path &path = args.scenarios[k];
        const auto started = std::chrono::steady_clock::now();
        auto result = server::scenario::run_file(path);
        const auto ended = std::chrono::steady_clock::now();
        if (!result.ok())
            return std::move(result).context("running " + path.string()).take_error();
        const server::scenario::ScenarioResult &r = *result;

        if (args.events)
            for (const sim::SimEvent &e : r.events)
                std::printf("  %9llu ms  %s\n", static_cast<unsigned long long>(e.t_ms),
                            sim::event_kind_text(e.kind).c_str());
        if (args.log) {
            std::string text;
            for (const sim::SimEvent &e : r.events) {
                text += sim::event_line(e);
                text.push_back('\n');
            }
            if (text.empty())
                text = "\n";
            CV_TRY(write_atomically(logs[k], text));
        }
        std::size_t observer = 0;
        for (const sim::SimEvent &e : r.events)
            observer += sim::is_fault(e) ? 1 : 0;
        const double wall = std::chrono::duration<double>(ended - started).count();
        std::fputs(fmt::format("{} {} \u2014 {:.1f} s sim in {:.2f} s, {} events ({} observer), hash {}\n",
                               r.passed ? "PASS" : "FAIL", r.name.empty() ? path.string() : r.name,
                               static_cast<double>(r.sim_ms) / 1000.0, wall, r.events.size(), observer,
                               r.hash.substr(0, 16))
                       .c_str(),
                   stdout);
        for (const std::string &f : r.failures)
            std::printf("    %s\n", f.c_str());
        std::fflush(stdout);
        if (!r.passed)
            ++failed;
    }
    exit_status = failed > 0 ? 1 : 0;
    return {};
}

} // namespace cv::program
