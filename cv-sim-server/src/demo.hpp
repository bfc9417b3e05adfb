#pragma once
// The demonstration run of `cv-sim demo`: what the libraries built so far do,
// end to end, on a small layout of real track.

#include <filesystem>

namespace cv::demo {

// Lays an oval of Märklin H0 C track with a siding from the built-in
// catalogue, checks it, saves it to `out`, loads it back and reports.
// Returns the process exit code.
int run(const std::filesystem::path &out);

} // namespace cv::demo
