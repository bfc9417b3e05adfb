#include "program/run.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "cv/base/atomic_file.hpp"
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

// The event log file, written while the run logs its events: the lines
// gather up to a chunk and go to the replacement file, so that a long run
// never holds its whole log. The first failure stops the writing and is
// reported when the run is over.
class LogFile {
public:
    explicit LogFile(Path path) : path_(std::move(path)) {}

    void add(const sim::SimEvent &e) {
        if (!status_.ok())
            return;
        text_ += sim::event_line(e);
        text_.push_back('\n');
        if (text_.size() >= kChunk)
            flush();
    }

    // A log without events is one line feed.
    Status finish() {
        if (!file_ && text_.empty())
            text_ = "\n";
        flush();
        if (!status_.ok())
            return status_;
        return file_->commit();
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    void flush() {
        if (!status_.ok())
            return;
        if (!file_) {
            auto opened = AtomicFile::create(path_);
            if (!opened.ok()) {
                status_ = opened.take_error();
                return;
            }
            file_.emplace(std::move(*opened));
        }
        if (!text_.empty())
            status_ = file_->write(text_);
        text_.clear();
    }

    Path path_;
    std::optional<AtomicFile> file_;
    std::string text_;
    Status status_;
};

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
    if (args.scenarios.empty()) {
        std::puts("nothing ran: no scenario files were given");
        exit_status = 0;
        return {};
    }
    const std::vector<Path> logs = log_paths(args.scenarios);
    std::size_t failed = 0;
    for (std::size_t k = 0; k < args.scenarios.size(); ++k) {
        const Path &path = args.scenarios[k];
        const auto started = std::chrono::steady_clock::now();
        std::optional<LogFile> log;
        if (args.log)
            log.emplace(logs[k]);
        // Printed and written as the run logs them, before its result line.
        auto sink = [&](const sim::SimEvent &e) {
            if (args.events)
                std::printf("  %9llu ms  %s\n", static_cast<unsigned long long>(e.t_ms),
                            sim::event_kind_text(e.kind).c_str());
            if (log)
                log->add(e);
        };
        auto result = server::scenario::run_file(path, sink);
        const auto ended = std::chrono::steady_clock::now();
        if (!result.ok())
            return std::move(result).context("running " + path.string()).take_error();
        const server::scenario::ScenarioResult &r = *result;
        if (log)
            CV_TRY(log->finish());
        const double wall = std::chrono::duration<double>(ended - started).count();
        std::fputs(fmt::format("{} {} \u2014 {:.1f} s sim in {:.2f} s, {} events ({} observer), hash {}\n",
                               r.passed ? "PASS" : "FAIL", r.name.empty() ? path.string() : r.name,
                               static_cast<double>(r.sim_ms) / 1000.0, wall, r.event_count, r.observer_count,
                               r.hash.substr(0, 16))
                       .c_str(),
                   stdout);
        for (const std::string &w : r.warnings)
            std::printf("    warning: %s\n", w.c_str());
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
