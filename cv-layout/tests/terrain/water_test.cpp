// The reaches of a stepped water surface.

#include <gtest/gtest.h>

#include "cv/layout/terrain/water.hpp"

namespace cv {
namespace {

TEST(Water, ReachLevels) {
    std::vector<terrain::WaterPiece> pieces(
        3, terrain::WaterPiece{{{0, 0}, {1, 0}, {0, 1}}, {std::nullopt, 1, {}}});
    // Three pieces meet two step entries, and only two reaches come back. The entry without a step
    // takes the general level 5, the other its own 12.
    auto r = terrain::reach_levels(pieces, {std::nullopt, terrain::StepLevel{1, 12}}, 5);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].level_mm, 5);
    EXPECT_FALSE(r[0].step);
    EXPECT_EQ(r[1].step, 1u);
    EXPECT_EQ(r[1].level_mm, 12);
    EXPECT_EQ(r[1].sides, pieces[1].sides);
}

} // namespace
} // namespace cv
