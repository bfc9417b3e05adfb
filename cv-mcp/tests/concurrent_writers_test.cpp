// Writers of one plan file at random moments and under load: real cv-mcp
// --layout processes, and cv-sim serve --edit through cv-mcp, each moving
// a piece of its own, several files at once beside busy loops. Every move
// answered as saved is in the file at the end. CV_SOAK=<factor> makes it
// a long run (plan_writers.hpp).
#include <gtest/gtest.h>

#include <thread>

#include "cv/testing/plan_writers.hpp"
#include "cv/testing/temp_dir.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cv::test::Axis;
using cv::test::PlanWriter;

enum class Kind { file, serve };

struct PairCase {
    const char *name;
    Kind first, second;
};

std::unique_ptr<PlanWriter> writer(Kind k, const fs::path &plan, Axis axis, std::string name) {
    if (k == Kind::file)
        return std::make_unique<cv::test::McpFileWriter>(plan, axis, std::move(name));
    return std::make_unique<cv::test::ServeWriter>(plan, axis, std::move(name));
}

class ConcurrentWriters : public ::testing::TestWithParam<PairCase> {};

// Pairs of writers, each pair on its own copy of the demo, all at once.
TEST_P(ConcurrentWriters, EveryAcknowledgedMoveIsInTheFile) {
    const PairCase &c = GetParam();
    const int soak = cv::test::soak_factor();
    const int moves = 25 * soak;
    const int pairs = soak > 1 ? 4 : 2;
    const unsigned seed = cv::test::schedule_seed();
    cv::test::TempDir d("cv-mcp-writers");
    struct Pair {
        fs::path plan;
        Layout before;
    };
    std::vector<Pair> files;
    std::vector<std::unique_ptr<PlanWriter>> writers;
    std::vector<Axis> axes;
    for (int p = 0; p < pairs; ++p) {
        const fs::path folder = d / fmt::format("pair{}", p);
        test::McpProcess demo({"demo", folder.string()}, CV_SIM_EXE);
        ASSERT_EQ(demo.wait(), 0) << demo.stderr_text();
        const fs::path plan = folder / "demo.cv-layout.json";
        auto before = load_layout_file(plan);
        ASSERT_TRUE(before.ok()) << before.error();
        files.push_back({plan, *before});
        writers.push_back(writer(c.first, plan, Axis::x, fmt::format("pair {} A (x)", p)));
        writers.push_back(writer(c.second, plan, Axis::y, fmt::format("pair {} B (y)", p)));
        axes.push_back(Axis::x);
        axes.push_back(Axis::y);
    }
    std::string problem;
    std::vector<cv::test::WriterTally> tallies;
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        cv::test::BusyLoops load(soak > 1 ? cores : 2);
        tallies = cv::test::run_writers(writers, moves, seed, 2ms, problem);
    }
    writers.clear();
    EXPECT_EQ(problem, "") << "seed " << seed;
    for (std::size_t w = 0; w < tallies.size(); ++w) {
        const Pair &pair = files[w / 2];
        std::vector<cv::test::WriterTally> one{tallies[w]};
        cv::test::count_in_file(one, {axes[w]}, pair.plan, pair.before);
        EXPECT_EQ(one[0].in_file, one[0].acknowledged)
            << one[0].name << ": " << one[0].acknowledged << " moves answered as saved, the file holds "
            << one[0].in_file << " mm (" << one[0].refusals << " refused as changed; seed " << seed << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentWriters,
                         ::testing::Values(PairCase{"TwoFileSessions", Kind::file, Kind::file},
                                           PairCase{"FileSessionAndServe", Kind::file, Kind::serve}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace cv::mcp
