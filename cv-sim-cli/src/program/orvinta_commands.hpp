#pragma once
// `cv-sim check` (what a layout still lacks before a train-control program
// runs it: its own findings, Orvinta's checklist from the snapshot beside
// it, optionally a Rocrail plan's) and `cv-sim ov-update` (the editor's
// "Update from Orvinta" on a trains file, from a snapshot).

#include "cv/base/result.hpp"
#include "program/cli.hpp"

namespace cv::program {

// Prints the findings and ends with "clean", or with "<n> problem(s)" and
// `exit_status` 1.
[[nodiscard]] Status run_check(const cmd::Check &args, int &exit_status);
// Prints what changed and writes the trains file back, changed or not.
[[nodiscard]] Status run_ov_update(const cmd::OvUpdate &args);

} // namespace cv::program
