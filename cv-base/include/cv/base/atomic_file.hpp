#pragma once
// Replacing a file so that a reader finds either the previous file or the
// complete new one, never a half-written one.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/file_stamp.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/result.hpp"

namespace cv {

// Writes `bytes` to a new temporary file beside `target`
// (".<name>.<pid>.<random>.tmp", created exclusively and never through a
// link), flushes it to the disk, renames it over `target` and flushes the
// folder. A target that is a symbolic link is written through to the file
// it names, and the link stays; a file replaced keeps its permission bits.
// Temporary files of earlier saves of `target` older than a minute whose
// process is gone are removed first. On failure the temporary file is
// removed and `target` is left as it was; a folder that cannot be flushed
// after the rename is reported too. The target's folder must exist. A
// target with a NUL in its name is refused (`check_openable`).
[[nodiscard]] Status write_atomic(const std::filesystem::path &target, std::string_view bytes);
// The same, and a new file gets `new_file_perms` instead of 0644 (less the
// umask), set before a byte is written: a copy of a private file is as
// private as its original from the start.
[[nodiscard]] Status write_atomic(const std::filesystem::path &target, std::string_view bytes,
                                  std::filesystem::perms new_file_perms);
// The same, with `before_rename` asked once the bytes are on the disk,
// right before the rename: a failure it returns is the result, with the
// temporary file removed and `target` as it was. A writer that compares
// the file with the version it read sees there what another program put
// in place while the bytes were written.
[[nodiscard]] Status write_atomic(const std::filesystem::path &target, std::string_view bytes,
                                  const std::function<Status()> &before_rename);
// The replacement every writer of a plan file makes: the bytes go to the
// temporary file first; then, under the writers' lock of the file replaced
// (`FileWriteLock`), `check` is asked (a failure it returns is the result,
// with `target` as it was) and the rename is made. Other names of the file
// in its folder (hard links) are given the new file too, so that they stay
// one file. The stamp of the file written, taken from its descriptor right
// after the rename: another writer's file at the name a moment later is
// not taken for this one's. A temporary file that cannot be made or
// written names the folder that refused it.
[[nodiscard]] Result<FileStamp> write_atomic_locked(const std::filesystem::path &target, std::string_view bytes,
                                                    const std::function<Status()> &check);
// The same replacement without flushing the file or its folder to the disk:
// a reader still finds the previous file or the whole new one, but after a
// crash of the computer either may be there, or neither. For files read
// live and made anew at once, such as the test harness's probe and frame
// picture written every frame, where two flushes would cost a frame.
[[nodiscard]] Status replace_file(const std::filesystem::path &target, std::string_view bytes);

// A replacement written in pieces, for output too large to build in memory
// first: the pieces go to the temporary file and `commit` puts it in the
// target's place, with the guarantees of `write_atomic`. A failed write or
// commit, and a file dropped before its commit, remove the temporary file
// and leave the target as it was.
class AtomicFile {
public:
    [[nodiscard]] static Result<AtomicFile> create(const std::filesystem::path &target);
    AtomicFile(AtomicFile &&) noexcept;
    AtomicFile &operator=(AtomicFile &&) noexcept;
    ~AtomicFile();

    // Neither may follow a failure or the commit.
    [[nodiscard]] Status write(std::string_view bytes);
    [[nodiscard]] Status commit();

private:
    struct Open;
    explicit AtomicFile(std::unique_ptr<Open> open);
    void abandon();
    std::unique_ptr<Open> open_;
};

// The other names of the regular file at `file` (through its links) in
// the folder of the file itself: its hard links there. Names in other
// folders cannot be found.
std::vector<std::filesystem::path> other_names_of(const std::filesystem::path &file);

// The temporary name for `target` in this process without its random part:
// ".<name>.<pid>.tmp", the form older versions used.
std::filesystem::path atomic_temp_path(const std::filesystem::path &target);

} // namespace cv
