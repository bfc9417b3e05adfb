#pragma once
// The key the tests scramble their library files' texts with, and the test
// build of `cv-sim` reads them with. RailModeller's own is not known.

#include "cv/tracklib/rm_library.hpp"

namespace cv::tracklib::rmlib::test {

inline constexpr TextKey kTestKey{0x5A, 0x17, KeyCombine::Xor};

} // namespace cv::tracklib::rmlib::test
