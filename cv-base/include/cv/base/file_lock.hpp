#pragma once
// The one lock that every writer of a plan file (the editor, cv-mcp's file
// mode, cv-sim serve --edit), in any process and any account, holds from
// its compare of the file to the rename that puts its version in place,
// so that no other writer's rename lands in between.
//
// It is an flock on the file itself, which anyone who may read the file
// can take and which goes with its holder, a crashed one's included.
// Every replacement puts a new file (inode) at the name: a lock taken on
// the file the name held is looked at again once it is held, and taken
// anew on the file the name holds now when they differ. While no file is
// there, the folder is locked instead; a writer that creates the file
// holds that, and the writers that come after it find the file. Other
// names of the same file (hard links, symbolic links) lock the same file.

#include <chrono>
#include <filesystem>

#include "cv/base/result.hpp"

namespace cv {

class FileWriteLock {
  public:
    // How long a writer waits for another one's write (of a large plan on
    // a slow disk) before it gives up.
    static constexpr std::chrono::milliseconds kWait{10'000};

    // The lock of `file`, whose symbolic links the caller has followed.
    // Fails naming the file when another holder keeps it past `wait`, or
    // when neither the file nor its folder can be opened. A filesystem that
    // keeps no such locks (some network mounts) gives a lock that holds
    // nothing, as writes were before there was one.
    [[nodiscard]] static Result<FileWriteLock> take(const std::filesystem::path &file,
                                                    std::chrono::milliseconds wait = kWait);
    FileWriteLock(FileWriteLock &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileWriteLock &operator=(FileWriteLock &&o) noexcept;
    ~FileWriteLock();

  private:
    explicit FileWriteLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace cv
