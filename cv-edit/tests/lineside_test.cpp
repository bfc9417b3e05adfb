/*
 * Checks where signs beside the track end up: kilometre boards spread along a run, whistle boards
 * at a point of an edge, and single signs on a hand-built TrackRun. Most layouts are one straight
 * along the x axis, so left of the run is +y and the distance along it is simply x. Offset and
 * spacing follow the layout's scale; the first test pins both, and the later position checks rely
 * on the resulting 30 mm. Track that is not in the layout gives an empty result, not an error.
 */
#include "ops/lineside.hpp"

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::lineside {
namespace {

Layout straight_run(double length, std::optional<double> scale = std::nullopt) {
    Layout l;
    l.settings.scale = scale;
    test::add_straight(l, "e1", "n1", "n2", {0, 0}, {length, 0});
    return l;
}

TEST(Lineside, OffsetAndSpacingFollowTheScale) {
    // With no scale set the values are those of 1:87: 100000 / 87 = 1149.43 mm between boards,
    // against 100000 / 160 = 625 mm. The offset shrinks in the same ratio, 30 × 87 / 160 = 16.3125
    // mm.
    EXPECT_DOUBLE_EQ(sign_offset_mm(straight_run(10)), 30.0);
    EXPECT_DOUBLE_EQ(km_spacing_mm(straight_run(10)), 1149.4252873563219);
    EXPECT_DOUBLE_EQ(sign_offset_mm(straight_run(10, 160)), 16.3125);
    EXPECT_DOUBLE_EQ(km_spacing_mm(straight_run(10, 160)), 625.0);
}

TEST(Lineside, KilometreBoardsAlongTheRun) {
    struct Case {
        double length;
        std::vector<double> at;
    };
    // The first board stands half a spacing in, 1149.43 / 2 = 574.71, and the next a full spacing
    // on at 1724.14. So 570 mm is just too short for one, and 1800 mm ends before a third at
    // 2873.56.
    for (const Case &c :
         std::vector<Case>{{570, {}}, {1000, {574.71}}, {1800, {574.71, 1724.14}}}) {
        const std::vector<Building> b = km_post_at(straight_run(c.length), "e1", false);
        ASSERT_EQ(b.size(), c.at.size()) << c.length;
        for (std::size_t i = 0; i < b.size(); ++i) {
            EXPECT_NEAR(b[i].pos.x, c.at[i], 0.01);
            EXPECT_NEAR(b[i].pos.y, 30, 1e-9) << "left of the run";
            EXPECT_NEAR(b[i].heading, 90, 1e-9);
            EXPECT_EQ(b[i].maker, "DB");
            EXPECT_EQ(b[i].part_no, "km-post");
            EXPECT_TRUE(b[i].id.empty());
        }
    }
    const std::vector<Building> right = km_post_at(straight_run(1000), "e1", true);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NEAR(right[0].pos.y, -30, 1e-9);
    EXPECT_TRUE(km_post_at(straight_run(1000), "nope", false).empty());
}

TEST(Lineside, WhistleBoardOnEitherSide) {
    const Layout l = straight_run(1000);
    const auto left = whistle_board_at(l, "e1", 200, true);
    const auto other = whistle_board_at(l, "e1", 200, false);
    ASSERT_TRUE(left && other);
    EXPECT_EQ(left->part_no, "whistle-board");
    EXPECT_NEAR(left->pos.x, 200, 1e-9);
    EXPECT_NEAR(left->pos.y, 30, 1e-9);
    EXPECT_NEAR(left->heading, 90, 1e-9);
    EXPECT_NEAR(other->pos.x, 200, 1e-9);
    EXPECT_NEAR(other->pos.y, -30, 1e-9);
    EXPECT_NEAR(other->heading, 270, 1e-9);
    EXPECT_FALSE(whistle_board_at(l, "nope", 0, true));
}

TEST(Lineside, PlaceOnRunStepsAndHeadings) {
    Layout l;
    test::add_straight(l, "e1", "n1", "n2", {0, 0}, {500, 0});
    test::add_straight(l, "e2", "n3", "n4", {500, 0}, {500, -500}); // heading -90
    TrackRun run;
    run.steps = {{"e1", true}, {"e2", true}};
    run.nodes = {"n1", "n2", "n4"};
    run.along_mm = {0, 500, 1000};
    // On the boundary the earlier step holds.
    auto b = place_on_run(l, run, 500 + 1e-10, false, "km-post");
    ASSERT_TRUE(b);
    // The heading shows which step was used: e1 heads 0 and gives 0 + 90 = 90, while e2 would give
    // 0.
    EXPECT_NEAR(b->heading, 90, 1e-9);
    // Along e2 the raw angle is 0; a run heading of -90 (+90 = 0) and one of
    // -180 stay in [0, 360).
    b = place_on_run(l, run, 750, false, "km-post");
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->heading, 0, 1e-9);
    // Run backwards, e2 heads +90 instead of -90, so the sign's heading becomes 90 + 90 = 180.
    run.steps[1].forward = false;
    b = place_on_run(l, run, 750, false, "km-post");
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->heading, 180, 1e-9);
    EXPECT_FALSE(place_on_run(l, run, 1000.1, false, "km-post"));
    EXPECT_FALSE(place_on_run(l, TrackRun{}, 0, false, "km-post"));
    // 10 mm falls on the first step, whose edge is now missing from the layout.
    run.steps[0].edge = "gone";
    EXPECT_FALSE(place_on_run(l, run, 10, false, "km-post"));
}

} // namespace
} // namespace cv::edit::lineside
