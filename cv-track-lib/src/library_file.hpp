#pragma once
// Reading one file of the user's library folders (system files, pack
// manifests, kit files). Those folders are the user's or a pack's, so a
// name ending in ".json" may be a FIFO, a device or a huge file: they are
// read as every file named from outside is (`read_file`), each up to a cap.

#include <cstddef>
#include <filesystem>
#include <string>

#include "cv/base/read_file.hpp"
#include "cv/base/result.hpp"

namespace cv::tracklib {

// 64 times the largest system file of the built-in catalogue.
inline constexpr std::size_t kMaxLibraryFileBytes = std::size_t{8} << 20;

// The whole file; the error starts with the path: "Is a directory", "not a
// regular file", or the size beside the cap.
[[nodiscard]] inline Result<std::string> read_library_file(const std::filesystem::path &path,
                                                           std::size_t cap = kMaxLibraryFileBytes) {
    return read_file(path, FileLimit{cap, "a library file"});
}

} // namespace cv::tracklib
