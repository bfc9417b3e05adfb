#pragma once
// A file's whole contents, byte for byte; empty when it cannot be read,
// which a test's comparison then shows.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace cv::test {

inline std::string file_text(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace cv::test
