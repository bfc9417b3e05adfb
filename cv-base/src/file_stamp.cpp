/*
 * Tells whether a file has changed since it was last seen, and can replace it on condition that it
 * has not. An identity pairs a stamp (size, times, device, inode and the time of looking) with a
 * SHA-256 of the bytes. The cheap stamp is compared first, and the file is read and hashed when
 * the stamp cannot settle the matter. A write returns the identity of what it wrote, which serves
 * as the known one next time.
 */
#include "cv/base/file_stamp.hpp"

#include <algorithm>
#include <chrono>

#include <openssl/sha.h>
#include <sys/stat.h>

#include "cv/base/atomic_file.hpp"

namespace cv {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// Times of whole seconds: FAT keeps its modification time in steps of 2 s.
constexpr std::int64_t kWholeSecondsGrain = 2 * kSecond;
// Finer times still move in the steps of the kernel's coarse clock, one
// tick (1 to 10 ms) at a time.
constexpr std::int64_t kFineGrain = 50'000'000;

std::int64_t ns_of(const timespec &t) {
    return static_cast<std::int64_t>(t.tv_sec) * kSecond + t.tv_nsec;
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<FileStamp> stamp_of_status(const struct stat &st) {
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp s;
    s.size = static_cast<std::uintmax_t>(st.st_size);
    s.modified_ns = ns_of(st.st_mtim);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.changed_ns = ns_of(st.st_ctim);
    s.seen_ns = now_ns();
    return s;
}

} // namespace

// Two writes within one clock step leave the same times, so equal times prove something once the
// file was seen a full step after both. With whole-second times of 10 s, a look at 11 s is too
// early (1 s is less than 2 s) and one at 12 s is enough.
bool FileStamp::times_tell() const {
    const bool whole_seconds = modified_ns % kSecond == 0 && changed_ns % kSecond == 0;
    const std::int64_t grain = whole_seconds ? kWholeSecondsGrain : kFineGrain;
    return seen_ns - std::max(modified_ns, changed_ns) >= grain;
}

std::optional<FileStamp> stamp_of(const std::filesystem::path &file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return stamp_of_status(st);
}

std::optional<FileStamp> stamp_of_descriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return stamp_of_status(st);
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
    // A file that is gone counts as unchanged, so write_unless_changed goes on to write it.
    if (!now)
        return false;
    if (*now == known.stamp && known.stamp.times_tell())
        return false;
    if (now->size != known.stamp.size)
        return true;
    auto bytes = read_file(file, limit);
    // Bytes that cannot be read, or exceed the limit, cannot be compared: this counts as a change,
    // so the file is not overwritten.
    if (!bytes.ok())
        return true;
    return identity_of(*now, *bytes).sha256 != known.sha256;
}

Result<std::optional<FileIdentity>> write_unless_changed(const std::filesystem::path &target,
                                                         std::string_view bytes,
                                                         const std::optional<FileIdentity> &known,
                                                         const FileLimit &limit) {
    auto changed = [&] {
        // With no known identity the target is expected to be absent, and a regular file found
        // there counts as changed.
        return known ? changed_on_disk(target, *known, limit) : stamp_of(target).has_value();
    };
    // Compared under the lock only: the callers have compared before they
    // made their bytes, and a comparison that hashes the file costs as
    // much as a read of it.
    bool found = false;
    auto written = write_atomic_locked(target, bytes, [&]() -> Status {
        found = changed();
        if (found)
            return fail("another version");
        return {};
    });
    // `found` tells a refusal from a failed write: the first gives an empty optional and the
    // second its error, so the text "another version" does not reach the caller.
    if (found)
        return std::optional<FileIdentity>();
    if (!written.ok())
        return written.take_error();
    // The stamp comes from the write and the hash from the bytes in memory, so nothing is read
    // back.
    return std::optional<FileIdentity>(identity_of(*written, bytes));
}

Result<FileIdentity> write_over(const std::filesystem::path &target, std::string_view bytes) {
    CV_ASSIGN_OR_RETURN(FileStamp written, write_atomic_locked(target, bytes, {}));
    return identity_of(written, bytes);
}

} // namespace cv
