#include "cv/base/result.hpp"

#include <gtest/gtest.h>

namespace {

cv::Result<int> half(int v) {
    if (v % 2)
        return cv::fail("odd value " + std::to_string(v));
    return v / 2;
}

cv::Result<int> quarter(int v) {
    CV_ASSIGN_OR_RETURN(int h, half(v));
    return half(h);
}

cv::Status check_even(int v) {
    CV_TRY(half(v));
    return {};
}

TEST(Result, ValueAndErrorPropagate) {
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).error(), "odd value 3");
    EXPECT_TRUE(check_even(2).ok());
    EXPECT_EQ(check_even(3).error(), "odd value 3");
    cv::Result<std::string> s = std::string("x");
    EXPECT_EQ(*s, "x");
    cv::Result<std::string> e = cv::fail("bad");
    EXPECT_FALSE(e.ok());
}

TEST(ResultDeath, ValueOnErrorStops) {
    cv::Result<int> e = cv::fail("broken");
    EXPECT_DEATH((void)e.value(), "broken");
}

} // namespace
