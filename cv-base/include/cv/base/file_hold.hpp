#pragma once
// A running program's hold on a lock file beside a file it has open, so
// that programs on one file know of each other: an flock on the lock file,
// which names the holder's process id for the others to tell. The hold
// goes with its program; a lock file left by one that crashed holds
// nothing (its flock died with it).

#include <filesystem>
#include <memory>
#include <optional>

namespace cv {

class FileHold {
  public:
    // The hold on `lock`, which is made when missing and then names this
    // process; none when another program holds it or no lock file can be
    // had there (a folder this user may not write). A lock file made here
    // may be read by every account, whatever the umask, so that the
    // others can tell whose it is.
    static std::unique_ptr<FileHold> take(const std::filesystem::path &lock);
    // Removes the lock file while still holding it: nobody takes a hold
    // through this file any more (`take` checks that the file it locked is
    // still there), then lets go.
    ~FileHold();
    FileHold(const FileHold &) = delete;
    FileHold &operator=(const FileHold &) = delete;

  private:
    FileHold(std::filesystem::path lock, int fd) : lock_(std::move(lock)), fd_(fd) {}
    std::filesystem::path lock_;
    int fd_ = -1;
};

// The process id that the running program holding `lock` wrote there: 0
// when it cannot be read; none when nobody holds it (a crashed program's
// lock file included).
std::optional<long> holder_of(const std::filesystem::path &lock);

// Who holds `lock`: the process id it wrote there (0 when it cannot be
// read), the account that made the lock file, and whether that process
// can be seen from here (one of another account in a separate process
// space, as a container has, cannot). None when nobody holds it.
struct FileHolder {
    long pid = 0;
    unsigned account = 0; // the user id
    bool seen = false;
};
std::optional<FileHolder> holder_at(const std::filesystem::path &lock);

} // namespace cv
