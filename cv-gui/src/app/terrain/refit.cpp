/*
 * Picks the runs that touch a given set of edges and returns a refit command for each, leaving it
 * to the caller to apply them.
 */
#include "app/terrain/refit.hpp"

#include <algorithm>
#include <unordered_set>

namespace cv::grade {

std::vector<edit::EditCommand> refit_commands(const std::vector<TrackRun> &runs,
                                              const std::vector<std::string> &edges) {
    // Duplicate edges collapse in the set, and a run yields one command however many edges it
    // shares.
    const std::unordered_set<std::string> wanted(edges.begin(), edges.end());
    std::vector<edit::EditCommand> out;
    for (const TrackRun &run : runs) {
        if (run.steps.empty())
            continue;
        const bool shares = std::any_of(run.steps.begin(), run.steps.end(),
                                        [&](const RunStep &s) { return wanted.contains(s.edge); });
        if (shares)
            out.emplace_back(edit::Refit{run.steps.front().edge});
    }
    return out;
}

} // namespace cv::grade
