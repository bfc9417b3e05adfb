#pragma once
// Logging for all programs: spdlog to standard error, with the level taken
// from the environment variable CV_LOG (trace, debug, info, warn, error,
// critical, off; default info).

#include <spdlog/spdlog.h>

namespace cv {

// Sets up the process-wide logger once; later calls do nothing.
void init_logging();

} // namespace cv
