#pragma once
// What a plan's file held when this editor last read or wrote it, so that
// a save can tell whether another program (another editor, cv-mcp on the
// same file, a copy from a backup) wrote it meanwhile. The stamp and the
// identity are cv-mcp's file mode's too (cv/base/file_stamp.hpp).

#include <filesystem>
#include <optional>
#include <string>

#include "cv/base/file_stamp.hpp"

namespace cv::gui {

using Path = std::filesystem::path;

// The identity of a file the editor may write over, with that file: it
// holds only while the file is still the one in use.
struct KnownFile {
    Path path;
    FileIdentity identity;
    bool operator==(const KnownFile &) const = default;
};

// `cv::changed_on_disk` for a plan's files, read up to a layout file's limit.
bool changed_on_disk(const Path &file, const FileIdentity &known);

// A plan's file as it is now, read once: its bytes and their identity
// (the stamp taken before the read, as `identity_of` says).
struct FileRead {
    FileIdentity identity;
    std::string bytes;
};
// None when it is missing or cannot be read.
std::optional<FileRead> read_now(const Path &file);

} // namespace cv::gui
