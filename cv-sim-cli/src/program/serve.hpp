#pragma once
// `cv-sim serve`: the simulator of a layout file or of the built-in loop,
// served over TCP until the process is stopped.

#include <functional>
#include <memory>

#include "cv/base/result.hpp"
#include "cv/server/sim_server.hpp"
#include "program/cli.hpp"

namespace cv::program {

// Steps 1 to 9 of the start: plan and trains, checks, simulator, server,
// time factor, power, listening, the start line. The server returned is
// listening and has not been polled.
[[nodiscard]] Result<std::unique_ptr<server::SimServer>> start_serving(const cmd::Serve &args);

// Starts and then polls every 5 ms; returns only with a start error.
[[nodiscard]] Status serve(const cmd::Serve &args);

} // namespace cv::program
