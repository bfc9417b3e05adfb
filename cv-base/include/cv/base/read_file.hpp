#pragma once
// Reading a whole file named by a user, a client or another file. Such a
// name may be a FIFO, a device or a file of any size, so only regular
// files are read, opening never waits for a writer, and a read stops at a
// cap instead of filling the memory.

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"

namespace cv {

// The most any file is read up to: the layout file's limit, the largest of
// the files read whole. A layout whose terrain grid has as many cells as the
// ground model takes (16.7 million) writes about a quarter of a gigabyte.
inline constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

// How much a kind of file may hold, and its name in the message ("a layout
// file").
struct FileLimit {
    std::size_t bytes = kMaxFileBytes;
    std::string_view what = "a file";
};

// Why a read failed, without the path.
struct ReadError {
    int err = 0;        // the system's error number when the system refused, else 0
    std::string reason; // the system's text, "not a regular file", or the size beside the cap
};

// The file's bytes. Refused: a name with a NUL (`unopenable_reason`); a
// directory ("Is a directory"); anything but a regular file ("not a regular
// file"); a file larger than the limit ("<n> bytes, more than the <bytes>
// <what> may hold") or growing past it while read ("more than the <bytes>
// bytes <what> may hold"). The file is opened without waiting (a FIFO
// without a writer answers at once) and its kind is that of the opened
// file, never of a name looked up before. Once `stop` is asked the read
// ends at its next block with ECANCELED, what it read let go.
[[nodiscard]] Result<std::string, ReadError> read_regular_file(const std::filesystem::path &path,
                                                               FileLimit limit = {},
                                                               std::stop_token stop = {});

// The same with the error "<path>: <reason>", the path as `path_text`
// writes it.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path &path, FileLimit limit = {});

} // namespace cv
