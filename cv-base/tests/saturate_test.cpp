/*
 * Pins how floating-point values become integers: NaN gives 0, values out of range clamp to the
 * nearer limit, and a fraction is cut toward zero.
 */
#include "cv/base/saturate.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

TEST(Saturate, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(cv::saturate_cast<int32_t>(nan), 0);
    EXPECT_EQ(cv::saturate_cast<int32_t>(inf), INT32_MAX);
    EXPECT_EQ(cv::saturate_cast<int32_t>(-inf), INT32_MIN);
    EXPECT_EQ(cv::saturate_cast<int32_t>(3e9), INT32_MAX);
    EXPECT_EQ(cv::saturate_cast<int32_t>(-2.7), -2);
    EXPECT_EQ(cv::saturate_cast<uint16_t>(-1.0), 0);
    EXPECT_EQ(cv::saturate_cast<uint16_t>(65535.9), 65535);
    EXPECT_EQ(cv::saturate_cast<int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(cv::saturate_cast<uint64_t>(1.9e19), UINT64_MAX);
    // The rounding form takes halves away from zero: 2.5 gives 3, -2.5 gives -3.
    EXPECT_EQ(cv::saturate_round<int>(2.5), 3);
    EXPECT_EQ(cv::saturate_round<int>(-2.5), -3);
}
