#pragma once
// What a plan's file held when this editor last read or wrote it, so that
// a save can tell whether another program (another editor, cv-mcp on the
// same file, a copy from a backup) wrote it meanwhile.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace cv::gui {

using Path = std::filesystem::path;

// The file as the system describes it: bytes and modification time.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp &) const = default;
};

struct FileIdentity {
    FileStamp stamp;
    std::array<unsigned char, 32> sha256{};
    bool operator==(const FileIdentity &) const = default;
};

// The identity of a file the editor may write over, with that file: it
// holds only while the file is still the one in use.
struct KnownFile {
    Path path;
    FileIdentity identity;
    bool operator==(const KnownFile &) const = default;
};

// The stamp of the regular file `file` (through a link); none when it is
// missing or cannot be examined.
std::optional<FileStamp> stamp_of(const Path &file);

// `bytes`, read from or written to a file whose stamp was `stamp`, as the
// file's identity. A stamp taken before the read errs on the safe side: a
// write in between shows as a changed stamp, which the content then settles.
FileIdentity identity_of(const FileStamp &stamp, std::string_view bytes);

// Whether `file` now holds something other than `known`. The same stamp is
// the same file; another stamp (a touch, a copy of the same bytes) is read
// and hashed. Where no regular file is (gone, or a folder now) there is no
// other version that a save would lose: unchanged, and the write says what
// it finds. A file that cannot be read counts as changed.
bool changed_on_disk(const Path &file, const FileIdentity &known);

} // namespace cv::gui
