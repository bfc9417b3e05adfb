#pragma once
// What a program knows of a file it read or wrote (the editor its plan,
// cv-mcp's file mode its layout), so that it can tell whether another
// program wrote the file meanwhile, and never writes its own copy over
// a version it has not seen.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cv/base/read_file.hpp"
#include "cv/base/result.hpp"

namespace cv {

// The file as the system describes it. Size and modification time can be
// put back by any program (a copy that keeps times, `touch -r`); the inode
// and the change time cannot: a file renamed into place is another inode,
// and every write or change of times moves the change time, unless it
// comes within the time's granularity of the stamp's own moment (a
// filesystem that keeps whole seconds, as ext4 with 128-byte inodes and
// older or network mounts do).
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t modified_ns = 0; // ns since the Unix epoch, as the change time
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_ns = 0;
    // When the stamp was taken, by this computer's clock (ns since the
    // Unix epoch); not part of what the file is.
    std::int64_t seen_ns = 0;
    bool operator==(const FileStamp &o) const {
        return size == o.size && modified_ns == o.modified_ns && device == o.device && inode == o.inode &&
               changed_ns == o.changed_ns;
    }
    // Whether a write after the stamp was taken moves its times for sure:
    // the stamp was taken at least the times' granularity after them (2 s
    // for times of whole seconds, else a coarse clock's tick). Otherwise
    // the same stamp may hide a rewrite in place, and only the content
    // tells.
    bool times_tell() const;
};

struct FileIdentity {
    FileStamp stamp;
    std::array<unsigned char, 32> sha256{};
    bool operator==(const FileIdentity &) const = default;
};

// The stamp of the regular file `file` (through a link); none when it is
// missing or cannot be examined.
std::optional<FileStamp> stamp_of(const std::filesystem::path &file);
// The same of the file open as `fd`, whatever name it has now.
std::optional<FileStamp> stamp_of_descriptor(int fd);

// `bytes`, read from or written to a file whose stamp was `stamp`, as the
// file's identity. A stamp taken before the read errs on the safe side: a
// write in between shows as a changed stamp, which the content then settles.
FileIdentity identity_of(const FileStamp &stamp, std::string_view bytes);

// Whether `file` now holds something other than `known`. The same stamp is
// the same file where its times tell (`FileStamp::times_tell`); another
// stamp (a touch, a copy of the same bytes), or the same one where the
// times cannot tell, is read, up to `limit`, and hashed. Where no regular file is (gone, or a folder
// now) there is no other version that a write would lose: unchanged, and
// the write says what it finds. A file that cannot be read counts as
// changed.
bool changed_on_disk(const std::filesystem::path &file, const FileIdentity &known,
                     const FileLimit &limit);

// `bytes` written in place of `target` (`write_atomic_locked`), unless the
// file holds another version than `known` (none: there was no file, and
// any regular file there now is another program's). It is compared under
// the writers' lock right before the rename that ends the write, so that
// no version put there meanwhile is replaced; a caller compares before it
// makes its bytes, to spare the work for a file already changed. The
// identity of what was written, its stamp taken from the file written;
// none when another version was found and nothing was written. A failed
// write is the error, the file as it was.
[[nodiscard]] Result<std::optional<FileIdentity>>
write_unless_changed(const std::filesystem::path &target, std::string_view bytes,
                     const std::optional<FileIdentity> &known, const FileLimit &limit);

// `bytes` written in place of `target` whatever it holds (a new plan over
// an old one, the user's own version kept over another program's), under
// the writers' lock all the same; the identity of what was written.
[[nodiscard]] Result<FileIdentity> write_over(const std::filesystem::path &target, std::string_view bytes);

} // namespace cv
