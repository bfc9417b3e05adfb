#pragma once
// The batch subcommands whose work lies in parts of the system this build
// does not have yet, and `import`, whose plan loader has no importers yet.

#include "cv/base/result.hpp"
#include "program/cli.hpp"

namespace cv::program {

[[nodiscard]] Status run_import(const cmd::Import &args);

} // namespace cv::program
