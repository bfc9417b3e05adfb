#include "cv/base/file_stamp.hpp"

#include <openssl/sha.h>
#include <sys/stat.h>

#include "cv/base/atomic_file.hpp"

namespace cv {

namespace {

std::int64_t ns_of(const timespec &t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

std::optional<FileStamp> stamp_of(const std::filesystem::path &file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp s;
    s.size = static_cast<std::uintmax_t>(st.st_size);
    s.modified_ns = ns_of(st.st_mtim);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.changed_ns = ns_of(st.st_ctim);
    return s;
}

FileIdentity identity_of(const FileStamp &stamp, std::string_view bytes) {
    FileIdentity id;
    id.stamp = stamp;
    SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), id.sha256.data());
    return id;
}

bool changed_on_disk(const std::filesystem::path &file, const FileIdentity &known,
                     const FileLimit &limit) {
    const std::optional<FileStamp> now = stamp_of(file);
    if (!now)
        return false;
    if (*now == known.stamp)
        return false;
    if (now->size != known.stamp.size)
        return true;
    auto bytes = read_file(file, limit);
    if (!bytes.ok())
        return true;
    return identity_of(*now, *bytes).sha256 != known.sha256;
}

FileIdentity written_identity(const std::filesystem::path &file, std::string_view bytes) {
    return identity_of(stamp_of(file).value_or(FileStamp{}), bytes);
}

Result<std::optional<FileIdentity>> write_unless_changed(const std::filesystem::path &target,
                                                         std::string_view bytes,
                                                         const std::optional<FileIdentity> &known,
                                                         const FileLimit &limit) {
    auto changed = [&] {
        return known ? changed_on_disk(target, *known, limit) : stamp_of(target).has_value();
    };
    if (changed())
        return std::optional<FileIdentity>();
    bool found = false;
    Status written = write_atomic(target, bytes, [&]() -> Status {
        found = changed();
        if (found)
            return fail("another version");
        return {};
    });
    if (found)
        return std::optional<FileIdentity>();
    if (!written.ok())
        return written.take_error();
    return std::optional<FileIdentity>(written_identity(target, bytes));
}

} // namespace cv
