// Writers of one plan file at random moments and under load: real cv-mcp
// --layout processes and cv-sim serve --edit through cv-mcp, two and three
// on a file, each moving the piece
// along an axis of its own, several files at once beside busy loops, on a
// tmpfs and on a disk. Every move answered as saved is in the file at the
// end. CV_SOAK=<factor> makes it a long run (plan_writers.hpp); the
// editor's rows are in cv-gui's tests.
#include <gtest/gtest.h>

#include <thread>

#include "cv/testing/plan_writers.hpp"
#include "cv/testing/temp_dir.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cv::test::Axis;
using cv::test::Medium;
using cv::test::PlanWriter;

enum class Kind { file, serve };

struct WritersCase {
    const char *name;
    std::vector<Kind> writers; // along x, y and z in turn
    Medium medium;
};

std::unique_ptr<PlanWriter> writer(Kind k, const fs::path &plan, Axis axis, std::string name) {
    if (k == Kind::file)
        return std::make_unique<cv::test::McpFileWriter>(plan, axis, std::move(name));
    return std::make_unique<cv::test::ServeWriter>(plan, axis, std::move(name));
}

const char *kind_name(Kind k) { return k == Kind::file ? "cv-mcp --layout" : "serve --edit"; }

class ConcurrentWriters : public ::testing::TestWithParam<WritersCase> {};

// Groups of writers, each group on its own copy of the demo, all at once.
TEST_P(ConcurrentWriters, EveryAcknowledgedMoveIsInTheFile) {
    const WritersCase &c = GetParam();
    const std::optional<fs::path> parent = cv::test::folder_on(c.medium);
    if (!parent)
        GTEST_SKIP() << "no " << cv::test::medium_name(c.medium) << " folder here";
    const int soak = cv::test::soak_factor();
    const int moves = 25 * soak;
    const int groups = soak > 1 ? 4 : 2;
    const unsigned seed = cv::test::schedule_seed();
    cv::test::TempDir d("cv-mcp-writers", *parent);
    struct Group {
        fs::path plan;
        Layout before;
    };
    std::vector<Group> files;
    std::vector<std::unique_ptr<PlanWriter>> writers;
    std::vector<Axis> axes;
    std::vector<std::size_t> group_of;
    constexpr Axis kAxes[] = {Axis::x, Axis::y, Axis::z};
    for (int g = 0; g < groups; ++g) {
        const fs::path folder = d / fmt::format("group{}", g);
        test::McpProcess demo({"demo", folder.string()}, CV_SIM_EXE);
        ASSERT_EQ(demo.wait(), 0) << demo.stderr_text();
        const fs::path plan = folder / "demo.cv-layout.json";
        auto before = load_layout_file(plan);
        ASSERT_TRUE(before.ok()) << before.error();
        files.push_back({plan, *before});
        for (std::size_t w = 0; w < c.writers.size(); ++w) {
            const Axis axis = kAxes[w];
            writers.push_back(writer(c.writers[w], plan, axis,
                                     fmt::format("group {} {} ({})", g, kind_name(c.writers[w]),
                                                 cv::test::axis_name(axis))));
            axes.push_back(axis);
            group_of.push_back(files.size() - 1);
        }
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
        const Group &group = files[group_of[w]];
        std::vector<cv::test::WriterTally> one{tallies[w]};
        cv::test::count_in_file(one, {axes[w]}, group.plan, group.before);
        EXPECT_EQ(cv::test::tally_problem(one[0], seed), "");
    }
}

std::vector<WritersCase> writers_cases() {
    const struct {
        const char *name;
        std::vector<Kind> writers;
    } kinds[] = {
        {"TwoFileSessions", {Kind::file, Kind::file}},
        {"FileSessionAndServe", {Kind::file, Kind::serve}},
        {"ThreeFileSessions", {Kind::file, Kind::file, Kind::file}},
        {"TwoFileSessionsAndServe", {Kind::file, Kind::file, Kind::serve}},
    };
    std::vector<WritersCase> out;
    for (const auto &k : kinds)
        for (Medium m : {Medium::disk, Medium::tmpfs})
            out.push_back({k.name, k.writers, m});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Writers, ConcurrentWriters, ::testing::ValuesIn(writers_cases()),
                         [](const auto &info) {
                             return std::string(info.param.name) + "On" +
                                    (info.param.medium == Medium::disk ? "Disk" : "Tmpfs");
                         });

} // namespace
} // namespace cv::mcp
