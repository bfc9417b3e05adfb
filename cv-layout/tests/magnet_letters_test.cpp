// Magnet pole flags as the letters of a magnet sequence.

#include <cstdint>

#include <gtest/gtest.h>

#include "cv/layout/magnet_letters.hpp"

namespace cv {
namespace {

TEST(MagnetLetters, MagnetPoleLetters) {
    EXPECT_EQ(magnet_pole_letters({}), "");
    std::uint8_t flags[] = {1, 0, 1, 2};
    EXPECT_EQ(magnet_pole_letters(flags), "SNSS");
}

} // namespace
} // namespace cv
