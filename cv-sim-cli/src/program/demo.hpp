#pragma once
// `cv-sim demo DIR`: the built-in loop and a trains file with three trains,
// written as ordinary files for the demo scenarios.

#include "cv/base/result.hpp"
#include "cv/layout/trains.hpp"
#include "program/cli.hpp"

namespace cv::program {

namespace demo {
// The vehicles, consist F1 and placement of the simulator's demo trains,
// and two more trains (P5: L5, C5; P4: L4, C4) left unplaced.
TrainsFile scenario_trains();
} // namespace demo

// Writes DIR/demo.cv-layout.json, then DIR/demo.cv-trains.json, creating DIR.
[[nodiscard]] Status run_demo(const cmd::Demo &args);

} // namespace cv::program
