#pragma once
// Replacing a file so that a reader finds either the previous file or the
// complete new one, never a half-written one.

#include <filesystem>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"

namespace cv {

// Writes `bytes` to a temporary file beside `target` (".<name>.<pid>.tmp"),
// flushes it to the disk and renames it over `target`. On failure the
// temporary file is removed and `target` is left as it was. The target's
// folder must exist.
[[nodiscard]] Status write_atomic(const std::filesystem::path &target, std::string_view bytes);

// The name of the temporary file `write_atomic` uses for `target` in this process.
std::filesystem::path atomic_temp_path(const std::filesystem::path &target);

// Reads a whole file; the error names the path and the system's reason.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path &path);

} // namespace cv
