#pragma once
// The program's own files: layouts and trains files read whole and written
// so that a crash or a full disk never leaves half a file behind.

#include <filesystem>
#include <string_view>

#include "cv/base/file_stamp.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::program {

// Read and parse errors come back as the loaders give them ("i/o: ...",
// "json: ..."); the caller adds "reading <path>".
// `read`, when given, receives the identity of the bytes read, for a
// writer that must not replace another program's version later.
[[nodiscard]] Result<Layout> load_layout(const std::filesystem::path &path,
                                         std::optional<FileIdentity> *read = nullptr);
[[nodiscard]] Result<TrainsFile> load_trains(const std::filesystem::path &path,
                                             std::optional<FileIdentity> *read = nullptr);

// The layout library's savers: the checked text and one line feed, replaced
// whole; a file that cannot be written gives "i/o: ...", a name with a
// control character in it what `check_output_name` says.
[[nodiscard]] Status save_layout(const std::filesystem::path &path, const Layout &layout);
[[nodiscard]] Status save_trains(const std::filesystem::path &path, const TrainsFile &trains);

// Replaces `path` with `bytes` through a temporary file beside it, flushed
// before the rename; on failure the temporary file is gone and `path` is as
// it was. A path without a file name ("..", "dir/") fails with
// "<path> is not a file name"; one with a control character in it as
// `check_output_name` says.
[[nodiscard]] Status write_atomically(const std::filesystem::path &path, std::string_view bytes);

} // namespace cv::program
