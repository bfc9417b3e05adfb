// The two per-step rules of the profile views' height samples.

#include <gtest/gtest.h>

#include "app/terrain/height_steps.hpp"

namespace cv::gui::test {
namespace {

// A 3 × 3 grid at 10 mm whose height is x / 10 mm.
HeightField slope() {
    HeightField f;
    f.nx = f.ny = 3;
    f.cell_mm = 10;
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i)
            f.heights.push_back(static_cast<double>(i));
    return f;
}

TEST(GroundSampleOnSegment, ReadsInsideTheEndsElseTheFallback) {
    const HeightField f = slope();
    const struct {
        double length, x;
        const HeightField *ground;
        double height;
    } cases[] = {
        {20, 10, &f, 1},     // on the grid
        {20, 0, &f, 0},      // read at 0.5 mm: 0.05 rounds to 0
        {20, 25, &f, 2},     // read at 19.5 mm: 1.95 rounds to 2
        {0.4, 15, &f, 0},    // shorter than 1 mm: always at 0.5 mm
        {50, 40, &f, 10.5},  // off the grid: the fallback 10.3, rounded
        {20, 10, nullptr, 10.5},
    };
    for (const auto &c : cases) {
        const auto [x, h] = ground_sample_on_segment({0, 5}, {1, 0}, c.length, c.ground, 10.3, c.x);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(h, c.height) << c.length << " " << c.x;
    }
}

TEST(ProfileSampleAtStep, BetweenTheBracketingPairClamped) {
    using Sample = std::pair<double, std::optional<double>>;
    const std::vector<Sample> s{{10, 2.0}, {20, 4.0}, {30, std::nullopt}, {40, 8.0}};
    const struct {
        std::size_t i;
        std::optional<std::pair<double, double>> want;
    } cases[] = {
        {0, std::pair{0.0, 2.0}},   // before the first: the first pair, clamped
        {3, std::pair{15.0, 3.0}},  // between 10 and 20
        {5, std::nullopt},          // 25: a pair without a height
        {10, std::nullopt},         // 50: past the last, the last pair lacks one
    };
    for (const auto &c : cases)
        EXPECT_EQ(profile_sample_at_step(s, 50, 10, c.i), c.want) << c.i;

    const std::vector<Sample> ends{{0, 1.0}, {40, 5.2}};
    EXPECT_EQ(profile_sample_at_step(ends, 50, 10, 10), (std::pair{50.0, 5.0}));
    const std::vector<Sample> one{{0, 1.0}};
    for (std::size_t i = 0; i <= 4; ++i)
        EXPECT_FALSE(profile_sample_at_step(one, 40, 4, i));
}

} // namespace
} // namespace cv::gui::test
