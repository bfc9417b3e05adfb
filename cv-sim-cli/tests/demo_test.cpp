// `cv-sim demo`: the demo files, written as the scenarios load them.

#include <gtest/gtest.h>

#include "cv/sim/fixtures.hpp"
#include "process.hpp"
#include "program/demo.hpp"
#include "program/files.hpp"

namespace cv::program::test {
namespace {

// The vehicle ids are compared as an ordered list, since the checks below reach vehicles and
// consists by index. The first consist and the placements must stay equal to those of the base
// demo trains; the two extra trains P5 and P4 come after it.
TEST(DemoCommand, ScenarioTrainsExtendTheDemoTrains) {
    const TrainsFile t = demo::scenario_trains();
    const TrainsFile base = sim::demo::trains();
    std::vector<std::string> ids;
    for (const Vehicle &v : t.vehicles)
        ids.push_back(v.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"L3", "C1", "C2", "L5", "C5", "L4", "C4"}));
    ASSERT_EQ(t.consists.size(), 3u);
    EXPECT_EQ(t.consists[0], base.consists[0]);
    EXPECT_EQ(t.consists[1], sim::consist_from_vehicles("P5", {"L5", "C5"}));
    EXPECT_EQ(t.consists[2], sim::consist_from_vehicles("P4", {"L4", "C4"}));
    EXPECT_EQ(t.placements, base.placements);
    // Index 4 is C5 in the order checked above.
    EXPECT_EQ(t.vehicles[4].length_over_buffers_mm, 200.0);
    EXPECT_TRUE(t.vehicles[4].detected);
}

TEST(DemoCommand, WritesIdenticalFilesIntoNewFolders) {
    TempDir dir;
    // The folder is given relative to the working directory, and neither out, a nor b exists yet,
    // so the command has to create the whole chain.
    Ran first = run({"demo", "out/a/b"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "wrote out/a/b/demo.cv-layout.json and out/a/b/demo.cv-trains.json\n");
    const std::string layout = slurp(dir / "out/a/b/demo.cv-layout.json");
    const std::string trains = slurp(dir / "out/a/b/demo.cv-trains.json");
    // Running again into the same folder succeeds and replaces the files. Equal bytes show that
    // the output does not vary from run to run.
    ASSERT_EQ(run({"demo", "out/a/b"}, dir.path()).status, 0);
    EXPECT_EQ(slurp(dir / "out/a/b/demo.cv-layout.json"), layout);
    EXPECT_EQ(slurp(dir / "out/a/b/demo.cv-trains.json"), trains);

    auto l = load_layout(dir / "out/a/b/demo.cv-layout.json");
    auto t = load_trains(dir / "out/a/b/demo.cv-trains.json");
    ASSERT_TRUE(l.ok() && t.ok());
    EXPECT_EQ(*l, sim::demo::layout());
    EXPECT_EQ(t->vehicles.size(), 7u);
    EXPECT_EQ(t->consists.size(), 3u);
    EXPECT_EQ(t->placements.size(), 1u);

    // The folder is printed as it was typed, so "." gives "./demo.cv-layout.json".
    Ran here = run({"demo", "."}, dir.path());
    EXPECT_EQ(here.out, "wrote ./demo.cv-layout.json and ./demo.cv-trains.json\n");
    EXPECT_EQ(slurp(dir / "demo.cv-layout.json"), layout);
}

TEST(DemoCommand, AFileInTheWayFailsWithoutContext) {
    TempDir dir;
    std::ofstream(dir / "taken") << "x";
    // A plain file already has the name, so no folder can be made there.
    Ran r = run({"demo", "taken"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u);
    EXPECT_EQ(r.err.find("Caused by"), std::string::npos) << r.err;
}

} // namespace
} // namespace cv::program::test
