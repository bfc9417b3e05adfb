/*
 * Checks that refit_commands picks, from the runs that share an edge with a given list, the first
 * edge of each as a refit command, in run order and without repeats.
 */
#include "app/terrain/refit.hpp"

#include <gtest/gtest.h>

namespace cv::grade {
namespace {

TrackRun run_of(std::vector<std::string> edges) {
    TrackRun r;
    for (auto &e : edges)
        r.steps.push_back(RunStep{std::move(e), true});
    return r;
}

std::vector<std::string> refitted(const std::vector<edit::EditCommand> &commands) {
    std::vector<std::string> out;
    // std::get throws if a command is of another kind, so a wrong command fails the test.
    for (const auto &c : commands)
        out.push_back(std::get<edit::Refit>(c).edge);
    return out;
}

TEST(RefitCommands, OneRefitOfTheFirstEdgeForEachRunSharingAnEdgeInRunOrder) {
    // The empty run has no first edge and must be passed over.
    const std::vector<TrackRun> runs{run_of({"e1", "e2"}), run_of({"e3"}), TrackRun{}, run_of({"e4", "e5"})};
    struct Case {
        std::vector<std::string> edges;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{"e5", "e2"}, {"e1", "e4"}}, // list order does not matter, run order does
        {{"e3", "e3"}, {"e3"}},       // a repeated id refits once
        {{"x"}, {}},                  // no common edge
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refitted(refit_commands(runs, c.edges)), c.want) << ::testing::PrintToString(c.edges);
}

} // namespace
} // namespace cv::grade
