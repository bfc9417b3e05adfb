#pragma once
// `import`: other programs' plans into one layout file, with the hand edits
// of an earlier layout carried over, the importers' reports, the merge, the
// small gaps left and a drawing of the result.

#include "cv/base/result.hpp"
#include "cv/server/plan_loader.hpp"
#include "program/cli.hpp"

namespace cv::program {

// Everything goes to standard output; an error ends the subcommand, leaving
// printed what was printed and the output file as it was.
[[nodiscard]] Status run_import(const cmd::Import &args, const server::Importers &importers);

} // namespace cv::program
