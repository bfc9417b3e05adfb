#include "app/core/files/file_identity.hpp"

#include <openssl/sha.h>

#include <system_error>

#include "cv/base/read_file.hpp"
#include "cv/layout/file/layout_file.hpp"

namespace cv::gui {

std::optional<FileStamp> stamp_of(const Path &file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || ec)
        return std::nullopt;
    FileStamp s;
    s.size = std::filesystem::file_size(file, ec);
    if (ec)
        return std::nullopt;
    s.modified = std::filesystem::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    return s;
}

FileIdentity identity_of(const FileStamp &stamp, std::string_view bytes) {
    FileIdentity id;
    id.stamp = stamp;
    SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), id.sha256.data());
    return id;
}

bool changed_on_disk(const Path &file, const FileIdentity &known) {
    const std::optional<FileStamp> now = stamp_of(file);
    if (!now)
        return false;
    if (*now == known.stamp)
        return false;
    if (now->size != known.stamp.size)
        return true;
    auto bytes = read_file(file, kLayoutFileLimit);
    if (!bytes.ok())
        return true;
    return identity_of(*now, *bytes).sha256 != known.sha256;
}

} // namespace cv::gui
