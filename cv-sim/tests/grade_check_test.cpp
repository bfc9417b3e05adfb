/*
 * Drives trains up small two-edge plans and compares the runs the grade check returns. climb()
 * builds the plan, run_all() takes it with a set of trains and a threshold in percent, and the
 * tests read the speeds, the stall point and the sentence of each expected run. With an empty
 * TrainsFile the default train drives, whose make-up the first test pins down.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cv/sim/grade_check.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::Plan;

// One run a – b – c: 1000 mm rising by `foot` mm, then 2000 mm rising by
// `rise` mm more.
Layout climb(double rise, double foot = 0) {
    // The heights stand both in the nodes and in the edge ends, so a change here has to keep the
    // two in step. climb(38) rises 38 mm in 2000 mm, 1.9 %; climb(200, 100) is 10 % on both edges.
    Plan p;
    p.node("a", 0, 0).node("b", 1000, 0, foot).node("c", 3000, 0, foot + rise);
    p.edge("e0", "a", "b").edge("e1", "b", "c");
    p.layout.edges[0].height_b = foot;
    p.layout.edges[1].height_a = foot;
    p.layout.edges[1].height_b = foot + rise;
    return p.layout;
}

TEST(GradeCheck, DefaultTrainLengths) {
    struct Case {
        double asked;
        std::size_t cars;
    };
    // The counts fit a 200 mm loco and 150 mm cars, rounded up: (1500 − 200) / 150 = 8.67 gives 9
    // cars, a train of 1550 mm. Too short a length and NaN still give one car, and a huge length
    // is capped.
    for (Case c : {Case{1500, 9}, Case{350, 1}, Case{351, 2}, Case{200, 1}, Case{std::nan(""), 1},
                   Case{1e12, 666}}) {
        TrainsFile f = grade_check::default_train(c.asked);
        ASSERT_EQ(f.consists.size(), 1u);
        EXPECT_EQ(f.consists[0].vehicles.size(), c.cars + 1) << c.asked;
        EXPECT_EQ(f.consists[0].name, fmt::format("loco + {} cars", c.cars));
    }
    TrainsFile f = grade_check::default_train(1500);
    EXPECT_EQ(f.consists[0].id, "default");
    EXPECT_EQ(f.vehicles[0].id, "loco");
    EXPECT_EQ(std::get<LocoSpec>(f.vehicles[0].kind).address, 3);
    // The loco has index 0 and the cars are numbered from 0, so index 9 holds car8.
    EXPECT_EQ(f.vehicles[9].id, "car8");
}

TEST(GradeCheck, DemoHasNoClimbs) {
    EXPECT_TRUE(grade_check::run_all(demo::layout(), demo::trains(), 0.5).empty());
}

TEST(GradeCheck, DefaultTrainClimbsOrStalls) {
    auto gentle = grade_check::run_all(climb(38), TrainsFile{}, 0.5);
    ASSERT_EQ(gentle.size(), 1u);
    const GradeRun &g = gentle[0];
    EXPECT_EQ(g.train, "default");
    EXPECT_EQ(g.train_length_mm, 1550);
    EXPECT_EQ(g.edge, "e0");
    EXPECT_NEAR(g.grade_pct, 1.9, 1e-9);
    EXPECT_EQ(g.entry_speed_mm_s, 200);
    EXPECT_LT(g.min_speed_mm_s, 200);
    EXPECT_GT(g.min_speed_mm_s, 0);
    EXPECT_FALSE(g.stalled_at_mm);
    // At 1:87, 200 mm/s is 200 × 87 × 3.6 / 1000 = 62.6, told as 63 km/h. Searching backwards from
    // position 0 makes this a prefix test, which leaves the lower speed open.
    EXPECT_EQ(g.text.rfind("3.00 m: the 1550 mm train climbs at 1.9 %, speed drops from 63 to ", 0),
              0u)
        << g.text;

    // Too steep from the foot: it brakes to a stand and stalls.
    auto steep = grade_check::run_all(climb(200, 100), TrainsFile{}, 0.5);
    ASSERT_EQ(steep.size(), 1u);
    ASSERT_TRUE(steep[0].stalled_at_mm) << steep[0].text;
    EXPECT_EQ(steep[0].min_speed_mm_s, 0);
    EXPECT_EQ(steep[0].text,
              fmt::format("3.00 m: the 1550 mm train stalls after {:.1f} m at 10.0 %",
                          *steep[0].stalled_at_mm / 1000));

    EXPECT_TRUE(grade_check::run_all(climb(38), TrainsFile{}, 1.91).empty());
    EXPECT_EQ(grade_check::run_all(climb(38), TrainsFile{}, 1.9).size(), 1u)
        << "a run at the threshold is driven";
}

// A stall is told as one, never as a drop to 0 km/h: also where the grade
// under the train steepens as more of it gets on, so that it creeps ever
// slower towards where its loco can pull no more.
TEST(GradeCheck, ADropIsToldAsADropAndAStallAsAStall) {
    const struct {
        const char *what;
        double rise, foot;
        const char *text; // the start of the sentence
    } cases[] = {
        {"a drop", 60, 0,
         "3.00 m: the 1550 mm train climbs at 3.0 %, speed drops from 63 to 32 km/h"},
        {"a drop nearly to a stand", 120, 0,
         "3.00 m: the 1550 mm train climbs at 6.0 %, speed drops from 63 to 2 km/h"},
        {"a creep to a stand", 150, 0, "3.00 m: the 1550 mm train stalls after "},
        {"a creep to a stand from a foot", 200, 20, "3.00 m: the 1550 mm train stalls after "},
        {"braked to a stand", 200, 100, "3.00 m: the 1550 mm train stalls after "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto runs = grade_check::run_all(climb(c.rise, c.foot), TrainsFile{}, 0.5);
        ASSERT_EQ(runs.size(), 1u);
        const GradeRun &g = runs[0];
        EXPECT_TRUE(g.text.starts_with(c.text)) << g.text;
        const bool stalls = std::string_view(c.text).find("stalls") != std::string_view::npos;
        ASSERT_EQ(g.stalled_at_mm.has_value(), stalls) << g.text;
        if (stalls) {
            EXPECT_EQ(g.min_speed_mm_s, 0);
            EXPECT_GT(*g.stalled_at_mm, 0);
            // The run is 3000 mm long and the train 1550 mm, so a train wholly on it can move 1450
            // mm at most.
            EXPECT_LT(*g.stalled_at_mm, 3000 - g.train_length_mm);
            EXPECT_EQ(g.text,
                      fmt::format("3.00 m: the 1550 mm train stalls after {:.1f} m at {:.1f} %",
                                  *g.stalled_at_mm / 1000, g.grade_pct));
        } else {
            EXPECT_GT(g.min_speed_mm_s, 0);
        }
    }
}

TEST(GradeCheck, TheLongestConsistWithALocoDrivesTheLaterOfEqualOnes) {
    // The 900 mm consist is the longest but has no loco, so it is passed over. The other two tie
    // at 200 mm, and the later one is expected.
    TrainsFile f;
    f.vehicles = {loco_vehicle("A", 4, 200), loco_vehicle("B", 5, 200),
                  car_vehicle("W", 900, false)};
    f.consists = {consist_from_vehicles("first", {"A"}), consist_from_vehicles("second", {"B"}),
                  consist_from_vehicles("cars", {"W"})};
    auto runs = grade_check::run_all(climb(38), f, 0.5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].train, "second");
    EXPECT_EQ(runs[0].train_length_mm, 200);
}

} // namespace
} // namespace cv::sim
