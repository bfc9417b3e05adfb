#pragma once
// The console's texts of an import: what an importer reported about one
// plan, and what the plan loader did when it merged several.

#include <string>

#include "cv/server/plan_loader.hpp"

namespace cv::program {

// Every line ends in a line feed. Open ends are listed under their object,
// the objects in ascending number; headings are brought into (-180, 180].
std::string import_report_text(const server::ImportReport &report);

// The joined count and the seams left to close.
std::string merge_report_text(const server::MergeSummary &merge);

} // namespace cv::program
