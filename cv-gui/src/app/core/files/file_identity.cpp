/*
 * Compares and reads a plan's files under the one size limit of layout files.
 */
#include "app/core/files/file_identity.hpp"

#include "cv/layout/file/layout_file.hpp"

namespace cv::gui {

bool changed_on_disk(const Path &file, const FileIdentity &known) {
    return cv::changed_on_disk(file, known, kLayoutFileLimit);
}

std::optional<FileRead> read_now(const Path &file) {
    // Stamped before reading, so a write in between leaves a stamp older than the bytes.
    const std::optional<FileStamp> stamp = stamp_of(file);
    if (!stamp)
        return std::nullopt;
    auto bytes = read_file(file, kLayoutFileLimit);
    if (!bytes.ok())
        return std::nullopt;
    FileRead out{identity_of(*stamp, *bytes), std::move(*bytes)};
    return out;
}

} // namespace cv::gui
