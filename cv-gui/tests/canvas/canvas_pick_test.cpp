// The steps of the nearest searches, the pick scores of open ends and
// nodes, and the board and side tests of the shape tools.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/canvas/tools/canvas_pick.hpp"
#include "cv/layout/layers.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::canvas_pick {
namespace {

using Best = Nearest<std::string>;

// Each case folds its candidates, in list order, through one of the two step functions into one
// running best. The order of a list is therefore part of the case: the same two candidates swapped
// would name another winner for a tie.
TEST(NearestSteps, TiesKeepTheFirstAndLimitsAreInclusive) {
    struct Case {
        const char *what;
        // A candidate is its id, its distance and an angle in degrees. The angle decides only in
        // the plate cases, and the other rows leave it at 0.
        std::vector<Candidate<std::string>> candidates;
        bool plate;
        std::optional<std::string> expected;
    };
    const double limit = 10;
    // std::nextafter(10.0, 11.0) is the very next double above 10, so this row and the one at 10
    // pin the comparison to "at most the limit" with no tolerance. In the 90.1° row the candidate
    // at distance 1 is refused for its angle, and the one at distance 2 wins.
    const std::vector<Case> cases{
        {"a tie keeps the first", {{"a", 5, 0}, {"b", 5, 0}}, false, "a"},
        {"strictly nearer replaces", {{"a", 5, 0}, {"b", 4.999, 0}}, false, "b"},
        {"exactly at the limit", {{"a", 10, 0}}, false, "a"},
        {"a hair beyond it", {{"a", std::nextafter(10.0, 11.0), 0}}, false, std::nullopt},
        {"beyond the limit however near the rest", {{"far", 10.001, 0}, {"b", 9, 0}}, false, "b"},
        {"NaN is never within", {{"nan", std::nan(""), 0}}, false, std::nullopt},
        {"a plate at 90°", {{"a", 1, 90.0}}, true, "a"},
        {"a plate at 90.1°", {{"a", 1, 90.1}, {"b", 2, 45}}, true, "b"},
        {"a plate beyond the limit", {{"a", 11, 0}}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // A new best for each case; it holds no candidate until a step accepts one, which is what
        // the std::nullopt rows expect.
        Best best;
        for (const auto &cand : c.candidates) {
            if (c.plate)
                plate_candidate_step(limit, best, cand);
            else
                nearest_within_step(limit, best, cand);
        }
        EXPECT_EQ(best.candidate, c.expected) << c.what;
    }
}

TEST(NearestSteps, NodeStepSkipsMissingIdsAndKeepsTheFirstOfEqualNodes) {
    Layout l;
    test::add_straight(l, "e", {0, 0}, {10, 0}); // nodes e.a at 0, e.b at 10
    l.nodes.push_back(test::node("twin", 10, 0));
    // The same best runs through the whole test, so each call below depends on the ones before it.
    Best best;
    nearest_node_step(l, {5, 0}, best, std::string("nope"));
    nearest_node_step(l, {5, 0}, best, std::nullopt);
    // Compares the distance as well as the candidate, so a skipped id may not leave a trace in
    // either.
    EXPECT_EQ(best, Best{}) << "only unknown candidates: the start value";
    nearest_node_step(l, {5, 0}, best, std::string("e.b"));
    nearest_node_step(l, {5, 0}, best, std::string("e.a"));
    // All three nodes lie 5 from the pointer at x = 5. The first one offered, e.b, stays, even
    // though e.a is at the other end and twin lies on the very same point.
    nearest_node_step(l, {5, 0}, best, std::string("twin"));
    EXPECT_EQ(best.candidate, "e.b");
    EXPECT_DOUBLE_EQ(best.distance, 5);
}

// One pixel is 0.5 mm, so 48 pixels are 24 mm; the reach is 20 mm.
TEST(OpenEndScore, NearEndsHalvedFarOnesByTheirLookAhead) {
    // In order: the pointer, the look-ahead length, the millimetres per pixel and the reach.
    const PickParams at_origin{{0, 0}, 100, 0.5, 20};
    struct Case {
        const char *what;
        OpenEndCandidate end;
        std::optional<double> expected;
    };
    // Angle 0 looks along +x. From (-50, 12) the look-ahead of 100 runs to (50, 12) and passes the
    // origin at 12 mm, although the end itself is about 51 mm away. From (30, 0) it runs away from
    // the pointer, so the nearest point is the end itself at 30 mm, beyond the reach of 20.
    const std::vector<Case> cases{
        {"30 pixels away: half of it", {"n", {15, 0}, 0}, 7.5},
        {"exactly 48 pixels: still halved", {"n", {24, 0}, 90}, 12},
        {"far, its look-ahead passes 12 mm", {"n", {-50, 12}, 0}, 12},
        {"far, its look-ahead passes exactly the reach", {"n", {-50, 20}, 0}, 20},
        {"far, its look-ahead passes too far", {"n", {-50, 20.5}, 0}, std::nullopt},
        {"pointer behind the end: t = 0, v = d", {"n", {30, 0}, 0}, std::nullopt},
        {"not a number", {"n", {std::nan(""), 0}, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        auto got = open_end_score(c.end, at_origin);
        // Stops the test on a mismatch, since the comparison below dereferences both optionals.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.what;
        }
    }
    // Without look-ahead the segment is the end itself: v = d.
    EXPECT_NEAR(*open_end_score({"n", {0, 20}, 0}, {{0, 0}, 0, 0.1, 20}), 20, 1e-9);
    // At 0.1 mm per pixel the halving ends at 4.8 mm, so both ends count as far and 21 misses the
    // reach of 20.
    EXPECT_FALSE(open_end_score({"n", {0, 21}, 0}, {{0, 0}, 0, 0.1, 20}));
}

TEST(OpenEndScore, AFarEndWhoseTrackLeadsToThePointerBeatsANearerEnd) {
    // The near end 40 pixels away scores 20 pixels; the far end's track
    // passes 12 pixels from the pointer and wins; at 20 pixels it would lose.
    const PickParams p{{0, 0}, 200, 1, 20};
    const OpenEndCandidate near{"near", {40, 0}, 0};
    // Offers the near end first and then a far end whose track crosses x = 0 at the given height.
    // The far end is at least 100 pixels away, so it is scored by its look-ahead and not halved.
    auto fold = [&](double passes) {
        Best best;
        for (const OpenEndCandidate &e : {near, OpenEndCandidate{"far", {-100, passes}, 0}})
            if (auto s = open_end_score(e, p))
                offer(best, *s, e.node);
        return best.candidate;
    };
    // The far end scores 12 against 40 / 2 = 20 for the near one.
    EXPECT_EQ(fold(12), "far");
    EXPECT_EQ(fold(20), "near") << "a tie keeps the nearer end, listed first";
    Layout l;
    l.nodes.push_back(test::node("n", 3, 4));
    // A 3-4-5 triangle gives an exact distance; an unknown id gives no distance instead of a zero
    // that would win a search.
    EXPECT_EQ(node_distance(l, "n", {0, 0}), 5.0);
    EXPECT_EQ(node_distance(l, "gone", {0, 0}), std::nullopt);
}

} // namespace
} // namespace cv::gui::canvas_pick

namespace cv::gui::shapes {
namespace {

TEST(ShapeTests, ALockedBoardIsDrawnButNotPicked) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {100, 0}, {100, 100}};
    b.layer = "top";
    l.boards.push_back(b);
    Layer top;
    top.name = "top";
    l.layers.push_back(top);
    // The board names its layer, and the layer's flags decide whether the board can be picked.
    EXPECT_TRUE(board_pickable(l, 0));
    l.layers[0].locked = true;
    EXPECT_FALSE(board_pickable(l, 0));
    // Unlocked again before hiding, so that the last check can fail on the hidden flag alone.
    l.layers[0].locked = false;
    l.layers[0].hidden = true;
    EXPECT_FALSE(board_pickable(l, 0));
}

TEST(ShapeTests, NearSideNeedsReachAndLength) {
    // Side i runs from point i to the next one, and side 3 from the last point back to point 0.
    // The lengths are 10, 0, 5e-7 and about 10.
    const std::vector<Vec2> pts{{0, 0}, {10, 0}, {10, 0}, {10, 5e-7}};
    struct Case {
        const char *what;
        std::size_t side;
        // The distance is handed in and not measured from the points, so a side without length can
        // be tested at distance 0, where only its length can refuse it.
        double d;
        bool expected;
    };
    const std::vector<Case> cases{
        {"within", 0, 3, true},
        {"exactly at the limit", 0, 5, true},
        {"beyond", 0, 5.0001, false},
        {"NaN", 0, std::nan(""), false},
        {"coinciding points", 1, 0, false},
        {"1e-6 mm or less apart", 2, 0, false},
        {"the last side returns to point 0", 3, 1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(near_side(5, pts, pts.size(), c.side, c.d), c.expected) << c.what;
}

} // namespace
} // namespace cv::gui::shapes
