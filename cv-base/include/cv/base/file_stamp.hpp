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
// and every write or change of times moves the change time.
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t modified_ns = 0; // ns since the Unix epoch, as the change time
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp &) const = default;
};

struct FileIdentity {
    FileStamp stamp;
    std::array<unsigned char, 32> sha256{};
    bool operator==(const FileIdentity &) const = default;
};

// The stamp of the regular file `file` (through a link); none when it is
// missing or cannot be examined.
std::optional<FileStamp> stamp_of(const std::filesystem::path &file);

// `bytes`, read from or written to a file whose stamp was `stamp`, as the
// file's identity. A stamp taken before the read errs on the safe side: a
// write in between shows as a changed stamp, which the content then settles.
FileIdentity identity_of(const FileStamp &stamp, std::string_view bytes);

// Whether `file` now holds something other than `known`. The same stamp is
// the same file; another stamp (a touch, a copy of the same bytes) is read,
// up to `limit`, and hashed. Where no regular file is (gone, or a folder
// now) there is no other version that a write would lose: unchanged, and
// the write says what it finds. A file that cannot be read counts as
// changed.
bool changed_on_disk(const std::filesystem::path &file, const FileIdentity &known,
                     const FileLimit &limit);

// `bytes` written in place of `target` (`write_atomic`), unless the file
// holds another version than `known` (none: there was no file, and any
// regular file there now is another program's). It is compared before the
// write and once more right before the rename that ends it, so that a
// version put there while the bytes were written is seen too. The
// identity of what was written; none when another version was found and
// nothing was written. A failed write is the error, the file as it was.
[[nodiscard]] Result<std::optional<FileIdentity>>
write_unless_changed(const std::filesystem::path &target, std::string_view bytes,
                     const std::optional<FileIdentity> &known, const FileLimit &limit);

// The identity of `bytes` just written to `file`; a file whose stamp cannot
// be had is compared by its content alone.
FileIdentity written_identity(const std::filesystem::path &file, std::string_view bytes);

} // namespace cv
