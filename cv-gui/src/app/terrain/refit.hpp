#pragma once
// The refits the grade profile asks for: every run of track that shares an
// edge with the run on display is refitted with it.

#include <string>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/layout/runs.hpp"

namespace cv::grade {

// One `refit` of the run's first edge for every run, in the given order,
// with a step on an edge of `edges`; runs without a common edge give none.
std::vector<edit::EditCommand> refit_commands(const std::vector<TrackRun> &runs,
                                              const std::vector<std::string> &edges);

} // namespace cv::grade
