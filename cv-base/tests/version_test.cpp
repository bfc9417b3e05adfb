/*
 * Ties the version constant and printed line to the build's macro.
 */
#include "cv/base/version.hpp"

#include <gtest/gtest.h>

TEST(Version, IsTheProjectVersion) {
    EXPECT_EQ(cv::kVersion, CV_PROJECT_VERSION);
    EXPECT_EQ(cv::version_line("cv-sim"), "cv-sim " CV_PROJECT_VERSION);
}
