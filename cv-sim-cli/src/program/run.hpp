#pragma once
// `cv-sim run`: scenario files one after the other, a result line each, the
// event logs printed or written beside them.

#include <filesystem>
#include <vector>

#include "cv/base/result.hpp"
#include "program/cli.hpp"

namespace cv::program {

// Where `--log` writes each scenario's log: "log.jsonl" beside it, or
// "<stem>.log.jsonl" when another of the scenarios lies in the same folder.
std::vector<Path> log_paths(const std::vector<Path> &scenarios);

// Runs every scenario; `exit_status` becomes 1 when one failed. A scenario
// that cannot be run ends it with "running <path>" and its cause.
[[nodiscard]] Status run_scenarios(const cmd::Run &args, int &exit_status);

} // namespace cv::program
