#include "cv/base/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace cv {

namespace {

// The object an flock was taken on is still what `file` names: the file
// itself, or, for a lock on the folder, no file at all.
bool still_named(int fd, const std::filesystem::path &file, bool folder) {
    struct stat held {}, named{};
    if (::fstat(fd, &held) != 0)
        return false;
    if (::stat(file.c_str(), &named) != 0)
        return folder && errno == ENOENT;
    return !folder && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

FileWriteLock &FileWriteLock::operator=(FileWriteLock &&o) noexcept {
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

FileWriteLock::~FileWriteLock() {
    if (fd_ >= 0)
        ::close(fd_); // and with it the flock
}

Result<FileWriteLock> FileWriteLock::take(const std::filesystem::path &file,
                                          std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        // Read access is enough for an flock: an account that may only
        // read the file locks it as the others do.
        bool folder = false;
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) {
            folder = true;
            fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0)
            return fail(fmt::format("{}: {}", (folder ? dir : file).string(), std::strerror(errno)));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (still_named(fd, file, folder))
                return FileWriteLock(fd);
            // Replaced (or made) while we waited: the lock of what is
            // there now is another one.
            ::close(fd);
            continue;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            // No flocks here (ENOLCK, EOPNOTSUPP, EBADF on a network mount).
            return FileWriteLock(fd);
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= until)
            return fail(fmt::format("{}: another program has been writing it for {} s", file.string(),
                                    wait.count() / 1000.0));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

} // namespace cv
